// Shared helpers of the export tests: a temporary folder per test, file reading, golden files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/export/file_list_export.h"

namespace quarvel::testing {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A fresh folder below the system's temporary folder, removed with the fixture.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-export-XXXXXX");
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Compares bytes with tests/fixtures/golden/<name>. With QUARVEL_UPDATE_GOLDEN=1 in the
// environment the golden file is rewritten instead (then review the diff).
inline void ExpectGolden(const std::string& bytes, const std::string& name) {
  std::string path = std::string(QUARVEL_TEST_DATA_DIR) + "/golden/" + name;
  const char* update = std::getenv("QUARVEL_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return;
  }
  EXPECT_EQ(bytes, ReadBytes(path)) << "golden file " << name;
}

// Local time = UTC plus a fixed number of hours, so dates do not depend on the machine.
inline UtcToLocalFn FixedZone(double hours) {
  return [hours](TDateTime utc, TDateTime& local) {
    local = utc + hours / 24.0;
    return true;
  };
}

}  // namespace quarvel::testing
