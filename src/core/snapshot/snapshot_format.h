// The snapshot file (".qvsnap"): every source of a finished scan, its records and what the
// scan could not read, in a compact binary form that loads back into the same in-memory
// model as any other source. This header is the whole description of the layout; the writer
// (snapshot_write.cpp) and the reader (snapshot_read.cpp) follow it and nothing else.
//
// Conventions
//   u32, u64     little-endian fixed-width integers
//   varint       unsigned LEB128: 7 bits a byte, low group first, high bit = more follows;
//                at most 10 bytes, and the value must fit 64 bits
//   svarint      a signed value as varint of its zigzag form ((v << 1) ^ (v >> 63))
//   bytes        varint length, then that many bytes
//   text16       UTF-16 text, exact to the unit: varint byte length, then each code point
//                in the generalised UTF-8 form (1 to 4 bytes; a surrogate pair is one 4-byte
//                code point, an unpaired surrogate is written as a 3-byte sequence of its
//                own). So names that are not valid UTF-16 (NTFS) and the placeholders of
//                file-name bytes that are not UTF-8 (Linux) come back unit for unit.
//
// File
//   magic        8 bytes: 'Q' 'V' 'S' 'N' 'A' 'P' 0x0D 0x0A (the line end catches a copy
//                that rewrote line ends)
//   version      u32, kSnapshotVersion; a reader refuses any other
//   sources      u32, the number of "SRCE" sections that follow (at most kMaxSnapshotSources)
//   sections     each: tag (4 ASCII bytes), length (u64), then `length` bytes of payload.
//                "SRCE" sections come in source order; the last section is "END." with an
//                empty payload, and nothing may follow it. A missing "END." (a cut file)
//                is refused. Sections with other tags are skipped (later additions).
//
// "SRCE" payload, in this order:
//   source       bytes: the source as the scan named it (path of a folder, device or file)
//   root name    text16: the root record's name (its whole path for a folder walk)
//   flags        varint: bit 0 read from a file list (WasCSVFile), bit 1 the list had file
//                rows (CSVHasFilesFlag), bit 2 disk figures are known (a dump's assumed cluster
//                size is not kept: its allocations were corrected before they were written)
//   cluster      varint: bytes per cluster (1 .. 2^31)
//   disk         varint total bytes, varint free bytes, varint bytes reserved for root
//   gaps         kGapKindCount varints (the count of each kind of gap, in TGapKind order),
//                then varint n (at most TScanGaps::kMaxExamples) and n bytes: the examples
//   records      varint count (at least 1), then `count` records, each parent before the
//                records below it
//   marks        varint n, then n times: varint record index, bytes reason (the reason a
//                folder was not read or is incomplete; the marks themselves are record flags)
//   links        varint n, then n times: varint record index, varint device, varint inode,
//                varint link count (the files with several names)
//   Every record index is below the section's record count. The section's length must be
//   used exactly.
//
// Record (fields of TMFT_RECORD; `index` is the record's position in its section)
//   bits         varint: bit 0 listed as a folder (FDirList), bit 1 DoNotCountFlag, bit 2
//                Deleted, bit 3 the name was never read (Filename null), bit 4 an optional
//                field block follows, bits 5 and up FileRecFlags
//   parent       varint: index - parent's index, 0 = no parent; the parent is an earlier
//                record, so every parent chain ends and is finite
//   recno        svarint: RecNo - (previous record's RecNo + 1) (the first compares with 0)
//   name         varint shared, then bytes suffix: the text16 bytes of the name are the
//                first `shared` bytes of the previous record's name bytes followed by the
//                suffix (names of one folder share their beginnings); absent when bit 3
//   size         varint FileSize
//   allocated    varint: 0 = FileSize rounded up to whole clusters, else AllocSize + 1
//   dates        ModifiedDate, CreatedDate, LastAccessDate, each a date code
//   attributes   varint DOSAttrib
//   optional     when bit 4: varint mask, bit 0 varint ParentRec, bit 1 varint BaseFileRec,
//                bit 2 varint file name flags follow in that order. Without it ParentRec is
//                the parent's RecNo (0 without a parent) and BaseFileRec is 0. The flags are
//                no longer written; a reader skips them.
//
// Date code: a varint whose low 2 bits say how the date is held
//   0  the same as the reference: 0.0 for ModifiedDate, ModifiedDate for the other two
//   1  whole milliseconds since 1899-12-30 (as NTFS times are read): the varint's value
//      >> 2 is the svarint of the difference from this field's previous millisecond value
//   2  nanoseconds since 1970-01-01 (as folder walks read them): likewise, the difference
//      from this field's previous nanosecond value
//   3  the varint is 3 and the 8 bytes of the double follow (any other value)
//   Forms 1 and 2 are used only when converting back gives the same double bit for bit.
//
// What is not kept: totals (CalculateDirSizes recomputes them), name order, duplicates,
// filter results, data runs; they are all derived again when the snapshot is loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarvel {

inline constexpr char kSnapshotMagic[8] = {'Q', 'V', 'S', 'N', 'A', 'P', '\r', '\n'};
inline constexpr uint32_t kSnapshotVersion = 1;
inline constexpr size_t kSnapshotHeaderBytes = 16;  // magic, version, source count
inline constexpr uint32_t kMaxSnapshotSources = 4096;
inline constexpr char kSnapshotSourceTag[4] = {'S', 'R', 'C', 'E'};
inline constexpr char kSnapshotEndTag[4] = {'E', 'N', 'D', '.'};

// Source flags.
inline constexpr uint64_t kSnapFromFileList = 1;
inline constexpr uint64_t kSnapListHasFiles = 2;
inline constexpr uint64_t kSnapDiskKnown = 4;

// Record bits.
inline constexpr uint64_t kSnapInDirList = 1;
inline constexpr uint64_t kSnapDoNotCount = 2;
inline constexpr uint64_t kSnapDeleted = 4;
inline constexpr uint64_t kSnapNoName = 8;
inline constexpr uint64_t kSnapOptional = 16;
inline constexpr int kSnapFlagsShift = 5;

// Optional field mask.
inline constexpr uint64_t kSnapParentRec = 1;
inline constexpr uint64_t kSnapBaseFileRec = 2;
inline constexpr uint64_t kSnapFileFlags = 4;

// Date code forms.
inline constexpr uint64_t kDateSame = 0;
inline constexpr uint64_t kDateMillis = 1;
inline constexpr uint64_t kDateNanos = 2;
inline constexpr uint64_t kDateRaw = 3;

// The extension snapshots are saved with; a snapshot is recognised by its magic, whatever
// its name.
inline constexpr const char* kSnapshotExtension = ".qvsnap";

}  // namespace quarvel
