/*
 * Holds the clips as rows of a flat Qt table and serves their cells, tooltips and heights to the
 * views. FRows owns the rows; FLiveRows and FEntries hold the addresses of the rows and their
 * entries and must change together with it. Each row's Position equals its place in FRows, so a
 * removal renumbers the rows behind it. Between BeginBulk and EndBulk one model reset stands in
 * for the separate row signals, and heights are announced after it.
 */
#include "cliplist/ClipListModel.h"

#include <QSize>
#include <algorithm>

#include "cliplist/ClipToolTip.h"
#include "platform/toolkit/ShortCut.h"

TClipListModel::TClipListModel(QObject* parent)
    : QAbstractTableModel(parent),
      FCaptions{QStringLiteral("Number"), QStringLiteral("Content"), QStringLiteral("Copy"), QStringLiteral("Cut"),
                QStringLiteral("Paste")},
      FToolTips(std::make_unique<TClipToolTips>()) {}

// Defined here, where ClipToolTip.h is included, because the unique_ptr in FToolTips needs the
// complete type to delete it.
TClipListModel::~TClipListModel() = default;

TClipRow* TClipListModel::Append() {
  auto row = std::make_unique<TClipRow>();
  // One above the last row's index, not a count: with 0, 1, 2 in the list, removing 1 makes the
  // next clip 3, while removing 2 makes it 2 again. An empty list starts from 0.
  row->ClipIndex = FRows.empty() ? 0 : FRows.back()->ClipIndex + 1;
  row->Position = Count();
  row->Height = DefaultRowHeight;
  TClipRow* raw = row.get();
  if (!FBulk) beginInsertRows(QModelIndex(), raw->Position, raw->Position);
  FRows.push_back(std::move(row));
  FLiveRows.insert(raw);
  FEntries.insert(&raw->Entry);
  if (!FBulk) endInsertRows();
  return raw;
}

// The row is destroyed when FRows drops it, so its position is copied and its addresses leave the
// sets first. Renumbering comes before endRemoveRows, whose listeners may already read Position.
void TClipListModel::Remove(TClipRow* row) {
  if (!Contains(row)) return;
  const int position = row->Position;
  if (!FBulk) beginRemoveRows(QModelIndex(), position, position);
  FLiveRows.erase(row);
  FEntries.erase(&row->Entry);
  FRows.erase(FRows.begin() + position);
  for (int i = position; i < Count(); ++i) FRows[static_cast<size_t>(i)]->Position = i;
  if (!FBulk) endRemoveRows();
}

void TClipListModel::Remove(const std::vector<TClipRow*>& rows) {
  std::vector<int> positions;
  positions.reserve(rows.size());
  for (const TClipRow* row : rows)
    if (Contains(row)) positions.push_back(row->Position);
  std::sort(positions.begin(), positions.end());
  // A row passed twice would otherwise have its position removed twice, the second time taking a
  // neighbour.
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  // From the end, so that the positions still to come stay valid.
  size_t end = positions.size();
  while (end > 0) {
    // Each pass takes one run of adjacent positions: 1, 2, 3, 7, 8 is removed as 7 to 8 and then 1
    // to 3, with two signals instead of five.
    size_t begin = end - 1;
    while (begin > 0 && positions[begin - 1] == positions[begin] - 1) --begin;
    const int first = positions[begin];
    const int last = positions[end - 1];
    if (!FBulk) beginRemoveRows(QModelIndex(), first, last);
    for (int p = first; p <= last; ++p) {
      const TClipRow* row = FRows[static_cast<size_t>(p)].get();
      FLiveRows.erase(row);
      FEntries.erase(&row->Entry);
    }
    FRows.erase(FRows.begin() + first, FRows.begin() + last + 1);
    for (int i = first; i < Count(); ++i) FRows[static_cast<size_t>(i)]->Position = i;
    if (!FBulk) endRemoveRows();
    end = begin;
  }
}

// Calls don't nest: a second BeginBulk is ignored, and the first EndBulk closes the reset.
void TClipListModel::BeginBulk() {
  if (FBulk) return;
  beginResetModel();
  FBulk = true;
}

// Growing FRows moves only the owning pointers, so row addresses already handed out stay valid.
void TClipListModel::Reserve(int count) {
  if (count <= Count()) return;
  FRows.reserve(static_cast<size_t>(count));
  FLiveRows.reserve(static_cast<size_t>(count));
  FEntries.reserve(static_cast<size_t>(count));
}

