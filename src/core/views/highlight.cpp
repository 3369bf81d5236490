/*
 * Builds search terms from filter groups: regexes as they are, plus folded literal pieces taken
 * from plain or '*'-wildcard filter texts. It then finds non-overlapping match ranges in a text
 * and wraps each range in the tag language's bold and colour tags, doubling '<' in the text around
 * them. HighlightMatches chains these three steps. ParseTaggedText reads that tag language back
 * into styled runs, with ApplyTag turning each tag into changes of bold, italic, underline,
 * colour, font or size.
 */
#include "core/views/highlight.h"

#include <algorithm>
#include <cctype>

#include "core/model/name_fold.h"

namespace quarvel {

namespace {

constexpr std::u16string_view kBoldOn = u"<B>";
constexpr std::u16string_view kHighlightOff = u"<b><color>";

// Folded for highlighting: the system folding table (so the result does not depend on the
// last volume opened), and '\' taken as '/' as the full-path matcher does.
std::u16string FoldForHighlight(std::u16string_view text) {
  const auto& table = SystemNameFoldTable();
  // Each code unit maps to exactly one, so positions in the folded text are positions in the
  // original; HighlightRanges relies on this.
  std::u16string folded(text);
  for (char16_t& c : folded) {
    c = table[c];
    if (c == u'\\') c = u'/';
  }
  return folded;
}

bool Overlaps(const std::vector<TextRange>& ranges, size_t start, size_t length) {
  return std::any_of(ranges.begin(), ranges.end(), [&](const TextRange& r) {
    // Ranges are half-open: [2,5) and [5,7) touch without overlapping.
    return start < r.start + r.length && r.start < start + length;
  });
}

void AddPlain(std::u16string_view piece, HighlightTerms& terms) {
  // Empty pieces are dropped, which also keeps the find loop in HighlightRanges from stepping by
  // zero.
  if (!piece.empty()) terms.plain.push_back(FoldForHighlight(piece));
}

// Colour names of the tag language, as 0x00RRGGBB.
constexpr struct {
  std::string_view name;
  uint32_t rgb;
} kColourNames[] = {
    {"black", 0x000000},  {"maroon", 0x800000},  {"green", 0x008000}, {"olive", 0x808000},
    {"navy", 0x000080},   {"purple", 0x800080},  {"teal", 0x008080},  {"gray", 0x808080},
    {"silver", 0xC0C0C0}, {"red", 0xFF0000},     {"lime", 0x00FF00},  {"yellow", 0xFFFF00},
    {"blue", 0x0000FF},   {"fuchsia", 0xFF00FF}, {"aqua", 0x00FFFF},  {"ltgray", 0xC0C0C0},
    {"dkgray", 0x808080}, {"white", 0xFFFFFF},
};

std::string LowerAscii(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // Non-ASCII becomes DEL, so it matches no name or keyword while keeping one char per code
    // unit; offsets such as substr(6) then apply to tag and lower alike.
    out.push_back(c < 128 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '\x7f');
  }
  return out;
}

// A whole decimal number, or hexadecimal after "$"; false for anything else.
bool ReadNumber(std::u16string_view text, uint64_t& value) {
  int base = 10;
  if (!text.empty() && text.front() == u'$') {
    base = 16;
    text.remove_prefix(1);
  }
  // At most 16 digits, which fit in 64 bits in either base; "$" alone is rejected.
  if (text.empty() || text.size() > 16) return false;
  value = 0;
  for (char16_t c : text) {
    int digit;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (base == 16 && c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (base == 16 && c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      return false;
    }
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return true;
}

void ApplyTag(std::u16string_view tag, TaggedRun& style) {
  if (tag.empty()) return;
  // Single letters are case-sensitive: upper case switches a style on, lower case switches it off.
  if (tag.size() == 1) {
    switch (tag.front()) {
      case u'B':
        style.bold = true;
        return;
      case u'b':
        style.bold = false;
        return;
      case u'I':
        style.italic = true;
        return;
      case u'i':
        style.italic = false;
        return;
      case u'U':
        style.underline = true;
        return;
      case u'u':
        style.underline = false;
        return;
      default:
        break;
    }
  }
  // All other tags match case-insensitively, and an unknown tag changes nothing.
  const std::string lower = LowerAscii(tag);
  for (const auto& named : kColourNames) {
    if (lower == named.name) {
      style.colour = named.rgb;
      return;
    }
  }
  if (lower == "color") {
    style.colour.reset();
    return;
  }
  if (lower.starts_with("color ")) {
    uint64_t bgr = 0;
    if (ReadNumber(tag.substr(6), bgr)) {
      // The number is read as 0xBBGGRR and swapped to 0xRRGGBB: "color $0000FF" gives red,
      // 0xFF0000.
      const uint32_t blue = (bgr >> 16) & 0xFF, green = (bgr >> 8) & 0xFF, red = bgr & 0xFF;
      style.colour = (red << 16) | (green << 8) | blue;
    }
    return;
  }
  if (lower.starts_with("font ")) {
    style.font_name = std::u16string(tag.substr(5));
    return;
  }
  uint64_t size = 0;
  // A bare decimal sets the point size, capped at 1000; a "$" number is not taken as a size.
  if (tag.front() != u'$' && ReadNumber(tag, size)) {
    style.point_size = static_cast<int>(std::min<uint64_t>(size, 1000));
  }
}

}  // namespace

HighlightTerms BuildHighlightTerms(const TFilters_AND& filters) {
  HighlightTerms terms;
  // Later groups are walked first, so their terms come earlier in each list and win overlaps in
  // HighlightRanges.
  for (auto group = filters.rbegin(); group != filters.rend(); ++group) {
    for (const TFilterItem& item : *group) {
      // A regex is kept even when the item's text yields no plain terms.
      if (item.regex) terms.regexes.push_back(item.regex);
      const std::u16string_view text = item.filtertext;
      if (!item.wildcards) {
        AddPlain(text, terms);
        continue;
      }
      // Text containing '?' gives no plain terms; "a*bc*" gives "a" and "bc".
      if (text.find(u'?') != std::u16string_view::npos) continue;
      size_t start = 0;
      for (size_t star = text.find(u'*'); star != std::u16string_view::npos;
           star = text.find(u'*', start)) {
        AddPlain(text.substr(start, star - start), terms);
        start = star + 1;
      }
      AddPlain(text.substr(start), terms);
    }
  }
  return terms;
}

std::vector<TextRange> HighlightRanges(std::u16string_view text, const HighlightTerms& terms) {
  std::vector<TextRange> ranges;
  for (const auto& regex : terms.regexes) {
    size_t pos = 0, length = 0;
    // Each regex marks at most its first match, and only if that match overlaps no earlier range.
    // Regex ranges are placed before any plain term's.
    if (regex->Search(text, &pos, &length) && length > 0 && !Overlaps(ranges, pos, length)) {
      ranges.push_back({pos, length});
    }
  }
  if (!terms.plain.empty()) {
    const std::u16string folded = FoldForHighlight(text);
    for (const std::u16string& term : terms.plain) {
      for (size_t pos = folded.find(term); pos != std::u16string::npos;
           pos = folded.find(term, pos + term.size())) {
        if (Overlaps(ranges, pos, term.size())) continue;
        // Matches inside right-to-left text are left untagged.
        if (HasRightToLeftText(text.substr(pos, term.size()))) continue;
        ranges.push_back({pos, term.size()});
      }
    }
  }
  // TagRanges needs ranges in ascending order without overlaps; overlaps were already ruled out as
  // each range was added.
  std::sort(ranges.begin(), ranges.end(),
            [](const TextRange& a, const TextRange& b) { return a.start < b.start; });
  return ranges;
}

std::u16string_view HighlightColourTag(bool dark) {
  return dark ? u"<color $ffbe70>" : u"<color $ff3838>";
}

std::u16string EscapeTaggedText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    out.push_back(c);
    // The doubled '<' is read back by ParseTaggedText as one literal open character when open is
    // '<'.
    if (c == u'<') out.push_back(u'<');
  }
  return out;
}

