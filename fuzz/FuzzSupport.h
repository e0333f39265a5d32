#pragma once
// Shared pieces of the fuzz harnesses: a private data folder on a memory file
// system, whole-file helpers, and a check that stops the run with a message
// (libFuzzer then keeps the input that broke the property).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "platform/Platform.h"
#include "platform/posix/SystemInfo.h"

#define FUZZ_CHECK(condition, what)                                              \
  do {                                                                           \
    if (!(condition)) {                                                          \
      fprintf(stderr, "property broken: %s (%s:%d)\n", what, __FILE__, __LINE__); \
      abort();                                                                   \
    }                                                                            \
  } while (0)

// Points XDG_DATA_HOME (and HOME) at a fresh folder, /dev/shm when there is
// one (saves flush their files; on a memory file system that costs nothing),
// and installs the real system information so the data folder is found as
// the program finds it.
inline void UsePrivateDataFolder() {
  static bool done = false;
  if (done) return;
  done = true;
  char pattern[] = "/dev/shm/pavlon-fuzz-XXXXXX";
  char fallback[] = "/tmp/pavlon-fuzz-XXXXXX";
  const char* folder = mkdtemp(pattern);
  if (!folder) folder = mkdtemp(fallback);
  FUZZ_CHECK(folder != nullptr, "a temporary folder");
  setenv("XDG_DATA_HOME", folder, 1);
  setenv("HOME", folder, 1);
  GetPlatform().System = CreatePosixSystemInfo();
}

inline void WriteWhole(const QString& path, const uint8_t* data, size_t size) {
  QFile f(path);
  FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "the input file can be written");
  FUZZ_CHECK(f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) == static_cast<qint64>(size),
             "the input file is written whole");
}

inline QByteArray ReadWhole(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
