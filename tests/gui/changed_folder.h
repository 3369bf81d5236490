// A folder scanned and saved as a snapshot, then changed and scanned again, with the earlier
// scan loaded back from the snapshot and compared with the current one, as the window does
// when it shows changes. Changes, by logical size: keep.bin same; grow.bin +8,000;
// shrink.bin -45,000; added.bin new (+40,000); gone.bin removed (-30,000); the folder old
// with a.bin (-20,000) and b.bin (-10,000) removed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/snapshot/snapshot.h"
#include "core/sources/earlier_scan.h"
#include "core/sources/scan_driver.h"
#include "support/ntfs_images.h"

namespace quarvel::testing {

class ChangedFolder {
 public:
  // Builds everything; check Ready() (a failure was reported through gtest).
  ChangedFolder() : root_(dir_ / "data") {
    test::WriteFileOfSize(root_ + "/keep.bin", 1000);
    test::WriteFileOfSize(root_ + "/grow.bin", 1000);
    test::WriteFileOfSize(root_ + "/shrink.bin", 50000);
    test::WriteFileOfSize(root_ + "/gone.bin", 30000);
    test::WriteFileOfSize(root_ + "/old/a.bin", 20000);
    test::WriteFileOfSize(root_ + "/old/b.bin", 10000);
    ScanDriver before;
    if (!Scan(before)) return;
    const std::string snapshot = dir_ / "before.qsnap";
    std::string error;
    if (!WriteSnapshot({{before.sources()[0].get(), {}}}, snapshot, error)) {
      ADD_FAILURE() << error;
      return;
    }

    test::WriteFileOfSize(root_ + "/grow.bin", 9000);
    test::WriteFileOfSize(root_ + "/shrink.bin", 5000);
    test::WriteFileOfSize(root_ + "/added.bin", 40000);
    std::filesystem::remove(root_ + "/gone.bin");
    std::filesystem::remove_all(root_ + "/old");
    now_ = std::make_unique<ScanDriver>();
    if (!Scan(*now_)) return;

    auto earlier = std::make_shared<EarlierScan>();
    if (!LoadEarlierScan(snapshot, ScanOptions{}, *earlier, error)) {
      ADD_FAILURE() << error;
      return;
    }
    CompareWithEarlier({Current()}, *earlier);
    earlier_ = std::move(earlier);
  }

  bool Ready() const { return earlier_ != nullptr; }
  TNTFS_FILES* Current() const { return now_->sources()[0].get(); }
  std::shared_ptr<const EarlierScan> Earlier() const { return earlier_; }
  const std::string& Root() const { return root_; }

  // A record below the root of the current scan, or (earlier) of the earlier one: "old/a.bin".
  const TMFT_RECORD* Find(const std::string& path, bool earlier = false) const {
    const TNTFS_FILES* source = earlier ? earlier_->Sources()[0] : Current();
    const TMFT_RECORD* r = source->MFTRoot;
    for (size_t begin = 0; r != nullptr && begin < path.size();) {
      const size_t slash = std::min(path.find('/', begin), path.size());
      const std::u16string name(path.begin() + static_cast<std::ptrdiff_t>(begin),
                                path.begin() + static_cast<std::ptrdiff_t>(slash));
      const TMFT_RECORD* next = nullptr;
      for (const TMFT_RECORD* child : *r->Children) {
        if (child->Name() == name) next = child;
      }
      r = next;
      begin = slash + 1;
    }
    return r;
  }

 private:
  bool Scan(ScanDriver& driver) {
    ScanSource source;
    std::string error;
    if (!ClassifyTarget(root_, source, error)) {
      ADD_FAILURE() << error;
      return false;
    }
    driver.Run({source}, ScanOptions{});
    if (!driver.errors().empty() || driver.sources().empty() || !driver.sources()[0]) {
      ADD_FAILURE() << "the scan of " << root_ << " failed";
      return false;
    }
    return true;
  }

  test::TempDir dir_;
  std::string root_;
  std::unique_ptr<ScanDriver> now_;
  std::shared_ptr<EarlierScan> earlier_;
};

}  // namespace quarvel::testing
