// The number of threads of this process: one entry each under /proc/self/task.
#pragma once

#include <filesystem>
#include <iterator>

namespace quarvel::test {

inline long ThreadCount() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<long>(std::distance(begin(tasks), end(tasks)));
}

}  // namespace quarvel::test
