// The filter language: parsing a filter text into groups of terms, and testing records.
//
// A filter text is a conjunction of groups separated by blanks; a group is a disjunction of
// terms separated by "|". A term is a substring, a wildcard pattern ("*", "?"), an extension
// ("*.txt") or no-extension ("*.") pattern, a regular expression ("/expr/"), a comparison on
// size, allocated size, modification date, name length, path length, duplicate count or
// duplicate size ("S>10M", "A<=4K", ">=2024-01-31", "<TODAY-30", "NAMELEN>100",
// "PATHLEN>=260", "DUPCOUNT>1", "DUPSIZE>1G"), or a kind test ("=folder", "=file", "=dup").
// "!" negates a term; double quotes keep blanks, "|" and comparison signs as text.
//
// Matching is case- and accent-insensitive through NameFoldTable (name_fold.h); regular
// expressions are case-insensitive and run on the UTF-16 names as stored.
//
// Path separators: full paths come from GetRecordPath and use the separator of the source's
// root ('\' below roots like "C:" or "\\server\share", '/' below Linux paths). In full-path
// mode every text term treats '\' and '/' as the same character, on both sides, so "\temp\"
// and "/temp/" both find the folder temp below either kind of root. (A term starting with "/"
// is a regular expression, so on Linux a leading separator is written "\tmp\" or "*/tmp/*".)
// Regular expressions see the path exactly as GetRecordPath builds it.
//
// Threads: a parsed TFilters_AND is immutable while it is evaluated and may be read by
// several threads at once; compiled regular expressions are shared read-only and every
// evaluation uses its own per-thread match state.
#pragma once

#include <cstdint>
#include <ctime>
#include <locale>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"

struct pcre2_real_code_16;

namespace quarvel {

class TNTFS_FILES;

// A compiled, case-insensitive regular expression. Immutable after Compile; Search may be
// called from several threads at once (each thread keeps its own match data). Matching is
// bounded (match, depth and heap limits): a pattern that hits a limit on a subject simply
// does not match that subject.
class FilterRegex {
 public:
  // nullptr when the pattern does not compile (bad syntax, invalid UTF-16).
  static std::shared_ptr<const FilterRegex> Compile(std::u16string_view pattern);
  ~FilterRegex();
  FilterRegex(const FilterRegex&) = delete;
  FilterRegex& operator=(const FilterRegex&) = delete;

  // True when the expression matches anywhere in subject; pos/len (optional) receive the
  // 0-based position and length of the first match in UTF-16 units.
  bool Search(std::u16string_view subject, size_t* pos = nullptr, size_t* len = nullptr) const;

 private:
  explicit FilterRegex(pcre2_real_code_16* code) : code_(code) {}
  pcre2_real_code_16* code_;
};

// Comparison subjects (TFilterItem::sizeoptype).
enum : int32_t {
  kFilterSubjectNone = 0,
  kFilterSubjectSize = 1,
  kFilterSubjectAllocated = 2,
  kFilterSubjectDate = 3,
  kFilterSubjectNameLength = 4,
  kFilterSubjectPathLength = 5,
  kFilterSubjectDupCount = 6,
  kFilterSubjectDupSize = 7,
};

// Comparison operators (TFilterItem::sizeop).
enum : int32_t {
  kFilterOpNone = 0,
  kFilterOpEqual = 1,
  kFilterOpGreater = 2,
  kFilterOpGreaterEqual = 3,
  kFilterOpLess = 4,
  kFilterOpLessEqual = 5,
};

// One term.
struct TFilterItem {
  std::u16string filtertext;  // prepared term, folded with FoldString
  int32_t filtertextlength = 0;
  bool wildcards = false;          // contains "*" or "?"
  bool fileextension = false;      // "*.ext" with no further wildcard
  bool FilterNoExtension = false;  // exactly "*."
  bool backslash = false;          // contains a path separator ('\', or '/' in full-path mode)
  bool NOTFlag = false;
  int32_t sizeoptype = kFilterSubjectNone;
  int32_t sizeop = kFilterOpNone;
  uint64_t sizebytes = 0;  // value for every subject but the date
  int32_t sodate = 0;      // local day number (days since 1899-12-30) for the date subject
  bool foldersonly = false;
  bool filesonly = false;
  bool dupsonly = false;
  std::shared_ptr<const FilterRegex> regex;  // set for regular-expression terms that compile
  // A "/" term whose expression does not compile: it matches nothing (its negation matches
  // everything), whatever its text.
  bool invalidregex = false;
};

// A group: passes when one of its terms passes.
using TFilters_OR = std::vector<TFilterItem>;

// A parsed filter: passes when every group passes; an empty filter passes everything.
// Also carries the local-day offset of the clock it was parsed with, which date terms add
// to the records' UTC dates.
struct TFilters_AND : std::vector<TFilters_OR> {
  TDateTime LocalDayOffset = 0;  // local time minus UTC, in days
};

// The clock, time zone and number format that parsing depends on. Tests build one by hand
// to pin "TODAY"; the program uses System().
struct FilterEnvironment {
  int32_t today = 0;               // local day number of "TODAY"
  TDateTime local_day_offset = 0;  // local time minus UTC, in days
  char16_t decimal_separator = u'.';

