// Reading snapshots. The file is untrusted: every length, count and index is checked against
// what is left of its section before it is used, and nothing is allocated by a count that
// has not been checked against the bytes that must hold it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/model/ntfs_files.h"
#include "core/snapshot/snapshot.h"
#include "core/snapshot/snapshot_codec.h"
#include "core/snapshot/snapshot_format.h"

namespace quarvel {

namespace {

using snapshot::Cursor;
using snapshot::DateField;
using snapshot::DecodeText16;
using snapshot::UnZigZag;

// The fewest bytes a record takes: bits, parent, recno, size, allocated, three dates and
// the attributes are one byte each at least.
constexpr size_t kMinRecordBytes = 9;
// Record numbers index tables sized by the largest one, so a number may not be much larger
// than the file could describe: this many numbers for each byte of the file, plus a margin.
constexpr uint64_t kRecNosPerByte = 16;
// Both bounds are in record numbers: a 1,000-byte file allows numbers up to 1,048,576 + 16 × 1,000
// = 1,064,576, so a file that is small but hostile cannot make the tables sized by the largest
// number grow large.
constexpr uint64_t kRecNoMargin = 1 << 20;

// Thrown by SourceDecoder::Fail and by the section walk, and caught only in DecodeSnapshotSource,
// which turns the message into its error string and returns false.
struct DecodeError {
  std::string message;
};

// Decodes one "SRCE" payload into files. The steps must run in the format's order, because marks
// and links refer to records_ by index, and records_ is filled only by ReadRecords.
class SourceDecoder {
 public:
  // base is the start of the whole file and is used only to give error positions as file offsets.
  // cursor spans exactly this section's payload, so no read can reach the next section.
  SourceDecoder(const uint8_t* base, Cursor cursor, uint64_t max_recno, TNTFS_FILES& files)
      : base_(base), in_(cursor), max_recno_(max_recno), files_(files) {}

  void Run() {
    ReadInfo();
    ReadRecords();
    ReadMarks();
    ReadLinks();
    // The format requires the section's length to be used exactly, so trailing bytes mean the
    // payload does not follow the layout.
    if (in_.Left() != 0) Fail("bytes left over at the end of a source");
  }

 private:
  // Throwing instead of returning lets every helper hand back its value directly, so each decoding
  // step needs no error check of its own.
  [[noreturn]] void Fail(const std::string& what) const {
    throw DecodeError{what + " at byte " + std::to_string(in_.Position() - base_)};
  }
  // A value above limit is refused the same way as a cut or overlong varint.
  uint64_t Varint(const char* what, uint64_t limit = UINT64_MAX) {
    uint64_t v;
    if (!in_.Varint(v, limit)) Fail(std::string("bad ") + what);
    return v;
  }
  std::string_view Bytes(const char* what) {
    std::string_view bytes;
    if (!in_.Bytes(bytes)) Fail(std::string("bad ") + what);
    return bytes;
  }
  // An index below the record count.
  uint32_t Index(const char* what) {
    // This is reached only after ReadRecords has accepted at least one record. With 5 records the
    // limit is 4, so indices 0 to 4 pass. The cast cannot lose bits, because the count stays below
    // INT32_MAX.
    return static_cast<uint32_t>(Varint(what, records_.empty() ? 0 : records_.size() - 1));
  }

  void ReadInfo() {
    files_.FOriginalSource = std::string(Bytes("source name"));
    if (!DecodeText16(Bytes("root name"), text_)) Fail("bad root name");
    files_.FRootName = text_;
    const uint64_t flags = Varint("source flags");
    files_.WasCSVFile = (flags & kSnapFromFileList) != 0;
    files_.CSVHasFilesFlag = (flags & kSnapListHasFiles) != 0;
    // The format allows cluster sizes from 1 to 2^31. Zero is refused next, because record
    // allocations are rounded by dividing by the cluster size.
    const uint64_t cluster = Varint("cluster size", uint64_t{1} << 31);
    if (cluster == 0) Fail("bad cluster size");
    files_.FBytesPerCluster = static_cast<uint32_t>(cluster);
    // All three figures are read even when the flag is clear, so that the cursor moves past them.
    // Without the flag they are zeroed.
    const uint64_t total = Varint("disk size");
    const uint64_t free = Varint("free space");
    const uint64_t reserved = Varint("reserved space");
    const bool disk_known = (flags & kSnapDiskKnown) != 0;
    files_.FTotalBytes = disk_known ? total : 0;
    files_.FFreeBytes = disk_known ? free : 0;
    files_.FReservedBytes = disk_known ? reserved : 0;
    std::array<int64_t, kGapKindCount> counts{};
    // The INT64_MAX limit keeps the cast to a signed count non-negative.
    for (int64_t& count : counts) count = static_cast<int64_t>(Varint("gap count", INT64_MAX));
    // The limit is checked before the loop, so a claimed count cannot grow examples past
    // TScanGaps::kMaxExamples.
    const uint64_t example_count = Varint("gap example count", TScanGaps::kMaxExamples);
    std::vector<std::string> examples;
    for (uint64_t k = 0; k < example_count; ++k) examples.emplace_back(Bytes("gap example"));
    files_.Gaps.Restore(counts, std::move(examples));
  }