void TClipListModel::EndBulk() {
  if (!FBulk) return;
  // Cleared before the reset ends, so that a change made by a modelReset handler is signalled as
  // usual.
  FBulk = false;
  endResetModel();
  // A reset forgets the views' row heights.
  for (const auto& row : FRows)
    if (row->Height != DefaultRowHeight) emit RowHeightChanged(row->Position, row->Height);
}

// Inside a bulk change the reset is already open, so no second one is begun. Every row pointer
// handed out before is dead afterwards.
void TClipListModel::Clear() {
  if (FRows.empty()) return;
  if (!FBulk) beginResetModel();
  FLiveRows.clear();
  FEntries.clear();
  FRows.clear();
  if (!FBulk) endResetModel();
}

TClipRow* TClipListModel::Row(int position) const {
  if (position < 0 || position >= Count()) return nullptr;
  return FRows[static_cast<size_t>(position)].get();
}

// Searches row by row, because after a removal a clip's index no longer tells its position. Gives
// null when no row has it.
TClipRow* TClipListModel::FindByClipIndex(uint32_t clipIndex) const {
  for (const auto& row : FRows)
    if (row->ClipIndex == clipIndex) return row.get();
  return nullptr;
}

// Looks up the address alone and never reads through it, so a pointer to a deleted row may be
// passed.
bool TClipListModel::Contains(const TClipRow* row) const {
  return row && FLiveRows.count(row) != 0;
}

// An index kept across a removal still counts as valid and carries the old pointer; check the
// result with Contains before using it.
TClipRow* TClipListModel::RowOf(const QModelIndex& index) {
  return index.isValid() ? static_cast<TClipRow*>(index.internalPointer()) : nullptr;
}

QString TClipListModel::CellText(const TClipRow& row, int column) {
  switch (column) {
    case colNumber: return QString::number(row.Position + 1);
    case colContent: return row.Entry.ClipType == 0 ? row.Entry.Content : QString();
    case colCopy:
    case colCut:
    case colPaste: {
      // Copy, Cut and Paste take ShortCuts 0, 1 and 2, so these columns must stay adjacent and in
      // this order.
      const int32_t value = row.Entry.ShortCuts[static_cast<size_t>(column - colCopy)];
      return ShortCutToText(static_cast<TShortCut>(value));
    }
    default: return QString();
  }
}

void TClipListModel::SetRowHeight(TClipRow* row, int height) {
  if (!Contains(row) || row->Height == height) return;
  row->Height = height;
  if (!FBulk) emit RowHeightChanged(row->Position, height);
}

// Needed after an entry is edited in place, as dataChanged is what makes the views and the filter
// read it again. During a bulk change the closing reset does that.
void TClipListModel::RowChanged(const TClipRow* row) {
  if (FBulk || !Contains(row)) return;
  emit dataChanged(index(row->Position, 0), index(row->Position, ColumnCount - 1));
}

void TClipListModel::SetCaption(int column, const QString& caption) {
  if (column < 0 || column >= ColumnCount) return;
  FCaptions[static_cast<size_t>(column)] = caption;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

QString TClipListModel::Caption(int column) const {
  return column >= 0 && column < ColumnCount ? FCaptions[static_cast<size_t>(column)] : QString();
}

QModelIndex TClipListModel::index(int row, int column, const QModelIndex& parent) const {
  TClipRow* r = Row(row);
  if (parent.isValid() || !r || column < 0 || column >= ColumnCount) return {};
  return createIndex(row, column, r);
}

int TClipListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }
int TClipListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Finds the row by number rather than by the index's stored pointer, so an outdated index gives
// another row's data or none, but never reads a deleted row.
QVariant TClipListModel::data(const QModelIndex& index, int role) const {
  const TClipRow* row = Row(index.row());
  if (!row) return {};
  switch (role) {
    case Qt::DisplayRole: return CellText(*row, index.column());
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::SizeHintRole: return QSize(-1, row->Height);
    case Qt::ToolTipRole:
      // The whole text or the picture: the cell shows only what fits.
      if (index.column() == colContent) return FToolTips->ToolTip(row->Entry);
      return {};
    default: return {};
  }
}

QVariant TClipListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return Caption(section);
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}

Qt::ItemFlags TClipListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Only the shortcut cells are edited in place.
  if (index.column() >= colCopy && index.column() <= colPaste) f |= Qt::ItemIsEditable;
  return f;
}
