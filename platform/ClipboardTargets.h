#pragma once
// Clipboard formats by name, the same for every display server.
#include <QByteArray>
#include <QList>

// The one list of targets whose conversion makes the owner change something:
// ICCCM's side-effect targets (DELETE, INSERT_SELECTION, INSERT_PROPERTY) and
// the link targets of office programs (LibreOffice inserts a DDE link
// bookmark into the document for application/x-openoffice-link, and marks it
// modified), with or without parameters. A capture never asks for them.
bool IsSideEffectTarget(const QByteArray& name);

// The X selection protocol's own targets (TARGETS, MULTIPLE, TIMESTAMP,
// SAVE_TARGETS): requests, not data. GTK and XWayland offer them as MIME
// types on Wayland too, where asking for SAVE_TARGETS can leave the pipe
// open for ever.
bool IsSelectionProtocolTarget(const QByteArray& name);

// The session a restored clip is offered in.
enum class TSessionType { X11, Wayland };

// How the bytes of a restored target come from the stored format they are
// taken from.
enum class TTextEncoding {
  Same,   // the stored bytes as they are
  Utf8,   // the stored text in UTF-8
  Latin1  // the stored text in ISO 8859-1 (X11's STRING); other characters as '?'
};

struct TRestoreTarget {
  QByteArray Name;
  int Source;  // index into the stored names
  TTextEncoding Encoding = TTextEncoding::Same;
  bool operator==(const TRestoreTarget&) const = default;
};

// The targets a restored clip is offered under, from the names of its stored
// formats in their order: each under its own name once, then the text
// targets the session's programs ask for that the clip lacks. On X11 a clip
// that holds a text MIME type (text/plain, with a charset the text can be
// read in) also offers UTF8_STRING, STRING and TEXT; on Wayland a clip that
// holds UTF8_STRING (or, lacking it, STRING) also offers
// text/plain;charset=utf-8. Empty names are skipped.
QList<TRestoreTarget> RestoreTargets(TSessionType session, const QList<QByteArray>& names);

// The bytes of target as served from the stored bytes of names[target.Source].
QByteArray RestoreTargetBytes(const TRestoreTarget& target, const QByteArray& sourceName, const QByteArray& data);

// The most targets one capture keeps. Real programs offer a few dozen at most
// (an office suite about thirty); 4096 keeps every real clipboard whole with
// room to spare and bounds what an owner offering tens of thousands costs
// (reading, the content file, and the offer when it is put back).
inline constexpr int kMaxCapturedTargets = 4096;

// The targets a clip's description is made from (its text, copied files,
// picture, secret hint): kept also past kMaxCapturedTargets.
bool IsDescribingTarget(const QByteArray& name);
