#pragma once
// The clip list frame: the rows of clips with their clip indexes, and the grid
// that shows them.
#include <QImage>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <cstdint>
#include <functional>

#include <memory>

#include "cliplist/ClipHistory.h"
#include "cliplist/ClipListModel.h"
#include "cliplist/uVSTEditor.h"
#include "store/PvClipListRec.h"

class QAction;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class TClipFilter;
class TClipListModel;
class TFolderGuard;
class TPropertyEditLink;
class TfmeMainVST;
struct TClipRow;

// The grid: forwards its events to the frame, which holds the rules.
class TClipGrid : public QTableView, public IClipEditTree {
  Q_OBJECT
public:
  explicit TClipGrid(TfmeMainVST* frame);
  TfmeMainVST* Frame() const { return FFrame; }

  // What an in-place editor needs of the grid and its frame.
  QTableView* EditView() override { return this; }
  bool HasFrame() const override { return FFrame != nullptr; }
  bool FrameContainsRow(const TClipRow* row) const override;
  void FrameRowChanged(const TClipRow* row) override;
  int8_t FrameCheckDuplicateShortCut(int value) override;
  bool IsEditing() const { return state() == EditingState; }
  // The edit link of the open editor, if any.
  TPropertyEditLink* EditLink() const;
  TPropertyEditLink* LinkOf(const QWidget* editor) const;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  // No selecting by dragging across rows: rows are selected by clicks.
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Typed text (an input method's too) goes to the filter line instead of
  // the grid's own incremental search.
  void keyboardSearch(const QString& text) override;

private:
  friend class TClipGridDelegate;
  TfmeMainVST* FFrame;
  QPointer<TPropertyEditLink> FEditLink;
};

// Draws the cells (thumbnails after the cell) and hands the shortcut cells to
// a TPropertyEditLink.
class TClipGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TClipGridDelegate(TfmeMainVST* frame);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget*, const QModelIndex&) const override {}
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

protected:
  bool eventFilter(QObject* object, QEvent* event) override;

private:
  TfmeMainVST* FFrame;
};

class TfmeMainVST : public QWidget {
  Q_OBJECT
public:
  // Without a history the frame makes one of its own.
  explicit TfmeMainVST(QWidget* parent = nullptr, TClipHistory* history = nullptr);
  ~TfmeMainVST() override;  // unregisters every clip's hotkeys

  TPvClipListRec* AddClip(const QString& name);
  // True when an exception occurred. May delete the clip (no content file).
  bool RefreshClip(TPvClipListRec* clip, bool silent);
  // The clip's thumbnail was replaced: its row takes the new height and is drawn again.
  void ThumbnailChanged(TPvClipListRec* clip);
  TPvClipListRec* FindClip(uint32_t clipIndex);
  int8_t DeleteClip(TClipRow* row, bool updateCount);
  int8_t DeleteSelectedClips();
  int8_t LoadClips();
  // Leftovers of earlier runs that no clip lists; part of LoadClips.
  void RemoveUnlistedFiles();
  void UpdateTotalCount();
  void UnregisterAllHotKeys();
  // True while the entry still belongs to a row of this list.
  bool Contains(const TPvClipListRec* clip) const;
  int RowCount() const;

  // Starts in-place editing of a row (by position) in the focused column.
  void BeginCellEdit(int row);

  // True when the first selected clip was put back on the clipboard.
  // plain: the clip's text alone (its text targets); false for a picture.
  bool RestoreSelectedClip(bool plain = false);
  // The first selected clip, as text only, into the program that had the
  // focus (Shift+Enter, the list menu).
  void PasteSelectedAsText();
  // Puts the clips of the last delete back (Ctrl+Z, the list menu).
  void UndoDelete();
  // Deleting more clips than this at once asks first.
  static constexpr int kDeleteWithoutAsking = 100;
  // 0 when no clip uses the value yet, -3 when one does, -4 on a failure.
  int8_t CheckDuplicateShortCut(int value);

  // Captions shown after localisation ("번호", "내용", ...).
  void SetColumnCaption(int column, const QString& caption);

