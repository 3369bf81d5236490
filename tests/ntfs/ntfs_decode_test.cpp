#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/model/name_fold.h"
#include "core/ntfs/ntfs_decode.h"
#include "ntfs/ntfs_record_builder.h"

namespace quarvel {
namespace {

using testing::kClusterSize;
using testing::kRecordSize;
using testing::RecordBuilder;

constexpr uint64_t kDay = 864000000000ull;  // one day in 100 ns units
constexpr uint32_t kRecNo = 40;

class NtfsDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitNameFoldTable("/nonexistent");
    files.FVolData.BytesPerFileRecordSegment = kRecordSize;
    files.FVolData.BytesPerCluster = kClusterSize;
  }
  // The decoded target owns its run and attribute lists.
  void TearDown() override { FreeRecordContents(record); }

  TDecodeResult Decode(std::vector<uint8_t>& bytes, uint64_t recno = kRecNo, bool keep_runs = false,
                       bool deferred = false) {
    return DecodeFileRecord(files, bytes.data(), record, recno, links, keep_runs, deferred);
  }

  TNTFS_FILES files;
  TMFT_RECORD record{};
  TLinkList links;
};

std::u16string NameOf(const TMFT_RECORD& r) {
  return std::u16string(r.Name());
}

TEST(NtfsTimeTest, ConvertsToTDateTimeWithoutTimeZone) {
  struct Case {
    uint64_t filetime;
    double expected;
  };
  const Case cases[] = {
      {0, -109205.0},                              // 1601-01-01, also the failure value
      {109205 * kDay, 0.0},                        // 1899-12-30 00:00
      {109205 * kDay + kDay / 4, 0.25},            // 1899-12-30 06:00
      {109204 * kDay + kDay / 4, -1.25},           // 1899-12-29 06:00 counts away from 0
      {131960809595820256ull, 43527.41851368055},  // 2019-03-03 10:02:39.582 (ms kept)
      {0x8000000000000000ull, -109205.0},          // not a valid file time
      {(109205ull + 2958466) * kDay, -109205.0},   // 10000-01-01: no TDateTime
      {(109205ull + 2958465) * kDay + kDay - 1, 2958465.999999988},  // 9999-12-31 23:59:59.999
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(NtfsTimeToDateTime(c.filetime), c.expected, 1e-9) << c.filetime;
  }
}

TEST_F(NtfsDecodeTest, RejectsWhatIsNoInUseFileRecord) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> mutate;
    TRecordState state;
  };
  const Case cases[] = {
      {"intact", [](std::vector<uint8_t>&) {}, TRecordState::kDecoded},
      {"not in use", [](std::vector<uint8_t>& b) { b[0x16] = 0; }, TRecordState::kNotInUse},
      {"never written", [](std::vector<uint8_t>& b) { std::fill(b.begin(), b.end(), 0); },
       TRecordState::kEmpty},
      {"bad signature", [](std::vector<uint8_t>& b) { b[0] = 'B'; }, TRecordState::kBadSignature},
      {"random bytes",
       [](std::vector<uint8_t>& b) {
         for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 131 + 7);
       },
       TRecordState::kBadSignature},
      // The name's units are in the first stride: a torn record is not decoded at all.
      {"torn second stride", [](std::vector<uint8_t>& b) { b[1022] ^= 0xFF; }, TRecordState::kTorn},
      {"attribute walk without end marker",
       [](std::vector<uint8_t>& b) {
         const size_t end = b[0x18] | (b[0x19] << 8);
         std::fill(b.begin() + static_cast<ptrdiff_t>(end) - 8, b.begin() + 510, 0);
       },
       TRecordState::kGarbled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = RecordBuilder().FileName(5, u"a").ResidentData(3).Build();
    c.mutate(bytes);
    const TDecodeResult result = Decode(bytes);
    EXPECT_EQ(result.state, c.state);
    EXPECT_EQ(static_cast<bool>(result), c.state == TRecordState::kDecoded);
    EXPECT_EQ(result.Corrupt(), std::string(CorruptRecordReason(c.state)) != "");
    if (!result) {
      EXPECT_EQ(links.size(), 0u);
    }
  }
}

