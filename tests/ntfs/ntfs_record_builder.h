// Builds raw 1024-byte NTFS file records for decoder tests: header, update sequence array
// (the stored sector ends carry the update sequence number, as on disk), attributes. Also
// registers decoded records as a scan does.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/ntfs/ntfs_decode.h"

namespace quarvel::testing {

inline constexpr size_t kRecordSize = 1024;
inline constexpr uint32_t kClusterSize = 4096;

class RecordBuilder {
 public:
  explicit RecordBuilder(uint16_t flags = 1, uint64_t base = 0, uint16_t usa_count = 3)
      : usa_count_(usa_count) {
    bytes_.assign(kRecordSize, 0);
    std::memcpy(bytes_.data(), "FILE", 4);
    Put16(4, kUsaOffset);
    Put16(6, usa_count);
    Put16(0x10, 1);  // sequence number
    Put16(0x12, 1);  // link count
    first_attribute_ = Align8(kUsaOffset + 2 * usa_count);
    Put16(0x14, static_cast<uint16_t>(first_attribute_));
    Put16(0x16, flags);
    Put32(0x1C, kRecordSize);
    Put64(0x20, base);
    pos_ = first_attribute_;
  }

  static uint64_t Time(uint64_t days_since_1601) { return days_since_1601 * 864000000000ull; }

  RecordBuilder& StandardInformation(uint64_t created, uint64_t modified, uint64_t accessed,
                                     uint32_t attributes) {
    std::vector<uint8_t> v(0x48, 0);
    PutIn(v, 0, created, 8);
    PutIn(v, 8, modified, 8);
    PutIn(v, 0x10, modified, 8);
    PutIn(v, 0x18, accessed, 8);
    PutIn(v, 0x20, attributes, 4);
    return Resident(0x10, v);
  }

  RecordBuilder& FileName(uint64_t parent, const std::u16string& name, uint8_t name_space = 1) {
    std::vector<uint8_t> v(0x42 + 2 * name.size(), 0);
    PutIn(v, 0, parent | (uint64_t{1} << 48), 8);  // sequence number in the high bits
    v[0x40] = static_cast<uint8_t>(name.size());
    v[0x41] = name_space;
    for (size_t i = 0; i < name.size(); ++i) PutIn(v, 0x42 + 2 * i, name[i], 2);
    return Resident(0x30, v);
  }

  // A resident $DATA of `size` bytes, named when stream is not empty.
  RecordBuilder& ResidentData(uint32_t size, const std::u16string& stream = u"") {
    return Resident(0x80, std::vector<uint8_t>(size, 0x41), stream);
  }

  // A non-resident $DATA with the given data size and raw run list.
  RecordBuilder& NonResidentData(uint64_t data_size, const std::vector<uint8_t>& runs,
                                 const std::u16string& stream = u"") {
    const size_t name_offset = 0x40;
    const size_t runs_offset = Align8(name_offset + 2 * stream.size());
    const size_t length = Align8(runs_offset + runs.size() + 1);
    Header(0x80, length, 1, stream, name_offset);
    Put16(pos_ + 0x20, static_cast<uint16_t>(runs_offset));
    Put64(pos_ + 0x28, (data_size + kClusterSize - 1) / kClusterSize * kClusterSize);
    Put64(pos_ + 0x30, data_size);
    Put64(pos_ + 0x38, data_size);
    std::memcpy(bytes_.data() + pos_ + runs_offset, runs.data(), runs.size());
    pos_ += length;
    return *this;
  }

  struct ListEntry {
    uint32_t type;
    uint64_t file_ref;
    uint16_t length = 0x20;
  };
  RecordBuilder& AttributeList(const std::vector<ListEntry>& entries) {
    std::vector<uint8_t> v;
    for (const ListEntry& e : entries) {
      std::vector<uint8_t> entry(0x20, 0);
      PutIn(entry, 0, e.type, 4);
      PutIn(entry, 4, e.length, 2);
      PutIn(entry, 0x10, e.file_ref, 8);
      v.insert(v.end(), entry.begin(), entry.end());
    }
    return Resident(0x20, v);
  }

