#include "cliplist/ufmeMainVST.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "clipboard/ProgramKeys.h"
#include "clipboard/umgrClipboard.h"
#include "clipboard/umgrGlobalHotKey.h"
#include "cliplist/ClipFilter.h"
#include "cliplist/ClipListModel.h"
#include "cliplist/FitBlend.h"
#include "cliplist/uVSTEditor.h"
#include "diag/OperationLog.h"
#include "platform/IMessageBox.h"
#include "platform/Platform.h"
#include "store/umgrIni.h"
#include "store/DataFolderGuard.h"
#include "store/Leftovers.h"
#include "store/umgrXML.h"
#include "sys/uVMSystem.h"

namespace {

// A key that types text into the filter: printable characters, without
// Ctrl, Alt or Meta (those are commands). A space alone starts no filter.
bool TypesFilterText(const QKeyEvent* event, bool filtering) {
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString text = event->text();
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!c.isPrint() && !c.isSurrogate()) return false;
  return filtering || !text.trimmed().isEmpty();
}

}  // namespace

// ---------------------------------------------------------------------------
// Grid

TClipGrid::TClipGrid(TfmeMainVST* frame) : QTableView(frame), FFrame(frame) {
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(11);
  setFont(f);
  horizontalHeader()->setFont(f);
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(TClipListModel::DefaultRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setFixedHeight(17);
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setHighlightSections(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setShowGrid(true);
  setWordWrap(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);  // editing starts only through BeginCellEdit
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

bool TClipGrid::FrameContainsRow(const TClipRow* row) const { return FFrame && FFrame->ContainsRow(row); }

void TClipGrid::FrameRowChanged(const TClipRow* row) {
  if (FFrame) FFrame->Model()->RowChanged(row);
}

int8_t TClipGrid::FrameCheckDuplicateShortCut(int value) { return FFrame ? FFrame->CheckDuplicateShortCut(value) : 0; }

TPropertyEditLink* TClipGrid::EditLink() const { return FEditLink && FEditLink->Editor() ? FEditLink.data() : nullptr; }

TPropertyEditLink* TClipGrid::LinkOf(const QWidget* editor) const {
  return FEditLink && editor && FEditLink->Editor() == editor ? FEditLink.data() : nullptr;
}

void TClipGrid::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  FFrame->vstMouseUp(event->button(), event->position().toPoint());
}

void TClipGrid::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) {
    event->accept();
    return;
  }
  QTableView::mouseMoveEvent(event);
}

void TClipGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  FFrame->vstDblClick();
}

void TClipGrid::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ShiftModifier)) {
    FFrame->PasteSelectedAsText();
    event->accept();
    return;
  }
  if (FFrame->vstKeyDown(event->key())) {
    event->accept();
    return;
  }
  const bool filtering = !FFrame->FilterText().isEmpty();
  if (TypesFilterText(event, filtering) || (filtering && event->key() == Qt::Key_Backspace)) {
    FFrame->TypeIntoFilter(event);
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void TClipGrid::keyboardSearch(const QString& text) {
  // Space also lands here after selecting the current row: alone it is no filter.
  if (text.trimmed().isEmpty() && FFrame->FilterText().isEmpty()) return;
  FFrame->TypeIntoFilter(text);
}

void TClipGrid::contextMenuEvent(QContextMenuEvent* event) {
  if (FFrame->popMenu) FFrame->popMenu->popup(event->globalPos());
  event->accept();
}

// ---------------------------------------------------------------------------
// Delegate

TClipGridDelegate::TClipGridDelegate(TfmeMainVST* frame) : QStyledItemDelegate(frame), FFrame(frame) {}

void TClipGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  opt.state &= ~QStyle::State_HasFocus;  // no focus rectangle
  // One line per row: a multi-line clip text shows joined, not cut off.
  // (the delegate has turned each LF into a line separator already)
  opt.text.replace(QStringLiteral("\r") + QChar(QChar::LineSeparator), QStringLiteral(" "));
  opt.text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  for (QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator)}) opt.text.replace(c, QLatin1Char(' '));
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  if (const TClipRow* row = TClipListModel::RowOf(index))
    FFrame->vstAfterCellPaint(painter, *row, index.column(), option.rect, option.state & QStyle::State_Selected);
}

