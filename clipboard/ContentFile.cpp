#include "clipboard/ContentFile.h"

#include <QBuffer>
#include <QString>
#include <QStringDecoder>
#include <QtEndian>

namespace {
// The file's numbers are little-endian, whatever the machine.
template <class T>
void PutLE(QByteArray& out, T value) {
  char raw[sizeof(T)];
  qToLittleEndian(value, raw);
  out.append(raw, sizeof raw);
}

// bytes holds exactly sizeof(T) bytes (ReadBytes makes sure).
template <class T>
T GetLE(const QByteArray& bytes) {
  return qFromLittleEndian<T>(bytes.constData());
}

// Stateless makes a sequence cut off at the end count as an error instead of being held for a next
// call. Decoding runs when the result becomes a QString, so hasError must be asked after that.
bool IsUtf8(const QByteArray& text) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString decoded = decoder.decode(text);
  return !decoder.hasError();
}

bool IsAscii(const QByteArray& text) {
  // Where char is signed, bytes from 0x80 up are negative; without the cast none of them would be
  // found.
  for (char c : text)
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  return true;
}
}  // namespace

void TContentWriter::WriteByte(uint8_t value) {
  const char c = static_cast<char>(value);
  WriteBytes(&c, 1);
}

void TContentWriter::WriteInteger(int32_t value) {
  QByteArray out;
  // The ranges are signed: 200 does not fit one byte and is stored as 03 C8 00, while -1 is 02 FF.
  if (value >= -128 && value <= 127) {
    out.append(static_cast<char>(kTagInt8));
    PutLE(out, static_cast<int8_t>(value));
  } else if (value >= -32768 && value <= 32767) {
    out.append(static_cast<char>(kTagInt16));
    PutLE(out, static_cast<int16_t>(value));
  } else {
    out.append(static_cast<char>(kTagInt32));
    PutLE(out, value);
  }
  WriteBytes(out.constData(), out.size());
}

void TContentWriter::WriteString(const QByteArray& name) {
  QByteArray out;
  // ASCII is valid UTF-8 too, so it is ruled out first to get the shorter tags. The bytes C3 A9
  // become 14 02 00 00 00 C3 A9.
  if (!IsAscii(name) && IsUtf8(name)) {
    // The locale's charset is UTF-8: the bytes are the UTF-8 form already.
    out.append(static_cast<char>(kTagUTF8String));
    PutLE(out, static_cast<uint32_t>(name.size()));
  } else if (name.size() < 256) {
    // ASCII, or X's Latin-1 bytes that are not UTF-8: stored one byte a
    // character, so that the same bytes, and so the same name, come back.
    out.append(static_cast<char>(kTagString));
    PutLE(out, static_cast<uint8_t>(name.size()));
  } else {
    out.append(static_cast<char>(kTagLString));
    PutLE(out, static_cast<uint32_t>(name.size()));
  }
  out.append(name);
  WriteBytes(out.constData(), out.size());
}

void TContentWriter::WriteBytes(const char* data, qint64 size) {
  qint64 done = 0;
  while (done < size) {
    // A device may take only part of the data, so the rest is offered again. Zero counts as
    // failure, or the loop would never end.
    const qint64 n = FOut.write(data + done, size - done);
    if (n <= 0) throw TContentError("content file cannot be written");
    done += n;
  }
}

void TContentReader::Need(qint64 size) const {
  // A stored length with its top bit set arrives here as a negative size.
  if (size < 0 || size > Left()) throw TContentError("content file ends early");
}

uint8_t TContentReader::ReadByte() {
  Need(1);
  char c = 0;
  if (!FIn.getChar(&c)) throw TContentError("content file ends early");
  return static_cast<uint8_t>(c);
}

uint8_t TContentReader::PeekByte() {
  Need(1);
  char c = 0;
  if (FIn.peek(&c, 1) != 1) throw TContentError("content file ends early");
  return static_cast<uint8_t>(c);
}

int32_t TContentReader::ReadInteger() {
  switch (ReadByte()) {
    case kTagInt8:
      return GetLE<int8_t>(ReadBytes(1));
    case kTagInt16:
      return GetLE<int16_t>(ReadBytes(2));
    case kTagInt32:
      return GetLE<int32_t>(ReadBytes(4));
    default:
      throw TContentError("content file holds an unknown integer tag");
  }
}

QByteArray TContentReader::ReadString() {
  switch (ReadByte()) {
    case kTagString:
      return ReadBytes(ReadByte());
    case kTagLString:
      return ReadBytes(GetLE<int32_t>(ReadBytes(4)));
    case kTagUTF8String:
      // UTF-8 is the locale's charset: the bytes are the name.
      return ReadBytes(GetLE<int32_t>(ReadBytes(4)));
    case kTagWString: {
      const int32_t count = GetLE<int32_t>(ReadBytes(4));
      // Halving the bytes left bounds the count before the string is allocated: with 5 bytes left,
      // 2 characters pass and 3 do not.
      if (count < 0 || count > Left() / 2) throw TContentError("content file ends early");
      const QByteArray raw = ReadBytes(qint64(count) * 2);
      QString text(count, Qt::Uninitialized);
      qFromLittleEndian<char16_t>(raw.constData(), count, text.data());
      return text.toLocal8Bit();
    }
    default:
      throw TContentError("content file holds an unknown string tag");
  }
}

