/*
 * Reads a whole range at an offset with pread, looping over short reads and retrying calls
 * interrupted by signals.
 */
#include "core/platform/read_at.h"

#include <unistd.h>

#include <cerrno>

namespace quarvel {

size_t ReadAt(int fd, uint64_t offset, void* buffer, size_t length, int* error) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  int failure = 0;
  while (done < length) {
    ssize_t got = ::pread(fd, bytes + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failure = errno;
    // Stops at end of file or the first error; the count read so far is returned, with error 0 at
    // end of file.
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  if (error != nullptr) *error = failure;
  return done;
}

}  // namespace quarvel
