#pragma once
// Rules of the CLIPBOARD selection that need no server: which targets are
// data, and how a saved target is labelled when it is served again.
#include <QByteArray>
#include <cstdint>

// The highest atom that every X server predefines (STRING = 31 and so on).
inline constexpr uint32_t kLastPredefinedAtom = 68;

// Targets that describe the selection itself (TARGETS, MULTIPLE, TIMESTAMP,
// SAVE_TARGETS) or have side effects (below): not data.
bool IsMetaTarget(const QByteArray& name);

// Targets and reply types whose data are server handles (PIXMAP, BITMAP,
// DRAWABLE, WINDOW, COLORMAP): meaningless once saved.
bool IsHandleAtom(uint32_t atom);

// The property type a saved target is served with. The type of the original
// reply is not kept, so a target is its own type, except TEXT, which names no
// encoding: UTF8_STRING for valid UTF-8, else COMPOUND_TEXT.
enum class TServeType { Target, Utf8String, CompoundText };
TServeType ServeTypeFor(const QByteArray& targetName, const QByteArray& data);
