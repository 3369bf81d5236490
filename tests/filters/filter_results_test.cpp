#include <gtest/gtest.h>

#include "filters/filter_tree.h"

namespace quarvel {
namespace {

using testing_filters::Utf8;

// C:
//   Users (folder)
//     ann (folder)
//       photo.jpg   (3 MiB)
//       temp (folder)
//         cache.tmp
//     bob (folder)
//       notes.txt
//   temp (folder)
//     old.txt
class FilterResultsTest : public ::testing::Test {
 protected:
  FilterResultsTest() {
    root = tree.Add(nullptr, u"C:", true);
    users = tree.Add(root, u"Users", true);
    ann = tree.Add(users, u"ann", true);
    photo = tree.Add(ann, u"photo.jpg", false, 3 << 20);
    ann_temp = tree.Add(ann, u"temp", true);
    cache = tree.Add(ann_temp, u"cache.tmp", false, 10);
    bob = tree.Add(users, u"bob", true);
    notes = tree.Add(bob, u"notes.txt", false, 20);
    temp = tree.Add(root, u"temp", true);
    old = tree.Add(temp, u"old.txt", false, 30);
    // Orphan slots left by the scan are skipped.
    tree.files.FFileList.push_back(nullptr);
  }

  // The records left visible, in list order.
  std::string Visible() {
    std::string out;
    for (PMFT_RECORD record : tree.files.FFileList) {
      if (record == nullptr || record->Filtered) continue;
      if (!out.empty()) out += " ";
      out += Utf8(GetRecordPath(record));
    }
    return out;
  }

  void FilterAll(bool filtered) {
    for (PMFT_RECORD record : tree.files.FFileList) {
      if (record) record->Filtered = filtered;
    }
  }

  testing_filters::TestTree tree;
  PMFT_RECORD root, users, ann, photo, ann_temp, cache, bob, notes, temp, old;
};

TEST_F(FilterResultsTest, IncludeAndExclude) {
  struct Case {
    std::u16string include, exclude;
    bool full_path;
    std::string expected;
  };
  const std::string all =
      "C:\\ C:\\Users C:\\Users\\ann C:\\Users\\ann\\photo.jpg C:\\Users\\ann\\temp "
      "C:\\Users\\ann\\temp\\cache.tmp C:\\Users\\bob C:\\Users\\bob\\notes.txt C:\\temp "
      "C:\\temp\\old.txt";
  const Case cases[] = {
      {u"", u"", true, all},
      {u"  ", u" ", false, all},
      // Ancestors of what passes stay visible, nothing else.
      {u"*.txt", u"", false,
       "C:\\ C:\\Users C:\\Users\\bob C:\\Users\\bob\\notes.txt C:\\temp C:\\temp\\old.txt"},
      {u"photo", u"", true, "C:\\ C:\\Users C:\\Users\\ann C:\\Users\\ann\\photo.jpg"},
      {u">1M", u"", false, "C:\\ C:\\Users C:\\Users\\ann C:\\Users\\ann\\photo.jpg"},
      // By name, an excluded folder stays while something below it is visible...
      {u"", u"temp", false,
       "C:\\ C:\\Users C:\\Users\\ann C:\\Users\\ann\\photo.jpg C:\\Users\\ann\\temp "
       "C:\\Users\\ann\\temp\\cache.tmp C:\\Users\\bob C:\\Users\\bob\\notes.txt C:\\temp "
       "C:\\temp\\old.txt"},
      {u"", u"temp|*.tmp|old*", false,
       "C:\\ C:\\Users C:\\Users\\ann C:\\Users\\ann\\photo.jpg C:\\Users\\bob "
       "C:\\Users\\bob\\notes.txt"},
      // ...by path, a folder term takes everything below it.
      {u"", u"\\temp\\", true,
       "C:\\ C:\\Users C:\\Users\\ann C:\\Users\\ann\\photo.jpg C:\\Users\\bob "
       "C:\\Users\\bob\\notes.txt"},
      {u"*.txt", u"\\bob\\", true, "C:\\ C:\\temp C:\\temp\\old.txt"},
      // Size and folders-only terms cannot be judged before aggregation: they exclude all.
      {u"", u">1G", false, ""},
      {u"*.txt", u"=folder", true, ""},
      // Unknown counts as matching before the negation, so this excludes nothing.
      {u"", u"!=folder", false, all},
      {u"xyz", u"", true, ""},
  };
  for (const Case& c : cases) {
    FilterAll(true);
    FilterResults(tree.files, c.include, c.exclude, true, c.full_path, false);
    EXPECT_EQ(Visible(), c.expected)
        << "include '" << Utf8(c.include) << "' exclude '" << Utf8(c.exclude) << "'"
        << (c.full_path ? " (path)" : " (name)");
  }
}

TEST_F(FilterResultsTest, EmptyTextsChangeNothingUnlessForced) {
  FilterAll(false);
  photo->Filtered = true;
  FilterResults(tree.files, u" ", u"", false, true, false);
  EXPECT_TRUE(photo->Filtered);
  FilterResults(tree.files, u"", u"", true, true, false);
  EXPECT_FALSE(photo->Filtered);
}

TEST_F(FilterResultsTest, DeepChainsAreUnfilteredWholly) {
  // A visible record deep below a long chain of filtered folders, and a second one that
  // shares the upper part of the chain: both paths must end up visible.
  PMFT_RECORD parent = temp;
  std::vector<PMFT_RECORD> chain;
  for (int i = 0; i < 300; ++i) {
    parent = tree.Add(parent, u"d", true);
    chain.push_back(parent);
  }
  PMFT_RECORD deep = tree.Add(parent, u"deep.keep", false);
  PMFT_RECORD middle = tree.Add(chain[100], u"mid.keep", false);
  FilterResults(tree.files, u"*.keep", u"", false, false, false);
  EXPECT_FALSE(deep->Filtered);
  EXPECT_FALSE(middle->Filtered);
  for (PMFT_RECORD folder : chain) ASSERT_FALSE(folder->Filtered);
  EXPECT_FALSE(temp->Filtered);
  EXPECT_FALSE(root->Filtered);
  EXPECT_TRUE(old->Filtered);
  EXPECT_TRUE(users->Filtered);
}

}  // namespace
}  // namespace quarvel
