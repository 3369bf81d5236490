// Decoding of raw NTFS file records.
//
// Every integer is read little-endian byte by byte, and every offset taken from the record is
// checked against the record size before it is used: a corrupt record ends the attribute walk
// or the run list, it never makes the decoder read outside the buffer.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/model/name_fold.h"
#include "core/ntfs/ntfs_decode.h"
#include "core/ntfs/update_sequence.h"

namespace quarvel {

namespace {

// Days from 1601-01-01 to 1899-12-30, and the last day a TDateTime can hold (9999-12-31).
constexpr int64_t kDaysFrom1601To1899 = 109205;
constexpr int64_t kLastDateTimeDay = 2958465;
constexpr uint64_t kMillisecondsPerDay = 86400000;

// One record buffer with bounds-checked reads. `Has` must hold before a read at that place.
struct RecordView {
  const uint8_t* data;
  size_t size;

  bool Has(uint64_t offset, uint64_t length) const {
    return offset <= size && length <= size - offset;
  }
  uint8_t U8(size_t offset) const { return data[offset]; }
  uint16_t U16(size_t offset) const { return LoadU16(data + offset); }
  uint32_t U32(size_t offset) const { return LoadU32(data + offset); }
  uint64_t U64(size_t offset) const { return LoadU64(data + offset); }
};

// Zero-fills the target but keeps its out-of-line Extra block (emptied) for reuse, so the
// work record of a scan does not allocate for every record that has an attribute list.
void ResetTarget(TMFT_RECORD& target) {
  TRecordExtra* extra = target.Extra;
  delete target.Children;
  std::memset(static_cast<void*>(&target), 0, sizeof(TMFT_RECORD));
  if (extra != nullptr) {
    extra->DataRuns.clear();
    extra->AttribList.clear();
    extra->BaseFileRec = 0;
    extra->DupFiles = nullptr;
    target.Extra = extra;
  }
}

// The entry that stands for a base record: the indexed entry, else the pending entry, else
// the listed one.
PMFT_RECORD FindBaseEntry(const TNTFS_FILES& source, uint64_t base) {
  if (auto it = source.FIndexFileList.find(base); it != source.FIndexFileList.end()) {
    return it->second;
  }
  if (auto it = source.FExFileList.find(base); it != source.FExFileList.end()) return it->second;
  int64_t i = source.FileListIndexOf(base);
  if (i >= 0 && static_cast<size_t>(i) < source.FFileList.size()) {
    return source.FFileList[static_cast<size_t>(i)];
  }
  return nullptr;
}

void CopyPositiveDates(const TMFT_RECORD& from, TMFT_RECORD& to) {
  if (from.ModifiedDate > 0) to.ModifiedDate = from.ModifiedDate;
  if (from.LastAccessDate > 0) to.LastAccessDate = from.LastAccessDate;
  if (from.CreatedDate > 0) to.CreatedDate = from.CreatedDate;
}

// The link list key "%X%s" of (parent, name): upper-case hexadecimal parent, then the name.
std::u16string LinkKey(uint64_t parent, std::u16string_view name) {
  char16_t digits[16];
  size_t n = 0;
  do {
    digits[n++] = u"0123456789ABCDEF"[parent & 0xF];
    parent >>= 4;
  } while (parent != 0);
  std::u16string key;
  key.reserve(n + name.size());
  while (n > 0) key.push_back(digits[--n]);
  key.append(name);
  return key;
}

class RecordDecoder {
 public:
  RecordDecoder(TNTFS_FILES& source, RecordView view, TMFT_RECORD& target, TLinkList& links)
      : source_(source), view_(view), target_(target), links_(links) {}

  // Handles every attribute from first on. False when the walk ended on a header that does
  // not fit the record instead of on the end marker.
  bool WalkAttributes(size_t first, bool keep_runs);
  bool has_nonresident_data() const { return has_nonresident_data_; }

 private:
  void StandardInformation(size_t pos);
  void AttributeList(size_t pos, uint8_t nonresident);
  void FileName(size_t pos);
  void Data(size_t pos, size_t end, uint8_t nonresident, uint8_t name_length, bool keep_runs);
  void AddLink(TRecNo parent, std::u16string_view name);
  void UpdateLinks();

