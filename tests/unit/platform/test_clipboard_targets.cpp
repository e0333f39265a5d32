// The formats a capture must never ask for.
#include <gtest/gtest.h>

#include "platform/ClipboardTargets.h"

// Covers whole names, a MIME type in any case with or without parameters, and the
// windows_formatname parameter. The false rows are near misses: "Links", "INSERT" and the link
// source descriptor share their beginnings with refused names, so comparing prefixes would drop
// data that should be read.
TEST(ClipboardTargets, TargetsWithSideEffectsInTheOwnerAreOneList) {
  const struct {
    const char* Name;
    bool SideEffect;
  } cases[] = {
      {"DELETE", true},
      {"INSERT_SELECTION", true},
      {"INSERT_PROPERTY", true},
      {"application/x-openoffice-link;windows_formatname=\"Link\"", true},
      {"application/x-openoffice-link", true},
      {"Application/X-OpenOffice-Link ; x=1", true},
      {"Link", true},
      {"OwnerLink", true},
      {"ObjectLink", true},
      {"application/x-foo;windows_formatname=\"ObjectLink\"", true},
      // Descriptions of the copied range, and everyday data, are read.
      {"application/x-openoffice-linksrcdescriptor-xml;windows_formatname=\"Link Source Descriptor (XML)\"", false},
      {"application/x-openoffice-objectdescriptor-xml;windows_formatname=\"Star Object Descriptor (XML)\"", false},
      {"application/x-openoffice-embed-source-xml;windows_formatname=\"Star Embed Source (XML)\"", false},
      {"text/html", false},
      {"UTF8_STRING", false},
      {"TARGETS", false},
      {"Links", false},
      {"INSERT", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSideEffectTarget(c.Name), c.SideEffect) << c.Name;
}

// What a restored clip offers, by session: its own formats, then the text
// targets that session's programs ask for.
TEST(ClipboardTargets, ARestoredClipOffersTheSessionsTextTargets) {
  using E = TTextEncoding;
  const TSessionType X = TSessionType::X11, W = TSessionType::Wayland;
  // Each wanted target is a name, the index in Names of the format whose bytes it serves, and,
  // where a third value stands, the charset to convert to. In the first row UTF8_STRING and TEXT
  // hand out format 0 as it is, while STRING converts it to Latin-1.
  const struct {
    const char* What;
    // X11 gets the missing ones of UTF8_STRING, STRING and TEXT. Wayland gets
    // text/plain;charset=utf-8, and only when the clip has an X11 text target but no text MIME
    // type.
    TSessionType Session;
    QList<QByteArray> Names;
    // Compared as a whole list, so order counts: the clip's own formats first, the added targets
    // after them.
    QList<TRestoreTarget> Want;
  } cases[] = {
      {"GTK 4 text on X11", X, {"text/plain;charset=utf-8", "text/plain"},
       {{"text/plain;charset=utf-8", 0}, {"text/plain", 1}, {"UTF8_STRING", 0}, {"STRING", 0, E::Latin1},
        {"TEXT", 0}}},
      {"UTF-8 preferred over an earlier other charset", X, {"text/plain;charset=ISO-8859-1", "text/plain;charset=UTF-8"},
       {{"text/plain;charset=ISO-8859-1", 0}, {"text/plain;charset=UTF-8", 1}, {"UTF8_STRING", 1},
        {"STRING", 1, E::Latin1}, {"TEXT", 1}}},
      {"only a charset that needs converting", X, {"text/html", "text/plain;charset=utf-16"},
       {{"text/html", 0}, {"text/plain;charset=utf-16", 1}, {"UTF8_STRING", 1, E::Utf8}, {"STRING", 1, E::Latin1},
        {"TEXT", 1, E::Utf8}}},
      {"an X11 clip keeps its own targets", X, {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"},
       {{"UTF8_STRING", 0}, {"STRING", 1}, {"TEXT", 2}, {"text/plain;charset=utf-8", 3}}},
      {"a charset nobody reads adds nothing", X, {"text/plain;charset=x-unknown"}, {{"text/plain;charset=x-unknown", 0}}},
      {"no text, nothing added", X, {"image/png", "text/html"}, {{"image/png", 0}, {"text/html", 1}}},
      {"duplicates and empty names once", X, {"image/png", "", "image/png"}, {{"image/png", 0}}},
      {"X11 text on Wayland", W, {"TARGETS", "UTF8_STRING", "STRING"},
       {{"TARGETS", 0}, {"UTF8_STRING", 1}, {"STRING", 2}, {"text/plain;charset=utf-8", 1}}},
      {"only STRING on Wayland", W, {"STRING"}, {{"STRING", 0}, {"text/plain;charset=utf-8", 0, E::Utf8}}},
      {"Wayland text in any case is kept alone", W, {"UTF8_STRING", "text/plain;charset=UTF-8"},
       {{"UTF8_STRING", 0}, {"text/plain;charset=UTF-8", 1}}},
      {"text MIME types add nothing on Wayland", W, {"text/plain"}, {{"text/plain", 0}}},
  };
  // The second row traced: ISO-8859-1 comes first in Names, yet the added targets all point at 1,
  // the UTF-8 format, so that only STRING needs converting.
  for (const auto& c : cases) EXPECT_EQ(RestoreTargets(c.Session, c.Names), c.Want) << c.What;
}

// The program's bytes go out as they are; only a charset that differs from
// the target's is converted.
TEST(ClipboardTargets, RestoredTextIsConvertedOnlyWhereTheCharsetDemands) {
  // In Latin-1 the é becomes the single byte E9, and each character without a place there becomes
  // one question mark: two for 클립 and one for the emoji, although that takes two UTF-16 units.
  const QByteArray utf8 = QString::fromUtf8("café 클립 😀").toUtf8();
  const struct {
    const char* What;
    TRestoreTarget Target;
    // SourceName tells the charset Data is in, and the target's encoding the one wanted. Data with
    // zero bytes is built with an explicit length, since a plain literal would end at the first
    // zero.
    QByteArray SourceName, Data, Want;
  } cases[] = {
      {"same bytes", {"UTF8_STRING", 0, TTextEncoding::Same}, "text/plain;charset=utf-8", QByteArray("a\0b", 3), QByteArray("a\0b", 3)},
      {"UTF-8 to Latin-1", {"STRING", 0, TTextEncoding::Latin1}, "text/plain;charset=utf-8", utf8, "caf\xe9 ?? ?"},
      {"Latin-1 to UTF-8", {"text/plain;charset=utf-8", 0, TTextEncoding::Utf8}, "STRING", "caf\xe9", "café"},
      {"UTF-16 to UTF-8", {"UTF8_STRING", 0, TTextEncoding::Utf8}, "text/plain;charset=utf-16le",
       QByteArray("h\0i\0", 4), "hi"},
      {"empty stays empty", {"STRING", 0, TTextEncoding::Latin1}, "text/plain", "", ""},
  };
  // The source is already chosen here: its name and bytes are passed directly, and the result is
  // compared byte for byte.
  for (const auto& c : cases) EXPECT_EQ(RestoreTargetBytes(c.Target, c.SourceName, c.Data), c.Want) << c.What;
}
