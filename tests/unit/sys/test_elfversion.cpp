/*
 * Builds small ELF images in memory, writes them to a temporary file and checks what
 * ReadElfVersionNote makes of them. Build lays out two notes, a name table and a section table and
 * records their offsets in a TElfImage, whose setters then damage chosen fields. A good image must
 * give the version as two words of two 16-bit parts, and the damage cases must be refused. Later
 * tests go through GetFileVersionText with real files, among them this program with its own note,
 * and through RunningExecutable with link targets.
 */
#include <elf.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "platform/posix/SystemInfo.h"
#include "sys/uVMSystem.h"
#include "tests/support/RecordingPlatform.h"

// This test program carries a version note of its own, laid out exactly as
// the one the build writes into the pavlon executable.
extern "C" {
// Three header words, the padded owner name and the four version numbers: 12 + 8 + 16 = 36 bytes
// without gaps, so the struct can be placed in the section as it stands.
struct TTestVersionNote {
  uint32_t namesz, descsz, type;
  // Six letters and their zero make the 7 counted in namesz; the eighth byte is the padding that
  // puts desc on a multiple of 4.
  char name[8];
  uint32_t desc[4];
};
// Nothing refers to this object by name, so the used attribute keeps the compiler from dropping
// it. VersionTextTest expects its numbers back as 3.14.159.2653.
__attribute__((section(".note.pavlon.version"), aligned(4), used))
const TTestVersionNote pavlon_test_version_note = {7, 16, 1, "Pavlon", {3, 14, 159, 2653}};
}

namespace {

using TBytes = std::vector<unsigned char>;

// Where the parts of a built image lie, for the cases that damage them.
struct TElfImage {
  TBytes Bytes;
  bool Is64 = true;
  // Set by Build and left alone by the setters, so SetShOff changes only the header field and Shdr
  // still finds the real table afterwards.
  size_t ShOff = 0, StrOff = 0, NoteOff = 0, OurNote = 0;  // OurNote: offset of our note's header
  size_t Shdr(int i) const { return ShOff + i * (Is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr)); }

  template <class T>
  void Put(size_t at, T value) {
    std::memcpy(Bytes.data() + at, &value, sizeof value);
  }
  // Writes a field of section header i (or the file header, i == -1), sized
  // by the file's class.
  void SetSection(int i, size_t offset64, size_t offset32, uint64_t value) {
    // A 32-bit file keeps the low half: 0xFFFFFFFFFFFFFFF0 becomes 0xFFFFFFF0, which still wraps
    // in 32-bit arithmetic.
    if (Is64) Put<uint64_t>(Shdr(i) + offset64, value);
    else Put<uint32_t>(Shdr(i) + offset32, static_cast<uint32_t>(value));
  }
  void SetSectionWord(int i, size_t offset64, size_t offset32, uint32_t value) { Put<uint32_t>(Shdr(i) + (Is64 ? offset64 : offset32), value); }
  void SetSectionOffset(int i, uint64_t v) { SetSection(i, offsetof(Elf64_Shdr, sh_offset), offsetof(Elf32_Shdr, sh_offset), v); }
  void SetSectionSize(int i, uint64_t v) { SetSection(i, offsetof(Elf64_Shdr, sh_size), offsetof(Elf32_Shdr, sh_size), v); }
  void SetSectionName(int i, uint32_t v) { SetSectionWord(i, offsetof(Elf64_Shdr, sh_name), offsetof(Elf32_Shdr, sh_name), v); }
  void SetSectionType(int i, uint32_t v) { SetSectionWord(i, offsetof(Elf64_Shdr, sh_type), offsetof(Elf32_Shdr, sh_type), v); }
  void SetSectionLink(int i, uint32_t v) { SetSectionWord(i, offsetof(Elf64_Shdr, sh_link), offsetof(Elf32_Shdr, sh_link), v); }
  // The size is the field's width in a 64-bit file. An 8-byte field shrinks to 4 in a 32-bit one,
  // while 2-byte fields stay as they are.
  void SetHeader(size_t offset64, size_t offset32, uint64_t value, size_t size) {
    const size_t at = Is64 ? offset64 : offset32;
    if (size == 2) Put<uint16_t>(at, static_cast<uint16_t>(value));
    else if (size == 4 || !Is64) Put<uint32_t>(at, static_cast<uint32_t>(value));
    else Put<uint64_t>(at, value);
  }
  void SetShOff(uint64_t v) { SetHeader(offsetof(Elf64_Ehdr, e_shoff), offsetof(Elf32_Ehdr, e_shoff), v, 8); }
  void SetShEntSize(uint16_t v) { SetHeader(offsetof(Elf64_Ehdr, e_shentsize), offsetof(Elf32_Ehdr, e_shentsize), v, 2); }
  void SetShNum(uint16_t v) { SetHeader(offsetof(Elf64_Ehdr, e_shnum), offsetof(Elf32_Ehdr, e_shnum), v, 2); }
  void SetShStrNdx(uint16_t v) { SetHeader(offsetof(Elf64_Ehdr, e_shstrndx), offsetof(Elf32_Ehdr, e_shstrndx), v, 2); }
};

