#pragma once
// The rows of the clip list as a Qt item model over the clip history: a row
// per clip, in the history's order, told of changes by the history's signals.
#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include <unordered_map>

#include "cliplist/ClipHistory.h"
#include "store/PvClipListRec.h"

class TClipToolTips;

struct TClipRow {
  explicit TClipRow(TPvClipListRec& entry) : Id(entry.Id), Entry(entry), ClipIndex(entry.ClipIndex) {}
  TClipId Id;
  TPvClipListRec& Entry;   // the history's clip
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

  // Without a history the model makes one of its own.
  explicit TClipListModel(TClipHistory* history = nullptr, QObject* parent = nullptr);
  ~TClipListModel() override;

  TClipHistory* History() const { return FHistory; }
  // Asks the history for a new last clip and gives its row.
  TClipRow* Append();
  // Forgets every row (the clips stay in the history): for the views' end.
  void Clear();

  int Count() const { return static_cast<int>(FRows.size()); }
  TClipRow* Row(int position) const;
  TClipRow* Last() const { return FRows.empty() ? nullptr : FRows.back().get(); }
  // Walks the rows from first to last.
  TClipRow* FindByClipIndex(uint32_t clipIndex) const;
  bool Contains(const TPvClipListRec* entry) const;
  bool Contains(const TClipRow* row) const;
  TClipRow* RowById(TClipId id) const;
  TClipRow* RowOf(const TPvClipListRec* entry) const { return entry ? RowById(entry->Id) : nullptr; }
  static TClipRow* RowOf(const QModelIndex& index);

  // The text of a cell: row number, content of a text clip, shortcut texts.
  static QString CellText(const TClipRow& row, int column);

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
  void Added(TClipId id);
  void Changed(TClipId id);
  void Removed(const QList<TClipId>& ids);
  void Moved(TClipId id, int from, int to);
  void Reload();
  // The height the clip's row takes: a picture's thumbnail's, else the default.
  static int HeightFor(const TPvClipListRec& entry, int current);
  void SetRowHeight(TClipRow* row, int height);

  std::unique_ptr<TClipHistory> FOwnHistory;
  TClipHistory* FHistory;
  std::vector<std::unique_ptr<TClipRow>> FRows;
  // Live rows, looked up without touching a stale pointer.
  std::unordered_set<const TClipRow*> FLiveRows;
  std::unordered_map<TClipId, TClipRow*> FById;
  std::array<QString, ColumnCount> FCaptions;
  std::unique_ptr<TClipToolTips> FToolTips;
  bool FBulk = false;
};
