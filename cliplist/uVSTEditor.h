#pragma once
// The in-place editor of the Copy, Cut and Paste cells: a hot-key entry
// control over the cell; leaving it stores the combination as the clip's
// shortcut, registers it system-wide and writes the clip to the store.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <cstdint>

class QEvent;
#include "platform/toolkit/HotKey.h"

class QTableView;
struct TClipRow;

// The list an editor works in (the clip grid is one) and the frame behind it.
// The editor reaches them only through this, so it needs neither's header.
class IClipEditTree {
public:
  virtual QTableView* EditView() = 0;
  virtual bool HasFrame() const = 0;
  // Whether the frame still lists the row.
  virtual bool FrameContainsRow(const TClipRow* row) const = 0;
  // The row's cells are to be drawn again.
  virtual void FrameRowChanged(const TClipRow* row) = 0;
  // 0, or the error of a shortcut another clip already has.
  virtual int8_t FrameCheckDuplicateShortCut(int value) = 0;

protected:
  ~IClipEditTree() = default;
};

class TPropertyEditLink : public QObject {
  Q_OBJECT
public:
  explicit TPropertyEditLink(QObject* owner = nullptr);
  ~TPropertyEditLink() override;  // frees FEdit

  bool BeginEdit();
  bool CancelEdit();
  bool EndEdit();
  bool PrepareEdit(IClipEditTree* tree, TClipRow* node, int column);
  QRect GetBounds() const;
  void ProcessMessage(QEvent* event);
  void SetBounds(const QRect& r);
  int8_t ApplyEdit();

  THotKey* Editor() const { return FEdit; }
  TClipRow* Node() const { return FNode; }
  int Column() const { return FColumn; }
  // True once ended or cancelled: the edit is stored at most once.
  bool Finished() const { return FFinished; }
  // The row is going away: end without storing or registering anything.
  void Abandon();

protected:
  // Holds back the deletion while an edit is applied (see TApplying).
  bool event(QEvent* event) override;

private:
  friend class TApplying;
  void StopRecording();

  QPointer<THotKey> FEdit;
  // The view tells whether the tree still exists; the tree is the view.
  QPointer<QTableView> FView;
  IClipEditTree* FTree = nullptr;
  TClipRow* FNode = nullptr;
  int32_t FColumn = 0;
  bool FFinished = false;
  int FApplying = 0;
  bool FDeletePending = false;
};
