/*
 * Round-trip and damage tests for the snapshot format. Hand-built sources are encoded with
 * EncodeSnapshot and read back through DecodeSnapshotSource, with one part index per source. Each
 * loaded source must match the original field for field, and re-encoding it must give the same
 * bytes. The date codec is tested on its own. Damaged files, including cut, flipped, or hand-built
 * faulty sections, must be refused with an error. A fixture class writes real files in a
 * per-process temporary folder, to test loading by magic and the rule that a snapshot is never
 * written over a protected scan input.
 */
#include "core/snapshot/snapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/ntfs_files.h"
#include "core/platform/date_time.h"
#include "core/platform/output_file.h"
#include "core/snapshot/snapshot_codec.h"
#include "core/snapshot/snapshot_format.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Builds one record, links it to `parent`, and adds it to the file list, and to the folder list
// too when it is a folder. A root has no parent and gets parent number 0.
PMFT_RECORD Add(TNTFS_FILES& files, PMFT_RECORD parent, std::u16string_view name, bool folder,
                uint64_t recno, uint64_t size) {
  PMFT_RECORD r = files.NewRecord();
  r->RecNo = recno;
  // Folders get flags 3 and files get flags 1, the same values Build writes for its root and
  // child.
  r->FileRecFlags = folder ? 3 : 1;
  r->ParentMFTRec = parent;
  r->ParentRec = parent != nullptr ? parent->RecNo : 0;
  r->FileSize = size;
  // Rounds the size up to whole 4096-byte units, so 1234567 gives 302 units, 1236992 bytes, and a
  // size of 0 gives 0.
  r->AllocSize = (size + 4095) / 4096 * 4096;
  r->DOSAttrib = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  files.SetRecordName(*r, name);
  files.AddToFileList(r);
  if (folder) files.AddToDirList(r);
  return r;
}

// A folder walk's source with what is hard to keep: names that are not UTF-8 (the byte
// placeholders), an unpaired surrogate and a pair, nanosecond dates, a file with two names,
// a folder that could not be read and one a cancelled scan never reached.
std::unique_ptr<TNTFS_FILES> WalkSource() {
  auto files = std::make_unique<TNTFS_FILES>();
  files->FSlowMode = true;
  PMFT_RECORD root = Add(*files, nullptr, u"/home/user/data", true, kRootRecNo, 0);
  PMFT_RECORD docs = Add(*files, root, u"docs", true, 24, 0);
  PMFT_RECORD odd = Add(*files, docs, u"caf\xDCE9 \xDCFF.txt", false, 25, 1234567);
  odd->ModifiedDate = DateTimeFromUnix(1700000000, 123456789);
  odd->LastAccessDate = DateTimeFromUnix(1700000100, 999999999);
  // A zero date is kept as a separate case from a real date.
  odd->CreatedDate = 0;
  PMFT_RECORD emoji = Add(*files, docs, u"\xD83D\xDE00 and \xD800 alone", false, 26, 0);
  // Replaces the rounded allocation, so zero is stored as given.
  emoji->AllocSize = 0;
  // A NaN date must survive; RecordsOf compares dates by their bits.
  emoji->ModifiedDate = std::nan("");
  PMFT_RECORD link1 = Add(*files, root, u"big.iso", false, 27, uint64_t{5} << 40);
  PMFT_RECORD link2 = Add(*files, docs, u"big-again.iso", false, 28, uint64_t{5} << 40);
  // The second name of the linked file is flagged, so one pair holds both a counted and an
  // uncounted record.
  link2->DoNotCountFlag = true;
  files->Links.Add(link1, {0x800000001, 424242, 2});
  files->Links.Add(link2, {0x800000001, 424242, 2});
  PMFT_RECORD locked = Add(*files, root, u"locked", true, 29, 0);
  files->Marks.MarkUnread(*locked, "Permission denied");
  PMFT_RECORD later = Add(*files, root, u"later", true, 30, 0);
  files->Marks.MarkUnreached(*later);
  files->Gaps.Add(TGapKind::kUnreadableFolder, "/home/user/data/locked: Permission denied");
  // The root is looked up only once every record is in the lists.
  files->MFTRoot = files->FindRootRecord();
  files->Marks.MarkAncestors(files->FDirList);
  return files;
}

