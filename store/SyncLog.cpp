/*
 * Encodes sync events as binary records and reads a log of them back, passing over damaged
 * stretches. A record is the marker, a 32-bit body length, the body, and the first 8 bytes of the
 * body's SHA-256; its numbers are little-endian. EncodeBody and DecodeBody must handle the fields
 * in the same order, since nothing in the body names them. ParseSyncLog decodes a body only after
 * its check matches. The position functions at the end make byte strings whose byte order is the
 * order of the clips.
 */
#include "store/SyncLog.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>
#include <cstring>

namespace {
constexpr char kMarker[4] = {'P', 'v', 'S', 'y'};
constexpr qsizetype kHeaderSize = 8;  // marker, length
constexpr qsizetype kCheckSize = 8;

QByteArray Check(const char* data, qsizetype size) {
  return QCryptographicHash::hash(QByteArrayView(data, size), QCryptographicHash::Sha256).left(kCheckSize);
}

class TWriter {
public:
  void U8(uint8_t v) { FOut.append(static_cast<char>(v)); }
  void U16(uint16_t v) { Le(v); }
  void U32(uint32_t v) { Le(v); }
  void U64(uint64_t v) { Le(v); }
  void I32(int32_t v) { Le(static_cast<uint32_t>(v)); }
  void Raw(const QByteArray& b) { FOut.append(b); }
  // The size is cast to the width of the prefix without a check, so EncodeBody cuts the value to
  // its limit first.
  void Bytes16(const QByteArray& b) {
    U16(static_cast<uint16_t>(b.size()));
    Raw(b);
  }
  void Bytes32(const QByteArray& b) {
    U32(static_cast<uint32_t>(b.size()));
    Raw(b);
  }
  QByteArray FOut;

private:
  template <typename T>
  void Le(T v) {
    char b[sizeof(T)];
    qToLittleEndian(v, b);
    FOut.append(b, sizeof(T));
  }
};

// Thrown inside a body that does not hold what its kind promises.
struct TBadBody {};

// Reads the fields of one body in turn. Each read passes Need before it touches the data, so FPos
// stays within FSize and a body that is too short ends in TBadBody.
class TReader {
public:
  TReader(const char* data, qsizetype size) : FData(data), FSize(size) {}
  uint8_t U8() { return Get<uint8_t>(); }
  uint16_t U16() { return Get<uint16_t>(); }
  uint32_t U32() { return Get<uint32_t>(); }
  uint64_t U64() { return Get<uint64_t>(); }
  int32_t I32() { return static_cast<int32_t>(Get<uint32_t>()); }
  QByteArray Raw(qsizetype n) {
    Need(n);
    QByteArray b(FData + FPos, n);
    FPos += n;
    return b;
  }
  QByteArray Bytes16(qsizetype max) { return Bounded(U16(), max); }
  QByteArray Bytes32(qsizetype max) { return Bounded(U32(), max); }

private:
  QByteArray Bounded(uint64_t n, qsizetype max) {
    // Compared while still unsigned and 64 bits wide, before the cast to a signed size.
    if (n > static_cast<uint64_t>(max)) throw TBadBody{};
    return Raw(static_cast<qsizetype>(n));
  }
  void Need(qsizetype n) const {
    // Subtracting keeps this from overflowing, which FPos + n could do for a large n.
    if (n < 0 || n > FSize - FPos) throw TBadBody{};
  }
  template <typename T>
  T Get() {
    Need(sizeof(T));
    const T v = qFromLittleEndian<T>(FData + FPos);
    FPos += sizeof(T);
    return v;
  }
  const char* FData;
  qsizetype FSize;
  qsizetype FPos = 0;
};

void WriteKey(TWriter& w, const TSyncClipKey& key) {
  w.Raw(QByteArray(reinterpret_cast<const char*>(key.Device.Bytes.data()), 16));
  w.U64(key.Number);
}

TSyncClipKey ReadKey(TReader& r) {
  TSyncClipKey key;
  const QByteArray id = r.Raw(16);
  std::memcpy(key.Device.Bytes.data(), id.constData(), 16);
  key.Number = r.U64();
  return key;
}

// A shortcut value: 0, or a key with modifiers in 16 bits.
bool ValidShortCut(int32_t v) { return v >= 0 && v <= 0xFFFF; }

QByteArray Utf8(const QString& text, qsizetype max) {
  QByteArray b = text.toUtf8();
  // Since b is longer than max, b[max] exists and is the first byte to go. If it continues a
  // sequence, the cut moves back to that sequence's start: 61 C3 A9 with a max of 2 gives 61, not
  // 61 C3.
  if (b.size() <= max) return b;
  // Cut at a character boundary, never inside a UTF-8 sequence.
  qsizetype n = max;
  while (n > 0 && (static_cast<uint8_t>(b[n]) & 0xC0) == 0x80) --n;
  return b.left(n);
}

QByteArray EncodeBody(const TSyncEvent& e) {
  TWriter w;
  w.U8(static_cast<uint8_t>(e.Kind));
  w.U64(e.Stamp.Wall);
  w.U32(e.Stamp.Counter);
  switch (e.Kind) {
    case TSyncEventKind::Add:
    case TSyncEventKind::Content:
      WriteKey(w, e.Clip);
      w.U8(e.ClipType);
      w.Bytes32(Utf8(e.Text, kSyncMaxTextBytes));
      // Add and Content share one layout. Add carries all three shortcuts (mask 7); Content
      // carries none, so mask and values are 0, and DecodeBody refuses other combinations.
      w.U8(e.Kind == TSyncEventKind::Add ? 7 : 0);
      for (int32_t s : e.ShortCuts) w.I32(e.Kind == TSyncEventKind::Add ? s : 0);
      // The count must equal the number of entries the loop writes, so both stop at
      // kSyncMaxPayloads. DecodeBody refuses a count of 0: these events need at least one payload.
      w.U16(static_cast<uint16_t>(std::min<size_t>(e.Payloads.size(), kSyncMaxPayloads)));
      for (size_t i = 0; i < e.Payloads.size() && i < static_cast<size_t>(kSyncMaxPayloads); ++i) {
        // Pads or cuts to exactly 32 bytes, the fixed width the reader takes.
        w.Raw(e.Payloads[i].Hash.leftJustified(32, '\0', true));
        w.U64(e.Payloads[i].Size);
      }
      break;
    case TSyncEventKind::Delete: WriteKey(w, e.Clip); break;
    case TSyncEventKind::Move:
      WriteKey(w, e.Clip);
      w.Bytes16(e.Position.left(kSyncMaxPositionBytes));
      break;
    case TSyncEventKind::ShortCuts:
      WriteKey(w, e.Clip);
      w.U8(e.ShortCutMask & 7);
      for (int32_t s : e.ShortCuts) w.I32(s);
      break;
    case TSyncEventKind::Name: w.Bytes16(Utf8(e.Name, kSyncMaxNameBytes)); break;
  }
  return w.FOut;
}

// nullopt for a kind this version does not know.
std::optional<TSyncEvent> DecodeBody(const char* data, qsizetype size) {
  // Bytes left after the fields of a kind are not looked at, so a longer body still decodes.
  TReader r(data, size);
  TSyncEvent e;
  // Kept as a plain number until a case matches, so that an unknown kind reaches the default
  // branch.
  const uint8_t kind = r.U8();
  e.Stamp.Wall = r.U64();
  e.Stamp.Counter = r.U32();
  switch (kind) {
    case static_cast<uint8_t>(TSyncEventKind::Add):
    case static_cast<uint8_t>(TSyncEventKind::Content): {
      e.Kind = static_cast<TSyncEventKind>(kind);
      e.Clip = ReadKey(r);
      e.ClipType = r.U8();
      if (e.ClipType > 1) throw TBadBody{};
      e.Text = QString::fromUtf8(r.Bytes32(kSyncMaxTextBytes));
      e.ShortCutMask = r.U8();
      for (int32_t& s : e.ShortCuts) {
        s = r.I32();
        if (!ValidShortCut(s)) throw TBadBody{};
      }
      if (e.Kind == TSyncEventKind::Add ? e.ShortCutMask != 7 : (e.ShortCutMask != 0 || e.ShortCuts != std::array<int32_t, 3>{}))
        throw TBadBody{};
      const uint16_t count = r.U16();
      if (count == 0 || count > kSyncMaxPayloads) throw TBadBody{};
      for (uint16_t i = 0; i < count; ++i) {
        TSyncPayload p;
        p.Hash = r.Raw(32);
        p.Size = r.U64();
        if (p.Size > kSyncMaxPayloadSize) throw TBadBody{};
        e.Payloads.push_back(p);
      }
      return e;
    }
    case static_cast<uint8_t>(TSyncEventKind::Delete):
      e.Kind = TSyncEventKind::Delete;
      e.Clip = ReadKey(r);
      return e;
    case static_cast<uint8_t>(TSyncEventKind::Move):
      e.Kind = TSyncEventKind::Move;
      e.Clip = ReadKey(r);
      e.Position = r.Bytes16(kSyncMaxPositionBytes);
      // Positions never end in a zero byte (see SyncPositionBetween).
      if (e.Position.isEmpty() || e.Position.back() == '\0') throw TBadBody{};
      return e;
    case static_cast<uint8_t>(TSyncEventKind::ShortCuts):
      e.Kind = TSyncEventKind::ShortCuts;
      e.Clip = ReadKey(r);
      e.ShortCutMask = r.U8();
      if (e.ShortCutMask == 0 || e.ShortCutMask > 7) throw TBadBody{};
      for (int32_t& s : e.ShortCuts) {
        s = r.I32();
        if (!ValidShortCut(s)) throw TBadBody{};
      }
      // Values outside the mask are cleared, so they cannot be taken for a change: mask 2 keeps
      // only the entry at index 1.
      for (int i = 0; i < 3; ++i)
        if (!(e.ShortCutMask & (1 << i))) e.ShortCuts[static_cast<size_t>(i)] = 0;
      return e;
    case static_cast<uint8_t>(TSyncEventKind::Name):
      e.Kind = TSyncEventKind::Name;
      e.Name = QString::fromUtf8(r.Bytes16(kSyncMaxNameBytes));
      return e;
    // Not damage: ParseSyncLog steps over such a record without counting it.
    default: return std::nullopt;
  }
}

qsizetype FindMarker(const QByteArray& bytes, qsizetype from) {
  return bytes.indexOf(QByteArrayView(kMarker, 4), from);
}
}  // namespace

