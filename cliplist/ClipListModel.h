#pragma once
// The rows of the clip list as a Qt item model: each row owns its clip entry
// and carries the clip index that the clip's hotkeys are registered under.
#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "store/PvClipListRec.h"

class TClipToolTips;

struct TClipRow {
  TPvClipListRec Entry;
  uint32_t ClipIndex = 0;  // fixed for the row's life; never renumbered
  int Position = 0;        // current place in the list, 0-based
  int Height = 22;         // row height in pixels
};

class TClipListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int ColumnCount = 5;
  static constexpr int DefaultRowHeight = 22;
  enum { colNumber = 0, colContent = 1, colCopy = 2, colCut = 3, colPaste = 4 };
  // The Copy, Cut and Paste cells are the ones edited in place.
  static constexpr bool IsShortCutColumn(int column) { return column >= colCopy && column <= colPaste; }

  explicit TClipListModel(QObject* parent = nullptr);
  ~TClipListModel() override;

  // A new last row with an all-zero entry: its clip index is the last row's
  // plus one, or 0 in an empty list.
  TClipRow* Append();
  // Deletes the row and its entry; later rows keep their clip indexes.
  void Remove(TClipRow* row);
  // Deletes many rows at once: one removal notice per run of neighbouring rows.
  void Remove(const std::vector<TClipRow*>& rows);
  void Clear();
  // Filling the list from the store: the views hear of it once, at EndBulk,
  // instead of once per row.
  void BeginBulk();
  void EndBulk();
  // Room for count rows in all, before many Appends.
  void Reserve(int count);

  int Count() const { return static_cast<int>(FRows.size()); }
  TClipRow* Row(int position) const;
  TClipRow* Last() const { return FRows.empty() ? nullptr : FRows.back().get(); }
  // Walks the rows from first to last.
  TClipRow* FindByClipIndex(uint32_t clipIndex) const;
  bool Contains(const TPvClipListRec* entry) const { return FEntries.count(entry) != 0; }
  bool Contains(const TClipRow* row) const;
  static TClipRow* RowOf(const QModelIndex& index);

  // The text of a cell: row number, content of a text clip, shortcut texts.
  static QString CellText(const TClipRow& row, int column);

  void SetRowHeight(TClipRow* row, int height);
  // Tells the views the row's cells changed.
  void RowChanged(const TClipRow* row);
  void SetCaption(int column, const QString& caption);
  QString Caption(int column) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
  void RowHeightChanged(int position, int height);

private:
  std::vector<std::unique_ptr<TClipRow>> FRows;
  // Live rows and entries, looked up without touching a stale pointer.
  std::unordered_set<const TClipRow*> FLiveRows;
  std::unordered_set<const TPvClipListRec*> FEntries;
  std::array<QString, ColumnCount> FCaptions;
  std::unique_ptr<TClipToolTips> FToolTips;
  bool FBulk = false;
};
