#include "core/export/file_list_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "core/export/export_file.h"
#include "core/i18n/translate.h"
#include "core/model/file_list_names.h"
#include "core/model/ntfs_files.h"
#include "core/model/record_leases.h"
#include "core/platform/date_time.h"
#include "core/platform/text.h"
#include "core/views/file_types.h"
#include "core/views/format.h"

namespace quarvel {

namespace {

constexpr int64_t kMsPerDay = 86400000;

// The writers below put their bytes at p and return the position after them; the caller
// has reserved enough room.

char* PutU64(char* p, uint64_t v) {
  char buf[20];
  char* q = buf + sizeof(buf);
  do {
    *--q = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  size_t n = static_cast<size_t>(buf + sizeof(buf) - q);
  std::memcpy(p, q, n);
  return p + n;
}

char* PutI64(char* p, int64_t v) {
  if (v >= 0) return PutU64(p, static_cast<uint64_t>(v));
  *p++ = '-';
  return PutU64(p, 0 - static_cast<uint64_t>(v));
}

char* Put2(char* p, int64_t v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
  return p + 2;
}

char* PutText(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Text with every double quote doubled (room: twice the text).
char* PutQuotedText(char* p, std::string_view text) {
  const char* s = text.data();
  const char* end = s + text.size();
  while (s < end) {
    const void* q = std::memchr(s, '"', static_cast<size_t>(end - s));
    if (q == nullptr) return PutText(p, std::string_view(s, static_cast<size_t>(end - s)));
    const char* quote = static_cast<const char*>(q);
    p = PutText(p, std::string_view(s, static_cast<size_t>(quote - s) + 1));
    *p++ = '"';
    s = quote + 1;
  }
  return p;
}

// " HH:nn:ss" of a second of the day.
char* PutTime(char* p, int64_t seconds) {
  *p++ = ' ';
  p = Put2(p, seconds / 3600);
  *p++ = ':';
  p = Put2(p, seconds / 60 % 60);
  *p++ = ':';
  return Put2(p, seconds % 60);
}

// "yyyy/mm/dd HH:nn:ss" (19 bytes).
char* PutDate(char* p, TDateTime date) {
  // Day numbers of 0001-01-01 and 10000-01-01.
  if (!std::isfinite(date) || date < -693593.0 || date >= 2958466.0) date = 0;
  int64_t days;
  int64_t ms;
  if (date >= 0) {
    int64_t total = std::llround(date * static_cast<double>(kMsPerDay));
    days = total / kMsPerDay;
    ms = total % kMsPerDay;
  } else {
    // Before 1899-12-30 the whole part counts towards zero and the fraction is the time.
    double whole = 0;
    double fraction = std::modf(date, &whole);
    days = static_cast<int64_t>(whole);
    ms = std::min<int64_t>(std::llround(-fraction * static_cast<double>(kMsPerDay)), kMsPerDay - 1);
  }
  // Rows of one folder often share a day: keep the last day's text.
  thread_local int64_t cached_days = INT64_MIN;
  thread_local char cached_text[10];
  int64_t seconds = ms / 1000;
  if (days == cached_days) {
    std::memcpy(p, cached_text, 10);
    return PutTime(p + 10, seconds);
  }
  const CivilDate civil = CivilDateOf(days);
  const int64_t year = civil.year, month = civil.month, day = civil.day;
  if (year > 9999) return PutText(p, "1899/12/30 00:00:00");
  char* start = p;
  p = Put2(p, year / 100);
  p = Put2(p, year % 100);
  *p++ = '/';
  p = Put2(p, month);
  *p++ = '/';
  p = Put2(p, day);
  cached_days = days;
  std::memcpy(cached_text, start, 10);
  return PutTime(p, seconds);
}

bool NameHasDot(RecordName name) {
  return name.find(u'.') != RecordName::npos;
}

char SeparatorOf(const TMFT_RECORD& record) {
  const TMFT_RECORD* root = &record;
  for (int guard = 0; root->ParentMFTRec != nullptr && guard < 100000; ++guard) {
    root = root->ParentMFTRec;
  }
  return static_cast<char>(PathSeparatorForRoot(root->Name()));
}

// Writes the rows of one file.
class RowWriter {
 public:
  RowWriter(const FileListExportOptions& options, ExportFile& file, char separator)
      : options_(options), file_(file), sep_(separator) {
    if (options_.command_line) {
      filter_ =
          RecordRowFilter(options_.filter, options_.filter_exclude, options_.filter_full_path);
    }
  }

  void WriteHeader() {
    std::string out;
    static constexpr std::array<const char*, 7> kTitles = {
        N_("文件名称"), N_("大小  "), N_("分配       "), N_("修改时间"),
        N_("属性"),     N_("文件"),   N_("文件夹")};
    for (size_t i = 0; i < kTitles.size(); ++i) {
      if (i > 0) out.push_back(sep_);
      out += _(kTitles[i]);
    }
    if (options_.command_line) {
      auto add = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
          out.push_back(sep_);
          out += name;
        }
      };
      if (options_.mft_recno) add({"MFTRECNO", "MFTPARENTRECNO"});
      if (options_.all_dates) add({"LASTACCESSDATE", "CREATEDDATE"});
      if (options_.all_sizes) add({"FOLDERSIZE", "FOLDERALLOCATED"});
      if (options_.split_filename) add({"ROOT", "FOLDERNAME", "FILENAME", "FILEEXT"});
      if (options_.percent_of_parent) add({"PERCENTOFPARENT"});
      if (options_.drive_capacity) add({"DRIVECAPACITY"});
    }
    if (options_.comparison != nullptr) {
      for (const char* title :
           {N_("Size Change"), N_("Allocated Change"), N_("Files Change"), N_("Change")}) {
        out.push_back(sep_);
        out += _(title);
      }
    }
    out += "\r\n";
    file_.Append(out);
  }

  // One row. `path` is the record's full path as bytes (no suffix); `parent` the node's
  // parent record (nullptr for a scan root or a row of the flat list).
  bool WriteRow(const TMFT_RECORD& r, const TMFT_RECORD* parent, std::string_view path) {
    if (!RowPasses(r)) return file_.Ok();
    const RecordChange* change =
        options_.comparison != nullptr ? options_.comparison->Find(&r) : nullptr;
    return WriteCells(r, parent, path, change);
  }

  // The row of an item gone since the earlier scan: `shown` holds what the row shows, the
  // caller has applied the row test (RowPasses) to the item as it was.
  bool WriteRemovedRow(const TMFT_RECORD& shown, const TMFT_RECORD* parent, std::string_view path,
                       const RecordChange& change) {
    return WriteCells(shown, parent, path, &change);
  }

  bool RowPasses(const TMFT_RECORD& r) const {
    if (!options_.command_line) return true;
    if (r.IsDirectory() ? !options_.export_folders : !options_.export_files) return false;
    return !filter_.Active() || filter_.Passes(r);
  }

  char path_separator() const { return path_sep_; }
  void set_path_separator(char sep) { path_sep_ = sep; }

 private:
  bool WriteCells(const TMFT_RECORD& r, const TMFT_RECORD* parent, std::string_view path,
                  const RecordChange* change) {
    const bool folder = r.IsDirectory();
    char suffix = 0;
    if (folder) {
      if (path.empty() || path.back() != path_separator()) suffix = path_separator();
    } else if (!NameHasDot(r.Name())) {
      suffix = '.';
    }
    // Every cell but the paths has a fixed maximum size; a path may double by quoting and
    // appears twice with the split name cells.
    char* p = file_.Reserve(4 * path.size() + 512);
    *p++ = '"';
    p = PutQuotedText(p, path);
    if (suffix != 0) *p++ = suffix;
    *p++ = '"';
    *p++ = sep_;
    p = PutU64(p, r.SubFoldersTotSize());
    *p++ = sep_;
    if (r.DoNotCountFlag) *p++ = '0';
    p = PutU64(p, r.SubFoldersTotSizeAlloc());
    *p++ = sep_;
    p = PutLocalDate(p, r.ModifiedDate);
    *p++ = sep_;
    p = PutU64(p, r.DOSAttrib);
    *p++ = sep_;
    p = PutI64(p, r.SubFoldersNumFiles());
    *p++ = sep_;
    p = PutI64(p, r.SubFoldersNumDirs());
    if (options_.command_line) p = PutExtras(p, r, parent, path, suffix != 0);
    if (options_.comparison != nullptr) p = PutChange(p, change);
    *p++ = '\r';
    *p++ = '\n';
    file_.Commit(p);
    return file_.MaybeFlush();
  }

  // The change cells; a record without a compared change has empty numbers and "same".
  char* PutChange(char* p, const RecordChange* change) {
    const bool known = change != nullptr && change->compared;
    for (int64_t value :
         {known ? change->size : 0, known ? change->allocated : 0, known ? change->files : 0}) {
      *p++ = sep_;
      if (known) p = PutI64(p, value);
    }
    *p++ = sep_;
    return PutText(p, ChangeWord(known ? change->kind : ChangeKind::kSame));
  }

  char* PutLocalDate(char* p, TDateTime utc) {
    TDateTime local = 0;
    bool ok = options_.to_local ? options_.to_local(utc, local) : UtcToLocal(utc, local);
    return PutDate(p, ok ? local : 0.0);
  }

  char* PutExtras(char* p, const TMFT_RECORD& r, const TMFT_RECORD* parent, std::string_view path,
                  bool has_suffix) {
    if (options_.mft_recno) {
      *p++ = sep_;
      p = PutU64(p, r.RecNo);
      *p++ = sep_;
      p = PutU64(p, r.ParentMFTRec != nullptr ? r.ParentMFTRec->RecNo : 0);
    }
    if (options_.all_dates) {
      *p++ = sep_;
      p = PutLocalDate(p, r.LastAccessDate);
      *p++ = sep_;
      p = PutLocalDate(p, r.CreatedDate);
    }
    if (options_.all_sizes) {
      *p++ = sep_;
      p = PutU64(p, r.ThisFolderTotSize());
      *p++ = sep_;
      p = PutU64(p, r.ThisFolderTotSizeAlloc());
    }
    if (options_.split_filename) p = PutSplitName(p, path, has_suffix);
    if (options_.percent_of_parent) {
      *p++ = sep_;
      number_.clear();
      AppendFixedPoint(number_, PercentOfParent(r, parent), options_.percent_decimals);
      p = PutText(p, number_);
    }
    if (options_.drive_capacity && r.ParentMFTRec == nullptr && options_.capacity_of) {
      uint64_t capacity = 0;
      if (options_.capacity_of(r, capacity)) {
        *p++ = sep_;
        p = PutU64(p, capacity);
      }
    }
    return p;
  }

  double PercentOfParent(const TMFT_RECORD& r, const TMFT_RECORD* parent) const {
    if (parent == nullptr) return 100;
    const bool alloc = options_.percent_uses_allocated;
    uint64_t value = alloc ? (r.DoNotCountFlag ? r.AllocSize : r.SubFoldersTotSizeAlloc())
                           : (r.DoNotCountFlag ? r.FileSize : r.SubFoldersTotSize());
    uint64_t total = alloc ? parent->SubFoldersTotSizeAlloc() : parent->SubFoldersTotSize();
    if (total == 0) return 0;
    return static_cast<double>(value) / static_cast<double>(total) * 100.0;
  }

  // ROOT, FOLDERNAME, FILENAME, FILEEXT of the path (without suffix). Drive paths ("C:\x")
  // and UNC paths ("\\srv\share\x") split as on Windows; a Linux path has the root "/".
  char* PutSplitName(char* out, std::string_view p, bool has_suffix) {
    const char sep = path_separator();
    std::string_view root;
    std::string_view rest = p;
    if (p.size() >= 2 && p[1] == ':') {
      root = p.substr(0, 2);
      rest = p.size() > 3 ? p.substr(3) : std::string_view();
    } else if (sep == '\\') {
      size_t b = p.size() > 2 ? p.find('\\', 2) : std::string_view::npos;
      if (b != std::string_view::npos) {
        root = p.substr(0, b + 1);
        rest = p.substr(b + 1);
      }
    } else if (!p.empty() && p[0] == '/') {
      root = p.substr(0, 1);
      rest = p.substr(1);
    }
    size_t last = rest.rfind(sep);
    std::string_view folder =
        last == std::string_view::npos ? std::string_view() : rest.substr(0, last);
    std::string_view file = last == std::string_view::npos ? rest : rest.substr(last + 1);
    std::string_view ext;
    if (!has_suffix) {
      size_t dot = file.rfind('.');
      if (dot != std::string_view::npos) {
        ext = file.substr(dot + 1);
        file = file.substr(0, dot);
      }
    }
    for (std::string_view cell : {root, folder, file, ext}) {
      *out++ = sep_;
      *out++ = '"';
      out = PutQuotedText(out, cell);
      *out++ = '"';
    }
    return out;
  }

  const FileListExportOptions& options_;
  ExportFile& file_;
  const char sep_;
  char path_sep_ = '\\';
  RecordRowFilter filter_;
  std::string number_;  // reused for PERCENTOFPARENT
};

// Writes the subtree of one model node in tree order, keeping the current path in one
// buffer: a child's path is its parent's path, a separator and its name. With a comparison,
// the items gone from a folder are written when the walk leaves the folder.
class TreeRowEmitter {
 public:
  TreeRowEmitter(RowWriter& writer, const FileListExportOptions& options)
      : writer_(writer), max_depth_(options.max_depth), comparison_(options.comparison) {}

