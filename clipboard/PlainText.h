#pragma once
// A clip pasted as text only: its text, taken from its best text target, in
// every text target a program may ask for, each in that target's charset,
// and nothing else (no HTML, no rich text, no picture).
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <optional>

#include "clipboard/PayloadPlan.h"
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

// The formats of a content file as a snapshot, each with its stored number
// and name (a named format's number is the one of the run that wrote it).
// A picture the file keeps as its PNG encoded again has no data unless
// pictures says Made (text needs none of them). Throws TContentError when
// the file does not read whole, as the restore does: a damaged file gives
// nothing.
TClipboardSnapshot ReadContentSnapshot(QIODevice& file, TDerivedPictures pictures = TDerivedPictures::Skipped);

// Puts the text of the content file fileName (inside the data folder) on the
// clipboard as PlainTextSnapshot gives it. False, with the clipboard as it
// was, when the file does not read or holds no text; false too when the
// clipboard could not be taken.
bool OfferPlainText(const QString& fileName, IClipboardService& clipboard);