QWidget* TClipGridDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex& index) const {
  TClipRow* row = TClipListModel::RowOf(index);
  if (!row || !TfmeMainVST::vstEditing(index.column())) return nullptr;
  TPropertyEditLink* link = FFrame->vstCreateEditor(row, index.column());
  if (!link) return nullptr;
  if (!link->PrepareEdit(FFrame->vst, row, index.column()) || !link->Editor()) {
    delete link;
    return nullptr;
  }
  FFrame->vst->FEditLink = link;
  return link->Editor();
}

void TClipGridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
  TPropertyEditLink* link = (FFrame->vst ? FFrame->vst->LinkOf(editor) : nullptr);
  if (!link) return;
  const bool first = !editor->isVisible();
  link->SetBounds(option.rect);
  if (first && !link->Finished()) link->BeginEdit();
}

void TClipGridDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const {
  if (TPropertyEditLink* link = (FFrame->vst ? FFrame->vst->LinkOf(editor) : nullptr)) link->EndEdit();
}

void TClipGridDelegate::destroyEditor(QWidget* editor, const QModelIndex&) const {
  TPropertyEditLink* link = (FFrame->vst ? FFrame->vst->LinkOf(editor) : nullptr);
  if (!link) {
    editor->deleteLater();
    return;
  }
  if (FFrame->vst) FFrame->vst->FEditLink = nullptr;
  if (!link->Finished()) link->CancelEdit();
  link->deleteLater();  // frees the editor with it
}

bool TClipGridDelegate::eventFilter(QObject* object, QEvent* event) {
  // Every key goes to the hot-key control, ahead of menu mnemonics and
  // shortcuts (Enter and Escape end the edit there); the edit ends when the
  // editor loses the focus.
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress) return false;
  return QStyledItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------------------
// Frame

