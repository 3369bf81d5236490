/*
 * Turns sizes, counts and percentages into display text. Fractional values go through
 * RoundHalfAway, which rounds the decimal digits of the value's 15-significant-digit scientific
 * form into a DecimalText. Compose then adds the sign, the integer part (grouped by Grouped when
 * asked), the decimal separator and the fraction. Every fixed-decimals entry point passes its
 * decimals through ClampTreeDecimals first, so RoundHalfAway only sees 0..4. FormatSize picks a
 * unit and reuses FormatFixedGrouped, while whole numbers skip rounding and go straight to
 * Grouped.
 */
#include "core/views/format.h"

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <vector>

#include "core/i18n/translate.h"
#include "core/platform/user_locale.h"

namespace quarvel {

namespace {

// A non-negative decimal number split into its integer and fraction digits.
struct DecimalText {
  bool negative = false;
  std::string integer;
  std::string fraction;
};

// Rounds `value` to `decimals` fraction digits, half away from zero, after taking its 15
// significant digits (the precision a double reliably carries).
DecimalText RoundHalfAway(double value, int decimals) {
  DecimalText out;
  // NaN and infinities format as zero.
  if (!std::isfinite(value)) value = 0;
  out.negative = value < 0;
  std::string sci = fmt::format("{:.14e}", std::fabs(value));  // d.dddddddddddddde+XX
  // The mantissa without its point, always 15 digits: 0.285 gives "2.85000000000000e-01" and
  // digits "285000000000000".
  std::string digits = sci.substr(0, 1) + sci.substr(2, 14);
  // The exponent starts at index 17, after the 15 digits, the point and the 'e'. For 0.285 it is
  // -1, so point is 0 and every digit falls in the fraction.
  int point = std::stoi(sci.substr(17)) + 1;  // digits before the decimal point
  if (point <= 0) {
    out.integer = "0";
    out.fraction = std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (point >= static_cast<int>(digits.size())) {
    out.integer = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out.integer = digits.substr(0, static_cast<size_t>(point));
    out.fraction = digits.substr(static_cast<size_t>(point));
  }
  size_t keep = static_cast<size_t>(decimals);
  if (out.fraction.size() > keep) {
    // Only the first dropped digit decides, and the sign is handled apart, so this rounds half
    // away from zero: 0.285 with two decimals keeps "28", sees '5' and becomes "29".
    bool round_up = out.fraction[keep] >= '5';
    out.fraction.resize(keep);
    if (round_up) {
      // Add one unit in the last kept place, carrying leftwards.
      std::string all = out.integer + out.fraction;
      size_t i = all.size();
      while (i > 0) {
        --i;
        if (all[i] == '9') {
          all[i] = '0';
        } else {
          ++all[i];
          break;
        }
        // A carry out of the leftmost digit lengthens the number, and the loop then ends because i
        // is 0.
        if (i == 0) all.insert(all.begin(), '1');
      }
      // The last keep characters are the fraction again, however long the integer part has grown.
      out.integer = all.substr(0, all.size() - keep);
      out.fraction = all.substr(all.size() - keep);
    }
  }
  // Pads short fractions with zeros, so 12 with two decimals gives "12.00".
  out.fraction.resize(keep, '0');
  // A value that rounds to all zeros loses its sign, so -0.04 with one decimal gives "0.0", not
  // "-0.0".
  if (out.integer.find_first_not_of('0') == std::string::npos &&
      out.fraction.find_first_not_of('0') == std::string::npos) {
    out.negative = false;
  }
  return out;
}

// Inserts the thousands separator into a run of digits, the group sizes taken from the
// right as `grouping` gives them (the last size repeats; a size of 0 or CHAR_MAX ends the
// grouping).
std::string Grouped(const std::string& digits, const NumberFormat& number) {
  // With grouping "\3", "1234567" gets cuts 3 and 6 and becomes "1,234,567"; with "\3\2" it
  // becomes "12,34,567". An empty grouping leaves size at 0 and adds no separator.
  std::vector<size_t> cuts;  // positions, counted from the right, where a separator goes
  size_t position = 0;
  unsigned char size = 0;
  for (size_t i = 0;; ++i) {
    // Past the end of grouping, size keeps the last group size, so that size repeats.
    if (i < number.grouping.size()) size = static_cast<unsigned char>(number.grouping[i]);
    if (size == 0 || size == CHAR_MAX) break;
    position += size;
    // No cut is made at or beyond the digit count, so no separator lands before the first digit.
    if (position >= digits.size()) break;
    cuts.push_back(position);
  }
  std::string out;
  out.reserve(digits.size() + cuts.size() * number.thousands_separator.size());
  for (size_t i = 0; i < digits.size(); ++i) {
    const size_t from_right = digits.size() - i;
    // cuts was filled in ascending order, so while scanning left to right the largest pending cut
    // is at the back.
    if (!cuts.empty() && cuts.back() == from_right) {
      out += number.thousands_separator;
      cuts.pop_back();
    }
    out.push_back(digits[i]);
  }
  return out;
}

std::string Compose(const DecimalText& d, const NumberFormat& number, bool grouped) {
  std::string out = d.negative ? "-" : "";
  out += grouped ? Grouped(d.integer, number) : d.integer;
  if (!d.fraction.empty()) {
    out += number.decimal_separator;
    out += d.fraction;
  }
  return out;
}

}  // namespace

NumberFormat NumberFormat::FromLocale(const std::locale& locale) {
  const NumericPunctuation punct = NumericPunctuationOf(locale);
  NumberFormat format;
  if (!punct.decimal_point.empty()) format.decimal_separator = punct.decimal_point;
  // Separator and grouping are taken together or not at all, so a locale with a separator but no
  // grouping keeps both defaults.
  if (!punct.thousands_sep.empty() && !punct.grouping.empty()) {
    format.thousands_separator = punct.thousands_sep;
    format.grouping = punct.grouping;
  }
  return format;
}

NumberFormat NumberFormat::User() {
  return FromLocale(UserNumericLocale());
}

int ClampTreeDecimals(int stored) {
  return stored >= 0 && stored <= 4 ? stored : 1;
}

std::string FormatFixed(double value, int decimals, const NumberFormat& number) {
  return Compose(RoundHalfAway(value, ClampTreeDecimals(decimals)), number, false);
}

std::string FormatFixedGrouped(double value, int decimals, const NumberFormat& number) {
  return Compose(RoundHalfAway(value, ClampTreeDecimals(decimals)), number, true);
}

std::string FormatCount(int64_t value, const NumberFormat& number) {
  std::string digits = fmt::format("{}", value);
  // The '-' from fmt is cut off before grouping so it is not counted as a digit; this also works
  // for the most negative value, whose digits are all present.
  if (value < 0) return "-" + Grouped(digits.substr(1), number);
  return Grouped(digits, number);
}

std::string FormatPercent(double value, int decimals, const NumberFormat& number) {
  return FormatFixed(value, decimals, number) + " %";
}

std::string FormatPercentNoBlank(double value, int decimals, const NumberFormat& number) {
  return FormatFixed(value, decimals, number) + "%";
}

void AppendFixedPoint(std::string& out, double value, int decimals) {
  // Only the decimal separator matters here, as Compose is called without grouping.
  static const NumberFormat kPlain{"", ".", ""};
  out += Compose(RoundHalfAway(value, ClampTreeDecimals(decimals)), kPlain, false);
}

std::string FormatSize(uint64_t bytes, const SizeFormat& format) {
  constexpr uint64_t kKB = 1024;
  constexpr uint64_t kMB = kKB * 1024;
  constexpr uint64_t kGB = kMB * 1024;
  constexpr uint64_t kTB = kGB * 1024;
  if (bytes == 0) return "0";  // in every unit, without one
  const bool dynamic = format.unit == DisplayUnit::kDynamic;
  auto scaled = [&](uint64_t unit_bytes, std::string_view unit) {
    // 1536 bytes in the dynamic unit are at least kKB but below kMB, so with one decimal they show
    // as "1.5 KB".
    double value = static_cast<double>(bytes) / static_cast<double>(unit_bytes);
    return FormatFixedGrouped(value, format.decimals, format.number) + " " + _(unit);
  };
  // bytes > kTB - 1 means bytes >= kTB. A fixed unit applies even below one unit, so 1536 bytes in
  // MB with one decimal show as "0.0 MB".
  if ((dynamic && bytes > kTB - 1) || format.unit == DisplayUnit::kTB) return scaled(kTB, N_("TB"));
  if ((dynamic && bytes > kGB - 1) || format.unit == DisplayUnit::kGB) return scaled(kGB, N_("GB"));
  if ((dynamic && bytes > kMB - 1) || format.unit == DisplayUnit::kMB) return scaled(kMB, N_("MB"));
  if ((dynamic && bytes > kKB - 1) || format.unit == DisplayUnit::kKB) return scaled(kKB, N_("KB"));
  // Reached by kBytes and by dynamic values under kKB; only the dynamic unit appends a unit text.
  std::string text = Grouped(fmt::format("{}", bytes), format.number);
  if (dynamic) text += " " + _("字节   ");
  return text;
}

std::string FormatSizeChange(int64_t change, const SizeFormat& format) {
  if (change == 0) return FormatSize(0, format);
  // Negating in unsigned arithmetic keeps INT64_MIN defined, giving 2^63.
  const uint64_t magnitude =
      change < 0 ? 0 - static_cast<uint64_t>(change) : static_cast<uint64_t>(change);
  return (change < 0 ? "\u2212" : "+") + FormatSize(magnitude, format);
}

}  // namespace quarvel
