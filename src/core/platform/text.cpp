/*
 * Compares text with only ASCII letters folded to lower case; any other byte, UTF-8 included, must
 * match exactly, and the prefix and suffix checks compare a slice of equal length.
 */
#include "core/platform/text.h"

namespace quarvel {

namespace {

// A byte outside 'A'..'Z' passes unchanged.
char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Unequal lengths never match, which also keeps the index in range of b.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  // The length check runs first, so substr never reaches past text; an empty prefix always
  // matches.
  return text.size() >= prefix.size() &&
         EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace quarvel
