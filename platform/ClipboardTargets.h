#pragma once
// Clipboard formats by name, the same for every display server.
#include <QByteArray>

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

// The most targets one capture keeps. Real programs offer a few dozen at most
// (an office suite about thirty); 4096 keeps every real clipboard whole with
// room to spare and bounds what an owner offering tens of thousands costs
// (reading, the content file, and the offer when it is put back).
inline constexpr int kMaxCapturedTargets = 4096;

// The targets a clip's description is made from (its text, copied files,
// picture, secret hint): kept also past kMaxCapturedTargets.
bool IsDescribingTarget(const QByteArray& name);
