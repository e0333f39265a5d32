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

class TClipGrid;
struct TClipRow;

class TPropertyEditLink : public QObject {
  Q_OBJECT
public:
  explicit TPropertyEditLink(QObject* owner = nullptr);
  ~TPropertyEditLink() override;  // frees FEdit

  bool BeginEdit();
  bool CancelEdit();
  bool EndEdit();
  bool PrepareEdit(TClipGrid* tree, TClipRow* node, int column);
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
  QPointer<TClipGrid> FTree;
  TClipRow* FNode = nullptr;
  int32_t FColumn = 0;
  bool FFinished = false;
  int FApplying = 0;
  bool FDeletePending = false;
};
