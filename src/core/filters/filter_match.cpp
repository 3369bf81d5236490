// Evaluation of a parsed filter against one record.
#include <cmath>

#include "core/filters/filter.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"

namespace quarvel {

namespace {

// Bound on ancestor walks, the same as GetRecordPath's: only a corrupt parent cycle reaches it.
constexpr int kMaxDepth = 4096;

// Unit mappings: names compare through the folding table; paths also treat '/' and '\' as
// one character so that a term written with either separator finds both kinds of path.
struct NameUnits {
  static char16_t Text(char16_t c) { return FoldChar(c); }
  static char16_t Term(char16_t c) { return c; }
};
struct PathUnits {
  static char16_t Sep(char16_t c) { return c == u'/' ? u'\\' : c; }
  static char16_t Text(char16_t c) { return Sep(FoldChar(c)); }
  static char16_t Term(char16_t c) { return Sep(c); }
};

// Text is a std::u16string_view or a record name's narrow units (Latin1View).
template <typename Units, typename Text = std::u16string_view>
size_t FindFoldedImpl(std::u16string_view term, Text text, size_t start) {
  if (start == 0) start = 1;
  const size_t m = term.size(), n = text.size();
  if (m == 0 || m > n || start - 1 > n - m) return 0;
  const char16_t first = Units::Term(term[0]);
  for (size_t i = start - 1; i + m <= n; ++i) {
    if (Units::Text(text[i]) != first) continue;
    size_t k = 1;
    while (k < m && Units::Text(text[i + k]) == Units::Term(term[k])) ++k;
    if (k == m) return i + 1;
  }
  return 0;
}

// Iterative matcher: on a mismatch after a "*", retry with the star swallowing one more unit.
template <typename Units, typename Text = std::u16string_view>
bool WildcardMatchImpl(std::u16string_view pattern, Text text) {
  size_t p = 0, t = 0;
  size_t star = std::u16string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() &&
               (pattern[p] == u'?' || Units::Term(pattern[p]) == Units::Text(text[t]))) {
      ++p;
      ++t;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// The folded search and the wildcard match on a record's name, either storage.
template <typename Units>
size_t FindInName(std::u16string_view term, RecordName name) {
  return name.Visit([term](auto text) { return FindFoldedImpl<Units>(term, text, 1); });
}
bool WildcardMatchName(std::u16string_view pattern, RecordName name) {
  return name.Visit([pattern](auto text) { return WildcardMatchImpl<NameUnits>(pattern, text); });
}

bool HasNoDot(const TMFT_RECORD* record) {
  return record->Name().find(u'.') == RecordName::npos;
}

// The name ends with the extension term without its leading "*" (".txt").
bool EndsWithExtension(const TMFT_RECORD* record, std::u16string_view term) {
  if (!record->HasName() || term.empty()) return false;
  std::u16string_view suffix = term.substr(1);
  const RecordName name = record->Name();
  if (name.size() < suffix.size()) return false;
  const size_t start = name.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (FoldChar(name[start + i]) != suffix[i]) return false;
  }
  return true;
}

template <typename T>
bool Compare(T value, T operand, int32_t op) {
  switch (op) {
    case kFilterOpEqual:
      return value == operand;
    case kFilterOpGreater:
      return value > operand;
    case kFilterOpGreaterEqual:
      return value >= operand;
    case kFilterOpLess:
      return value < operand;
    case kFilterOpLessEqual:
      return value <= operand;
    default:
      return false;
  }
}

// Whole local day of a UTC date; dates beyond any real calendar (corrupt records) are
// clamped instead of overflowing the conversion.
int32_t LocalDay(TDateTime utc, TDateTime offset) {
  double local = utc + offset;
  if (std::isnan(local)) return 0;
  if (local >= 2147483647.0) return INT32_MAX;
  if (local <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::trunc(local));
}

// The state of one evaluation: the record and, once needed, its full path.
class Evaluation {
 public:
  Evaluation(const TMFT_RECORD* record, const TFilters_AND& filters, bool fullPath, bool sizesKnown,
             FilterPathCache* cache)
      : record_(record),
        offset_(filters.LocalDayOffset),
        full_path_(fullPath),
        sizes_known_(sizesKnown),
        cache_(cache) {}

  bool Test(const TFilterItem& item);

 private:
  bool IsFolder() const { return record_->IsDirectory(); }
  bool TestKind(const TFilterItem& item, bool& result) const;
  bool TestComparison(const TFilterItem& item);
  bool TestNameMode(const TFilterItem& item);
  bool TestPathMode(const TFilterItem& item);
  bool FoundInAncestorNames(std::u16string_view term) const;
  std::u16string_view Path();

