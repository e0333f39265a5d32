// Markup nested hundreds of thousands of levels deep, in a file someone
// handed Pavlon: nothing that reads, removes or saves it may take a stack
// frame per level.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>
#include <string>

#include "diag/OperationLog.h"
#include "store/PvClipListRec.h"
#include "store/XmlTree.h"
#include "store/umgrXML.h"
#include "tests/support/RecordingPlatform.h"
#include "tests/unit/store/StoreTestUtil.h"

namespace {

// Builds XML nested up to a million levels deep and puts it through the depth helpers and the clip
// store. The first test works on a bare pugixml tree; the others write clipdata.xml, load it
// through the XML manager, change and save it, then load it again. Depth is judged per clip: one
// that is too deep goes and its neighbours stay, while deep markup beside the clip element is
// kept. The manager is shared state, so it is freed before each reload to make the file be read
// anew.
std::string Nested(const char* name, size_t depth, const std::string& inside = "x") {
  std::string open, close;
  open.reserve(depth * (std::strlen(name) + 2));
  for (size_t i = 0; i < depth; ++i) open += std::string("<") + name + ">";
  for (size_t i = 0; i < depth; ++i) close += std::string("</") + name + ">";
  return open + inside + close;
}

std::string Repeated(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Text given as after lands beside Content, inside the same data element, so it deepens the clip
// without touching its text.
std::string Data(const std::string& content, const std::string& after = {}) {
  return "<data FileName=\"\" Type=\"0\" ShortCutCopy=\"0\" ShortCutCut=\"0\" ShortCutPaste=\"0\"><Content><![CDATA[" +
         content + "]]></Content>" + after + "</data>";
}

TEST(XmlTree, DepthIsCountedUpToTheLimitAndDeepTreesAreRemovedWithoutRecursion) {
  pugi::xml_document doc;
  const std::string text = "<r>" + Nested("a", 1000000) + "<b/>" + Nested("c", 3) + "</r>";
  ASSERT_TRUE(doc.load_buffer(text.data(), text.size()));
  pugi::xml_node root = doc.child("r");
  EXPECT_EQ(XmlSubtreeDepth(root.child("b"), 32), 1u);
  EXPECT_EQ(XmlSubtreeDepth(root.child("c"), 32), 4u);  // three elements and their text
  EXPECT_EQ(XmlSubtreeDepth(root.child("c"), 3), 4u);   // one past the limit says "deeper"
  EXPECT_EQ(XmlSubtreeDepth(root.child("a"), 32), 33u);
  // The root, a million elements and the innermost text: 1 + 1000000 + 1.
  EXPECT_EQ(XmlSubtreeDepth(root, 2000000), 1000002u);

  // The c branch is exactly 4 deep and stays, so the limit itself is still allowed.
  EXPECT_EQ(DropDeepChildren(root, 4), 1u);  // the million-deep one only
  EXPECT_FALSE(root.child("a"));
  EXPECT_TRUE(root.child("b"));
  EXPECT_TRUE(root.child("c"));
  RemoveXmlSubtree(root.child("c"));
  EXPECT_EQ(std::string(root.first_child().name()), "b");
  EXPECT_FALSE(root.first_child().next_sibling());
}

class DeepStore : public TPlatformTest {
protected:
  QString XmlPath() const { return DataFolder() + QStringLiteral("clipdata.xml"); }
  // Fetched at each use rather than held, because the tests free the manager between loads.
  TVMXMLManager& Store() { return *GetXMLManager(); }
  // Walks the nodes and a running index in step, as ReadClip takes a position rather than a node.
  std::vector<QString> Contents() {
    std::vector<QString> out;
    int i = 0;
    for (pugi::xml_node n = Store().FClipNode.first_child(); n; n = n.next_sibling(), ++i) {
      TPvClipListRec e;
      EXPECT_EQ(Store().ReadClip(e, i), 0);
      out.push_back(e.Content);
    }
    return out;
  }
  bool Logged(const QString& text) {
    for (int i = 0; i < GetOperationLog().RowCount(); ++i)
      if (GetOperationLog().Row(i).Message.contains(text)) return true;
    return false;
  }
};

TEST_F(DeepStore, AClipNestedDeeperThanTheStoreWritesIsDroppedAndItsNeighboursStay) {
  struct TCase {
    const char* What;
    std::string Clip;  // the element between "one" and "two, three"
    bool Kept;
  };
  // The limit is 32 levels, counting the data element and the innermost text. With 30 nested
  // elements a clip has 1 + 30 + 1 = 32 and is kept. Siblings add no depth, however many there
  // are.
  const TCase cases[] = {
      {"a Content of 200,000 elements", "<data><Content>" + Nested("x", 200000) + "</Content></data>", false},
      {"200,000 elements after a good Content", Data("deep", Nested("x", 200000)), false},
      {"a data element inside 200,000 others", Nested("data", 200000, Data("inner")), false},
      // data, 31 elements and their text: 33 levels.
      {"one level past the limit", Data("deep", Nested("x", 31)), false},
      {"at the limit", Data("edge", Nested("x", 30)), true},
      {"100,000 siblings, shallow", Data("wide", Repeated("<y/>", 100000)), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    WriteBytes(XmlPath(), QByteArray::fromStdString("<?xml version=\"1.0\" encoding=\"utf-8\"?><velmorant><clip>" + Data("one") +
                                                    c.Clip + Data("two") + Data("three") + "</clip></velmorant>"));
    FreeXMLManager();
    // The log is emptied too, or a line from an earlier row would satisfy Logged in this one.
    FreeOperationLog();
    ASSERT_EQ(Store().LoadXML(), 0);
    std::vector<QString> contents = Contents();
    // Three plain clips surround the one under test, so 4 means it was kept. The first and last
    // are checked by text to show that the drop took neither neighbour.
    EXPECT_EQ(contents.size(), c.Kept ? 4u : 3u);
    EXPECT_EQ(contents.front(), QStringLiteral("one"));
    EXPECT_EQ(contents.back(), QStringLiteral("three"));
    // The log must name the file exactly when a clip was dropped; a load that keeps everything
    // must not mention it.
    EXPECT_EQ(Logged(QStringLiteral("clipdata.xml")), !c.Kept);

    // Deleting every clip (the kept one included) and saving works, and the
    // saved file loads again to nothing.
    while (pugi::xml_node n = Store().FClipNode.first_child()) Store().RemoveClipElement(n);
    ASSERT_EQ(Store().SaveXML(), 0);
    FreeXMLManager();
    ASSERT_EQ(Store().LoadXML(), 0);
    EXPECT_TRUE(Contents().empty());
  }
}

// The deep element is a sibling of clip, not a child, so the limit on clips does not apply to it.
TEST_F(DeepStore, DeepMarkupOutsideTheClipsIsKeptThroughSaves) {
  const std::string deep = Nested("note", 200000);
  WriteBytes(XmlPath(), QByteArray::fromStdString("<?xml version=\"1.0\" encoding=\"utf-8\"?><velmorant>" + deep + "<clip>" +
                                                  Data("one") + "</clip></velmorant>"));
  ASSERT_EQ(Store().LoadXML(), 0);
  ASSERT_EQ(Contents().size(), 1u);
  TPvClipListRec added;
  added.Content = QStringLiteral("two");
  ASSERT_EQ(Store().WriteClip(added), 0);
  // WriteClip has already saved the file at this point. The search is for the exact bytes, so a
  // save that indented or reformatted the nested tags would fail here.
  EXPECT_TRUE(ReadBytes(XmlPath()).contains(QByteArray::fromStdString(deep)));
  FreeXMLManager();
  ASSERT_EQ(Store().LoadXML(), 0);
  EXPECT_EQ(Contents(), (std::vector<QString>{QStringLiteral("one"), QStringLiteral("two")}));
}

}  // namespace
