/*
 * Decides what a clipboard change leads to, which old clips exceed the limit, and which saved clip
 * a copy repeats. Decide and ChangeEndsArming work on values passed in and on the stored settings,
 * and share the name matching at the top, where an empty name matches nothing. Find narrows its
 * candidates in steps: file size and time, then the layout from ReadItems without hashes, then a
 * second ReadItems with hashes. What it learns of a file stays in FKnown, so a repeated search
 * costs little more than a stat for each unchanged file.
 */
#include "clipboard/HistoryRules.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "clipboard/ContentFile.h"
#include "clipboard/PayloadCodec.h"
#include "clipboard/umgrClipboard.h"

namespace {
// The kernel keeps the first 15 bytes of a program's name.
constexpr qsizetype kProcessNameLength = 15;

// The shortened comparison works one way: name is the process name that may be cut, entry the full
// one. With processName set, "clipboard-helpe" (15 characters) matches "clipboard-helper", but a
// shorter name has to match whole, or "clip" would match as well.
bool NameMatches(const QString& name, const QString& entry, bool processName) {
  if (name.isEmpty() || entry.isEmpty()) return false;
  if (name.compare(entry, Qt::CaseInsensitive) == 0) return true;
  return processName && name.size() == kProcessNameLength &&
         entry.left(kProcessNameLength).compare(name, Qt::CaseInsensitive) == 0;
}
}  // namespace

bool IsSameProgram(const TProgramIdentity& a, const TProgramIdentity& b) {
  // Two known ids settle it both ways: two processes with different ids are different programs
  // here even when they share a name.
  if (a.Pid != 0 && b.Pid != 0) return a.Pid == b.Pid;
  for (const QString& name : a.Names)
    for (const QString& other : b.Names)
      if (NameMatches(name, other, false)) return true;
  if (NameMatches(a.Process, b.Process, true)) return true;
  // Either side may be known by its process name alone, so each process name is also tried against
  // the other side's names.
  for (const QString& name : a.Names)
    if (NameMatches(b.Process, name, true)) return true;
  for (const QString& name : b.Names)
    if (NameMatches(a.Process, name, true)) return true;
  return false;
}

bool IsListedProgram(const TProgramIdentity& program, const QStringList& list) {
  for (const QString& entry : list) {
    for (const QString& name : program.Names)
      if (NameMatches(name, entry, false)) return true;
    if (NameMatches(program.Process, entry, true)) return true;
  }
  return false;
}

bool IsCapture(THistoryAction action) {
  return action == THistoryAction::Add || action == THistoryAction::MoveRepeat || action == THistoryAction::ToArmed;
}

THistoryAction THistoryRules::Decide(const TClipboardChange& change) const {
  if (!FSettings.Enabled) {
    // Only a waiting shortcut captures, as it always has.
    if (!change.Armed) return THistoryAction::Nothing;
    return change.SecretHint ? THistoryAction::SkipSecretHint : THistoryAction::ToArmed;
  }
  // The order of the tests decides which reason wins. A waiting shortcut gets past the own and
  // paused tests, but not past the secret ones below.
  if (change.Own && !change.Armed) return THistoryAction::SkipOwn;
  if (FPaused && !change.Armed) return THistoryAction::SkipPaused;
  // Comes before the owner and content tests, since a clipboard without an owner has nothing to
  // judge or capture. It comes after the pause, so while paused the last clip is not offered
  // unless a shortcut waits.
  if (change.OwnerGone) return THistoryAction::OfferLast;
  // Secrets stay out of every clip, also the one a shortcut waits for.
  if (!change.Own && IsListedProgram(change.Owner, FSettings.Ignore)) return THistoryAction::SkipSecretOwner;
  if (change.SecretHint) return THistoryAction::SkipSecretHint;
  if (change.Armed) return THistoryAction::ToArmed;
  return change.Repeat ? THistoryAction::MoveRepeat : THistoryAction::Add;
}

bool THistoryRules::ChangeEndsArming(const TProgramIdentity& focusedAtPress, int64_t armedAtMs,
                                     const TClipboardChange& change, int64_t nowMs) const {
  if (!FSettings.Enabled) return false;
  // Tested before Own, so even our own offer ends a wait that has run out. Armed at 1000 ms, a
  // change at 5999 still counts as in time; at 6000 the wait is over.
  if (ArmingExpired(armedAtMs, nowMs)) return true;
  if (change.Own) return false;
  if (change.OwnerGone) return true;
  // IsSameProgram answers false for unknown programs, which below would end the wait; an unknown
  // side has to be sorted out first.
  if (focusedAtPress.IsEmpty() || change.Owner.IsEmpty()) return false;
  return !IsSameProgram(focusedAtPress, change.Owner);
}

std::vector<size_t> THistoryRules::OverLimit(const std::vector<bool>& hasShortCut) const {
  const size_t limit = size_t(THistorySettings::ClampLimit(FSettings.Limit));
  // Counts the clips without a shortcut, then picks from the front until the rest fit. With a
  // limit of 2 and the flags no, yes, no, no, plain is 3: position 0 is chosen, plain drops to 2
  // and the loop stops.
  size_t plain = 0;
  for (const bool has : hasShortCut)
    if (!has) ++plain;
  std::vector<size_t> over;
  for (size_t i = 0; i < hasShortCut.size() && plain > limit; ++i)
    if (!hasShortCut[i]) {
      over.push_back(i);
      --plain;
    }
  return over;
}