TEST_F(NtfsDecodeTest, FixupRestoresSectorEndsInsideTheRecordOnly) {
  // The name runs across the end of the first 512-byte stride, where the stored record holds
  // the update sequence number instead of the name's units.
  for (uint16_t usa_count : {uint16_t{3}, uint16_t{40}}) {
    RecordBuilder builder(1, 0, usa_count);
    builder.Filler(0x40, 420 - builder.position());
    std::u16string name = u"long-name-across-the-sector-end.txt";
    builder.FileName(5, name).ResidentData(7);
    std::vector<uint8_t> bytes = builder.Build();
    ASSERT_EQ(bytes[510], 0xEE);
    ASSERT_TRUE(Decode(bytes)) << usa_count;
    EXPECT_EQ(NameOf(record), name);
    EXPECT_EQ(record.FileSize, 7u);
    EXPECT_NE(bytes[1022], 0xEE);
  }
}

// Decoding rules on single records: each case builds a record and checks what it becomes.
TEST_F(NtfsDecodeTest, AttributeDecodingRules) {
  struct Case {
    const char* what;
    std::function<void(RecordBuilder&)> build;
    std::u16string name;
    uint64_t parent;
    uint64_t file_size;
    uint64_t alloc_size;
    size_t link_count;
  };
  const std::vector<uint8_t> three_clusters = {0x11, 0x03, 0x20, 0x00};
  const Case cases[] = {
      {"resident data", [](RecordBuilder& b) { b.FileName(5, u"r.txt").ResidentData(300); },
       u"r.txt", 5, 300, 0, 0},
      {"non-resident data plus a named stream",
       [&](RecordBuilder& b) {
         b.FileName(5, u"n.bin")
             .NonResidentData(10000, three_clusters)
             .NonResidentData(8000, {0x11, 0x02, 0x40, 0x00}, u"ads");
       },
       u"n.bin", 5, 10000, 5 * kClusterSize, 0},
      {"resident named stream changes nothing",
       [&](RecordBuilder& b) {
         b.FileName(5, u"s").NonResidentData(9000, three_clusters).ResidentData(20, u"info");
       },
       u"s", 5, 9000, 3 * kClusterSize, 0},
      {"sparse run holds no clusters",
       [](RecordBuilder& b) {
         b.FileName(5, u"sparse")
             .NonResidentData(1016 * 4096ull, {0x21, 0x10, 0x00, 0x10, 0x02, 0xE8, 0x03, 0x00});
       },
       u"sparse", 5, 1016 * 4096ull, 16 * kClusterSize, 0},
      {"first run with a negative offset holds no clusters",
       [](RecordBuilder& b) {
         b.FileName(5, u"neg").NonResidentData(4096, {0x11, 0x05, 0xF0, 0x00});
       },
       u"neg", 5, 4096, 0, 0},
      {"eight-byte length and offset fields",
       [](RecordBuilder& b) {
         b.FileName(5, u"wide")
             .NonResidentData(7 * 4096,
                              {0x88, 7, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x00});
       },
       u"wide", 5, 7 * 4096, 7 * kClusterSize, 0},
      {"size nibble 9 ends the list",
       [](RecordBuilder& b) {
         b.FileName(5, u"nine").NonResidentData(4 * 4096, {0x11, 0x04, 0x10, 0x19, 0x05, 0, 0, 0});
       },
       u"nine", 5, 4 * 4096, 4 * kClusterSize, 0},
      {"Win32 and DOS names in one folder",
       [](RecordBuilder& b) {
         b.FileName(30, u"LONGFI~1.TXT", 2).FileName(30, u"Long file name.txt", 1).ResidentData(5);
       },
       u"Long file name.txt", 30, 5, 0, 0},
      {"POSIX name qualifies", [](RecordBuilder& b) { b.FileName(30, u"posix", 0); }, u"posix", 30,
       0, 0, 0},
      {"names differing in case only",
       [](RecordBuilder& b) {
         b.FileName(30, u"Readme.TXT").FileName(30, u"README.txt").ResidentData(1);
       },
       u"Readme.TXT", 30, 1, 0, 0},
      {"names in two folders",
       [&](RecordBuilder& b) {
         b.FileName(30, u"a.txt").FileName(31, u"b.txt").NonResidentData(10000, three_clusters);
       },
       u"a.txt", 30, 10000, 3 * kClusterSize, 1},
      {"another name in the same folder",
       [](RecordBuilder& b) { b.FileName(30, u"one").FileName(30, u"two").ResidentData(3); },
       u"one", 30, 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder builder;
    builder.StandardInformation(100 * kDay, 110000 * kDay, 120000 * kDay, 0x20);
    c.build(builder);
    std::vector<uint8_t> bytes = builder.Build();
    ASSERT_TRUE(Decode(bytes));
    EXPECT_EQ(NameOf(record), c.name);
    EXPECT_EQ(record.ParentRec, c.parent);
    EXPECT_EQ(record.FileSize, c.file_size);
    EXPECT_EQ(record.AllocSize, c.alloc_size);
    EXPECT_EQ(record.DOSAttrib, 0x20u);
    EXPECT_DOUBLE_EQ(record.ModifiedDate, 110000 - 109205);
    ASSERT_EQ(links.size(), c.link_count);
    for (size_t i = 0; i < links.size(); ++i) {
      // A further name counts the file's size, not its allocation.
      EXPECT_TRUE(links[i]->DoNotCountFlag);
      EXPECT_EQ(links[i]->FileSize, c.file_size);
      EXPECT_EQ(links[i]->AllocSize, c.alloc_size);
      EXPECT_DOUBLE_EQ(links[i]->ModifiedDate, record.ModifiedDate);
      EXPECT_EQ(links[i]->RecNo, kRecNo);
    }
  }
}

TEST_F(NtfsDecodeTest, HardLinkRecordCarriesItsFolderAndName) {
  std::vector<uint8_t> bytes = RecordBuilder()
                                   .FileName(30, u"a.txt")
                                   .FileName(31, u"b.txt")
                                   .FileName(31, u"B.TXT")  // same key, ignoring case
                                   .Build();
  ASSERT_TRUE(Decode(bytes));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]->ParentRec, 31u);
  EXPECT_EQ(NameOf(*links[0]), u"b.txt");
  EXPECT_TRUE(links.Contains(u"1Fb.TXT"));
  // A folder number beyond 32 bits (a damaged reference) names no folder: it is not cut to
  // its low bits, which would put the name into folder 31.
  std::vector<uint8_t> far = RecordBuilder()
                                 .FileName(30, u"a.txt")
                                 .FileName((uint64_t{1} << 32) + 31, u"far.txt")
                                 .Build();
  ASSERT_TRUE(Decode(far));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]->ParentRec, kNoRecNo);
  EXPECT_EQ(NameOf(*links[0]), u"far.txt");
  // A new decode empties the list (its records belong to the caller).
  std::vector<uint8_t> plain = RecordBuilder().FileName(30, u"c").Build();
  ASSERT_TRUE(Decode(plain));
  EXPECT_EQ(links.size(), 0u);
}

