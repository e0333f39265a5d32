/*
 * Answers questions about the system and the running program: data folder, executable path, tick
 * count, new GUIDs and the version stored in an ELF file. The version path runs from
 * ReadElfVersionNote, which checks the identification bytes and picks the 32- or 64-bit layout,
 * through ReadNote, which finds the section by name, to FindVersionNote, which walks its notes.
 * TFileRanges does all the reading on that path, so offsets and sizes from the file are checked
 * before use. ExecutablePath relies on RunningExecutable and keeps its answer for later calls.
 */
#include "platform/posix/SystemInfo.h"

#include <elf.h>
#include <malloc.h>
#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/MonotonicClock.h"

namespace {
constexpr char kNoteSection[] = ".note.pavlon.version";
constexpr char kNoteOwner[] = "Pavlon";  // namesz 7, with its zero
constexpr uint32_t kNoteType = 1;
// Limits that no real executable comes near; a hostile header must not make
// us allocate gigabytes.
constexpr uint64_t kMaxSections = 1u << 20;
constexpr uint64_t kMaxSectionTable = 64u << 20;
constexpr uint64_t kMaxStringTable = 16u << 20;
constexpr uint64_t kMaxNoteSection = 1u << 20;

// A file read by ranges, every range checked against the file's size.
class TFileRanges {
public:
  explicit TFileRanges(const QString& path) : file_(path) {
    if (file_.open(QIODevice::ReadOnly)) size_ = static_cast<uint64_t>(std::max<qint64>(file_.size(), 0));
  }
  bool IsOpen() const { return file_.isOpen(); }
  uint64_t Size() const { return size_; }
  bool Read(uint64_t offset, uint64_t count, void* into) {
    // The offset is tested first because size_ - offset would wrap otherwise. Comparing count with
    // the difference also avoids the overflow that offset + count could have.
    if (offset > size_ || count > size_ - offset) return false;
    if (count == 0) return true;
    if (!file_.seek(static_cast<qint64>(offset))) return false;
    return file_.read(static_cast<char*>(into), static_cast<qint64>(count)) == static_cast<qint64>(count);
  }
  bool Read(uint64_t offset, uint64_t count, std::vector<unsigned char>& into) {
    // The range is checked before resize, so a size larger than the file fails without allocating
    // memory for it.
    if (offset > size_ || count > size_ - offset) return false;
    into.resize(count);
    return Read(offset, count, into.data());
  }

private:
  QFile file_;
  uint64_t size_ = 0;
};

struct TSection {
  uint32_t Name, Type;
  uint64_t Offset, Size, Align;
  uint32_t Link;
};

template <class Shdr>
TSection SectionFrom(const unsigned char* bytes) {
  Shdr s;
  // Copied rather than cast, since a header in a byte buffer need not be aligned for its type.
  std::memcpy(&s, bytes, sizeof s);
  return {s.sh_name, s.sh_type, s.sh_offset, s.sh_size, s.sh_addralign, s.sh_link};
}

// align must not be 0. AlignUp(19, 4) is 22 / 4 * 4 = 20.
uint64_t AlignUp(uint64_t value, uint64_t align) { return (value + align - 1) / align * align; }

// Walks the notes of one section and picks out ours.
bool FindVersionNote(const std::vector<unsigned char>& data, uint64_t align, uint32_t (&desc)[4]) {
  uint64_t at = 0;
  // at never exceeds data.size() here, so the subtraction cannot wrap. Each note moves it on by at
  // least its 12 header bytes, which ends the loop.
  while (data.size() - at >= 12) {
    uint32_t head[3];
    std::memcpy(head, data.data() + at, sizeof head);
    const uint64_t nameSize = head[0], descSize = head[1];
    const uint64_t nameAt = at + 12;
    if (nameSize > data.size() - nameAt) return false;
    // For our note at 0 with align 4, the name takes bytes 12 to 18, the numbers start at 20 and
    // the next note would start at 36. The sizes are 32-bit values in 64-bit sums, so these cannot
    // overflow.
    const uint64_t descAt = AlignUp(nameAt + nameSize, align);
    if (descAt > data.size() || descSize > data.size() - descAt) return false;
    if (head[2] == kNoteType && nameSize == sizeof kNoteOwner && descSize == sizeof desc &&
        std::memcmp(data.data() + nameAt, kNoteOwner, sizeof kNoteOwner) == 0) {
      std::memcpy(desc, data.data() + descAt, sizeof desc);
      return true;
    }
    at = AlignUp(descAt + descSize, align);
    if (at > data.size()) return false;
  }
  return false;
}

template <class Ehdr, class Shdr>
bool ReadNote(TFileRanges& file, uint32_t (&desc)[4]) {
  Ehdr eh;
  if (!file.Read(0, sizeof eh, &eh)) return false;
  // Entries larger than Shdr are accepted, and e_shentsize is then the step between them; smaller
  // ones would make SectionFrom read past an entry.
  if (eh.e_shoff == 0 || eh.e_shentsize < sizeof(Shdr)) return false;

  std::vector<unsigned char> first;
  if (!file.Read(eh.e_shoff, sizeof(Shdr), first)) return false;
  const TSection zero = SectionFrom<Shdr>(first.data());
  // Extended numbering: counts that do not fit the header live in section 0.
  const uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : zero.Size;
  const uint64_t strIndex = eh.e_shstrndx != SHN_XINDEX ? eh.e_shstrndx : zero.Link;
  // Limiting count first keeps the product below from overflowing. Index 0 is the reserved
  // section, so it cannot hold the names.
  if (count == 0 || count > kMaxSections || strIndex == SHN_UNDEF || strIndex >= count) return false;
  if (count * eh.e_shentsize > kMaxSectionTable) return false;

  std::vector<unsigned char> table;
  if (!file.Read(eh.e_shoff, count * eh.e_shentsize, table)) return false;
  const auto section = [&](uint64_t i) { return SectionFrom<Shdr>(table.data() + i * eh.e_shentsize); };

  const TSection names = section(strIndex);
  if (names.Type == SHT_NOBITS || names.Size == 0 || names.Size > kMaxStringTable) return false;
  std::vector<unsigned char> strings;
  if (!file.Read(names.Offset, names.Size, strings)) return false;

  for (uint64_t i = 1; i < count; ++i) {
    const TSection s = section(i);
    if (s.Name >= strings.size()) continue;
    const auto* name = reinterpret_cast<const char*>(strings.data() + s.Name);
    const size_t room = strings.size() - s.Name;
    // The name must end with its zero inside the table.
    if (room < sizeof kNoteSection || std::memcmp(name, kNoteSection, sizeof kNoteSection) != 0) continue;
    if (s.Type == SHT_NOBITS || s.Size > kMaxNoteSection) return false;
    std::vector<unsigned char> data;
    if (!file.Read(s.Offset, s.Size, data)) return false;
    // Anything but 8 counts as 4, even 0, which AlignUp could not divide by.
    return FindVersionNote(data, s.Align == 8 ? 8 : 4, desc);
  }
  return false;
}

QString HomeFolder() {
  const QByteArray env = qgetenv("HOME");
  // A relative $HOME is passed over in favour of the user database.
  if (!env.isEmpty() && env.startsWith('/')) return QFile::decodeName(env);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return QFile::decodeName(pw->pw_dir);
  return {};
}

class TPosixSystemInfo : public ISystemInfo {
public:
  QString SpecialFolderPath(int folder) override {
    if (folder != 0x1A) return {};
    // Qt takes a relative $XDG_DATA_HOME as it is, and names "//.local/share"
    // without $HOME; a relative one is ignored, and the user database knows
    // the home folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (QDir::isAbsolutePath(data) && !data.startsWith(QStringLiteral("//"))) return data;
    const QString home = HomeFolder();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.local/share");
  }
  QUuid NewGuid() override { return QUuid::createUuid(); }
  // Only the low 32 bits are kept, so the count wraps to 0 after about 49.7 days; compare ticks by
  // unsigned difference.
  uint32_t TickCount() override { return static_cast<uint32_t>(MonotonicMs()); }
  // Resolved once: the data folder is named after it, and asking the kernel
  // again for every clip made loading a large store slow.
  QString ExecutablePath() override {
    if (FExecutable.isEmpty()) {
      char target[4096];
      const ssize_t n = readlink("/proc/self/exe", target, sizeof target);
      const QString self =
          n > 0 && size_t(n) < sizeof target ? RunningExecutable(QFile::decodeName(QByteArray(target, int(n)))) : QString();
      FExecutable = self.isEmpty() ? QCoreApplication::applicationFilePath() : self;
    }
    return FExecutable;
  }
  bool ReadFileVersion(const QString& path, uint32_t& ms, uint32_t& ls) override { return ReadElfVersionNote(path, ms, ls); }
  void TrimWorkingSet() override { malloc_trim(0); }

private:
  QString FExecutable;
};
}  // namespace

