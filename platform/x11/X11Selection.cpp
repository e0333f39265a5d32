/*
 * Classifies clipboard targets by name or atom number, and chooses the type for TEXT by
 * test-decoding its bytes.
 */
#include "platform/x11/X11Selection.h"

#include "platform/ClipboardTargets.h"

#include <QStringDecoder>

bool IsMetaTarget(const QByteArray& name) {
  return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS" ||
         IsSideEffectTarget(name);
}

bool IsHandleAtom(uint32_t atom) {
  // XA_BITMAP 5, XA_COLORMAP 7, XA_DRAWABLE 17, XA_PIXMAP 20, XA_WINDOW 33
  return atom == 5 || atom == 7 || atom == 17 || atom == 20 || atom == 33;
}

TServeType ServeTypeFor(const QByteArray& targetName, const QByteArray& data) {
  if (targetName != "TEXT") return TServeType::Target;
  // Stateless makes a sequence cut off at the end an error, so a lone byte 0xE9 yields
  // CompoundText, while empty data yields Utf8String. Decoding runs only on the conversion to
  // QString, which must precede hasError().
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(utf8(data));
  return utf8.hasError() ? TServeType::CompoundText : TServeType::Utf8String;
}
