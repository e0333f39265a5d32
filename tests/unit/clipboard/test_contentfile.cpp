// The tagged values of the content file, byte for byte, and files that must
// be refused.
#include <gtest/gtest.h>

#include <QBuffer>

#include "clipboard/ContentFile.h"

namespace {
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

QByteArray EncodeInteger(int32_t value) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TContentWriter(buffer).WriteInteger(value);
  return buffer.data();
}

QByteArray EncodeString(const QByteArray& name) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  TContentWriter(buffer).WriteString(name);
  return buffer.data();
}

template <class F>
auto Decode(const QByteArray& bytes, F read) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TContentReader reader(buffer);
  return read(reader);
}
}  // namespace

TEST(ContentFile, IntegersTakeTheShortestTagAndReadBack) {
  const struct {
    int32_t Value;
    const char* Bytes;
  } cases[] = {
      {0, "0200"},           {1, "0201"},           {127, "027f"},         {-1, "02ff"},
      {-128, "0280"},        {128, "038000"},       {-129, "037fff"},      {32767, "03ff7f"},
      {-32768, "030080"},    {32768, "0400800000"}, {0xC001, "0401c00000"}, {-32769, "04ff7fffff"},
      {INT32_MAX, "04ffffff7f"}, {INT32_MIN, "0400000080"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeInteger(c.Value).toHex(), QByteArray(c.Bytes)) << c.Value;
    EXPECT_EQ(Decode(Hex(c.Bytes), [](TContentReader& r) { return r.ReadInteger(); }), c.Value) << c.Bytes;
  }
}

TEST(ContentFile, StringsAreTaggedByContentAndLength) {
  const QByteArray long300(300, 'x');
  const struct {
    QByteArray Name;
    QByteArray Bytes;
  } cases[] = {
      {"", Hex("0600")},
      {"text/html", Hex("0609") + "text/html"},
      {QByteArray(255, 'a'), Hex("06ff") + QByteArray(255, 'a')},
      {long300, Hex("0c2c010000") + long300},
      // The locale is UTF-8: a name with a byte of 0x80 or above is stored as UTF-8.
      {"caf\xc3\xa9", Hex("1405000000") + "caf\xc3\xa9"},
      // X names are Latin-1 bytes: what is not UTF-8 keeps its bytes, one a character.
      {"caf\xe9", Hex("0604") + "caf\xe9"},
      {"\xff\xfe" + QByteArray(298, 'n'), Hex("0c2c010000") + "\xff\xfe" + QByteArray(298, 'n')},
      {"\xc3(", Hex("0602") + "\xc3("},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeString(c.Name).toHex(), c.Bytes.toHex()) << c.Name.left(20).constData();
    EXPECT_EQ(Decode(c.Bytes, [](TContentReader& r) { return r.ReadString(); }), c.Name);
  }
  // The reader also takes UTF-16LE names.
  EXPECT_EQ(Decode(Hex("1204000000") + QByteArray("c\0a\0f\0\xe9\0", 8), [](TContentReader& r) { return r.ReadString(); }),
            QByteArray("caf\xc3\xa9"));
}

TEST(ContentFile, ReaderRefusesWhatIsNotThere) {
  const QByteArray badIntegers[] = {
      Hex(""),          // nothing at all
      Hex("03ff"),      // cut short
      Hex("0400"),      // cut short
      Hex("05000000"),  // unknown tag
      Hex("06"),        // a string tag where an integer belongs
  };
  for (const QByteArray& bytes : badIntegers)
    EXPECT_THROW(Decode(bytes, [](TContentReader& r) { return r.ReadInteger(); }), TContentError) << bytes.toHex().constData();

  const QByteArray badStrings[] = {
      Hex("0705"),          // unknown tag
      Hex("02"),            // an integer tag where a string belongs
      Hex("0605616263"),    // longer than the bytes left
      Hex("0cffffff7f61"),  // 2 GiB in a 6-byte file
      Hex("0cffffffff"),    // negative length
      Hex("12ffffff3f61"),  // a billion UTF-16 characters
      Hex("12ffffffff"),    // negative count
      Hex("14ffffff7f"),    // 2 GiB of UTF-8
  };
  for (const QByteArray& bytes : badStrings)
    EXPECT_THROW(Decode(bytes, [](TContentReader& r) { return r.ReadString(); }), TContentError) << bytes.toHex().constData();

  EXPECT_THROW(Decode(Hex("0102"), [](TContentReader& r) { return r.ReadBytes(3); }), TContentError);
  EXPECT_THROW(Decode(Hex("0102"), [](TContentReader& r) { return r.ReadBytes(-1); }), TContentError);
}
