/*
 * Keeps one row per history clip and serves the rows to Qt's views as a flat table. The history's
 * signals drive it: each slot changes the rows between Qt's matching begin and end notices, so
 * views never see a half-made change. FRows owns the rows in list order, while FLiveRows and FById
 * find the same rows by pointer and by id, so rows join and leave all three together, and Position
 * is renumbered after each shift. From LoadBegun to Loaded, FBulk holds one model reset open and
 * silences the finer notices, until Reload rebuilds everything.
 */
#include "cliplist/ClipListModel.h"

#include <QSize>
#include <algorithm>

#include "cliplist/ClipToolTip.h"
#include "platform/toolkit/ShortCut.h"

TClipListModel::TClipListModel(TClipHistory* history, QObject* parent)
    : QAbstractTableModel(parent),
      FOwnHistory(history ? nullptr : std::make_unique<TClipHistory>()),
      FHistory(history ? history : FOwnHistory.get()),
      FCaptions{QStringLiteral("Number"), QStringLiteral("Content"), QStringLiteral("Copy"), QStringLiteral("Cut"),
                QStringLiteral("Paste")},
      FToolTips(std::make_unique<TClipToolTips>()) {
  connect(FHistory, &TClipHistory::ClipAdded, this, &TClipListModel::Added);
  connect(FHistory, &TClipHistory::ClipChanged, this, &TClipListModel::Changed);
  // A finished thumbnail can change the row's height, so it takes the same path as a changed
  // field.
  connect(FHistory, &TClipHistory::ThumbnailReady, this, &TClipListModel::Changed);
  connect(FHistory, &TClipHistory::ClipsRemoved, this, &TClipListModel::Removed);
  connect(FHistory, &TClipHistory::ClipMoved, this, &TClipListModel::Moved);
  // The reset opened here stays open until Reload ends it at Loaded. The FBulk test keeps a second
  // LoadBegun from opening another inside it.
  connect(FHistory, &TClipHistory::LoadBegun, this, [this] {
    if (FBulk) return;
    beginResetModel();
    FBulk = true;
  });
  connect(FHistory, &TClipHistory::Loaded, this, &TClipListModel::Reload);
  // Clips already in the history get their rows now.
  for (int p = 0; p < FHistory->Count(); ++p) Added(FHistory->At(p)->Id);
}

TClipListModel::~TClipListModel() = default;

// Relies on ClipAdded having run Added before Add returns; the result is null when no row was
// made.
TClipRow* TClipListModel::Append() { return RowById(FHistory->Add()); }

void TClipListModel::Added(TClipId id) {
  TPvClipListRec* entry = FHistory->Find(id);
  // A second notice for an id that already has a row is ignored, so no clip gets two rows.
  if (!entry || FById.count(id)) return;
  auto row = std::make_unique<TClipRow>(*entry);
  row->Position = Count();
  row->Height = HeightFor(*entry, DefaultRowHeight);
  TClipRow* raw = row.get();
  if (!FBulk) beginInsertRows(QModelIndex(), raw->Position, raw->Position);
  FRows.push_back(std::move(row));
  FLiveRows.insert(raw);
  FById.emplace(id, raw);
  if (!FBulk) endInsertRows();
}

// Text (type 0) takes the default height and a picture (type 1) its thumbnail's, so a 120 pixel
// bitmap gives 120. Other types keep the height passed in.
int TClipListModel::HeightFor(const TPvClipListRec& entry, int current) {
  if (entry.ClipType == 0) return DefaultRowHeight;
  if (entry.ClipType != 1) return current;
  // An empty thumbnail keeps the row visible at the default height.
  const int h = entry.Bitmap ? entry.Bitmap->height() : 0;
  return h > 0 ? h : DefaultRowHeight;
}

void TClipListModel::Changed(TClipId id) {
  TClipRow* row = RowById(id);
  if (!row) return;
  SetRowHeight(row, HeightFor(row->Entry, row->Height));
  RowChanged(row);
}

void TClipListModel::Removed(const QList<TClipId>& ids) {
  std::vector<int> positions;
  positions.reserve(static_cast<size_t>(ids.size()));
  for (TClipId id : ids)
    if (const TClipRow* row = RowById(id)) positions.push_back(row->Position);
  std::sort(positions.begin(), positions.end());
  // An id given twice would leave its position here twice, and the second pass would then remove
  // the neighbour that had moved into the gap.
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  // From the end, so that the positions still to come stay valid; one
  // removal notice per run of neighbouring rows.
  size_t end = positions.size();
  // Positions 1, 2 and 5 take two passes: first row 5 alone, then rows 1 to 2 together.
  while (end > 0) {
    size_t begin = end - 1;
    while (begin > 0 && positions[begin - 1] == positions[begin] - 1) --begin;
    const int first = positions[begin];
    const int last = positions[end - 1];
    if (!FBulk) beginRemoveRows(QModelIndex(), first, last);
    // The index entries go while the rows still exist, because the id is read from the row.
    for (int p = first; p <= last; ++p) {
      const TClipRow* row = FRows[static_cast<size_t>(p)].get();
      FLiveRows.erase(row);
      FById.erase(row->Id);
    }
    FRows.erase(FRows.begin() + first, FRows.begin() + last + 1);
    for (int i = first; i < Count(); ++i) FRows[static_cast<size_t>(i)]->Position = i;
    if (!FBulk) endRemoveRows();
    end = begin;
  }
}

