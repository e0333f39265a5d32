// WM_CLASS values as clients set them, right and wrong.
#include <gtest/gtest.h>

#include <random>

#include "platform/x11/X11FocusedWindow.h"

namespace {

// ParseWmClass splits the value at its NUL bytes: the first string is the instance, the second the
// class, and a missing one comes out empty.
TEST(WmClass, TakesWhatTheClientSet) {
  const struct {
    // Built with an explicit length, since a C string would stop at the first NUL; xterm and XTerm
    // with their two NULs make 12 bytes.
    QByteArray Value;
    const char* Instance;
    const char* Class;
  } cases[] = {
      {QByteArray("xterm\0XTerm\0", 12), "xterm", "XTerm"},
      {QByteArray("xterm\0XTerm", 11), "xterm", "XTerm"},                // no final NUL
      {QByteArray("xterm\0XTerm\0junk\0", 17), "xterm", "XTerm"},        // more than two strings
      {QByteArray("only", 4), "only", ""},                               // one string
      {QByteArray("\0Class\0", 7), "", "Class"},
      {QByteArray("\0\0", 2), "", ""},
      {QByteArray(), "", ""},
      {QByteArray("caf\xe9\0Caf\xe9\0", 10), "caf\xc3\xa9", "Caf\xc3\xa9"},  // Latin-1, as the protocol says
  };
  for (const auto& c : cases) {
    const TWindowClass names = ParseWmClass(c.Value);
    EXPECT_EQ(names.Instance, QString::fromUtf8(c.Instance)) << c.Value.toHex().toStdString();
    EXPECT_EQ(names.Class, QString::fromUtf8(c.Class)) << c.Value.toHex().toStdString();
  }
}

TEST(WmClass, RandomBytesGiveNamesWithoutNul) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(10);
  for (int i = 0; i < 5000; ++i) {
    QByteArray value(int(random() % 40), '\0');
    // At least a quarter of the bytes are NUL, so separators turn up in odd places.
    for (char& b : value) b = char(random() % 4 == 0 ? 0 : random() % 256);
    const TWindowClass names = ParseWmClass(value);
    EXPECT_FALSE(names.Instance.contains(QChar(0)));
    EXPECT_FALSE(names.Class.contains(QChar(0)));
    // Latin-1 gives one character for each byte, so the names cannot outgrow the value.
    EXPECT_LE(names.Instance.size() + names.Class.size(), value.size());
  }
}

}  // namespace
