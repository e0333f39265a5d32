// Any clip text (UTF-16, lone surrogates and all) goes through clipdata.xml
// and comes back as XML keeps it: exactly (line breaks included: a CR is
// stored as a reference), except that characters XML cannot hold become U+FFFD.
#include <QFile>

#include "diag/OperationLog.h"
#include "fuzz/FuzzSupport.h"
#include "store/PvClipListRec.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"

namespace {
// Each code unit that XML cannot hold becomes one U+FFFD, so the length stays the same: D800 0041
// gives FFFD 0041.
QString AsXmlKeepsIt(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const char16_t u = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += c;
      // Steps over the low half too; otherwise the next turn would take it for a lone surrogate
      // and replace it.
      out += text.at(++i);
    } else if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)) {
      out += QChar(0xFFFD);
    } else {
      out += c;
    }
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UsePrivateDataFolder();
  const QString xml = TINIManager::GetDataFolder() + QStringLiteral("clipdata.xml");
  // One process runs many inputs, and the read of clip 0 below needs a store without earlier
  // clips.
  QFile::remove(xml);
  QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
  // Low byte first: 41 00 gives U+0041. An odd last byte is dropped, so 5 bytes give 2 units.
  for (size_t i = 0; i < size / 2; ++i) text[static_cast<qsizetype>(i)] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));

  FreeXMLManager();
  FUZZ_CHECK(GetXMLManager()->LoadXML() == 0, "a new store loads");
  TPvClipListRec written;
  written.FileName = TINIManager::GetDataFolder() + QStringLiteral("0123456789ABCDEF0123456789ABCDEF1");
  written.Content = text;
  // Three different values, so that a mix-up between the shortcuts shows.
  written.ShortCuts = {16451, 0, -1};
  FUZZ_CHECK(GetXMLManager()->WriteClip(written) == 0, "the clip is written");
  FUZZ_CHECK(GetXMLManager()->SaveXML() == 0, "the store saves");

  // Dropping the manager makes the next load take the clip from the saved file, not from memory.
  FreeXMLManager();
  FUZZ_CHECK(GetXMLManager()->LoadXML() == 0, "the saved store loads");
  TPvClipListRec read;
  FUZZ_CHECK(GetXMLManager()->ReadClip(read, 0) == 0, "the clip reads");
  FUZZ_CHECK(read.Content == AsXmlKeepsIt(text), "the text comes back");
  FUZZ_CHECK(read.ShortCuts == written.ShortCuts && read.FileName == written.FileName, "the attributes come back");
  FreeXMLManager();
  FreeOperationLog();
  return 0;
}
