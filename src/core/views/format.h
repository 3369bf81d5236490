// Size, count and percentage texts of the views, the status lines and the exports.
//
// Numbers are formatted with a NumberFormat (thousands and decimal separator) passed in, so
// the caller decides between the user's locale and a pinned format; fixed-decimals values
// are rounded half away from zero on their 15 significant digits (so 12.5 shows as 13 with
// no decimals and 0.285 as 0.29 with two).
#pragma once

#include <cstdint>
#include <locale>
#include <string>

namespace quarvel {

// The display unit chosen in the options menu.
enum class DisplayUnit { kDynamic, kBytes, kKB, kMB, kGB, kTB };

struct NumberFormat {
  std::string thousands_separator = ",";
  std::string decimal_separator = ".";
  // Group sizes from the right as std::numpunct::grouping gives them; the last one repeats.
  std::string grouping = "\3";

  // The separators and grouping of a locale's numeric category; where the locale groups no
  // digits (the "C" locale) "," and groups of three, as counts always show thousands.
  static NumberFormat FromLocale(const std::locale& locale);
  // FromLocale of the user's locale (LC_ALL, LC_NUMERIC, LANG), read anew at each call.
  static NumberFormat User();
};

struct SizeFormat {
  DisplayUnit unit = DisplayUnit::kDynamic;
  int decimals = 1;  // TreeDecimals, 0..4
  NumberFormat number;
};

// The stored "decimalplaces" value as used: 0..4, anything else 1.
int ClampTreeDecimals(int stored);

// The size text: the value in TB, GB, MB or KB (dynamic: the largest unit the value
// exceeds; fixed units always) with `decimals` decimals and grouping, a blank and the unit
// (translated); whole bytes with grouping and, in the dynamic unit, a blank and the translated
// "字节   "; "0" for zero in every unit.
std::string FormatSize(uint64_t bytes, const SizeFormat& format);

// "%1.0n": an integer with thousands separators.
std::string FormatCount(int64_t value, const NumberFormat& number);

// A change since an earlier scan: "+" or "−" (U+2212) before the size or count text of its
// magnitude; a zero change has no sign ("0").
std::string FormatSizeChange(int64_t bytes, const SizeFormat& format);
std::string FormatCountChange(int64_t value, const NumberFormat& number);

// A value with `decimals` fixed decimals, without grouping ("%1.Nf").
std::string FormatFixed(double value, int decimals, const NumberFormat& number);
// A value with `decimals` fixed decimals and thousands separators ("%1.Nn").
std::string FormatFixedGrouped(double value, int decimals, const NumberFormat& number);

// "%1.Nf %%": the views' percentage ("45.3 %").
std::string FormatPercent(double value, int decimals, const NumberFormat& number);
// "%1.Nf%%": the drive labels' percentage ("45.3%").
std::string FormatPercentNoBlank(double value, int decimals, const NumberFormat& number);

// Appends `value` with `decimals` fixed decimals, "." as decimal separator and no grouping
// to `out` (the exports' number form).
void AppendFixedPoint(std::string& out, double value, int decimals);

}  // namespace quarvel