TfmeMainVST::TfmeMainVST(QWidget* parent, TClipHistory* history) : QWidget(parent) {
  OnNewClip = nullptr;
  if (!history) {
    FOwnHistory = std::make_unique<TClipHistory>();
    history = FOwnHistory.get();
  }
  FHistory = history;
  FModel = new TClipListModel(FHistory, this);
  FSelection = new QItemSelectionModel(FModel, this);
  FDelegate = new TClipGridDelegate(this);

  vst = new TClipGrid(this);
  vst->setModel(FModel);
  QItemSelectionModel* own = vst->selectionModel();
  vst->setSelectionModel(FSelection);
  delete own;
  vst->setItemDelegate(FDelegate);
  QHeaderView* header = vst->horizontalHeader();
  header->setDefaultAlignment(Qt::AlignCenter);
  header->setSectionResizeMode(TClipListModel::colNumber, QHeaderView::Fixed);
  header->resizeSection(TClipListModel::colNumber, 50);
  header->setSectionResizeMode(TClipListModel::colContent, QHeaderView::Stretch);
  header->resizeSection(TClipListModel::colContent, 290);
  for (int c = TClipListModel::colCopy; c <= TClipListModel::colPaste; ++c) {
    header->setSectionResizeMode(c, QHeaderView::Interactive);
    header->resizeSection(c, 150);
  }
  // After the grid took the model: the filter's answers for new rows then
  // reach rows the grid already has.
  FFilter = new TClipFilter(FModel, this);
  connect(FFilter, &TClipFilter::RowsChanged, this, &TfmeMainVST::ShowFilteredRows);

  edtFilter = new QLineEdit(this);
  edtFilter->setPlaceholderText(QCoreApplication::translate("TfmeMainVST", "찾기 (Ctrl+F)"));
  // The clear button's icon comes from the icon theme, whose first lookup
  // costs milliseconds: it is added once the event loop runs, or when the
  // line is first shown, whichever comes first.
  QTimer::singleShot(0, edtFilter, [this] { AddFilterClearButton(); });
  edtFilter->setFocusPolicy(Qt::ClickFocus);  // the window opens with the grid focused
  edtFilter->installEventFilter(this);
  connect(edtFilter, &QLineEdit::textChanged, this, &TfmeMainVST::FilterChanged);
  actFind = new QAction(this);
  actFind->setShortcut(QKeySequence::Find);
  actFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(actFind, &QAction::triggered, this, [this] {
    edtFilter->setFocus(Qt::ShortcutFocusReason);
    edtFilter->selectAll();
  });
  addAction(actFind);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edtFilter);
  layout->addWidget(vst);
  setFocusProxy(vst);

  connect(FModel, &TClipListModel::RowHeightChanged, vst, [this](int position, int height) { vst->setRowHeight(position, height); });
  connect(FSelection, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current, const QModelIndex&) {
    if (current.isValid()) vstFocusChanged(current.row(), current.column());
  });

  popMenu = new QMenu(this);
  popAccept = popMenu->addAction(QStringLiteral("Accept"), this, &TfmeMainVST::popAcceptClick);
  popAcceptPlain = popMenu->addAction(QStringLiteral("Paste as text"), this, &TfmeMainVST::popAcceptPlainClick);
  popAcceptPlain->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return));
  popAcceptPlain->setShortcutContext(Qt::WidgetShortcut);  // shown in the menu; the keys are handled by the grid and the filter
  popDelete = popMenu->addAction(QStringLiteral("Delete"), this, &TfmeMainVST::popDeleteClick);
  popUndoDelete = popMenu->addAction(QStringLiteral("Undo delete"), this, &TfmeMainVST::popUndoDeleteClick);
  popUndoDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  // Anywhere in the list but the filter line, whose own undo takes the keys.
  popUndoDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(popUndoDelete);
  connect(popMenu, &QMenu::aboutToShow, this, [this] { popUndoDelete->setEnabled(FHistory->CanUndoDelete()); });
  popSelectAll = popMenu->addAction(QStringLiteral("Select All"), this, &TfmeMainVST::popSelectAllClick);

  tmrPaste = new QTimer(this);
  tmrPaste->setInterval(100);
  tmrPaste->setSingleShot(false);
  connect(tmrPaste, &QTimer::timeout, this, &TfmeMainVST::tmrPasteTimer);

  FSelectionBitmap = QImage(0, 0, QImage::Format_RGB32);
  FBlendBitmap = QImage(0, 0, QImage::Format_RGB32);

  connect(FHistory, &TClipHistory::ClipAdded, this, [this] { UpdateTotalCount(); });
  connect(FHistory, &TClipHistory::ClipCaptured, this, &TfmeMainVST::ClipCaptured);
  connect(FHistory, &TClipHistory::ClipsRemoving, this, [this](const QList<TClipId>& ids) {
    // An open editor on a clip that goes stores nothing; removing rows moves
    // the focus, which must open no editor.
    for (TClipId id : ids) AbandonEditOf(FModel->RowById(id));
    ++FQuietFocus;
  });
  connect(FHistory, &TClipHistory::ClipsRemoved, this, [this] {
    --FQuietFocus;
    UpdateTotalCount();
  });
  UpdateTotalCount();
}

TfmeMainVST::~TfmeMainVST() {
  FSelectionBitmap = QImage();
  FBlendBitmap = QImage();
  if (TPropertyEditLink* link = vst ? vst->EditLink() : nullptr) link->Abandon();
  UnregisterAllHotKeys();
  TClipGrid* grid = vst;
  vst = nullptr;
  delete grid;
  ++FQuietFocus;
  FModel->Clear();
}

TClipRow* TfmeMainVST::Row(int position) const { return FModel->Row(position); }
int TfmeMainVST::RowCount() const { return FModel->Count(); }
bool TfmeMainVST::Contains(const TPvClipListRec* clip) const { return clip && FModel->Contains(clip); }
bool TfmeMainVST::ContainsRow(const TClipRow* row) const { return FModel->Contains(row); }