void Append(TBytes& out, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  out.insert(out.end(), p, p + size);
}
// Rounds up the whole image, not the last piece. For notes both agree, because NoteOff is a
// multiple of 8.
void Pad(TBytes& out, size_t align) {
  while (out.size() % align) out.push_back(0);
}
// The sizes in the note header leave out the padding. With align 8 the first note takes 12 + 4 +
// 20 = 36 bytes, followed by 4 of padding that a reader has to add itself.
void AppendNote(TBytes& out, const char* owner, uint32_t ownerSize, uint32_t type, const TBytes& desc, size_t align) {
  const uint32_t head[3] = {ownerSize, static_cast<uint32_t>(desc.size()), type};
  Append(out, head, sizeof head);
  Append(out, owner, ownerSize);
  Pad(out, align);
  Append(out, desc.data(), desc.size());
  Pad(out, align);
}

// Space for the file header comes first and its contents last, because e_shoff is known only once
// notes, names and padding are in place. Ehdr and Shdr must belong to the class that is64 states.
template <class Ehdr, class Shdr>
TElfImage Build(bool is64, const uint32_t (&version)[4], size_t noteAlign) {
  TElfImage image;
  image.Is64 = is64;
  TBytes& b = image.Bytes;
  b.resize(sizeof(Ehdr));

  // A note of another owner first, so the reader has to walk past it.
  Pad(b, 8);
  image.NoteOff = b.size();
  AppendNote(b, "GNU", 4, NT_GNU_BUILD_ID, TBytes(20, 0xAB), noteAlign);
  image.OurNote = b.size();
  TBytes desc(16);
  std::memcpy(desc.data(), version, 16);
  AppendNote(b, "Pavlon", 7, 1, desc, noteAlign);
  const size_t noteSize = b.size() - image.NoteOff;

  image.StrOff = b.size();
  // The array's own closing zero ends the second name at index 31, so sizeof gives 32, and a table
  // size of 31 leaves that name open.
  const char strings[] = "\0.shstrtab\0.note.pavlon.version";  // names at 1 and 11
  Append(b, strings, sizeof strings);
  Pad(b, 8);

  // The section table ends the file, so a cut anywhere takes part of it away; the truncation test
  // counts on that.
  image.ShOff = b.size();
  Shdr sections[3] = {};
  sections[1].sh_name = 1;
  sections[1].sh_type = SHT_STRTAB;
  sections[1].sh_offset = image.StrOff;
  sections[1].sh_size = sizeof strings;
  sections[1].sh_addralign = 1;
  sections[2].sh_name = 11;
  sections[2].sh_type = SHT_NOTE;
  sections[2].sh_flags = SHF_ALLOC;
  sections[2].sh_offset = image.NoteOff;
  sections[2].sh_size = noteSize;
  sections[2].sh_addralign = noteAlign;
  Append(b, sections, sizeof sections);

  Ehdr eh = {};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = is64 ? ELFCLASS64 : ELFCLASS32;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_type = ET_EXEC;
  eh.e_machine = is64 ? EM_X86_64 : EM_386;
  eh.e_version = EV_CURRENT;
  eh.e_ehsize = sizeof(Ehdr);
  eh.e_shoff = image.ShOff;
  eh.e_shentsize = sizeof(Shdr);
  eh.e_shnum = 3;
  eh.e_shstrndx = 1;
  std::memcpy(b.data(), &eh, sizeof eh);
  return image;
}

