#pragma once
// A clip pasted as text only: its text, taken from its best text target, in
// every text target a program may ask for, each in that target's charset,
// and nothing else (no HTML, no rich text, no picture).
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "platform/IClipboardService.h"

// The clip's text, read from UTF8_STRING or text/plain;charset=utf-8 first,
// then text/plain (UTF-8, or Latin-1 when it is not), STRING (Latin-1),
// then TEXT. Nothing when the clip holds no text target.
std::optional<QString> SnapshotText(const TClipboardSnapshot& clip);

// The snapshot to offer for a text-only paste: UTF8_STRING,
// text/plain;charset=utf-8 and text/plain in UTF-8, STRING in Latin-1
// (characters outside it become '?'), TEXT in UTF-8 typed as UTF8_STRING.
// formatOf gives the format number of a name (the clipboard service's
// RegisterFormat); a name it gives 0 for is left out. Empty (no items) when
// the clip has no text.
TClipboardSnapshot PlainTextSnapshot(const TClipboardSnapshot& clip,
                                     const std::function<uint32_t(const QByteArray&)>& formatOf);