int TfmeMainVST::FocusedColumn() const {
  const QModelIndex current = FSelection->currentIndex();
  return current.isValid() ? current.column() : FFocusedColumn;
}

void TfmeMainVST::SetFocusedCell(int row, int column) {
  if (column >= 0 && column < TClipListModel::ColumnCount) FFocusedColumn = column;
  const QModelIndex index = FModel->index(row, FFocusedColumn);
  if (index.isValid()) FSelection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

bool TfmeMainVST::IsSelected(const TClipRow* row) const {
  return FModel->Contains(row) && FSelection->isRowSelected(row->Position, QModelIndex());
}

void TfmeMainVST::SetColumnCaption(int column, const QString& caption) { FModel->SetCaption(column, caption); }

TPvClipListRec* TfmeMainVST::AddClip(const QString& name) { return FHistory->Find(FHistory->Add(name)); }

bool TfmeMainVST::RefreshClip(TPvClipListRec* clip, bool silent) {
  try {
    if (!Contains(clip)) return true;
    FHistory->Shown(clip->Id, silent);
  } catch (...) {
    return true;
  }
  return false;
}

void TfmeMainVST::ClipCaptured(TClipId id, bool silent) {
  TClipRow* row = FModel->RowById(id);
  if (!row) return;
  SelectOnly(row);
  FModel->RowChanged(row);
  // A new capture the filter would hide is shown: the filter goes.
  if (!RowShown(row)) ClearFilter();
  if (!silent && OnNewClip) OnNewClip(&row->Entry);
}

void TfmeMainVST::ThumbnailChanged(TPvClipListRec* clip) {
  if (Contains(clip) && clip->ClipType == 1) FHistory->Touch(clip->Id);
}

void TfmeMainVST::SelectOnly(TClipRow* row) {
  FSelection->clearSelection();
  const QModelIndex index = FModel->index(row->Position, FocusedColumn());
  // Moving the focus to a captured clip opens no editor: an editor would
  // take the clip's hotkey away while nobody is typing into it.
  ++FQuietFocus;
  FSelection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  --FQuietFocus;
}

TPvClipListRec* TfmeMainVST::FindClip(uint32_t clipIndex) { return FHistory->FindByClipIndex(clipIndex); }

void TfmeMainVST::AbandonEditOf(const TClipRow* row) {
  TPropertyEditLink* link = vst ? vst->EditLink() : nullptr;
  if (row && link && link->Node() == row) link->Abandon();
}

int8_t TfmeMainVST::DeleteClip(TClipRow* row, bool) {
  if (!row || !FModel->Contains(row)) {
    WriteLog(0, 0, QCoreApplication::translate("ufmeMainVST", "노드 삭제를 정상적으로 실행하였습니다."));
    return 0;
  }
  return FHistory->Delete(row->Id);
}

int8_t TfmeMainVST::DeleteSelectedClips() {
  try {
    std::vector<TClipRow*> rows;
    // Rows the filter hides are not what the user sees selected.
    for (const QModelIndex& index : FSelection->selectedRows(0))
      if (TClipRow* row = FModel->Row(index.row()); row && RowShown(row)) rows.push_back(row);
    std::sort(rows.begin(), rows.end(), [](const TClipRow* a, const TClipRow* b) { return a->Position < b->Position; });
    std::vector<TClipId> ids;
    ids.reserve(rows.size());
    for (const TClipRow* row : rows) ids.push_back(row->Id);
    if (ids.size() > size_t(kDeleteWithoutAsking) &&
        !GetPlatform().MessageBox->Ask(QCoreApplication::translate("ufmeMainVST", "확인"),
                                       QCoreApplication::translate("ufmeMainVST", "선택한 클립 %1개를 삭제하시겠습니까? (Ctrl+Z로 되돌릴 수 있습니다)")
                                           .arg(ids.size())))
      return 0;
    FHistory->Delete(ids);
  } catch (...) {
    WriteLog(2, -6, QCoreApplication::translate("ufmeMainVST", "선택된 노드 삭제 중 에러가 발생하였습니다."));
    return -6;
  }
  WriteLog(0, 0, QCoreApplication::translate("ufmeMainVST", "선택된 노드 삭제를 정상적으로 실행하였습니다."));
  return 0;
}

int8_t TfmeMainVST::LoadClips() {
  const int8_t result = FHistory->Load();
  if (result == 0) {
    // As after refreshing each clip in turn: the last one is focused and selected.
    if (TClipRow* last = FModel->Last()) SelectOnly(last);
    UpdateTotalCount();
  }
  return result;
}

void TfmeMainVST::RemoveUnlistedFiles() { FHistory->RemoveLeftovers(); }

void TfmeMainVST::UpdateTotalCount() {
  if (lblTotalCount) lblTotalCount->setText(QCoreApplication::translate("ufmeMainVST", "전체 클립보드 수 : %1").arg(RowCount()));
}

void TfmeMainVST::UnregisterAllHotKeys() { FHistory->UnregisterAllHotKeys(); }

void TfmeMainVST::BeginCellEdit(int row) {
  if (!vst || vst->IsEditing()) return;  // an edit in progress is kept
  if (!vst->isVisible()) return;         // nobody could type into a hidden editor
  const QModelIndex index = FModel->index(row, FocusedColumn());
  if (!index.isValid() || !vstEditing(index.column()) || !RowShown(FModel->Row(row))) return;
  vst->edit(index);
}

TClipRow* TfmeMainVST::FirstSelectedRow() const {
  TClipRow* first = nullptr;
  for (const QModelIndex& index : FSelection->selectedRows(0)) {
    TClipRow* row = FModel->Row(index.row());
    if (row && RowShown(row) && (!first || row->Position < first->Position)) first = row;
  }
  return first;
}

bool TfmeMainVST::RestoreSelectedClip(bool plain) {
  TClipRow* row = FirstSelectedRow();
  if (!row) return false;
  if (plain && row->Entry.ClipType != 0) {
    WriteLog(6, 0, QCoreApplication::translate("ufmeMainVST", "그림 클립은 텍스트로 붙여넣을 수 없습니다."));
    return false;
  }
  if (plain ? FHistory->RestorePlainText(row->Id) : FHistory->Restore(row->Id)) return true;
  WriteLog(2, -13, QCoreApplication::translate("ufmeMainVST", "클립보드 복원 중 에러가 발생하였습니다."));
  return false;
}

int8_t TfmeMainVST::CheckDuplicateShortCut(int value) { return FHistory->CheckDuplicateShortCut(value); }

void TfmeMainVST::vstAfterCellPaint(QPainter* painter, const TClipRow& row, int column, const QRect& cell, bool selected) {
  const TPvClipListRec& entry = row.Entry;
  if (column != TClipListModel::colContent || entry.ClipType != 1 || !entry.Bitmap) return;
  QImage& thumbnail = *entry.Bitmap;
  if (thumbnail.isNull()) return;
  QRect picture(0, 0, thumbnail.width(), thumbnail.height());
  FitRect(cell, picture);
  if (selected) {
    QColor colour = vst ? vst->palette().color(QPalette::Highlight) : QColor(Qt::blue);
    FSelectionBitmap = QImage(picture.size(), QImage::Format_RGB32);
    FSelectionBitmap.fill(colour);
    FBlendBitmap = QImage(picture.size(), QImage::Format_RGB32);
    BlendBitmap(thumbnail, FSelectionBitmap, FBlendBitmap, 128);
    // The fourth byte carries nothing; draw the picture opaque.
    QImage shown = FBlendBitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown.height(); ++y) {
      QRgb* p = reinterpret_cast<QRgb*>(shown.scanLine(y));
      for (int x = 0; x < shown.width(); ++x) p[x] |= 0xFF000000u;
    }
    painter->drawImage(picture.topLeft(), shown);
  } else {
    painter->drawImage(picture, thumbnail);
  }
}