// Plain Build calls land here, since the template's Ehdr and Shdr cannot be deduced from the
// arguments.
TElfImage Build(bool is64, const uint32_t (&version)[4] = {1, 2, 3, 4}, size_t noteAlign = 4) {
  return is64 ? Build<Elf64_Ehdr, Elf64_Shdr>(true, version, noteAlign) : Build<Elf32_Ehdr, Elf32_Shdr>(false, version, noteAlign);
}

class ElfVersionTest : public ::testing::Test {
protected:
  // The file is closed as f leaves scope, so the contents are written out before the returned path
  // is read. A length below bytes.size() makes a truncated image.
  QString Write(const TBytes& bytes, size_t length) {
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(length));
    return Path;
  }
  QString Write(const TBytes& bytes) { return Write(bytes, bytes.size()); }
  bool Read(const TBytes& bytes, uint32_t& ms, uint32_t& ls) { return ReadElfVersionNote(Write(bytes), ms, ls); }

  QTemporaryDir Dir;
  QString Path = Dir.filePath(QStringLiteral("image"));
};

TEST_F(ElfVersionTest, ReadsTheNoteOf32And64BitFiles) {
  for (bool is64 : {true, false}) {
    // Alignment 8 moves the numbers from 20 to 24 bytes after the start of our note, because 12 +
    // 7 = 19 rounds up to 24.
    for (size_t align : {4u, 8u}) {
      SCOPED_TRACE(testing::Message() << (is64 ? "64" : "32") << "-bit, notes aligned to " << align);
      uint32_t ms = 0, ls = 0;
      ASSERT_TRUE(Read(Build(is64, {1, 2, 3, 4}, align).Bytes, ms, ls));
      EXPECT_EQ(ms, 0x00010002u);
      EXPECT_EQ(ls, 0x00030004u);
    }
    uint32_t ms = 0, ls = 0;
    ASSERT_TRUE(Read(Build(is64, {65535, 0, 9, 65535}).Bytes, ms, ls));
    EXPECT_EQ(ms, 0xFFFF0000u);
    EXPECT_EQ(ls, 0x0009FFFFu);
  }
}

TEST_F(ElfVersionTest, ReadsSectionCountsKeptInTheFirstSection) {
  for (bool is64 : {true, false}) {
    TElfImage image = Build(is64);
    // ELF's extended numbering: a zero e_shnum sends the reader to sh_size of section 0, and
    // SHN_XINDEX sends it to sh_link there.
    image.SetShNum(0);
    image.SetShStrNdx(SHN_XINDEX);
    image.SetSectionSize(0, 3);
    image.SetSectionLink(0, 1);
    uint32_t ms = 0, ls = 0;
    EXPECT_TRUE(Read(image.Bytes, ms, ls)) << is64;
    EXPECT_EQ(ms, 0x00010002u);
  }
}

struct TDamage {
  const char* Name;
  std::function<void(TElfImage&)> Apply;
};

