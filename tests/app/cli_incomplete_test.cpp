// Headless runs over damaged NTFS images and dumps: a partial result exits 3 with one line
// saying what is missing, a source without any file record exits 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>

#include "app/cli_runner.h"
#include "core/model/ntfs_files.h"
#include "support/ntfs_images.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

using test::CliResult;

// The four numbers of a --summary line: size, allocated, files, folders.
std::string Totals(const std::string& summary_line) {
  std::smatch m;
  if (!std::regex_search(summary_line, m, std::regex("^([0-9]+\t[0-9]+\t[0-9]+\t[0-9]+)\t"))) {
    return "no totals in: " + summary_line;
  }
  return m[1];
}

int64_t FileCount(const std::string& summary_line) {
  std::smatch m;
  if (!std::regex_search(summary_line, m, std::regex("^[0-9]+\t[0-9]+\t([0-9]+)\t"))) return -1;
  return std::stoll(m[1]);
}

std::string Quote(const std::string& path) {
  return "'" + path + "'";
}

class CliIncompleteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    // A Windows-formatted volume whose image file is sparse, so copies stay small.
    image_ = test::FixtureImage("ntfs-si-vs-fn", reason);
    ASSERT_FALSE(image_.empty()) << reason;
  }

  CliResult Run(const std::string& args) { return test::RunQuarvelIn(dir_.path(), args); }

  // A copy of the image in which fn changes bytes; fn gets the file and the byte offset of
  // every MFT record.
  std::string DamagedCopy(const std::string& name,
                          const std::function<void(std::fstream&, const std::vector<int64_t>&,
                                                   const std::string&)>& damage) {
    std::string copy = dir_ / name;
    EXPECT_EQ(test::RunCommand("cp --sparse=always " + Quote(image_) + " " + Quote(copy)), 0);
    std::vector<int64_t> offsets;
    {
      std::unique_ptr<TNTFS_FILES> volume = TNTFS_FILES::CreateVolume(image_);
      const int64_t records =
          volume->FVolData.MftValidDataLength / volume->FVolData.BytesPerFileRecordSegment;
      for (int64_t r = 0; r < records; ++r) {
        int64_t left = 0;
        offsets.push_back(static_cast<int64_t>(volume->FVolumeOffset) +
                          volume->GetMFTRecordPos(volume->FMFT, static_cast<uint64_t>(r), left));
      }
    }
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    damage(file, offsets, copy);
    return copy;
  }

  test::TempDir dir_;
  std::string image_;
};

