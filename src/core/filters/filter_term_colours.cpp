/*
 * Finds which spans of filter text get the term colour, and whether text holds Arabic-script
 * characters. FilterTermRanges walks the text once and flips a quoted state at each double quote.
 * At an unquoted character it asks StartsTerm whether a term opens there, and the range then runs
 * to the next unquoted blank or to the end of the text.
 */
#include "core/filters/filter_term_colours.h"

#include <array>

namespace quarvel {

namespace {

bool IsOperator(char16_t c) {
  return c == u'!' || c == u'<' || c == u'=' || c == u'>';
}

// An operator at `at` followed by a character other than a blank.
bool OperatorWithValue(std::u16string_view text, size_t at) {
  return at + 1 < text.size() && IsOperator(text[at]) && text[at + 1] != u' ';
}

// Example: in "NAMELEN>20", NAMELEN is followed by ">" and then "2", so a term starts. "Apple"
// does not start one: after "A" comes "p", not an operator. "< 5" does not either, because a blank
// follows the operator.
bool StartsTerm(std::u16string_view text, size_t i) {
  const char16_t c = text[i];
  if ((IsOperator(c) || c == u'/') && i + 1 < text.size() && text[i + 1] != u' ') return true;
  static constexpr std::array<std::u16string_view, 8> kSubjects = {
      u"PATHLEN", u"NAMELEN", u"DUPSIZE", u"DUPCOUNT", u"A", u"a", u"S", u"s"};
  for (std::u16string_view subject : kSubjects) {
    if (text.substr(i).starts_with(subject) && OperatorWithValue(text, i + subject.size())) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<TextRange> FilterTermRanges(std::u16string_view text) {
  std::vector<TextRange> ranges;
  bool quoted = false;
  bool colouring = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // The quote only flips the state; it neither starts nor ends a range. A term that runs into
    // quotes keeps its colour across the blanks inside them.
    if (c == u'"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == u' ') {
      if (colouring) ranges.push_back({start, i - start});
      colouring = false;
    } else if (!colouring && StartsTerm(text, i)) {
      colouring = true;
      start = i;
    }
  }
  // A term still open at the end of the text runs to its last unit.
  if (colouring) ranges.push_back({start, text.size() - start});
  return ranges;
}

bool HasRightToLeftText(std::u16string_view text) {
  for (char16_t c : text) {
    if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
        (c >= 0xFB50 && c <= 0xFC3F) || (c >= 0xFE70 && c <= 0xFEFC)) {
      return true;
    }
  }
  return false;
}

}  // namespace quarvel
