#pragma once
// Which clips the typed filter text lets through. A text clip passes when its
// text contains the filter text, ignoring case (Unicode case folding), and so
// does a picture clip whose copy carried a text too; any clip passes when the
// filter text is its number. The filter
// follows the list model as rows come, go and change, so the question "is
// this row shown" is answered without looking at the text again.
#include <QObject>
#include <QString>
#include <vector>

class TClipListModel;
struct TClipRow;
struct TPvClipListRec;

class TClipFilter : public QObject {
  Q_OBJECT
public:
  explicit TClipFilter(TClipListModel* model, QObject* parent = nullptr);

  // The filter text as typed; empty lets every clip through.
  void SetText(const QString& text);
  const QString& Text() const { return FText; }
  bool Active() const { return !FNeedle.isEmpty(); }

  bool AcceptsPosition(int position) const;
  bool Accepts(const TClipRow* row) const;
  // The first row let through, or -1.
  int FirstMatch() const;
  int MatchCount() const;

  // The rule alone: needle already folded (Fold) and not empty.
  static bool TextMatches(const TPvClipListRec& entry, const QString& foldedNeedle);
  static QString Fold(const QString& text);
  // The text a clip is found by: a text clip's own, a picture's copied text
  // (its first kPictureTextLength characters, on one line).
  static constexpr int kPictureTextLength = 200;
  static QString SearchText(const TPvClipListRec& entry);

signals:
  // Rows first..last may have changed between shown and filtered out.
  void RowsChanged(int first, int last);

private:
  void Refill();                     // folded texts and matches anew
  void Fill(int first, int last);    // folded texts of these rows
  void Rebuild();                    // matches anew
  void Evaluate(int first, int last);

  TClipListModel* FModel;
  QString FText;
  QString FNeedle;        // folded
  int FNumber = 0;        // the filter text as a clip number, 0 when it is none
  std::vector<char> FTextMatch;  // per position: the clip's text contains the needle
  std::vector<QString> FFolded;  // per position: the text of a text clip, folded
};
