/*
 * Tests for looking up records by path, for marking whole subtrees deleted, for marking what a
 * removal report names, and for collecting each source's root. Most tests build the two-root
 * `Sources` fixture and check a found record by rebuilding its full path with `GetRecordPath`.
 * `FindRecordByPath` is compared case by case with a reused `RecordPathFinder`, which has to give
 * the same answers. Marked records stay in their folders' lists until `CalculateDirSizes`
 * recomputes the tree. After that recomputation, a finder's earlier index must not be used for
 * answers.
 */
#include "core/views/tree_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/record_tree.h"

namespace quarvel {
namespace {

using testing::RecordTree;

// Keeps the low byte of each UTF-16 code unit. This gives ASCII text back exactly, and every name
// in these tests is ASCII.
std::string Utf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

// Full paths in the vector's order, so the tests check both which records were marked and the
// order they were marked in.
std::vector<std::string> Paths(const std::vector<PMFT_RECORD>& records) {
  std::vector<std::string> out;
  for (PMFT_RECORD r : records) out.push_back(Utf8(GetRecordPath(r)));
  return out;
}

// /data with "A" and "a" side by side (a case-sensitive file system), a folder whose name
// differs from the one asked only in case, and a second root that shares /data's prefix.
struct Sources {
  // Each tree gets `Finish()` after all its entries are added and before its root goes into
  // `roots`.
  Sources() : data(u"/data"), database(u"/database") {
    upper = data.Folder(data.root, u"A");
    data.File(upper, u"x.bin", 10);
    lower = data.Folder(data.root, u"a");
    data.File(lower, u"y.bin", 20);
    docs = data.Folder(data.root, u"docs");
    note = data.File(docs, u"note.txt", 100);
    big = data.Folder(docs, u"big");
    // Three 1000-byte files plus note.txt's 100 bytes give docs a total of 3100, which the
    // deletion test asserts.
    for (auto name : {u"f1", u"f2", u"f3"}) data.File(big, name, 1000);
    PMFT_RECORD photos = data.Folder(data.root, u"Photos");
    img = data.File(photos, u"img.jpg", 5);
    // " lead" and "lead" side by side check that a leading blank is kept when it is part of a real
    // name. Trimming only helps when the name as given is not found.
    data.File(data.root, u" lead", 1);
    data.File(data.root, u"lead", 2);
    data.Finish();
    z = database.File(database.root, u"z", 7);
    database.Finish();
    // The order of `roots` is the order in which `FindRecordByPath` is given the sources.
    roots = {data.root, database.root};
  }
  RecordTree data;
  RecordTree database;
  std::vector<PMFT_RECORD> roots;
  PMFT_RECORD upper, lower, docs, note, big, img, z;
};

TEST(FindRecordByPath, NamesMatchExactlyFirstThenFoldedAndPrefixesStopAtSeparators) {
  Sources s;
  struct Case {
    const char16_t* path;
    const char* found;  // full path of the record found, nullptr for none
  } cases[] = {
      {u"/data", "/data"},
      {u"/data/docs/note.txt", "/data/docs/note.txt"},
      {u"/data/A/x.bin", "/data/A/x.bin"},  // "A" and "a" both exist: the exact one
      {u"/data/a/y.bin", "/data/a/y.bin"},
      {u"/data/photos/IMG.jpg", "/data/Photos/img.jpg"},  // no exact name: folded
      {u"/data/docs/", "/data/docs"},                     // trailing separator
      {u"/data//docs/big", "/data/docs/big"},
      {u"/database/z", "/database/z"},  // /data is no ancestor of /database
      {u"/data/nothing", nullptr},
      {u"/data/docs/note.txt/more", nullptr},
      {u"/Data/docs", nullptr},  // root paths below "/" match exactly
      {u"/dat", nullptr},
      {u"/databasez", nullptr},
      {u"", nullptr},
  };
  // One finder is kept across all cases, so answers it has cached from earlier cases are also
  // checked against the stateless lookup.
  RecordPathFinder finder;
  for (const Case& c : cases) {
    PMFT_RECORD found = FindRecordByPath(s.roots, c.path);
    EXPECT_EQ(found ? Utf8(GetRecordPath(found)) : "(none)", c.found ? c.found : "(none)")
        << Utf8(c.path);
    EXPECT_EQ(finder.Find(s.roots, c.path), found) << Utf8(c.path);
  }
  // An empty root list finds nothing.
  EXPECT_EQ(FindRecordByPath({}, u"/data"), nullptr);
  // A null entry among the roots is passed over rather than stopping the search.
  EXPECT_EQ(FindRecordByPath({nullptr, s.database.root}, u"/database/z"), s.z);
}

TEST(FindRecordByPath, WindowsStyleRootsUseBackslashesAndIgnoreCase) {
  RecordTree t(u"C:");
  PMFT_RECORD dir = t.Folder(t.root, u"Dir");
  PMFT_RECORD file = t.File(dir, u"f.txt", 1);
  t.Finish();
  // A drive-letter root accepts a trailing backslash. A forward slash does not separate names on
  // such a root, so the last lookup fails.
  EXPECT_EQ(FindRecordByPath({t.root}, u"C:\\"), t.root);
  EXPECT_EQ(FindRecordByPath({t.root}, u"c:\\dir\\F.TXT"), file);
  EXPECT_EQ(FindRecordByPath({t.root}, u"C:/Dir/f.txt"), nullptr);
}

// A folder long enough to be indexed: the same answers as a search of the list, and an index
// made before a recomputation is not trusted after it.
TEST(FindRecordByPath, LongFoldersAreIndexedAndReindexedAfterARecomputation) {
  RecordTree t(u"/w");
  PMFT_RECORD wide = t.Folder(t.root, u"wide");
  std::vector<PMFT_RECORD> files;
  for (int i = 0; i < 300; ++i) {
    std::u16string name = u"f";
    for (char c : std::to_string(i)) name.push_back(static_cast<char16_t>(c));
    files.push_back(t.File(wide, name, 1));
  }
  PMFT_RECORD upper = t.File(wide, u"Q", 1);
  PMFT_RECORD lower = t.File(wide, u"q", 1);
  PMFT_RECORD mixed = t.File(wide, u"Mixed", 1);
  t.Finish();
  // Guards the test's premise: 303 children reach the indexing threshold, so the lookups below go
  // through the index.
  ASSERT_GE(wide->Children->size(), RecordPathFinder::kIndexFrom);

  RecordPathFinder finder;
  EXPECT_EQ(finder.Find({t.root}, u"/w/wide/f150"), files[150]);
  // In the index too, an exact name wins over a case-folded one; "MIXED" then shows folding is
  // still used when there is no exact match.
  EXPECT_EQ(finder.Find({t.root}, u"/w/wide/q"), lower);
  EXPECT_EQ(finder.Find({t.root}, u"/w/wide/Q"), upper);
  EXPECT_EQ(finder.Find({t.root}, u"/w/wide/MIXED"), mixed);
  EXPECT_EQ(finder.Find({t.root}, u"/w/wide/f300"), nullptr);

  std::vector<PMFT_RECORD> deleted;
  MarkDeletedSubtree(files[150], deleted);
  // The recomputation drops f150 from its folder's list. Finding f151 afterwards shows the finder
  // rebuilt its index rather than keeping the old one.
  t.files.CalculateDirSizes(true, false, false, false, false);
  EXPECT_EQ(finder.Find({t.root}, u"/w/wide/f150"), nullptr);
  EXPECT_EQ(finder.Find({t.root}, u"/w/wide/f151"), files[151]);
}

TEST(MarkDeletedSubtree, MarksEverythingBelowOnceAndTheSizesDropAfterRecomputing) {
  Sources s;
  const uint64_t root_size = s.data.root->SubFoldersTotSize();
  const int32_t root_files = s.data.root->SubFoldersNumFiles();
  ASSERT_EQ(s.docs->SubFoldersTotSize(), 3100u);

  std::vector<PMFT_RECORD> deleted;
  // Six records: docs, big, f1, f2, f3 and note.txt.
  EXPECT_EQ(MarkDeletedSubtree(s.docs, deleted), 6u);
  // Depth-first in the Children lists' (name) order.
  EXPECT_EQ(Paths(deleted), (std::vector<std::string>{"/data/docs", "/data/docs/big",
                                                      "/data/docs/big/f1", "/data/docs/big/f2",
                                                      "/data/docs/big/f3", "/data/docs/note.txt"}));
  // Again: nothing new.
  EXPECT_EQ(MarkDeletedSubtree(s.docs, deleted), 0u);
  // The second call added nothing, so a record already marked is never appended twice.
  EXPECT_EQ(deleted.size(), 6u);

  s.data.files.CalculateDirSizes(true, false, false, false, false);
  EXPECT_EQ(s.data.root->SubFoldersTotSize(), root_size - 3100);
  // Only the four files count toward the file total; docs and big are folders.
  EXPECT_EQ(s.data.root->SubFoldersNumFiles(), root_files - 4);
}

TEST(MarkDeletedSubtree, GoesOnBelowARecordMarkedBefore) {
  Sources s;
  s.big->Deleted = true;  // marked alone, its files not yet
  std::vector<PMFT_RECORD> deleted;
  // big was already marked, so it is not appended. Its three files are still visited and marked,
  // which gives 5.
  EXPECT_EQ(MarkDeletedSubtree(s.docs, deleted), 5u);
  EXPECT_EQ(Paths(deleted),
            (std::vector<std::string>{"/data/docs", "/data/docs/big/f1", "/data/docs/big/f2",
                                      "/data/docs/big/f3", "/data/docs/note.txt"}));
}

TEST(MarkRemovedPath, MarksWhatTheReportNamesAndIgnoresTheRest) {
  struct Case {
    const char16_t* folder;
    const char16_t* name;
    bool marked;
    std::vector<std::string> deleted;
  } cases[] = {
      {u"/data/docs", u"note.txt", true, {"/data/docs/note.txt"}},
      {u"/data/docs/",
       u"big",
       true,
       {"/data/docs/big", "/data/docs/big/f1", "/data/docs/big/f2", "/data/docs/big/f3"}},
      {u"/data", u" lead", true, {"/data/ lead"}},  // a real name beginning with a blank
      {u"/data", u"lead ", true, {"/data/lead"}},   // no such name: trimmed
      {u"/data", u"a", true, {"/data/a", "/data/a/y.bin"}},
      {u"/data", u"   ", false, {}},
      {u"/data", u"", false, {}},
      {u"/data", u"nothing", false, {}},
      {u"/", u"data", false, {}},  // a scan root itself
      {u"/database", u"", false, {}},
      {u"/elsewhere", u"z", false, {}},
      {u"/data/docs/note.txt", u"x", false, {}},
  };
  for (const Case& c : cases) {
    Sources s;
    std::vector<PMFT_RECORD> deleted;
    // The return value says whether anything new was marked. `deleted` lists what was marked, in
    // visiting order.
    EXPECT_EQ(MarkRemovedPath(s.roots, c.folder, c.name, deleted), c.marked)
        << Utf8(c.folder) << " " << Utf8(c.name);
    EXPECT_EQ(Paths(deleted), c.deleted) << Utf8(c.folder) << " " << Utf8(c.name);
  }
}

TEST(MarkRemovedPath, ASecondReportAddsNothingAndNoRootsMarkNothing) {
  Sources s;
  RecordPathFinder finder;
  std::vector<PMFT_RECORD> deleted;
  // The finder is shared across reports, so the later calls may be answered from its cache.
  EXPECT_TRUE(MarkRemovedPath(s.roots, u"/data", u"docs", deleted, &finder));
  const size_t marked = deleted.size();
  EXPECT_FALSE(MarkRemovedPath(s.roots, u"/data", u"docs", deleted, &finder));
  EXPECT_FALSE(MarkRemovedPath(s.roots, u"/data/docs", u"note.txt", deleted, &finder));
  EXPECT_EQ(deleted.size(), marked);
  // After the refresh recomputed the sizes the item is gone from its folder's list.
  s.data.files.CalculateDirSizes(true, false, false, false, false);
  // The finder is reset after the recomputation, because its cached records may no longer be in
  // their folders' lists.
  finder.Reset();
  EXPECT_FALSE(MarkRemovedPath(s.roots, u"/data", u"docs", deleted, &finder));
  EXPECT_EQ(deleted.size(), marked);

  // With no roots nothing resolves, and "/data/A" stays unmarked.
  EXPECT_FALSE(MarkRemovedPath({}, u"/data", u"A", deleted));
  EXPECT_FALSE(s.upper->Deleted);
}

TEST(SourceRoots, GivesEachSourcesRootRecord) {
  Sources s;
  TNTFS_FILES empty;
  // A source whose file list is empty gives nullptr in its position, so the result lines up with
  // the input.
  EXPECT_EQ(SourceRoots({&s.data.files, &empty, &s.database.files}),
            (std::vector<PMFT_RECORD>{s.data.root, nullptr, s.database.root}));
}

}  // namespace
}  // namespace quarvel
