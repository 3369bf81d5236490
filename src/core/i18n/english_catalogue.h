// The English catalogue (resources/po/en.po compiled with msgfmt) built into the program, so
// that a binary moved or installed without its locale folder still speaks English.
#pragma once

#include <span>

namespace quarvel {

// The bytes of the English default.mo.
std::span<const unsigned char> EnglishCatalogue();

}  // namespace quarvel
