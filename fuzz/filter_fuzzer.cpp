// Fuzzes the filter language: any bytes become a filter text (UTF-16, so unpaired surrogates
// and odd units get in too), which is parsed in both match modes and evaluated against a few
// fixed records in name and full-path mode, with and without known sizes, with full paths
// built per record and taken from a path cache (both must agree).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/filters/filter.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"

namespace {

using namespace quarvel;

struct Fixture {
  TNTFS_FILES files;
  std::vector<PMFT_RECORD> records;
  TDUPFILES group;
  FilterPathCache paths;

  PMFT_RECORD Add(PMFT_RECORD parent, std::u16string_view name, bool folder, uint64_t size) {
    PMFT_RECORD r = files.NewRecord();
    r->FileRecFlags = folder ? 3 : 1;
    r->ParentMFTRec = parent;
    r->FileSize = r->AllocSize = size;
    r->SetSubFoldersTotals(size, size);
    r->ModifiedDate = 45000.5;
    files.SetRecordName(*r, name);
    files.AddToFileList(r);
    records.push_back(r);
    return r;
  }

  Fixture() {
    InitNameFoldTable("/nonexistent");
    PMFT_RECORD c = Add(nullptr, u"C:", true, 5000);
    PMFT_RECORD win = Add(c, u"Windows", true, 4000);
    PMFT_RECORD resume = Add(win, u"R\u00e9sum\u00e9.DOC", false, 4000);
    group.dupcount = 1;
    group.dupfiles = {resume};
    resume->SetDupFiles(&group);
    Add(win, std::u16string(200, u'a') + u"!", false, 0);
    PMFT_RECORD linux_root = Add(nullptr, u"/home/ann", true, 10);
    PMFT_RECORD temp = Add(linux_root, u"temp", true, 10);
    Add(temp, std::u16string(u"x") + char16_t(0xD800) + u".txt", false, 10);
    Add(temp, u"README", false, 0);
    PMFT_RECORD nameless = files.NewRecord();
    nameless->ParentMFTRec = temp;
    records.push_back(nameless);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  if (size > 4096) return 0;
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const FilterEnvironment env = FilterEnvironment::At(1700000000, 0.125, u',');
  for (bool full_path : {false, true}) {
    TFilters_AND filters;
    ParseFilters(text, filters, full_path, env);
    for (PMFT_RECORD record : fixture.records) {
      for (bool sizes_known : {true, false}) {
        // Paths from the cache must give the same answers as paths built per record.
        bool direct = MatchesFilters(record, filters, full_path, sizes_known);
        if (MatchesFilters(record, filters, full_path, sizes_known, &fixture.paths) != direct) {
          __builtin_trap();
        }
      }
    }
  }
  size_t position = FindOutsideQuotes(u'|', text, size % 7);
  if (position > text.size()) __builtin_trap();
  return 0;
}