  void ReadRecords() {
    // Each record takes at least kMinRecordBytes, so with 900 bytes left at most 100 records can
    // be claimed. This bounds the two reserves below by the file's real size.
    const uint64_t count = Varint("record count", in_.Left() / kMinRecordBytes);
    if (count == 0) Fail("a source without records");
    if (count > INT32_MAX - 1) Fail("too many records");
    records_.reserve(static_cast<size_t>(count));
    files_.FFileList.reserve(static_cast<size_t>(count));
    std::string name;
    uint64_t previous_recno = 0;
    DateField modified, created, accessed;
    const uint64_t cluster = files_.FBytesPerCluster;
    for (uint64_t w = 0; w < count; ++w) {
      // The highest value allowed is 0x1FFFFF: 16 flag bits above the five record bits.
      const uint64_t bits = Varint("record flags", uint64_t{0xFFFF} << kSnapFlagsShift | 0x1F);
      // Limiting the step to w makes w - parent_step an earlier, already decoded position, so a
      // parent can never point forward or form a cycle.
      const uint64_t parent_step = Varint("parent", w);
      // The arithmetic is unsigned and wraps. If the previous number is 10, code 0 gives 11 and
      // code 1 (that is, −1) gives 10. A negative result wraps to a huge value, which the range
      // check refuses.
      const uint64_t recno =
          previous_recno + 1 + static_cast<uint64_t>(UnZigZag(Varint("record number")));
      if (recno > max_recno_ || recno >= kNoRecNo) Fail("record number out of range");
      previous_recno = recno;
      PMFT_RECORD r = files_.NewRecord();
      records_.push_back(r);
      r->RecNo = recno;
      // The not-read marks are set again through Marks, which counts them.
      const auto flags =
          static_cast<uint16_t>((bits >> kSnapFlagsShift) & ~uint64_t{kRecordOwnSizeBelow});
      r->FileRecFlags = flags & ~(kRecordUnread | kRecordUnreached);
      if (flags != r->FileRecFlags) not_read_.emplace_back(r, flags);
      r->DoNotCountFlag = (bits & kSnapDoNotCount) != 0;
      r->Deleted = (bits & kSnapDeleted) != 0;
      if (parent_step != 0) {
        r->ParentMFTRec = records_[static_cast<size_t>(w - parent_step)];
        r->ParentRec = r->ParentMFTRec->RecNo;
      }
      if ((bits & kSnapNoName) == 0) {
        // name keeps the previous named record's encoded bytes, not its decoded text, and records
        // without a name leave it unchanged. For example, previous bytes "report1.txt" with shared
        // 6 and suffix "2.txt" give "report2.txt".
        const uint64_t shared = Varint("name", name.size());
        name.resize(static_cast<size_t>(shared));
        name += Bytes("name");
        if (!DecodeText16(name, text_)) Fail("bad name");
        // Names are capped at 65,535 UTF-16 units.
        if (text_.size() > 0xFFFF) Fail("name too long");
        files_.SetRecordName(*r, text_);
      }
      r->FileSize = Varint("size");
      const uint64_t allocated = Varint("allocation");
      // The stored value is the allocation plus 1. Zero means FileSize rounded up to whole
      // clusters: 5,000 bytes with 4,096-byte clusters gives 8,192. The guard refuses sizes where
      // the rounding would overflow.
      if (allocated != 0) {
        r->AllocSize = allocated - 1;
      } else if (r->FileSize <= UINT64_MAX - cluster) {
        r->AllocSize = (r->FileSize + cluster - 1) / cluster * cluster;
      } else {
        Fail("bad allocation");
      }
      // ModifiedDate must be decoded first, because it is the reference for the other two dates.
      // Each field keeps its own DateField, so differences run along one field across all records.
      if (!in_.Date(r->ModifiedDate, 0.0, modified) ||
          !in_.Date(r->CreatedDate, r->ModifiedDate, created) ||
          !in_.Date(r->LastAccessDate, r->ModifiedDate, accessed)) {
        Fail("bad date");
      }
      r->DOSAttrib = static_cast<uint32_t>(Varint("attributes", UINT32_MAX));
      uint64_t base_reference = 0;
      if ((bits & kSnapOptional) != 0) {
        const uint64_t optional =
            Varint("optional fields", kSnapParentRec | kSnapBaseFileRec | kSnapFileFlags);
        if (optional & kSnapParentRec) r->ParentRec = RecNoFrom(Varint("parent record number"));
        if (optional & kSnapBaseFileRec) base_reference = Varint("base record number");
        // Flags of the file name attribute, written by earlier versions; nothing reads them.
        if (optional & kSnapFileFlags) Varint("file flags", UINT32_MAX);
      }
      // Stored after the last read that can fail: the base reference lives out of line, and
      // only records in the file list are freed with the source.
      r->SetBaseFileRec(base_reference);
      // The record joins the file list only once it is fully decoded. It joins the folder list
      // only when its bit says it was listed there.
      files_.AddToFileList(r);
      if ((bits & kSnapInDirList) != 0) files_.AddToDirList(r);
    }
  }

