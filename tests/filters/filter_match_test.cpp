#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <thread>

#include "filters/filter_tree.h"

namespace quarvel {
namespace {

using testing_filters::Utf8;

constexpr std::time_t kNoon15March2024 = 1710504000;

// C:
//   Windows (folder)             (size 5000)
//     notes.txt (folder)
//       inner.doc
//     Résumé.DOC          (2000 bytes, 4096 allocated, changed 2024-03-15 21:36 UTC,
//                          two further copies)
//   temp (folder)
//     a.txt               (empty)
//     README
// /home/ann
//   temp/
//     x.txt
class FilterMatchTest : public ::testing::Test {
 protected:
  FilterMatchTest() {
    r["C:"] = tree.Add(nullptr, u"C:", true, 7000);
    r["Windows"] = tree.Add(r["C:"], u"Windows", true, 5000);
    r["notes.txt"] = tree.Add(r["Windows"], u"notes.txt", true);
    r["inner.doc"] = tree.Add(r["notes.txt"], u"inner.doc", false, 100);
    r["Resume"] = tree.Add(r["Windows"], u"Résumé.DOC", false, 2000);
    r["Resume"]->AllocSize = 4096;
    r["Resume"]->SetSubFoldersTotals(r["Resume"]->SubFoldersTotSize(), 4096);
    r["Resume"]->ModifiedDate = 45366.9;
    dup_group.dupcount = 2;
    dup_group.dupfiles = {r["Resume"]};
    r["Resume"]->SetDupFiles(&dup_group);
    r["temp"] = tree.Add(r["C:"], u"temp", true);
    r["a.txt"] = tree.Add(r["temp"], u"a.txt", false, 0);
    r["README"] = tree.Add(r["temp"], u"README", false, 10);
    r["/home/ann"] = tree.Add(nullptr, u"/home/ann", true);
    r["ltemp"] = tree.Add(r["/home/ann"], u"temp", true);
    r["x.txt"] = tree.Add(r["ltemp"], u"x.txt", false, 1);
    r["noname"] = tree.files.NewRecord();
    r["noname"]->ParentMFTRec = r["temp"];
  }
  ~FilterMatchTest() override { r["Resume"]->SetDupFiles(nullptr); }