TEST_F(NtfsDecodeTest, KeptRunsAreStoredWithRelativeOffsetsAfterTheFirst) {
  std::vector<uint8_t> bytes =
      RecordBuilder()
          .FileName(5, u"$MFT")
          .NonResidentData(64 * 4096, {0x31, 0x20, 0x55, 0x54, 0x01, 0x21, 0x20, 0x00, 0xFF, 0})
          .Build();
  ASSERT_TRUE(Decode(bytes, 0, true));
  ASSERT_NE(record.Extra, nullptr);
  const std::vector<TDATA_RUN>& runs = record.Extra->DataRuns;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].RunLength, 0x20u);
  EXPECT_EQ(runs[0].Offset, 87125);
  EXPECT_FALSE(runs[0].IsOffset);
  EXPECT_EQ(runs[1].Offset, -256);
  EXPECT_TRUE(runs[1].IsOffset);
  EXPECT_EQ(record.AllocSize, 64u * kClusterSize);
}

TEST_F(NtfsDecodeTest, AttributeListEntriesAndTheZeroLengthEntry) {
  std::vector<uint8_t> bytes =
      RecordBuilder()
          .AttributeList({{0x10, kRecNo}, {0x80, 77}, {0x80, 78, 0}, {0x80, 79}})
          .FileName(5, u"big")
          .Build();
  ASSERT_TRUE(Decode(bytes));
  ASSERT_NE(record.Extra, nullptr);
  ASSERT_EQ(record.Extra->AttribList.size(), 3u);  // the walk ends after the entry of length 0
  EXPECT_EQ(record.Extra->AttribList[1].AttribType, 0x80u);
  EXPECT_EQ(record.Extra->AttribList[2].FileRef, 78u);
  // $DATA held in other records marks the base record for indexing.
  EXPECT_TRUE(record.IndexMe);
}

