#pragma once
// The clip list frame: the rows of clips with their clip indexes, and the grid
// that shows them.
#include <QWidget>
#include <cstdint>
#include <functional>

#include "cliplist/PvClipListRec.h"

class QLabel;

class TfmeMainVST : public QWidget {
  Q_OBJECT
public:
  explicit TfmeMainVST(QWidget* parent = nullptr);
  ~TfmeMainVST() override;  // unregisters every clip's hotkeys

  TPvClipListRec* AddClip(const QString& name);
  // True when an exception occurred. May delete the clip (no content file).
  bool RefreshClip(TPvClipListRec* clip, bool silent);
  TPvClipListRec* FindClip(uint32_t clipIndex);
  int8_t DeleteClip(TClipRow* row, bool updateCount);
  int8_t DeleteSelectedClips();
  int8_t LoadClips();
  void UpdateTotalCount();
  void UnregisterAllHotKeys();
  // True while the entry still belongs to a row of this list.
  bool Contains(const TPvClipListRec* clip) const;
  int RowCount() const;

  // Starts in-place editing of a row (by position) in the focused column.
  void BeginCellEdit(int row);

  // The main window's status label, set by the owner.
  QLabel* lblTotalCount = nullptr;
  std::function<void(TPvClipListRec* clip)> OnNewClip;
  // Escape in the grid.
  std::function<void()> OnHideMainWindow;
  // The grid asks the main window to start editing a row (posted).
  std::function<void(int row)> OnBeginCellEdit;
};
