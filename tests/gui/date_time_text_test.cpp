// Dates in the window: local time, cut to the second as the CSV export writes them.
#include "gui/system/date_time_text.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "core/platform/date_time.h"
#include "support/local_time.h"

namespace quarvel {
namespace {

TEST(DateTimeTextTest, FractionsOfASecondAreCutNotRounded) {
  const DateTimeText text(QLocale::c());
  struct Case {
    double fraction;  // of a second past 23:59:59 on 31 December 2025, local time
    const char* shown;
  };
  const Case cases[] = {
      {0.0, "31 Dec 2025 23:59:59"},
      {0.7, "31 Dec 2025 23:59:59"},
      {0.9994, "31 Dec 2025 23:59:59"},
  };
  const std::time_t second = test::LocalTime(2025, 12, 31, 23, 59, 59);
  for (const Case& c : cases) {
    const int64_t ns = static_cast<int64_t>(c.fraction * 1e9);
    EXPECT_EQ(text(DateTimeFromUnix(second, ns)).toStdString(), c.shown) << c.fraction;
  }
  EXPECT_EQ(text(DateTimeFromUnix(second + 1)).toStdString(), "1 Jan 2026 00:00:00");
}

}  // namespace
}  // namespace quarvel
