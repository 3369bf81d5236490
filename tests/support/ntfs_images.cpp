/*
 * Holds the NTFS helpers the engine tests share: temporary folders, shell commands, fixture images
 * unpacked into a cache, and images built with mkntfs and ntfs-3g. A built image is made by
 * creating a sparse file, formatting it, mounting it with ntfs-3g as a foreground child, filling
 * it through the mount and then unmounting it. The image can then be compared with the listings
 * that fls, ntfsls and istat print, which are parsed into TskEntry values or byte counts.
 * ScannedEntries flattens the engine's record list into a path map in the same form, so both sides
 * can be compared by path.
 */
#include "support/ntfs_images.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "core/platform/fs_names.h"
#include "support/test_cache.h"

// Passed to posix_spawnp so that ntfs-3g inherits the test's environment, including PATH for the
// lookup.
extern char** environ;

namespace quarvel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp rewrites the XXXXXX in place, so the pattern must live in a writable buffer.
  std::string pattern = (fs::temp_directory_path() / "quarvel-test-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  // If creation fails, path_ stays empty and the destructor removes nothing.
  path_ = made != nullptr ? made : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
  if (!path_.empty()) fs::remove_all(path_, ec);
}

int RunCommand(const std::string& command, std::string* out) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 65536> chunk;
  size_t got = 0;
  // Output is drained even when out is null, so the command runs to its end rather than writing
  // into a closed pipe.
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
    if (out != nullptr) out->append(chunk.data(), got);
  }
  int status = ::pclose(pipe);
  // A failed popen, a failed pclose or a command ended by a signal all come back as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

std::string FixtureDir() {
  return std::string(QUARVEL_TEST_DATA_DIR) + "/ntfs-windows";
}

std::string CacheDir() {
  return TestCacheRoot() + "/ntfs-windows";
}

// Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'
// and the shell sees the text unchanged.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Decompresses with gzip, leaving holes for all-zero blocks (the fixtures are mostly empty).
bool Gunzip(const std::string& gz, const std::string& out) {
  FILE* pipe = ::popen(("gzip -dc " + Quote(gz)).c_str(), "r");
  if (pipe == nullptr) return false;
  // If the open fails, ok starts false and the loop is skipped, but pclose below still reaps gzip.
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> block(1 << 16);
  uint64_t offset = 0;
  bool ok = fd >= 0;
  size_t got = 0;
  while (ok && (got = std::fread(block.data(), 1, block.size(), pipe)) > 0) {
    bool zero = std::all_of(block.begin(), block.begin() + static_cast<ptrdiff_t>(got),
                            [](char c) { return c == 0; });
    // An all-zero block is not written; the offset still advances, which leaves a hole in the
    // output.
    if (!zero)
      ok = ::pwrite(fd, block.data(), got, static_cast<off_t>(offset)) == static_cast<ssize_t>(got);
    offset += got;
  }
  // pclose is evaluated first, so gzip is always reaped. ftruncate sets the full length even when
  // trailing blocks were skipped: one 64 KiB block of data followed by three zero blocks gives a
  // 256 KiB file.
  ok = (::pclose(pipe) == 0) && ok && ::ftruncate(fd, static_cast<off_t>(offset)) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

bool WaitForMount(const std::string& mount_point, bool mounted) {
  // Polls the mount table up to 500 times, 10 ms apart (about five seconds), until the mount point
  // appears or disappears as asked.
  for (int i = 0; i < 500; ++i) {
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    bool found = false;
    while (std::getline(info, line)) {
      // The spaces around the path keep a mount point from matching a longer path that begins with
      // it.
      if (line.find(" " + mount_point + " ") != std::string::npos) found = true;
    }
    if (found == mounted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void SetWindowsAttributes(const std::string& path, uint32_t attributes) {
  // The 32-bit value is stored least significant byte first, so 0x810 becomes {0x10, 0x08, 0, 0}.
  // The result of setxattr is ignored.
  uint8_t value[4] = {static_cast<uint8_t>(attributes), static_cast<uint8_t>(attributes >> 8),
                      static_cast<uint8_t>(attributes >> 16),
                      static_cast<uint8_t>(attributes >> 24)};
  ::setxattr(path.c_str(), "system.ntfs_attrib", value, sizeof value, 0);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

void FillFeatureImage(const std::string& root) {
  using P = FeaturePaths;
  fs::create_directories(root + "/links-a");
  fs::create_directories(root + "/links-b");
  WriteFile(root + "/" + P::kHardLinkA, std::string(10000, 'h'));
  fs::create_hard_link(root + "/" + P::kHardLinkA, root + "/" + P::kHardLinkB);

  fs::create_directories(root + "/streams");
  WriteFile(root + "/" + P::kStreams, std::string(3000, 'm'));
  // With the streams_interface=windows mount option, the ":big" and ":small" suffixes write named
  // streams of with-streams.txt rather than new files.
  WriteFile(root + "/" + P::kStreams + ":big", std::string(20000, 'b'));
  WriteFile(root + "/" + P::kStreams + ":small", "tiny");

  fs::create_directories(root + "/sparse");
  {
    int fd = ::open((root + "/" + P::kSparse).c_str(), O_WRONLY | O_CREAT, 0644);
    // Writes three bytes at offset 0 and at 8 MiB, so the file is 8 MiB plus 3 bytes with nothing
    // written in between.
    const char data[] = "end";
    (void)!::pwrite(fd, data, 3, 8 << 20);
    (void)!::pwrite(fd, data, 3, 0);
    ::close(fd);
  }

  fs::create_directories(root + "/compressed");
  SetWindowsAttributes(root + "/compressed", 0x10 | 0x800);
  std::string text;
  // Repeats 50 distinct lines until the text reaches at least 200000 bytes, which gives highly
  // repetitive content.
  for (int i = 0; text.size() < 200000; ++i)
    text += "line " + std::to_string(i % 50) + " of text\n";
  WriteFile(root + "/" + P::kCompressed, text);

  std::string deep = root + "/deep";
  // Builds deep/level0/…/level39 for kDepth 40, with leaf.txt at the bottom.
  for (int i = 0; i < P::kDepth; ++i) deep += "/level" + std::to_string(i);
  fs::create_directories(deep);
  WriteFile(deep + "/leaf.txt", "leaf");

  fs::create_directories(root + "/names");
  for (const char* name : {"Résumé.txt", "Ünïcödé-名前.txt", "emoji-\xF0\x9F\x8E\x89.txt", "Straße",
                           "MIXED case.TXT", "a b  c.txt"}) {
    WriteFile(root + "/names/" + name, name);
  }

  fs::create_directories(root + "/many-links");
  WriteFile(root + "/" + P::kManyLinks, std::string(5000, 'l'));
  // Each iteration adds one more name for the data of base.dat, so it ends with kManyLinkCount + 1
  // names.
  for (int i = 0; i < P::kManyLinkCount; ++i) {
    fs::create_hard_link(
        root + "/" + P::kManyLinks,
        root + "/many-links/a-rather-long-hard-link-name-number-" + std::to_string(i) + ".dat");
  }

  fs::create_directories(root + "/bulk");
  for (int i = 0; i < P::kBulkFiles; ++i) {
    // Because i stays below 700, the sizes run from 0 to 699 bytes.
    WriteFile(root + "/bulk/file" + std::to_string(i) + ".txt",
              std::string(static_cast<size_t>(i % 3000), 'x'));
  }
  WriteFile(root + "/empty.txt", "");
}

}  // namespace

std::vector<std::string> FixtureImageNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(FixtureDir())) {
    std::string name = entry.path().filename().string();
    // The size check skips a file named only ".raw.gz". The seven stripped characters are that
    // suffix.
    if (name.size() > 7 && name.ends_with(".raw.gz"))
      names.push_back(name.substr(0, name.size() - 7));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string FixtureImage(const std::string& name, std::string& reason) {
  std::string gz = FixtureDir() + "/" + name + ".raw.gz";
  struct stat info {};
  // stat supplies both the existence check and the size and mtime used in the stamp.
  if (::stat(gz.c_str(), &info) != 0) {
    reason = "no fixture " + gz;
    return {};
  }
  std::error_code ec;
  fs::create_directories(CacheDir(), ec);
  std::string raw = CacheDir() + "/" + name + ".raw";
  std::string stamp_path = raw + ".stamp";
  // The stamp is "size mtime", for example "12345 67890". Any change to the .gz file's size or
  // time forces a new decompression.
  std::string stamp = std::to_string(info.st_size) + " " + std::to_string(info.st_mtime);
  std::string old_stamp;
  std::getline(std::ifstream(stamp_path), old_stamp);
  if (old_stamp == stamp && fs::exists(raw)) return raw;
  // The pid in the temporary name keeps test processes running in parallel from writing the same
  // file. The rename then replaces the cached image in one step.
  std::string partial = raw + ".part" + std::to_string(::getpid());
  if (!Gunzip(gz, partial)) {
    fs::remove(partial, ec);
    reason = "cannot decompress " + gz;
    return {};
  }
  fs::rename(partial, raw, ec);
  // The stamp is written only after the rename, so an interrupted run leaves a stale stamp and the
  // work is redone next time.
  std::ofstream(stamp_path) << stamp << "\n";
  return raw;
}

bool CanBuildNtfsImages(std::string& reason) {
  // The checks run in this order, so reason names the first missing prerequisite.
  if (::geteuid() != 0) {
    reason = "building NTFS images needs root (FUSE mount)";
    return false;
  }
  if (RunCommand("command -v mkntfs >/dev/null && command -v ntfs-3g >/dev/null") != 0) {
    reason = "mkntfs or ntfs-3g is not installed";
    return false;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    reason = "/dev/fuse is not available";
    return false;
  }
  return true;
}

bool BuildNtfsImage(const std::string& image, uint64_t size_mib,
                    const std::function<void(const std::string& mount_point)>& fill,
                    std::string& error) {
  if (!CanBuildNtfsImages(error)) return false;
  { std::ofstream create(image, std::ios::binary); }
  if (::truncate(image.c_str(), static_cast<off_t>(size_mib << 20)) != 0 ||
      RunCommand("mkntfs -F -q -f -s 512 -c 4096 -L quarvel " + Quote(image) + " 2>&1") != 0) {
    error = "mkntfs failed";
    return false;
  }
  std::string mount_point = image + ".mnt";
  fs::create_directories(mount_point);
  // ntfs-3g stays in the foreground (no_detach), so its exit after the unmount tells that
  // everything has been written back to the image.
  std::string options = "streams_interface=windows,compression,no_detach";
  const char* argv[] = {"ntfs-3g",           "-o",   options.c_str(), image.c_str(),
                        mount_point.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // ntfs-3g's stdout and stderr go to /dev/null so its messages stay out of the test output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "ntfs-3g", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0 || !WaitForMount(mount_point, true)) {
    // A child that started but never showed its mount is killed and reaped so that no process is
    // left behind.
    if (spawned == 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    error = "ntfs-3g mount failed";
    return false;
  }
  try {
    // A std::exception from fill() becomes the error, but the image is still synced and unmounted
    // below.
    fill(mount_point);
  } catch (const std::exception& e) {
    error = std::string("filling the image failed: ") + e.what();
  }
  ::sync();
  // After the unmount, waiting for the foreground ntfs-3g to exit ensures the image is complete
  // before it is used.
  RunCommand("umount " + Quote(mount_point));
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::error_code ec;
  fs::remove(mount_point, ec);
  return error.empty();
}

std::string FeatureImage(std::string& reason) {
  static TempDir* dir = new TempDir();  // lives until exit; removed by the atexit handler below
  static std::string built_reason;
  // The lambda runs once per process as a static initializer. Later calls return the same path and
  // reason without building again, and that holds for a failed build too.
  static std::string image = [] {
    std::atexit([] { delete dir; });
    std::string path = *dir / "features.raw";
    if (!BuildNtfsImage(path, 48, FillFeatureImage, built_reason)) return std::string();
    return path;
  }();
  reason = built_reason;
  return image;
}

std::vector<TskEntry> TskListing(const std::string& image, uint64_t offset, std::string& error) {
  std::string out;
  std::vector<TskEntry> entries;
  // fls takes its offset in 512-byte sectors, so a byte offset of 1048576 becomes 2048.
  if (RunCommand(
          "fls -r -p -l -o " + std::to_string(offset / 512) + " " + Quote(image) + " 2>/dev/null",
          &out) != 0) {
    error = "fls failed on " + image;
    return entries;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // "r/r 64-128-2:\tpath\tmtime\tatime\tctime\tcrtime\tsize\tuid\tgid"
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) fields.push_back(field);
    if (fields.size() < 7 || fields[0].size() < 5) continue;
    const std::string& head = fields[0];
    // fls marks deleted entries with '*' in the first field.
    if (head.find('*') != std::string::npos) continue;  // deleted
    // In a head such as "r/r 64-128-2:", the character after the slash is the type.
    char type = head[2];
    if (type != 'r' && type != 'd') continue;  // virtual entries ($OrphanFiles ...)
    TskEntry entry;
    entry.type = type;
    // strtoull stops at the first '-', so "64-128-2:" yields inode 64.
    entry.inode = std::strtoull(head.c_str() + 4, nullptr, 10);
    entry.path = fields[1];
    entry.size = std::strtoull(fields[6].c_str(), nullptr, 10);
    if (entry.path.starts_with("$OrphanFiles")) continue;
    entries.push_back(entry);
  }
  return entries;
}

std::vector<TskEntry> Ntfs3gListing(const std::string& image, uint64_t offset, std::string& error) {
  std::vector<TskEntry> entries;
  std::string device;
  // With --show, losetup prints the device path. Stderr is folded into the output so that a
  // failure message carries losetup's own text.
  if (RunCommand("losetup --find --show --read-only --offset " + std::to_string(offset) + " " +
                     Quote(image) + " 2>&1",
                 &device) != 0) {
    error = "losetup failed: " + device;
    return entries;
  }
  while (!device.empty() && std::isspace(static_cast<unsigned char>(device.back()))) {
    device.pop_back();
  }
  std::string out;
  int status = RunCommand("ntfsls -R -l -i -a -s -F " + Quote(device) + " 2>/dev/null", &out);
  // The loop device is detached before the status is checked, so it is released when ntfsls fails
  // as well.
  RunCommand("losetup -d " + Quote(device));
  if (status != 0) {
    error = "ntfsls failed on " + image;
    return entries;
  }
  // "/dir/:" opens a folder's listing; "  inode  size Mon dd hh:mm yyyy name" follows, with a
  // '/' after folder names.
  static const std::regex kEntry(R"(^\s*(\d+)\s+(\d+)\s+\S+\s+\d+\s+\d+:\d+\s+\d+ (.+)$)");
  std::istringstream lines(out);
  std::string line;
  std::string folder;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (line.starts_with("/") && line.ends_with(":")) {
      // "/a/b/:" gives "a/b/", and "/:" gives the empty root prefix.
      folder = line.substr(1, line.size() - 2);  // "" for the root, else "a/b/"
      continue;
    }
    // The capture groups are the inode, the size and the name; the date fields are matched but
    // dropped.
    if (!std::regex_match(line, match, kEntry)) continue;
    std::string name = match[3];
    if (name == "./" || name == "../") continue;
    TskEntry entry;
    entry.type = name.ends_with("/") ? 'd' : 'r';
    if (entry.type == 'd') name.pop_back();
    entry.inode = std::stoull(match[1]);
    entry.size = std::stoull(match[2]);
    entry.path = folder + name;
    entries.push_back(entry);
  }
  // An empty listing is reported as an error even though ntfsls succeeded.
  if (entries.empty()) error = "ntfsls listed nothing on " + image;
  return entries;
}

uint64_t TskAllocatedBytes(const std::string& image, uint64_t offset, uint64_t inode,
                           uint32_t cluster_bytes) {
  std::string out;
  // istat takes the same sector offset as fls. Its failure is not checked and ends up as 0 bytes.
  RunCommand("istat -o " + std::to_string(offset / 512) + " " + Quote(image) + " " +
                 std::to_string(inode) + " 2>/dev/null",
             &out);
  std::istringstream lines(out);
  std::string line;
  bool in_data = false;
  uint64_t clusters = 0;
  while (std::getline(lines, line)) {
    if (line.starts_with("Type: ")) {
      // Each "Type:" line starts a new attribute section. Only non-resident $DATA sections are
      // counted, and any other section resets in_data.
      in_data = line.starts_with("Type: $DATA") && line.find("Non-Resident") != std::string::npos;
      continue;
    }
    if (!in_data) continue;
    std::istringstream numbers(line);
    uint64_t address = 0;
    // Every number on the line counts as one cluster unless it is 0. For example, "100 101 0 0"
    // adds 2 clusters, which with 4096-byte clusters is 8192 bytes. The first non-number ends the
    // line.
    while (numbers >> address) {
      if (address != 0) ++clusters;
    }
  }
  return clusters * cluster_bytes;
}

std::map<std::string, ScannedEntry> ScannedEntries(const TNTFS_FILES& files,
                                                   std::vector<std::string>* collisions) {
  std::map<std::string, ScannedEntry> entries;
  for (const TMFT_RECORD* record : files.FFileList) {
    // Null slots and the root record are skipped, so the root never appears as a path.
    if (record == nullptr || record == files.MFTRoot) continue;
    std::u16string path(record->Name());
    // Prepends the names of the ancestors up to the root: "c" under "b" under "a" becomes "a/b/c".
    for (const TMFT_RECORD* p = record->ParentMFTRec; p != nullptr && p != files.MFTRoot;
         p = p->ParentMFTRec) {
      path = std::u16string(p->Name()) + u"/" + path;
    }
    ScannedEntry entry{record->RecNo, record->IsDirectory(), record->FileSize, record->AllocSize,
                       record->DoNotCountFlag};
    auto [it, inserted] = entries.emplace(Utf16ToFileName(path), entry);
    // emplace keeps the first record for a path; any later record with the same path is only noted
    // in collisions.
    if (!inserted && collisions != nullptr) collisions->push_back(it->first);
  }
  return entries;
}

void WriteFileOfSize(const std::string& path, size_t bytes) {
  // Creating the folders is a no-op when they already exist.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

}  // namespace quarvel::test
