/*
 * Keeps two lists in step with the model's rows, both indexed by position: the folded text a clip
 * is found by, and a flag telling whether that text contains the folded needle. Model signals
 * refresh the rows they name, and a new filter text recomputes the flags from the stored texts.
 * The accept and count queries then read just the flags and the typed number. RowsChanged is
 * emitted after the flags are updated, so a receiver that asks back gets current answers.
 */
#include "cliplist/ClipFilter.h"

#include "clipboard/ContentPreview.h"
#include "cliplist/ClipListModel.h"

TClipFilter::TClipFilter(TClipListModel* model, QObject* parent) : QObject(parent), FModel(model) {
  // Connected before any view, so a view asking in its own handlers of the
  // same signals gets the new answer.
  connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
    // Both lists must grow before Fill and Evaluate index them: inserting rows 2 to 4 puts three
    // blank entries at index 2 and shifts the later ones.
    FTextMatch.insert(FTextMatch.begin() + first, static_cast<size_t>(last - first + 1), 0);
    FFolded.insert(FFolded.begin() + first, static_cast<size_t>(last - first + 1), QString());
    Fill(first, last);
    Evaluate(first, last);
  });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
    FTextMatch.erase(FTextMatch.begin() + first, FTextMatch.begin() + last + 1);
    FFolded.erase(FFolded.begin() + first, FFolded.begin() + last + 1);
    // Later rows moved up one number each: the one the number names is another.
    if (FNumber > 0) emit RowsChanged(FNumber - 1, FNumber - 1);
  });
  connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
    if (!from.isValid() || !to.isValid()) return;
    Fill(from.row(), to.row());
    Evaluate(from.row(), to.row());
  });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { Refill(); });
  connect(model, &QAbstractItemModel::layoutChanged, this, [this] { Refill(); });
  Refill();
}

void TClipFilter::Refill() {
  // Texts come before flags, because Rebuild evaluates against FFolded. With an empty model the
  // last row is -1 and the loops do nothing.
  FFolded.assign(static_cast<size_t>(FModel->Count()), QString());
  Fill(0, FModel->Count() - 1);
  Rebuild();
}

void TClipFilter::Fill(int first, int last) {
  for (int p = first; p <= last && p < static_cast<int>(FFolded.size()); ++p) {
    const TClipRow* row = FModel->Row(p);
    FFolded[static_cast<size_t>(p)] = row ? Fold(SearchText(row->Entry)) : QString();
  }
}

QString TClipFilter::Fold(const QString& text) { return text.toCaseFolded(); }

QString TClipFilter::SearchText(const TPvClipListRec& entry) {
  if (entry.ClipType == 0) return entry.Content;
  // A picture is found by the text copied with it, when there is one.
  if (entry.ClipType == 1) return PictureClipText(entry.FileName, kPictureTextLength);
  // Other clip types have no text to search, so a non-empty filter lets them through by number
  // alone.
  return QString();
}

bool TClipFilter::TextMatches(const TPvClipListRec& entry, const QString& foldedNeedle) {
  const QString text = SearchText(entry);
  return !text.isEmpty() && Fold(text).contains(foldedNeedle);
}

void TClipFilter::SetText(const QString& text) {
  if (text == FText) return;
  FText = text;
  const QString before = FNeedle;
  FNeedle = Fold(text);
  const QString trimmed = text.trimmed();
  bool ok = false;
  const int number = trimmed.toInt(&ok);
  // " 12 " gives 12, while "0", "-3", "+5" and "abc" give 0, meaning no number.
  FNumber = ok && number > 0 && !trimmed.startsWith(u'+') ? number : 0;
  // An empty earlier needle can't be narrowed from: its flags are all 0, so every row would stay
  // unmatched.
  if (!before.isEmpty() && FNeedle.contains(before)) {
    // Typing on: only texts that held the shorter text can hold the longer.
    for (size_t p = 0; p < FTextMatch.size(); ++p)
      if (FTextMatch[p]) FTextMatch[p] = FFolded[p].contains(FNeedle);
    if (!FTextMatch.empty()) emit RowsChanged(0, static_cast<int>(FTextMatch.size()) - 1);
    return;
  }
  Rebuild();
}

void TClipFilter::Rebuild() {
  FTextMatch.assign(static_cast<size_t>(FModel->Count()), 0);
  Evaluate(0, FModel->Count() - 1);
  if (FModel->Count() > 0) emit RowsChanged(0, FModel->Count() - 1);
}

void TClipFilter::Evaluate(int first, int last) {
  if (first > last) return;
  if (!FNeedle.isEmpty()) {
    for (int p = first; p <= last && p < static_cast<int>(FTextMatch.size()); ++p)
      FTextMatch[static_cast<size_t>(p)] = FFolded[static_cast<size_t>(p)].contains(FNeedle);
  }
  // Emitted even with an empty needle, when the flags are left at 0 and not consulted.
  emit RowsChanged(first, last);
}

bool TClipFilter::AcceptsPosition(int position) const {
  if (position < 0 || position >= static_cast<int>(FTextMatch.size())) return false;
  if (FNeedle.isEmpty()) return true;
  // Numbers count from 1, so "3" accepts position 2 besides texts containing "3". An FNumber of 0
  // compares with -1, which no valid position equals.
  return FTextMatch[static_cast<size_t>(position)] || position == FNumber - 1;
}

bool TClipFilter::Accepts(const TClipRow* row) const {
  // Membership is checked first, so Position is read only from a row the model holds.
  return row && FModel->Contains(row) && AcceptsPosition(row->Position);
}

int TClipFilter::FirstMatch() const {
  for (int p = 0; p < static_cast<int>(FTextMatch.size()); ++p)
    if (AcceptsPosition(p)) return p;
  return -1;
}

int TClipFilter::MatchCount() const {
  int n = 0;
  for (int p = 0; p < static_cast<int>(FTextMatch.size()); ++p) n += AcceptsPosition(p);
  return n;
}
