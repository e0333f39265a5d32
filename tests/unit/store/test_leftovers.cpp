// Start-up removes only what Pavlon itself left behind, and closes the data
// folder to other users.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "diag/OperationLog.h"
#include "store/DataFolderGuard.h"
#include "store/Leftovers.h"
#include "store/umgrIni.h"
#include "tests/support/RecordingPlatform.h"
#include "tests/unit/store/StoreTestUtil.h"

namespace {

const QString kHex = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// A name counts when the 32 upper-case hex digits are followed by one to ten decimal digits, so
// 4294967295 passes and the eleven digits of 12345678901 do not. After that it may carry .bmp,
// then a temporary ending of six characters; the three of .tmp-abc are too few. The fixed store
// files count solely with such an ending, since clipdata.xml itself is live data.
TEST(Leftovers, OnlyPavlonsOwnNamesCount) {
  const struct {
    QString Name;
    bool Own;
  } cases[] = {
      {kHex + "1234567", true},
      {kHex + "1", true},
      {kHex + "4294967295", true},
      {kHex + "1234567.bmp", true},
      {kHex + "1234567.tmp-aB3xYz", true},
      {kHex + "1234567.bmp.tmp-aB3xYz", true},
      {kHex + "1234567.Ab12Cd", true},  // an older run's QSaveFile
      {"clipdata.xml.tmp-Q1w2E3", true},
      {"config.ini.tmp-Q1w2E3", true},
      {"form.dat.tmp-Q1w2E3", true},
      {"sync-clips.tmp-Q1w2E3", true},
      {"sync-device.tmp-Q1w2E3", true},
      {"clipdata.xml", false},
      {"sync-clips", false},
      {"sync-device", false},
      {"config.ini", false},
      {"form.dat", false},
      {kHex, false},                              // no tick count
      {kHex + "12345678901", false},              // too long a count
      {kHex.toLower() + "1234567", false},        // lower-case hex
      {kHex + "1234567.png", false},
      {kHex + "1234567.tmp-abc", false},
      {"notes.txt", false},
      {"clipdata.xml.bak", false},
      {"clipdata.xml.tmp-Q1w2E3.old", false},
      {"x" + kHex + "1234567", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOwnLeftoverName(c.Name), c.Own) << c.Name.toStdString();
}

// Listing the one name ending in 111 also spares its .bmp, but not its .tmp-ZZZZZZ, which is
// half-written output whatever the list says.
TEST(Leftovers, UnlistedOwnFilesGoEverythingElseStays) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  const QString listed = folder + kHex + "111";
  const QStringList kept = {kHex + "111", kHex + "111.bmp", "clipdata.xml", "notes.txt", kHex + "999.png", "link"};
  const QStringList gone = {kHex + "222", kHex + "222.bmp", "clipdata.xml.tmp-abcdef", kHex + "111.tmp-ZZZZZZ"};
  for (const QString& name : kept + gone)
    if (name != "link") WriteBytes(folder + name, "x");
  QDir().mkdir(folder + kHex + "333");  // a folder of that name is not a file
  ASSERT_TRUE(QFile::link(folder + "notes.txt", folder + kHex + "444"));  // nor is a link
  QStringList expected = kept;
  expected.removeAll("link");
  // Both names fit the pattern and neither is listed, so just their being a folder and a link
  // keeps them.
  expected << kHex + "333" << kHex + "444";
  expected.sort();
  // Both ways: reading the folder itself, and from a load's listing of it
  // against the listed names.
  for (bool fromListing : {false, true}) {
    SCOPED_TRACE(fromListing ? "from a listing" : "reading the folder");
    // The first pass deletes these four, so they are written anew; otherwise the second would
    // return 0 instead of 4.
    for (const QString& name : gone) WriteBytes(folder + name, "x");
    if (fromListing) {
      TFolderListing listing;
      ASSERT_TRUE(listing.Read(QFile::encodeName(folder).constData()));
      // This form takes bare names where the other takes full paths. The view points into this
      // array, which must therefore outlive the call.
      const QByteArray name = (kHex + "111").toUtf8();
      EXPECT_EQ(RemoveLeftoverFiles(folder, {std::string_view(name.constData(), size_t(name.size()))}, listing), gone.size());
    } else {
      EXPECT_EQ(RemoveLeftoverFiles(folder, {listed}), gone.size());
    }
    EXPECT_EQ(Entries(folder), expected);
  }
}

class DataFolderMode : public TPlatformTest {};

TEST_F(DataFolderMode, AnOpenDataFolderIsClosedToOthersAndLogged) {
  const QString folder = TINIManager::GetDataFolder();
  ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0755), 0);
  // Starts the log afresh, so the single row counted below comes from the next GetDataFolder call,
  // the one that finds mode 0755.
  FreeOperationLog();
  EXPECT_EQ(TINIManager::GetDataFolder(), folder);
  EXPECT_EQ(FileMode(folder), 0700);
  ASSERT_EQ(GetOperationLog().RowCount(), 1);
  EXPECT_TRUE(GetOperationLog().Row(0).Message.contains("0700"));
  TINIManager::GetDataFolder();  // already closed: nothing more to say
  EXPECT_EQ(GetOperationLog().RowCount(), 1);
}

}  // namespace
