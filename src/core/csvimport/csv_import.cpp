// Import of a file list exported as CSV or TSV: the tree, sizes, allocations, modification
// dates and attributes are rebuilt from the file without touching any disk.
//
// Row layout (comma-separated, tab-separated for ".tsv"): "path", size, allocated, modified
// (local "yyyy/mm/dd HH:nn:ss", read by fixed positions), attributes, files below, folders
// below; the first line holds the column titles. A folder's path ends with its separator.
//
// Paths keep their style: a path starting with "/" is a Linux path ('/' separates, names are
// compared exactly, the tree's root is "/"); any other path is a Windows path ('\' separates,
// names are compared without regard to case, the root is the drive "C:" or the server
// "\\srv"). So GetRecordPath of an imported record gives back the path that was exported.
//
// Quoting: a path cell is enclosed in double quotes. Paths holding quotes, separators or line
// breaks are written the RFC 4180 way (inner quotes doubled, the cell may span lines), and are
// read back here; a cell that spans lines must be followed by a separator or the line end,
// otherwise only its first line is dropped and reading resumes on the next line, so a stray
// quote can never swallow the rest of the file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/csvimport/folder_path_index.h"
#include "core/csvimport/record_estimate.h"
#include "core/i18n/translate.h"
#include "core/model/file_list_names.h"
#include "core/model/name_fold.h"
#include "core/model/ntfs_files.h"
#include "core/platform/date_time.h"
#include "core/platform/fs_names.h"
#include "core/platform/text.h"