  // The filter line: shows only the clips whose text holds the typed text
  // (or whose number it is), keeps their numbers and selects the first.
  void SetFilterText(const QString& text);
  QString FilterText() const;
  TClipFilter* Filter() const { return FFilter; }
  // False for a row the filter hides: commands leave it alone.
  bool RowShown(const TClipRow* row) const;
  // Escape: clears the filter; true when there was one to clear.
  bool ClearFilter();

  // Grid events and commands.
  void vstAfterCellPaint(QPainter* painter, const TClipRow& row, int column, const QRect& cell, bool selected);
  TPropertyEditLink* vstCreateEditor(TClipRow* row, int column);
  static bool vstEditing(int column) { return TClipListModel::IsShortCutColumn(column); }
  void vstFocusChanged(int row, int column);
  void vstMouseUp(Qt::MouseButton button, const QPoint& pos);
  // True when the key was handled here.
  bool vstKeyDown(int key);
  void vstDblClick();
  void tmrPasteTimer();
  void popAcceptClick();
  void popDeleteClick();
  void popAcceptPlainClick() { PasteSelectedAsText(); }
  void popUndoDeleteClick() { UndoDelete(); }
  void popSelectAllClick();

  TClipListModel* Model() const { return FModel; }
  TClipHistory* History() const { return FHistory; }
  TClipRow* RowOf(const TPvClipListRec* clip) const { return FModel->RowOf(clip); }
  QItemSelectionModel* Selection() const { return FSelection; }
  // Row by position; none when out of range.
  TClipRow* Row(int position) const;
  int FocusedColumn() const;
  // Row and column of the grid's focus (-1 row when there is none).
  void SetFocusedCell(int row, int column);
  bool IsSelected(const TClipRow* row) const;
  // True while the row may still be read: it belongs to this list.
  bool ContainsRow(const TClipRow* row) const;

  // The main window's status label, set by the owner.
  QLabel* lblTotalCount = nullptr;
  std::function<void(TPvClipListRec* clip)> OnNewClip;
  // Escape in the grid; also how a paste from the grid hands the focus back
  // to the program that had it before.
  std::function<void()> OnHideMainWindow;
  // The grid asks the main window to start editing a row (posted).
  std::function<void(int row)> OnBeginCellEdit;

  TClipGrid* vst = nullptr;
  QTimer* tmrPaste = nullptr;
  QLineEdit* edtFilter = nullptr;
  QAction* actFind = nullptr;  // Ctrl+F
  QMenu* popMenu = nullptr;
  QAction* popAccept = nullptr;
  QAction* popAcceptPlain = nullptr;
  QAction* popDelete = nullptr;
  QAction* popUndoDelete = nullptr;  // Ctrl+Z
  QAction* popSelectAll = nullptr;

  // Work bitmaps of the thumbnail drawing.
  QImage FSelectionBitmap;
  QImage FBlendBitmap;

protected:
  // The filter line's clear button, added once (see the constructor).
  void AddFilterClearButton();
  bool eventFilter(QObject* object, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  friend class TClipGridDelegate;
  friend class TClipGrid;
  // Typing in the grid goes on in the filter line.
  void TypeIntoFilter(QKeyEvent* event);
  void TypeIntoFilter(const QString& text);
  void FilterChanged(const QString& text);
  // Hides and shows the grid's rows first..last as the filter says.
  void ShowFilteredRows(int first, int last);
  // The keys of the filter line that act on the grid; true when handled.
  bool FilterKeyDown(QKeyEvent* event);
  // An open editor on the row stores nothing when its row goes away.
  void AbandonEditOf(const TClipRow* row);
  // A capture was stored into the clip: it is selected and shown.
  void ClipCaptured(TClipId id, bool silent);
  // Deselects every row, then focuses and selects this one; opens no editor.
  void SelectOnly(TClipRow* row);
  TClipRow* FirstSelectedRow() const;

  std::unique_ptr<TClipHistory> FOwnHistory;
  TClipHistory* FHistory = nullptr;
  TClipListModel* FModel = nullptr;
  QItemSelectionModel* FSelection = nullptr;
  TClipGridDelegate* FDelegate = nullptr;
  int FFocusedColumn = 0;
  int FQuietFocus = 0;  // focus moves made by the list itself start no edit
  TClipFilter* FFilter = nullptr;
  bool FRowsHidden = false;  // some grid row may be hidden
};