QString RunningExecutable(const QString& linkTarget) {
  static const QString deleted = QStringLiteral(" (deleted)");
  // The target is tried unchanged first, because a file's real name may end in " (deleted)".
  for (const QString& candidate : {linkTarget, linkTarget.endsWith(deleted) ? linkTarget.chopped(deleted.size()) : QString()}) {
    if (candidate.isEmpty()) continue;
    const QFileInfo info(candidate);
    if (info.isFile() && info.isExecutable()) return info.canonicalFilePath();
  }
  return {};
}

bool ReadElfVersionNote(const QString& path, uint32_t& ms, uint32_t& ls) {
  // The headers are read as they lie in the file: little-endian only.
  if constexpr (std::endian::native != std::endian::little) return false;
  if (path.isEmpty() || QFileInfo(path).isDir()) return false;
  TFileRanges file(path);
  if (!file.IsOpen()) return false;
  unsigned char ident[EI_NIDENT];
  if (!file.Read(0, sizeof ident, ident)) return false;
  // These checks come before the class is used, as the Ehdr layouts mean nothing in another kind
  // of file.
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB || ident[EI_VERSION] != EV_CURRENT) return false;

  uint32_t desc[4] = {};
  bool found = false;
  if (ident[EI_CLASS] == ELFCLASS64) found = ReadNote<Elf64_Ehdr, Elf64_Shdr>(file, desc);
  else if (ident[EI_CLASS] == ELFCLASS32) found = ReadNote<Elf32_Ehdr, Elf32_Shdr>(file, desc);
  if (!found) return false;
  // Each part is a 16-bit half of the two version words.
  for (uint32_t part : desc)
    if (part > 0xFFFF) return false;
  // The parts 1, 2, 3, 4 give ms 0x00010002 and ls 0x00030004. The outputs are set only here, so a
  // failed call leaves them alone.
  ms = desc[0] << 16 | desc[1];
  ls = desc[2] << 16 | desc[3];
  return true;
}

QString PathSourceThatIsNotExact() {
  // Decodes and encodes again; a difference means the bytes were not kept. An unset variable is
  // empty and passes.
  const auto exact = [](const QByteArray& bytes) { return QFile::encodeName(QFile::decodeName(bytes)) == bytes; };
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
    if (!exact(qgetenv(name))) return QString::fromLatin1(name);
  if (qgetenv("HOME").isEmpty())
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && !exact(QByteArray(pw->pw_dir)))
      return QStringLiteral("the home folder");
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self);
  // The length must be given, since the buffer has no closing zero.
  if (n > 0 && !exact(QByteArray(self, static_cast<qsizetype>(n)))) return QStringLiteral("the program's path");
  return {};
}

std::shared_ptr<ISystemInfo> CreatePosixSystemInfo() { return std::make_shared<TPosixSystemInfo>(); }
