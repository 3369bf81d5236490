// Parsing of filter texts into TFilters_AND.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/filters/filter.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/platform/date_time.h"
#include "core/platform/fs_names.h"
#include "core/platform/user_locale.h"

namespace quarvel {

namespace {

char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Case-insensitive (ASCII) test that text starts with the upper-case word.
bool StartsWithWord(std::u16string_view text, std::u16string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (AsciiUpper(text[i]) != word[i]) return false;
  }
  return true;
}

bool EqualsWord(std::u16string_view text, std::u16string_view word) {
  return text.size() == word.size() && StartsWithWord(text, word);
}

bool Contains(std::u16string_view text, char16_t c) {
  return text.find(c) != std::u16string_view::npos;
}

std::u16string_view TrimSpaces(std::u16string_view s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
  return s;
}

// A decimal number as the user types it: optional sign, digits with at most one decimal
// separator, optional exponent, blanks around it allowed. Nothing else.
bool ReadDecimal(std::u16string_view s, char16_t separator, double& value) {
  s = TrimSpaces(s);
  std::string ascii;
  size_t i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    if (s[i] == u'-') ascii.push_back('-');  // from_chars takes no leading '+'
    ++i;
  }
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ascii.push_back(static_cast<char>(s[i++])), ++digits;
  if (i < s.size() && s[i] == separator) {
    ascii.push_back('.');
    ++i;
    while (i < s.size() && IsDigit(s[i])) ascii.push_back(static_cast<char>(s[i++])), ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ascii.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ascii.push_back(static_cast<char>(s[i++]));
    size_t exponent_digits = 0;
    while (i < s.size() && IsDigit(s[i]) && exponent_digits < 6) {
      ascii.push_back(static_cast<char>(s[i++]));
      ++exponent_digits;
    }
    if (exponent_digits == 0) return false;
  }
  if (i != s.size()) return false;
  // from_chars reads '.' whatever the process locale (a window toolkit may have switched it
  // to the user's); the text was normalised to that form above.
  const char* end = ascii.data() + ascii.size();
  const auto [stop, error] = std::from_chars(ascii.data(), end, value);
  return error == std::errc() && stop == end && std::isfinite(value);
}

// A day offset made of digits only, or 0 when unreadable. Offsets beyond any calendar
// saturate (the sum is clamped by the caller) instead of overflowing.
int64_t ReadDayOffset(std::u16string_view s) {
  constexpr int64_t kSaturated = int64_t{1} << 40;
  if (s.empty()) return 0;
  int64_t n = 0;
  for (char16_t c : s) {
    if (!IsDigit(c)) return 0;
    n = std::min(n * 10 + (c - u'0'), kSaturated);
  }
  return n;
}

// Day number (days since 1899-12-30, negative before it) of "yyyy?mm?dd" in the first 10
// units; false when they hold no valid date.
bool ReadDate(std::u16string_view s, int64_t& day_number) {
  if (s.size() < 10) return false;
  static constexpr size_t kDigitPositions[] = {0, 1, 2, 3, 5, 6, 8, 9};
  for (size_t p : kDigitPositions) {
    if (!IsDigit(s[p])) return false;
  }
  if (IsDigit(s[4]) || IsDigit(s[7])) return false;
  auto number = [&](size_t from, size_t count) {
    int value = 0;
    for (size_t i = from; i < from + count; ++i) value = value * 10 + (s[i] - u'0');
    return value;
  };
  const int year = number(0, 4);
  const std::optional<int64_t> date =
      DayNumberOf(year, static_cast<unsigned>(number(5, 2)), static_cast<unsigned>(number(8, 2)));
  if (year < 1 || !date) return false;
  day_number = *date;
  return true;
}

struct Prefix {
  std::u16string_view word;
  int32_t subject;
};
constexpr Prefix kSubjectPrefixes[] = {
    {u"DUPCOUNT", kFilterSubjectDupCount},  {u"DUPSIZE", kFilterSubjectDupSize},
    {u"NAMELEN", kFilterSubjectNameLength}, {u"PATHLEN", kFilterSubjectPathLength},
    {u"A", kFilterSubjectAllocated},        {u"S", kFilterSubjectSize},
};

struct Operator {
  std::u16string_view text;
  int32_t op;
};
constexpr Operator kOperators[] = {
    {u"=", kFilterOpEqual},   {u">=", kFilterOpGreaterEqual}, {u"<=", kFilterOpLessEqual},
    {u">", kFilterOpGreater}, {u"<", kFilterOpLess},
};

// Kind keywords after "=": sets the flag and returns true.
bool ReadKindKeyword(std::u16string_view rest, TFilterItem& item) {
  if (EqualsWord(rest, u"FOLDER") || EqualsWord(rest, u"FOLDERS")) {
    item.foldersonly = true;
  } else if (EqualsWord(rest, u"FILE") || EqualsWord(rest, u"FILES")) {
    item.filesonly = true;
  } else if (EqualsWord(rest, u"DUP") || EqualsWord(rest, u"DUPS")) {
    item.dupsonly = true;
  } else {
    return false;
  }
  return true;
}

