// Clears fresh pages on a thread of its own: a large scan writes hundreds of megabytes into
// memory it has never touched, and the kernel zeroes each page on its first write, on the
// writing thread. Handing the range ahead of the writer to this thread lets that zeroing run
// on another core while the writer parses or decodes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace quarvel {

class PageWarmer {
 public:
  PageWarmer() = default;
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

  // Asks for the pages of [start, start + bytes) to be made present and writable, and returns
  // at once. The range must be mapped readable and writable and stay mapped until Wait
  // returns. Only advice: the contents never change, and a kernel that cannot populate
  // pages ahead, or a process that cannot start a thread, leaves them to be faulted in by
  // their first write, as without this.
  void Warm(void* start, size_t bytes);
  // Returns once every range asked for so far is done (before the memory is unmapped).
  void Wait();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<void*, size_t>> pending_;
  bool busy_ = false;      // the thread is populating a range taken from pending_
  bool stopping_ = false;  // set by the destructor
  bool unsupported_ = false;
  std::thread thread_;  // started by the first Warm
};

}  // namespace quarvel
