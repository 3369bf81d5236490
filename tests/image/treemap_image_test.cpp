#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "image/treemap_image.h"
#include "treemap/tree_builder.h"

namespace quarvel {
namespace {

using testing_treemap::TreeBuilder;

class TreemapImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quarvel_treemap_image_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Root (a folder with a subfolder and two files) as the one loaded source.
  TreemapImageRequest MakeRequest() {
    PMFT_RECORD root = builder_.Folder(nullptr, u"/data");
    PMFT_RECORD docs = builder_.Folder(root, u"Documents and more");
    builder_.File(docs, u"report.doc", 600000);
    builder_.File(docs, u"notes.txt", 200000);
    builder_.File(root, u"movie.mkv", 1200000);
    builder_.Aggregate();
    builder_.files.MFTRoot = root;
    model_.LoadRoots({root});
    TreemapImageRequest r;
    r.model = &model_;
    r.sources = {&builder_.files};
    r.width = 320;
    r.height = 200;
    r.ext_sizes_top12 = {u".mkv", u".doc", u".txt"};
    r.ext_sizes_top12.resize(12, u"*");
    return r;
  }

  std::filesystem::path dir_;
  TreeBuilder builder_;
  FolderTreeModel model_;
};

TEST_F(TreemapImageTest, WritesAnRgbPngOfTheRequestedSize) {
  TreemapImageRequest r = MakeRequest();
  r.output_path = (dir_ / "sub" / "dir" / "map.png").string();  // missing folders are made
  std::string error;
  ASSERT_TRUE(RenderTreemapPng(r, error)) << error;

  // An 8-bit RGB PNG without alpha: IHDR bit depth 8, colour type 2.
  std::ifstream in(r.output_path, std::ios::binary);
  char header[26] = {};
  in.read(header, sizeof header);
  EXPECT_EQ(std::string(header + 1, 3), "PNG");
  EXPECT_EQ(header[24], 8);
  EXPECT_EQ(header[25], 2);

  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(r.output_path)));
  EXPECT_EQ(image.width(), 320);
  EXPECT_EQ(image.height(), 200);
  // No border in a file: the root's frame is at the very edge (dark left, light top).
  EXPECT_EQ(image.pixelColor(0, 100), QColor(48, 48, 48));
  EXPECT_EQ(image.pixelColor(300, 0), QColor(64, 64, 64));
  // Between the frame and the children: the background.
  EXPECT_EQ(image.pixelColor(1, 100), QColor(57, 57, 57));
  // The largest file (.mkv, rank 0) is a cushion in palette colour 0: reddish orange.
  const QColor movie = image.pixelColor(100, 100);
  EXPECT_GT(movie.red(), movie.green());
  EXPECT_GT(movie.green(), movie.blue());
  // Label text was drawn: near-white pixels inside the root's label strip.
  int text_pixels = 0;
  for (int y = 0; y < 12; ++y) {
    for (int x = 4; x < 200; ++x) {
      if (image.pixelColor(x, y).red() > 150) ++text_pixels;
    }
  }
  EXPECT_GT(text_pixels, 10);
}

TEST_F(TreemapImageTest, GrayImageHasGreyCushionsOnTheUsualBackground) {
  TreemapImageRequest r = MakeRequest();
  r.gray = true;
  r.gradient = false;
  r.show_labels = false;
  r.output_path = (dir_ / "grey.png").string();
  std::string error;
  ASSERT_TRUE(RenderTreemapPng(r, error)) << error;
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(r.output_path)));
  // Flat grey cushions: 224 x 0.85 inside, 80 % of that on the last row and column.
  EXPECT_EQ(image.pixelColor(5, 5), QColor(190, 190, 190));
  int cushion = 0, edge = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const QColor c = image.pixelColor(x, y);
      ASSERT_TRUE(c == QColor(190, 190, 190) || c == QColor(152, 152, 152) ||
                  c == QColor(57, 57, 57))
          << x << "," << y;
      cushion += c == QColor(190, 190, 190);
      edge += c == QColor(152, 152, 152);
    }
  }
  EXPECT_GT(cushion, 300 * 180);
  EXPECT_GT(edge, 0);
}

TEST_F(TreemapImageTest, FailuresAreReportedWithThePath) {
  const std::filesystem::path blocker = dir_ / "plain-file";
  std::ofstream(blocker) << "x";
  struct Case {
    const char* name;
    std::string path;
    int width, height;
  };
  const Case cases[] = {
      {"folder path through a file", (blocker / "map.png").string(), 100, 100},
      {"an existing folder as the file", dir_.string(), 100, 100},
      {"zero width", (dir_ / "zero.png").string(), 0, 100},
      {"negative height", (dir_ / "neg.png").string(), 100, -1},
  };
  TreemapImageRequest r = MakeRequest();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.output_path = c.path;
    r.width = c.width;
    r.height = c.height;
    std::string error;
    EXPECT_FALSE(RenderTreemapPng(r, error));
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
  }
  // Nothing half-written was left behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "zero.png"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "neg.png"));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);  // only the blocking file
}

}  // namespace
}  // namespace quarvel
