/*
 * Buffers export bytes in memory and writes them to an OutputFile. Create must come first, since
 * it opens the file and allocates a buffer of twice the flush threshold. Reserve grows the buffer
 * only when one request exceeds its whole capacity. After the first failure, ok_ stays false and
 * flushing stops; Close then discards the file instead of committing it.
 */
#include "core/export/export_file.h"

namespace quarvel {

bool ExportFile::TakeError() {
  // Keeps the first error message, so a later failure never overwrites it.
  if (ok_ || error_.empty()) error_ = file_.Error();
  ok_ = false;
  return false;
}

bool ExportFile::Create(const std::string& path, bool byte_order_mark) {
  if (!file_.Open(path)) return TakeError();
  ok_ = true;
  capacity_ = 2 * kFlushBytes;
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
  used_ = 0;
  if (byte_order_mark) Append("\xEF\xBB\xBF");
  return true;
}

char* ExportFile::Reserve(size_t n) {
  if (capacity_ - used_ < n) {
    Flush();  // a failure is kept; the bytes written after it are dropped at Close
    used_ = 0;
    if (capacity_ < n) {
      capacity_ = n;
      buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
  }
  return buffer_.get() + used_;
}

void ExportFile::Append(std::string_view text) {
  char* p = Reserve(text.size());
  text.copy(p, text.size());
  Commit(p + text.size());
}

bool ExportFile::Flush() {
  if (!ok_) return false;
  if (!file_.Write(buffer_.get(), used_)) return TakeError();
  used_ = 0;
  return true;
}

bool ExportFile::Close() {
  if (!ok_) {
    file_.Discard();
    return false;
  }
  if (!Flush() || !file_.Commit()) return TakeError();
  ok_ = false;  // closed: nothing more is written
  return true;
}

}  // namespace quarvel
