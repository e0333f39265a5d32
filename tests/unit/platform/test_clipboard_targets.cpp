// The formats a capture must never ask for.
#include <gtest/gtest.h>

#include "platform/ClipboardTargets.h"

TEST(ClipboardTargets, TargetsWithSideEffectsInTheOwnerAreOneList) {
  // The type is compared without regard to case and without its parameters, so
  // "Application/X-OpenOffice-Link ; x=1" matches. A windows_formatname can decide alone, as in
  // application/x-foo with "ObjectLink". Names must match whole: "Links" and "INSERT" are longer
  // or shorter than a listed name and stay readable.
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
  // EXPECT lets the remaining rows run after a mismatch, and the streamed name tells which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(IsSideEffectTarget(c.Name), c.SideEffect) << c.Name;
}