TEST_F(ElfVersionTest, DamagedOrForeignFilesHaveNoVersion) {
  // 16 short of 2^64, so adding an offset or size of 16 or more wraps round to a small number that
  // a plain end check would accept.
  constexpr uint64_t huge = 0xFFFFFFFFFFFFFFF0ull;
  // Some numbers come from the layout. 11 is one less than a note header. OurNote + 12 is the
  // owner name and + 20 the description, so a section ending at + 30 keeps 10 of its 16 bytes.
  // StrOff + 30 is the last letter of the note section's name. The two entries that set e_shnum to
  // 0 differ in sh_size of section 0: it is 0 in one and too large in the other.
  const TDamage cases[] = {
      {"not ELF", [](TElfImage& i) { i.Bytes[1] = 'X'; }},
      {"big-endian", [](TElfImage& i) { i.Bytes[EI_DATA] = ELFDATA2MSB; }},
      {"no class", [](TElfImage& i) { i.Bytes[EI_CLASS] = ELFCLASSNONE; }},
      {"unknown class", [](TElfImage& i) { i.Bytes[EI_CLASS] = 7; }},
      {"no section table", [](TElfImage& i) { i.SetShOff(0); }},
      {"section table beyond the end", [](TElfImage& i) { i.SetShOff(i.Bytes.size()); }},
      {"section table offset wraps", [](TElfImage& i) { i.SetShOff(huge); }},
      {"entries too small", [](TElfImage& i) { i.SetShEntSize(8); }},
      {"more sections than the file holds", [](TElfImage& i) { i.SetShNum(0xFFFE); }},
      {"no sections", [](TElfImage& i) { i.SetShNum(0); }},
      {"name table index out of range", [](TElfImage& i) { i.SetShStrNdx(3); }},
      {"name table is section 0", [](TElfImage& i) { i.SetShStrNdx(0); }},
      {"extended count too large", [](TElfImage& i) { i.SetShNum(0); i.SetSectionSize(0, 0xFFFFFFFFu); }},
      {"name table beyond the end", [](TElfImage& i) { i.SetSectionOffset(1, i.Bytes.size() - 2); }},
      {"name table offset wraps", [](TElfImage& i) { i.SetSectionOffset(1, huge); }},
      {"name table size wraps", [](TElfImage& i) { i.SetSectionSize(1, huge); }},
      {"name table without contents", [](TElfImage& i) { i.SetSectionType(1, SHT_NOBITS); }},
      {"note name beyond the name table", [](TElfImage& i) { i.SetSectionName(2, 0x7FFFFFFF); }},
      {"note name not terminated", [](TElfImage& i) { i.SetSectionSize(1, 31); }},
      {"other section name", [](TElfImage& i) { i.Bytes[i.StrOff + 30] = 'N'; }},
      {"note section beyond the end", [](TElfImage& i) { i.SetSectionSize(2, i.Bytes.size()); }},
      {"note section offset wraps", [](TElfImage& i) { i.SetSectionOffset(2, huge); }},
      {"note section without contents", [](TElfImage& i) { i.SetSectionType(2, SHT_NOBITS); }},
      {"note section too short", [](TElfImage& i) { i.SetSectionSize(2, 11); }},
      {"note cut inside our description", [](TElfImage& i) { i.SetSectionSize(2, i.OurNote - i.NoteOff + 30); }},
      {"first note runs past the section", [](TElfImage& i) { i.Put<uint32_t>(i.NoteOff + 4, 0xFFFFFFF0u); }},
      {"first note name runs past the section", [](TElfImage& i) { i.Put<uint32_t>(i.NoteOff, 0xFFFFFFFFu); }},
      {"owner size huge", [](TElfImage& i) { i.Put<uint32_t>(i.OurNote, 0xFFFFFFFFu); }},
      {"owner size wrong", [](TElfImage& i) { i.Put<uint32_t>(i.OurNote, 6); }},
      {"description size wrong", [](TElfImage& i) { i.Put<uint32_t>(i.OurNote + 4, 12); }},
      {"note type wrong", [](TElfImage& i) { i.Put<uint32_t>(i.OurNote + 8, 2); }},
      {"other owner", [](TElfImage& i) { i.Bytes[i.OurNote + 12 + 5] = 'm'; }},
      {"owner without its zero", [](TElfImage& i) { i.Bytes[i.OurNote + 12 + 6] = '!'; }},
      {"part above 16 bits", [](TElfImage& i) { i.Put<uint32_t>(i.OurNote + 20 + 8, 0x10000); }},
  };
  for (bool is64 : {true, false}) {
    for (const TDamage& c : cases) {
      SCOPED_TRACE(testing::Message() << (is64 ? "64" : "32") << "-bit: " << c.Name);
      TElfImage image = Build(is64);
      c.Apply(image);
      uint32_t ms = 0xAAAA, ls = 0xBBBB;
      EXPECT_FALSE(Read(image.Bytes, ms, ls));
      EXPECT_EQ(ms, 0xAAAAu) << "outputs stay untouched on failure";
      EXPECT_EQ(ls, 0xBBBBu);
    }
  }
}

