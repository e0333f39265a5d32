#pragma once
#include <QString>
#include <cstdint>
#include <memory>

#include "platform/ISystemInfo.h"

std::shared_ptr<ISystemInfo> CreatePosixSystemInfo();

// Reads the version note (section ".note.pavlon.version", owner "Pavlon",
// type 1, four 32-bit numbers) of the little-endian ELF file at path, 32- or
// 64-bit. False for anything else: no file, not ELF, no note, or a damaged
// file. Reads only inside the file's bounds.
bool ReadElfVersionNote(const QString& path, uint32_t& ms, uint32_t& ls);

// The program file a running process was started from, given the target of
// its /proc/PID/exe link. After a package upgrade replaced the file the
// kernel names the old one "PATH (deleted)"; PATH then holds the new
// program, which is the one to start again. Empty when no such file exists.
QString RunningExecutable(const QString& linkTarget);

// Paths reach the program as bytes, and Qt keeps a path as text: bytes that
// are not UTF-8 would come back as other bytes, so the data would go to
// another folder. The name of the first source of such a path (an
// environment variable, "the home folder" or "the program's path"); empty
// when every path survives exactly.
QString PathSourceThatIsNotExact();
