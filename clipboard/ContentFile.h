#pragma once
// The tagged values of a content file: integers of 1, 2 or 4 bytes and
// strings, little-endian, behind a tag byte each.
#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

inline constexpr uint8_t kContentListStart = 0x01;
inline constexpr uint8_t kContentListEnd = 0x00;
// The start of a list whose items may also be kept in the forms below. An
// older reader refuses such a file at its first byte, before it touches the
// clipboard; a file that needs none of them starts with 0x01 as before.
inline constexpr uint8_t kContentListStartKinds = 0x02;

enum : uint8_t {
  kTagInt8 = 0x02,
  kTagInt16 = 0x03,
  kTagInt32 = 0x04,
  kTagString = 0x06,      // 1-byte length
  kTagLString = 0x0C,     // 4-byte length
  kTagWString = 0x12,     // 4-byte count of UTF-16LE characters (read only)
  kTagUTF8String = 0x14,  // 4-byte count of UTF-8 bytes
  // In place of an item's size, in a list that starts with 0x02:
  kTagSameAs = 0x20,     // then the number of an earlier item with the same bytes
  kTagZstd = 0x21,       // then the data's size, the frame's size and the frame
  kTagPictureAs = 0x22,  // then the number of the item holding the PNG and an encoding name
};

// How an item's data are kept. Items are numbered from 0 in file order,
// every item counted.
enum class TPayloadKind : uint8_t { Bytes, SameAs, Zstd, PictureAs };
struct TStoredPayload {
  TPayloadKind Kind = TPayloadKind::Bytes;
  QByteArray Bytes;     // Bytes: the data; Zstd: the frame
  int32_t Size = 0;     // Zstd: how many bytes the frame holds
  int32_t Item = -1;    // SameAs, PictureAs: the other item
  QByteArray Encoding;  // PictureAs: "bmp" or "tiff"
  bool operator==(const TStoredPayload&) const = default;
};

// A content file that cannot be read or written: ends early, unknown tag,
// impossible size, device error.
class TContentError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class TContentWriter {
public:
  explicit TContentWriter(QIODevice& out) : FOut(out) {}
  void WriteByte(uint8_t value);
  // The shortest tag that holds the value.
  void WriteInteger(int32_t value);
  // A format name as its bytes: tag 0x06/0x0C when plain ASCII, 0x14 when
  // UTF-8 (the locale's charset), else one byte a character (0x06/0x0C) so
  // that the exact bytes come back.
  void WriteString(const QByteArray& name);
  void WriteBytes(const char* data, qint64 size);
  // An item's size and data, or the form that stands for them; the offset
  // of the data in the file when they are written as they are, else -1.
  qint64 WritePayload(const TStoredPayload& payload);
  // Bytes written to the device so far (where the next one goes).
  qint64 Position() const { return FOut.pos(); }

private:
  QIODevice& FOut;
};

// Reads from a device of known size (a file or a buffer); every length is
// checked against the bytes left before anything is allocated.
class TContentReader {
public:
  // The device's size is taken once: a file's size costs a system call, and
  // a content file is replaced by rename, never changed while it is read.
  explicit TContentReader(QIODevice& in) : FIn(in), FSize(in.size()) {}
  uint8_t ReadByte();
  uint8_t PeekByte();
  int32_t ReadInteger();
  // The name in the locale's charset.
  QByteArray ReadString();
  QByteArray ReadBytes(qint64 size);
  void SkipBytes(qint64 size);
  // An item's size and data; with kinds, also the other forms (their data
  // are not resolved here). With stepped, the stored bytes (the data, or the
  // frame) are stepped over, not read, and *stepped gets their count: they
  // lie just before the position the reading ends at.
  TStoredPayload ReadPayload(bool kinds, qint64* stepped = nullptr);
  qint64 Left() const { return FSize - FIn.pos(); }

private:
  void Need(qint64 size) const;
  QIODevice& FIn;
  qint64 FSize;
};

// The reply type of each saved format, kept in the content file as an item
// of format 0 with no name (its data the table below), after the formats it
// describes. Readers of the plain format drop such an item, as they drop
// every item of format 0, so older files and older readers work as before.
struct TReplyType {
  int32_t Type = 0;  // the type's format number; only used when Name is empty
  QByteArray Name;   // the type's name; empty for predefined and unnamed types
  uint8_t Unit = 8;  // 8, 16 or 32 bits an item
  bool operator==(const TReplyType&) const = default;
};
// One entry a saved format, in file order.
QByteArray EncodeReplyTypes(const std::vector<TReplyType>& types);
// nullopt when data is not such a table (another item of format 0, damage).
std::optional<std::vector<TReplyType>> DecodeReplyTypes(const QByteArray& data);