  // First sets the unread and unreached marks removed in ReadRecords again, with no reason. Then
  // the marks table attaches reasons: an unread record gets MarkUnread, and any other record gets
  // MarkIncomplete.
  void ReadMarks() {
    for (const auto& [r, flags] : not_read_) {
      if ((flags & kRecordUnread) != 0) files_.Marks.MarkUnread(*r, {});
      if ((flags & kRecordUnreached) != 0) files_.Marks.MarkUnreached(*r);
    }
    // There can be no more marks than records. This also bounds the loop before any index is read.
    const uint64_t count = Varint("mark count", records_.size());
    for (uint64_t k = 0; k < count; ++k) {
      TMFT_RECORD& r = *records_[Index("marked record")];
      const std::string_view reason = Bytes("mark reason");
      if ((r.FileRecFlags & kRecordUnread) != 0) {
        files_.Marks.MarkUnread(r, reason);
      } else {
        files_.Marks.MarkIncomplete(r, reason);
      }
    }
  }

  // Each entry names a record by position and gives its device, inode and link count. The number
  // of entries is bounded by the record count.
  void ReadLinks() {
    const uint64_t count = Varint("link count", records_.size());
    for (uint64_t k = 0; k < count; ++k) {
      const uint32_t i = Index("linked record");
      THardLink link;
      link.device = Varint("device");
      link.inode = Varint("inode");
      link.links = static_cast<uint32_t>(Varint("link count", UINT32_MAX));
      files_.Links.Add(records_[i], link);
    }
  }