TEST_F(NtfsDecodeTest, ExtensionRecordBeforeItsBaseIsDeferred) {
  std::vector<uint8_t> bytes =
      RecordBuilder(1, 90).NonResidentData(0, {0x11, 0x02, 0x30, 0}).Build();
  EXPECT_FALSE(Decode(bytes, 60));
  ASSERT_EQ(files.FOOSFileList.size(), 1u);
  EXPECT_EQ(files.FOOSFileList[0].RecNo, 60u);
  ASSERT_EQ(files.FOOSFileList[0].Bytes.size(), kRecordSize);
  // Stored fixed up: decoding it again as deferred skips the fixup.
  EXPECT_NE(files.FOOSFileList[0].Bytes[510], 0xEE);
  std::vector<uint8_t> stored = files.FOOSFileList[0].Bytes;
  ASSERT_TRUE(Decode(stored, 60, false, true));
  EXPECT_EQ(record.BaseFileRec(), 90u);
  EXPECT_TRUE(record.IndexMe);
  EXPECT_EQ(record.AllocSize, 2u * kClusterSize);
  EXPECT_EQ(files.FOOSFileList.size(), 1u);
}

// Broken records are skipped as garbled without reading outside the record; offsets inside a
// well-formed attribute that point outside it only leave that attribute unread.
TEST_F(NtfsDecodeTest, MalformedAttributesEndTheWalkSafely) {
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> build;
    TRecordState state;
    std::u16string name = u"";  // of a decoded record
  };
  // A broken attribute header after a good name: the walk cannot reach the end marker.
  auto with_raw = [](std::vector<uint8_t> raw) {
    return [raw] { return RecordBuilder().FileName(5, u"ok").Raw(raw).Build(false); };
  };
  // A whole attribute whose offsets point outside the record, then the end marker.
  auto with_end_marker = [](std::vector<uint8_t> raw) {
    raw.resize(raw[4]);  // the attribute's own length
    return [raw] { return RecordBuilder().FileName(5, u"ok").Raw(raw).Build(); };
  };
  const Case cases[] = {
      {"zero attribute length", with_raw({0x30, 0, 0, 0, 0, 0, 0, 0}), TRecordState::kGarbled},
      {"length past the record end", with_raw({0x30, 0, 0, 0, 0xF0, 0x0F, 0, 0}),
       TRecordState::kGarbled},
      {"length 0xFFFFFFFF", with_raw({0x80, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
       TRecordState::kGarbled},
      {"value offset past the record end",
       with_end_marker({0x10, 0, 0, 0, 0x20, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0x10, 0, 0, 0, 0xF0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       TRecordState::kDecoded, u"ok"},
      {"standard information value in the record's last bytes",
       [] {
         RecordBuilder builder;
         builder.FileName(5, u"ok");
         const size_t pos = builder.position();
         std::vector<uint8_t> raw(0x20, 0);
         RecordBuilder::PutIn(raw, 0, 0x10, 4);
         RecordBuilder::PutIn(raw, 4, 0x20, 4);
         RecordBuilder::PutIn(raw, 0x10, 0x48, 4);
         RecordBuilder::PutIn(raw, 0x14, kRecordSize - 8 - pos, 2);
         return builder.Raw(raw).Build();
       },
       TRecordState::kDecoded, u"ok"},
      {"run list offset past the record end",
       with_end_marker({0x80, 0, 0, 0, 0x48, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,    0,
                        0,    0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0xFF}),
       TRecordState::kDecoded, u"ok"},
      {"first attribute offset past the record end",
       [] {
         std::vector<uint8_t> b = RecordBuilder().FileName(5, u"x").Build();
         b[0x14] = 0xF8;
         b[0x15] = 0xFF;
         return b;
       },
       TRecordState::kGarbled},
      {"first attribute offset inside the header",
       [] {
         std::vector<uint8_t> b = RecordBuilder().FileName(5, u"x").Build();
         b[0x14] = 0x10;
         b[0x15] = 0;
         return b;
       },
       TRecordState::kGarbled},
      {"name longer than the record",
       [] {
         RecordBuilder builder;
         builder.Filler(0x40, 1000 - builder.position());
         std::vector<uint8_t> b = builder.Build(false);
         // A $FILE_NAME header in the last bytes whose value would run past the end.
         const std::vector<uint8_t> raw = {0x30, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
         std::copy(raw.begin(), raw.end(), b.begin() + 1000);
         return b;
       },
       TRecordState::kGarbled},
      {"update sequence array outside the record",
       [] {
         std::vector<uint8_t> b = RecordBuilder().FileName(5, u"ok").Build();
         b[4] = 0xFE;
         b[5] = 0x03;
         return b;
       },
       TRecordState::kGarbled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = c.build();
    ASSERT_EQ(Decode(bytes).state, c.state);
    if (c.state == TRecordState::kDecoded) {
      EXPECT_EQ(NameOf(record), c.name);
    }
  }
}

// ---- Records of a volume formatted by Windows (tests/fixtures/ntfs-windows/ntfs-ptrn.raw.gz,
// an MBR disk image whose NTFS partition starts at sector 128).

// Reads a gzip-compressed image front to back through gzip, without unpacking it to disk.
class GzipImage {
 public:
  explicit GzipImage(const std::string& path)
      : pipe_(popen(("gzip -dc '" + path + "'").c_str(), "r")) {}
  ~GzipImage() {
    if (pipe_ != nullptr) pclose(pipe_);
  }
  // `length` bytes at `offset`, which must not lie before the previous read's end.
  std::vector<uint8_t> Read(uint64_t offset, size_t length) {
    std::vector<uint8_t> out(length);
    if (pipe_ == nullptr || offset < position_) return {};
    std::vector<char> skip(1 << 20);
    while (position_ < offset) {
      const size_t n =
          fread(skip.data(), 1, std::min<uint64_t>(skip.size(), offset - position_), pipe_);
      if (n == 0) return {};
      position_ += n;
    }
    const size_t n = fread(out.data(), 1, length, pipe_);
    position_ += n;
    out.resize(n);
    return out;
  }

 private:
  FILE* pipe_;
  uint64_t position_ = 0;
};

class WindowsImageTest : public NtfsDecodeTest {
 protected:
  static void SetUpTestSuite() {
    GzipImage image(std::string(QUARVEL_TEST_DATA_DIR) + "/ntfs-windows/ntfs-ptrn.raw.gz");
    constexpr uint64_t kPartition = 128 * 512;
    std::vector<uint8_t> boot = image.Read(kPartition, 512);
    if (boot.size() != 512) return;
    const uint64_t cluster = static_cast<uint64_t>(boot[11] | (boot[12] << 8)) * boot[13];
    uint64_t mft_lcn = 0;
    for (int i = 7; i >= 0; --i) mft_lcn = (mft_lcn << 8) | boot[0x30 + i];
    mft_ = new std::vector<uint8_t>(image.Read(kPartition + mft_lcn * cluster, 256 * kRecordSize));
  }
  static void TearDownTestSuite() {
    delete mft_;
    mft_ = nullptr;
  }
  void SetUp() override {
    NtfsDecodeTest::SetUp();
    ASSERT_NE(mft_, nullptr);
    ASSERT_EQ(mft_->size(), 256 * kRecordSize);
    bytes_ = *mft_;
  }
  uint8_t* RecordBytes(uint64_t recno) { return bytes_.data() + recno * kRecordSize; }

  static std::vector<uint8_t>* mft_;
  std::vector<uint8_t> bytes_;
};
std::vector<uint8_t>* WindowsImageTest::mft_ = nullptr;

// One test for the whole image: every test process unpacks the image anew.
TEST_F(WindowsImageTest, DecodesRecordsAndBuildsTheTree) {
  // Expected values as The Sleuth Kit's istat reports them for this image.
  struct Case {
    uint64_t recno;
    std::u16string name;
    uint64_t parent;
    bool folder;
    uint64_t file_size;
    uint64_t alloc_size;
  };
  const Case cases[] = {
      {0, u"$MFT", 5, false, 262144, 262144},
      {5, u".", 5, true, 0, 0},
      {10, u"$UpCase", 5, false, 131072, 131072},
      {43, u"2.txt", 5, false, 1140, 4096},
      // The unnamed stream is empty; $Corrupt (512 clusters) and $Verify (75) are allocated.
      {28, u"$Repair", 27, false, 0, 587 * 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recno);
    ASSERT_TRUE(DecodeFileRecord(files, RecordBytes(c.recno), record, c.recno, links, true, false));
    EXPECT_EQ(NameOf(record), c.name);
    EXPECT_EQ(record.ParentRec, c.parent);
    EXPECT_EQ(record.IsDirectory(), c.folder);
    EXPECT_EQ(record.FileSize, c.file_size);
    EXPECT_EQ(record.AllocSize, c.alloc_size);
    EXPECT_EQ(links.size(), 0u);
  }
  // Decoding fixes the buffer up in place: a second decode needs the stored bytes again.
  bytes_ = *mft_;
  ASSERT_TRUE(DecodeFileRecord(files, RecordBytes(0), record, 0, links, true, false));
  ASSERT_NE(record.Extra, nullptr);
  ASSERT_FALSE(record.Extra->DataRuns.empty());
  EXPECT_EQ(record.Extra->DataRuns[0].Offset, 87125);  // First Cluster of MFT
  // 2019-03-03 10:02:39.582 UTC
  EXPECT_NEAR(record.CreatedDate, 43527.41851368, 1e-8);

  // The whole MFT, decoded and registered as a scan does, gives the tree fls shows.
  bytes_ = *mft_;
  files.FDriveLetter = 'C';
  TMFT_RECORD work{};
  int decoded = 0;
  for (uint64_t recno = 0; recno < 256; ++recno) {
    if (!DecodeFileRecord(files, RecordBytes(recno), work, recno, links, false, false)) {
      for (const auto& item : links) FreeRecordContents(*item.second);
      continue;
    }
    ++decoded;
    testing::RegisterDecoded(files, work, links);
  }
  FreeRecordContents(work);
  RemoveOrphans(files);
  files.CalculateDirSizes(true, false, false, false, false);
  ASSERT_FALSE(files.FFileList.empty());
  const PMFT_RECORD root = files.FFileList[0];
  EXPECT_EQ(NameOf(*root), u"C:");
  EXPECT_EQ(root->RecNo, 5u);
  // fls -r lists 8 folders and 24 files below the root: 20 with an unnamed stream, plus
  // $Secure, $Quota, $ObjId and $Reparse, listed by their named streams only. The reserved
  // records 12 to 15 are in use but name no folder and are left out.
  EXPECT_EQ(root->SubFoldersNumDirs(), 8);
  EXPECT_EQ(root->SubFoldersNumFiles(), 24);
  EXPECT_EQ(decoded, 37);
  EXPECT_EQ(files.FileListIndexOf(12), -1);
  EXPECT_EQ(GetRecordPath(files.FFileList[files.FileListIndexOf(28)]),
            u"C:\\$Extend\\$RmMetadata\\$Repair");
}

}  // namespace
}  // namespace quarvel
