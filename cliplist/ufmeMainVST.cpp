#include "cliplist/ufmeMainVST.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "clipboard/ProgramKeys.h"
#include "clipboard/umgrClipboard.h"
#include "clipboard/umgrGlobalHotKey.h"
#include "cliplist/ClipListModel.h"
#include "cliplist/FitBlend.h"
#include "cliplist/uVSTEditor.h"
#include "diag/OperationLog.h"
#include "store/umgrIni.h"
#include "store/DataFolderGuard.h"
#include "store/umgrXML.h"
#include "sys/uVMSystem.h"

namespace {

constexpr int kActions = 3;

// A content file or thumbnail is only ever deleted inside the data folder: a
// path from a hand-edited clipdata.xml must not reach anything else.
void DeleteDataFile(const QString& path, const TFolderGuard& folder) {
  if (path.isEmpty()) return;
  const QFileInfo info(path);
  if (!info.isFile() || !folder.Contains(path)) return;
  QFile::remove(path);
}

// The toolkit's Trim: spaces and control characters at both ends.
bool IsBlank(const QString& name) {
  for (QChar c : name)
    if (c.unicode() > 0x20) return false;
  return true;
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
  if (FFrame->vstKeyDown(event->key())) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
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
  // Every key, Enter, Escape and Tab included, is a combination for the
  // hot-key control, ahead of menu mnemonics and shortcuts; the edit ends
  // when the editor loses the focus.
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  if (event->type() == QEvent::KeyPress) return false;
  return QStyledItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------------------
// Frame

TfmeMainVST::TfmeMainVST(QWidget* parent) : QWidget(parent) {
  OnNewClip = nullptr;
  FModel = new TClipListModel(this);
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
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(vst);
  setFocusProxy(vst);

  connect(FModel, &TClipListModel::RowHeightChanged, vst, [this](int position, int height) { vst->setRowHeight(position, height); });
  connect(FSelection, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current, const QModelIndex&) {
    if (current.isValid()) vstFocusChanged(current.row(), current.column());
  });

  popMenu = new QMenu(this);
  popAccept = popMenu->addAction(QStringLiteral("Accept"), this, &TfmeMainVST::popAcceptClick);
  popDelete = popMenu->addAction(QStringLiteral("Delete"), this, &TfmeMainVST::popDeleteClick);
  popSelectAll = popMenu->addAction(QStringLiteral("Select All"), this, &TfmeMainVST::popSelectAllClick);

  tmrPaste = new QTimer(this);
  tmrPaste->setInterval(100);
  tmrPaste->setSingleShot(false);
  connect(tmrPaste, &QTimer::timeout, this, &TfmeMainVST::tmrPasteTimer);

  FSelectionBitmap = QImage(0, 0, QImage::Format_RGB32);
  FBlendBitmap = QImage(0, 0, QImage::Format_RGB32);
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

TPvClipListRec* TfmeMainVST::AddClip(const QString& name) {
  TClipRow* row = FModel->Append();
  TPvClipListRec& entry = row->Entry;
  entry.Node = row;
  if (!IsBlank(name))
    entry.FileName = name;
  else
    entry.FileName = TINIManager::GetDataFolder() + CreateUniqueName();
  UpdateTotalCount();
  return &entry;
}

bool TfmeMainVST::RefreshClip(TPvClipListRec* clip, bool silent) {
  try {
    if (!Contains(clip)) return true;
    TClipRow* row = clip->Node;
    if (QFileInfo(clip->FileName).isFile()) {
      if (clip->ClipType == 0) {
        FModel->SetRowHeight(row, TClipListModel::DefaultRowHeight);
      } else if (clip->ClipType == 1) {
        if (!clip->Bitmap) clip->Bitmap = std::make_unique<QImage>();
        // An empty thumbnail keeps the row visible at the default height.
        const int h = clip->Bitmap->height();
        FModel->SetRowHeight(row, h > 0 ? h : TClipListModel::DefaultRowHeight);
      }
      // While loading, only the last clip ends up selected and focused:
      // LoadClips does that once at the end.
      if (FLoading) return false;
      SelectOnly(row);
      FModel->RowChanged(row);
      if (!silent && OnNewClip) OnNewClip(clip);
    } else {
      DeleteClip(row, true);
    }
  } catch (...) {
    return true;
  }
  return false;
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

TPvClipListRec* TfmeMainVST::FindClip(uint32_t clipIndex) {
  TClipRow* row = FModel->FindByClipIndex(clipIndex);
  return row ? &row->Entry : nullptr;
}

void TfmeMainVST::AbandonEditOf(const TClipRow* row) {
  TPropertyEditLink* link = vst ? vst->EditLink() : nullptr;
  if (link && link->Node() == row) link->Abandon();
}

bool TfmeMainVST::DropClip(TClipRow* row, const TFolderGuard& folder) {
  try {
    AbandonEditOf(row);
    TPvClipListRec& entry = row->Entry;
    DeleteDataFile(entry.FileName, folder);
    DeleteDataFile(entry.FileName + QStringLiteral(".bmp"), folder);
    for (int action = 0; action < kActions; ++action)
      if (entry.ShortCuts[static_cast<size_t>(action)] > 0)
        UnregisterGlobalHotKey(MakeHotKeyId(static_cast<int>(row->ClipIndex), action));
    if (entry.XmlNode) {
      GetXMLManager()->RemoveClipElement(entry.XmlNode);
      entry.XmlNode = pugi::xml_node();
    }
  } catch (...) {
    return false;
  }
  return true;
}

int8_t TfmeMainVST::DeleteClip(TClipRow* row, bool updateCount) {
  bool failed = false;
  if (row && FModel->Contains(row)) {
    ++FQuietFocus;
    try {
      failed = !DropClip(row, TFolderGuard(TINIManager::GetDataFolder()));
    } catch (...) {
      failed = true;
    }
    // The store is saved and the row goes, whatever failed above (inside a
    // batch of the store the save is made once for all, at its end).
    try {
      GetXMLManager()->SaveXML();
    } catch (...) {
      failed = true;
    }
    FModel->Remove(row);
    --FQuietFocus;
    if (updateCount && !failed && !FLoading) UpdateTotalCount();
  }
  if (failed) {
    WriteLog(2, -5, QStringLiteral("노드 삭제 중 에러가 발생하였습니다."));
    return -5;
  }
  WriteLog(0, 0, QStringLiteral("노드 삭제를 정상적으로 실행하였습니다."));
  return 0;
}

int8_t TfmeMainVST::DeleteSelectedClips() {
  try {
    std::vector<TClipRow*> rows;
    for (const QModelIndex& index : FSelection->selectedRows(0))
      if (TClipRow* row = FModel->Row(index.row())) rows.push_back(row);
    std::sort(rows.begin(), rows.end(), [](const TClipRow* a, const TClipRow* b) { return a->Position < b->Position; });
    // Each clip is deleted as DeleteClip deletes it, with its own log line,
    // but the store is saved once for all of them and the rows go together:
    // one save per row made deleting thousands of clips take minutes.
    ++FQuietFocus;
    {
      TLogBatch logBatch;
      TXmlSaveBatch saveBatch(GetXMLManager());
      const TFolderGuard folder(TINIManager::GetDataFolder());
      for (TClipRow* row : rows) {
        const bool dropped = DropClip(row, folder);
        GetXMLManager()->SaveXML();
        if (dropped)
          WriteLog(0, 0, QStringLiteral("노드 삭제를 정상적으로 실행하였습니다."));
        else
          WriteLog(2, -5, QStringLiteral("노드 삭제 중 에러가 발생하였습니다."));
      }
    }
    FModel->Remove(rows);
    --FQuietFocus;
    UpdateTotalCount();
  } catch (...) {
    WriteLog(2, -6, QStringLiteral("선택된 노드 삭제 중 에러가 발생하였습니다."));
    return -6;
  }
  WriteLog(0, 0, QStringLiteral("선택된 노드 삭제를 정상적으로 실행하였습니다."));
  return 0;
}

int8_t TfmeMainVST::LoadClips() {
  try {
    // One pass over the store: the views hear of the rows once, the log moves
    // its view once, and clips dropped for a missing content file cost one
    // save of the store at the end, not one each.
    TLogBatch logBatch;
    {
      TVMXMLManager* xml = GetXMLManager();
      TXmlSaveBatch saveBatch(xml);
      xml->LoadXML();
      if (TVMXMLManager::HasChildren(xml->FClipNode)) {
        FLoading = true;
        FModel->BeginBulk();
        struct TEndLoad {
          TfmeMainVST* Frame;
          ~TEndLoad() {
            Frame->FModel->EndBulk();
            Frame->FLoading = false;
          }
        } endLoad{this};
        // Each stored element once, in order; a clip whose content file is gone
        // takes its element with it, so the next one then sits at the same place.
        int position = 0;
        pugi::xml_node element = xml->FClipNode.first_child();
        while (element) {
          const pugi::xml_node next = element.next_sibling();
          // The entry's file name comes from the element: no name is made for it.
          TClipRow* row = FModel->Append();
          TPvClipListRec* entry = &row->Entry;
          entry->Node = row;
          xml->ReadClip(*entry, position);
          const bool tied = entry->XmlNode == element;
          RefreshClip(entry, true);
          if (FModel->Contains(row)) {
            for (int action = 0; action < kActions; ++action) {
              const int32_t value = entry->ShortCuts[static_cast<size_t>(action)];
              if (value > 0) RegisterGlobalHotKey(static_cast<int>(row->ClipIndex), action, value);
            }
            ++position;
          } else if (!tied) {
            ++position;  // its element was not removed with it
          }
          element = next;
        }
      }
    }
    // As after refreshing each clip in turn: the last one is focused and selected.
    if (TClipRow* last = FModel->Last()) SelectOnly(last);
    UpdateTotalCount();
  } catch (...) {
    WriteLog(2, -20, QStringLiteral("불러오기 중 에러가 발생하였습니다."));
    return -20;
  }
  WriteLog(0, 0, QStringLiteral("불러오기를 정상적으로 실행하였습니다."));
  return 0;
}

void TfmeMainVST::UpdateTotalCount() {
  if (lblTotalCount) lblTotalCount->setText(QStringLiteral("전체 클립보드 수 : %1").arg(RowCount()));
}

void TfmeMainVST::UnregisterAllHotKeys() {
  for (int p = 0; p < FModel->Count(); ++p) {
    const TClipRow* row = FModel->Row(p);
    for (int action = 0; action < kActions; ++action)
      if (row->Entry.ShortCuts[static_cast<size_t>(action)] > 0)
        UnregisterGlobalHotKey(MakeHotKeyId(static_cast<int>(row->ClipIndex), action));
  }
}

void TfmeMainVST::BeginCellEdit(int row) {
  if (!vst || vst->IsEditing()) return;  // an edit in progress is kept
  if (!vst->isVisible()) return;         // nobody could type into a hidden editor
  const QModelIndex index = FModel->index(row, FocusedColumn());
  if (!index.isValid() || !vstEditing(index.column())) return;
  vst->edit(index);
}

TClipRow* TfmeMainVST::FirstSelectedRow() const {
  TClipRow* first = nullptr;
  for (const QModelIndex& index : FSelection->selectedRows(0)) {
    TClipRow* row = FModel->Row(index.row());
    if (row && (!first || row->Position < first->Position)) first = row;
  }
  return first;
}

bool TfmeMainVST::RestoreSelectedClip() {
  TClipRow* row = FirstSelectedRow();
  if (!row) return false;
  if (GetClipboardManager()->RestoreClipboard(row->Entry.FileName) == 0) return true;
  WriteLog(2, -13, QStringLiteral("클립보드 복원 중 에러가 발생하였습니다."));
  return false;
}

int8_t TfmeMainVST::CheckDuplicateShortCut(int value) {
  if (value == 0) return 0;
  try {
    for (int p = 0; p < FModel->Count(); ++p) {
      const TClipRow* row = FModel->Row(p);
      for (int action = 0; action < kActions; ++action) {
        if (row->Entry.ShortCuts[static_cast<size_t>(action)] == value) {
          WriteLog(3, -3, QStringLiteral("이미 번호 ") + TClipListModel::CellText(*row, TClipListModel::colNumber) +
                              QStringLiteral("에서 등록된 핫키 입니다."));
          return -3;
        }
      }
    }
  } catch (...) {
    WriteLog(2, -4, QStringLiteral("핫키 확인 중 예외가 발생하였습니다."));
    return -4;
  }
  return 0;
}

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
      if (OnHideMainWindow) OnHideMainWindow();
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
void TfmeMainVST::popDeleteClick() { DeleteSelectedClips(); }

void TfmeMainVST::popSelectAllClick() {
  if (FModel->Count() == 0) return;
  const QItemSelection all(FModel->index(0, 0), FModel->index(FModel->Count() - 1, TClipListModel::ColumnCount - 1));
  FSelection->select(all, QItemSelectionModel::Select);
}
