// The output file of the exports: UTF-8 (with byte-order mark unless asked not to), written
// through one large buffer into an OutputFile (a temporary file renamed into place only when
// complete), with every failure (creating, writing, closing) kept as a message.
//
// Rows are written straight into the buffer: Reserve(n) hands out room for at most n bytes,
// Commit(end) keeps what was written up to end. Nothing is allocated per row.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/platform/output_file.h"

namespace quarvel {

class ExportFile {
 public:
  ExportFile() = default;
  ~ExportFile() = default;  // a file not closed successfully is discarded
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  // Refuses a target that is not a regular file or is a scan input, creates the missing
  // folders of the path (failures there show as a failure to create the file) and the
  // temporary file, and puts the byte-order mark into the buffer (unless byte_order_mark is
  // false: formats such as JSON must begin with their first character).
  bool Create(const std::string& path, bool byte_order_mark = true);

  // Room for at most n more bytes at the returned position (flushing first when needed).
  char* Reserve(size_t n);
  // Keeps the bytes written from the last Reserve up to end.
  void Commit(const char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }
  void Append(std::string_view text);

  // Writes the buffer out once it holds enough bytes. False once anything failed.
  bool MaybeFlush() { return used_ < kFlushBytes ? ok_ : Flush(); }
  bool Ok() const { return ok_; }
  // Writes what is pending and puts the file in place; false (and the target unchanged)
  // when that or anything before failed.
  bool Close();
  const std::string& Error() const { return error_; }

 private:
  static constexpr size_t kFlushBytes = 1 << 20;
  bool Flush();
  bool TakeError();

  OutputFile file_;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  std::string error_;
  bool ok_ = false;
};

}  // namespace quarvel