QByteArray TContentReader::ReadBytes(qint64 size) {
  Need(size);
  QByteArray bytes = FIn.read(size);
  // Need trusts the device's size; a read can still deliver less.
  if (bytes.size() != size) throw TContentError("content file ends early");
  return bytes;
}

void TContentReader::SkipBytes(qint64 size) {
  Need(size);
  if (!FIn.seek(FIn.pos() + size)) throw TContentError("content file ends early");
}

qint64 TContentWriter::WritePayload(const TStoredPayload& payload) {
  switch (payload.Kind) {
    case TPayloadKind::Bytes: {
      WriteInteger(static_cast<int32_t>(payload.Bytes.size()));
      const qint64 offset = Position();
      WriteBytes(payload.Bytes.constData(), payload.Bytes.size());
      return offset;
    }
    case TPayloadKind::SameAs:
      WriteByte(kTagSameAs);
      WriteInteger(payload.Item);
      return -1;
    case TPayloadKind::Zstd:
      WriteByte(kTagZstd);
      WriteInteger(payload.Size);
      WriteInteger(static_cast<int32_t>(payload.Bytes.size()));
      WriteBytes(payload.Bytes.constData(), payload.Bytes.size());
      return -1;
    case TPayloadKind::PictureAs:
      WriteByte(kTagPictureAs);
      WriteInteger(payload.Item);
      WriteString(payload.Encoding);
      return -1;
  }
  throw TContentError("unknown payload kind");
}

TStoredPayload TContentReader::ReadPayload(bool kinds, qint64* stepped) {
  TStoredPayload payload;
  const auto stored = [&](qint64 size) {
    if (stepped) {
      SkipBytes(size);
      *stepped = size;
    } else {
      payload.Bytes = ReadBytes(size);
    }
  };
  if (stepped) *stepped = 0;
  const uint8_t tag = PeekByte();
  if (!kinds || tag == kTagInt8 || tag == kTagInt16 || tag == kTagInt32) {
    const int32_t size = ReadInteger();
    if (size < 0) throw TContentError("negative format size");
    stored(size);
    return payload;
  }
  ReadByte();
  switch (tag) {
    case kTagSameAs:
      payload.Kind = TPayloadKind::SameAs;
      payload.Item = ReadInteger();
      break;
    case kTagZstd: {
      payload.Kind = TPayloadKind::Zstd;
      payload.Size = ReadInteger();
      const int32_t frame = ReadInteger();
      if (payload.Size <= 0 || frame < 0) throw TContentError("impossible compressed size");
      stored(frame);
      break;
    }
    case kTagPictureAs:
      payload.Kind = TPayloadKind::PictureAs;
      payload.Item = ReadInteger();
      payload.Encoding = ReadString();
      break;
    default:
      throw TContentError("content file holds an unknown size tag");
  }
  return payload;
}

namespace {
// Marks the table and its layout: a later layout takes another marker.
const QByteArray kReplyTypesMarker = "pavlon reply types 1";
}  // namespace

QByteArray EncodeReplyTypes(const std::vector<TReplyType>& types) {
  QByteArray bytes;
  // The buffer writes straight into bytes, which is therefore complete once the last value is
  // written.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  TContentWriter writer(buffer);
  writer.WriteString(kReplyTypesMarker);
  writer.WriteInteger(static_cast<int32_t>(types.size()));
  for (const TReplyType& t : types) {
    writer.WriteInteger(t.Type);
    writer.WriteString(t.Name);
    writer.WriteInteger(t.Unit);
  }
  return bytes;
}

std::optional<std::vector<TReplyType>> DecodeReplyTypes(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  TContentReader reader(buffer);
  try {
    // Data that starts with no string tag throws here and ends as nullopt, like a wrong marker.
    if (reader.ReadString() != kReplyTypesMarker) return std::nullopt;
    const int32_t count = reader.ReadInteger();
    // Every entry takes at least six bytes.
    if (count < 0 || count > reader.Left() / 6) return std::nullopt;
    // The smallest entry is 02 00, 06 00, 02 08: type, empty name, unit. So 60 bytes left allow at
    // most 10 entries, and a damaged count cannot ask for a huge vector.
    std::vector<TReplyType> types(static_cast<size_t>(count));
    for (TReplyType& t : types) {
      t.Type = reader.ReadInteger();
      t.Name = reader.ReadString();
      const int32_t unit = reader.ReadInteger();
      // Checked before the narrowing: 264 would otherwise turn into a valid 8.
      if (unit != 8 && unit != 16 && unit != 32) return std::nullopt;
      t.Unit = static_cast<uint8_t>(unit);
    }
    // Bytes after the last entry mean that this is some other data.
    if (reader.Left() != 0) return std::nullopt;
    return types;
  } catch (const TContentError&) {
    return std::nullopt;
  }
}
