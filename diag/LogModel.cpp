/*
 * Presents the log's rows to Qt views as a flat table, kept in two queues: announced rows in rows_
 * and, behind them, held_ rows the views don't know yet. Append picks the queue, Release moves the
 * held rows over as one insertion, and both removals take from the oldest end, crossing into held_
 * once rows_ is empty. Row numbers given to views cover rows_ alone, whereas Count and Row span
 * both queues.
 */
#include "diag/LogModel.h"


#include <QCoreApplication>

#include <algorithm>

TLogModel::TLogModel(QObject* parent) : QAbstractItemModel(parent) {}

QModelIndex TLogModel::index(int row, int column, const QModelIndex& parent) const {
  // Held rows get no index: with 5 rows announced and 2 held, index(6, 0) is invalid although
  // Count() is 7. Hence TOperationLog::EndBatch releases before it focuses.
  if (parent.isValid() || row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= LogColumnCount) return {};
  return createIndex(row, column);
}

QModelIndex TLogModel::parent(const QModelIndex&) const { return {}; }

int TLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }

int TLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : LogColumnCount; }

QVariant TLogModel::data(const QModelIndex& index, int role) const {
  // The row is checked again because a plain QModelIndex isn't updated when rows are removed.
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const TLogInfo& row = Row(index.row());
  switch (role) {
    case Qt::DisplayRole: return LogCellText(row, index.column());
    case Qt::ToolTipRole: {
      const QString hint = LogCellHint(row, index.column());
      return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    case Qt::DecorationRole: {
      if (index.column() != LogColKind) return {};
      const auto picture = LogKindPicture(row.Kind);
      if (!picture) return {};
      // Kind 7, for example, takes the first icon of images2_. Until SetImageLists is called both
      // lists are empty, and the size check below then yields no picture.
      const QList<QIcon>& list = picture->List == 1 ? images1_ : images2_;
      if (picture->Index >= list.size()) return {};
      return list.at(picture->Index);
    }
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    default: return {};
  }
}

QVariant TLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case LogColKind: return QCoreApplication::translate("LogModel", "종류");
    case LogColMessage: return QCoreApplication::translate("LogModel", "내용");
    case LogColCode: return QCoreApplication::translate("LogModel", "에러코드");
    case LogColTime: return QCoreApplication::translate("LogModel", "시간");
    default: return {};
  }
}

Qt::ItemFlags TLogModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void TLogModel::Append(TLogInfo row) {
  // A new row queues behind rows still held, so lines stay in the order they were written.
  if (holding_ || !held_.empty()) {
    held_.push_back(std::move(row));
    if (!holding_) Release();
    return;
  }
  // Nothing is held here, so Count() equals rows_.size().
  const int at = Count();
  beginInsertRows(QModelIndex(), at, at);
  rows_.push_back(std::move(row));
  endInsertRows();
}

void TLogModel::Release() {
  holding_ = false;
  if (held_.empty()) return;
  const int first = static_cast<int>(rows_.size());
  // Qt takes an inclusive range: 10 announced and 3 held rows give 10 to 12. An empty held_ would
  // give a last row before the first, hence the early return.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(held_.size()) - 1);
  for (TLogInfo& row : held_) rows_.push_back(std::move(row));
  held_.clear();
  endInsertRows();
}

bool TLogModel::RemoveFirst() {
  if (rows_.empty()) {
    // Views were never told of held rows, so dropping one needs no removal notice.
    if (held_.empty()) return false;
    if (OnFreeRow) OnFreeRow(held_.front());
    held_.pop_front();
    return true;
  }
  // Views and selection models hear of the removal (and may report a
  // selection change) inside beginRemoveRows.
  beginRemoveRows(QModelIndex(), 0, 0);
  if (OnFreeRow) OnFreeRow(rows_.front());
  rows_.pop_front();
  endRemoveRows();
  return true;
}

void TLogModel::RemoveFirst(int count) {
  count = std::min(count, Count());
  if (count <= 0) return;
  // With 3 announced and 5 held rows, a count of 4 removes rows 0 to 2 under one notice, then one
  // held row silently.
  const int announced = std::min(count, static_cast<int>(rows_.size()));
  if (announced > 0) {
    beginRemoveRows(QModelIndex(), 0, announced - 1);
    for (int i = 0; i < announced; ++i) {
      if (OnFreeRow) OnFreeRow(rows_.front());
      rows_.pop_front();
    }
    endRemoveRows();
  }
  for (int i = announced; i < count; ++i) {
    if (OnFreeRow) OnFreeRow(held_.front());
    held_.pop_front();
  }
}

void TLogModel::SetImageLists(QList<QIcon> list1, QList<QIcon> list2) {
  images1_ = std::move(list1);
  images2_ = std::move(list2);
  // Only the kind column's pictures changed, so views needn't fetch texts again.
  if (!rows_.empty()) emit dataChanged(index(0, LogColKind), index(static_cast<int>(rows_.size()) - 1, LogColKind), {Qt::DecorationRole});
}
