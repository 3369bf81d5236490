// Throughput of the MFT record decoder and of tree linking, without any disk reading.
//
//   decode_bench [RECORDS]     (default 1000000)
//
// Builds an in-memory MFT of RECORDS records from real records of the Windows-formatted
// test image (tests/fixtures/ntfs-windows/ntfs-ptrn.raw.gz): the 16 system records, then
// folders (one per 100 entries, up to 4 levels deep) and files alternating between a resident
// and a non-resident one, each with its own name and parent. Then times, per stage and in
// records per second: decoding alone, decoding plus registration (what the decoder thread
// does), RemoveOrphans, CalculateDirSizes and SetNameSortIndex.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/name_fold.h"
#include "core/ntfs/ntfs_decode.h"

namespace {

constexpr size_t kRecordSize = 1024;
constexpr uint64_t kPartitionOffset = 128 * 512;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The MFT's first 64 records of the image, read through gzip.
std::vector<uint8_t> ReadTemplateRecords(const std::string& gz) {
  std::vector<uint8_t> out;
  FILE* pipe = popen(("gzip -dc '" + gz + "'").c_str(), "r");
  if (pipe == nullptr) return out;
  std::vector<uint8_t> image(kPartitionOffset + 512);
  if (fread(image.data(), 1, image.size(), pipe) != image.size()) {
    pclose(pipe);
    return out;
  }
  const uint8_t* boot = image.data() + kPartitionOffset;
  const uint64_t cluster = static_cast<uint64_t>(boot[11] | (boot[12] << 8)) * boot[13];
  uint64_t lcn = 0;
  for (int i = 7; i >= 0; --i) lcn = (lcn << 8) | boot[0x30 + i];
  uint64_t position = image.size();
  const uint64_t mft = kPartitionOffset + lcn * cluster;
  std::vector<uint8_t> skip(1 << 20);
  while (position < mft) {
    size_t n = fread(skip.data(), 1, std::min<uint64_t>(skip.size(), mft - position), pipe);
    if (n == 0) break;
    position += n;
  }
  out.resize(64 * kRecordSize);
  out.resize(fread(out.data(), 1, out.size(), pipe));
  pclose(pipe);
  return out;
}

// Offset of the $FILE_NAME value in a (fixed-up or raw) record, 0 when there is none.
size_t FileNameValue(const uint8_t* record) {
  size_t pos = record[0x14] | (record[0x15] << 8);
  while (pos + 0x18 < kRecordSize) {
    uint32_t type, length;
    std::memcpy(&type, record + pos, 4);
    std::memcpy(&length, record + pos + 4, 4);
    if (type == 0xFFFFFFFF || length == 0) return 0;
    if (type == 0x30) return pos + (record[pos + 0x14] | (record[pos + 0x15] << 8));
    pos += length;
  }
  return 0;
}

// Copies a template and gives it a parent and a name of the same length as the template's,
// made unique by the record number.
void Stamp(uint8_t* out, const uint8_t* record, uint64_t parent, uint64_t recno) {
  std::memcpy(out, record, kRecordSize);
  const size_t v = FileNameValue(out);
  if (v == 0) return;
  for (int i = 0; i < 6; ++i) out[v + i] = static_cast<uint8_t>(parent >> (8 * i));
  const size_t length = out[v + 0x40];
  uint64_t n = recno;
  for (size_t i = 0; i < length; ++i) {
    const char16_t c = u"abcdefghijklmnopqrstuvwxyz0123456789"[n % 36];
    n /= 36;
    out[v + 0x42 + 2 * i] = static_cast<uint8_t>(c);
    out[v + 0x43 + 2 * i] = 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t count = argc > 1 ? std::stoull(argv[1]) : 1000000;
  quarvel::InitNameFoldTable("/nonexistent");
  const std::string gz =
      std::string(QUARVEL_SOURCE_DIR) + "/tests/fixtures/ntfs-windows/ntfs-ptrn.raw.gz";
  const std::vector<uint8_t> templates = ReadTemplateRecords(gz);
  if (templates.size() < 64 * kRecordSize) {
    std::fprintf(stderr, "cannot read %s\n", gz.c_str());
    return 1;
  }
  const uint8_t* folder_template = templates.data() + 36 * kRecordSize;       // a folder
  const uint8_t* resident_template = templates.data() + 39 * kRecordSize;     // 1.txt
  const uint8_t* nonresident_template = templates.data() + 43 * kRecordSize;  // 2.txt

  std::vector<uint8_t> mft(count * kRecordSize);
  std::vector<uint64_t> folders = {5};
  for (uint64_t r = 0; r < count; ++r) {
    uint8_t* out = mft.data() + r * kRecordSize;
    if (r < 16) {
      std::memcpy(out, templates.data() + r * kRecordSize, kRecordSize);
    } else if (r % 100 == 0) {
      // Folders go below the root or below one of the first folders: 1 to 4 levels.
      const uint64_t parent = folders[(r / 100) % std::min<size_t>(folders.size(), 40)];
      Stamp(out, folder_template, parent, r);
      folders.push_back(r);
    } else {
      Stamp(out, r % 2 ? resident_template : nonresident_template, folders.back(), r);
    }
  }
  std::printf("%llu records, %zu folders\n", static_cast<unsigned long long>(count),
              folders.size());

  quarvel::TLinkList links;
  {
    quarvel::TNTFS_FILES files;
    files.FVolData.BytesPerFileRecordSegment = kRecordSize;
    files.FVolData.BytesPerCluster = 4096;
    quarvel::TMFT_RECORD work{};
    uint64_t decoded = 0;
    auto start = Clock::now();
    for (uint64_t r = 0; r < count; ++r) {
      if (quarvel::DecodeFileRecord(files, mft.data() + r * kRecordSize, work, r, links, false,
                                    false)) {
        ++decoded;
      }
    }
    const double s = Seconds(start);
    std::printf("decode only:          %7.3f s  %6.2f M records/s  (%llu decoded)\n", s,
                static_cast<double>(count) / s / 1e6, static_cast<unsigned long long>(decoded));
    quarvel::FreeRecordContents(work);
  }

  quarvel::TNTFS_FILES files;
  files.FVolData.BytesPerFileRecordSegment = kRecordSize;
  files.FVolData.BytesPerCluster = 4096;
  files.NumMFTRecords = static_cast<int64_t>(count);
  files.FDriveLetter = 'C';
  files.FFileList.reserve(count);
  files.FFileListIndex.assign(count, 0);
  files.FDirListIndex.assign(count, 0);
  quarvel::TMFT_RECORD work{};
  auto start = Clock::now();
  for (uint64_t r = 0; r < count; ++r) {
    if (!quarvel::DecodeFileRecord(files, mft.data() + r * kRecordSize, work, r, links, false,
                                   false)) {
      continue;
    }
    bool release = false;
    if (!quarvel::RegisterRecord(files, &work, false, release)) quarvel::FreeRecordContents(work);
  }
  double s = Seconds(start);
  std::printf("decode + register:    %7.3f s  %6.2f M records/s  (%zu entries)\n", s,
              static_cast<double>(count) / s / 1e6, files.FFileList.size());
  quarvel::FreeRecordContents(work);

  start = Clock::now();
  quarvel::RemoveOrphans(files);
  std::printf("RemoveOrphans:        %7.3f s\n", Seconds(start));
  start = Clock::now();
  files.CalculateDirSizes(true, false, true, false, false);
  std::printf("CalculateDirSizes:    %7.3f s\n", Seconds(start));
  start = Clock::now();
  int32_t index = 1;
  files.SetNameSortIndex(files.FFileList[0], index);
  std::printf("SetNameSortIndex:     %7.3f s\n", Seconds(start));
  const quarvel::PMFT_RECORD root = files.FFileList[0];
  std::printf("root %s: %d files, %d folders, %llu bytes, arena %.1f MiB\n",
              root->FilenameLen == 2 ? "C:" : "?", root->SubFoldersNumFiles(),
              root->SubFoldersNumDirs(), static_cast<unsigned long long>(root->SubFoldersTotSize()),
              static_cast<double>(files.arena.BytesReserved()) / 1048576.0);
  return 0;
}
