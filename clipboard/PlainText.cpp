/*
 * Reduces a clip to a single string and offers that string again under several text targets. A
 * content file is first read into a snapshot, one item is picked from it by rank and decoded to a
 * QString, and the QString is then encoded anew for each target. The clipboard is offered the
 * result only after reading and conversion have succeeded, so a failure on the way returns false
 * before that point.
 */
#include "clipboard/PlainText.h"

#include <QStringDecoder>

#include <QFile>

#include "clipboard/ContentFile.h"
#include "clipboard/PayloadPlan.h"
#include "platform/posix/OwnFile.h"
#include "store/DataFolderGuard.h"

namespace {

constexpr uint32_t kStringFormat = 31;  // STRING, a predefined format

QByteArray Lower(const QByteArray& name) { return name.trimmed().toLower(); }

bool IsUtf8PlainText(const QByteArray& lower) {
  // text/plain;charset=utf-8 in its spellings: "utf8", a space, quotes.
  if (!lower.startsWith("text/plain")) return false;
  // Ten is the length of "text/plain". For text/plain; charset="UTF-8" the rest becomes
  // ;charset=utf-8 and matches; a bare text/plain leaves an empty rest and falls to rank 1.
  QByteArray rest = lower.mid(10);
  rest.replace(' ', QByteArray()).replace('"', QByteArray());
  return rest == ";charset=utf-8" || rest == ";charset=utf8";
}

// UTF-8 when the bytes are valid UTF-8, else Latin-1.
QString Utf8OrLatin1(const QByteArray& data) {
  // Stateless makes a sequence cut off at the end count as an error, so such data falls back to
  // Latin-1 too.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(data);
  return utf8.hasError() ? QString::fromLatin1(data) : text;
}

// One that owners add at the end of a C string.
QByteArray WithoutFinalZero(QByteArray data) {
  if (data.endsWith('\0')) data.chop(1);
  return data;
}

}  // namespace

std::optional<QString> SnapshotText(const TClipboardSnapshot& clip) {
  // Ranks: 0 UTF-8 by name, 1 text/plain, 2 STRING, 3 TEXT.
  const TClipboardItem* best = nullptr;
  // One past the worst rank, so an unranked item never wins; the strict comparison below keeps the
  // first of equals.
  int bestRank = 4;
  for (const TClipboardItem& item : clip.Items) {
    // Skipping items without data here is what lets the chosen item's data be dereferenced after
    // the loop.
    if (!item.Data || item.Unit != 8) continue;
    const QByteArray name = Lower(item.Name);
    int rank = 4;
    if (name == "utf8_string" || IsUtf8PlainText(name)) rank = 0;
    else if (name == "text/plain") rank = 1;
    else if (item.Format == kStringFormat || name == "string") rank = 2;
    else if (name == "text") rank = 3;
    if (rank < bestRank) {
      best = &item;
      bestRank = rank;
    }
  }
  if (!best) return std::nullopt;
  const QByteArray data = WithoutFinalZero(*best->Data);
  switch (bestRank) {
    // The name promises UTF-8, so bad bytes become replacement characters instead of turning the
    // whole text into Latin-1.
    case 0: return QString::fromUtf8(data);
    case 2: return QString::fromLatin1(data);
    default: return Utf8OrLatin1(data);
  }
}

TClipboardSnapshot PlainTextSnapshot(const TClipboardSnapshot& clip,
                                     const std::function<uint32_t(const QByteArray&)>& formatOf) {
  TClipboardSnapshot plain;
  const std::optional<QString> text = SnapshotText(clip);
  if (!text) return plain;
  const QByteArray utf8 = text->toUtf8();
  QByteArray latin1;
  latin1.reserve(text->size());
  // Works on UTF-16 units: U+00E9 becomes byte E9, U+20AC one '?', and a character beyond U+FFFF
  // two.
  for (QChar c : *text) latin1 += c.unicode() <= 0xFF ? char(c.unicode()) : '?';

  const auto add = [&](uint32_t format, const QByteArray& name, const QByteArray& data, uint32_t type) {
    if (format == 0) return;
    TClipboardItem item;
    item.Format = format;
    item.Name = name;
    item.Data = data;
    item.Type = type;
    plain.Items.push_back(std::move(item));
  };
  // Kept because TEXT below needs this number as its type.
  const uint32_t utf8String = formatOf("UTF8_STRING");
  add(utf8String, "UTF8_STRING", utf8, 0);
  add(formatOf("text/plain;charset=utf-8"), "text/plain;charset=utf-8", utf8, 0);
  add(formatOf("text/plain"), "text/plain", utf8, 0);
  add(kStringFormat, QByteArray(), latin1, 0);
  add(formatOf("TEXT"), "TEXT", utf8, utf8String);
  return plain;
}

TClipboardSnapshot ReadContentSnapshot(QIODevice& file, TDerivedPictures pictures) {
  TClipboardSnapshot snapshot;
  for (TContentItem& read : ReadContentItems(file, pictures == TDerivedPictures::Deferred ? TDerivedPictures::Skipped : pictures)) {
    // Format 0 without a name is the table of reply types, never a format.
    if (read.Format == 0 && read.Name.isEmpty()) continue;
    TClipboardItem item;
    item.Format = read.Format;
    item.Name = std::move(read.Name);
    item.Data = std::move(read.Data);
    snapshot.Items.push_back(std::move(item));
  }
  return snapshot;
}

bool OfferPlainText(const QString& fileName, IClipboardService& clipboard) {
  if (!IsInsideDataFolder(fileName)) return false;
  TClipboardSnapshot plain;
  try {
    QFile file(fileName);
    if (!OpenOwnFile(file)) return false;
    // Names are registered with the same service that gets the offer, so the stored numbers are
    // not reused.
    plain = PlainTextSnapshot(ReadContentSnapshot(file), [&](const QByteArray& name) { return clipboard.RegisterFormat(name); });
  } catch (const TContentError&) {
    return false;
  }
  if (plain.Items.empty()) return false;
  for (TClipboardItem& item : plain.Items) item.Unit = 8;
  return clipboard.Offer(plain);
}