// An NTFS source: records listed by number, so a parent can come after its child; dates in
// whole milliseconds; attributes, an extension record, flags and a parent number that is
// not its parent's.
std::unique_ptr<TNTFS_FILES> NtfsSource() {
  auto files = std::make_unique<TNTFS_FILES>();
  files->FBytesPerCluster = 512;
  PMFT_RECORD holder = files->NewRecord();  // listed before its parent
  PMFT_RECORD root = Add(*files, nullptr, u"C:", true, kRootRecNo, 0);
  PMFT_RECORD windows = Add(*files, root, u"Windows", true, 1000, 0);
  holder->RecNo = 40;
  holder->FileRecFlags = 1;
  holder->ParentMFTRec = windows;
  holder->ParentRec = 77;  // a stale number, kept as it was
  holder->FileSize = 10;
  holder->AllocSize = 0;  // resident
  holder->DOSAttrib = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  holder->SetBaseFileRec(0x0001000000000028ull);
  holder->Deleted = true;
  holder->ModifiedDate = 45123.5;  // noon
  // 1234 / 86400000 of a day is 1234 ms after midnight, a fraction that only an exact date
  // encoding keeps.
  holder->CreatedDate = 45123.0 + 1234.0 / 86400000.0;
  files->SetRecordName(*holder, u"pagefile.sys");
  // NewRecord did not list the holder, so it goes to the front, ahead of the root and of
  // "Windows", its parent.
  files->FFileList.insert(files->FFileList.begin(), holder);
  // The empty slot must be skipped by the encoder and by RecordsOf.
  files->FFileList.insert(files->FFileList.begin() + 1, nullptr);  // an empty slot
  // The inserts shifted every position, so the index is rebuilt. It stores position + 1 by record
  // number, with 0 meaning not listed. The holder is left out because it has a base record.
  files->FFileListIndex.assign(2000, 0);
  for (size_t i = 0; i < files->FFileList.size(); ++i) {
    if (files->FFileList[i] != nullptr && files->FFileList[i]->BaseFileRec() == 0) {
      files->FFileListIndex[files->FFileList[i]->RecNo] = static_cast<int32_t>(i + 1);
    }
  }
  PMFT_RECORD unnamed = Add(*files, windows, u"", false, 1001, 7);
  // Makes the record nameless, which RecordsOf tells apart from an empty name through HasName.
  unnamed->SetName({});
  // Gaps carry a count as well as an example text.
  files->Gaps.Add(TGapKind::kCorruptRecord, "record 1234", 14);
  files->Gaps.Add(TGapKind::kParentCycle, "record 99", 1);
  files->MFTRoot = files->FindRootRecord();
  return files;
}

using Fields =
    std::tuple<uint64_t, std::u16string, bool, uint64_t, uint16_t, bool, bool, uint64_t, uint64_t,
               uint64_t, uint64_t, uint64_t, uint64_t, uint32_t, uint64_t, bool>;

// Comparing bit patterns makes NaN equal to itself and keeps -0.0 apart from 0.0.
uint64_t Bits(double d) {
  return std::bit_cast<uint64_t>(d);
}

// Every kept field of every record, by record number (order may differ), and the parent by
// record number.
std::map<uint64_t, Fields> RecordsOf(const TNTFS_FILES& files) {
  // Keys by record number, because loading may change the list order and all pointers.
  std::map<uint64_t, Fields> out;
  std::vector<bool> in_dirs;
  for (const TMFT_RECORD* r : files.FFileList) {
    if (r == nullptr) continue;
    bool listed_as_folder = false;
    // Linear search of the folder list, so that membership becomes one of the compared fields.
    for (const TMFT_RECORD* d : files.FDirList) listed_as_folder = listed_as_folder || d == r;
    // A parent is stored as its record number, or UINT64_MAX when there is none.
    out[r->RecNo] = {r->ParentMFTRec != nullptr ? r->ParentMFTRec->RecNo : UINT64_MAX,
                     std::u16string(r->Name()),
                     !r->HasName(),
                     r->ParentRec,
                     r->FileRecFlags,
                     r->DoNotCountFlag,
                     r->Deleted,
                     r->FileSize,
                     r->AllocSize,
                     Bits(r->ModifiedDate),
                     Bits(r->CreatedDate),
                     Bits(r->LastAccessDate),
                     r->BaseFileRec(),
                     r->DOSAttrib,
                     files.Links.Find(r) != nullptr ? files.Links.Find(r)->inode : 0,
                     listed_as_folder};
  }
  return out;
}

