/*
 * Buffers stream output in a fixed vector and hands it to OutputFile::Write in chunks: overflow
 * and sync flush the buffer, and xsputn copies small writes in or passes large ones straight on.
 */
#include "core/platform/output_stream.h"

namespace quarvel {

OutputFileStreamBuf::OutputFileStreamBuf(OutputFile& file, size_t buffer_bytes)
    : file_(file), buffer_(buffer_bytes) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool OutputFileStreamBuf::FlushBuffer() {
  const auto pending = static_cast<size_t>(pptr() - pbase());
  // The put area is reset before the write, so bytes from a failed write are dropped, never sent
  // again.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return pending == 0 || file_.Write(buffer_.data(), pending);
}

OutputFileStreamBuf::int_type OutputFileStreamBuf::overflow(int_type c) {
  if (!FlushBuffer()) return traits_type::eof();
  // eof as the argument only asks for a flush; not_eof reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize OutputFileStreamBuf::xsputn(const char* data, std::streamsize count) {
  const auto size = static_cast<size_t>(count);
  if (size <= static_cast<size_t>(epptr() - pptr())) {
    traits_type::copy(pptr(), data, size);
    pbump(static_cast<int>(count));
    return count;
  }
  // Larger than the room left: pass it straight on after what is buffered.
  if (!FlushBuffer() || !file_.Write(data, size)) return 0;
  return count;
}

int OutputFileStreamBuf::sync() {
  return FlushBuffer() ? 0 : -1;
}

}  // namespace quarvel
