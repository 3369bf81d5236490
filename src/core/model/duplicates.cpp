#include "core/model/duplicates.h"

#include <cmath>

#include "core/model/name_fold.h"
#include "core/model/record_compare.h"

namespace quarvel {

namespace {

constexpr double kSameDateDays = 1e-5;

// True when text is a decimal number greater than 0 (digits only).
bool IsPositiveNumber(std::u16string_view text) {
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  return value > 0;
}

// Removes a trailing " (N)" with N > 0: the rightmost " (" whose text up to the final ")"
// is such a number.
void CutNumberSuffix(std::u16string& rest) {
  if (rest.size() <= 3 || rest.back() != u')') return;
  for (size_t open = rest.size() - 1; open-- > 1;) {
    if (rest[open] != u'(' || rest[open - 1] != u' ') continue;
    std::u16string_view inside(rest.data() + open + 1, rest.size() - open - 2);
    if (IsPositiveNumber(inside)) {
      rest.erase(open - 1);
      return;
    }
  }
}

// The values a record is compared with while a run of duplicates is collected.
struct Reference {
  PMFT_RECORD record = nullptr;
  std::u16string key;
};

bool IsDuplicateOf(const Reference& first, const TMFT_RECORD& r, const std::u16string& key,
                   int method) {
  const TMFT_RECORD& f = *first.record;
  if (key != first.key || r.SubFoldersTotSize != f.SubFoldersTotSize) return false;
  if (r.SubFoldersNumFiles != f.SubFoldersNumFiles || r.SubFoldersNumDirs != f.SubFoldersNumDirs) {
    return false;
  }
  if (r.SubFoldersTotSize == 0 && r.SubFoldersTotSizeAlloc == 0) return false;
  if (method == kDuplicatesByNameSizeDate &&
      !(std::fabs(r.ModifiedDate - f.ModifiedDate) < kSameDateDays)) {
    return false;
  }
  return true;
}

}  // namespace

std::u16string DuplicateNameKey(std::u16string_view name) {
  const std::array<char16_t, 65536>& fold = SystemNameFoldTable();
  std::u16string folded(name);
  for (char16_t& c : folded) c = fold[c];
  size_t dot = folded.rfind(u'.');
  std::u16string extension = dot == std::u16string::npos ? std::u16string() : folded.substr(dot);
  std::u16string rest = dot == std::u16string::npos ? folded : folded.substr(0, dot);
  CutNumberSuffix(rest);
  constexpr std::u16string_view kCopy = u" - copy";
  if (rest.size() >= kCopy.size() &&
      rest.compare(rest.size() - kCopy.size(), kCopy.size(), kCopy.data(), kCopy.size()) == 0) {
    rest.erase(rest.size() - kCopy.size());
  }
  return rest + extension;
}

void LocateDuplicates(const std::vector<TNTFS_FILES*>& sources, int method,
                      TRecordComparer& last_sort_method) {
  if (sources.empty()) return;
  sources.front()->DuplicatesLocatedMethod = static_cast<uint8_t>(method);
  SortFileLists(sources, CompareForDuplicates, last_sort_method);

  TSortedMulti merge(sources, CompareForDuplicates, false);
  Reference first;
  PDUPFILES group = nullptr;  // the current run's group, created with its second member
  PMFT_RECORD previous = nullptr;
  int32_t source = 0;
  int32_t position = 0;
  while (merge.GetTopRecord(source, position)) {
    PMFT_RECORD r = sources[static_cast<size_t>(source)]->FFileList[static_cast<size_t>(position)];
    if (r == nullptr) continue;
    ReleaseDupGroup(*r);       // groups of an earlier run dissolve as their members come by
    if (r->Deleted) continue;  // removed since the scan: a copy of nothing any more
    std::u16string key = DuplicateNameKey(r->Name());
    if (first.record != nullptr && IsDuplicateOf(first, *r, key, method)) {
      if (group == nullptr) {
        group = new TDUPFILES{1, {previous, r}};
        previous->DupFiles = group;
      } else {
        group->dupfiles.push_back(r);
        group->dupcount += 1;
      }
      r->DupFiles = group;
    } else {
      first.record = r;
      first.key = std::move(key);
      group = nullptr;
    }
    previous = r;
  }
}

}  // namespace quarvel
