#include "platform/ClipboardTargets.h"

bool IsSideEffectTarget(const QByteArray& name) {
  // ICCCM 2.6.3.1: converting these deletes or inserts in the owner.
  static const char* const icccm[] = {"DELETE", "INSERT_SELECTION", "INSERT_PROPERTY"};
  for (const char* t : icccm)
    if (name == t) return true;
  // Links to the copied range: rendering one makes the owner create the link
  // source (a bookmark in the document). MIME names compare without their
  // parameters and case; office programs also carry the Windows clipboard
  // format in a windows_formatname parameter.
  const qsizetype parameters = name.indexOf(';');
  const QByteArray base = (parameters < 0 ? name : name.left(parameters)).trimmed().toLower();
  if (base == "application/x-openoffice-link") return true;
  // The DDE and OLE link formats of the Windows clipboard.
  static const char* const linkFormats[] = {"Link", "OwnerLink", "ObjectLink"};
  for (const char* f : linkFormats) {
    if (name == f) return true;
    if (name.contains(QByteArray("windows_formatname=\"") + f + '"')) return true;
  }
  return false;
}

bool IsSelectionProtocolTarget(const QByteArray& name) {
  return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS";
}

bool IsDescribingTarget(const QByteArray& name) {
  static const char* const names[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "text/plain",
                                      "text/uri-list", "x-special/gnome-copied-files", "x-kde-passwordManagerHint"};
  for (const char* n : names)
    if (name == n) return true;
  return name.startsWith("image/");
}
