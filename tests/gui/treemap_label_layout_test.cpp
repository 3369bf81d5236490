// Treemap labels laid out with a real font: sizes are never split over two lines, and a name
// too long for its tile keeps its start and its end around the cut.
#include "image/treemap_label_layout.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QTextLayout>

#include "gui/qt_print.h"

namespace quarvel {
namespace {

class TreemapLabelLayoutTest : public ::testing::Test {
 protected:
  TreemapLabelLayoutTest() : metrics(Font()) {}
  static QFont Font() {
    QFont font;
    font.setPixelSize(10);
    return font;
  }
  // The lines the text breaks into at this width, as the drawing wraps it.
  static QStringList Lines(const QString& text, double width) {
    QTextLayout layout(text, Font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
    }
    layout.endLayout();
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine line = layout.lineAt(i);
      lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    return lines;
  }
  QFontMetricsF metrics;
};

// Every width and height a tile may have: when the label wraps, the size stays whole on one
// line; when it does not, it is one line that fits, ending in the whole size.
TEST_F(TreemapLabelLayoutTest, TheSizeIsNeverSplitAndOneLineFits) {
  const std::u16string tail = u"(260.0 KB)";
  // Blanks as they read, whether they may break a line or not.
  const auto plain = [](QString text) { return text.replace(u'\u00A0', u' '); };
  for (const std::u16string& name :
       {std::u16string(u"holiday picture number 6.jpg"), std::u16string(u"a.txt"),
        std::u16string(u"holiday_picture_number_6_from_the_beach.jpg")}) {
    for (int width = 30; width <= 240; width += 3) {
      for (int height = 12; height <= 60; height += 12) {
        const TreemapLabel label{TreemapLabelKind::kFile, 0, 0, width, height, name, tail};
        const LaidOutLabel laid_out = LayOutTreemapLabel(label, metrics);
        SCOPED_TRACE(laid_out.text.toStdString() + " in " + std::to_string(width) + "x" +
                     std::to_string(height));
        ASSERT_TRUE(plain(laid_out.text).endsWith("(260.0 KB)"));
        if (laid_out.wrapped) {
          const QStringList lines = Lines(laid_out.text, width);
          EXPECT_TRUE(plain(lines.last()).endsWith("(260.0 KB)"))
              << plain(lines.join('|')).toStdString();
          EXPECT_LE(lines.size() * metrics.lineSpacing(), height + 1);
          continue;
        }
        // One line: it fits unless even the cut name and the size are too wide.
        if (metrics.horizontalAdvance(laid_out.text) > width) {
          EXPECT_TRUE(laid_out.text.startsWith(u'\u2026'));
        }
      }
    }
  }
}

TEST_F(TreemapLabelLayoutTest, ALongNameIsCutInItsMiddle) {
  const std::u16string name = u"holiday_picture_number_6_from_the_beach.jpg";
  const TreemapLabel file{TreemapLabelKind::kFile, 0, 0, 150, 12, name, u"(176.0 KB)"};
  const LaidOutLabel laid_out = LayOutTreemapLabel(file, metrics);
  EXPECT_FALSE(laid_out.wrapped);
  EXPECT_TRUE(laid_out.text.startsWith("holi")) << laid_out.text.toStdString();
  EXPECT_TRUE(laid_out.text.contains(QStringLiteral("\u2026")));
  EXPECT_TRUE(laid_out.text.endsWith(QStringLiteral("h.jpg (176.0\u00A0KB)")))
      << laid_out.text.toStdString();
  EXPECT_LE(metrics.horizontalAdvance(laid_out.text), 150);

  // Folder labels stay on one line however tall their tile is.
  const TreemapLabel folder{TreemapLabelKind::kFolder, 0, 0, 300, 60, u"photos/", u"(2.0 MB)"};
  EXPECT_EQ(LayOutTreemapLabel(folder, metrics).text, QStringLiteral("photos/ (2.0\u00A0MB)"));
  EXPECT_FALSE(LayOutTreemapLabel(folder, metrics).wrapped);
}

}  // namespace
}  // namespace quarvel
