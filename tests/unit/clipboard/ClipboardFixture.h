/*
 * Joins the fake clipboard to the platform test base: SetUp hands Clip over in Extra before the
 * base sets itself up, then keeps the data folder, from which Path builds file names.
 */
#pragma once
// A private data folder with the in-memory clipboard installed.
#include <sys/stat.h>

#include <QFile>
#include <memory>

#include "clipboard/umgrClipboard.h"
#include "diag/OperationLog.h"
#include "store/umgrIni.h"
#include "tests/support/ClipboardRead.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/RecordingPlatform.h"

class TClipboardTest : public TPlatformTest {
protected:
  void SetUp() override {
    Extra.Clipboard = Clip;
    TPlatformTest::SetUp();
    Folder = TINIManager::GetDataFolder();
  }
  QString Path(const QString& name) const { return Folder + name; }
  static QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed open ends only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static int Mode(const QString& path) {
    struct stat st {};
    // -1, which no file mode equals, stands for a path stat cannot read.
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  }

  std::shared_ptr<TFakeClipboard> Clip = std::make_shared<TFakeClipboard>();
  QString Folder;
};
