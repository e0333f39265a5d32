// clipdata.journal: whatever the file holds, reading it never fails hard;
// the records it reads write back to the same bytes; opening it keeps the
// whole records and cuts the rest, so that the list replayed before and
// after the opening is the same, and a change appended after the opening
// is there at the next load.
#include <QFile>
#include <string>

#include "diag/OperationLog.h"
#include "fuzz/FuzzSupport.h"
#include "store/ClipJournal.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"

namespace {
// The clipdata.xml the journals apply to: two clips.
const char kStore[] =
    "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\r\n<velmorant><clip>"
    "<data FileName=\"a\" Type=\"0\" ShortCutCopy=\"0\" ShortCutCut=\"0\" ShortCutPaste=\"0\"><Content><![CDATA[one]]></Content></data>"
    "<data FileName=\"b\" Type=\"1\" ShortCutCopy=\"16451\" ShortCutCut=\"0\" ShortCutPaste=\"0\"><Content><![CDATA[]]></Content></data>"
    "</clip></velmorant>\r\n";

std::string Listed(const TLoadedStore& loaded) {
  std::string s;
  for (const TLeanClip& c : loaded.Store.Clips)
    s += c.FileName.toStdString() + "|" + ContentForXml(c.Content) + "|" + std::to_string(c.Kind) + "|" +
         std::to_string(c.ShortCuts[0]) + "," + std::to_string(c.ShortCuts[1]) + "," + std::to_string(c.ShortCuts[2]) + "\n";
  return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UsePrivateDataFolder();
  const QString folder = TINIManager::GetDataFolder();
  const QString xml = folder + QStringLiteral("clipdata.xml");
  const QString path = folder + QStringLiteral("clipdata.journal");
  WriteWhole(xml, reinterpret_cast<const uint8_t*>(kStore), sizeof kStore - 1);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const TStoreFingerprint stored = FingerprintOf(std::string_view(kStore, sizeof kStore - 1));

  // Every record read writes back to its own bytes.
  const TJournalRead read = ReadJournalBytes(input, stored);
  FUZZ_CHECK(read.WholeSize <= size, "whole records lie inside the file");
  if (read.Present) {
    size_t at = 40;
    while (at < read.WholeSize) {
      TJournalRecord r;
      size_t used = 0;
      FUZZ_CHECK(DecodeJournalRecord(input.substr(at), r, used) == TRecordRead::Ok, "a whole record reads");
      FUZZ_CHECK(EncodeJournalRecord(r) == std::string(input.substr(at, used)), "a record writes back to its bytes");
      at += used;
    }
    FUZZ_CHECK(at == read.WholeSize, "the whole records end where the reader said");
  }

  WriteWhole(path, data, size);
  const TLoadedStore before = LoadStoreWithJournal(xml);
  FUZZ_CHECK(before.Store.Ok, "clipdata.xml loads");
  {
    TClipJournal journal(path);
    bool ok = false;
    journal.Open(stored, &ok);
    FUZZ_CHECK(ok, "the journal opens");
    const TLoadedStore opened = LoadStoreWithJournal(xml);
    FUZZ_CHECK(Listed(opened) == Listed(before), "opening keeps what the journal held");
    const QByteArray now = ReadWhole(path);
    if (read.Applies && read.Base == stored)
      FUZZ_CHECK(now == QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(read.WholeSize)),
                 "opening keeps the whole records and cuts the rest");

    TLeanClip clip;
    clip.FileName = QStringLiteral("after");
    clip.Content = QStringLiteral("after \u00e9");
    FUZZ_CHECK(journal.Append(TJournalRecord::Add(clip)), "an append after opening");
    const TLoadedStore after = LoadStoreWithJournal(xml);
    FUZZ_CHECK(after.Store.Clips.size() == opened.Store.Clips.size() + 1, "the appended change is there");
    FUZZ_CHECK(after.Store.Clips.back().FileName == QStringLiteral("after"), "the appended change is the last clip");
  }
  FreeOperationLog();
  return 0;
}