  // The current time, the system time zone and the decimal separator of the user's locale
  // (UserNumericLocale), or of the locale given.
  static FilterEnvironment System();
  static FilterEnvironment System(const std::locale& numbers);
  // A fixed moment (seconds since 1970, UTC) seen from a zone local_day_offset days ahead
  // of UTC.
  static FilterEnvironment At(std::time_t now_utc, TDateTime local_day_offset,
                              char16_t decimal_separator = u'.');
};

// Empties filters and fills it from text. fullPath: terms will be matched against full paths
// (changes how wildcard patterns are anchored). Never throws on any text: unreadable numbers
// and dates make plain text terms, a regular expression that does not compile makes a text
// term that matches nothing, empty terms and groups left without terms are dropped.
void ParseFilters(std::u16string_view text, TFilters_AND& filters, bool fullPath,
                  const FilterEnvironment& env = FilterEnvironment::System());

// Frees the compiled expressions and empties the structure.
void FreeFilters(TFilters_AND& filters);

// Reads a comparison or kind term into item (comparison fields are reset first). True when
// the term is a complete comparison that needs no text matching; kind flags may be set even
// when the result is false.
bool ParseSpecialTerm(std::u16string_view text, TFilterItem& item,
                      const FilterEnvironment& env = FilterEnvironment::System());

// 1-based position of the first ch at or after the 1-based position start that is not
// between double quotes, or 0. A double quote toggles the quoted state and never matches.
size_t FindOutsideQuotes(char16_t ch, std::u16string_view text, size_t start = 1);

// Replaces " | " by "|", then " |" by "|", then "| " by "|", each everywhere.
std::u16string CompactFilterBars(std::u16string_view text);
std::string CompactFilterBars(std::string_view text);

// 1-based position of the already folded term in text at or after the 1-based position
// start, comparing text units through NameFoldTable; 0 when absent or text is too short.
size_t FindFolded(std::u16string_view term, std::u16string_view text, size_t start = 1);

// Whole-text match of the folded pattern: "*" any run (also none), "?" exactly one unit.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view text);

// Remembers, per folder, the part of full paths above its children ("C:\Users\ann\"), so
// that evaluating a whole tree in full-path mode builds each folder's path once instead of
// once per record below it, and builds each record's path in a reused buffer. Paths are the
// ones GetRecordPath builds. Valid while the names and parent links of the records it has
// seen stay as they were and none of them is freed; Clear() forgets everything. Not shared
// between threads.
class FilterPathCache {
 public:
  void Clear();
  // The record's full path; a folder's ends with a separator when trailing_separator is set.
  // length_without_trailing (optional) receives the length without that separator. The view
  // is valid until the next call of FullPath.
  std::u16string_view FullPath(const TMFT_RECORD* record, bool trailing_separator,
                               size_t* length_without_trailing = nullptr);
  // Everything of the record's path before its own name ("C:\Users\"), empty for a root.
  // Valid until the next call of any method.
  std::u16string_view AncestorPrefix(const TMFT_RECORD* record);

 private:
  struct Entry {
    uint32_t offset;
    uint32_t length;
    char16_t separator;
  };
  struct Slot {
    const TMFT_RECORD* folder;
    Entry entry;
  };
  bool Prefix(const TMFT_RECORD* folder, Entry& entry);
  const Entry* Find(const TMFT_RECORD* folder) const;
  void Insert(const TMFT_RECORD* folder, const Entry& entry);

  // Open addressing on the folder's address: one probe per look-up in the common case,
  // where a node-based map costs several cache misses per record.
  std::vector<Slot> slots_;
  size_t used_ = 0;
  const TMFT_RECORD* last_folder_ = nullptr;  // records of one folder often come in a row
  Entry last_entry_{};
  std::u16string storage_;
  std::vector<const TMFT_RECORD*> chain_;
  std::u16string path_;
};

// True when record passes filters. fullPath: text terms look at the full path (built at
// most once, with a trailing separator for folders) instead of the name. sizesKnown false:
// size, allocated-size and folders-only terms count as matching (sizes not aggregated yet).
// Allocates nothing in name mode.
bool MatchesFilters(const TMFT_RECORD* record, const TFilters_AND& filters, bool fullPath,
                    bool sizesKnown);
// The same, taking full paths from cache (see FilterPathCache): the fast way to evaluate
// many records of one tree in full-path mode. cache may be nullptr.
bool MatchesFilters(const TMFT_RECORD* record, const TFilters_AND& filters, bool fullPath,
                    bool sizesKnown, FilterPathCache* cache);

// Marks every record of a scan result as filtered or visible: a record stays visible when it
// passes FilterInclude and does not match FilterExclude, and every ancestor of a visible
// record is visible. Blank texts change nothing unless ForceFilterFlag is set.
void FilterResults(TNTFS_FILES& files, const std::u16string& FilterInclude,
                   const std::u16string& FilterExclude, bool ForceFilterFlag, bool FilterFullPath,
                   bool FoldersOnlyFlag);

// True when text, parsed with the given match mode, holds a folders-only kind term that is
// not negated.
bool FoldersOnlyFilterActive(std::u16string_view text, bool fullPath);

}  // namespace quarvel
