// The MFT dump stream: decoding it while it arrives gives what reading the volume gives, and
// a stream that is short, garbled or whose producer failed ends in the source's error.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "core/i18n/translate.h"
#include "core/model/ntfs_files.h"
#include "core/ntfs/mft_stream.h"
#include "support/ntfs_images.h"
#include "support/prerequisites.h"

namespace quarvel {
namespace {

// A stream over bytes in memory, standing in for the pipe from the helper.
class BytesStream : public TMftStreamInput {
 public:
  BytesStream(std::string bytes, std::string producer_failure)
      : bytes_(std::move(bytes)), producer_failure_(std::move(producer_failure)) {}
  // Copies at most length bytes from the current position and returns 0 once all are read, as a
  // pipe does at its end. Example: with 10 bytes left and length 4096, n is 10 and the next call
  // gives 0. After Cancel it reports ECANCELED and returns 0 without advancing.
  size_t Read(void* buffer, size_t length, int* error) override {
    if (error != nullptr) *error = cancelled_ ? ECANCELED : 0;
    if (cancelled_) return 0;
    const size_t n = std::min(length, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  // Only sets the flag; the next Read sees it.
  void Cancel() override { cancelled_ = true; }
  // Returns the failure text given at construction, however much was read.
  std::string Finish() override { return producer_failure_; }

 private:
  std::string bytes_;
  std::string producer_failure_;
  // Never passes bytes_.size(), since each Read advances by at most the bytes left, so the
  // subtraction in Read cannot underflow.
  size_t position_ = 0;
  bool cancelled_ = false;
};

class MftStreamTest : public ::testing::Test {
 protected:
  // Loads the fixture image once for all tests; when it can't be had, image_ stays empty with
  // reason_ filled, volume_ and stream_ stay null, and SetUp stops each test. The stream is saved
  // from the freshly created volume, and that same volume is then scanned to give the reference
  // results.
  static void SetUpTestSuite() {
    image_ = new std::string(test::FixtureImage("ntfs-2m", *reason_));
    if (image_->empty()) return;
    volume_ = TNTFS_FILES::CreateVolume(*image_).release();
    std::ostringstream out;
    SaveMftStream(*volume_, out);
    stream_ = new std::string(out.str());
    volume_->ProcessMFTRecords();
    volume_->CalculateDirSizes(true, false, false, false, false);
  }
  void SetUp() override { QUARVEL_REQUIRE(!image_->empty(), *reason_); }

  // Runs the same steps as the reference scan, but computes folder sizes only when decoding
  // recorded no error.
  static std::unique_ptr<TNTFS_FILES> Scan(std::string bytes, std::string producer_failure = {}) {
    auto files = TNTFS_FILES::CreateFromDumpStream(
        std::make_unique<BytesStream>(std::move(bytes), std::move(producer_failure)), *image_);
    files->ProcessMFTRecords();
    if (!files->WasError) files->CalculateDirSizes(true, false, false, false, false);
    return files;
  }

  // Heap-allocated statics shared by every test in the suite and never freed.
  static inline std::string* reason_ = new std::string();
  static inline std::string* image_ = nullptr;
  static inline std::string* stream_ = nullptr;
  static inline TNTFS_FILES* volume_ = nullptr;
};

TEST_F(MftStreamTest, StreamIsTheHeaderFollowedByTheDumpFile) {
  const uint64_t mft_bytes = volume_->FMFT.FileSize;
  // Example: with the header first, the MFT's bytes start at kMftStreamHeaderBytes and the trailer
  // fills the last kDumpTrailerBytes.
  ASSERT_EQ(stream_->size(), kMftStreamHeaderBytes + mft_bytes + kDumpTrailerBytes);
  EXPECT_EQ(stream_->substr(0, 8), "QVMFTSTR");
  // The trailer travels in the header and again at the end, as a dump file holds it.
  EXPECT_EQ(stream_->substr(16, kDumpTrailerBytes), stream_->substr(stream_->size() - 105));
  // The first MFT record follows the header directly and starts with its record signature.
  EXPECT_EQ(stream_->substr(kMftStreamHeaderBytes, 4), "FILE");
}

TEST_F(MftStreamTest, DecodedStreamGivesTheVolumesRecordsAndTotals) {
  std::unique_ptr<TNTFS_FILES> streamed = Scan(*stream_);
  ASSERT_FALSE(streamed->WasError) << streamed->ErrorMEssage;
  ASSERT_NE(streamed->MFTRoot, nullptr);
  EXPECT_EQ(streamed->MFTRoot->Name(), volume_->MFTRoot->Name());
  EXPECT_EQ(streamed->NumMFTRecords, volume_->NumMFTRecords);
  EXPECT_EQ(streamed->FTotalBytes, volume_->FTotalBytes);
  // Entries are keyed by path, so each of the volume's paths must appear in the decoded tree with
  // equal record number, size and allocation.
  const auto ours = test::ScannedEntries(*streamed);
  const auto expected = test::ScannedEntries(*volume_);
  ASSERT_EQ(ours.size(), expected.size());
  for (const auto& [path, entry] : expected) {
    auto it = ours.find(path);
    ASSERT_NE(it, ours.end()) << path;
    EXPECT_EQ(it->second.recno, entry.recno) << path;
    EXPECT_EQ(it->second.size, entry.size) << path;
    EXPECT_EQ(it->second.alloc, entry.alloc) << path;
  }
  EXPECT_EQ(streamed->MFTRoot->SubFoldersTotSize(), volume_->MFTRoot->SubFoldersTotSize());
  EXPECT_EQ(streamed->MFTRoot->SubFoldersTotSizeAlloc(),
            volume_->MFTRoot->SubFoldersTotSizeAlloc());
}

TEST_F(MftStreamTest, BrokenStreamsEndInTheSourcesError) {
  const std::string& s = *stream_;
  // The stream without its closing trailer; "trailer missing" cuts exactly here.
  const size_t body = kMftStreamHeaderBytes + volume_->FMFT.FileSize;
  std::string wrong_end = s;
  wrong_end[wrong_end.size() - 1] ^= 0x20;  // the drive letter of the closing trailer
  struct Case {
    const char* name;
    std::string bytes;
    std::string producer_failure;
    const char* expected;
  };
  // The cuts lie before the header's end, in the middle of a record, and just before the trailer,
  // so each reaches a different check.
  const Case cases[] = {
      {"empty", "", "", kMftStreamNotADump},
      {"garbage", std::string(4096, 'x'), "", kMftStreamNotADump},
      {"header cut", s.substr(0, 100), "", kMftStreamNotADump},
      {"records cut", s.substr(0, kMftStreamHeaderBytes + 5 * 1024 + 17), "", kMftStreamEndedEarly},
      {"trailer missing", s.substr(0, body), "", kMftStreamEndedEarly},
      {"trailer differs", wrong_end, "", kMftStreamMalformedEnd},
      {"bytes after the end", s + "x", "", kMftStreamMalformedEnd},
      // The producer's reason wins over what the stream shows.
      {"producer refused", "", "Not authorised", "Not authorised"},
      {"producer failed midway", s.substr(0, body / 2), "Could not read", "Could not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh stream, so no read position or cancel flag carries over.
    std::unique_ptr<TNTFS_FILES> streamed = Scan(c.bytes, c.producer_failure);
    EXPECT_TRUE(streamed->WasError);
    EXPECT_EQ(streamed->ErrorMEssage, c.expected);
  }
}

TEST_F(MftStreamTest, CancelledStreamIsNoError) {
  auto files = TNTFS_FILES::CreateFromDumpStream(
      std::make_unique<BytesStream>(*stream_, "ended by a signal"), *image_);
  // Cancelled before any record is read: the stream's failure text is set, yet the test expects no
  // error, only the cancelled state.
  files->CancelProcess();
  files->ProcessMFTRecords();
  EXPECT_FALSE(files->WasError) << files->ErrorMEssage;
  EXPECT_TRUE(files->Cancelled());
}

}  // namespace
}  // namespace quarvel
