// Writing snapshots: each source becomes one "SRCE" section (snapshot_format.h).

#include <cstring>
#include <unordered_map>

#include "core/model/ntfs_files.h"
#include "core/platform/output_file.h"
#include "core/snapshot/snapshot.h"
#include "core/snapshot/snapshot_codec.h"
#include "core/snapshot/snapshot_format.h"

namespace quarvel {

namespace {

using snapshot::AppendText16;
using snapshot::DateField;
using snapshot::PutBytes;
using snapshot::PutDate;
using snapshot::PutFixed;
using snapshot::PutVarint;
using snapshot::ZigZag;

// Marks "no position". For a parent, it means the record is written without one.
constexpr uint32_t kNone = UINT32_MAX;

// Positions in records (the listed records without FFileList's empty slots), found through
// the record-number index where it points at the record itself (almost always) and through a
// table for the rest.
class RecordPositions {
 public:
  // records is FFileList without its null slots. When the sizes are equal, there are no null slots
  // and list positions equal record positions. Otherwise, list_to_records_ maps each slot to its
  // compacted position: [A, null, B] gives [0, kNone, 1].
  RecordPositions(const TNTFS_FILES& files, const std::vector<PMFT_RECORD>& records)
      : files_(files), records_(records) {
    if (records.size() != files.FFileList.size()) {
      list_to_records_.assign(files.FFileList.size(), kNone);
      uint32_t next = 0;
      for (size_t k = 0; k < files.FFileList.size(); ++k) {
        if (files.FFileList[k] != nullptr) list_to_records_[k] = next++;
      }
    }
    // Records that the record-number lookup does not lead back to, such as two records sharing one
    // RecNo, are kept in others_.
    for (uint32_t i = 0; i < records.size(); ++i) {
      if (Indexed(records[i]) != i) others_.emplace(records[i], i);
    }
  }
  // A null pointer, or a record not in records, gives kNone. Callers take that to mean there is no
  // parent to refer to.
  uint32_t Of(const TMFT_RECORD* record) const {
    if (record == nullptr) return kNone;
    const uint32_t i = Indexed(record);
    if (i != kNone) return i;
    auto it = others_.find(record);
    return it == others_.end() ? kNone : it->second;
  }

 private:
  // The position the record-number index gives, when it is this record's.
  uint32_t Indexed(const TMFT_RECORD* record) const {
    const int64_t at = files_.FileListIndexOf(record->RecNo);
    if (at < 0 || static_cast<size_t>(at) >= files_.FFileList.size()) return kNone;
    const uint32_t i = list_to_records_.empty() ? static_cast<uint32_t>(at)
                                                : list_to_records_[static_cast<size_t>(at)];
    // A null slot maps to kNone, which this range check also refuses.
    return i < records_.size() && records_[i] == record ? i : kNone;
  }