  const TMFT_RECORD* record_;
  TDateTime offset_;
  bool full_path_;
  bool sizes_known_;
  FilterPathCache* cache_;
  bool path_built_ = false;
  std::u16string_view path_view_;
  std::u16string path_;     // owns the path when there is no cache
  size_t path_length_ = 0;  // without the trailing separator of a folder
};

bool Evaluation::Test(const TFilterItem& item) {
  if (item.invalidregex) return false;
  return full_path_ ? TestPathMode(item) : TestNameMode(item);
}

// Kind tests; false when the item is not a kind term.
bool Evaluation::TestKind(const TFilterItem& item, bool& result) const {
  if (item.foldersonly) {
    result = !sizes_known_ || IsFolder();
  } else if (item.filesonly) {
    result = !IsFolder();
  } else if (item.dupsonly) {
    result = record_->DupFiles() != nullptr;
  } else {
    return false;
  }
  return true;
}

bool Evaluation::TestNameMode(const TFilterItem& item) {
  if (item.sizeop != kFilterOpNone) return TestComparison(item);
  if (item.regex) {
    return WithWideUnits(record_->Name(),
                         [&item](std::u16string_view name) { return item.regex->Search(name); });
  }
  bool kind = false;
  if (TestKind(item, kind)) return kind;
  if (item.FilterNoExtension) return HasNoDot(record_);
  if (item.wildcards) {
    if (!record_->HasName()) return false;
    if (item.fileextension) return EndsWithExtension(record_, item.filtertext);
    return WildcardMatchName(item.filtertext, record_->Name());
  }
  return FindInName<NameUnits>(item.filtertext, record_->Name()) > 0;
}

bool Evaluation::TestPathMode(const TFilterItem& item) {
  if (item.regex) return item.regex->Search(Path());
  bool kind = false;
  if (TestKind(item, kind)) return kind;
  if (item.sizeop != kFilterOpNone) return TestComparison(item);
  if (!item.wildcards && !item.backslash && !path_built_) {
    return FoundInAncestorNames(item.filtertext);
  }
  if (item.fileextension) return EndsWithExtension(record_, item.filtertext);
  if (item.FilterNoExtension) return HasNoDot(record_);
  if (item.wildcards) return WildcardMatchImpl<PathUnits>(item.filtertext, Path());
  return FindFoldedImpl<PathUnits>(item.filtertext, Path(), 1) > 0;
}

// A term without separator found in the full path is found in one of the names on it.
bool Evaluation::FoundInAncestorNames(std::u16string_view term) const {
  if (FindInName<NameUnits>(term, record_->Name()) > 0) return true;
  if (cache_) return FindFoldedImpl<NameUnits>(term, cache_->AncestorPrefix(record_), 1) > 0;
  int depth = 1;
  for (const TMFT_RECORD* p = record_->ParentMFTRec; p != nullptr && depth < kMaxDepth;
       p = p->ParentMFTRec, ++depth) {
    if (FindInName<NameUnits>(term, p->Name()) > 0) return true;
  }
  return false;
}

bool Evaluation::TestComparison(const TFilterItem& item) {
  const TMFT_RECORD& r = *record_;
  uint64_t value = 0;
  switch (item.sizeoptype) {
    case kFilterSubjectSize:
      if (!sizes_known_) return true;
      value = IsFolder() ? r.SubFoldersTotSize() : r.FileSize;
      break;
    case kFilterSubjectAllocated:
      if (!sizes_known_) return true;
      value = IsFolder() ? r.SubFoldersTotSizeAlloc() : r.AllocSize;
      break;
    case kFilterSubjectDate:
      return Compare<int32_t>(LocalDay(r.ModifiedDate, offset_), item.sodate, item.sizeop);
    case kFilterSubjectNameLength:
      value = r.FilenameLen;
      break;
    case kFilterSubjectPathLength:
      Path();
      value = path_length_;
      break;
    case kFilterSubjectDupCount:
      value = r.DupFiles() ? static_cast<uint64_t>(std::max(r.DupFiles()->dupcount, 0)) : 0;
      break;
    case kFilterSubjectDupSize:
      value = r.DupFiles() ? static_cast<uint64_t>(std::max(r.DupFiles()->dupcount, 0)) *
                                 r.SubFoldersTotSize()
                           : 0;
      break;
    default:
      return false;
  }
  return Compare<uint64_t>(value, item.sizebytes, item.sizeop);
}

// The full path with a trailing separator for folders, built on first use. The separator
// rule mirrors GetRecordPath's trailing-separator option.
std::u16string_view Evaluation::Path() {
  if (path_built_) return path_view_;
  path_built_ = true;
  if (cache_) {
    path_view_ = cache_->FullPath(record_, true, &path_length_);
    return path_view_;
  }
  path_ = GetRecordPath(record_, false, false);
  path_length_ = path_.size();
  if (IsFolder()) {
    const TMFT_RECORD* root = record_;
    for (int depth = 1; root->ParentMFTRec != nullptr && depth < kMaxDepth; ++depth) {
      root = root->ParentMFTRec;
    }
    char16_t separator = PathSeparatorForRoot(root->Name());
    if (path_.empty() || path_.back() != separator) path_.push_back(separator);
  }
  path_view_ = path_;
  return path_view_;
}

}  // namespace

size_t FindFolded(std::u16string_view term, std::u16string_view text, size_t start) {
  return FindFoldedImpl<NameUnits>(term, text, start);
}

bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
  return WildcardMatchImpl<NameUnits>(pattern, text);
}

bool MatchesFilters(const TMFT_RECORD* record, const TFilters_AND& filters, bool fullPath,
                    bool sizesKnown) {
  return MatchesFilters(record, filters, fullPath, sizesKnown, nullptr);
}

bool MatchesFilters(const TMFT_RECORD* record, const TFilters_AND& filters, bool fullPath,
                    bool sizesKnown, FilterPathCache* cache) {
  if (filters.empty()) return true;
  if (record == nullptr) return false;
  Evaluation evaluation(record, filters, fullPath, sizesKnown, cache);
  for (const TFilters_OR& group : filters) {
    bool passed = false;
    for (const TFilterItem& item : group) {
      if (evaluation.Test(item) != item.NOTFlag) {
        passed = true;
        break;
      }
    }
    if (!passed) return false;
  }
  return true;
}

}  // namespace quarvel