namespace quarvel {

namespace {

constexpr size_t kReadBufferBytes = 128 * 1024;
// A quoted cell that spans lines must close within this many bytes.
constexpr size_t kMaxSpanningCell = 64 * 1024;
// A line longer than this is dropped without being held in memory.
constexpr size_t kMaxLineBytes = 16 << 20;
constexpr size_t kMaxNameUnits = 0xFFFF;  // FilenameLen is 16 bits wide

// Digits only; false for anything else or an empty range.
bool ParseDigits(std::string_view text, size_t pos, size_t length, int& value) {
  if (pos + length > text.size() || length == 0) return false;
  value = 0;
  for (size_t i = pos; i < pos + length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "yyyy/mm/dd HH:nn:ss" by fixed positions (the separators are not examined) as a local
// TDateTime; false when the values do not form a valid date and time.
bool ParseLocalDate(std::string_view text, TDateTime& date) {
  int year, month, day, hour, minute, second;
  if (!ParseDigits(text, 0, 4, year) || !ParseDigits(text, 5, 2, month) ||
      !ParseDigits(text, 8, 2, day) || !ParseDigits(text, 11, 2, hour) ||
      !ParseDigits(text, 14, 2, minute) || !ParseDigits(text, 17, 2, second)) {
    return false;
  }
  const std::optional<int64_t> days =
      DayNumberOf(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  if (year < 1 || !days || hour > 23 || minute > 59 || second > 59) return false;
  date = static_cast<double>(*days) +
         (hour * 3600 + minute * 60 + second) / static_cast<double>(kSecondsPerDay);
  return true;
}

// A non-negative decimal number with optional surrounding blanks; anything else is 0.
uint64_t ParseCount(std::string_view text, uint64_t limit) {
  size_t begin = text.find_first_not_of(' ');
  size_t end = text.find_last_not_of(' ');
  if (begin == std::string_view::npos) return 0;
  text = text.substr(begin, end - begin + 1);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

// One row as cut from the input: the unescaped path bytes and the text after the path cell's
// closing quote and separator, up to the line end.
struct Row {
  std::string path;
  std::string_view fields;
};

// kTooLong: no line end within kMaxLineBytes; the rest of that line is skipped unread.
enum class Cut { kRow, kRejected, kNeedMore, kTooLong, kEnd };

// Cuts the next row out of data[pos..]. next receives the position after it and lines the
// number of physical lines it used. eof: no more data will follow.
Cut CutRow(std::string_view data, size_t pos, bool eof, char separator, Row& row, size_t& next,
           int64_t& lines) {
  if (pos >= data.size()) return eof ? Cut::kEnd : Cut::kNeedMore;
  size_t line_end = data.find('\n', pos);
  if (line_end == std::string_view::npos) {
    if (!eof) return data.size() - pos > kMaxLineBytes ? Cut::kTooLong : Cut::kNeedMore;
    line_end = data.size();
  }
  next = line_end == data.size() ? line_end : line_end + 1;
  lines = 1;
  if (data[pos] != '"') return Cut::kRejected;  // no quoted path (empty line, garbage)

  size_t close = std::string_view::npos;
  for (size_t i = pos + 1;;) {
    size_t quote = data.find('"', i);
    if (quote == std::string_view::npos) {
      // Unterminated so far: wait for more, unless the cell could no longer close in time.
      if (!eof && data.size() - pos <= kMaxSpanningCell) return Cut::kNeedMore;
      return Cut::kRejected;
    }
    if (quote > line_end && quote - pos > kMaxSpanningCell) return Cut::kRejected;
    if (quote + 1 == data.size() && !eof) return Cut::kNeedMore;
    if (quote + 1 < data.size() && data[quote + 1] == '"') {
      i = quote + 2;  // a doubled quote stands for one quote
      continue;
    }
    close = quote;
    break;
  }

  size_t row_end = line_end;
  if (close > line_end) {
    // The cell spans lines: it must end like a cell, or it was a stray quote.
    char after = close + 1 < data.size() ? data[close + 1] : '\n';
    if (after != separator && after != '\r' && after != '\n') return Cut::kRejected;
    row_end = data.find('\n', close);
    if (row_end == std::string_view::npos) {
      if (!eof) return Cut::kNeedMore;
      row_end = data.size();
    }
    next = row_end == data.size() ? row_end : row_end + 1;
    for (size_t i = pos; i < close; ++i) lines += data[i] == '\n';
  }

  row.path.clear();
  for (size_t i = pos + 1; i < close; ++i) {
    row.path.push_back(data[i]);
    if (data[i] == '"') ++i;  // skip the second quote of a doubled pair
  }
  size_t content_end = row_end;
  if (content_end > close + 1 && data[content_end - 1] == '\r') --content_end;
  // The fields start after the closing quote and the one separator that follows it.
  size_t fields_begin = close + 2 < content_end ? close + 2 : content_end;
  row.fields = data.substr(fields_begin, content_end - fields_begin);
  return Cut::kRow;
}

// The field with 0-based number n (counting from the size) of a row's field text.
std::string_view Field(std::string_view fields, char separator, int n) {
  size_t begin = 0;
  for (int i = 0; i < n; ++i) {
    size_t sep = fields.find(separator, begin);
    if (sep == std::string_view::npos) return {};
    begin = sep + 1;
  }
  size_t end = fields.find(separator, begin);
  return fields.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

class CsvImporter {
 public:
  CsvImporter(TNTFS_FILES& files, char separator) : files_(files), separator_(separator) {}

  // Reads every row from fd. False when a date was malformed or no folder was found.
  bool Run(int fd, uint64_t file_size, int64_t& error_line);
  bool HasFiles() const { return file_rows_ > 0; }

 private:
  void ImportRow(const Row& row, int64_t line);
  PMFT_RECORD GetOrCreateFolder(std::u16string_view path, char16_t separator);
  PMFT_RECORD NewFolder(std::u16string_view path, char16_t separator, PMFT_RECORD parent);
  PMFT_RECORD LookUpParent(std::u16string_view parent_path, char16_t separator);
  void SetName(TMFT_RECORD& record, std::u16string_view name);

  TNTFS_FILES& files_;
  char separator_;
  FolderPathIndex folders_;
  std::u16string row_path_;       // the current row's path, decoded
  std::u16string cached_parent_;  // the parent path looked up last, as written
  PMFT_RECORD cached_record_ = nullptr;
  uint64_t next_recno_ = kRootRecNo;
  int64_t file_rows_ = 0;
  int64_t folder_rows_ = 0;
  size_t folders_created_ = 0;
  bool date_error_ = false;
  int64_t error_line_ = 0;
};

void CsvImporter::SetName(TMFT_RECORD& record, std::u16string_view name) {
  files_.SetRecordName(record, name.substr(0, kMaxNameUnits));
}

PMFT_RECORD CsvImporter::NewFolder(std::u16string_view path, char16_t separator,
                                   PMFT_RECORD parent) {
  PMFT_RECORD folder = files_.NewRecord();
  folder->RecNo = next_recno_++;
  folder->FileRecFlags = kRecordIsDirectory;
  folder->ParentMFTRec = parent;
  folder->ParentRec = parent ? parent->RecNo : 0;
  size_t last = path.rfind(separator);
  std::u16string_view name = last == std::u16string_view::npos ? path : path.substr(last + 1);
  // A drive ("D:"), a bare server ("\\srv") and the Linux root are named by the whole path.
  bool bare_server = separator == u'\\' && last == 1 && path.size() > 2 && path[0] == u'\\';
  if (name.empty() || bare_server) name = path;
  SetName(*folder, name);
  files_.AddToFileList(folder);
  files_.AddToDirList(folder);
  ++folders_created_;
  return folder;
}

// The parent folder's path of a folder path, or false when it has none.
bool ParentPath(std::u16string_view path, char16_t separator, std::u16string_view& parent) {
  if (separator == u'/') {
    if (path == u"/") return false;
    size_t last = path.rfind(u'/');
    if (last == std::u16string_view::npos) return false;
    parent = last == 0 ? path.substr(0, 1) : path.substr(0, last);
    return true;
  }
  bool unc = path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
  if (unc && path.find(u'\\', 2) == std::u16string_view::npos) return false;
  size_t last = path.rfind(u'\\');
  if (last == std::u16string_view::npos) return false;
  parent = path.substr(0, last);
  return true;
}

PMFT_RECORD CsvImporter::GetOrCreateFolder(std::u16string_view path, char16_t separator) {
  // Climb to the nearest folder that exists, then create the missing ones downwards (no
  // recursion: a path in a damaged file may have any depth).
  std::vector<std::u16string_view> missing;
  PMFT_RECORD parent = nullptr;
  for (std::u16string_view current = path;;) {
    if (const auto* found = folders_.Find(current, separator)) {
      parent = found->record;
      break;
    }
    missing.push_back(current);
    std::u16string_view up;
    if (!ParentPath(current, separator, up) || up.size() >= current.size()) break;
    current = up;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    parent = NewFolder(*it, separator, parent);
    folders_.Add(*it, separator, {parent, true});
  }
  return parent;
}

PMFT_RECORD CsvImporter::LookUpParent(std::u16string_view parent_path, char16_t separator) {
  // Consecutive rows of one folder hit the one-entry cache.
  if (cached_record_ != nullptr && parent_path == cached_parent_) return cached_record_;
  const auto* found = folders_.Find(parent_path, separator);
  PMFT_RECORD parent = found ? found->record : GetOrCreateFolder(parent_path, separator);
  cached_parent_.assign(parent_path);
  cached_record_ = parent;
  return parent;
}

void CsvImporter::ImportRow(const Row& row, int64_t line) {
  TMFT_RECORD r{};
  std::string_view size_text = Field(row.fields, separator_, 0);
  std::string_view alloc_text = Field(row.fields, separator_, 1);
  r.FileSize = ParseCount(size_text, INT64_MAX);
  r.AllocSize = ParseCount(alloc_text, INT64_MAX);
  r.DoNotCountFlag = alloc_text.size() > 1 && alloc_text[0] == '0';
  r.DOSAttrib = static_cast<uint32_t>(ParseCount(Field(row.fields, separator_, 3), UINT32_MAX));
  TDateTime local = 0;
  if (ParseLocalDate(Field(row.fields, separator_, 2), local)) {
    r.ModifiedDate = local - files_.Fgmttimeoffset;
  } else {
    date_error_ = true;
    error_line_ = line;
  }

  // Decoded into storage kept from row to row: one allocation for the whole list.
  std::u16string& path = row_path_;
  path.clear();
  AppendFileNameUtf16(row.path, path);
  char16_t separator = !path.empty() && path[0] == u'/' ? u'/' : u'\\';
  bool folder = !path.empty() && path.back() == separator;
  TFolderTotals counts;  // a folder's counts, read from a folders-only list
  if (folder) {
    if (path.size() > 1) path.pop_back();  // the Linux root "/" stays "/"
    r.FileRecFlags = kRecordIsDirectory;
    counts.SubFoldersNumFiles =
        static_cast<int32_t>(ParseCount(Field(row.fields, separator_, 4), INT32_MAX));
    counts.SubFoldersNumDirs =
        static_cast<int32_t>(ParseCount(Field(row.fields, separator_, 5), INT32_MAX));

    // A folder created earlier for the rows below it takes its own row's data in place.
    auto* found = folders_.Find(path, separator);
    if (found != nullptr && found->on_demand) {
      TMFT_RECORD& existing = *found->record;
      existing.FileSize = r.FileSize;
      existing.AllocSize = r.AllocSize;
      existing.DoNotCountFlag = r.DoNotCountFlag;
      existing.DOSAttrib = r.DOSAttrib;
      existing.ModifiedDate = r.ModifiedDate;
      TFolderTotals existing_counts = existing.FolderTotals();
      existing_counts.SubFoldersNumFiles = counts.SubFoldersNumFiles;
      existing_counts.SubFoldersNumDirs = counts.SubFoldersNumDirs;
      existing.SetFolderTotals(existing_counts);
      found->on_demand = false;
      ++folder_rows_;
      return;
    }
  }

  std::u16string_view parent_path;
  std::u16string_view name = path;
  bool root = separator == u'/' && path == u"/";
  size_t last = root ? std::u16string_view::npos : path.rfind(separator);
  if (last != std::u16string_view::npos) {
    parent_path = std::u16string_view(path).substr(0, last == 0 && separator == u'/' ? 1 : last);
    name = std::u16string_view(path).substr(last + 1);
  }
  // Files without a "." in their name were written with one appended; drop it again.
  if (!folder && name.size() > 1 && name.back() == u'.' &&
      name.substr(0, name.size() - 1).find(u'.') == std::u16string_view::npos) {
    name.remove_suffix(1);
  }
  if (last != std::u16string_view::npos) r.ParentMFTRec = LookUpParent(parent_path, separator);

  PMFT_RECORD record = files_.NewRecord();
  *record = r;
  if (folder) record->SetFolderTotals(counts);
  // An exported list starts with the folder it was exported from: the root a comparison
  // starts at. A list that starts with a file stands for that file's folder.
  if (files_.FListRoot == nullptr) files_.FListRoot = folder ? record : record->ParentMFTRec;
  record->RecNo = next_recno_++;
  record->ParentRec = record->ParentMFTRec ? record->ParentMFTRec->RecNo : 0;
  SetName(*record, name);
  files_.AddToFileList(record);
  if (folder) {
    files_.AddToDirList(record);
    ++folders_created_;
    ++folder_rows_;
    folders_.Add(path, separator, {record, false});
  } else {
    ++file_rows_;
  }
}

bool CsvImporter::Run(int fd, uint64_t file_size, int64_t& error_line) {
  std::string data;
  size_t pos = 0;
  bool eof = false;
  bool at_start = true;   // nothing read yet (byte-order mark check)
  bool skipping = true;   // dropping the rest of a line: first the title line
  uint64_t consumed = 0;  // bytes of the file before data[pos]
  int64_t line = 1;       // number of the line at data[pos]; the title line is line 1
  std::string chunk(kReadBufferBytes, '\0');

  while (!date_error_ && !files_.Cancelled()) {
    Row row;
    size_t next = 0;
    int64_t lines = 0;
    Cut cut;
    if (skipping) {
      size_t line_end = data.find('\n', pos);
      next = line_end == std::string::npos ? data.size() : line_end + 1;
      consumed += next - pos;
      pos = next;
      if (line_end != std::string::npos || eof) {
        skipping = false;
        continue;
      }
      cut = Cut::kNeedMore;
    } else {
      cut = CutRow(data, pos, eof, separator_, row, next, lines);
    }
    if (cut == Cut::kEnd) break;
    if (cut == Cut::kTooLong) {
      ++line;
      skipping = true;
      continue;
    }
    if (cut == Cut::kNeedMore) {
      data.erase(0, pos);
      pos = 0;
      ssize_t got;
      do {
        got = ::read(fd, chunk.data(), chunk.size());
      } while (got < 0 && errno == EINTR);
      // A failed read is not the end of the list: the rows after it were never seen.
      if (got < 0) {
        throw std::runtime_error("Cannot read file " + files_.FSource + ": " +
                                 std::strerror(errno));
      }
      if (got == 0) {
        eof = true;
        continue;
      }
      data.append(chunk.data(), static_cast<size_t>(got));
      if (at_start) files_.ExpectRecords(EstimateRecords(file_size, data, '\n'));
      if (at_start && data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        pos = 3;  // a byte-order mark is not part of the title line
      }
      at_start = at_start && data.size() < 3;
      continue;
    }
    ++line;
    if (cut == Cut::kRow) ImportRow(row, line);  // a malformed date ends the loop
    line += lines - 1;
    consumed += next - pos;
    pos = next;
    if (files_.OnProgress) {
      int percent = static_cast<int>(consumed * 100 / (file_size == 0 ? 1 : file_size));
      files_.OnProgress(files_.index, percent > 100 ? 100 : percent, file_rows_, folder_rows_);
    }
  }

  if (folders_created_ == 0) {
    // Nothing to hang the tree on: a root named with one space, and the import failed.
    PMFT_RECORD root = files_.NewRecord();
    root->RecNo = kRootRecNo;
    root->FileRecFlags = kRecordIsDirectory;
    files_.SetRecordName(*root, u" ");
    files_.AddToFileList(root);
    files_.AddToDirList(root);
    error_line = error_line_;
    return false;
  }
  error_line = error_line_;
  return !date_error_;
}

}  // namespace

void TNTFS_FILES::ImportCSVFile() {
  WasCSVFile = true;
  CSVHasFilesFlag = false;
  int fd = ::open(FSource.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("Cannot open file " + FSource + ": " + std::strerror(errno));
  }
  struct stat st {};
  uint64_t file_size =
      ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 1;
  CsvImporter importer(*this, FileListSeparator(FSource));
  int64_t error_line = 0;
  bool ok;
  try {
    ok = importer.Run(fd, file_size, error_line);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  CSVHasFilesFlag = importer.HasFiles();
  if (!ok) {
    // A bad row names its line; a list without a single folder row has no line at fault.
    SetError(error_line > 0 ? "Failed to import CSV file (line " + std::to_string(error_line) + ")"
                            : std::string(N_("Failed to import CSV file: it lists no folder")));
  }
}

}  // namespace quarvel