void TClipListModel::Moved(TClipId id, int from, int to) {
  TClipRow* row = RowById(id);
  // A move that doesn't match the row's present place, or leads outside the list, is ignored.
  if (!row || row->Position != from || to < 0 || to >= Count()) return;
  // Qt wants the row before which the moved one lands, counted before it is taken out: 1 to 3
  // passes 4, while 3 to 1 passes 1. The insert below uses plain "to", since the row has been
  // erased by then.
  if (!FBulk) beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
  auto owned = std::move(FRows[static_cast<size_t>(from)]);
  FRows.erase(FRows.begin() + from);
  FRows.insert(FRows.begin() + to, std::move(owned));
  for (int i = std::min(from, to); i <= std::max(from, to); ++i) FRows[static_cast<size_t>(i)]->Position = i;
  if (!FBulk) endMoveRows();
}

// Also works without a LoadBegun before it: it then opens the reset itself.
void TClipListModel::Reload() {
  if (!FBulk) beginResetModel();
  FBulk = true;
  // Heights are remembered by id, because HeightFor returns the former height for types other than
  // text and picture.
  std::unordered_map<TClipId, int> heights;
  for (const auto& row : FRows) heights.emplace(row->Id, row->Height);
  FRows.clear();
  FLiveRows.clear();
  FById.clear();
  FRows.reserve(static_cast<size_t>(FHistory->Count()));
  FLiveRows.reserve(static_cast<size_t>(FHistory->Count()));
  FById.reserve(static_cast<size_t>(FHistory->Count()));
  for (int p = 0; p < FHistory->Count(); ++p) {
    TPvClipListRec* entry = FHistory->At(p);
    auto row = std::make_unique<TClipRow>(*entry);
    row->Position = p;
    const auto old = heights.find(entry->Id);
    row->Height = HeightFor(*entry, old == heights.end() ? DefaultRowHeight : old->second);
    FLiveRows.insert(row.get());
    FById.emplace(entry->Id, row.get());
    FRows.push_back(std::move(row));
  }
  // Cleared before the reset ends, so that changes made by observers of the reset send their usual
  // notices.
  FBulk = false;
  endResetModel();
  // A reset forgets the views' row heights.
  for (const auto& row : FRows)
    if (row->Height != DefaultRowHeight) emit RowHeightChanged(row->Position, row->Height);
}

// Drops only the rows; the history keeps its clips, and the next Reload shows them again.
void TClipListModel::Clear() {
  if (FRows.empty()) return;
  if (!FBulk) beginResetModel();
  FLiveRows.clear();
  FById.clear();
  FRows.clear();
  if (!FBulk) endResetModel();
}

TClipRow* TClipListModel::Row(int position) const {
  if (position < 0 || position >= Count()) return nullptr;
  return FRows[static_cast<size_t>(position)].get();
}

TClipRow* TClipListModel::FindByClipIndex(uint32_t clipIndex) const {
  const TPvClipListRec* entry = FHistory->FindByClipIndex(clipIndex);
  return entry ? RowById(entry->Id) : nullptr;
}

// The pointer is looked up, never read, so it may belong to a row already deleted.
bool TClipListModel::Contains(const TClipRow* row) const {
  return row && FLiveRows.count(row) != 0;
}

// The history confirms the pointer first; only then is the entry's id read.
bool TClipListModel::Contains(const TPvClipListRec* entry) const { return entry && FHistory->Contains(entry) && FById.count(entry->Id); }

TClipRow* TClipListModel::RowById(TClipId id) const {
  const auto it = FById.find(id);
  return it == FById.end() ? nullptr : it->second;
}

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
      // Relies on the Copy, Cut and Paste columns being neighbours in that order: they map to
      // shortcuts 0, 1 and 2.
      const int32_t value = row.Entry.ShortCuts[static_cast<size_t>(column - colCopy)];
      return ShortCutToText(static_cast<TShortCut>(value));
    }
    default: return QString();
  }
}

void TClipListModel::SetRowHeight(TClipRow* row, int height) {
  if (!Contains(row) || row->Height == height) return;
  row->Height = height;
  // While FBulk is set the height is only stored; Reload announces heights that differ from the
  // default once its reset has ended.
  if (!FBulk) emit RowHeightChanged(row->Position, height);
}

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
  // The row's pointer travels in the index, where RowOf reads it back.
  return createIndex(row, column, r);
}

int TClipListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }
int TClipListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TClipListModel::data(const QModelIndex& index, int role) const {
  // Looked up by number, not through the index's pointer, so an outdated index can't reach a
  // deleted row.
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
