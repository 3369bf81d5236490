#include "core/platform/page_warmer.h"

#include <sys/mman.h>

#include <cerrno>
#include <system_error>

namespace quarvel {

PageWarmer::~PageWarmer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PageWarmer::Warm(void* start, size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    if (unsupported_ || bytes == 0) return;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        // No thread to be had: the pages are faulted in by their first write, as without it.
        unsupported_ = true;
        return;
      }
    }
    pending_.emplace_back(start, bytes);
  }
  changed_.notify_all();
}

void PageWarmer::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return pending_.empty() && !busy_; });
}

void PageWarmer::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopping, nothing left
    const auto [start, bytes] = pending_.front();
    pending_.pop_front();
    busy_ = true;
    lock.unlock();
    // Faults the pages in as a write would, without writing: the kernel zeroes them here.
    const int result = ::madvise(start, bytes, MADV_POPULATE_WRITE);
    const bool kernel_lacks_it = result != 0 && errno == EINVAL;
    lock.lock();
    busy_ = false;
    // Kernels before 5.14 do not know the advice: stop asking.
    if (kernel_lacks_it) {
      unsupported_ = true;
      pending_.clear();
    }
    changed_.notify_all();
  }
}

}  // namespace quarvel
