/*
 * Tests the debug log: InitDebugLog sets the switch, the folder and the start time, DebugLog
 * appends lines, and DebugLogFile gives the path written. Each test uses its own temporary folder
 * and then turns the log off.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "core/platform/debug_log.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test runs in separate processes apart.
    dir_ = fs::temp_directory_path() / ("quarvel_log_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override {
    // Switching the log off again keeps later tests from writing into a removed folder.
    InitDebugLog(false, "", std::chrono::system_clock::now());
    fs::remove_all(dir_);
  }
  std::string ReadLog() {
    std::ifstream in(DebugLogFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(DebugLogTest, NothingIsCreatedWithoutTheSwitch) {
  InitDebugLog(false, (dir_ / "logs").string(), std::chrono::system_clock::now());
  DebugLog("hello");
  EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(DebugLogTest, LineFormatFileNameAndRecreatedFolder) {
  auto start = std::chrono::system_clock::now();
  InitDebugLog(true, (dir_ / "a/b").string(), start);
  // The file name is quarvellog followed by 14 digits.
  EXPECT_TRUE(std::regex_match(fs::path(DebugLogFile()).filename().string(),
                               std::regex("quarvellog[0-9]{14}\\.log")));
  DebugLog("Quarvel64 4.19 Start");
  // An explicit level 0 and the one-argument call both write L0. UTF-8 text is written unchanged.
  DebugLog("系统用户: ann", 0);
  EXPECT_TRUE(
      std::regex_match(ReadLog(), std::regex("[0-9]{8} [0-9]{6} L0 Quarvel64 4\\.19 Start\r\n"
                                             "[0-9]{8} [0-9]{6} L0 系统用户: ann\r\n")))
      << ReadLog();

  fs::remove_all(dir_);  // deleting the folder while running: the next line recreates it
  DebugLog("again");
  EXPECT_NE(ReadLog().find(" L0 again\r\n"), std::string::npos);
}

TEST_F(DebugLogTest, ConcurrentLinesStayWhole) {
  InitDebugLog(true, dir_.string(), std::chrono::system_clock::now());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i)
        DebugLog("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  for (auto& th : threads) th.join();
  // getline splits at the LF only, so each line keeps its CR, which the pattern allows for.
  std::istringstream lines(ReadLog());
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(
        std::regex_match(line, std::regex("[0-9]{8} [0-9]{6} L0 thread [0-3] line [0-9]+\r")))
        << line;
    ++count;
  }
  // Four threads write 200 lines each, and all 800 must come out whole, with no two interleaved.
  EXPECT_EQ(count, 800);
}

TEST_F(DebugLogTest, UnwritableFolderIsIgnored) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "file") << "x";  // a file where the folder should be
  // The folder path runs through an existing file, so the folder cannot be created.
  InitDebugLog(true, (dir_ / "file/logs").string(), std::chrono::system_clock::now());
  DebugLog("dropped");  // must neither throw nor crash
  EXPECT_FALSE(fs::exists(DebugLogFile()));
}

}  // namespace
}  // namespace quarvel
