// The translation function: every user-visible text and export header passes through it.
#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// Returns the active catalogue's translation of msgid (UTF-8 in and out), or msgid itself
// when the catalogue has none.
std::string _(std::string_view msgid);

}  // namespace quarvel