  bool Write(FolderTreeModel& model, TreeNodeId start) {
    const TTreeNodeData& data = model.Data(start);
    writer_.set_path_separator(SeparatorOf(*data.Record));
    bool ok = true;
    open_.clear();
    model.Walk(start, WalkOptions{true}, [&](const TreeWalkItem& item) {
      if (!LeaveFolders(item.level)) {
        ok = false;
        return WalkStep::kStop;
      }
      if (max_depth_ > 0 && item.level > max_depth_) return WalkStep::kSkipChildren;
      const TMFT_RECORD& r = *item.node->Record;
      SetPath(r, item.level);
      if (!writer_.WriteRow(r, item.node->ParentRecord, path_)) {
        ok = false;
        return WalkStep::kStop;
      }
      if (comparison_ != nullptr && r.IsDirectory() && !item.in_file_group) {
        open_.push_back({&r, item.level});
      }
      return max_depth_ > 0 && item.level >= max_depth_ ? WalkStep::kSkipChildren
                                                        : WalkStep::kContinue;
    });
    return ok && LeaveFolders(0);
  }

 private:
  struct OpenFolder {
    const TMFT_RECORD* record;
    int level;
  };

  void SetPath(const TMFT_RECORD& r, int level) {
    size_t lvl = static_cast<size_t>(level);
    if (level == 0) {
      path_.clear();
      AppendFileNameBytes(GetRecordPath(&r), path_);
    } else {
      SetChildPath(r.Name(), lengths_[lvl - 1]);
    }
    if (lengths_.size() <= lvl) lengths_.resize(lvl + 1);
    lengths_[lvl] = path_.size();
  }