TPropertyEditLink* TfmeMainVST::vstCreateEditor(TClipRow*, int column) {
  if (!vstEditing(column)) return nullptr;
  return new TPropertyEditLink(vst);  // the grid holds the only reference
}

void TfmeMainVST::vstFocusChanged(int row, int column) {
  FFocusedColumn = column;
  if (FQuietFocus || !vstEditing(column) || !FModel->Row(row)) return;
  if (OnBeginCellEdit) {
    OnBeginCellEdit(row);
  } else {
    QMetaObject::invokeMethod(this, [this, row] { BeginCellEdit(row); }, Qt::QueuedConnection);
  }
}

void TfmeMainVST::vstMouseUp(Qt::MouseButton, const QPoint& pos) {
  if (!vst) return;
  const QModelIndex index = vst->indexAt(pos);
  if (!index.isValid() || !vstEditing(FocusedColumn())) return;
  const int row = index.row();
  if (OnBeginCellEdit) {
    OnBeginCellEdit(row);
  } else {
    QMetaObject::invokeMethod(this, [this, row] { BeginCellEdit(row); }, Qt::QueuedConnection);
  }
}

bool TfmeMainVST::vstKeyDown(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      vstDblClick();
      return true;
    case Qt::Key_Escape:
      // The first Escape takes back a filter; the next hides the window.
      if (!ClearFilter() && OnHideMainWindow) OnHideMainWindow();
      return true;
    case Qt::Key_Delete:
      DeleteSelectedClips();
      return true;
    default:
      return false;
  }
}

