#include <gtest/gtest.h>

#include "core/treemap/label_fit.h"

namespace quarvel {
namespace {

TEST(LabelFitTest, DropsWholeWordsFromTheMiddleAndKeepsTheSize) {
  const TextMeasure one_pixel_per_unit = [](std::u16string_view s) {
    return static_cast<double>(s.size());
  };
  struct Case {
    std::u16string head, tail;
    double width;
    std::u16string want;
  };
  const Case cases[] = {
      {u"Documents\\", u"(1.2 GB)", 100, u"Documents\\ (1.2 GB)"},
      {u"Documents\\", u"(1.2 GB)", 19, u"Documents\\ (1.2 GB)"},  // exactly fits
      {u"My Big Folder\\", u"(3 KB)", 20, u"My Big ... (3 KB)"},
      {u"My Big Folder\\", u"(3 KB)", 16, u"My ... (3 KB)"},
      {u"My Big Folder\\", u"(3 KB)", 12, u"... (3 KB)"},
      {u"My Big Folder\\", u"(3 KB)", 3, u"... (3 KB)"},  // nothing fits: still the size
      {u"a  b  c d", u"(1)", 12, u"a  b ... (1)"},        // runs of blanks stay as written
      {u"", u"(1)", 2, u"... (1)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitLabelText(c.head, c.tail, c.width, one_pixel_per_unit), c.want)
        << std::string(c.head.begin(), c.head.end()) << " in " << c.width;
  }
}

}  // namespace
}  // namespace quarvel
