// A std::ostream over an OutputFile, for writers that produce their bytes through a
// stream (the MFT dump). The stream fails as soon as the file reports an error; the reason
// is then in the OutputFile.
#pragma once

#include <ostream>
#include <streambuf>
#include <vector>

#include "core/platform/output_file.h"

namespace quarvel {

class OutputFileStreamBuf : public std::streambuf {
 public:
  OutputFileStreamBuf(OutputFile& file, size_t buffer_bytes);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int sync() override;

 private:
  bool FlushBuffer();

  OutputFile& file_;
  std::vector<char> buffer_;
};

}  // namespace quarvel
