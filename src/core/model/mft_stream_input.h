// An MFT dump that arrives as a byte stream (the elevated helper writing into a pipe)
// instead of as a file: read once, front to back, while its producer may still be working.
#pragma once

#include <cstddef>
#include <string>

namespace quarvel {

class TMftStreamInput {
 public:
  virtual ~TMftStreamInput() = default;
  // Reads until length bytes, the end of the stream, a failure or Cancel. Returns the bytes
  // read; *error holds the errno of a failure (ECANCELED after Cancel), 0 at the end.
  virtual size_t Read(void* buffer, size_t length, int* error) = 0;
  // Stops the producer; any thread, at any time. A blocked Read returns.
  virtual void Cancel() = 0;
  // Ends the stream and waits for the producer. Returns why the producer failed (a message
  // id, or the producer's own reason), empty when it ended normally or was cancelled.
  virtual std::string Finish() = 0;
};

}  // namespace quarvel