  void SetChildPath(RecordName name, size_t parent_length) {
    path_.resize(parent_length);
    if (path_.empty() || path_.back() != writer_.path_separator()) {
      path_.push_back(writer_.path_separator());
    }
    AppendFileNameBytes(name, path_);
  }

  // Writes what is gone from each open folder at `level` or deeper, the deepest first: the
  // walk has written every row below them.
  bool LeaveFolders(int level) {
    while (!open_.empty() && open_.back().level >= level) {
      const OpenFolder folder = open_.back();
      open_.pop_back();
      for (const TMFT_RECORD* gone : comparison_->RemovedFrom(folder.record)) {
        if (!WriteRemoved(*gone, folder.record, folder.level + 1, lengths_[folder.level])) {
          return false;
        }
      }
    }
    return true;
  }

  // A removed item and its removed content, below the current folder `parent` (or below the
  // stand-in row of a removed folder).
  bool WriteRemoved(const TMFT_RECORD& gone, const TMFT_RECORD* parent, int level,
                    size_t parent_length) {
    if (max_depth_ > 0 && level > max_depth_) return true;
    const RecordChange* change = comparison_->Find(&gone);
    if (change == nullptr) return true;
    // The item as it was, placed where it would be now, for the row test (a full-path filter
    // sees its path as now); the row itself shows it empty.
    TMFT_RECORD shown = gone;
    shown.ParentMFTRec = const_cast<PMFT_RECORD>(parent);
    shown.RecNo = 0;
    shown.Children = nullptr;
    SetChildPath(gone.Name(), parent_length);
    const size_t length = path_.size();
    if (writer_.RowPasses(shown)) {
      shown.FileSize = shown.AllocSize = 0;
      // Without folder data every folder total reads 0, and a file's follows its sizes.
      shown.SetSubFoldersTotals(0, 0);
      shown.DoNotCountFlag = false;
      if (!writer_.WriteRemovedRow(shown, parent, path_, *change)) return false;
    }
    if (gone.Children == nullptr || (max_depth_ > 0 && level >= max_depth_)) return true;
    std::vector<const TMFT_RECORD*> children;
    for (const TMFT_RECORD* child : *gone.Children) {
      if (child != nullptr && !child->Deleted) children.push_back(child);
    }
    std::sort(children.begin(), children.end(),
              [](const TMFT_RECORD* a, const TMFT_RECORD* b) { return a->Name() < b->Name(); });
    for (const TMFT_RECORD* child : children) {
      // The stand-in links the child's path; it lives until the child's rows are written.
      if (!WriteRemoved(*child, &shown, level + 1, length)) return false;
    }
    return true;
  }