void TfmeMainVST::vstDblClick() {
  if (RestoreSelectedClip()) tmrPaste->start();
}

void TfmeMainVST::tmrPasteTimer() {
  tmrPaste->stop();
  // The paste must reach the program that had the focus before this window:
  // hiding the window hands the focus back to it. The wait runs in the event
  // loop so that the hide reaches the X server before the keys do.
  if (OnHideMainWindow) OnHideMainWindow();
  QTimer::singleShot(100, this, [] { SendPasteKeys(); });
}

void TfmeMainVST::popAcceptClick() { RestoreSelectedClip(); }

void TfmeMainVST::PasteSelectedAsText() {
  if (RestoreSelectedClip(true)) tmrPaste->start();
}

void TfmeMainVST::UndoDelete() {
  if (!FHistory->CanUndoDelete()) return;
  const QList<TClipId> back = FHistory->UndoDelete();
  UpdateTotalCount();
  // The clips back are what is selected, the first of them focused.
  if (back.isEmpty()) return;
  // One selection of runs of neighbouring rows: a select per row is
  // quadratic in the number of clips back.
  std::vector<int> positions;
  positions.reserve(static_cast<size_t>(back.size()));
  for (TClipId id : back)
    if (const TClipRow* row = FModel->RowById(id)) positions.push_back(row->Position);
  std::sort(positions.begin(), positions.end());
  QItemSelection selection;
  const int lastColumn = TClipListModel::ColumnCount - 1;
  for (size_t i = 0; i < positions.size();) {
    size_t j = i;
    while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1) ++j;
    selection.select(FModel->index(positions[i], 0), FModel->index(positions[j], lastColumn));
    i = j + 1;
  }
  FSelection->select(selection, QItemSelectionModel::ClearAndSelect);
  if (const TClipRow* first = FModel->RowById(back.first())) {
    ++FQuietFocus;
    FSelection->setCurrentIndex(FModel->index(first->Position, TClipListModel::colContent), QItemSelectionModel::NoUpdate);
    --FQuietFocus;
    vst->scrollTo(FModel->index(first->Position, 0));
  }
}
void TfmeMainVST::popDeleteClick() { DeleteSelectedClips(); }

void TfmeMainVST::popSelectAllClick() {
  if (FModel->Count() == 0) return;
  const QItemSelection all(FModel->index(0, 0), FModel->index(FModel->Count() - 1, TClipListModel::ColumnCount - 1));
  FSelection->select(all, QItemSelectionModel::Select);
}

// ---------------------------------------------------------------------------
// Filter

QString TfmeMainVST::FilterText() const { return edtFilter ? edtFilter->text() : QString(); }

void TfmeMainVST::SetFilterText(const QString& text) {
  if (edtFilter) edtFilter->setText(text);
}