// Removes a final B, then a final K/M/G/T, and returns the multiplier.
double StripUnit(std::u16string_view& rest) {
  if (!rest.empty() && AsciiUpper(rest.back()) == u'B') rest.remove_suffix(1);
  if (rest.empty()) return 1;
  double multiplier = 1;
  switch (AsciiUpper(rest.back())) {
    case u'K':
      multiplier = 1024.0;
      break;
    case u'M':
      multiplier = 1048576.0;
      break;
    case u'G':
      multiplier = 1073741824.0;
      break;
    case u'T':
      multiplier = 1099511627776.0;
      break;
    default:
      return 1;
  }
  rest.remove_suffix(1);
  return multiplier;
}

// A date operand: "TODAY" or yyyy-mm-dd, optionally followed by +N or -N days. Returns
// false when no date can be read (the term is then plain text). Dates before 1899-12-30
// have negative day numbers and are as valid as later ones; a result beyond the range of
// day numbers is held at its end, so "<TODAY+99999999999" still means "before some day".
bool ReadDateOperand(std::u16string_view rest, const FilterEnvironment& env, int32_t& day) {
  int64_t base = 0;
  size_t consumed = 10;
  if (StartsWithWord(rest, u"TODAY")) {
    base = env.today;
    consumed = 5;
  } else if (!ReadDate(rest, base)) {
    return false;
  }
  rest.remove_prefix(std::min(consumed, rest.size()));
  if (!rest.empty() && rest.front() == u'-') base -= ReadDayOffset(rest.substr(1));
  if (!rest.empty() && rest.front() == u'+') base += ReadDayOffset(rest.substr(1));
  day = static_cast<int32_t>(std::clamp<int64_t>(base, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
  return true;
}

void StripEnclosingQuotes(std::u16string& term) {
  if (!term.empty() && term.front() == u'"') {
    term.erase(0, 1);
    if (!term.empty() && term.back() == u'"') term.pop_back();
  }
}

// Sets up a regular-expression term ("/expr" or "/expr/").
void PrepareRegex(std::u16string_view term, TFilterItem& item) {
  std::u16string_view expression = term.substr(1);
  if (!expression.empty() && expression.back() == u'/') expression.remove_suffix(1);
  if (expression.size() >= 2 && expression.front() == u'"' && expression.back() == u'"') {
    expression = expression.substr(1, expression.size() - 2);
  }
  item.regex = FilterRegex::Compile(expression);
  item.invalidregex = item.regex == nullptr;
}

// Appends the item for one term of a group (nothing for an empty term).
void AddTerm(std::u16string term, TFilters_OR& group, bool fullPath, const FilterEnvironment& env) {
  bool quoted = !term.empty() && term.front() == u'"';
  if (quoted) StripEnclosingQuotes(term);
  if (term.empty()) return;
  TFilterItem item;
  if (!quoted && term.front() == u'!') {
    item.NOTFlag = true;
    term.erase(0, 1);
    StripEnclosingQuotes(term);
    // A lone "!" (for instance while typing) is not a term: it would otherwise reject or
    // accept every record depending on how an empty text is searched.
    if (term.empty()) return;
  }
  if (!quoted && ParseSpecialTerm(term, item, env)) {
    group.push_back(std::move(item));
    return;
  }
  // A regular expression is recognised before any wildcard preparation, so that "*" or "?"
  // inside the expression does not turn it into a path pattern.
  if (term.front() == u'/') PrepareRegex(term, item);
  item.wildcards = Contains(term, u'*') || Contains(term, u'?');
  item.backslash = Contains(term, u'\\') || Contains(term, u'/');
  if (item.wildcards && fullPath && term.front() != u'*') term.insert(0, 1, u'*');
  item.fileextension = term.size() > 2 && term.compare(0, 2, u"*.") == 0 &&
                       term.find_first_of(u"*?", 2) == std::u16string::npos;
  item.FilterNoExtension = term == u"*.";
  if (!item.fileextension && item.wildcards && fullPath && term.back() != u'*' &&
      !Contains(term, u'.') && !item.regex && !item.invalidregex) {
    term.push_back(u'*');
  }
  FoldString(term);
  item.filtertext = std::move(term);
  item.filtertextlength = static_cast<int32_t>(item.filtertext.size());
  group.push_back(std::move(item));
}

template <typename String>
String CompactBars(String text) {
  using Char = typename String::value_type;
  static constexpr Char kSpaceBarSpace[] = {' ', '|', ' ', 0};
  static constexpr Char kSpaceBar[] = {' ', '|', 0};
  static constexpr Char kBarSpace[] = {'|', ' ', 0};
  static constexpr Char kBar[] = {'|', 0};
  for (const Char* from : {kSpaceBarSpace, kSpaceBar, kBarSpace}) {
    const size_t from_len = std::char_traits<Char>::length(from);
    // One pass per pattern, left to right, without rescanning the replacement: the same
    // result as a replace-all of that pattern.
    String out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
      if (text.compare(i, from_len, from) == 0) {
        out.append(kBar);
        i += from_len;
      } else {
        out.push_back(text[i++]);
      }
    }
    text = std::move(out);
  }
  return text;
}

}  // namespace

