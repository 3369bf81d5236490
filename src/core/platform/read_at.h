// Positioned reads that do not give up on a short answer: pread is repeated (and retried
// after an interruption) until the bytes are there, the file ends or an error occurs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarvel {

// Reads up to length bytes at offset. Returns the bytes read; fewer than length means the
// file ended there (error 0) or a read failed (error holds its errno).
size_t ReadAt(int fd, uint64_t offset, void* buffer, size_t length, int* error = nullptr);

}  // namespace quarvel
