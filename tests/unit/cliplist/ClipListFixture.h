#pragma once
// A clip list frame over the recording platform, with helpers to make clips
// whose content files exist in the private data folder.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <cctype>
#include <memory>
#include <string>

#include "clipboard/umgrGlobalHotKey.h"
#include "cliplist/ClipListModel.h"
#include "cliplist/ufmeMainVST.h"
#include "diag/OperationLog.h"
#include "platform/toolkit/ShortCut.h"
#include "store/umgrXML.h"
#include "tests/support/RecordingPlatform.h"

class TClipListTest : public TPlatformTest {
protected:
  void SetUp() override {
    TPlatformTest::SetUp();
    QDir().mkpath(DataFolder());
    Label = std::make_unique<QLabel>();
    Frame = std::make_unique<TfmeMainVST>();
    Frame->lblTotalCount = Label.get();
    Frame->OnHideMainWindow = [this] { ++Hides; };
  }
  void TearDown() override {
    Frame.reset();
    Label.reset();
    TPlatformTest::TearDown();
  }

  // A text clip as a capture leaves it: content file written, row refreshed.
  TPvClipListRec* TextClip(const QString& content, std::array<int32_t, 3> shortCuts = {}) {
    TPvClipListRec* clip = Frame->AddClip(QString());
    QFile f(clip->FileName);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("content");
    f.close();
    clip->Content = content;
    clip->ShortCuts = shortCuts;
    Frame->RefreshClip(clip, true);
    return clip;
  }

  std::vector<uint32_t> ClipIndexes() const {
    std::vector<uint32_t> out;
    for (int p = 0; p < Frame->RowCount(); ++p) out.push_back(Frame->Row(p)->ClipIndex);
    return out;
  }
  QString Cell(int row, int column) const {
    return Frame->Model()->data(Frame->Model()->index(row, column), Qt::DisplayRole).toString();
  }
  std::vector<QString> LogSince(int from) const {
    std::vector<QString> out;
    for (int i = from; i < GetOperationLog().RowCount(); ++i) out.push_back(GetOperationLog().Row(i).Message);
    return out;
  }
  int LogCount() const { return GetOperationLog().RowCount(); }
  void Pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  std::unique_ptr<QLabel> Label;
  std::unique_ptr<TfmeMainVST> Frame;
  int Hides = 0;
};

// Test names from a case's Name field, for readable ctest names.
struct TCaseName {
  template <typename P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    std::string out;
    for (const char* c = info.param.Name; *c; ++c) out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return out;
  }
};
