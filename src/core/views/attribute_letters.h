// The attribute letters the views show for a record's DOSAttrib, in their display order:
// R read-only, H hidden, S system, A archive, D device, C compressed.
#pragma once

#include <cstdint>
#include <string>

#include "core/model/record.h"

namespace quarvel {

inline std::string AttributeLetters(uint32_t attributes) {
  constexpr struct {
    uint32_t bit;
    char letter;
  } kLetters[] = {{FILE_ATTRIBUTE_READONLY, 'R'},
                  {FILE_ATTRIBUTE_HIDDEN, 'H'},
                  {FILE_ATTRIBUTE_SYSTEM, 'S'},
                  {FILE_ATTRIBUTE_ARCHIVE, 'A'},
                  {0x40, 'D'},
                  {FILE_ATTRIBUTE_COMPRESSED, 'C'}};
  std::string letters;
  for (const auto& a : kLetters) {
    if (attributes & a.bit) letters.push_back(a.letter);
  }
  return letters;
}

}  // namespace quarvel