  RowWriter& writer_;
  int32_t max_depth_;
  const ScanComparison* comparison_;
  std::string path_;
  std::vector<size_t> lengths_;
  std::vector<OpenFolder> open_;  // folders written whose removed items are still due
};

bool Fail(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message;
  return false;
}

// Opens `path` for one export file, writes the header, lets `body` write the rows, and
// closes the file; false with *error on any failure.
template <typename Body>
bool WriteOneFile(const std::string& path, const FileListExportOptions& options, std::string* error,
                  Body&& body) {
  ExportFile file;
  if (!file.Create(path)) return Fail(error, file.Error());
  RowWriter writer(options, file, FileListSeparator(path));
  writer.WriteHeader();
  bool ok = body(writer) && file.Ok();
  if (!ok || !file.Close()) return Fail(error, file.Error());  // a failed file is discarded
  return true;
}

}  // namespace

void AppendExportDate(std::string& out, TDateTime date) {
  char buf[32];
  out.append(buf, static_cast<size_t>(PutDate(buf, date) - buf));
}

std::string ExpandExportFileName(std::string_view pattern, const std::tm& start) {
  std::string date =
      fmt::format("{:04d}{:02d}{:02d}", start.tm_year + 1900, start.tm_mon + 1, start.tm_mday);
  std::string time = fmt::format("{:02d}{:02d}{:02d}", start.tm_hour, start.tm_min, start.tm_sec);
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      char c = pattern[i + 1];
      if (c == 'd' || c == 'D') {
        out += date;
        ++i;
        continue;
      }
      if (c == 't' || c == 'T') {
        out += time;
        ++i;
        continue;
      }
    }
    out.push_back(pattern[i]);
  }
  return out;
}

