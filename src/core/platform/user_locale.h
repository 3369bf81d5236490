// The user's number conventions (decimal point, thousands separator, digit grouping).
//
// They are read from the environment as the C library reads them (LC_ALL, then LC_NUMERIC,
// then LANG) into a std::locale that is handed to whoever formats or reads numbers. The
// process-wide C and C++ locales stay "C", so printf, strtod and the exports, which must
// write "." whatever the user's locale, are never affected.
#pragma once

#include <locale>
#include <string>

namespace quarvel {

// The locale named by the first of LC_ALL, LC_NUMERIC and LANG that is set and not empty;
// the classic "C" locale when none is, or when the named locale is not installed.
std::locale UserNumericLocale();

// A locale's numeric punctuation, the separators as UTF-8 text.
struct NumericPunctuation {
  std::string decimal_point;
  std::string thousands_sep;
  // Group sizes from the right, in the form of std::numpunct::grouping ("\3" groups by
  // thousands, "\3\2" as in India); empty when the locale groups no digits.
  std::string grouping;
};

NumericPunctuation NumericPunctuationOf(const std::locale& locale);

}  // namespace quarvel