  TNTFS_FILES& source_;
  RecordView view_;
  TMFT_RECORD& target_;
  TLinkList& links_;
  bool has_nonresident_data_ = false;
};

bool RecordDecoder::WalkAttributes(size_t first, bool keep_runs) {
  uint64_t pos = first;
  for (;;) {
    // The end marker is four bytes; an attribute leaves room for it behind itself.
    if (!view_.Has(pos, 4)) return false;
    const uint32_t type = view_.U32(pos + kAttrType);
    if (type == kAttrEnd) return true;
    if (!view_.Has(pos, kAttrMinHeader)) return false;
    const uint32_t length = view_.U32(pos + kAttrLength);
    // Every attribute header holds at least type, length, form, name length and offsets.
    if (length < kAttrMinHeader || pos + length >= view_.size) return false;
    const uint8_t nonresident = view_.U8(pos + kAttrNonResident);
    const uint8_t name_length = view_.U8(pos + kAttrNameLength);
    switch (type) {
      case kAttrStandardInformation:
        if (nonresident == 0) StandardInformation(pos);
        break;
      case kAttrAttributeList:
        AttributeList(pos, nonresident);
        break;
      case kAttrFileName:
        if (nonresident == 0) FileName(pos);
        break;
      case kAttrData:
        Data(pos, pos + length, nonresident, name_length, keep_runs);
        UpdateLinks();
        break;
      default:
        break;
    }
    pos += length;
  }
}

void RecordDecoder::StandardInformation(size_t pos) {
  if (!view_.Has(pos + kAttrValueOffset, 2)) return;
  const size_t v = pos + view_.U16(pos + kAttrValueOffset);
  if (!view_.Has(v, kSiMinSize)) return;
  target_.CreatedDate = NtfsTimeToDateTime(view_.U64(v + kSiCreated));
  target_.ModifiedDate = NtfsTimeToDateTime(view_.U64(v + kSiModified));
  target_.LastAccessDate = NtfsTimeToDateTime(view_.U64(v + kSiAccessed));
  target_.DOSAttrib = view_.U32(v + kSiAttributes);
}

void RecordDecoder::AttributeList(size_t pos, uint8_t nonresident) {
  // Only a resident list is read; the value of a non-resident one lies outside the record.
  if (nonresident != 0 || !view_.Has(pos + kAttrValueLength, 6)) return;
  const uint32_t value_length = view_.U32(pos + kAttrValueLength);
  if (value_length == 0) return;
  DecodeAttributeList(view_.data, view_.size, pos + view_.U16(pos + kAttrValueOffset), value_length,
                      target_);
}

void RecordDecoder::FileName(size_t pos) {
  if (!view_.Has(pos + kAttrValueOffset, 2)) return;
  const size_t v = pos + view_.U16(pos + kAttrValueOffset);
  if (!view_.Has(v, kFnName)) return;
  const uint64_t raw_parent = view_.U64(v + kFnParent);
  // As stored: a damaged reference beyond 32 bits becomes the number no record has.
  const TRecNo parent = RecNoFrom(raw_parent & kFileRefMask);
  const size_t name_length = view_.U8(v + kFnNameLength);
  const uint8_t name_space = view_.U8(v + kFnNamespace);
  if (name_space == kDosNamespace || name_length == 0) return;
  if (!view_.Has(v + kFnName, 2 * name_length)) return;
  char16_t units[255];
  for (size_t i = 0; i < name_length; ++i) units[i] = view_.U16(v + kFnName + 2 * i);
  const std::u16string_view name(units, name_length);

  const bool has_name = target_.HasName();
  const bool differs = !has_name || CompareFoldedNames(target_.Name(), name) != 0;
  const TRecNo own_parent = target_.ParentRec;
  const bool wanted =
      (parent != own_parent && parent != 0 && target_.ParentRec != 0) ||
      (target_.BaseFileRec() != 0 && parent != 0 && (parent != own_parent || differs)) ||
      (target_.BaseFileRec() == 0 && differs && has_name);
  if (wanted) AddLink(parent, name);

  if (!target_.HasName()) source_.SetRecordName(target_, name);
  if (target_.ParentRec == 0) target_.ParentRec = static_cast<TRecNo>(raw_parent & 0xFFFFFFFFull);
}

// One more name of the file in another folder (or in another folded form): a record that
// counts the file's size but not its allocation.
void RecordDecoder::AddLink(TRecNo parent, std::u16string_view name) {
  std::u16string key = LinkKey(parent, name);
  if (links_.Contains(key)) return;
  if (target_.ParentRec == 0) target_.ParentRec = parent;
  PMFT_RECORD link = source_.NewRecord();
  CopyRecordFields(target_, *link);
  link->ParentRec = parent;
  source_.SetRecordName(*link, name);
  if (target_.BaseFileRec() != 0) {
    if (PMFT_RECORD base = FindBaseEntry(source_, target_.BaseFileRec() & kFileRefMask)) {
      link->DOSAttrib = base->DOSAttrib;
      link->FileRecFlags = base->FileRecFlags;
      link->FileSize = base->FileSize;
      link->AllocSize = base->AllocSize;
      CopyPositiveDates(*base, *link);
    }
  }
  link->DoNotCountFlag = true;
  links_.Add(std::move(key), link);
}

void RecordDecoder::Data(size_t pos, size_t end, uint8_t nonresident, uint8_t name_length,
                         bool keep_runs) {
  if (nonresident == 1) {
    if (name_length == 0) {
      if (!view_.Has(pos + kAttrDataSize, 8)) return;
      target_.FileSize = view_.U64(pos + kAttrDataSize) & kFileRefMask;
    }
    if (!view_.Has(pos + kAttrRunListOffset, 2)) return;
    const TRunTotals runs = DecodeDataRuns(view_.data, pos + view_.U16(pos + kAttrRunListOffset),
                                           end, target_, keep_runs);
    target_.AllocSize += static_cast<uint64_t>(runs.clusters) * source_.FVolData.BytesPerCluster;
    has_nonresident_data_ = true;
  } else if (name_length == 0) {
    if (!view_.Has(pos + kAttrValueLength, 4)) return;
    target_.FileSize = view_.U32(pos + kAttrValueLength);
    target_.AllocSize = 0;
  }
}

// After every $DATA attribute the further names take the sizes and dates known so far.
void RecordDecoder::UpdateLinks() {
  for (const auto& item : links_) {
    item.second->FileSize = target_.FileSize;
    item.second->AllocSize = target_.AllocSize;
    CopyPositiveDates(target_, *item.second);
  }
}

// Adds what extension records hold to the entry of their base record (or, for a base record,
// what its already indexed extension records hold to itself).
void MergeExtensionRecords(TNTFS_FILES& source, TMFT_RECORD& target, bool deferred,
                           bool has_nonresident_data) {
  const uint64_t recno = target.RecNo;
  if (target.BaseFileRec() != 0) {
    const uint64_t base_number = target.BaseFileRec() & kFileRefMask;
    target.IndexMe = true;
    if (PMFT_RECORD base = FindBaseEntry(source, base_number)) base->AllocSize += target.AllocSize;
    if (!has_nonresident_data) return;
    int64_t i = source.FileListIndexOf(base_number);
    if (i < 0 || static_cast<size_t>(i) >= source.FFileList.size()) return;
    PMFT_RECORD base = source.FFileList[static_cast<size_t>(i)];
    if (base == nullptr) return;
    if (base->FileSize == 0) base->FileSize = target.FileSize;
    auto [first, last] = source.FBaseFileList.equal_range(base_number);
    for (auto it = first; it != last; ++it) {
      if (it->second == base) continue;
      it->second->FileSize = base->FileSize;
      it->second->AllocSize = base->AllocSize;
    }
    return;
  }
  if (target.Extra == nullptr) return;
  for (const TATTRIB_RECORD& entry : target.Extra->AttribList) {
    const uint64_t ref = entry.FileRef & kFileRefMask;
    if (entry.AttribType != kAttrData || ref == recno) continue;
    target.IndexMe = true;
    if (ref < recno || deferred) {
      if (auto it = source.FIndexFileList.find(ref); it != source.FIndexFileList.end()) {
        target.AllocSize += it->second->AllocSize;
      }
    }
  }
}

}  // namespace

bool TLinkList::Contains(const std::u16string& key) const {
  for (const auto& item : items_) {
    if (item.first.size() == key.size() && CompareFoldedNames(item.first, key) == 0) return true;
  }
  return false;
}

TDateTime NtfsTimeToDateTime(uint64_t filetime) {
  // Time stamps with the top bit set are not valid file times.
  if (filetime > static_cast<uint64_t>(INT64_MAX)) return kNtfsTimeInvalid;
  const uint64_t milliseconds = filetime / 10000;
  const int64_t day =
      static_cast<int64_t>(milliseconds / kMillisecondsPerDay) - kDaysFrom1601To1899;
  if (day > kLastDateTimeDay) return kNtfsTimeInvalid;
  const double time_of_day = static_cast<double>(milliseconds % kMillisecondsPerDay) /
                             static_cast<double>(kMillisecondsPerDay);
  // Before 1899-12-30 the time of day counts away from zero, as TDateTime defines it.
  return day >= 0 ? static_cast<double>(day) + time_of_day : static_cast<double>(day) - time_of_day;
}

TRunTotals DecodeDataRuns(const uint8_t* record, size_t start, size_t end, TMFT_RECORD& target,
                          bool keep_runs) {
  TRunTotals totals;
  // Kept runs replace the stored list only when this list has runs at all.
  std::vector<TDATA_RUN> runs;
  size_t pos = start;
  while (pos < end) {
    const uint8_t header = record[pos];
    const size_t length_size = header & 0x0F;
    const size_t offset_size = header >> 4;
    if (header == 0 || length_size == 0 || length_size > 8 || offset_size > 8) break;
    if (1 + length_size + offset_size > end - pos) break;
    const uint8_t* p = record + pos + 1;
    uint64_t length = 0;
    for (size_t i = 0; i < length_size; ++i) length |= static_cast<uint64_t>(p[i]) << (8 * i);
    uint64_t offset = 0;
    for (size_t i = 0; i < offset_size; ++i) {
      offset |= static_cast<uint64_t>(p[length_size + i]) << (8 * i);
    }
    if (offset_size > 0 && offset_size < 8 && (p[length_size + offset_size - 1] & 0x80) != 0) {
      offset |= ~0ull << (8 * offset_size);
    }
    const auto signed_offset = static_cast<int64_t>(offset);
    pos += 1 + length_size + offset_size;

    const bool first = totals.runs == 0;
    // A sparse run (no offset) holds no clusters; a first run pointing before the volume
    // start is invalid.
    if (offset_size != 0 && !(first && signed_offset < 0)) {
      totals.clusters += static_cast<uint32_t>(length);
    }
    if (keep_runs) runs.push_back({length, signed_offset, !first});
    totals.runs += 1;
  }
  if (keep_runs && !runs.empty()) target.EnsureExtra().DataRuns = std::move(runs);
  return totals;
}

void DecodeAttributeList(const uint8_t* record, size_t record_size, size_t start, size_t length,
                         TMFT_RECORD& target) {
  if (target.Extra != nullptr) target.Extra->AttribList.clear();
  const RecordView view{record, record_size};
  const uint64_t end = static_cast<uint64_t>(start) + length;
  uint64_t pos = start;
  while (pos < end && view.Has(pos, kAlMinEntry)) {
    const uint32_t type = view.U32(pos + kAlType);
    if (type == kAttrEnd) break;
    const uint16_t entry_length = view.U16(pos + kAlLength);
    target.EnsureExtra().AttribList.push_back({type, view.U64(pos + kAlFileReference)});
    // An entry length of 0 would read the same entry forever.
    if (entry_length == 0) break;
    pos += entry_length;
  }
}

const char* CorruptRecordReason(TRecordState state) {
  switch (state) {
    case TRecordState::kBadSignature:
      return "no FILE signature";
    case TRecordState::kTorn:
      return "torn write (update sequence mismatch)";
    case TRecordState::kGarbled:
      return "garbled header or attributes";
    default:
      return "";
  }
}

TDecodeResult DecodeFileRecord(TNTFS_FILES& source, uint8_t* buffer, TMFT_RECORD& target,
                               uint64_t recno, TLinkList& links, bool keep_runs, bool deferred) {
  links.Clear();
  ResetTarget(target);
  const size_t size = source.FVolData.BytesPerFileRecordSegment;
  if (buffer == nullptr || size < kRecHeaderSize) return {TRecordState::kGarbled};
  if (std::memcmp(buffer, "FILE", 4) != 0) {
    const bool empty = std::all_of(buffer, buffer + size, [](uint8_t b) { return b == 0; });
    return {empty ? TRecordState::kEmpty : TRecordState::kBadSignature};
  }
  if (!deferred) {
    switch (ApplyFixup(buffer, size)) {
      case TFixupResult::kApplied:
        break;
      case TFixupResult::kTorn:
        return {TRecordState::kTorn};
      case TFixupResult::kBadArray:
        return {TRecordState::kGarbled};
    }
  }

  const RecordView view{buffer, size};
  target.RecNo = recno;
  target.SetBaseFileRec(view.U64(kRecBaseReference));
  if (!deferred && (target.BaseFileRec() & 0xFFFFFFFFull) > recno) {
    // An extension record whose base comes later in the MFT: decoded again at the end.
    try {
      source.FOOSFileList.push_back({recno, std::vector<uint8_t>(buffer, buffer + size)});
    } catch (const std::bad_alloc&) {
    }
    return {TRecordState::kDeferred};
  }
  const size_t first_attribute = view.U16(kRecFirstAttribute);
  // The on-disk flags, without the bits this program keeps for itself.
  target.FileRecFlags = view.U16(kRecFlags) & static_cast<uint16_t>(~kRecordProgramBits);
  if ((target.FileRecFlags & kRecordInUse) == 0) return {TRecordState::kNotInUse};
  if (first_attribute < kRecHeaderSize) return {TRecordState::kGarbled};

  try {
    RecordDecoder decoder(source, view, target, links);
    if (!decoder.WalkAttributes(first_attribute, keep_runs)) return {TRecordState::kGarbled};
    MergeExtensionRecords(source, target, deferred, decoder.has_nonresident_data());
  } catch (...) {
    return {TRecordState::kGarbled};
  }
  return {TRecordState::kDecoded};
}

}  // namespace quarvel
