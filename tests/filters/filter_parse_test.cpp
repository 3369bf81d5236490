/*
 * Checks that ParseFilters turns filter text into the expected groups and items. Describe and
 * DescribeItem turn a parsed TFilters_AND into a short string that each case compares against: one
 * parenthesis per AND group, " | " between OR items, and a subject, operator and value or flags
 * per item. The date cases pass FilterEnvironment::At at noon on 15 March 2024 so that TODAY is a
 * fixed day. Further tests cover where the decimal separator and today's date come from, reparsing
 * into the same object, quote-aware searching, compacting bars, spotting a folders-only term, and
 * random input that must still yield well-formed items.
 */
#include <gtest/gtest.h>

#include <random>

#include "filters/filter_tree.h"
#include "support/test_locale.h"

namespace quarvel {
namespace {

using testing_filters::Utf8;

// 2024-03-15 12:00 UTC; day number 45366.
constexpr std::time_t kNoon15March2024 = 1710504000;
// Day numbers count from 1899-12-30 as 0, as the "=1899-12-30" case shows, so "<TODAY-30" becomes
// D<45336.
constexpr int32_t kDay15March2024 = 45366;

// Slot 0 of both tables is "?" for "none". kSubjects is indexed by sizeoptype and kOps by sizeop,
// so the order of each table must match those enums.
std::string DescribeItem(const TFilterItem& item) {
  static const char* const kSubjects[] = {"?", "S", "A", "D", "NL", "PL", "DC", "DS"};
  static const char* const kOps[] = {"?", "=", ">", ">=", "<", "<="};
  std::string out = item.NOTFlag ? "!" : "";
  // An item with a comparison is printed as subject, operator and value, and nothing else is
  // shown. For example, ">1.5GB" prints as S>1610612736, which is 1.5 × 1024³.
  if (item.sizeop != kFilterOpNone) {
    out += kSubjects[item.sizeoptype];
    out += kOps[item.sizeop];
    // Date comparisons keep their day number in sodate rather than sizebytes, giving for example
    // D>=45322 for 2024-01-31.
    out += item.sizeoptype == kFilterSubjectDate ? std::to_string(item.sodate)
                                                 : std::to_string(item.sizebytes);
    return out;
  }
  // Only the first kind flag that is set is printed, checked in this order: folder, file,
  // duplicate.
  if (item.foldersonly) return out + "{folder}";
  if (item.filesonly) return out + "{file}";
  if (item.dupsonly) return out + "{dup}";
  // A regular expression prints only as "re", so cases can check that it compiled but not what
  // pattern it holds.
  if (item.regex) return out + "re";
  if (item.invalidregex) return out + "badre";
  out += Utf8(item.filtertext);
  // Flag letters always appear in the order W, E, N, B, as in "*.jpg[WE]" or "*.[WN]".
  std::string flags;
  if (item.wildcards) flags += 'W';
  if (item.fileextension) flags += 'E';
  if (item.FilterNoExtension) flags += 'N';
  if (item.backslash) flags += 'B';
  if (!flags.empty()) out += "[" + flags + "]";
  return out;
}

// "(item | item)(item)": one parenthesis per group.
std::string Describe(const TFilters_AND& filters) {
  std::string out;
  // With no groups the result is an empty string, which is what blank or garbage input is expected
  // to give.
  for (const TFilters_OR& group : filters) {
    out += "(";
    for (size_t i = 0; i < group.size(); ++i) {
      if (i) out += " | ";
      out += DescribeItem(group[i]);
    }
    out += ")";
  }
  return out;
}

class FilterParseTest : public ::testing::Test {
 protected:
  testing_filters::TestTree tree;  // loads the folding table
};

TEST_F(FilterParseTest, TermsAndGroups) {
  struct Case {
    std::u16string text;
    bool full_path;
    std::string expected;
  };
  // Stored text comes out folded to lower case with accents removed, so "Résumé" gives "resume"
  // and a quoted ">5K" stays the plain term ">5k".
  const Case cases[] = {
      // Groups, bars, blanks and quotes.
      {u"*.jpg *.png", false, "(*.jpg[WE])(*.png[WE])"},
      {u"*.jpg|*.png", false, "(*.jpg[WE] | *.png[WE])"},
      {u"a | b", false, "(a | b)"},
      {u"a  |  b   c", false, "(a | b)(c)"},
      {u"abc|", false, "(abc)"},
      {u"abc ", false, "(abc)"},
      {u"  ", false, ""},
      {u"", false, ""},
      {u"*.*", false, "(*[W])"},
      {u"*.* x", true, "(*[W])(x)"},
      {u"\"a b\" c", false, "(a b)(c)"},
      {u"\"a|b\"|c", false, "(a|b | c)"},
      {u"\"=folder\"", false, "(=folder)"},
      {u"\">5K\"", false, "(>5k)"},
      {u"!\"=folder\"", false, "(!{folder})"},
      {u"!\">5K\"", false, "(!S>5120)"},
      {u"\"!abc\"", false, "(!abc)"},
      {u"Résumé", false, "(resume)"},
      // Sizes, lengths, duplicates, kinds.
      {u">1.5GB", false, "(S>1610612736)"},
      {u"=0", false, "(S=0)"},
      {u"100", false, "(100)"},
      {u"A>=4K", false, "(A>=4096)"},
      {u"s<=10b", false, "(S<=10)"},
      {u">2t", false, "(S>2199023255552)"},
      {u"NAMELEN>100", false, "(NL>100)"},
      {u"pathlen<5", false, "(PL<5)"},
      {u"DUPCOUNT>1", false, "(DC>1)"},
      {u"dupsize>=1M", false, "(DS>=1048576)"},
      {u"=Folders =file =dups S=folder", false, "({folder})({file})({dup})({folder})"},
      {u"!=folder", false, "(!{folder})"},
      {u">-5", false, "(>-5)"},
      {u">99999999999999T", false, "(>99999999999999t)"},
      {u">1e3", false, "(S>1000)"},
      // Dates.
      {u">=2024-01-31", false, "(D>=45322)"},
      {u"<2024/02/29", false, "(D<45351)"},
      {u"<TODAY-30", false, "(D<45336)"},
      {u">today+7", false, "(D>45373)"},
      {u"<=TODAY", false, "(D<=45366)"},
      {u"<TODAY-x", false, "(D<45366)"},
      {u"TODAY+1", false, "(today+1)"},
      {u">1800-01-01", false, "(D>-36522)"},
      {u"=1899-12-30", false, "(D=0)"},
      {u">=0001-01-01+1", false, "(D>=-693592)"},
      {u">today+999999999", false, "(D>1000045365)"},
      {u"<TODAY+99999999999", false, "(D<2147483647)"},
      {u">TODAY-99999999999999999999", false, "(D>-2147483648)"},
      {u"<9999-12-31+2147483647", false, "(D<2147483647)"},
      {u">2024-13-01", false, "(>2024-13-01)"},
      {u">2023-02-29", false, "(>2023-02-29)"},
      {u">abc", false, "(>abc)"},
      // Wildcard preparation for full paths.
      {u"foo*", true, "(*foo*[W])"},
      {u"foo?bar", true, "(*foo?bar*[W])"},
      {u"a?c.txt", true, "(*a?c.txt[W])"},
      {u"foo*", false, "(foo*[W])"},
      {u"*.jpg", true, "(*.jpg[WE])"},
      {u"*.", true, "(*.[WN])"},
      {u"*.j*", false, "(*.j*[W])"},
      {u"\\temp\\", true, "(\\temp\\[B])"},
      {u"home/ann", true, "(home/ann[B])"},
      // Regular expressions, also with wildcard characters in full-path mode.
      {u"/ab.*c/", true, "(re)"},
      {u"/^a?b$", false, "(re)"},
      {u"\"/x/\"", false, "(re)"},
      {u"!/x/", false, "(!re)"},
      {u"/(unclosed/", false, "(badre)"},
      {u"/", false, "(re)"},
      // Garbage.
      {u"\"", false, ""},
      {u"\"\"", false, ""},
      {u"!", false, ""},
      {u"! \"\" | |", false, ""},
      {u"a \"\"", false, "(a)"},
      {u"\"abc def", false, "(abc def)"},
      {u"abc\"", false, "(abc\")"},
      {u"|||", false, ""},
      {u"=", false, "(=)"},
      {u"<>", false, "(<>)"},
  };
  const FilterEnvironment env = FilterEnvironment::At(kNoon15March2024, 0);
  // The clock and offset are fixed, so this assert catches any change in how the day is computed
  // before every date expectation below fails with it.
  ASSERT_EQ(env.today, kDay15March2024);
  for (const Case& c : cases) {
    TFilters_AND filters;
    ParseFilters(c.text, filters, c.full_path, env);
    EXPECT_EQ(Describe(filters), c.expected) << Utf8(c.text) << (c.full_path ? " (path)" : "");
  }
}

TEST_F(FilterParseTest, DecimalSeparatorFollowsTheEnvironment) {
  TFilters_AND filters;
  // With ',' as the separator, "1,5GB" becomes 1.5 GiB, while "1.5GB" is not a size and stays a
  // plain text term.
  ParseFilters(u">1,5GB >1.5GB", filters, false, FilterEnvironment::At(kNoon15March2024, 0, u','));
  EXPECT_EQ(Describe(filters), "(S>1610612736)(>1.5gb)");
  ParseFilters(u">1,5GB", filters, false, FilterEnvironment::At(kNoon15March2024, 0, u'.'));
  EXPECT_EQ(Describe(filters), "(>1,5gb)");

  // The program's environment takes the separator from the user's locale.
  std::string reason;
  // An empty name comes back, with reason filled in, when the locale cannot be generated, and the
  // test then stops here.
  const std::string german = test::GeneratedLocale("de_DE", reason);
  ASSERT_FALSE(german.empty()) << reason;
  // The German locale uses ',' as its decimal separator, so only "1,5K" becomes 1536 bytes. The
  // classic locale reverses this.
  ParseFilters(u">1,5K >1.5K", filters, false, FilterEnvironment::System(std::locale(german)));
  EXPECT_EQ(Describe(filters), "(S>1536)(>1.5k)");
  ParseFilters(u">1,5K >1.5K", filters, false, FilterEnvironment::System(std::locale::classic()));
  EXPECT_EQ(Describe(filters), "(>1,5k)(S>1536)");
}

TEST_F(FilterParseTest, TodayFollowsTheTimeZone) {
  // 23:00 UTC on 15 March is already 16 March two hours east of UTC.
  const std::time_t late = kNoon15March2024 + 11 * 3600;
  EXPECT_EQ(FilterEnvironment::At(late, 0).today, kDay15March2024);
  // The offset is given in days, so 2.0/24 is two hours, which moves 23:00 UTC past midnight.
  EXPECT_EQ(FilterEnvironment::At(late, 2.0 / 24).today, kDay15March2024 + 1);
  TFilters_AND filters;
  ParseFilters(u"=TODAY", filters, false, FilterEnvironment::At(late, 2.0 / 24));
  EXPECT_EQ(Describe(filters), "(D=45367)");
  // The offset is also stored on the filters, for comparing record dates in local days at match
  // time.
  EXPECT_DOUBLE_EQ(filters.LocalDayOffset, 2.0 / 24);
}

TEST_F(FilterParseTest, ReparsingReplacesTheOldContent) {
  TFilters_AND filters;
  // The second parse must drop all three groups of the first, the regular expression included,
  // rather than add to them.
  ParseFilters(u"a b /c/", filters, false);
  ParseFilters(u"d", filters, false);
  EXPECT_EQ(Describe(filters), "(d)");
  FreeFilters(filters);
  EXPECT_TRUE(filters.empty());
}

TEST_F(FilterParseTest, FindOutsideQuotes) {
  struct Case {
    char16_t ch;
    std::u16string text;
    size_t start, expected;
  };
  // Positions are 1-based and 0 means not found. For example, the blank in "a b" sits at index 1,
  // so 2 is returned. A blank inside an unclosed quote is not found, and neither is a quote
  // character itself.
  const Case cases[] = {
      {u' ', u"a b", 1, 2},   {u' ', u"\"a b\" c", 1, 6}, {u'|', u"\"|\"|", 1, 4},
      {u' ', u"a b c", 3, 4}, {u' ', u"a b", 4, 0},       {u' ', u"\"a b", 1, 0},
      {u'"', u"\"a\"", 1, 0}, {u' ', u"", 1, 0},          {u'x', u"x", 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindOutsideQuotes(c.ch, c.text, c.start), c.expected) << Utf8(c.text);
  }
}

TEST_F(FilterParseTest, CompactFilterBars) {
  // Blanks next to a bar are removed even inside quotes, while other blanks stay. The same cases
  // also run through the UTF-16 overload.
  const std::pair<std::string, std::string> cases[] = {
      {"a | b", "a|b"},   {"a |b", "a|b"},     {"a| b", "a|b"},
      {"a  |  b", "a|b"}, {"x | | y", "x||y"}, {"\"a | b\"", "\"a|b\""},
      {"a b", "a b"},     {"|", "|"},          {"", ""},
  };
  for (const auto& [in, expected] : cases) {
    EXPECT_EQ(CompactFilterBars(std::string_view(in)), expected) << in;
    // Widening byte by byte is enough here because every case is ASCII.
    std::u16string wide(in.begin(), in.end());
    EXPECT_EQ(Utf8(CompactFilterBars(std::u16string_view(wide))), expected) << in;
  }
}

TEST_F(FilterParseTest, FoldersOnlyFilterActive) {
  // Only an unquoted and unnegated =folder or =folders term counts, in any group, and the second
  // argument does not change any of these results.
  EXPECT_TRUE(FoldersOnlyFilterActive(u"=folder", true));
  EXPECT_TRUE(FoldersOnlyFilterActive(u"abc =folders|x", false));
  EXPECT_FALSE(FoldersOnlyFilterActive(u"!=folder", true));
  EXPECT_FALSE(FoldersOnlyFilterActive(u"\"=folder\"", true));
  EXPECT_FALSE(FoldersOnlyFilterActive(u"=file", true));
  EXPECT_FALSE(FoldersOnlyFilterActive(u"", true));
}

// Random text made of the language's own characters never makes the parser fail or emit an
// item that cannot be evaluated.
TEST_F(FilterParseTest, RandomTextParsesIntoConsistentItems) {
  // The alphabet covers operators, quotes, bars, size units, the letters of TODAY, accented
  // letters and regular-expression characters.
  const std::u16string alphabet = u"ab.*?|\"! /\\<>=0123456789KMGTBSAtodayéÉ-+(){}[]^$";
  // A fixed seed makes every run parse the same 2000 texts.
  std::mt19937 random(42);
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    size_t length = random() % 24;
    for (size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    TFilters_AND filters;
    ParseFilters(text, filters, round % 2 == 0);
    for (const TFilters_OR& group : filters) {
      // Each case checks these invariants: no group is empty, filtertextlength matches the text, a
      // subject only appears together with an operator, and an item is never both a valid and an
      // invalid regular expression.
      ASSERT_FALSE(group.empty()) << Utf8(text);
      for (const TFilterItem& item : group) {
        ASSERT_EQ(static_cast<size_t>(item.filtertextlength), item.filtertext.size());
        ASSERT_TRUE(item.sizeop != kFilterOpNone || item.sizeoptype == kFilterSubjectNone);
        ASSERT_FALSE(item.regex && item.invalidregex);
      }
    }
  }
}

}  // namespace
}  // namespace quarvel