  const uint8_t* base_;
  Cursor in_;
  uint64_t max_recno_;
  TNTFS_FILES& files_;
  // Records in their order within the section, so a section index maps directly to a record.
  std::vector<PMFT_RECORD> records_;
  std::vector<std::pair<PMFT_RECORD, uint16_t>> not_read_;  // records and their saved flags
  // A buffer reused for every decoded name.
  std::u16string text_;
};

// Only the source count is kept. The version is checked and then dropped.
struct Header {
  uint32_t sources = 0;
};

// The magic is tested before the length, so a short file that is not a snapshot is reported as
// "not a snapshot file". The cursor covers exactly the 8 bytes after the magic, so once the size
// check has passed, both Fixed reads succeed.
bool ReadHeader(std::string_view data, Header& header, std::string& error) {
  if (!HasSnapshotMagic(data)) {
    error = "not a snapshot file";
    return false;
  }
  if (data.size() < kSnapshotHeaderBytes) {
    error = "the file ends inside its header";
    return false;
  }
  Cursor in(reinterpret_cast<const uint8_t*>(data.data()) + sizeof kSnapshotMagic,
            kSnapshotHeaderBytes - sizeof kSnapshotMagic);
  uint64_t version = 0;
  uint64_t sources = 0;
  in.Fixed(version, 4);
  in.Fixed(sources, 4);
  if (version != kSnapshotVersion) {
    error = "snapshot version " + std::to_string(version) +
            " is not supported (this program reads version " + std::to_string(kSnapshotVersion) +
            ")";
    return false;
  }
  // A file must hold between 1 and kMaxSnapshotSources sources.
  if (sources == 0 || sources > kMaxSnapshotSources) {
    error = "bad number of sources (" + std::to_string(sources) + ")";
    return false;
  }
  header.sources = static_cast<uint32_t>(sources);
  return true;
}

}  // namespace

bool HasSnapshotMagic(std::string_view data) {
  return data.size() >= sizeof kSnapshotMagic &&
         std::memcmp(data.data(), kSnapshotMagic, sizeof kSnapshotMagic) == 0;
}

// O_NONBLOCK keeps the open from waiting on a FIFO. Only a regular file whose first 8 bytes equal
// the magic counts.
bool IsSnapshotFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  char magic[sizeof kSnapshotMagic];
  const bool match = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                     ::pread(fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
                     HasSnapshotMagic(std::string_view(magic, sizeof magic));
  ::close(fd);
  return match;
}

// Reads only the header, not the whole file. A short read or a failed read (got < 0) gives a
// shorter view or an empty one, which ReadHeader then refuses.
bool SnapshotSourceCount(const std::string& path, uint32_t& count, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  char header_bytes[kSnapshotHeaderBytes];
  const ssize_t got = ::pread(fd, header_bytes, sizeof header_bytes, 0);
  ::close(fd);
  Header header;
  if (!ReadHeader(std::string_view(header_bytes, got > 0 ? static_cast<size_t>(got) : 0), header,
                  error)) {
    error = path + ": " + error;
    return false;
  }
  count = header.sources;
  return true;
}

bool DecodeSnapshotSource(std::string_view data, uint32_t part, TNTFS_FILES& files,
                          std::string& error) {
  Header header;
  if (!ReadHeader(data, header, error)) return false;
  if (part >= header.sources) {
    error = "the snapshot holds " + std::to_string(header.sources) + " sources, not " +
            std::to_string(part + 1);
    return false;
  }
  const auto* base = reinterpret_cast<const uint8_t*>(data.data());
  Cursor in(base + kSnapshotHeaderBytes, data.size() - kSnapshotHeaderBytes);
  // The limit is derived from the whole file's size, so every section shares the same bound.
  const uint64_t max_recno = kRecNoMargin + kRecNosPerByte * data.size();
  const auto at = [&] { return " at byte " + std::to_string(in.Position() - base); };
  // The sections are walked to the end mark whichever source is asked for, so a cut or
  // garbled file is refused as a whole.
  uint32_t source = 0;
  bool ended = false;
  try {
    while (!ended) {
      // 12 bytes are a tag (4) plus a length (8). Fewer means there is no room even for the end
      // mark.
      if (in.Left() < 12) throw DecodeError{"the file ends before its end mark" + at()};
      const std::string_view tag = in.Raw(4);
      uint64_t length = 0;
      in.Fixed(length, 8);
      // The length is checked against the bytes left before section is built, so the Skip below
      // cannot fail.
      if (length > in.Left()) throw DecodeError{"a section runs past the end of the file" + at()};
      Cursor section(in.Position(), static_cast<size_t>(length));
      if (tag == std::string_view(kSnapshotEndTag, 4)) {
        if (length != 0) throw DecodeError{"bad end mark" + at()};
        ended = true;
      } else if (tag == std::string_view(kSnapshotSourceTag, 4)) {
        // Only the requested part is decoded. Every other "SRCE" section is still counted, and
        // sections with unknown tags are passed over.
        if (source == part) SourceDecoder(base, section, max_recno, files).Run();
        ++source;
      }
      in.Skip(static_cast<size_t>(length));
    }
    if (in.Left() != 0) throw DecodeError{"data after the end mark" + at()};
    // The sections are counted all the way to the end mark, so a header that claims more or fewer
    // sources than the file holds is refused.
    if (source != header.sources) {
      throw DecodeError{"the header announces " + std::to_string(header.sources) +
                        " sources, the file holds " + std::to_string(source)};
    }
  } catch (const DecodeError& e) {
    error = e.message;
    return false;
  }
  return true;
}

}  // namespace quarvel