std::string NumberedExportFileName(const std::string& path, size_t k) {
  std::filesystem::path p(path);
  std::string name = p.stem().string() + "_" + std::to_string(k) + p.extension().string();
  return (p.parent_path() / name).string();
}

bool IsTsvFileName(std::string_view path) {
  return FileListSeparator(path) == '\t';
}

bool ExportFolderTree(FolderTreeModel& model, const std::string& path,
                      const FileListExportOptions& options, std::string* error,
                      std::vector<std::string>* written) {
  QUARVEL_EXPECT_RECORD_LEASE(LeaseKind::kRead);
  std::vector<TreeNodeId> roots;
  if (options.roots_in_load_order) {
    roots = model.TopLevelInLoadOrder();
  } else {
    for (size_t k = 0; k < model.TopLevelCount(); ++k) roots.push_back(model.TopLevel(k));
  }
  const size_t count = roots.size();
  for (size_t k = 0; k < std::max<size_t>(count, 1); ++k) {
    std::string name = k == 0 ? path : NumberedExportFileName(path, k);
    bool ok = WriteOneFile(name, options, error, [&](RowWriter& writer) {
      if (count == 0) return true;  // an empty tree: the header only
      TreeRowEmitter emitter(writer, options);
      return emitter.Write(model, roots[k]);
    });
    if (!ok) return false;
    if (written != nullptr) written->push_back(name);
  }
  return true;
}

bool ExportTreeNodes(FolderTreeModel& model, const std::vector<TreeNodeId>& nodes,
                     const std::string& path, const FileListExportOptions& options,
                     std::string* error) {
  QUARVEL_EXPECT_RECORD_LEASE(LeaseKind::kRead);
  return WriteOneFile(path, options, error, [&](RowWriter& writer) {
    TreeRowEmitter emitter(writer, options);
    for (TreeNodeId node : nodes) {
      if (!emitter.Write(model, node)) return false;
    }
    return true;
  });
}

bool ExportRecordList(const std::vector<PMFT_RECORD>& records, const std::string& path,
                      const FileListExportOptions& options, std::string* error) {
  QUARVEL_EXPECT_RECORD_LEASE(LeaseKind::kRead);
  return WriteOneFile(path, options, error, [&](RowWriter& writer) {
    std::string row_path;
    for (const TMFT_RECORD* r : records) {
      if (r == nullptr) continue;
      writer.set_path_separator(SeparatorOf(*r));
      row_path.clear();
      AppendFileNameBytes(GetRecordPath(r), row_path);
      if (!writer.WriteRow(*r, nullptr, row_path)) return false;
    }
    return true;
  });
}

}  // namespace quarvel
