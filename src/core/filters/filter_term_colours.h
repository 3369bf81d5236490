// Where the filter edit boxes show filter text in the term colour: from the start of a
// special term (negation, regular expression, comparison, kind) to the next blank outside
// double quotes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quarvel {

struct TextRange {
  size_t start = 0;   // in UTF-16 units
  size_t length = 0;  // in UTF-16 units
  bool operator==(const TextRange&) const = default;
};

// The ranges to colour, in order. Outside double quotes (a quote toggles the quoted state;
// inside quotes nothing switches) colouring starts at one of "!", "/", "<", "=", ">" followed
// by a character other than a blank, or at "PATHLEN", "NAMELEN", "DUPSIZE", "DUPCOUNT", "A",
// "a", "S" or "s" followed by one of "!", "<", "=", ">" and then a character other than a
// blank; it stops at the next blank.
std::vector<TextRange> FilterTermRanges(std::u16string_view text);

// Whether the text holds a character of the Arabic script blocks (U+0600..U+06FF,
// U+0750..U+077F, U+FB50..U+FC3F, U+FE70..U+FEFC): such text is left to the platform's
// bidirectional layout, uncoloured.
bool HasRightToLeftText(std::u16string_view text);

}  // namespace quarvel
