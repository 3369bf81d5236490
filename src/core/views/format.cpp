#include "core/views/format.h"

#include <fmt/format.h>

#include <clocale>
#include <cmath>

#include "core/i18n/translate.h"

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
  if (!std::isfinite(value)) value = 0;
  out.negative = value < 0;
  std::string sci = fmt::format("{:.14e}", std::fabs(value));  // d.dddddddddddddde+XX
  std::string digits = sci.substr(0, 1) + sci.substr(2, 14);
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
        if (i == 0) all.insert(all.begin(), '1');
      }
      out.integer = all.substr(0, all.size() - keep);
      out.fraction = all.substr(all.size() - keep);
    }
  }
  out.fraction.resize(keep, '0');
  if (out.integer.find_first_not_of('0') == std::string::npos &&
      out.fraction.find_first_not_of('0') == std::string::npos) {
    out.negative = false;
  }
  return out;
}

std::string Grouped(const std::string& digits, const std::string& separator) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 * separator.size());
  size_t lead = digits.size() % 3;
  if (lead == 0) lead = 3;
  out.append(digits, 0, std::min(lead, digits.size()));
  for (size_t i = lead; i < digits.size(); i += 3) {
    out += separator;
    out.append(digits, i, 3);
  }
  return out;
}

std::string Compose(const DecimalText& d, const NumberFormat& number, bool grouped) {
  std::string out = d.negative ? "-" : "";
  out += grouped ? Grouped(d.integer, number.thousands_separator) : d.integer;
  if (!d.fraction.empty()) {
    out += number.decimal_separator;
    out += d.fraction;
  }
  return out;
}

}  // namespace

NumberFormat NumberFormat::FromCLocale() {
  NumberFormat format;
  if (const lconv* conv = std::localeconv()) {
    if (conv->thousands_sep != nullptr && conv->thousands_sep[0] != '\0') {
      format.thousands_separator = conv->thousands_sep;
    }
    if (conv->decimal_point != nullptr && conv->decimal_point[0] != '\0') {
      format.decimal_separator = conv->decimal_point;
    }
  }
  return format;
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
  if (value < 0) return "-" + Grouped(digits.substr(1), number.thousands_separator);
  return Grouped(digits, number.thousands_separator);
}

std::string FormatPercent(double value, int decimals, const NumberFormat& number) {
  return FormatFixed(value, decimals, number) + " %";
}

std::string FormatPercentNoBlank(double value, int decimals, const NumberFormat& number) {
  return FormatFixed(value, decimals, number) + "%";
}

void AppendFixedPoint(std::string& out, double value, int decimals) {
  static const NumberFormat kPlain{"", "."};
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
    double value = static_cast<double>(bytes) / static_cast<double>(unit_bytes);
    return FormatFixedGrouped(value, format.decimals, format.number) + " " + _(unit);
  };
  if ((dynamic && bytes > kTB - 1) || format.unit == DisplayUnit::kTB) return scaled(kTB, "TB");
  if ((dynamic && bytes > kGB - 1) || format.unit == DisplayUnit::kGB) return scaled(kGB, "GB");
  if ((dynamic && bytes > kMB - 1) || format.unit == DisplayUnit::kMB) return scaled(kMB, "MB");
  if ((dynamic && bytes > kKB - 1) || format.unit == DisplayUnit::kKB) return scaled(kKB, "KB");
  std::string text = Grouped(fmt::format("{}", bytes), format.number.thousands_separator);
  if (dynamic) text += " " + _("字节   ");
  return text;
}

}  // namespace quarvel