// Decodes the source at index `part` and then finds its root. A failed decode returns null and
// leaves the reason in `error`.
std::unique_ptr<TNTFS_FILES> Load(const std::string& bytes, uint32_t part, std::string& error) {
  auto files = std::make_unique<TNTFS_FILES>();
  if (!DecodeSnapshotSource(bytes, part, *files, error)) return nullptr;
  files->MFTRoot = files->FindRootRecord();
  return files;
}

TEST(SnapshotRoundTrip, EverySourceComesBackRecordForRecord) {
  auto walk = WalkSource();
  auto ntfs = NtfsSource();
  TDiskSizeInfo disk{.itempath = "/home/user/data",
                     .hastotalandfreespace = true,
                     .totalspace = 1000000000000,
                     .freespace = 123456789,
                     .reservedspace = 4096};
  // Both sources go into one file; the second has only a path, with no disk figures.
  const std::string bytes = EncodeSnapshot({{walk.get(), disk}, {ntfs.get(), {.itempath = "C:"}}});

  std::string error;
  // Part 0 is the walk, the first source passed to EncodeSnapshot.
  auto walk_back = Load(bytes, 0, error);
  ASSERT_NE(walk_back, nullptr) << error;
  EXPECT_EQ(RecordsOf(*walk_back), RecordsOf(*walk));
  EXPECT_EQ(walk_back->FOriginalSource, "/home/user/data");
  EXPECT_EQ(walk_back->FTotalBytes, disk.totalspace);
  EXPECT_EQ(walk_back->FFreeBytes, disk.freespace);
  EXPECT_EQ(walk_back->FReservedBytes, disk.reservedspace);
  EXPECT_EQ(walk_back->Gaps.Summary(), walk->Gaps.Summary());
  EXPECT_EQ(walk_back->Gaps.Examples(), walk->Gaps.Examples());
  EXPECT_EQ(walk_back->Marks.UnreadFolders(), 1);
  EXPECT_EQ(walk_back->Marks.UnreachedFolders(), 1);
  // Position 4 is expected to hold one of the two linked records after loading.
  const THardLink* link = walk_back->Links.Find(walk_back->FFileList[4]);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->device, 0x800000001u);
  EXPECT_EQ(link->links, 2u);
  for (const TMFT_RECORD* r : walk_back->FFileList) {
    if (r->Name() == u"locked") {
      EXPECT_EQ(walk_back->Marks.Reason(r), "Permission denied");
    }
  }

  auto ntfs_back = Load(bytes, 1, error);
  ASSERT_NE(ntfs_back, nullptr) << error;
  EXPECT_EQ(RecordsOf(*ntfs_back), RecordsOf(*ntfs));
  EXPECT_EQ(ntfs_back->FBytesPerCluster, 512u);
  EXPECT_EQ(ntfs_back->FTotalBytes, 0u);  // no disk figures were known
  EXPECT_EQ(ntfs_back->Gaps.Summary(), ntfs->Gaps.Summary());
  EXPECT_EQ(ntfs_back->MFTRoot->Name(), u"C:");
  // Each parent is written before its records, whatever order the source listed them in.
  for (size_t i = 0; i < ntfs_back->FFileList.size(); ++i) {
    const TMFT_RECORD* parent = ntfs_back->FFileList[i]->ParentMFTRec;
    if (parent == nullptr) continue;
    const auto at = std::find(ntfs_back->FFileList.begin(), ntfs_back->FFileList.end(), parent);
    EXPECT_LT(at - ntfs_back->FFileList.begin(), static_cast<ptrdiff_t>(i));
  }

  // A snapshot of the loaded sources is the same file.
  EXPECT_EQ(EncodeSnapshot({{walk_back.get(), disk}, {ntfs_back.get(), {.itempath = "C:"}}}),
            bytes);
}

