// NTFS images for engine tests: the Windows-formatted fixture images (gunzipped once into a
// cache folder of the build tree) and images built here with mkntfs and ntfs-3g, plus a
// reader for the listings of The Sleuth Kit, the independent NTFS reader the tests compare
// against.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/model/ntfs_files.h"

namespace quarvel::test {

// A folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes a file of `bytes` bytes, creating the folders of its path first.
void WriteFileOfSize(const std::string& path, size_t bytes);

// Runs a shell command; returns its exit status and, when out is given, its stdout.
int RunCommand(const std::string& command, std::string* out = nullptr);

// Names (without ".raw.gz") of the fixture images in tests/fixtures/ntfs-windows.
std::vector<std::string> FixtureImageNames();

// The raw image of fixture `name`, decompressed on first use into <build>/test-cache (kept
// while the .gz file keeps its size and time). Empty with a reason on failure.
std::string FixtureImage(const std::string& name, std::string& reason);

// Whether images can be built here (root, mkntfs, ntfs-3g and /dev/fuse); reason when not.
bool CanBuildNtfsImages(std::string& reason);

// Formats `image` (size_mib MiB, 4096-byte clusters) with mkntfs, mounts it with ntfs-3g
// (Windows-style streams "file:stream", compression enabled), lets fill() populate the mount
// point, and unmounts it, waiting until ntfs-3g has written everything back.
bool BuildNtfsImage(const std::string& image, uint64_t size_mib,
                    const std::function<void(const std::string& mount_point)>& fill,
                    std::string& error);

// Paths (relative to the volume root, '/'-separated) of the awkward cases in FeatureImage().
struct FeaturePaths {
  static constexpr const char* kHardLinkA = "links-a/shared.txt";
  static constexpr const char* kHardLinkB = "links-b/shared-other-name.txt";
  static constexpr const char* kStreams = "streams/with-streams.txt";
  static constexpr const char* kSparse = "sparse/holes.bin";
  static constexpr const char* kCompressed = "compressed/text.txt";
  static constexpr const char* kManyLinks = "many-links/base.dat";
  static constexpr int kManyLinkCount = 40;
  static constexpr int kDepth = 40;
  static constexpr int kBulkFiles = 700;
};

// An image holding hard links in two folders, named streams, a sparse and a compressed file,
// a 40-level deep tree, non-ASCII names, a file with so many hard links that it needs an
// attribute list, and 700 small files (so that its MFT spans several 512-record chunks).
// Built once per test process. Empty with a reason when it cannot be built here.
std::string FeatureImage(std::string& reason);

// One in-use entry of `fls -r -p -l`: a file, a folder, or a named stream ("file:stream").
struct TskEntry {
  char type = '?';  // 'r' file, 'd' folder
  uint64_t inode = 0;
  std::string path;  // '/'-separated, relative to the root
  uint64_t size = 0;
};

// The listing of every allocated entry of the NTFS volume at byte `offset` of the image
// (deleted and virtual entries left out).
std::vector<TskEntry> TskListing(const std::string& image, uint64_t offset, std::string& error);

// The same listing from ntfs-3g (`ntfsls -R`, through a read-only loop device at `offset`,
// so root only), for volumes The Sleuth Kit cannot read (clusters above 64 KiB). It names no
// streams; the sizes of files are those of their unnamed data.
std::vector<TskEntry> Ntfs3gListing(const std::string& image, uint64_t offset, std::string& error);

// Allocated bytes of all non-resident $DATA streams of a file as `istat` shows them: the
// non-zero cluster addresses it lists times the cluster size.
uint64_t TskAllocatedBytes(const std::string& image, uint64_t offset, uint64_t inode,
                           uint32_t cluster_bytes);

// One entry of a processed source as the tests compare it.
struct ScannedEntry {
  uint64_t recno = 0;
  bool folder = false;
  uint64_t size = 0;
  uint64_t alloc = 0;
  bool do_not_count = false;
};

// Every listed record below the root by path ('/'-separated, relative to the root, UTF-8).
// Two records with the same path are reported in `collisions`.
std::map<std::string, ScannedEntry> ScannedEntries(const TNTFS_FILES& files,
                                                   std::vector<std::string>* collisions = nullptr);

}  // namespace quarvel::test