  // Any attribute of the given type and total length (used as filler).
  RecordBuilder& Filler(uint32_t type, size_t length) {
    Header(type, length, 0, u"", 0x18);
    pos_ += length;
    return *this;
  }

  // Raw bytes written at the current position (for broken headers); no end marker moves.
  RecordBuilder& Raw(const std::vector<uint8_t>& raw) {
    std::memcpy(bytes_.data() + pos_, raw.data(), raw.size());
    pos_ += raw.size();
    return *this;
  }

  size_t position() const { return pos_; }

  // The record as stored on disk: end marker, then every 512-byte stride ends with the update
  // sequence number while the true bytes move to the array.
  std::vector<uint8_t> Build(bool end_marker = true) const {
    std::vector<uint8_t> out = bytes_;
    if (end_marker && pos_ + 8 <= kRecordSize) {
      PutIn(out, pos_, 0xFFFFFFFFu, 4);
      PutIn(out, 0x18, static_cast<uint32_t>(pos_ + 8), 4);
    }
    const uint16_t usn = 0x0BEE;
    PutIn(out, kUsaOffset, usn, 2);
    for (size_t i = 1; i < usa_count_ && i * 512 <= kRecordSize; ++i) {
      const size_t end = i * 512 - 2;
      out[kUsaOffset + 2 * i] = out[end];
      out[kUsaOffset + 2 * i + 1] = out[end + 1];
      PutIn(out, end, usn, 2);
    }
    return out;
  }

  // Little-endian store into any byte vector.
  static void PutIn(std::vector<uint8_t>& v, size_t offset, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) v[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }

 private:
  static constexpr size_t kUsaOffset = 0x30;
  static size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

  void Put16(size_t o, uint16_t v) { PutIn(bytes_, o, v, 2); }
  void Put32(size_t o, uint32_t v) { PutIn(bytes_, o, v, 4); }
  void Put64(size_t o, uint64_t v) { PutIn(bytes_, o, v, 8); }

  void Header(uint32_t type, size_t length, uint8_t nonresident, const std::u16string& name,
              size_t name_offset) {
    Put32(pos_, type);
    Put32(pos_ + 4, static_cast<uint32_t>(length));
    bytes_[pos_ + 8] = nonresident;
    bytes_[pos_ + 9] = static_cast<uint8_t>(name.size());
    Put16(pos_ + 0x0A, static_cast<uint16_t>(name_offset));
    for (size_t i = 0; i < name.size(); ++i) Put16(pos_ + name_offset + 2 * i, name[i]);
  }

  RecordBuilder& Resident(uint32_t type, const std::vector<uint8_t>& value,
                          const std::u16string& name = u"") {
    const size_t name_offset = 0x18;
    const size_t value_offset = Align8(name_offset + 2 * name.size());
    const size_t length = Align8(value_offset + value.size());
    Header(type, length, 0, name, name_offset);
    Put32(pos_ + 0x10, static_cast<uint32_t>(value.size()));
    Put16(pos_ + 0x14, static_cast<uint16_t>(value_offset));
    std::memcpy(bytes_.data() + pos_ + value_offset, value.data(), value.size());
    pos_ += length;
    return *this;
  }

  std::vector<uint8_t> bytes_;
  uint16_t usa_count_;
  size_t first_attribute_;
  size_t pos_;
};

// Registers a decoded record and its hard-link records the way the decoder thread does.
inline void RegisterDecoded(TNTFS_FILES& files, TMFT_RECORD& work, const TLinkList& links) {
  bool release = false;
  if (!RegisterRecord(files, &work, false, release)) FreeRecordContents(work);
  for (const auto& item : links) {
    if (RegisterRecord(files, item.second, true, release)) {
      files.FFreemeList.push_back(item.second);
    } else {
      FreeRecordContents(*item.second);
    }
  }
}

}  // namespace quarvel::testing
