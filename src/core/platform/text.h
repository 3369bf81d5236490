// Small text helpers for names, switches and file extensions (ASCII case only: file-name
// extensions, language codes and command words are ASCII).
#pragma once

#include <string_view>

namespace quarvel {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix);

}  // namespace quarvel
