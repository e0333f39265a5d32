/*
 * Finds files in a folder that carry a generated name but that no clip lists, and deletes them. A
 * file has to pass three tests: the directory entry may be a regular file, its name (or, for a
 * thumbnail, the name without ".bmp") is not listed, and the name fits a strict pattern. What
 * passes is collected first and unlinked afterwards. The set of listed names must be complete
 * before a scan, since a generated name absent from it counts as a leftover.
 */
#include "store/Leftovers.h"

#include "store/DataFolderGuard.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstring>
#include <vector>

bool IsOwnLeftoverName(const QString& name) {
  // A unique name; a thumbnail adds ".bmp"; the atomic writer's temporary
  // file adds ".tmp-" and six characters, QSaveFile's (older runs) "." and six.
  static const QRegularExpression own(QStringLiteral(
      "^(?:[0-9A-F]{32}[0-9]{1,10}(?:\\.bmp)?(?:\\.tmp-[A-Za-z0-9]{6}|\\.[A-Za-z0-9]{6})?"
      "|(?:clipdata\\.xml|config\\.ini|form\\.dat|sync-clips|sync-device)\\.tmp-[A-Za-z0-9]{6})$"));
  // The fixed names match only with their temporary suffix: "clipdata.xml.tmp-a1B2c3" is a
  // leftover, "clipdata.xml" itself is not.
  return own.match(name).hasMatch();
}

namespace {
QString WithSlash(const QString& folder) { return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'); }
}  // namespace

// Regular files only: never a link, whatever it points at.
int RemoveLeftoverCandidates(const std::vector<QString>& candidates) {
  int removed = 0;
  for (const QString& path : candidates) {
    struct stat st {};
    const QByteArray bytes = QFile::encodeName(path);
    // The type is checked again here because a scan also lets entries of unknown type through; a
    // file that has vanished since is skipped.
    if (lstat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(bytes.constData()) == 0) ++removed;
  }
  return removed;
}

int RemoveLeftoverFiles(const QString& folder, const QSet<QString>& listed) {
  const QString base = WithSlash(folder);
  // The folder's names as the kernel lists them, with no look at each file:
  // a store of many clips holds as many files, and only the few leftovers
  // are looked at closer.
  DIR* dir = opendir(QFile::encodeName(base).constData());
  if (!dir) return 0;
  std::vector<QString> candidates;
  while (const dirent* entry = readdir(dir)) {
    // Some file systems report no type, so DT_UNKNOWN stays in and the later lstat decides.
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    const QString name = QFile::decodeName(entry->d_name);
    const QString path = base + name;
    if (listed.contains(path)) continue;
    // A thumbnail lives as long as its clip: with "X" listed, "X.bmp" is kept.
    if (name.endsWith(QLatin1String(".bmp")) && listed.contains(path.chopped(4))) continue;
    if (!IsOwnLeftoverName(name)) continue;
    candidates.push_back(path);
  }
  closedir(dir);
  return RemoveLeftoverCandidates(candidates);
}

int RemoveLeftoverFiles(const QString& folder, const std::unordered_set<std::string_view>& listedNames,
                        const TFolderListing& listing) {
  return RemoveLeftoverCandidates(UnlistedLeftovers(folder, listedNames, listing));
}

std::vector<QString> UnlistedLeftovers(const QString& folder, const std::unordered_set<std::string_view>& listedNames,
                                       const TFolderListing& listing) {
  const QString base = WithSlash(folder);
  std::vector<QString> candidates;
  for (const auto& [name, type] : listing.Entries()) {
    if (type != DT_REG && type != DT_UNKNOWN) continue;
    if (listedNames.count(name)) continue;
    if (name.size() >= 4 && name.substr(name.size() - 4) == ".bmp" && listedNames.count(name.substr(0, name.size() - 4))) continue;
    const QString text = QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    if (!IsOwnLeftoverName(text)) continue;
    candidates.push_back(base + text);
  }
  return candidates;
}

// Folder must end in "/": with "/d/", the path "/d/AB" adds "AB", while "/d/sub/AB" adds nothing.
// The set holds views into path, so its text must outlive the set.
void AddListedPath(std::string_view path, std::string_view folder, std::unordered_set<std::string_view>& names) {
  if (path.size() > folder.size() && path.substr(0, folder.size()) == folder && path.find('/', folder.size()) == std::string_view::npos)
    names.insert(path.substr(folder.size()));
}

void AddListedNames(const pugi::xml_node& clip, std::string_view folder, std::unordered_set<std::string_view>& names) {
  for (pugi::xml_node element = clip.first_child(); element; element = element.next_sibling()) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
      if (std::strcmp(a.name(), "FileName") != 0) continue;
      const std::string_view stored(a.value());
      AddListedPath(stored, folder, names);
      // The bare name is added whatever folder the stored path has, so "C:\old\AB" also keeps a
      // file "AB" here.
      const size_t cut = stored.find_last_of("/\\");
      names.insert(cut == std::string_view::npos ? stored : stored.substr(cut + 1));
    }
  }
}
