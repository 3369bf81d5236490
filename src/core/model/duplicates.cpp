#include "core/model/duplicates.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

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

// A record met by the merged walk, with what groups it: the hash of its name key (the key
// itself is only built again for records that share hash and sizes with another) and its
// sizes and counts. walk is its position in the walk, which orders the members of a group.
struct Candidate {
  size_t key_hash;
  uint64_t size;
  int32_t files;
  int32_t dirs;
  size_t walk;
  PMFT_RECORD record;
};

bool SameBucket(const Candidate& a, const Candidate& b) {
  return a.key_hash == b.key_hash && a.size == b.size && a.files == b.files && a.dirs == b.dirs;
}

bool BucketOrder(const Candidate& a, const Candidate& b) {
  return std::tie(a.key_hash, a.size, a.files, a.dirs, a.walk) <
         std::tie(b.key_hash, b.size, b.files, b.dirs, b.walk);
}

// Links the members (at least two, in walk order) as one group.
void MakeGroup(std::vector<Candidate>::iterator first, std::vector<Candidate>::iterator last) {
  auto* group = new TDUPFILES{static_cast<int32_t>(last - first - 1), {}};
  group->dupfiles.reserve(static_cast<size_t>(last - first));
  for (auto it = first; it != last; ++it) {
    group->dupfiles.push_back(it->record);
    it->record->SetDupFiles(group);
  }
}

// Groups records with the same name key, size and counts. By date (method 2) a record joins
// the group of every record modified less than kSameDateDays apart from it: the records are
// ordered by date and a gap of kSameDateDays or more starts a new group, so no two records
// that match each other end up apart.
void GroupBucket(std::vector<Candidate>::iterator first, std::vector<Candidate>::iterator last,
                 int method) {
  if (last - first < 2) return;
  if (method != kDuplicatesByNameSizeDate) {
    MakeGroup(first, last);
    return;
  }
  const auto date = [](const Candidate& c) { return c.record->ModifiedDate; };
  std::stable_sort(first, last,
                   [&](const Candidate& a, const Candidate& b) { return date(a) < date(b); });
  auto run = first;
  for (auto it = first + 1; it <= last; ++it) {
    if (it != last && date(*it) - date(*(it - 1)) < kSameDateDays) continue;
    if (it - run >= 2) {
      std::sort(run, it, [](const Candidate& a, const Candidate& b) { return a.walk < b.walk; });
      MakeGroup(run, it);
    }
    run = it;
  }
}

// Records that share hash, size and counts: split by the key itself (different keys with the
// same hash), each key's records keeping their walk order.
void GroupSameHash(std::vector<Candidate>::iterator first, std::vector<Candidate>::iterator last,
                   int method) {
  std::vector<std::pair<std::u16string, Candidate>> keyed;
  for (auto it = first; it != last; ++it) {
    keyed.emplace_back(DuplicateNameKey(it->record->Name().ToU16()), *it);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Candidate> same_key;
  for (size_t i = 0; i < keyed.size(); ++i) {
    same_key.push_back(keyed[i].second);
    if (i + 1 < keyed.size() && keyed[i + 1].first == keyed[i].first) continue;
    GroupBucket(same_key.begin(), same_key.end(), method);
    same_key.clear();
  }
}

}  // namespace

std::u16string DuplicateNameKey(std::u16string folded) {
  const std::array<char16_t, 65536>& fold = SystemNameFoldTable();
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

  // Records are grouped by their name key, not by where the sort puts them: another name or
  // size sorting between two copies ("a (2).txt", "a b.txt", "a.txt") must not keep them apart.
  std::vector<Candidate> candidates;
  TSortedMulti merge(sources, CompareForDuplicates, false);
  int32_t source = 0;
  int32_t position = 0;
  while (merge.GetTopRecord(source, position)) {
    PMFT_RECORD r = sources[static_cast<size_t>(source)]->FFileList[static_cast<size_t>(position)];
    if (r == nullptr) continue;
    ReleaseDupGroup(*r);       // groups of an earlier run dissolve as their members come by
    if (r->Deleted) continue;  // removed since the scan: a copy of nothing any more
    if (r->SubFoldersTotSize() == 0 && r->SubFoldersTotSizeAlloc() == 0) continue;
    candidates.push_back({std::hash<std::u16string>{}(DuplicateNameKey(r->Name().ToU16())),
                          r->SubFoldersTotSize(), r->SubFoldersNumFiles(), r->SubFoldersNumDirs(),
                          candidates.size(), r});
  }
  std::sort(candidates.begin(), candidates.end(), BucketOrder);

  for (auto first = candidates.begin(); first != candidates.end();) {
    auto last = std::find_if_not(first + 1, candidates.end(),
                                 [&](const Candidate& c) { return SameBucket(*first, c); });
    if (last - first >= 2) GroupSameHash(first, last, method);
    first = last;
  }
}

}  // namespace quarvel
