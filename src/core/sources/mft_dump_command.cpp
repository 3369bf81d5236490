#include "core/sources/mft_dump_command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/model/ntfs_files.h"

namespace quarvel {

std::string DumpFileNameWithExtension(const std::string& name) {
  if (std::filesystem::path(name).has_extension()) return name;
  return name + ".mft";
}

bool DumpMftToFile(const std::string& source, const std::string& output, std::string& error,
                   const DumpProgress& progress) {
  const std::string file_name = DumpFileNameWithExtension(output);
  try {
    std::unique_ptr<TNTFS_FILES> volume = TNTFS_FILES::CreateVolume(source);
    std::error_code ignored;
    std::filesystem::path parent = std::filesystem::path(file_name).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);

    std::vector<char> stream_buffer(1048576);
    std::ofstream stream;
    stream.rdbuf()->pubsetbuf(stream_buffer.data(),
                              static_cast<std::streamsize>(stream_buffer.size()));
    stream.open(file_name, std::ios::binary | std::ios::trunc);
    if (!stream) {
      error = "Cannot create file \"" + file_name + "\". " + std::strerror(errno);
      return false;
    }
    if (progress) {
      volume->OnProgress = [&progress](int, int percent, int64_t written, int64_t total) {
        progress(percent, written, total);
      };
    }
    volume->SaveFileToStream(*volume->GetMFTRecord(), stream);
    stream.close();
    if (!stream) {
      error = "Could not write the MFT dump file " + file_name;
      return false;
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  error.clear();
  return true;
}

}  // namespace quarvel