TEST(SnapshotRoundTrip, ParentCycleIsCutNotLooped) {
  TNTFS_FILES files;
  PMFT_RECORD root = Add(files, nullptr, u"C:", true, kRootRecNo, 0);
  PMFT_RECORD a = Add(files, root, u"a", true, 30, 0);
  PMFT_RECORD b = Add(files, a, u"b", true, 31, 0);
  // Closes a two-record cycle: a's parent is b and b's parent is a.
  a->ParentMFTRec = b;  // a and b point at each other
  std::string error;
  auto back = Load(EncodeSnapshot({{&files, {}}}), 0, error);
  ASSERT_NE(back, nullptr) << error;
  size_t without_parent = 0;
  for (const TMFT_RECORD* r : back->FFileList) without_parent += r->ParentMFTRec == nullptr;
  EXPECT_EQ(without_parent, 2u);  // the root and the record that closed the cycle
}

// Dates in every form the encoder chooses between come back bit for bit.
TEST(SnapshotCodec, DatesKeepEveryBit) {
  const double dates[] = {0.0,
                          45123.5,
                          DateTimeFromUnix(1700000000, 1),
                          DateTimeFromUnix(-5000000000, 999999999),
                          -700000.25,
                          2958465.999,  // 9999-12-31, beyond int64 nanoseconds
                          std::nextafter(45000.0, 46000.0),
                          std::numeric_limits<double>::infinity(),
                          std::nan("")};
  std::string bytes;
  snapshot::DateField write_state;
  // The write state carries over from one date to the next, so the reader must take the dates in
  // the same order with its own fresh state.
  for (double d : dates) snapshot::PutDate(bytes, d, 0.0, write_state);
  snapshot::Cursor in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  snapshot::DateField read_state;
  for (double d : dates) {
    // Starts from a value not in the list, so a read that does not set `back` fails the check.
    double back = 1.0;
    ASSERT_TRUE(in.Date(back, 0.0, read_state));
    EXPECT_EQ(Bits(back), Bits(d)) << d;
  }
  // Every byte written must be consumed.
  EXPECT_EQ(in.Left(), 0u);
}

// The bytes of a valid snapshot, and the offset of the first byte after its source section's
// record count (a record), for the damaged cases.
std::string ValidBytes() {
  auto files = WalkSource();
  return EncodeSnapshot({{files.get(), {.itempath = "/home/user/data"}}});
}

// Overwrites four bytes at `at` in little-endian order.
void PutU32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One source section built field by field, for damage a cut or flip cannot make.
struct Section {
  // The defaults make a valid two-record section, as the check at the start of RefusedWithAReason
  // confirms. Each case changes one field.
  uint64_t record_count = 2;
  uint64_t child_parent_step = 1;
  uint64_t mark_index = 1;
  uint64_t link_index = 1;
  uint64_t name_shared = 0;
  uint64_t recno_step = 0;
  const char* trailing = "";
};

