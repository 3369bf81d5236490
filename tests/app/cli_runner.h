// Runs the built quarvel executable as users and scripts do: in a given folder, with the
// debug log folder redirected there, stdin from /dev/null, stdout and stderr captured, and
// killed after a minute so a hang fails the test instead of blocking it.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quarvel::test {

struct CliResult {
  int exit_code = -1;  // 124 when it had to be killed
  std::string out;     // stdout
  std::string err;     // stderr
};

// `args` are shell words (quote paths with blanks).
inline CliResult RunQuarvelIn(const std::filesystem::path& dir, const std::string& args) {
  const std::string err_file = (dir / ".stderr.txt").string();
  // Without a display, as in a terminal on a server: a run that would open the window says
  // so instead.
  std::string command = "cd '" + dir.string() +
                        "' && env -u DISPLAY -u WAYLAND_DISPLAY XDG_STATE_HOME='" + dir.string() +
                        "/state' timeout 60 '" + QUARVEL_BINARY_DIR + "/quarvel' " + args +
                        " </dev/null 2>'" + err_file + "'";
  CliResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.out.append(buffer.data(), n);
  }
  int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(err_file);
  result.err.assign(std::istreambuf_iterator<char>(err), {});
  std::filesystem::remove(err_file);
  return result;
}

}  // namespace quarvel::test
