#include "cliplist/uVSTEditor.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>

#include "clipboard/umgrGlobalHotKey.h"
#include "cliplist/ClipListModel.h"
#include "diag/OperationLog.h"
#include "platform/HotKeySuspension.h"
#include "platform/toolkit/HotKey.h"
#include "platform/toolkit/ShortCut.h"
#include "store/umgrXML.h"

// The checks of ApplyEdit may put an error box up, whose event loop handles
// whatever arrives meanwhile: when the edited row goes away, the grid closes
// this editor and lets the link go. The link stays until the edit that was
// being applied has returned, and is deleted then.
class TApplying {
public:
  explicit TApplying(TPropertyEditLink& link) : FLink(link) { ++FLink.FApplying; }
  ~TApplying() {
    if (--FLink.FApplying == 0 && FLink.FDeletePending) {
      FLink.FDeletePending = false;
      FLink.deleteLater();
    }
  }
  TApplying(const TApplying&) = delete;
  TApplying& operator=(const TApplying&) = delete;

private:
  TPropertyEditLink& FLink;
};

TPropertyEditLink::TPropertyEditLink(QObject* owner) : QObject(owner) {}

bool TPropertyEditLink::event(QEvent* event) {
  if (event->type() == QEvent::DeferredDelete && FApplying > 0) {
    FDeletePending = true;
    return true;
  }
  return QObject::event(event);
}

TPropertyEditLink::~TPropertyEditLink() {
  if (FEdit) FEdit->deleteLater();
}

bool TPropertyEditLink::PrepareEdit(IClipEditTree* tree, TClipRow* node, int column) {
  FTree = tree;
  FView = tree ? tree->EditView() : nullptr;
  FNode = node;
  FColumn = column;
  FFinished = false;
  if (FEdit) {
    FEdit->hide();
    FEdit->deleteLater();
    FEdit = nullptr;
  }
  if (!TClipListModel::IsShortCutColumn(column) || !node) return false;

  // Every combination counts as typed, a plain key included.
  FEdit = new THotKey(FView ? FView->viewport() : nullptr);
  FEdit->hide();
  FEdit->InvalidKeys = 0;
  const int action = column - 2;
  const int32_t value = node->Entry.ShortCuts[static_cast<size_t>(action)];
  FEdit->SetHotKey(static_cast<TShortCut>(value));
  // Enter and Escape end the edit; both store what was recorded.
  connect(FEdit, &THotKey::EditEnded, this, [this](bool accepted) {
    if (accepted) {
      EndEdit();
      return;
    }
    CancelEdit();
    if (FView) FView->setFocus();
  });
  // While the cell is edited its combination reaches the editor, not the hotkey.
  if (value != 0) UnregisterGlobalHotKey(MakeHotKeyId(static_cast<int>(node->ClipIndex), action));
  WriteLog(6, 0, QStringLiteral("Prepare : ") + ShortCutToText(static_cast<TShortCut>(value)));
  return true;
}

void TPropertyEditLink::SetBounds(const QRect& r) {
  if (!FEdit) return;
  int right = r.left() + r.width();
  if (FView) {
    const QHeaderView* header = FView->horizontalHeader();
    right = header->sectionViewportPosition(FColumn) + header->sectionSize(FColumn);
  }
  const int height = FEdit->sizeHint().height();
  const int top = r.top() + r.height() / 2 - height / 2 + 1;
  FEdit->setGeometry(r.left() + 1, top, right - r.left() - 1, height);
}

bool TPropertyEditLink::BeginEdit() {
  if (FEdit) {
    FEdit->show();
    FEdit->setFocus();
  }
  return true;
}

bool TPropertyEditLink::EndEdit() {
  if (FFinished) return true;
  FFinished = true;
  const TApplying applying(*this);
  StopRecording();
  const int8_t r = ApplyEdit();
  if (FEdit) FEdit->hide();
  if (FView) FView->setFocus();
  return r == 0;
}

bool TPropertyEditLink::CancelEdit() {
  if (FFinished) return true;
  FFinished = true;
  const TApplying applying(*this);
  StopRecording();
  // Cancelling stores the combination as ending does; only the focus differs.
  const int8_t r = ApplyEdit();
  if (FEdit) FEdit->hide();
  return r == 0;
}

void TPropertyEditLink::Abandon() {
  FFinished = true;
  FNode = nullptr;
  StopRecording();
  if (FEdit) FEdit->hide();
}

void TPropertyEditLink::StopRecording() {
  // The hotkeys come back before the value is checked: a refusal box then
  // finds them working, and the former value is registered on a live grab.
  if (FEdit) FEdit->StopRecording();
  THotKeySuspension::ResumeNow();
}

QRect TPropertyEditLink::GetBounds() const { return FEdit ? FEdit->geometry() : QRect(); }

void TPropertyEditLink::ProcessMessage(QEvent* event) {
  if (FEdit && event) QCoreApplication::sendEvent(FEdit, event);
}

int8_t TPropertyEditLink::ApplyEdit() {
  if (!FNode) return 0;
  const TApplying applying(*this);
  const bool inGrid = FView;
  bool frame = inGrid && FTree->HasFrame();
  // Both checks may put an error box up; events handled while it is open may
  // delete the row being edited, or the whole list, which then take nothing more.
  const auto gone = [&] {
    if (inGrid && !FView) frame = false;
    return !FNode || (inGrid && !FView) || (frame && !FTree->FrameContainsRow(FNode));
  };
  try {
    if (FEdit) {
      int v = static_cast<uint16_t>(FEdit->HotKey());
      if (TClipListModel::IsShortCutColumn(FColumn)) {
        const int action = FColumn - 2;
        const size_t at = static_cast<size_t>(action);
        const int clipIndex = static_cast<int>(FNode->ClipIndex);
        const int32_t former = FNode->Entry.ShortCuts[at];
        // Ctrl+C/X/V, or a key that would be taken from typing everywhere.
        if (CheckForbiddenShortCut(v) != 0 || CheckTypingShortCut(v) != 0) {
          if (gone()) return 0;
          // Refused: the former shortcut stays, and works again.
          if (former > 0) RegisterGlobalHotKey(clipIndex, action, former);
          if (frame) FTree->FrameRowChanged(FNode);
          return 0;
        }
        if (v != former && frame && FTree->FrameCheckDuplicateShortCut(v) != 0) v = 0;
        if (gone()) return 0;
        if (auto* model = inGrid ? qobject_cast<TClipListModel*>(FView->model()) : nullptr) {
          model->History()->SetShortCut(FNode->Id, action, v);
        } else {
          TPvClipListRec& entry = FNode->Entry;
          entry.ShortCuts[at] = v;
          if (v > 0) RegisterGlobalHotKey(clipIndex, action, v);
          GetXMLManager()->WriteClip(entry);
        }
      }
    }
    if (frame) FTree->FrameRowChanged(FNode);
  } catch (...) {
    WriteLog(2, -11, QCoreApplication::translate("uVSTEditor", "핫키 등록 중 에러가 발생하였습니다."));
    return -11;
  }
  WriteLog(0, 0, QCoreApplication::translate("uVSTEditor", "핫키 등록을 정상적으로 등록하였습니다."));
  return 0;
}
