#pragma once
// The log's rows as an item model: oldest first, four columns, the kind's
// picture in column 0 and tooltips in the others.
#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <deque>
#include <functional>

#include "diag/LogRules.h"

class TLogModel : public QAbstractItemModel {
  Q_OBJECT
public:
  explicit TLogModel(QObject* parent = nullptr);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // All rows, also those held back from the views.
  int Count() const { return static_cast<int>(rows_.size() + held_.size()); }
  const TLogInfo& Row(int row) const {
    const size_t at = static_cast<size_t>(row);
    return at < rows_.size() ? rows_.at(at) : held_.at(at - rows_.size());
  }
  void Append(TLogInfo row);
  // Deletes the oldest row; false when there is none.
  bool RemoveFirst();
  // Deletes the oldest count rows at once.
  void RemoveFirst(int count);
  // While holding, appended rows are not announced to the views one by one:
  // Release announces them all in one insertion (many lines in a row, such
  // as loading thousands of clips, cost one notice instead of thousands).
  // Rows deleted while still held are never announced at all.
  void Hold() { holding_ = true; }
  void Release();
  bool Holding() const { return holding_; }

  // The two picture lists the kinds point into (empty lists: no pictures).
  void SetImageLists(QList<QIcon> list1, QList<QIcon> list2);
  // Called for a row just before it is deleted.
  std::function<void(TLogInfo&)> OnFreeRow;

private:
  std::deque<TLogInfo> rows_;  // announced to the views
  std::deque<TLogInfo> held_;  // after rows_, not announced yet
  bool holding_ = false;
  QList<QIcon> images1_, images2_;
};
