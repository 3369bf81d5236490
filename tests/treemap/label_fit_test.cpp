#include <gtest/gtest.h>

#include "core/treemap/label_fit.h"

namespace quarvel {
namespace {

TEST(LabelFitTest, CutsTheNameInTheMiddleAndKeepsTheSizeWhole) {
  const TextMeasure one_pixel_per_unit = [](std::u16string_view s) {
    return static_cast<double>(s.size());
  };
  struct Case {
    std::u16string head, tail;
    double width;
    std::u16string want;
  };
  const Case cases[] = {
      {u"Documents/", u"(1.2 GB)", 100, u"Documents/ (1.2 GB)"},
      {u"Documents/", u"(1.2 GB)", 19, u"Documents/ (1.2 GB)"},  // exactly fits
      {u"Documents/", u"(1.2 GB)", 18, u"Docu…nts/ (1.2 GB)"},   // one unit less
      // A name of one word keeps its start and its end with the extension.
      {u"holiday_picture_6.jpg", u"(176.0 KB)", 22, u"holid…6.jpg (176.0 KB)"},
      {u"holiday_picture_6.jpg", u"(176.0 KB)", 23, u"holida…6.jpg (176.0 KB)"},
      {u"My Big Folder/", u"(3 KB)", 12, u"My…r/ (3 KB)"},
      {u"My Big Folder/", u"(3 KB)", 9, u"M… (3 KB)"},
      {u"My Big Folder/", u"(3 KB)", 8, u"… (3 KB)"},
      {u"My Big Folder/", u"(3 KB)", 3, u"… (3 KB)"},  // nothing fits: still the size
      {u"a", u"(1)", 4, u"… (1)"},
      {u"", u"(1)", 2, u"… (1)"},
      // A character outside the basic plane is kept or dropped whole, at either end.
      {u"a\U0001F600bc", u"(1)", 7, u"a…c (1)"},
      {u"ab\U0001F600c", u"(1)", 8, u"ab…c (1)"},
  };
  for (const Case& c : cases) {
    const std::u16string got = FitLabelText(c.head, c.tail, c.width, one_pixel_per_unit);
    EXPECT_EQ(got, c.want) << std::string(c.head.begin(), c.head.end()) << " in " << c.width << ": "
                           << std::string(got.begin(), got.end());
    if (got.size() <= static_cast<size_t>(c.width)) continue;
    EXPECT_EQ(got.substr(0, 1), u"…") << "only the ellipsis and the size may overflow";
  }
}

}  // namespace
}  // namespace quarvel