QString TSyncDeviceId::Hex() const {
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(Bytes.data()), 16).toHex());
}

std::optional<TSyncDeviceId> TSyncDeviceId::FromHex(const QString& text) {
  // Upper-case digits are refused, so an id has exactly one spelling and Hex gives back the text
  // it was read from. Device folders are found by that name.
  if (text.size() != 32) return std::nullopt;
  for (QChar c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return std::nullopt;
  const QByteArray b = QByteArray::fromHex(text.toLatin1());
  TSyncDeviceId id;
  std::memcpy(id.Bytes.data(), b.constData(), 16);
  return id;
}

TSyncDeviceId TSyncDeviceId::Random() {
  TSyncDeviceId id;
  std::array<quint32, 4> words;
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  std::memcpy(id.Bytes.data(), words.data(), 16);
  return id;
}

QByteArray EncodeSyncRecord(const TSyncEvent& event) {
  const QByteArray body = EncodeBody(event);
  TWriter w;
  w.Raw(QByteArray(kMarker, 4));
  w.U32(static_cast<uint32_t>(body.size()));
  w.Raw(body);
  w.Raw(Check(body.constData(), body.size()));
  return w.FOut;
}

// Each turn moves pos forward or leaves the loop. End is the offset up to which the bytes are
// dealt with; what follows may be a record still being written, so a reader can go on from End
// once more bytes are there.
TSyncLogRead ParseSyncLog(const QByteArray& bytes) {
  TSyncLogRead read;
  qsizetype pos = 0;
  const qsizetype size = bytes.size();
  while (pos < size) {
    if (size - pos < 4) break;  // may be the start of a marker still coming
    if (std::memcmp(bytes.constData() + pos, kMarker, 4) != 0) {
      // Damage: pass over to the next marker (or keep a torn tail).
      const qsizetype next = FindMarker(bytes, pos + 1);
      ++read.Damaged;
      // The last three bytes may be the start of a marker, so without a later one End stops before
      // them: at 97 for 100 bytes.
      pos = next < 0 ? size - 3 : next;
      read.End = pos;
      if (next < 0) break;
      continue;
    }
    if (size - pos < kHeaderSize) break;
    const uint32_t length = qFromLittleEndian<uint32_t>(bytes.constData() + pos + 4);
    // Tested before the length is used, or a damaged one would look like a huge record still
    // arriving.
    if (length > kSyncMaxRecordBody) {
      ++read.Damaged;
      const qsizetype next = FindMarker(bytes, pos + 1);
      pos = next < 0 ? std::max(pos + 1, size - 3) : next;
      read.End = pos;
      if (next < 0) break;
      continue;
    }
    const qsizetype whole = kHeaderSize + static_cast<qsizetype>(length) + kCheckSize;
    if (size - pos < whole) {
      // Torn or still arriving; but a later marker with a whole record
      // behind it means this one will never be completed.
      const qsizetype next = FindMarker(bytes, pos + 1);
      // End stays at the start of the incomplete record, which can then be read again when
      // complete, or cut off by AppendLog.
      if (next < 0) break;
      ++read.Damaged;
      pos = next;
      read.End = pos;
      continue;
    }
    const char* body = bytes.constData() + pos + kHeaderSize;
    if (std::memcmp(Check(body, length).constData(), body + length, kCheckSize) != 0) {
      ++read.Damaged;
      // The search starts right after this marker and not after the whole record, because the
      // length may be what is damaged and good records may lie inside the span.
      const qsizetype next = FindMarker(bytes, pos + 1);
      pos = next < 0 ? size : next;
      read.End = pos;
      continue;
    }
    try {
      if (std::optional<TSyncEvent> e = DecodeBody(body, length)) read.Events.push_back(std::move(*e));
    } catch (const TBadBody&) {
      ++read.Damaged;
    }
    // The check matched, so the length holds and the next record starts right behind, even when
    // the body was refused or of an unknown kind.
    pos += whole;
    read.End = pos;
  }
  return read;
}

QByteArray SyncPositionOfStamp(const TSyncStamp& stamp) {
  char b[13];
  // Big-endian, unlike the records, so that comparing the bytes from the left compares the wall
  // time first and then the counter.
  qToBigEndian(stamp.Wall, b);
  qToBigEndian(stamp.Counter, b + 8);
  b[12] = '\x80';  // never a zero byte at the end
  return QByteArray(b, sizeof b);
}

// Needs before to be the smaller fraction, as the loop ends only at a digit with room between the
// two. Between 10 and 20 (hex) the result is 18; between 10 and 11 there is no room, so 10 is
// copied and the next digit is halfway to the end, giving 10 80. Two empty arguments give 80.
QByteArray SyncPositionBetween(const QByteArray& before, const QByteArray& after) {
  // The bytes are digits of a fraction in base 256; a missing digit is 0
  // (before) or past the last one (an empty after: the end).
  QByteArray out;
  bool open = after.isEmpty();
  for (qsizetype i = 0;; ++i) {
    const int lo = i < before.size() ? static_cast<uint8_t>(before[i]) : 0;
    const int hi = open ? 256 : (i < after.size() ? static_cast<uint8_t>(after[i]) : 0);
    if (hi - lo > 1) {
      // hi is at least lo + 2 here, so the middle is above lo and at least 1: the result never
      // ends in a zero byte.
      out.append(static_cast<char>((lo + hi) / 2));
      return out;
    }
    // With no upper limit and lo at 255, hi - lo is 1 and the digit is copied, so after FF comes
    // FF 80.
    out.append(static_cast<char>(lo));
    if (hi - lo == 1) open = true;  // any digits after lo stay below after
  }
}