namespace {
QByteArray Hash(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// The two prefixes keep numbers and names apart: format 13 without a name gives "#13", a format
// named "13" gives "=13".
QByteArray KeyOf(int32_t format, const QByteArray& name) {
  return name.isEmpty() ? '#' + QByteArray::number(format) : '=' + name;
}

// Whether the stored formats are the copy's (hashes compared when given).
bool SameItems(const std::vector<TRepeatFinder::TItem>& stored, const std::vector<const TClipboardItem*>& copy,
               const std::vector<QByteArray>* copyHashes) {
  if (stored.size() != copy.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    const TRepeatFinder::TItem& s = stored[i];
    if (s.Key != KeyOf(int32_t(copy[i]->Format), copy[i]->Name)) return false;
    if (s.PictureOf >= 0) continue;  // equal when the PNG it is made from is
    if (s.Size != copy[i]->Data->size()) return false;
    // Without hashes a true result means only that the layouts agree; Find must not take it for
    // equal content.
    if (copyHashes && s.Hash != (*copyHashes)[i]) return false;
  }
  return true;
}
}  // namespace

std::optional<std::vector<TRepeatFinder::TItem>> TRepeatFinder::ReadItems(QIODevice& in, bool hashes) {
  try {
    TContentReader reader(in);
    const uint8_t start = reader.ReadByte();
    if (start != kContentListStart && start != kContentListStartKinds) return std::nullopt;
    const bool kinds = start == kContentListStartKinds;
    std::vector<TItem> items;
    // The size is checked against what is left before seeking, because a file device may accept a
    // position beyond its end and the damage would go unnoticed.
    const auto skip = [&](qint64 size) {
      if (size < 0 || size > reader.Left() || !in.seek(in.pos() + size)) throw TContentError("damaged item");
    };
    while (reader.PeekByte() != kContentListEnd) {
      const int32_t format = reader.ReadInteger();
      const QByteArray name = reader.ReadString();
      TItem item;
      item.Key = KeyOf(format, name);
      const uint8_t tag = reader.PeekByte();
      // The tag is only peeked at. An integer tag belongs to the size of plain bytes, so
      // ReadInteger must still find it; the other tags name a kind and are consumed below.
      if (!kinds || tag == kTagInt8 || tag == kTagInt16 || tag == kTagInt32) {
        item.Size = reader.ReadInteger();
        if (hashes && !(format == 0 && name.isEmpty()))
          item.Hash = Hash(reader.ReadBytes(item.Size));
        else
          skip(item.Size);
      } else {
        reader.ReadByte();
        if (tag == kTagSameAs) {
          const int32_t other = reader.ReadInteger();
          if (other < 0 || size_t(other) >= items.size()) return std::nullopt;
          // A copy takes over everything known of the earlier item, so a copy of a derived picture
          // is itself compared as one.
          item.Size = items[size_t(other)].Size;
          item.PictureOf = items[size_t(other)].PictureOf;
          item.Hash = items[size_t(other)].Hash;
        } else if (tag == kTagZstd) {
          // Size is the unpacked size, which can be compared with the clipboard's data without
          // decompressing; stored is the length of the frame in the file.
          item.Size = reader.ReadInteger();
          const int32_t stored = reader.ReadInteger();
          if (item.Size < 0 || stored < 0) return std::nullopt;
          if (hashes) {
            const std::optional<QByteArray> data = DecompressPayload(reader.ReadBytes(stored), item.Size);
            if (!data) return std::nullopt;
            item.Hash = Hash(*data);
          } else {
            skip(stored);
          }
        } else if (tag == kTagPictureAs) {
          item.PictureOf = reader.ReadInteger();
          reader.ReadString();  // the encoding, which the name implies
          if (item.PictureOf < 0 || size_t(item.PictureOf) >= items.size()) return std::nullopt;
        } else {
          return std::nullopt;
        }
      }
      // The reply types' table (an unnamed item of format 0) is no format.
      if (format == 0 && name.isEmpty()) continue;
      items.push_back(std::move(item));
    }
    return items;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int TRepeatFinder::Find(const TClipboardSnapshot& snapshot, const QStringList& files) {
  if (!snapshot.Complete) return -1;
  std::vector<const TClipboardItem*> copy;
  for (const TClipboardItem& item : snapshot.Items)
    if (TClipboardManager::Stored(item)) copy.push_back(&item);
  // An empty copy would equal a file with an empty list, as SameItems finds nothing that differs.
  if (copy.empty()) return -1;
  std::optional<std::vector<QByteArray>> copyHashes;
  for (int i = 0; i < files.size(); ++i) {
    const QString& file = files[i];
    struct stat st {};
    if (file.isEmpty() || stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    TKnown& known = FKnown[file];
    // A file not seen before has Size -1, which no real file has, so it is read here. A file that
    // cannot be read is remembered without Items and skipped until its size or time changes.
    if (known.Size != st.st_size || known.ModifiedNs != modified) {
      known = TKnown{st.st_size, modified, std::nullopt, false};
      QFile in(file);
      if (in.open(QIODevice::ReadOnly)) known.Items = ReadItems(in, false);
    }
    if (!known.Items || !SameItems(*known.Items, copy, nullptr)) continue;
    // The layout matches, so the bytes must decide. The hashed items replace the plain ones and
    // serve later searches too.
    if (!known.Hashed) {
      QFile in(file);
      known.Items = in.open(QIODevice::ReadOnly) ? ReadItems(in, true) : std::nullopt;
      known.Hashed = true;
      if (!known.Items) continue;
    }
    // Hashed at most once per search, however many files have a matching layout.
    if (!copyHashes) {
      copyHashes.emplace();
      for (const TClipboardItem* item : copy) copyHashes->push_back(Hash(*item->Data));
    }
    if (SameItems(*known.Items, copy, &*copyHashes)) return i;
  }
  return -1;
}
