#include "core/platform/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ntfs_images.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// A prefix with bin/ holding the executable; the case adds folders and plain files below the
// prefix and names the data folder expected, relative to the prefix.
TEST(ProgramDataFolder, BuildBesideTheExecutableElseInstalledShareElseTheExecutablesFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::string expected;
  };
  const Case cases[] = {
      {"a build: catalogues beside the program", {"bin/locale"}, {}, "bin"},
      {"installed under a prefix", {"share/quarvel/locale"}, {}, "share/quarvel"},
      {"installed beside the C library's locale program",
       {"share/quarvel"},
       {"bin/locale"},
       "share/quarvel"},
      {"a build wins over an installed copy", {"bin/locale", "share/quarvel"}, {}, "bin"},
      {"the program alone", {}, {}, "bin"},
      {"share/quarvel that is no folder", {"share"}, {"share/quarvel"}, "bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir prefix;
    fs::create_directories(prefix / "bin");
    for (const std::string& folder : c.folders) fs::create_directories(prefix / folder);
    for (const std::string& file : c.files) std::ofstream(prefix / file) << "x";
    EXPECT_EQ(ProgramDataFolder(prefix / "bin"), prefix / c.expected);
  }
}

}  // namespace
}  // namespace quarvel
