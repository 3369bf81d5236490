#include "core/views/format.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

constexpr uint64_t kTB = uint64_t{1} << 40;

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
    EXPECT_EQ(FormatSize(c.bytes, {c.unit, c.decimals, c.number}), c.text) << c.bytes;
  }
}

TEST(FormatNumbers, CountsPercentagesAndFixedPoint) {
  const NumberFormat comma{",", "."};
  EXPECT_EQ(FormatCount(0, comma), "0");
  EXPECT_EQ(FormatCount(999, comma), "999");
  EXPECT_EQ(FormatCount(1000, comma), "1,000");
  EXPECT_EQ(FormatCount(-1234567, comma), "-1,234,567");
  EXPECT_EQ(FormatCount(1234567, NumberFormat{"\u00a0", ","}), "1\u00a0234\u00a0567");

  EXPECT_EQ(FormatPercent(45.25, 1, comma), "45.3 %");
  EXPECT_EQ(FormatPercentNoBlank(45.25, 1, comma), "45.3%");
  EXPECT_EQ(FormatPercent(100, 0, NumberFormat{".", ","}), "100 %");
  EXPECT_EQ(FormatFixed(0.285, 2, comma), "0.29");  // rounded on 15 significant digits
  EXPECT_EQ(FormatFixed(-0.04, 1, comma), "0.0");
  EXPECT_EQ(FormatFixed(9.96, 1, comma), "10.0");
  EXPECT_EQ(FormatFixed(2.5, 7, comma), "2.5");  // decimals outside 0..4 count as 1

  std::string out;
  AppendFixedPoint(out, 12.5, 0);
  out += '|';
  AppendFixedPoint(out, 100.0 / 3.0, 3);
  out += '|';
  AppendFixedPoint(out, 1234.5, 1);
  EXPECT_EQ(out, "13|33.333|1234.5");

  EXPECT_EQ(ClampTreeDecimals(4), 4);
  EXPECT_EQ(ClampTreeDecimals(5), 1);
  EXPECT_EQ(ClampTreeDecimals(-1), 1);
}

}  // namespace
}  // namespace quarvel
