// Feeds arbitrary bytes to the NTFS record decoder and registers whatever it accepts, then
// runs the post-scan steps on the resulting tree as a scan does.
//
// Input: up to 8 whole 1024-byte records of one MFT, each decoded under the record number its
// header stores at 0x2C (modulo 4096); bytes past the last whole record are options:
// [0] flags (bit 0 keep runs, bit 1 records stored fixed up: their update sequence count is
// cleared so that any bytes reach the attribute walk, bit 2 record size taken from [1] instead
// of 1024), [1] record size in units of 8 bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/model/name_fold.h"
#include "core/ntfs/ntfs_decode.h"
#include "core/views/folder_tree_model.h"

namespace {

constexpr size_t kChunk = 1024;
constexpr size_t kMaxRecords = 8;

void RegisterWithLinks(quarvel::TNTFS_FILES& files, quarvel::TMFT_RECORD& work,
                       quarvel::TLinkList& links) {
  bool release = false;
  if (!quarvel::RegisterRecord(files, &work, false, release)) quarvel::FreeRecordContents(work);
  for (const auto& item : links) {
    if (quarvel::RegisterRecord(files, item.second, true, release)) {
      files.FFreemeList.push_back(item.second);
    } else {
      quarvel::FreeRecordContents(*item.second);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = [] {
    quarvel::InitNameFoldTable("/nonexistent");
    return true;
  }();
  (void)initialised;

  const size_t records = std::min(size / kChunk, kMaxRecords);
  const uint8_t* options = data + records * kChunk;
  const size_t option_count = size - records * kChunk;
  const uint8_t flags = option_count > 0 ? options[0] : 0;
  size_t record_size = kChunk;
  if ((flags & 4) != 0 && option_count > 1) record_size = std::max<size_t>(1, options[1]) * 8;

  quarvel::TNTFS_FILES files;
  files.FVolData.BytesPerFileRecordSegment = static_cast<uint32_t>(record_size);
  files.FVolData.BytesPerCluster = 4096;
  files.FDriveLetter = 'C';
  files.NumMFTRecords = 4096;

  quarvel::TLinkList links;
  quarvel::TMFT_RECORD work{};
  for (size_t i = 0; i < records; ++i) {
    // An exactly sized copy, so that any read past the record is caught.
    std::vector<uint8_t> record(record_size, 0);
    std::memcpy(record.data(), data + i * kChunk, std::min(record_size, kChunk));
    if ((flags & 2) != 0 && record_size >= 8) record[6] = record[7] = 0;
    const uint8_t* number = data + i * kChunk + 0x2C;
    const uint64_t recno = (number[0] | (number[1] << 8)) & 0xFFF;
    if (quarvel::DecodeFileRecord(files, record.data(), work, recno, links, (flags & 1) != 0,
                                  false)) {
      RegisterWithLinks(files, work, links);
    } else {
      for (const auto& item : links) quarvel::FreeRecordContents(*item.second);
    }
  }
  std::vector<quarvel::TDeferredRecord> deferred = std::move(files.FOOSFileList);
  files.FOOSFileList.clear();
  for (quarvel::TDeferredRecord& item : deferred) {
    if (quarvel::DecodeFileRecord(files, item.Bytes.data(), work, item.RecNo, links, false, true)) {
      RegisterWithLinks(files, work, links);
    } else {
      for (const auto& link : links) quarvel::FreeRecordContents(*link.second);
    }
  }
  quarvel::FreeRecordContents(work);
  // The steps after decoding, as a scan runs them: the product's own root choice, sizes,
  // name order, paths and the folder tree.
  quarvel::RemoveOrphans(files);
  files.MFTRoot = files.FindRootRecord();
  files.CalculateDirSizes(true, false, false, false, false);
  int32_t index = 1;
  files.SetNameSortIndex(files.MFTRoot, index);
  for (quarvel::PMFT_RECORD r : files.FFileList) {
    if (r != nullptr) (void)quarvel::GetRecordPath(r);
  }
  quarvel::FolderTreeModel model;
  model.LoadRoots({files.MFTRoot});
  size_t nodes = 0;
  model.WalkAll({}, [&nodes](const quarvel::TreeWalkItem&) {
    ++nodes;
    return quarvel::WalkStep::kContinue;
  });
  if (nodes > files.FFileList.size() * 2 + 1) __builtin_trap();  // a record shown twice
  return 0;
}
