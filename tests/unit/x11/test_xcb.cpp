/*
 * Checks that values are read from raw X payloads at any alignment and never past their end, and
 * that a missing server yields null pointers.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "platform/x11/Xcb.h"

namespace {

TEST(XcbPayload, ValuesAreCopiedFromAnyOffsetAndShortPayloadsGiveTheFallback) {
  // One byte in front makes every 32-bit value unaligned.
  const QByteArray raw = QByteArray::fromHex("ff" "01000000" "02000000" "0300");
  // Ten bytes remain: the values 1 and 2, then half of a third. Index 2 would need bytes 8 to 11,
  // so it gives the fallback 77.
  const QByteArray shifted = raw.mid(1);
  EXPECT_EQ(xcb::ValueAt<uint32_t>(raw.constData() + 1, 8, 0), 1u);
  EXPECT_EQ(xcb::ValueAt<uint32_t>(raw.constData() + 1, 8, 1), 2u);
  const struct {
    size_t Index;
    uint32_t Expected;
  } cases[] = {{0, 1}, {1, 2}, {2, 77}, {100, 77}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Index);
    EXPECT_EQ(xcb::ValueAt<uint32_t>(shifted, c.Index, 77), c.Expected) << "a partial value is not read";
  }
  EXPECT_EQ(xcb::ValueAt<uint32_t>(QByteArray(), 0), 0u);
  EXPECT_EQ(xcb::Values<uint32_t>(shifted), (std::vector<uint32_t>{1, 2})) << "the trailing half value is dropped";
  EXPECT_TRUE(xcb::Values<uint32_t>(QByteArray("abc")).empty());
}

TEST(XcbConnection, NoServerGivesNoConnection) {
  // An unset DISPLAY differs from an empty one, so the test notes which it was and restores
  // exactly that.
  const bool had = qEnvironmentVariableIsSet("DISPLAY");
  const QByteArray old = qgetenv("DISPLAY");
  qputenv("DISPLAY", ":65000");  // nothing listens there
  const xcb::TConnection c = xcb::OpenConnection();
  EXPECT_EQ(c.Connection, nullptr);
  EXPECT_EQ(c.Screen, nullptr);
  if (had) qputenv("DISPLAY", old);
  else qunsetenv("DISPLAY");
}
}  // namespace