std::u16string TagRanges(std::u16string_view text, const std::vector<TextRange>& ranges,
                         bool dark) {
  std::u16string out;
  // 28 is the tag text added per range: 3 for kBoldOn, 15 for the colour tag and 10 for
  // kHighlightOff.
  out.reserve(text.size() + ranges.size() * 28);
  size_t done = 0;
  for (const TextRange& range : ranges) {
    out += EscapeTaggedText(text.substr(done, range.start - done));
    out += kBoldOn;
    out += HighlightColourTag(dark);
    out += EscapeTaggedText(text.substr(range.start, range.length));
    // Ends bold and resets the colour to the default, not to any colour set before the match.
    out += kHighlightOff;
    done = range.start + range.length;
  }
  out += EscapeTaggedText(text.substr(done));
  return out;
}

std::u16string HighlightMatches(std::u16string_view text, const HighlightTerms& terms, bool dark) {
  return TagRanges(text, HighlightRanges(text, terms), dark);
}

std::vector<TaggedRun> ParseTaggedText(std::u16string_view text, char16_t open, char16_t close) {
  std::vector<TaggedRun> runs;
  TaggedRun current;
  // Empty runs are never emitted, so consecutive tags just accumulate their style changes.
  auto end_run = [&] {
    if (current.text.empty()) return;
    runs.push_back(current);
    current.text.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != open) {
      current.text.push_back(c);
      continue;
    }
    // A doubled open character stands for one literal open character.
    if (i + 1 < text.size() && text[i + 1] == open) {
      current.text.push_back(open);
      ++i;
      continue;
    }
    const size_t closing = text.find(close, i + 1);
    // An open character with no close after it stays as text.
    if (closing == std::u16string_view::npos) {
      current.text.push_back(open);
      continue;
    }
    // Text before the tag keeps the old style; the tag then changes current, and that style
    // carries on into the following runs.
    end_run();
    ApplyTag(text.substr(i + 1, closing - i - 1), current);
    i = closing;
  }
  end_run();
  return runs;
}

}  // namespace quarvel
