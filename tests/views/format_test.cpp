/*
 * Checks the number and size formatting used by the views. FormatSize picks a display unit or uses
 * a forced one, rounds to the requested decimals and inserts the grouping and decimal separators
 * held by a NumberFormat. The change and count helpers add signs, and the percent and fixed-point
 * helpers round. NumberFormat can also be built from a std::locale or from the user's environment.
 * Each table-driven test compares the produced text with an expected string. The locale test
 * switches the translation language and resets it at the end, because with English translations
 * the byte unit reads "Bytes".
 */
#include "core/views/format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "core/i18n/translate.h"
#include "support/test_locale.h"

namespace quarvel {
namespace {

// 2^40 bytes. With kDynamic the switch to TB happens exactly here: the kTB - 1 row still prints
// 1,024.0 GB.
constexpr uint64_t kTB = uint64_t{1} << 40;

// Zero prints as a bare "0" for every unit and decimal count in the table. Below 1024, bytes show
// no decimals, and each dynamic step is a factor of 1024. For example, 1536 / 1024 = 1.5, which
// prints as "1,50 KB" with two decimals and German separators. The unit is chosen from the raw
// value, so 1048575 stays in KB and rounds to 1,024.0. A forced unit holds even for tiny or huge
// values: 1 byte is "0.0 MB", and 5 * 2^40 bytes is 5 * 2^30 = 5,368,709,120 KB. UINT64_MAX / 2^40
// is just under 2^24 and rounds to 16,777,216.0000 TB.
TEST(FormatSize, UnitsThresholdsAndSeparators) {
  const NumberFormat comma{",", "."};
  const NumberFormat german{".", ","};
  struct Case {
    uint64_t bytes;
    DisplayUnit unit;
    int decimals;
    NumberFormat number;
    const char* text;
  } cases[] = {
      {0, DisplayUnit::kDynamic, 1, comma, "0"},
      {0, DisplayUnit::kBytes, 1, comma, "0"},
      {0, DisplayUnit::kMB, 1, comma, "0"},
      {0, DisplayUnit::kTB, 3, comma, "0"},
      {1, DisplayUnit::kDynamic, 1, comma, "1 字节   "},
      {1023, DisplayUnit::kDynamic, 1, comma, "1,023 字节   "},
      {1023, DisplayUnit::kDynamic, 1, german, "1.023 字节   "},
      {1024, DisplayUnit::kDynamic, 1, comma, "1.0 KB"},
      {1536, DisplayUnit::kDynamic, 2, german, "1,50 KB"},
      {1048575, DisplayUnit::kDynamic, 1, comma, "1,024.0 KB"},
      {1048576, DisplayUnit::kDynamic, 0, comma, "1 MB"},
      {kTB - 1, DisplayUnit::kDynamic, 1, comma, "1,024.0 GB"},
      {kTB, DisplayUnit::kDynamic, 1, comma, "1.0 TB"},
      {123456, DisplayUnit::kBytes, 1, comma, "123,456"},
      {123456, DisplayUnit::kBytes, 1, german, "123.456"},
      {1, DisplayUnit::kMB, 1, comma, "0.0 MB"},
      {5 * kTB, DisplayUnit::kKB, 0, comma, "5,368,709,120 KB"},
      {1280, DisplayUnit::kKB, 1, comma, "1.3 KB"},  // 1.25: half away from zero
      {UINT64_MAX, DisplayUnit::kDynamic, 4, comma, "16,777,216.0000 TB"},
  };
  for (const Case& c : cases) {
    // The byte count is streamed so that a failing row can be told apart from the others.
    EXPECT_EQ(FormatSize(c.bytes, {c.unit, c.decimals, c.number}), c.text) << c.bytes;
  }
}

// Counts from FormatCount use ASCII "-", but changes use the U+2212 minus sign. INT64_MIN has
// magnitude 2^63, which is one more than INT64_MAX. It still prints in full, so the magnitude
// cannot come from negating the value as an int64_t.
TEST(FormatChange, SignBeforeTheMagnitudeAndNoneForZero) {
  const NumberFormat comma{",", "."};
  const SizeFormat dynamic{DisplayUnit::kDynamic, 1, comma};
  EXPECT_EQ(FormatSizeChange(0, dynamic), "0");
  EXPECT_EQ(FormatSizeChange(1536, dynamic), "+1.5 KB");
  EXPECT_EQ(FormatSizeChange(-1536, dynamic), "\u22121.5 KB");
  EXPECT_EQ(FormatSizeChange(INT64_MIN, {DisplayUnit::kBytes, 0, comma}),
            "\u22129,223,372,036,854,775,808");
  EXPECT_EQ(FormatCountChange(-1234, comma), "\u22121,234");
  EXPECT_EQ(FormatCountChange(7, comma), "+7");
  EXPECT_EQ(FormatCountChange(0, comma), "0");
}

TEST(FormatNumbers, CountsPercentagesAndFixedPoint) {
  const NumberFormat comma{",", "."};
  EXPECT_EQ(FormatCount(0, comma), "0");
  EXPECT_EQ(FormatCount(999, comma), "999");
  EXPECT_EQ(FormatCount(1000, comma), "1,000");
  EXPECT_EQ(FormatCount(-1234567, comma), "-1,234,567");
  EXPECT_EQ(FormatCount(1234567, NumberFormat{"\u00a0", ","}), "1\u00a0234\u00a0567");
  // The optional third field works like std::numpunct::grouping. "\3\2" makes the first group
  // three digits and every later group two. "\4" leaves 1234 unseparated because it has only four
  // digits.
  EXPECT_EQ(FormatCount(123456789, NumberFormat{",", ".", "\3\2"}), "12,34,56,789");
  EXPECT_EQ(FormatCount(123456789, NumberFormat{",", ".", "\3"}), "123,456,789");
  EXPECT_EQ(FormatCount(1234, NumberFormat{",", ".", "\4"}), "1234");

  // FormatPercent puts a space before "%" and FormatPercentNoBlank does not. 45.25 rounds half
  // away from zero to 45.3.
  EXPECT_EQ(FormatPercent(45.25, 1, comma), "45.3 %");
  EXPECT_EQ(FormatPercentNoBlank(45.25, 1, comma), "45.3%");
  EXPECT_EQ(FormatPercent(100, 0, NumberFormat{".", ","}), "100 %");
  EXPECT_EQ(FormatFixed(0.285, 2, comma), "0.29");  // rounded on 15 significant digits
  // -0.04 rounds to zero and loses its sign. On the next line, 9.96 carries into a new integer
  // digit.
  EXPECT_EQ(FormatFixed(-0.04, 1, comma), "0.0");
  EXPECT_EQ(FormatFixed(9.96, 1, comma), "10.0");
  EXPECT_EQ(FormatFixed(2.5, 7, comma), "2.5");  // decimals outside 0..4 count as 1

  std::string out;
  // AppendFixedPoint adds to the existing string and never groups digits. 12.5 at 0 decimals
  // becomes 13, 100/3 at 3 decimals becomes 33.333, and 1234.5 stays ungrouped.
  AppendFixedPoint(out, 12.5, 0);
  out += '|';
  AppendFixedPoint(out, 100.0 / 3.0, 3);
  out += '|';
  AppendFixedPoint(out, 1234.5, 1);
  EXPECT_EQ(out, "13|33.333|1234.5");

  // This follows the same rule as FormatFixed: values 0..4 are kept and anything else becomes 1.
  EXPECT_EQ(ClampTreeDecimals(4), 4);
  EXPECT_EQ(ClampTreeDecimals(5), 1);
  EXPECT_EQ(ClampTreeDecimals(-1), 1);
}

// Sets (or, with nullopt, removes) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied into old_ before the change, because the pointer getenv returns may
    // not survive the setenv or unsetenv that follows.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Puts back the earlier value, or removes the variable if it had none, so later rows and tests
  // see the original environment.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object. Every caller here passes a
  // string literal.
  const char* name_;
  std::optional<std::string> old_;
};

// Sizes and counts take the separators of the user's locale: de_DE.UTF-8, made for the test,
// groups with "." and writes decimals with ","; the "C" locale keeps "," and ".".
TEST(FormatSize, FollowsTheUsersLocale) {
  std::string reason;
  const std::string german = test::GeneratedLocale("de_DE", reason);
  // GeneratedLocale returns an empty name and fills reason when the locale cannot be made. The
  // assertion then stops the test with that reason.
  ASSERT_FALSE(german.empty()) << reason;
  SetTranslationLanguage(std::string(QUARVEL_BINARY_DIR) + "/locale", "en");

  const NumberFormat de = NumberFormat::FromLocale(std::locale(german));
  EXPECT_EQ(FormatSize(1023, {DisplayUnit::kDynamic, 1, de}), "1.023 Bytes");
  // 123494 / 1024 = 120.599..., which rounds to 120,6 with the German decimal comma.
  EXPECT_EQ(FormatSize(123494, {DisplayUnit::kDynamic, 1, de}), "120,6 KB");
  // 5 * 2^40 / 2^20 = 5,242,880 MB, printed with two decimals.
  EXPECT_EQ(FormatSize(5 * kTB, {DisplayUnit::kMB, 2, de}), "5.242.880,00 MB");
  EXPECT_EQ(FormatCount(1234567, de), "1.234.567");
  const NumberFormat c = NumberFormat::FromLocale(std::locale::classic());
  EXPECT_EQ(FormatSize(123494, {DisplayUnit::kDynamic, 1, c}), "120.6 KB");
  EXPECT_EQ(FormatCount(1234567, c), "1,234,567");

  // The environment names the user's locale: LC_ALL before LC_NUMERIC before LANG; a locale
  // that is not installed counts as "C".
  struct Case {
    // nullopt removes a variable, while "" sets it to empty. The third row shows that an empty
    // LC_ALL is passed over in favour of LC_NUMERIC.
    std::optional<std::string> lc_all, lc_numeric, lang;
    const char* text;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, german, "1.023 Bytes"},
      {std::nullopt, german, "C", "1.023 Bytes"},
      {"", german, std::nullopt, "1.023 Bytes"},
      {"C", german, german, "1,023 Bytes"},
      {std::nullopt, "C", german, "1,023 Bytes"},
      {std::nullopt, std::nullopt, "xx_YY.UTF-8", "1,023 Bytes"},
      {std::nullopt, std::nullopt, std::nullopt, "1,023 Bytes"},
  };
  for (const Case& k : cases) {
    ScopedEnv all("LC_ALL", k.lc_all);
    ScopedEnv numeric("LC_NUMERIC", k.lc_numeric);
    ScopedEnv lang("LANG", k.lang);
    // User() is called while the row's variables are set. The rows expect different separators, so
    // it reads the environment on each call.
    EXPECT_EQ(FormatSize(1023, {DisplayUnit::kDynamic, 1, NumberFormat::User()}), k.text)
        << k.lc_all.value_or("-") << " " << k.lc_numeric.value_or("-") << " "
        << k.lang.value_or("-");
  }
  // Empty arguments turn translation off again, so later tests see the untranslated unit names.
  SetTranslationLanguage("", "");
}

}  // namespace
}  // namespace quarvel