FilterEnvironment FilterEnvironment::At(std::time_t now_utc, TDateTime local_day_offset,
                                        char16_t decimal_separator) {
  FilterEnvironment env;
  double local_days = DateTimeFromUnix(now_utc) + local_day_offset;
  env.today = static_cast<int32_t>(std::floor(local_days));
  env.local_day_offset = local_day_offset;
  env.decimal_separator = decimal_separator;
  return env;
}

FilterEnvironment FilterEnvironment::System() {
  return System(UserNumericLocale());
}

FilterEnvironment FilterEnvironment::System(const std::locale& numbers) {
  // A separator of more than one UTF-16 unit is no character a user types into a size.
  const std::u16string point = FileNameToUtf16(NumericPunctuationOf(numbers).decimal_point);
  return At(std::time(nullptr), LocalTimeOffsetDays(), point.size() == 1 ? point[0] : u'.');
}

size_t FindOutsideQuotes(char16_t ch, std::u16string_view text, size_t start) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'"') {
      quoted = !quoted;
    } else if (!quoted && i + 1 >= start && text[i] == ch) {
      return i + 1;
    }
  }
  return 0;
}

std::u16string CompactFilterBars(std::u16string_view text) {
  return CompactBars(std::u16string(text));
}

std::string CompactFilterBars(std::string_view text) {
  return CompactBars(std::string(text));
}

bool ParseSpecialTerm(std::u16string_view text, TFilterItem& item, const FilterEnvironment& env) {
  item.sizeop = kFilterOpNone;
  item.sizeoptype = kFilterSubjectNone;
  item.sizebytes = 0;
  item.sodate = 0;

  std::u16string_view rest = text;
  int32_t subject = kFilterSubjectSize;
  for (const Prefix& prefix : kSubjectPrefixes) {
    if (StartsWithWord(rest, prefix.word)) {
      subject = prefix.subject;
      rest.remove_prefix(prefix.word.size());
      break;
    }
  }
  int32_t op = kFilterOpNone;
  for (const Operator& candidate : kOperators) {
    if (rest.starts_with(candidate.text)) {
      op = candidate.op;
      rest.remove_prefix(candidate.text.size());
      break;
    }
  }
  if (op == kFilterOpNone) return false;
  if (op == kFilterOpEqual && ReadKindKeyword(rest, item)) return false;

  double multiplier = StripUnit(rest);
  double number = 0;
  if (ReadDecimal(rest, env.decimal_separator, number)) {
    if (number < 0) return false;
    double bytes = std::round(number * multiplier);
    // Values beyond 64 bits are not a size anyone can mean; keep the term as text.
    if (!(bytes < 18446744073709551616.0)) return false;
    item.sizeop = op;
    item.sizeoptype = subject;
    item.sizebytes = static_cast<uint64_t>(bytes);
    return true;
  }
  int32_t day = 0;
  if (!ReadDateOperand(rest, env, day)) return false;
  item.sizeop = op;
  item.sizeoptype = kFilterSubjectDate;
  item.sodate = day;
  return true;
}

void ParseFilters(std::u16string_view text, TFilters_AND& filters, bool fullPath,
                  const FilterEnvironment& env) {
  FreeFilters(filters);
  filters.LocalDayOffset = env.local_day_offset;
  std::u16string remaining = CompactFilterBars(text);
  std::u16string_view rest = remaining;
  while (!rest.empty()) {
    size_t blank = FindOutsideQuotes(u' ', rest);
    std::u16string_view group_text = blank == 0 ? rest : rest.substr(0, blank - 1);
    rest = blank == 0 ? std::u16string_view() : rest.substr(blank);
    group_text = TrimSpaces(group_text);
    if (group_text == u"*.*") group_text = u"*";
    if (group_text.empty()) continue;

    TFilters_OR group;
    while (!group_text.empty()) {
      while (!group_text.empty() && group_text.front() == u' ') group_text.remove_prefix(1);
      if (group_text.empty()) break;
      size_t bar = FindOutsideQuotes(u'|', group_text);
      std::u16string_view term = bar == 0 ? group_text : group_text.substr(0, bar - 1);
      group_text = bar == 0 ? std::u16string_view() : group_text.substr(bar);
      AddTerm(std::u16string(term), group, fullPath, env);
    }
    // A group whose terms were all empty (a lone quote or "!") would reject every record.
    if (!group.empty()) filters.push_back(std::move(group));
  }
}

void FreeFilters(TFilters_AND& filters) {
  filters.clear();
}

bool FoldersOnlyFilterActive(std::u16string_view text, bool fullPath) {
  TFilters_AND filters;
  ParseFilters(text, filters, fullPath);
  for (const TFilters_OR& group : filters) {
    for (const TFilterItem& item : group) {
      if (item.foldersonly && !item.NOTFlag) return true;
    }
  }
  return false;
}

}  // namespace quarvel
