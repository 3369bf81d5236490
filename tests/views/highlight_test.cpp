#include "core/views/highlight.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/name_fold.h"

namespace quarvel {
namespace {

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\u" + std::to_string(static_cast<int>(c));
    }
  }
  return out;
}

// The highlighted text with "[" and "]" around each marked range.
std::string Marked(std::u16string_view search, bool full_path, std::u16string_view text) {
  TFilters_AND filters;
  ParseFilters(search, filters, full_path);
  const HighlightTerms terms = BuildHighlightTerms(filters);
  std::u16string out;
  size_t done = 0;
  for (const TextRange& r : HighlightRanges(text, terms)) {
    out += text.substr(done, r.start - done);
    out += u"[";
    out += text.substr(r.start, r.length);
    out += u"]";
    done = r.start + r.length;
  }
  out += text.substr(done);
  return Utf8(out);
}

class HighlightTest : public ::testing::Test {
 protected:
  void SetUp() override { InitNameFoldTable("/nonexistent"); }
};

TEST_F(HighlightTest, MarksEachTermKindAsTheSearchMatchesIt) {
  struct Case {
    const char16_t* search;
    bool full_path;
    const char16_t* text;
    const char* marked;
  };
  const Case cases[] = {
      // Plain text: every occurrence, case and accents ignored.
      {u"doc", false, u"My DOC d\u00f3c.doc", "My [DOC] [d\\u243c].[doc]"},
      // Wildcards: the pieces around "*", each wherever it occurs; "?" marks nothing.
      {u"rep*.txt", false, u"report.txt", "[rep]ort[.txt]"},
      {u"*.txt", false, u"a.txt.txt", "a[.txt][.txt]"},
      {u"r?p*", false, u"report", "report"},
      // A regular expression marks its first match only.
      {u"/o+/", false, u"foo boo", "f[oo] boo"},
      // Negated terms are marked too; comparisons and kinds have no text to mark.
      {u"!tmp", false, u"tmp.log", "[tmp].log"},
      {u"s>10k =file dupcount>1", false, u"s10k file", "s10k file"},
      // Either separator finds either separator in a path.
      {u"\\temp\\", true, u"/home/temp/x", "/home[/temp/]x"},
      // Groups are searched from the last; a later overlapping match is not marked.
      {u"bcd abc", false, u"abcd", "[abc]d"},
      {u"ab|xy", false, u"abxy", "[ab][xy]"},
      // A match holding a right-to-left character is left as it is.
      {u"\u0627b", false, u"x\u0627b ab", "x\\u1575b ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.search));
    EXPECT_EQ(Marked(c.search, c.full_path, c.text), c.marked);
  }
}

TEST_F(HighlightTest, TagsWrapMatchesAndEscapeTheOpenCharacter) {
  TFilters_AND filters;
  ParseFilters(u"b", filters, false);
  const HighlightTerms terms = BuildHighlightTerms(filters);
  EXPECT_EQ(HighlightMatches(u"a<b", terms, false), u"a<<<B><color $ff3838>b<b><color>");
  EXPECT_EQ(HighlightMatches(u"b", terms, true), u"<B><color $ffbe70>b<b><color>");
  // The three tags together are 28 characters long.
  EXPECT_EQ(HighlightMatches(u"b", terms, false).size(), 28u + 1);
}

TEST_F(HighlightTest, TaggedTextSplitsIntoStyledRuns) {
  auto describe = [](std::u16string_view tagged) {
    std::string out;
    for (const TaggedRun& run : ParseTaggedText(tagged)) {
      out += "[" + Utf8(run.text);
      if (run.bold) out += " B";
      if (run.italic) out += " I";
      if (run.underline) out += " U";
      if (run.colour) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06x", *run.colour);
        out += std::string(" #") + hex;
      }
      if (!run.font_name.empty()) out += " font=" + Utf8(run.font_name);
      if (run.point_size) out += " pt=" + std::to_string(run.point_size);
      out += "]";
    }
    return out;
  };
  struct Case {
    const char16_t* tagged;
    const char* runs;
  };
  const Case cases[] = {
      {u"a<B><color $ff3838>b<b><color>c", "[a][b B #3838ff][c]"},
      {u"<<x", "[<x]"},
      {u"a<b", "[a<b]"},
      {u"<I><U>x<u><i>y", "[x I U][y]"},
      {u"<RED>r<Navy>n<ltgray>g<dkgray>d", "[r #ff0000][n #000080][g #c0c0c0][d #808080]"},
      {u"<color 255>r<color>n", "[r #ff0000][n]"},
      {u"<font Serif><14>x<what>y", "[x font=Serif pt=14][y font=Serif pt=14]"},
      {u"<>x", "[x]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.tagged));
    EXPECT_EQ(describe(c.tagged), c.runs);
  }
}

}  // namespace
}  // namespace quarvel
