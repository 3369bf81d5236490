/*
 * Tests the file-types table. FileTypesItemModel is fed three TExtNodeData rows and a
 * FileTypeLookup that supplies descriptions and colours. FileTypesView is checked for header
 * sorting, column layout, swatch sizing and context-menu signals. FileTypesDelegate is checked for
 * the percent bar in light and dark palettes, and CushionSwatchCache for device-pixel swatches.
 * The fixture switches to English before each test and clears the language afterwards, so captions
 * and the no-extension text are predictable. Sizes are shown in bytes, so cells read as grouped
 * byte counts.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>

#include "core/i18n/translate.h"
#include "gui/types/file_types_delegate.h"
#include "gui/types/file_types_model.h"
#include "gui/types/file_types_view.h"

namespace quarvel {
namespace {

// Builds one row from the five fields the tests read. Other fields keep their defaults.
TExtNodeData Row(std::u16string ext, uint64_t size, uint64_t alloc, int64_t files, float percent) {
  TExtNodeData row;
  row.Extension = std::move(ext);
  row.TotalSize = size;
  row.TotalAlloc = alloc;
  row.FileCount = files;
  row.Percent = percent;
  return row;
}

// Allocated rises as Size falls: .jpg has 4096 and 3000, "" has 8192 and 1500, .txt has 12288 and
// 500. Sorting by Allocated and by Size therefore gives opposite orders. File counts are 3, 1200
// and 7.
std::vector<TExtNodeData> SampleRows() {
  return {Row(u".jpg", 3000, 4096, 3, 60.0f), Row(u"", 1500, 8192, 1200, 30.0f),
          Row(u".txt", 500, 12288, 7, 10.0f)};
}

// Only .jpg and .txt have descriptions. The empty extension gets an empty string, and the model
// shows "(no extension)" for it. The colour is red for .jpg and blue for everything else.
FileTypeLookup SampleLookup() {
  FileTypeLookup lookup;
  lookup.describe = [](std::u16string_view ext) -> std::string {
    if (ext == u".jpg") return "JPEG image";
    if (ext == u".txt") return "Plain text document";
    return {};
  };
  lookup.color = [](std::u16string_view ext) -> TColor {
    return ext == u".jpg" ? RGBColor(255, 0, 0) : RGBColor(0, 0, 255);
  };
  return lookup;
}

class FileTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTranslationLanguage(DefaultLocaleFolder(), "en");
    model.SetLookup(SampleLookup());
    SizeFormat format;
    format.unit = DisplayUnit::kBytes;
    format.decimals = 1;
    model.SetSizeFormat(format);
    model.SetRows(SampleRows());
  }
  void TearDown() override { SetTranslationLanguage(DefaultLocaleFolder(), ""); }

  // Reads the model's rows in their current sorted order, which is how the tests observe sorting.
  std::vector<std::u16string> Extensions() const {
    std::vector<std::u16string> out;
    for (const TExtNodeData& r : model.Rows()) out.push_back(r.Extension);
    return out;
  }
  QString Text(int row, int column) const { return model.index(row, column).data().toString(); }

  FileTypesItemModel model;
};

TEST_F(FileTypesTest, ShowsCaptionsAndCellTexts) {
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QStringList captions;
  for (int c = 0; c < model.columnCount(); ++c) {
    captions << model.headerData(c, Qt::Horizontal).toString();
  }
  // Index order is File Type 0, Size 1, Files 2, Percent 3, Extension 4, swatch 5 (no caption),
  // Allocated 6.
  EXPECT_EQ(captions,
            (QStringList{"File Type", "Size", "Files", "Percent", "Extension", "", "Allocated"}));
  // Initial sort: Allocated descending.
  ASSERT_EQ(Extensions(), (std::vector<std::u16string>{u".txt", u"", u".jpg"}));
  EXPECT_EQ(Text(0, kFtColFileType), "Plain text document");
  EXPECT_EQ(Text(1, kFtColFileType), "(no extension)");
  // Counts and byte sizes use thousands separators, so 1200 becomes "1,200".
  EXPECT_EQ(Text(1, kFtColFiles), "1,200");
  EXPECT_EQ(Text(1, kFtColSize), "1,500");
  EXPECT_EQ(Text(1, kFtColAllocated), "8,192");
  EXPECT_EQ(Text(1, kFtColPercent), "30.0 %");
  EXPECT_EQ(Text(0, kFtColExtension), ".txt");
  // Row 2 is .jpg under Allocated descending, so it carries the lookup's red.
  EXPECT_EQ(model.index(2, kFtColSwatch).data(FileTypesItemModel::kSwatchColorRole).toUInt(),
            RGBColor(255, 0, 0));
  EXPECT_EQ(model.index(0, kFtColSize).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight,
            Qt::AlignRight);
}

// Header clicks as the view sends them, with the order and indicator after each.
TEST_F(FileTypesTest, HeaderClicksSortAndMoveTheIndicatorWhileSelectionFollows) {
  FileTypesView view;
  view.SetFileTypesModel(&model);
  // Selecting .jpg first lets every step check that the current row follows .jpg through each
  // reorder.
  ASSERT_TRUE(view.SelectExtension(".jpg"));
  struct Step {
    int column;
    std::vector<std::u16string> order;
    Qt::SortOrder indicator;
  } steps[] = {
      {kFtColExtension, {u"", u".jpg", u".txt"}, Qt::AscendingOrder},
      {kFtColSwatch, {u"", u".jpg", u".txt"}, Qt::AscendingOrder},  // does nothing
      {kFtColExtension, {u".txt", u".jpg", u""}, Qt::DescendingOrder},
      {kFtColFiles, {u"", u".txt", u".jpg"}, Qt::DescendingOrder},
      // By description: "(no extension)", "JPEG image", "Plain text document".
      {kFtColFileType, {u"", u".jpg", u".txt"}, Qt::AscendingOrder},
      {kFtColSize, {u".jpg", u"", u".txt"}, Qt::DescendingOrder},
  };
  // Text columns start ascending and numeric ones descending. Files gives 1200, 7, 3, which is "",
  // .txt, .jpg. Size gives 3000, 1500, 500, which is .jpg, "", .txt.
  for (const Step& step : steps) {
    emit view.header()->sectionClicked(step.column);
    EXPECT_EQ(Extensions(), step.order) << "column " << step.column;
    // A swatch click changes neither the order nor the indicator, so the indicator stays on
    // Extension.
    const int expected_column = step.column == kFtColSwatch ? kFtColExtension : step.column;
    EXPECT_EQ(view.header()->sortIndicatorSection(), expected_column);
    EXPECT_EQ(view.header()->sortIndicatorOrder(), step.indicator);
    ASSERT_TRUE(view.currentIndex().isValid());
    EXPECT_EQ(view.currentIndex().data(FileTypesItemModel::kExtensionRole).toString(), ".jpg");
  }
}

TEST_F(FileTypesTest, ViewLaysOutColumnsAndRemembersThePopupRow) {
  FileTypesView view;
  view.SetFileTypesModel(&model);
  view.resize(600, 300);
  view.show();
  // On screen the columns read: swatch, Extension, File Type, Percent, Size, Allocated, Files.
  const int expected_visual[] = {2, 4, 6, 3, 1, 0, 5};  // by column index
  for (int c = 0; c < FileTypesItemModel::kColumnCount; ++c) {
    EXPECT_EQ(view.header()->visualIndex(c), expected_visual[c]) << "column " << c;
  }
  EXPECT_GE(view.header()->sectionSize(kFtColSwatch), 25);  // 96 dpi in the tests
  EXPECT_EQ(view.header()->sectionResizeMode(kFtColSwatch), QHeaderView::Fixed);
  // A larger font (Ctrl+wheel sets its height in pixels) makes taller rows and a swatch that
  // keeps its proportion.
  view.SetTreeFontHeight(40);
  // The swatch width is 1.5 times the font height. A 40-pixel font makes it wider than 50.
  EXPECT_EQ(view.header()->sectionSize(kFtColSwatch), view.fontMetrics().height() * 3 / 2);
  EXPECT_GT(view.header()->sectionSize(kFtColSwatch), 50);

  QSignalSpy row_popup(&view, &FileTypesView::RowPopupRequested);
  QSignalSpy empty_popup(&view, &FileTypesView::EmptyPopupRequested);
  // Row 1 is the no-extension row under the initial Allocated sort.
  const QPoint on_row = view.visualRect(model.index(1, kFtColFileType)).center();
  QContextMenuEvent on_row_event(QContextMenuEvent::Mouse, on_row,
                                 view.viewport()->mapToGlobal(on_row));
  QApplication::sendEvent(view.viewport(), &on_row_event);
  ASSERT_EQ(row_popup.count(), 1);
  EXPECT_EQ(row_popup.at(0).at(0).toString(), "");  // row 1 is the no-extension row
  EXPECT_EQ(view.RememberedExtension(), "");
  EXPECT_EQ(view.currentIndex().row(), 1);

  // Three rows leave the bottom of a 300-pixel view empty, so this point hits no row.
  const QPoint below(10, view.viewport()->height() - 2);
  QContextMenuEvent below_event(QContextMenuEvent::Mouse, below,
                                view.viewport()->mapToGlobal(below));
  QApplication::sendEvent(view.viewport(), &below_event);
  EXPECT_EQ(empty_popup.count(), 1);
  EXPECT_EQ(row_popup.count(), 1);
}

// The percentage cell: a bar over its share of the cell width inside the outline.
TEST_F(FileTypesTest, PercentBarCoversItsShareInBothPalettes) {
  FileTypesDelegate delegate;
  const QModelIndex txt = model.index(0, kFtColPercent);  // 10 %
  const QModelIndex jpg = model.index(2, kFtColPercent);  // 60 %
  for (bool dark : {false, true}) {
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
    palette.setColor(QPalette::Base, dark ? QColor(20, 20, 20) : QColor(255, 255, 255));
    ASSERT_EQ(FileTypesDelegate::IsDark(palette), dark);
    const QColor bar = FileTypesDelegate::PercentBarColor(dark);
    for (const auto& [index, share] : {std::pair{txt, 0.10}, std::pair{jpg, 0.60}}) {
      // 202 pixels wide gives a 200-pixel bar area inside a 1-pixel margin on each side.
      QImage image(202, 20, QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      QStyleOptionViewItem option;
      option.rect = image.rect();
      option.palette = palette;
      option.state = QStyle::State_Enabled;
      delegate.paint(&painter, option, index);
      painter.end();
      // Inside the 1-pixel margin the bar spans share x 200 pixels (text lies at the right).
      const int end = 1 + static_cast<int>(200 * share);
      EXPECT_EQ(image.pixelColor(end - 3, 4), bar) << "dark " << dark << " share " << share;
      EXPECT_NE(image.pixelColor(end + 3, 4), bar) << "dark " << dark << " share " << share;
      // Pixel (1, 10) lies on the outline at the left edge, away from the right-aligned text.
      EXPECT_EQ(image.pixelColor(1, 10), FileTypesDelegate::BarOutlineColor(dark));
    }
  }
  EXPECT_EQ(FileTypesDelegate::PercentBarColor(false), QColor(157, 164, 255));
  const QColor dark_bar = FileTypesDelegate::PercentBarColor(true);
  EXPECT_TRUE(dark_bar.red() == dark_bar.green() && dark_bar.green() == dark_bar.blue());
  // The dark bar is a neutral grey, kept below 171.
  EXPECT_LT(dark_bar.red(), 171);  // the grey of the light bar, darkened
}

// The swatch is rendered at device pixels: at ratio 2 every device row is shaded on its
// own instead of being a stretched logical row.
TEST(CushionSwatch, RendersAtDevicePixelsInItsColour) {
  CushionSwatchCache cache;
  // A 25x20 logical swatch at ratio 2 is 50x40 device pixels.
  const QPixmap swatch = cache.Swatch(RGBColor(200, 40, 40), QSize(25, 20), 2.0);
  EXPECT_EQ(swatch.size(), QSize(50, 40));
  EXPECT_EQ(swatch.devicePixelRatio(), 2.0);
  EXPECT_EQ(swatch.deviceIndependentSize(), QSizeF(25, 20));
  const QImage image = swatch.toImage();
  int differing_row_pairs = 0;
  // Compares device rows 0 and 1, 2 and 3, and so on. A shaded image differs within pairs.
  for (int y = 0; y + 1 < 40; y += 2) {
    if (image.pixel(10, y) != image.pixel(10, y + 1)) ++differing_row_pairs;
  }
  EXPECT_GT(differing_row_pairs, 3);  // a stretched logical row would give none
  // The centre of the device image, with red well above green and blue, which stay equal as in the
  // colour's 40, 40.
  const QColor middle = image.pixelColor(25, 20);
  EXPECT_GT(middle.red(), 2 * middle.green());
  EXPECT_EQ(middle.green(), middle.blue());
  // Cached per colour and size: the same pixels come back without rendering anew.
  EXPECT_EQ(cache.Swatch(RGBColor(200, 40, 40), QSize(25, 20), 2.0).cacheKey(), swatch.cacheKey());
}

}  // namespace
}  // namespace quarvel
