// Damaged index pages: wrong page types, impossible entry counts and child
// numbers are refused with engine errors, and the integrity check names each
// kind of broken order or link instead of crashing.
#include <gtest/gtest.h>

#include <functional>

#include "engine/storage/btree/QXLPageKeyRef.h"
#include "engine/storage/btree/QXLRecordKeyRef.h"
#include "tests/engine/storage/btree/BTreeTestUtil.h"
#include "tests/support/EngineErrors.h"

using namespace qxl;

namespace qxl::test {
namespace {

// Keys of 1001 bytes: four entries a page, so that a few hundred entries make
// a tree of several levels.
struct TBigKeyTree {
  static constexpr std::int32_t DataSize = 1000;
  TDiskGeometryPageManager PM;
  TQXLRecordKeyRef KeyRef;
  std::unique_ptr<TTestTree> Tree;

  TBigKeyTree() {
    TQXLKeyPartDef Def;
    Def.DataType = bftBytes;
    Def.DataSize = DataSize;
    Def.MaxIndexedSize = DataSize;
    KeyRef.AssignParts({&Def, 1}, nullptr);
    KeyRef.ReferenceSize = 6;
    Tree = std::make_unique<TTestTree>(PM, KeyRef);
    // 300 keys at four entries a page fill about 75 leaves, enough that the tree has at least
    // three levels, which the test asserts before damaging it.
    for (std::int32_t i = 0; i < 300; ++i) {
      const TBytes Key = KeyOf(i);
      const TQXLPageItemID Ref{i, 0};
      Tree->Insert(Key.data(), &Ref);
    }
  }
  // Returns a zero-filled key of DataSize + 1 bytes with byte 0 left at zero and five zero-padded
  // digits written from byte 1; the snprintf limit of 8 leaves room for the terminator. For
  // example, i = 42 gives "00042" at bytes 1..5. Zero padding makes byte order match numeric order
  // for 0..99999, so insertion order is key order and KeyOf(99999) is above every inserted key.
  static TBytes KeyOf(std::int32_t i) {
    TBytes Key(DataSize + 1, 0);
    std::snprintf(reinterpret_cast<char*>(Key.data()) + 1, 8, "%05u", static_cast<unsigned>(i) % 100000u);
    return Key;
  }
  // The first page of each level under the root, root first.
  std::vector<std::int32_t> LeftEdge() {
    // Follows child 0 from the root until a leaf, so back() is the leftmost leaf, [size-2] is its
    // parent and [size-3] its grandparent; the cases index the vector this way.
    std::vector<std::int32_t> Pages{Tree->RootNo};
    for (;;) {
      TQXLBTreePage Page = Tree->Page(Pages.back());
      if (Page.IsLeaf()) return Pages;
      Pages.push_back(Page.ChildPageNo(0));
    }
  }
};

// Each case damages a fresh tree in one way, expects Check to fail with that case's code, then
// runs searches and changes over the damage.
TEST(BTreeDamage, TheIntegrityCheckNamesEachDamage) {
  using TDamage = std::function<void(TBigKeyTree&, std::vector<std::int32_t>&)>;
  struct Case {
    const char* Name;
    TDamage Damage;
    std::int32_t Code;
  } Cases[] = {
      {"leaf order",
       [](TBigKeyTree& t, auto& e) {
         // The raw writes below are preceded by MarkDirty; the setter-based cases call no
         // MarkDirty.
         TQXLBTreePage Leaf = t.Tree->Page(e.back());
         Leaf.MarkDirty();
         // Swaps all EntrySize bytes of entries 0 and 1 of the leftmost leaf, so the greater key
         // now comes first.
         std::swap_ranges(Leaf.GetPKey(0), Leaf.GetPKey(0) + Leaf.EntrySize(), Leaf.GetPKey(1));
       },
       20028},
      {"left link",
       [](TBigKeyTree& t, auto& e) {
         // Child 1 of the leftmost leaf's parent is the leaf right of the leftmost; its left link
         // is pointed away from the leftmost leaf.
         const std::int32_t Second = t.Tree->Page(e[e.size() - 2]).ChildPageNo(1);
         t.Tree->Page(Second).SetLeftPageNo(5000);
       },
       20033},
      {"right link", [](TBigKeyTree& t, auto& e) { t.Tree->Page(e.back()).SetRightPageNo(5000); }, 20034},
      {"separator above the first entry of its child",
       [](TBigKeyTree& t, auto& e) {
         TQXLBTreePage Node = t.Tree->Page(e[e.size() - 2]);
         const TBytes High = TBigKeyTree::KeyOf(99999);
         // Separator 1 becomes the largest possible key, above every key in child 1.
         Node.UpdateKey(1, High.data());
       },
       20031},
      {"separator below the child before",
       [](TBigKeyTree& t, auto& e) {
         TQXLBTreePage Node = t.Tree->Page(e[e.size() - 2]);
         // The last separator becomes the smallest inserted key, below the keys of the child to
         // its left.
         Node.UpdateKey(Node.EntryCount() - 1, TBigKeyTree::KeyOf(0).data());
       },
       20030},
      {"circular child",
       [](TBigKeyTree& t, auto& e) {
         TQXLBTreePage Node = t.Tree->Page(e[e.size() - 2]);
         const std::int32_t Parent = e[e.size() - 3];
         Node.MarkDirty();
         // Child 0 of the parent now names the grandparent, a page above it on the same path, so a
         // descent would loop.
         std::memcpy(Node.GetPReference(0), &Parent, 4);
       },
       20032},
      {"entry count beyond the page", [](TBigKeyTree& t, auto& e) { t.Tree->Page(e.back()).SetEntryCount(60000); }, 20310},
      {"negative child",
       [](TBigKeyTree& t, auto& e) {
         const std::int32_t Bad = -7;
         TQXLBTreePage Node = t.Tree->Page(e[e.size() - 2]);
         Node.MarkDirty();
         // The child number is written as 4 raw bytes in native order, as the stored reference is
         // read back.
         std::memcpy(Node.GetPReference(0), &Bad, 4);
       },
       20310},
      {"child outside the file",
       [](TBigKeyTree& t, auto& e) {
         // 1 << 24 is 16777216, a page number far past the pages a 300-entry tree allocates.
         const std::int32_t Bad = 1 << 24;
         TQXLBTreePage Node = t.Tree->Page(e[e.size() - 2]);
         Node.MarkDirty();
         std::memcpy(Node.GetPReference(0), &Bad, 4);
       },
       10392},
      {"not a leaf and not a node",
       [](TBigKeyTree& t, auto& e) {
         TQXLBTreePage Leaf = t.Tree->Page(e.back());
         Leaf.MarkDirty();
         // Byte 1 of the raw page data is set to 7; per the case name the page is then neither
         // leaf nor node.
         Leaf.Page()->PageData()[1] = 7;
       },
       20310},
  };
  for (const Case& c : Cases) {
    // A fresh tree for each case keeps one damage from masking another.
    TBigKeyTree t;
    std::vector<std::int32_t> Edge = t.LeftEdge();
    ASSERT_GE(Edge.size(), 3u);
    c.Damage(t, Edge);
    EXPECT_EQ(NativeCodeOf([&] { t.Tree->Check(); }), c.Code) << c.Name;
    // Searches over the damage end in an error or an answer, never a crash.
    for (std::int32_t k : {0, 150, 299}) {
      const TBytes Key = TBigKeyTree::KeyOf(k);
      const TQXLPageItemID Ref{k, 0};
      TQXLKeyPath Path;
      NativeCodeOf([&] { t.Tree->Root().FindEntry(0, Key.data(), reinterpret_cast<const std::uint8_t*>(&Ref), Path); });
      NativeCodeOf([&] { t.Tree->Delete(Key.data(), &Ref); });
      NativeCodeOf([&] { t.Tree->Insert(Key.data(), &Ref); });
    }
  }
}

TEST(BTreeDamage, APageOfAnotherTypeIsNoIndexPage) {
  TDiskGeometryPageManager PM;
  // With no cache, the fetch below must read the page back from storage, not reuse the in-memory
  // copy.
  PM.SetCacheCapacity(0);  // read afresh, as from the file
  // The page is added with type 10, not an index page type; PutPage and ApplyChanges write it out
  // before the fetch.
  TQXLPage* Page = PM.AddPage(0, 10);
  const std::int32_t PageNo = Page->PageNo();
  PM.PutPage(Page);
  PM.ApplyChanges(0);
  TQXLPageKeyRef KeyRef;
  // Fetch is expected to refuse the page on its type alone.
  EXPECT_EQ(NativeCodeOf([&] { TQXLBTreePage::Fetch(&PM, &KeyRef, 0, PageNo); }), 20153);
}

}  // namespace
}  // namespace qxl::test