bool TfmeMainVST::ClearFilter() {
  if (!edtFilter || edtFilter->text().isEmpty()) return false;
  edtFilter->clear();
  return true;
}

bool TfmeMainVST::RowShown(const TClipRow* row) const { return !FFilter || !FFilter->Active() || FFilter->Accepts(row); }

void TfmeMainVST::TypeIntoFilter(QKeyEvent* event) {
  edtFilter->setFocus(Qt::OtherFocusReason);
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(), event->count());
  QCoreApplication::sendEvent(edtFilter, &copy);
}

void TfmeMainVST::TypeIntoFilter(const QString& text) {
  edtFilter->setFocus(Qt::OtherFocusReason);
  edtFilter->insert(text);
}

void TfmeMainVST::FilterChanged(const QString& text) {
  FFilter->SetText(text);  // hides and shows the rows
  if (!vst) return;
  ++FQuietFocus;  // moving to the match must not open a shortcut editor
  if (FFilter->Active()) {
    const int first = FFilter->FirstMatch();
    if (first >= 0) {
      const QModelIndex index = FModel->index(first, TClipListModel::colContent);
      FSelection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      vst->scrollTo(index);
    } else {
      FSelection->clearSelection();  // nothing shown, nothing to paste or delete
    }
  } else if (FSelection->currentIndex().isValid()) {
    vst->scrollTo(FSelection->currentIndex());
  }
  --FQuietFocus;
}

void TfmeMainVST::ShowFilteredRows(int first, int last) {
  if (!vst || (!FFilter->Active() && !FRowsHidden)) return;
  last = std::min(last, FModel->Count() - 1);
  // With the header's updates off a row is hidden in constant time; with
  // them on, each one would lay the whole header out again.
  QHeaderView* header = vst->verticalHeader();
  const bool updates = header->updatesEnabled();
  header->setUpdatesEnabled(false);
  bool hidden = false;
  for (int p = std::max(first, 0); p <= last; ++p) {
    const bool hide = !FFilter->AcceptsPosition(p);
    if (vst->isRowHidden(p) != hide) vst->setRowHidden(p, hide);
    hidden = hidden || hide;
  }
  header->setUpdatesEnabled(updates);
  if (hidden)
    FRowsHidden = true;
  else if (!FFilter->Active() && first <= 0 && last >= FModel->Count() - 1)
    FRowsHidden = false;
}

bool TfmeMainVST::FilterKeyDown(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // Moving in a shortcut column would open its editor and take the typing.
      const QModelIndex current = FSelection->currentIndex();
      if (current.isValid() && vstEditing(current.column())) {
        ++FQuietFocus;
        FSelection->setCurrentIndex(FModel->index(current.row(), TClipListModel::colContent), QItemSelectionModel::NoUpdate);
        --FQuietFocus;
      }
      QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(), event->count());
      QCoreApplication::sendEvent(vst, &copy);
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (event->modifiers() & Qt::ShiftModifier) {
        PasteSelectedAsText();
        return true;
      }
      return vstKeyDown(event->key());
    case Qt::Key_Escape:
      return vstKeyDown(event->key());
    case Qt::Key_Delete:
      // Selected filter text is deleted as text; otherwise the clips go.
      if (edtFilter->hasSelectedText()) return false;
      return vstKeyDown(event->key());
    default:
      return false;
  }
}

void TfmeMainVST::AddFilterClearButton() {
  if (edtFilter && !edtFilter->isClearButtonEnabled()) edtFilter->setClearButtonEnabled(true);
}

bool TfmeMainVST::eventFilter(QObject* object, QEvent* event) {
  if (object == edtFilter && event->type() == QEvent::Show) AddFilterClearButton();
  if (object == edtFilter && event->type() == QEvent::KeyPress && FilterKeyDown(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QWidget::eventFilter(object, event);
}

void TfmeMainVST::hideEvent(QHideEvent* event) {
  // The window goes away (Escape, a paste, the close box): it comes back
  // with every clip shown.
  ClearFilter();
  QWidget::hideEvent(event);
}
