// The version note reader: it reads only inside the file (ASan sees every
// byte), a version it finds stands in the file as the note's four parts, and
// after those parts are replaced by others the old version is never read.
#include <QFile>
#include <cstring>

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UsePrivateDataFolder();
  const QString path = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/note.elf");
  WriteWhole(path, data, size);
  uint32_t ms = 0, ls = 0;
  if (!ReadElfVersionNote(path, ms, ls)) return 0;
  // The note's four 32-bit parts, as they must stand in the file.
  const uint32_t parts[4] = {ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF};
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QByteArray needle(reinterpret_cast<const char*>(parts), sizeof parts);
  const qsizetype at = bytes.indexOf(needle);
  FUZZ_CHECK(at >= 0, "the version read stands in the file");
  // Other numbers in the same place read as those numbers.
  QByteArray changed = bytes;
  const uint32_t other[4] = {parts[0] ^ 1, parts[1] ^ 2, parts[2] ^ 3, parts[3] ^ 4};
  for (qsizetype from = at; from >= 0; from = bytes.indexOf(needle, from + 1))
    std::memcpy(changed.data() + from, other, sizeof other);
  WriteWhole(path, reinterpret_cast<const uint8_t*>(changed.constData()), static_cast<size_t>(changed.size()));
  uint32_t ms2 = 0, ls2 = 0;
  // The replacement may have changed a header too; whatever reads now is
  // again what the file holds, so never the old version.
  if (ReadElfVersionNote(path, ms2, ls2)) {
    const uint32_t now[4] = {ms2 >> 16, ms2 & 0xFFFF, ls2 >> 16, ls2 & 0xFFFF};
    FUZZ_CHECK(changed.contains(QByteArray(reinterpret_cast<const char*>(now), sizeof now)), "the version read after a change stands in the file");
    FUZZ_CHECK(std::memcmp(now, other, sizeof now) == 0 || !changed.contains(QByteArray(reinterpret_cast<const char*>(other), sizeof other)) ||
                   std::memcmp(now, parts, sizeof now) != 0,
               "the changed note is not read as the old version");
  }
  return 0;
}