void Overwrite(std::fstream& file, int64_t offset, const std::vector<char>& bytes) {
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(CliIncompleteTest, DamagedImagesExitThreeWithOneLineNamingWhatIsMissing) {
  const CliResult intact = Run("--summary " + Quote(image_));
  ASSERT_EQ(intact.exit_code, 0) << intact.err;
  ASSERT_EQ(intact.err, "");

  struct Case {
    const char* name;
    std::function<void(std::fstream&, const std::vector<int64_t>&, const std::string&)> damage;
    std::string summary;        // TScanGaps::Summary of the source
    std::string first_example;  // the first detail in the line
    bool same_totals;           // nothing but the root record is lost
  };
  const Case cases[] = {
      {"cut.raw",
       [](std::fstream&, const std::vector<int64_t>& at, const std::string& copy) {
         ASSERT_EQ(::truncate(copy.c_str(), at[30] + 512), 0);  // inside record 30
       },
       "226 unread MFT records", "MFT records 30 to 255: beyond the end of the image or device",
       false},
      {"random.raw",
       [](std::fstream& file, const std::vector<int64_t>& at, const std::string&) {
         std::mt19937 random(8);
         for (int r = 24; r < 38; ++r) {
           std::vector<char> bytes(1024);
           for (char& b : bytes) b = static_cast<char>(random());
           Overwrite(file, at[r], bytes);
         }
       },
       "14 corrupt MFT records", "MFT record 24: no FILE signature", false},
      {"torn.raw",
       [](std::fstream& file, const std::vector<int64_t>& at, const std::string&) {
         Overwrite(file, at[39] + 510, {'\x12', '\x34'});  // test/test.txt, first stride end
       },
       "1 corrupt MFT record", "MFT record 39: torn write (update sequence mismatch)", false},
      {"zeroed-root.raw",
       [](std::fstream& file, const std::vector<int64_t>& at, const std::string&) {
         Overwrite(file, at[5], std::vector<char>(1024, 0));
       },
       "1 corrupt MFT record, 1 missing root record",
       "MFT record 5: empty, but the MFT bitmap marks it in use", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copy = DamagedCopy(c.name, c.damage);
    const CliResult r = Run("--summary " + Quote(copy));
    EXPECT_EQ(r.exit_code, 3);
    const std::string line =
        "quarvel: incomplete result: " + c.summary + " [" + copy + "] (" + c.first_example;
    EXPECT_EQ(r.err.substr(0, line.size()), line) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // What could be read is still reported.
    if (c.same_totals) {
      EXPECT_EQ(Totals(r.out), Totals(intact.out));
    } else {
      EXPECT_GT(FileCount(r.out), 0) << r.out;
      EXPECT_LT(FileCount(r.out), FileCount(intact.out)) << r.out;
    }
  }
}

// With its root record zeroed, the image exports a tree below a root named after the image,
// which reads back with the totals of the intact image's export.
TEST_F(CliIncompleteTest, ZeroedRootExportsATreeThatImportsBack) {
  const std::string copy =
      DamagedCopy("zeroed-root.raw",
                  [](std::fstream& file, const std::vector<int64_t>& at, const std::string&) {
                    Overwrite(file, at[5], std::vector<char>(1024, 0));
                  });
  // Beside it, so that both roots lie equally deep (an import makes a folder of each part of
  // an absolute root path).
  const std::string intact = DamagedCopy(
      "intact.raw", [](std::fstream&, const std::vector<int64_t>&, const std::string&) {});
  const CliResult damaged = Run("/export=damaged.csv " + Quote(copy));
  EXPECT_EQ(damaged.exit_code, 3) << damaged.err;
  ASSERT_EQ(Run("/export=intact.csv " + Quote(intact)).exit_code, 0);

  std::ifstream csv(dir_ / "damaged.csv", std::ios::binary);
  std::string header, root_row;
  std::getline(csv, header);
  std::getline(csv, root_row);
  EXPECT_EQ(root_row.rfind("\"" + fs::canonical(copy).string() + "/\"", 0), 0u) << root_row;

  const CliResult intact_import = Run("--summary intact.csv");
  const CliResult damaged_import = Run("--summary damaged.csv");
  ASSERT_EQ(intact_import.exit_code, 0) << intact_import.err;
  ASSERT_EQ(damaged_import.exit_code, 0) << damaged_import.err;
  EXPECT_EQ(Totals(damaged_import.out), Totals(intact_import.out));
}

TEST_F(CliIncompleteTest, DumpsWithoutFileRecordsAreAnErrorInEveryMode) {
  std::mt19937 random(3);
  auto random_bytes = [&random](size_t n) {
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
  };
  const std::pair<std::string, std::string> dumps[] = {
      {"random.mft", random_bytes(1 << 20)},
      {"empty.mft", ""},
      {"small.mft", random_bytes(1024)},
  };
  const std::string modes[] = {"--summary", "/export=out.csv", "/exportfiletypes=types.csv",
                               "/treemapimagefile=map.png"};
  for (const auto& [name, bytes] : dumps) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    for (const std::string& mode : modes) {
      SCOPED_TRACE(name + " " + mode);
      const CliResult r = Run(mode + " " + name);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find("No MFT file records found [" + name + "]"), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
      for (const char* output : {"out.csv", "types.csv", "map.png"}) {
        EXPECT_FALSE(fs::exists(dir_ / output)) << output;
      }
    }
  }
}

}  // namespace
}  // namespace quarvel