// Writes a header with one source, the section, and an end tag followed by eight zero bytes. The
// section has two "/x" strings, a set of zero and 4096 varints, one zero per gap kind, the record
// count, the two records, one mark and one link.
std::string Build(const Section& s) {
  using snapshot::PutBytes;
  using snapshot::PutVarint;
  std::string p;
  PutBytes(p, "/x");
  PutBytes(p, "/x");
  PutVarint(p, 0);
  PutVarint(p, 4096);
  for (int k = 0; k < 3; ++k) PutVarint(p, 0);
  for (size_t k = 0; k < kGapKindCount; ++k) PutVarint(p, 0);
  PutVarint(p, 0);
  PutVarint(p, s.record_count);
  // The root (record 5), then one file below it.
  PutVarint(p, kSnapInDirList | (uint64_t{3} << kSnapFlagsShift));
  PutVarint(p, 0);
  PutVarint(p, snapshot::ZigZag(4));
  PutVarint(p, 0);
  PutBytes(p, "/x");
  for (int k = 0; k < 6; ++k) PutVarint(p, 0);
  // Second record: a file with flags 1, whose parent is given as a step back from itself.
  PutVarint(p, uint64_t{1} << kSnapFlagsShift);
  // Step 1 points at the root, while step 2 points before the first record.
  PutVarint(p, s.child_parent_step);
  // The record number is a zigzag step, so 1<<40 goes far past any plausible number.
  PutVarint(p, snapshot::ZigZag(static_cast<int64_t>(s.recno_step)));
  // The number of bytes shared with the previous name "/x". More than its 2 bytes is refused.
  PutVarint(p, s.name_shared);
  PutBytes(p, "f");
  for (int k = 0; k < 6; ++k) PutVarint(p, 0);
  PutVarint(p, 1);  // a mark
  // With two records, index 1 is the file and index 2 is out of range.
  PutVarint(p, s.mark_index);
  PutBytes(p, "why");
  PutVarint(p, 1);  // a link
  PutVarint(p, s.link_index);
  for (int k = 0; k < 3; ++k) PutVarint(p, 1);
  // Extra bytes inside the declared section length.
  p += s.trailing;
  // Header: magic, version and a source count of 1, then the source tag and the section length as
  // 8 bytes.
  std::string out(kSnapshotMagic, sizeof kSnapshotMagic);
  snapshot::PutFixed(out, kSnapshotVersion, 4);
  snapshot::PutFixed(out, 1, 4);
  out.append(kSnapshotSourceTag, 4);
  snapshot::PutFixed(out, p.size(), 8);
  out += p;
  // The end tag and its 8-byte field are the 12 bytes that the "end mark missing" case cuts off.
  out.append(kSnapshotEndTag, 4);
  snapshot::PutFixed(out, 0, 8);
  return out;
}

