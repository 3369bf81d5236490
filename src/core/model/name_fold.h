// Case- and accent-insensitive name folding shared by the engine and every name sort.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/record_name.h"

namespace quarvel {

// One folded UTF-16 unit per UTF-16 unit value. Written only at start-up
// (InitNameFoldTable) and while a live NTFS volume is opened (LoadNameFoldTable with the
// volume's $UpCase); read everywhere else without locking.
extern std::array<char16_t, 65536> NameFoldTable;

// Builds the table from `upcase.dat` in data_dir when that file is exactly 131072 bytes,
// else from the C library's upper-case mapping; then applies the Latin-1 post-processing.
void InitNameFoldTable(const std::string& data_dir);

// Replaces the table by an upper-case table of 65536 little-endian units (an NTFS $UpCase
// file or upcase.dat) and applies the Latin-1 post-processing.
void LoadNameFoldTable(const uint8_t* upcase_bytes, size_t length);

// Maps accented Latin-1 letters to their base letter and ASCII letters to lower case.
void PostProcessNameFoldTable();
void PostProcessNameFoldTable(std::array<char16_t, 65536>& table);

// A folding table built by the same rules from the system's upper-case mapping alone (never
// from upcase.dat or a volume's $UpCase), built on first use. Duplicate name keys and the file
// search use it so that their results do not depend on the last volume opened.
const std::array<char16_t, 65536>& SystemNameFoldTable();

inline char16_t FoldChar(char16_t c) {
  return NameFoldTable[c];
}

// Replaces every unit of s by its folded form.
void FoldString(std::u16string& s);

// Compares two names unit by unit after folding. Returns the difference of the first
// differing folded units; a name that is a prefix of the other compares as a NUL unit would.
int CompareFoldedNames(std::u16string_view a, std::u16string_view b);
// The same for record names, either storage; a null name (never read) sorts first and two
// null names are equal.
int CompareFoldedNames(RecordName a, RecordName b);
int CompareFoldedNames(RecordName a, std::u16string_view b);

// The tie-break of names equal after folding ("L" and "l"): -1, 0 or 1 by their UTF-16 code
// units, a prefix first, so that such names keep one order whatever order they were read in.
// nullptr sorts first, as above.
inline int CompareNameUnits(std::u16string_view a, std::u16string_view b) {
  const int r = a.compare(b);
  return (r > 0) - (r < 0);
}
inline int CompareNameUnits(RecordName a, RecordName b) {
  if (a.IsNull() || b.IsNull()) return !a.IsNull() - !b.IsNull();
  return a.CompareUnits(b);
}

}  // namespace quarvel
