// The number of threads of this process: one entry each under /proc/self/task.
#pragma once

#include <filesystem>
#include <iterator>
#include <thread>

namespace quarvel::test {

inline long ThreadCount() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<long>(std::distance(begin(tasks), end(tasks)));
}

// The count to return to after a test's jobs: taken once a first thread has come and gone, as
// ThreadSanitizer starts a background thread of its own with the first thread of a process.
inline long IdleThreadCount() {
  std::thread([] {}).join();
  return ThreadCount();
}

}  // namespace quarvel::test
