#include "store/DataFolderGuard.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QFile>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/OwnFile.h"
#include "store/umgrIni.h"

namespace {
// The kernel's view of a folder path; empty when it does not resolve.
QByteArray RealFolder(const QByteArray& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.constData(), buffer)) return {};
  QByteArray real(buffer);
  if (!real.endsWith('/')) real += '/';
  return real;
}
}  // namespace

TFolderGuard::TFolderGuard(const QString& folder) : FFolder(folder) {
  if (!FFolder.isEmpty() && !FFolder.endsWith(QLatin1Char('/'))) FFolder += QLatin1Char('/');
  FGiven = QFile::encodeName(FFolder);
  if (!FFolder.isEmpty()) FReal = RealFolder(FGiven);
}

bool TFolderListing::Read(const char* folder) {
  FNames.clear();
  FEntries.clear();
  FIndex.clear();
  DIR* dir = opendir(folder);
  if (!dir) return false;
  std::vector<std::pair<size_t, unsigned char>> found;  // where each name starts in FNames
  while (const dirent* entry = readdir(dir)) {
    found.emplace_back(FNames.size(), entry->d_type);
    FNames.append(entry->d_name);
    FNames.push_back('\0');
  }
  closedir(dir);
  // FNames no longer grows: the views into it stay valid.
  FEntries.reserve(found.size());
  FIndex.reserve(found.size());
  for (const auto& [at, type] : found) {
    const std::string_view name(FNames.data() + at);
    FEntries.emplace_back(name, type);
    FIndex.emplace(name, type);
  }
  return true;
}

int TFolderListing::Type(std::string_view name) const {
  const auto found = FIndex.find(name);
  return found == FIndex.end() ? -1 : found->second;
}

bool TFolderGuard::TakeListing() {
  FListing.reset();
  if (FReal.isEmpty()) return false;
  auto listing = std::make_shared<TFolderListing>();
  if (!listing->Read(FReal.constData())) return false;
  FListing = std::move(listing);
  return true;
}

bool TFolderGuard::Contains(const QString& path, bool* present) const {
  if (present) *present = false;
  if (FReal.isEmpty()) return false;
  const QByteArray file = QFile::encodeName(path);
  if (!file.startsWith('/') || file.contains('\0')) return false;
  const int slash = file.lastIndexOf('/');
  const QByteArray leaf = file.mid(slash + 1);
  if (leaf.isEmpty() || leaf == "." || leaf == "..") return false;

  // A name directly in the folder as given resolves as the folder did; any
  // other parent is resolved afresh.
  const bool direct = slash + 1 == FGiven.size() && file.startsWith(FGiven);
  if (!direct) {
    const QByteArray parent = RealFolder(slash == 0 ? QByteArrayLiteral("/") : file.left(slash));
    if (parent.isEmpty() || !parent.startsWith(FReal)) return false;
  }
  if (direct && FListing) {
    const int type = FListing->Type(std::string_view(leaf.constData(), static_cast<size_t>(leaf.size())));
    if (type < 0) return true;  // not there yet
    if (type == DT_REG) {
      if (present) *present = true;
      return true;
    }
    if (type != DT_UNKNOWN) return false;  // a link, a folder, a device, a pipe
    // A file system that does not tell the type: the lstat below does.
  }

  struct stat st {};
  if (lstat(file.constData(), &st) == 0) {
    if (present) *present = S_ISREG(st.st_mode);
    return S_ISREG(st.st_mode);
  }
  return errno == ENOENT;  // not there yet: a capture may create it
}

bool IsInsideFolder(const QString& path, const QString& folder) { return TFolderGuard(folder).Contains(path); }

bool IsInsideDataFolder(const QString& path) { return IsInsideFolder(path, TINIManager::GetDataFolder()); }

QString DataFolderProblem(const QString& folder) {
  MakePrivateFolder(folder);
  // Closing it to others is GetDataFolder's, which says so in the log.
  if (const QString wrong = OwnFolderProblem(folder, TOpenToOthers::Leave); !wrong.isEmpty())
    return QStringLiteral("the data folder %1 %2").arg(folder, wrong);
  for (const char* name : {"clipdata.xml", "config.ini", "form.dat"}) {
    const QString path = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + QLatin1String(name);
    if (const QString wrong = OwnFileProblem(path); !wrong.isEmpty()) return QStringLiteral("%1 %2").arg(path, wrong);
  }
  return {};
}