TEST(SnapshotDamage, RefusedWithAReason) {
  std::string error;
  ASSERT_NE(Load(Build({}), 0, error), nullptr) << error;  // the table's fixture is valid

  struct Case {
    const char* name;
    std::function<std::string()> bytes;
    const char* error;
  };
  const std::string valid = ValidBytes();
  const Case cases[] = {
      {"empty file", [] { return std::string(); }, "not a snapshot"},
      {"bad magic", [&] { return "QVSNAQ" + valid.substr(6); }, "not a snapshot"},
      {"cut header", [&] { return valid.substr(0, 12); }, "ends inside its header"},
      {"later version",
       [&] {
         std::string b = valid;
         // Offset 8 holds the version, after the magic.
         PutU32(b, 8, kSnapshotVersion + 1);
         return b;
       },
       "version 2 is not supported"},
      {"no source",
       [&] {
         std::string b = valid;
         // Offset 12 holds the source count.
         PutU32(b, 12, 0);
         return b;
       },
       "bad number of sources"},
      {"more sources announced",
       [&] {
         std::string b = valid;
         PutU32(b, 12, 2);
         return b;
       },
       "announces 2 sources"},
      {"section longer than the file",
       [&] {
         std::string b = valid;
         // Sets the low byte and the fourth byte of the section length at offset 20, which makes
         // it far larger than the file.
         b[20] = static_cast<char>(0xFF);
         b[23] = static_cast<char>(0x7F);
         return b;
       },
       "runs past the end"},
      {"end mark missing", [&] { return valid.substr(0, valid.size() - 12); },
       "before its end mark"},
      {"data after the end mark", [&] { return valid + "x"; }, "data after the end mark"},
      {"record count beyond the bytes", [] { return Build({.record_count = 1000000}); },
       "bad record count"},
      {"no records", [] { return Build({.record_count = 0}); }, "without records"},
      {"parent index before the first record", [] { return Build({.child_parent_step = 2}); },
       "bad parent"},
      {"shared name longer than the previous", [] { return Build({.name_shared = 3}); },
       "bad name"},
      {"record number far beyond the file", [] { return Build({.recno_step = uint64_t{1} << 40}); },
       "record number out of range"},
      {"mark index out of range", [] { return Build({.mark_index = 2}); }, "bad marked record"},
      {"link index out of range", [] { return Build({.link_index = 7}); }, "bad linked record"},
      {"bytes left in a section", [] { return Build({.trailing = "z"}); }, "left over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    error.clear();
    // Every case must return null and leave an error containing the expected phrase.
    EXPECT_EQ(Load(c.bytes(), 0, error), nullptr);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Every cut of a valid file is refused, and no single damaged byte crashes the reader (the
// sanitizer builds check the memory accesses).
TEST(SnapshotDamage, EveryCutIsRefusedAndNoFlipCrashes) {
  const std::string valid = ValidBytes();
  std::string error;
  // Every prefix shorter than the whole file, including the empty one, must be refused with a
  // reason.
  for (size_t cut = 0; cut < valid.size(); ++cut) {
    EXPECT_EQ(Load(valid.substr(0, cut), 0, error), nullptr) << "cut at " << cut;
    EXPECT_FALSE(error.empty());
  }
  for (size_t at = 0; at < valid.size(); ++at) {
    std::string damaged = valid;
    // XOR with 0xA5 changes every bit pattern of the byte, whatever its value.
    damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
    // The result is ignored; only a crash would fail here.
    Load(damaged, 0, error);
  }
}

class SnapshotFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the folders of test processes running at the same time apart.
    dir_ = fs::temp_directory_path() / ("quarvel_snapshot_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Protected inputs are cleared so that a ProtectInput call in one test does not affect later
    // tests.
    ClearProtectedInputs();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(SnapshotFileTest, WrittenFileLoadsAsASourceKnownByItsMagic) {
  auto files = WalkSource();
  const std::string path = (dir_ / "saved.bin").string();  // no snapshot extension
  std::string error;
  ASSERT_TRUE(WriteSnapshot({{files.get(), {}}}, path, error)) << error;
  EXPECT_TRUE(IsSnapshotFile(path));
  uint32_t count = 0;
  ASSERT_TRUE(SnapshotSourceCount(path, count, error)) << error;
  EXPECT_EQ(count, 1u);

  // Loads through the normal source path, which must recognise the file by its magic.
  auto loaded = TNTFS_FILES::CreateSlow(path);
  loaded->ProcessMFTRecords();
  ASSERT_FALSE(loaded->WasError) << loaded->ErrorMEssage;
  EXPECT_TRUE(loaded->FSnapshotLoaded);
  EXPECT_EQ(RecordsOf(*loaded), RecordsOf(*files));
  EXPECT_EQ(loaded->MFTRoot->Name(), u"/home/user/data");
}

TEST_F(SnapshotFileTest, ABrokenFileIsTheSourcesError) {
  const std::string path = (dir_ / "broken.qvsnap").string();
  // The first 100 bytes of a valid file, a cut that loading must refuse.
  std::ofstream(path, std::ios::binary) << ValidBytes().substr(0, 100);
  auto loaded = TNTFS_FILES::CreateSlow(path);
  loaded->ProcessMFTRecords();
  EXPECT_TRUE(loaded->WasError);
  EXPECT_NE(loaded->ErrorMEssage.find("snapshot"), std::string::npos) << loaded->ErrorMEssage;
}

TEST_F(SnapshotFileTest, NeverWrittenOverAScanInput) {
  const std::string path = (dir_ / "input.qvsnap").string();
  std::ofstream(path, std::ios::binary) << "the input";
  // After this, any write to `path` must fail and leave the file as it was.
  ProtectInput(path);
  auto files = WalkSource();
  std::string error;
  EXPECT_FALSE(WriteSnapshot({{files.get(), {}}}, path, error));
  EXPECT_FALSE(error.empty());
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "the input");
  // Only the input remains, so the refused write left no other file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace quarvel
