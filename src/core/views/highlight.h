// Search match highlighting of the file list: which parts of a name or path the search text
// matched, and the tagged text the list draws them from ("<B><color $ff3838>doc<b><color>").
//
// Tags are enclosed in "<" and ">"; a doubled "<<" is one literal "<", so any text can be
// carried (file names on Linux may hold "<"). The tag language is the one ParseTaggedText
// reads: B/I/U on, b/i/u off, colour names, "color $BBGGRR" or "color" to restore, "font NAME",
// a point size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/filters/filter.h"
#include "core/filters/filter_term_colours.h"

namespace quarvel {

// The terms to look for, derived once from a parsed search text.
struct HighlightTerms {
  // Regular expressions: each marks its first match.
  std::vector<std::shared_ptr<const FilterRegex>> regexes;
  // Plain terms, folded: each marks every occurrence.
  std::vector<std::u16string> plain;
};

// Groups from the last to the first, items in order: a regular expression contributes itself;
// every item contributes its text as a plain term, except that a wildcard item contributes the
// pieces around its "*" and nothing when it holds a "?". Comparison and kind items have no
// text and contribute nothing.
HighlightTerms BuildHighlightTerms(const TFilters_AND& filters);

// The ranges of text to highlight, ordered and not overlapping: first each expression's first
// match, then every occurrence of each plain term that overlaps nothing marked before. Plain
// terms are compared folded (case and accents ignored, '\' and '/' alike); a match holding a
// right-to-left character is left unmarked.
std::vector<TextRange> HighlightRanges(std::u16string_view text, const HighlightTerms& terms);

// The colour tag of a highlight: "<color $ff3838>" light, "<color $ffbe70>" dark.
std::u16string_view HighlightColourTag(bool dark);

// text with each range wrapped in "<B>" + colour tag ... "<b><color>" and every other "<"
// doubled.
std::u16string TagRanges(std::u16string_view text, const std::vector<TextRange>& ranges, bool dark);
// Literal text as tagged text: every "<" doubled.
std::u16string EscapeTaggedText(std::u16string_view text);

// HighlightRanges and TagRanges in one.
std::u16string HighlightMatches(std::u16string_view text, const HighlightTerms& terms, bool dark);

// A run of tagged text with the style in force.
struct TaggedRun {
  std::u16string text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<uint32_t> colour;  // 0x00RRGGBB; none: the colour drawing began with
  std::u16string font_name;        // empty: the font drawing began with
  int point_size = 0;              // 0: the size drawing began with
};

// Splits tagged text into runs. open followed by open is one literal open character; open
// with a close character further on is a tag; an open character without a close after it is
// literal. Tags: "B", "I", "U" on and "b", "i", "u" off (case matters); the sixteen standard
// colour names ("ltgray" = silver, "dkgray" = gray), any case; "color" + blank + number ("$"
// for hexadecimal, bytes blue, green, red from high to low); "color" alone restores; "font" +
// blank + name; a whole number 0 or more is a point size. Other tags are ignored. Runs
// without text are left out.
std::vector<TaggedRun> ParseTaggedText(std::u16string_view text, char16_t open = u'<',
                                       char16_t close = u'>');

}  // namespace quarvel
