#pragma once
// The rules of the clipboard history: which clipboard change becomes a clip,
// which is left alone and why, when a Copy or Cut shortcut stops waiting,
// which clips the limit deletes, and which earlier clip a copy repeats.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QIODevice>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/IClipboardOwners.h"
#include "platform/IClipboardService.h"
#include "store/HistorySettings.h"

// Whether the two are one program: the same process when both ids are known,
// else a shared name (ignoring case; a process name also matches the first 15
// characters of a longer name, as the kernel cuts it). Unknown programs are
// never the same.
bool IsSameProgram(const TProgramIdentity& a, const TProgramIdentity& b);
// Whether any of the program's names, or its process name, is in the list
// (ignoring case; a process name of 15 characters matches a longer entry that
// begins with it).
bool IsListedProgram(const TProgramIdentity& program, const QStringList& list);

// What one clipboard change is, as far as the history cares.
struct TClipboardChange {
  bool Own = false;         // this program offered it (a restore, a paste)
  bool OwnerGone = false;   // the clipboard lost its owner (the program ended or cleared it)
  bool Armed = false;       // a Copy or Cut shortcut still waits for it
  bool SecretHint = false;  // x-kde-passwordManagerHint says "secret" (known once read)
  bool Repeat = false;      // equals a clip in the list (known once read)
  TProgramIdentity Owner;   // the program that owns the clipboard now, when known
};

enum class THistoryAction {
  Nothing,          // history off and no shortcut waits: not read
  Add,              // a new clip at the end
  MoveRepeat,       // the equal clip moves to the end
  ToArmed,          // into the waiting shortcut's clip
  OfferLast,        // the clipboard is kept alive: the last clip is offered
  SkipOwn,          // our own restore or paste
  SkipPaused,       // history paused from the tray
  SkipSecretHint,   // marked secret by its owner
  SkipSecretOwner,  // its owner is an ignored program
};

// True for the actions that make or change a clip (the clipboard is read).
bool IsCapture(THistoryAction action);

class THistoryRules {
public:
  // How long a Copy or Cut shortcut waits for its program with history on.
  static constexpr int64_t kArmedWaitMs = 5000;

  explicit THistoryRules(THistorySettings settings = THistorySettings()) : FSettings(std::move(settings)) {}
  void SetSettings(THistorySettings settings) { FSettings = std::move(settings); }
  const THistorySettings& Settings() const { return FSettings; }
  bool Enabled() const { return FSettings.Enabled; }
  void SetPaused(bool paused) { FPaused = paused; }
  bool Paused() const { return FPaused; }

  // The action for a change. Before the clipboard is read SecretHint and
  // Repeat are false; an action that IsCapture is decided again once read.
  THistoryAction Decide(const TClipboardChange& change) const;

  // With history on a shortcut waits kArmedWaitMs at most; with it off it
  // waits until the next change, however late.
  bool ArmingTimesOut() const { return FSettings.Enabled; }
  bool ArmingExpired(int64_t armedAtMs, int64_t nowMs) const {
    return ArmingTimesOut() && nowMs - armedAtMs >= kArmedWaitMs;
  }
  // Whether the change ends a waiting shortcut before it is captured (it then
  // goes to the history as any copy): with history on, once the wait is
  // over, when the clipboard lost its owner, or when another program than
  // the one focused at the press made it. Our own offers (PRIMARY copied to
  // the clipboard for a terminal) and owners that cannot be told apart do
  // not end it.
  bool ChangeEndsArming(const TProgramIdentity& focusedAtPress, int64_t armedAtMs, const TClipboardChange& change,
                        int64_t nowMs) const;

  // The positions (in list order, oldest first) of the clips the limit
  // deletes after a new clip: the oldest of those without any shortcut,
  // beyond Limit of them. Clips with a shortcut are never chosen.
  std::vector<size_t> OverLimit(const std::vector<bool>& hasShortCut) const;

private:
  THistorySettings FSettings;
  bool FPaused = false;
};

// Finds the clip whose content file holds the same clipboard as a snapshot:
// the same formats (the data a capture stores) in the same order with the
// same bytes. Formats are compared by name (a predefined one by its number),
// so that a copy repeats a clip saved while the display server numbered its
// names otherwise. A stored format kept as a lossless copy of the clip's PNG
// counts as equal to the copy's format of that name when the PNG is equal.
// Each file's layout (names and sizes) is read first, without its bytes;
// only a file whose layout matches is read whole, and the copy's bytes are
// hashed only then. What was read of a file is kept while its size and time
// stay the same.
class TRepeatFinder {
public:
  // The index into files of the first equal one, or -1.
  int Find(const TClipboardSnapshot& snapshot, const QStringList& files);
  // A file written or removed: what was kept of it goes.
  void Forget(const QString& file) { FKnown.remove(file); }

  // One stored format: its name (or "#" and its number), its size (-1: a
  // picture made from item PictureOf) and, once read, its bytes' hash.
  struct TItem {
    QByteArray Key;
    qint64 Size = -1;
    int PictureOf = -1;
    QByteArray Hash;
    bool operator==(const TItem&) const = default;
  };
  // A content file's formats; none when it is damaged. With hashes, the
  // bytes are read (compressed ones inflated) and hashed.
  static std::optional<std::vector<TItem>> ReadItems(QIODevice& in, bool hashes);

private:
  struct TKnown {
    qint64 Size = -1;
    qint64 ModifiedNs = 0;
    std::optional<std::vector<TItem>> Items;
    bool Hashed = false;
  };
  QHash<QString, TKnown> FKnown;
};