  testing_filters::TestTree tree;
  TDUPFILES dup_group;
  std::map<std::string, PMFT_RECORD> r;
};

struct MatchCase {
  std::u16string filter;
  bool full_path;
  const char* record;
  bool expected;
  bool sizes_known = true;
};

TEST_F(FilterMatchTest, Terms) {
  const MatchCase cases[] = {
      {u"", false, "a.txt", true},
      {u"", true, "noname", true},
      // Extensions: in full-path mode only the own name counts.
      {u"*.txt", false, "a.txt", true},
      {u"*.txt", false, "notes.txt", true},
      {u"*.txt", true, "notes.txt", true},
      {u"*.txt", true, "inner.doc", false},
      {u"*.TXT", false, "a.txt", true},
      {u"*.jpg *.png", false, "a.txt", false},
      {u"*.jpg|*.txt", false, "a.txt", true},
      {u"*.", false, "README", true},
      {u"*.", false, "a.txt", false},
      {u"*.", true, "README", true},
      {u"*.", true, "temp", true},
      // Plain terms: names, or any name on the way up in full-path mode.
      {u"notes", false, "inner.doc", false},
      {u"notes", true, "inner.doc", true},
      {u"C:", true, "README", true},
      {u"ann", true, "x.txt", true},
      {u"xyz", true, "x.txt", false},
      // Separators: a folder's path ends with one; '\' and '/' are the same in paths.
      {u"\\windows\\", true, "inner.doc", true},
      {u"\\windows\\", true, "Windows", true},
      {u"\\windows\\", false, "Windows", false},
      {u"\\temp\\", true, "x.txt", true},
      {u"temp/x", true, "x.txt", true},
      {u"ann\\temp", true, "x.txt", true},
      {u"c:/temp/", true, "a.txt", true},
      {u"\\temp\\", true, "inner.doc", false},
      {u"\\\\home", true, "x.txt", false},
      // Folding: case and Latin-1 accents, on both sides.
      {u"resume", false, "Resume", true},
      {u"RÉSUMÉ", false, "Resume", true},
      {u"é", false, "README", true},
      {u"ê", false, "README", true},
      // Wildcards cover the whole name, or the path below any folder in full-path mode.
      {u"r?adme", false, "README", true},
      {u"r*e", false, "README", true},
      {u"*ead", false, "README", false},
      {u"*ead*", false, "README", true},
      {u"win*", false, "inner.doc", false},
      {u"win*", true, "inner.doc", true},
      {u"inn?r", true, "inner.doc", true},
      {u"*", false, "C:", true},
      {u"*.*", false, "README", true},
      {u"*", false, "noname", false},
      {u"abc", false, "noname", false},
      // Regular expressions: case-insensitive, anywhere in the name or path.
      {u"/^r.*e$/", false, "README", true},
      {u"/^r.*e$/", true, "README", false},
      {u"/\\.doc$", false, "Resume", true},
      {u"/^c:\\\\temp\\\\$/", true, "temp", true},
      {u"/\"a b\"/", false, "a.txt", false},
      {u"/(/", false, "a.txt", false},
      {u"!/(/", false, "a.txt", true},
      // Kinds; folders-only is unknown while sizes are unknown.
      {u"=folder", false, "Windows", true},
      {u"=folder", false, "a.txt", false},
      {u"=folder", false, "a.txt", true, false},
      {u"=folder", true, "a.txt", false},
      {u"!=folder", false, "a.txt", true},
      {u"=file", true, "a.txt", true},
      {u"=file", false, "temp", false},
      {u"=dup", false, "Resume", true},
      {u"=dup", false, "a.txt", false},
      // Sizes: folders by their total, files by their own size.
      {u">1K", false, "Resume", true},
      {u">4K", true, "Windows", true},
      {u"<=10", false, "README", true},
      {u"=0", false, "a.txt", true},
      {u"=0", false, "README", false},
      {u">1G", false, "a.txt", false},
      {u">1G", false, "a.txt", true, false},
      {u"A>=4K", false, "Resume", true},
      {u"A>=4K", false, "README", false},
      {u"A>=4K", false, "README", true, false},
      // Lengths and duplicates.
      {u"NAMELEN=6", false, "README", true},
      {u"PATHLEN=10", true, "Windows", true},
      {u"PATHLEN=10", false, "Windows", true},
      {u"PATHLEN=3", false, "C:", true},
      {u"PATHLEN=9", false, "/home/ann", true},
      {u"PATHLEN=14", false, "ltemp", true},
      {u"DUPCOUNT>1", false, "Resume", true},
      {u"DUPCOUNT>1", false, "a.txt", false},
      {u"DUPCOUNT=0", false, "a.txt", true},
      {u"DUPSIZE=4000", false, "Resume", true},
      // Groups and negation.
      {u"*.txt temp", true, "a.txt", true},
      {u"*.txt temp", false, "a.txt", false},
      {u"!temp", true, "a.txt", false},
      {u"!temp", false, "a.txt", true},
      {u"!xyz|temp", false, "a.txt", true},
      {u"a.txt|!a.txt", false, "a.txt", true},
  };
  // Every case once with paths built per record and once through a path cache shared by
  // all cases, as FilterResults uses it.
  FilterPathCache cache;
  for (const MatchCase& c : cases) {
    TFilters_AND filters;
    ParseFilters(c.filter, filters, c.full_path, FilterEnvironment::At(kNoon15March2024, 0));
    for (FilterPathCache* paths : {static_cast<FilterPathCache*>(nullptr), &cache}) {
      EXPECT_EQ(MatchesFilters(r[c.record], filters, c.full_path, c.sizes_known, paths), c.expected)
          << Utf8(c.filter) << " on " << c.record << (c.full_path ? " (path)" : " (name)")
          << (c.sizes_known ? "" : " (sizes unknown)") << (paths ? " (cached paths)" : "");
    }
  }
}

TEST_F(FilterMatchTest, CachedPathsAreTheRecordPaths) {
  // Odd roots and names on top of the fixture's trees.
  PMFT_RECORD slash = tree.Add(nullptr, u"/", true);
  tree.Add(tree.Add(slash, u"etc", true), u"passwd", false);
  PMFT_RECORD share = tree.Add(nullptr, u"\\\\srv\\share", true);
  tree.Add(tree.Add(share, u"", true), u"x", false);
  PMFT_RECORD data = tree.Add(nullptr, u"D:\\Data", true);
  tree.Add(tree.Add(data, u"sub\\", true), u"y", true);
  FilterPathCache cache;
  for (int round = 0; round < 2; ++round) {
    for (PMFT_RECORD record : tree.files.FFileList) {
      for (bool trailing : {false, true}) {
        size_t length = 0;
        std::u16string expected = GetRecordPath(record, false, trailing);
        EXPECT_EQ(cache.FullPath(record, trailing, &length), expected) << Utf8(expected);
        EXPECT_EQ(length, GetRecordPath(record, false, false).size()) << Utf8(expected);
      }
      if (record->ParentMFTRec) {
        EXPECT_EQ(cache.AncestorPrefix(record), GetRecordPath(record, true, false));
      }
    }
    cache.Clear();
  }
}

TEST_F(FilterMatchTest, DatesUseTheLocalDay) {
  // Changed 2024-03-15 21:36 UTC: still the 15th at UTC, the 16th three hours east.
  struct Case {
    std::u16string filter;
    TDateTime offset;
    bool expected;
  };
  const Case cases[] = {
      {u"=2024-03-15", 0, true},
      {u">=2024-03-16", 0, false},
      {u">=2024-03-16", 0.125, true},
      {u"=TODAY", 0, true},
      {u"<TODAY-30", 0, false},
      {u">TODAY-1", 0, true},
      {u"=2024-03-15", -1.0, false},
      // Far dates and offsets: every dated record is after 1800 and before a day beyond
      // any calendar.
      {u">1800-01-01", 0, true},
      {u"<1800-01-01", 0, false},
      {u"<TODAY+99999999999", 0, true},
      {u">TODAY+99999999999", 0, false},
      {u">TODAY-99999999999999999999", 0, true},
  };
  for (const Case& c : cases) {
    TFilters_AND filters;
    ParseFilters(c.filter, filters, false, FilterEnvironment::At(kNoon15March2024, c.offset));
    EXPECT_EQ(MatchesFilters(r["Resume"], filters, false, true), c.expected)
        << Utf8(c.filter) << " offset " << c.offset;
  }
  // A record without date (0) or with a corrupt one never breaks the conversion.
  TFilters_AND filters;
  ParseFilters(u">2000-01-01", filters, false, FilterEnvironment::At(kNoon15March2024, 0));
  EXPECT_FALSE(MatchesFilters(r["a.txt"], filters, false, true));
  r["a.txt"]->ModifiedDate = 1e300;
  EXPECT_TRUE(MatchesFilters(r["a.txt"], filters, false, true));
  r["a.txt"]->ModifiedDate = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(MatchesFilters(r["a.txt"], filters, false, true));

  // Day numbers before 1899-12-30 are negative, the time of day still counting forwards.
  ParseFilters(u">1800-01-01", filters, false, FilterEnvironment::At(kNoon15March2024, 0));
  r["a.txt"]->ModifiedDate = -18109.5;  // 1850-06-01 12:00
  EXPECT_TRUE(MatchesFilters(r["a.txt"], filters, false, true));
  r["a.txt"]->ModifiedDate = -73046.25;  // 1700-01-01 06:00
  EXPECT_FALSE(MatchesFilters(r["a.txt"], filters, false, true));
}

TEST_F(FilterMatchTest, CatastrophicRegexEndsAsNoMatch) {
  std::u16string name(250, u'a');
  name.push_back(u'!');
  PMFT_RECORD hostile = tree.Add(r["temp"], name, false);
  TFilters_AND filters;
  ParseFilters(u"/(a+)+$/", filters, false);
  EXPECT_FALSE(MatchesFilters(hostile, filters, false, true));
  // A bar inside an expression is kept by quoting the expression.
  ParseFilters(u"/\"(a|aa)+!\"/", filters, true);
  EXPECT_TRUE(MatchesFilters(hostile, filters, true, true));
}

TEST_F(FilterMatchTest, RegexToleratesUnpairedSurrogates) {
  PMFT_RECORD odd = tree.Add(r["temp"], std::u16string(u"ab") + char16_t(0xD800) + u"cd", false);
  TFilters_AND filters;
  ParseFilters(u"/cd$/", filters, false);
  EXPECT_TRUE(MatchesFilters(odd, filters, false, true));
  ParseFilters(u"/b.c/", filters, false);
  EXPECT_FALSE(MatchesFilters(odd, filters, false, true));
}

TEST_F(FilterMatchTest, RegexSearchReportsTheFirstMatch) {
  auto regex = FilterRegex::Compile(u"[0-9]+");
  ASSERT_TRUE(regex);
  size_t pos = 99, len = 99;
  EXPECT_TRUE(regex->Search(u"ab12cd345", &pos, &len));
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(len, 2u);
  EXPECT_FALSE(regex->Search(std::u16string_view()));
  EXPECT_EQ(FilterRegex::Compile(u"a("), nullptr);
}

TEST_F(FilterMatchTest, FindFoldedAndWildcardMatch) {
  EXPECT_EQ(FindFolded(u"ab", u"xAbAB", 1), 2u);
  EXPECT_EQ(FindFolded(u"ab", u"xAbAB", 3), 4u);
  EXPECT_EQ(FindFolded(u"ab", u"xAbAB", 5), 0u);
  EXPECT_EQ(FindFolded(u"abc", u"ab", 1), 0u);
  EXPECT_EQ(FindFolded(u"", u"ab", 1), 0u);
  EXPECT_TRUE(WildcardMatch(u"*", u""));
  EXPECT_TRUE(WildcardMatch(u"a*b*c", u"AxxBxxC"));
  EXPECT_FALSE(WildcardMatch(u"a*b*c", u"AxxBxx"));
  EXPECT_TRUE(WildcardMatch(u"*a?", u"aaaab"));
  EXPECT_FALSE(WildcardMatch(u"?", u""));
  // A "*" in the text is an ordinary character.
  EXPECT_TRUE(WildcardMatch(u"*b", u"a*b"));
}

// One parsed filter, regular expression included, evaluated from several threads at once.
TEST_F(FilterMatchTest, SharedFilterAcrossThreads) {
  TFilters_AND filters;
  ParseFilters(u"\"/(readme|a\\.txt)$/\"|xyz !notes", filters, true);
  std::vector<PMFT_RECORD> records;
  for (auto& [key, record] : r) {
    if (record->HasName()) records.push_back(record);
  }
  std::vector<bool> expected;
  for (PMFT_RECORD record : records)
    expected.push_back(MatchesFilters(record, filters, true, true));
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 500; ++round) {
        for (size_t i = 0; i < records.size(); ++i) {
          if (MatchesFilters(records[i], filters, true, true) != expected[i]) ++mismatches;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_NE(std::count(expected.begin(), expected.end(), true), 0);
}

}  // namespace
}  // namespace quarvel
