// Which selection targets are data, and how saved targets are labelled when
// served again.
#include <gtest/gtest.h>

#include "platform/x11/X11Selection.h"

TEST(X11Selection, MetaTargetsAreNotData) {
  for (const char* name : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY"})
    EXPECT_TRUE(IsMetaTarget(name)) << name;
  for (const char* name : {"UTF8_STRING", "TEXT", "text/plain", "image/png", "x-special/gnome-copied-files", "TARGETS2", ""})
    EXPECT_FALSE(IsMetaTarget(name)) << name;
}

TEST(X11Selection, ServerHandlesAreSkipped) {
  for (uint32_t atom : {5u, 7u, 17u, 20u, 33u}) EXPECT_TRUE(IsHandleAtom(atom)) << atom;
  for (uint32_t atom : {0u, 4u, 19u, 31u, 68u, 300u}) EXPECT_FALSE(IsHandleAtom(atom)) << atom;
}

TEST(X11Selection, TextIsServedUnderAnEncodingType) {
  EXPECT_EQ(ServeTypeFor("TEXT", "plain"), TServeType::Utf8String);
  EXPECT_EQ(ServeTypeFor("TEXT", "caf\xc3\xa9"), TServeType::Utf8String);
  EXPECT_EQ(ServeTypeFor("TEXT", "\x1b-Acaf\xe9"), TServeType::CompoundText);
  EXPECT_EQ(ServeTypeFor("UTF8_STRING", "\xff"), TServeType::Target);
  EXPECT_EQ(ServeTypeFor("image/png", "\x89PNG"), TServeType::Target);
}
