#include "core/filters/filter_term_colours.h"

#include <gtest/gtest.h>

#include <string>

namespace quarvel {
namespace {

// The coloured parts of a text marked with brackets, e.g. "abc [>1G] x".
std::u16string Marked(std::u16string_view text) {
  std::u16string out;
  size_t at = 0;
  for (const TextRange& r : FilterTermRanges(text)) {
    out += text.substr(at, r.start - at);
    out += u"[";
    out += text.substr(r.start, r.length);
    out += u"]";
    at = r.start + r.length;
  }
  out += text.substr(at);
  return out;
}

std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

TEST(FilterTermColours, MarksTermsUpToTheNextBlankOutsideQuotes) {
  struct Case {
    std::u16string_view text, marked;
  } cases[] = {
      {u"*.jpg", u"*.jpg"},
      {u">1G *.iso", u"[>1G] *.iso"},
      {u"!tmp|>=2024-01-01", u"[!tmp|>=2024-01-01]"},
      {u"/^a.*z$/ b", u"[/^a.*z$/] b"},
      {u"s<10K a>=1M", u"[s<10K] [a>=1M]"},
      {u"PATHLEN>200 NAMELEN<5 DUPCOUNT>=2 DUPSIZE>1M",
       u"[PATHLEN>200] [NAMELEN<5] [DUPCOUNT>=2] [DUPSIZE>1M]"},
      // Word subjects in lower case start at their last letter's operator only.
      {u"pathlen>9", u"pathlen[>9]"},
      // An operator needs a character other than a blank after it.
      {u"> 5", u"> 5"},
      {u"x >", u"x >"},
      {u"S< 5", u"S< 5"},
      {u"=folder", u"[=folder]"},
      // Inside quotes nothing switches: no start, and a blank does not end a term.
      {u"\"a>b\" c", u"\"a>b\" c"},
      {u">\"a b\" c", u"[>\"a b\"] c"},
      {u"\"unclosed >1", u"\"unclosed >1"},
      // Letters inside words are subjects too when an operator follows.
      {u"data>5", u"dat[a>5]"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Narrow(Marked(c.text)), Narrow(c.marked)) << Narrow(c.text);
  }
}

TEST(FilterTermColours, PositionsCountUtf16Units) {
  // A surrogate pair before the term shifts it by two units.
  const std::u16string text = u"\U0001F600 >1";
  EXPECT_EQ(FilterTermRanges(text), (std::vector<TextRange>{{3, 2}}));
}

TEST(FilterTermColours, RightToLeftText) {
  struct Case {
    std::u16string_view text;
    bool rtl;
  } cases[] = {
      {u"abc >1G", false}, {u"\u0627\u0644", true}, {u"x\u0750", true},       {u"\uFB50", true},
      {u"\uFEFC", true},   {u"\uFEFD", false},      {u"\u05D0\u05D1", false},  // Hebrew is outside
                                                                               // the listed blocks
  };
  for (const Case& c : cases) EXPECT_EQ(HasRightToLeftText(c.text), c.rtl) << Narrow(c.text);
}

}  // namespace
}  // namespace quarvel