TEST_F(ElfVersionTest, EveryTruncationAndStrayByteIsHandled) {
  for (bool is64 : {true, false}) {
    const TElfImage image = Build(is64);
    uint32_t ms = 0, ls = 0;
    for (size_t length = 0; length < image.Bytes.size(); ++length)
      EXPECT_FALSE(ReadElfVersionNote(Write(image.Bytes, length), ms, ls)) << "cut at " << length;
    // Any single byte set to 0xFF outside the four numbers: either the same
    // note still or a clean refusal.
    const size_t numbers = image.OurNote + 20;
    // Read runs for each position, the four numbers included, but there a changed result is
    // legitimate and goes unchecked.
    for (size_t at = 0; at < image.Bytes.size(); ++at) {
      TBytes damaged = image.Bytes;
      damaged[at] = 0xFF;
      if (Read(damaged, ms, ls) && (at < numbers || at >= numbers + 16)) {
        EXPECT_EQ(ms, 0x00010002u) << at;
        EXPECT_EQ(ls, 0x00030004u) << at;
      }
    }
  }
  std::mt19937 random(20240304);
  for (int round = 0; round < 200; ++round) {
    TBytes noise(64 + random() % 512);
    for (auto& byte : noise) byte = static_cast<unsigned char>(random());
    // The identification bytes are made valid so that the refusal has to come from the random rest
    // of the header.
    std::memcpy(noise.data(), ELFMAG, SELFMAG);
    noise[EI_CLASS] = round % 2 ? ELFCLASS64 : ELFCLASS32;
    noise[EI_DATA] = ELFDATA2LSB;
    noise[EI_VERSION] = EV_CURRENT;
    uint32_t ms = 0, ls = 0;
    EXPECT_FALSE(Read(noise, ms, ls)) << round;
  }
}

class VersionTextTest : public TPlatformTest {
protected:
  void SetUp() override {
    // The base class sets up first; then a copy of the current platform gets only its System
    // replaced, so the files are looked at with the POSIX implementation.
    TPlatformTest::SetUp();
    TPlatform p = GetPlatform();
    p.System = CreatePosixSystemInfo();
    SetPlatform(p);
  }
};

TEST_F(VersionTextTest, RealExecutablesGiveTheirNoteOrNothing) {
  EXPECT_EQ(GetFileVersionText(QStringLiteral("/proc/self/exe")), QStringLiteral("3.14.159.2653"));
  EXPECT_EQ(GetFileVersionText(GetPlatform().System->ExecutablePath()), QStringLiteral("3.14.159.2653"));
  EXPECT_EQ(GetFileVersionText(QStringLiteral("/bin/true")), QString()) << "an ELF file without the note";
  QTemporaryDir dir;
  EXPECT_EQ(GetFileVersionText(dir.path()), QString());
  EXPECT_EQ(GetFileVersionText(dir.filePath(QStringLiteral("missing"))), QString());
  EXPECT_EQ(GetFileVersionText(QString()), QString());
  EXPECT_EQ(GetFileVersionText(QStringLiteral("/dev/null")), QString());
}
}  // namespace

// The program file named by /proc/self/exe, also after an upgrade replaced it.
TEST(RunningExecutable, TheFileThatStartsThisProgramAgain) {
  QTemporaryDir dir;
  // Quotes and spaces in the path show that it comes back unescaped.
  const QString exe = dir.path() + QStringLiteral("/my \"tools\" dir/pavlon");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(exe).path()));
  QFile f(exe);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  const QString plain = dir.path() + QStringLiteral("/data");
  // The temporary QFile only creates the file, and new files get no execute permission.
  QFile(plain).open(QIODevice::WriteOnly);

  // Linux appends " (deleted)" to the link target once the file is unlinked. With that cut off,
  // the path counts only if an executable file is there now, so "gone" gives nothing. The
  // directory is refused although directories normally carry execute permission too.
  struct Case {
    QString LinkTarget;
    QString Expected;
  } cases[] = {
      {exe, exe},
      {exe + QStringLiteral(" (deleted)"), exe},  // replaced by an upgrade: the new file at the same path
      {dir.path() + QStringLiteral("/gone (deleted)"), {}},
      {plain, {}},  // not executable
      {dir.path(), {}},
      {{}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunningExecutable(c.LinkTarget), c.Expected) << c.LinkTarget.toStdString();
}