  const TNTFS_FILES& files_;
  const std::vector<PMFT_RECORD>& records_;
  std::vector<uint32_t> list_to_records_;  // FFileList position -> records position
  std::unordered_map<const TMFT_RECORD*, uint32_t> others_;
};

// The order records are written in: the listed order, with each record's parent chain
// moved in front of it where the parent comes later (NTFS lists records by number, not by
// depth). A parent cycle is cut at the record that closes it, which is written without a
// parent. parent_of receives each written record's parent position in the written order.
void WriteOrder(const std::vector<PMFT_RECORD>& records, const RecordPositions& positions,
                std::vector<uint32_t>& order, std::vector<uint32_t>& parent_of) {
  const size_t n = records.size();
  std::vector<uint32_t> written_at(n, kNone);
  // A record on the stack is an ancestor waiting to be written. Meeting one again while walking
  // upward means the parent chain has a cycle.
  std::vector<uint8_t> state(n, 0);  // 0 waiting, 1 on the stack, 2 written
  std::vector<uint32_t> stack;
  order.clear();
  order.reserve(n);
  parent_of.assign(n, kNone);
  // A parent is referenced only if it is already written (state 2). A parent still on the stack
  // closes a cycle, so this record is written without a parent. written_at maps positions in
  // records to written positions.
  auto emit = [&](uint32_t i) {
    const uint32_t p = positions.Of(records[i]->ParentMFTRec);
    parent_of[order.size()] = p != kNone && state[p] == 2 ? written_at[p] : kNone;
    written_at[i] = static_cast<uint32_t>(order.size());
    state[i] = 2;
    order.push_back(i);
  };
  for (uint32_t i = 0; i < n; ++i) {
    if (state[i] != 0) continue;
    const uint32_t p = positions.Of(records[i]->ParentMFTRec);
    if (p == kNone || state[p] == 2) {  // the common case: nothing to move
      emit(i);
      continue;
    }
    // The upward walk stops at a record with no parent position, at a parent already written, or
    // at one already on the stack. Popping then writes the topmost ancestor first. With records
    // [C, B, A], where C's parent is B and B's is A: order is [2, 1, 0] and parent_of is [kNone,
    // 0, 1].
    stack.assign(1, i);
    state[i] = 1;
    for (;;) {
      const uint32_t up = positions.Of(records[stack.back()]->ParentMFTRec);
      if (up == kNone || state[up] != 0) break;
      state[up] = 1;
      stack.push_back(up);
    }
    while (!stack.empty()) {
      emit(stack.back());
      stack.pop_back();
    }
  }
}

// Writes the fields in the order ReadInfo reads them. The disk figures are always written; the
// flag tells the reader whether they are meaningful. The root name comes from the root record when
// there is one, otherwise from FRootName.
void PutSourceInfo(std::string& out, const SnapshotSource& source) {
  const TNTFS_FILES& files = *source.files;
  PutBytes(out, source.disk.itempath);
  std::string root_bytes;
  if (files.MFTRoot != nullptr) {
    AppendText16(files.MFTRoot->Name(), root_bytes);
  } else {
    AppendText16(std::u16string_view(files.FRootName), root_bytes);
  }
  PutBytes(out, root_bytes);
  uint64_t flags = 0;
  if (files.WasCSVFile) flags |= kSnapFromFileList;
  if (files.CSVHasFilesFlag) flags |= kSnapListHasFiles;
  if (source.disk.hastotalandfreespace) flags |= kSnapDiskKnown;
  PutVarint(out, flags);
  PutVarint(out, files.FBytesPerCluster);
  PutVarint(out, source.disk.totalspace);
  PutVarint(out, source.disk.freespace);
  PutVarint(out, source.disk.reservedspace);
  for (size_t k = 0; k < kGapKindCount; ++k) {
    PutVarint(out, static_cast<uint64_t>(files.Gaps.Count(static_cast<TGapKind>(k))));
  }
  const std::vector<std::string>& examples = files.Gaps.Examples();
  PutVarint(out, examples.size());
  for (const std::string& example : examples) PutBytes(out, example);
}

void PutRecords(std::string& out, const TNTFS_FILES& files, const std::vector<PMFT_RECORD>& records,
                const RecordPositions& positions, const std::vector<uint32_t>& order,
                const std::vector<uint32_t>& parent_of) {
  std::vector<bool> in_dir_list(records.size());
  for (PMFT_RECORD folder : files.FDirList) {
    const uint32_t i = positions.Of(folder);
    if (i != kNone) in_dir_list[i] = true;
  }
  // This guards the rounding division below against a zero cluster size.
  const uint64_t cluster = files.FBytesPerCluster == 0 ? 1 : files.FBytesPerCluster;
  PutVarint(out, order.size());
  std::string name;
  std::string previous_name;
  uint64_t previous_recno = 0;
  DateField modified, created, accessed;
  for (size_t w = 0; w < order.size(); ++w) {
    const TMFT_RECORD& r = *records[order[w]];
    const uint32_t parent = parent_of[w];
    const uint64_t parent_recno = parent != kNone ? records[order[parent]]->RecNo : 0;
    uint64_t optional = 0;
    // ParentRec is stored only when it differs from what the reader assumes, which is the written
    // parent's RecNo, or 0 without a parent.
    if (r.ParentRec != parent_recno) optional |= kSnapParentRec;
    if (r.BaseFileRec() != 0) optional |= kSnapBaseFileRec;
    // The size-below bit is derived state: the reader computes the totals again.
    uint64_t bits = static_cast<uint64_t>(r.FileRecFlags & ~kRecordOwnSizeBelow) << kSnapFlagsShift;
    if (in_dir_list[order[w]]) bits |= kSnapInDirList;
    if (r.DoNotCountFlag) bits |= kSnapDoNotCount;
    if (r.Deleted) bits |= kSnapDeleted;
    if (!r.HasName()) bits |= kSnapNoName;
    if (optional != 0) bits |= kSnapOptional;
    PutVarint(out, bits);
    // parent is always below w, because emit records only parents that were already written, so
    // the step is positive.
    PutVarint(out, parent == kNone ? 0 : w - parent);
    // Consecutive numbers code as 0, which takes one byte. Going from 100 to 99 gives a difference
    // of −2, which zigzags to 3.
    PutVarint(out, ZigZag(static_cast<int64_t>(r.RecNo - (previous_recno + 1))));
    previous_recno = r.RecNo;
    if (r.HasName()) {
      name.clear();
      AppendText16(r.Name(), name);
      // The prefix is measured on the encoded bytes. The reader joins the bytes before decoding,
      // so a prefix that splits a multi-byte sequence still decodes correctly. The swap makes this
      // name the next record's reference, and records without a name leave that reference
      // unchanged, just as in the reader.
      size_t shared = 0;
      const size_t limit = std::min(name.size(), previous_name.size());
      while (shared < limit && name[shared] == previous_name[shared]) ++shared;
      PutVarint(out, shared);
      PutBytes(out, std::string_view(name).substr(shared));
      std::swap(name, previous_name);
    }
    PutVarint(out, r.FileSize);
    // Zero is written when the allocation is the size rounded up to whole clusters, under the same
    // overflow guard the reader applies. For a 1-byte file with 4,096-byte clusters, an allocation
    // of 4,096 is written as 0 and an allocation of 0 as 1.
    const uint64_t rounded = (r.FileSize + cluster - 1) / cluster * cluster;
    PutVarint(out,
              r.AllocSize == rounded && r.FileSize <= UINT64_MAX - cluster ? 0 : r.AllocSize + 1);
    // Same references as the reader: 0.0 for the modified date, and the modified date for the
    // other two.
    PutDate(out, r.ModifiedDate, 0.0, modified);
    PutDate(out, r.CreatedDate, r.ModifiedDate, created);
    PutDate(out, r.LastAccessDate, r.ModifiedDate, accessed);
    PutVarint(out, r.DOSAttrib);
    if (optional != 0) {
      PutVarint(out, optional);
      if (optional & kSnapParentRec) PutVarint(out, r.ParentRec);
      if (optional & kSnapBaseFileRec) PutVarint(out, r.BaseFileRec());
    }
  }
}

// Both tables refer to records by written position. The entries are gathered in temporary strings,
// because each table's count must be written before its entries. A mark is written only for an
// incomplete record that has a non-empty reason.
void PutSideTables(std::string& out, const TNTFS_FILES& files,
                   const std::vector<PMFT_RECORD>& records, const std::vector<uint32_t>& order) {
  std::string marks;
  uint64_t mark_count = 0;
  std::string links;
  uint64_t link_count = 0;
  // The lookup for each record is skipped when there are no links at all.
  const bool any_links = !files.Links.Empty();
  for (size_t w = 0; w < order.size(); ++w) {
    const TMFT_RECORD* r = records[order[w]];
    if (r->TotalsIncomplete()) {
      const std::string_view reason = files.Marks.Reason(r);
      if (!reason.empty()) {
        PutVarint(marks, w);
        PutBytes(marks, reason);
        ++mark_count;
      }
    }
    if (any_links) {
      if (const THardLink* link = files.Links.Find(r)) {
        PutVarint(links, w);
        PutVarint(links, link->device);
        PutVarint(links, link->inode);
        PutVarint(links, link->links);
        ++link_count;
      }
    }
  }
  PutVarint(out, mark_count);
  out += marks;
  PutVarint(out, link_count);
  out += links;
}

void PutSection(std::string& out, const char (&tag)[4], std::string_view payload) {
  out.append(tag, 4);
  PutFixed(out, payload.size(), 8);
  out.append(payload);
}

// Appends the source's "SRCE" section to out, encoded in place (no copy of the payload).
void PutSource(std::string& out, const SnapshotSource& source) {
  const TNTFS_FILES& files = *source.files;
  std::vector<PMFT_RECORD> records;
  records.reserve(files.FFileList.size());
  for (PMFT_RECORD r : files.FFileList) {
    if (r != nullptr) records.push_back(r);
  }
  out.reserve(out.size() + records.size() * 40 + 256);
  out.append(kSnapshotSourceTag, 4);
  const size_t length_at = out.size();
  PutFixed(out, 0, 8);
  PutSourceInfo(out, source);
  const RecordPositions positions(files, records);
  std::vector<uint32_t> order;
  std::vector<uint32_t> parent_of;
  WriteOrder(records, positions, order, parent_of);
  PutRecords(out, files, records, positions, order, parent_of);
  PutSideTables(out, files, records, order);
  // The length excludes its own 8 bytes and is stored little-endian, like PutFixed.
  const uint64_t length = out.size() - length_at - 8;
  for (size_t i = 0; i < 8; ++i) out[length_at + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

}  // namespace

// The header's source count must equal the number of "SRCE" sections written here, because the
// reader refuses a file where they differ.
std::string EncodeSnapshot(const std::vector<SnapshotSource>& sources) {
  std::string out(kSnapshotMagic, sizeof kSnapshotMagic);
  PutFixed(out, kSnapshotVersion, 4);
  PutFixed(out, sources.size(), 4);
  for (const SnapshotSource& source : sources) {
    PutSource(out, source);
  }
  PutSection(out, kSnapshotEndTag, {});
  return out;
}

// The whole file is encoded in memory before anything is written. If opening, writing or
// committing fails, the error comes from file.Error().
bool WriteSnapshot(const std::vector<SnapshotSource>& sources, const std::string& path,
                   std::string& error) {
  OutputFile file;
  if (!file.Open(path)) {
    error = file.Error();
    return false;
  }
  const std::string bytes = EncodeSnapshot(sources);
  if (!file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
    error = file.Error();
    return false;
  }
  return true;
}

}  // namespace quarvel
