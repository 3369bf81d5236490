/*
 * Writes a scan tree as nested JSON arrays while walking it, straight into an ExportFile buffer. A
 * JsonTreeWriter gets WriteHeader and then WriteTree, once each. PutItem reserves the worst-case
 * room for one item, fills it through raw-pointer helpers (PutText, PutNumber, PutName) and
 * commits only what was used. Its started_ flag leaves the separator off the first item.
 * ExportJsonSources runs ExportJsonTree once for each source that has a root, giving the files
 * numbered names.
 */
#include "core/export/json_tree_export.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/export/export_file.h"
#include "core/export/file_list_export.h"
#include "core/model/ntfs_files.h"
#include "core/platform/date_time.h"
#include "core/platform/text.h"

#ifndef QUARVEL_VERSION_TEXT
// Used when the build defines no version text.
#define QUARVEL_VERSION_TEXT "unknown"
#endif

namespace quarvel {

namespace {

// Room one item may need beyond its name: every field with its largest number.
constexpr size_t kItemFieldBytes = 320;
// Bytes one UTF-16 unit of a name may take: "\u00XX" for a control character.
constexpr size_t kBytesPerNameUnit = 6;

constexpr char kHex[] = "0123456789abcdef";

char* PutText(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// The largest uint64_t has 20 digits, so p + 20 always has room; the caller must have reserved it.
char* PutNumber(char* p, uint64_t value) {
  return std::to_chars(p, p + 20, value).ptr;
}

char* PutField(char* p, std::string_view key_with_colon, uint64_t value) {
  return PutNumber(PutText(p, key_with_colon), value);
}

char* PutUnicodeEscape(char* p, unsigned unit) {
  p = PutText(p, "\\u");
  for (int shift = 12; shift >= 0; shift -= 4) *p++ = kHex[(unit >> shift) & 0xF];
  return p;
}

// The name as a JSON string; room: kBytesPerNameUnit per unit plus the quotes.
// Units: a std::u16string_view or a record name's narrow units (Latin1View).
template <class Units>
char* PutName(char* p, Units name) {
  *p++ = '"';
  // Each unit is read as an unsigned value and encoded as UTF-8 by its range.
  auto* s = name.data();
  auto* const end = s + name.size();
  while (s < end) {
    const unsigned c = *s++;
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) {
        p = PutUnicodeEscape(p, c);
      } else {
        if (c == '"' || c == '\\') *p++ = '\\';
        *p++ = static_cast<char>(c);
      }
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDBFF && s < end && *s >= 0xDC00 && *s <= 0xDFFF) {
      // A pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
      const unsigned code = 0x10000 + ((c - 0xD800) << 10) + (*s++ - 0xDC00);
      *p++ = static_cast<char>(0xF0 | (code >> 18));
      *p++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      *p++ = static_cast<char>(c - 0xDC00);  // a byte of the name that is not UTF-8
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      p = PutUnicodeEscape(p, c);  // a lone surrogate of an NTFS name
    } else {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  *p++ = '"';
  // Points one past the closing quote; at most 6 bytes per unit plus the 2 quotes were used.
  return p;
}

// Whole Unix seconds of a date. Dates made from Unix times carry their nanoseconds, and the
// double keeps them to about a microsecond, so a small allowance keeps a whole second whole.
bool UnixSeconds(TDateTime date, uint64_t& seconds) {
  // Date 0 means unknown, so the item gets no mtime.
  if (date == 0) return false;
  const double value = (date - kUnixEpochDateTime) * static_cast<double>(kSecondsPerDay);
  // The negated test also rejects NaN; dates before 1970 and values of 1e18 or more give no field.
  if (!(value >= 0) || value >= 1e18) return false;
  // A stored 99.99998 becomes 100.00008 and floors to 100, not 99.
  seconds = static_cast<uint64_t>(std::floor(value + 1e-4));
  return true;
}

class JsonTreeWriter {
 public:
  JsonTreeWriter(ExportFile& file, const THardLinks& links) : file_(file), links_(links) {}

  void WriteHeader(int64_t timestamp) {
    file_.Append("[1,2,{\"progname\":\"quarvel\",\"progver\":\"" QUARVEL_VERSION_TEXT
                 "\",\"timestamp\":");
    char buf[24];
    file_.Append(std::string_view(
        buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof(buf), timestamp).ptr - buf)));
    file_.Append("},\n");
  }

  // The root and everything below it, then the closing bracket of the top-level array.
  bool WriteTree(const TMFT_RECORD& root) {
    // A folder being written and the index of its next child; the stack stands in for recursion.
    struct Frame {
      const TMFT_RECORD* folder;
      size_t next;
    };
    std::vector<Frame> stack;
    // The root always opens an array, whatever kind of record it is.
    PutItem(root, true);
    stack.push_back({&root, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const std::vector<PMFT_RECORD>* children = frame.folder->Children;
      // A folder with no children left gets its closing bracket; popping the root's frame closes
      // the root's array, and the line after the loop closes the outer array.
      if (children == nullptr || frame.next >= children->size()) {
        file_.Append("]");
        stack.pop_back();
        continue;
      }
      const TMFT_RECORD* child = (*children)[frame.next++];
      // Fetches the next child's record ahead while this one is written.
      if (frame.next < children->size()) PrefetchRecord((*children)[frame.next], 64);
      // Null entries are skipped; the index has already moved past them.
      if (child == nullptr) continue;
      const bool folder = child->IsDirectory();
      PutItem(*child, folder);
      if (folder) stack.push_back({child, 0});
      // A failed flush ends the walk with false.
      if (!file_.MaybeFlush()) return false;
    }
    file_.Append("]\n");
    return file_.Ok();
  }

 private:
  // ",\n[{...}" for a folder (its array stays open), ",\n{...}" for a file; the root has no
  // separator before it.
  void PutItem(const TMFT_RECORD& r, bool folder) {
    const RecordName name = r.Name();
    // Worst case: 6 bytes per name unit plus kItemFieldBytes for every field; Commit later keeps
    // only the bytes used.
    char* const start = file_.Reserve(name.size() * kBytesPerNameUnit + kItemFieldBytes);
    char* p = start;
    // started_ is false only for the root, the first item written.
    if (started_) p = PutText(p, ",\n");
    started_ = true;
    if (folder) *p++ = '[';
    p = PutText(p, "{\"name\":");
    p = name.Visit([p](auto units) { return PutName(p, units); });
    if (!folder) {
      const THardLink* link = links_.Find(&r);
      if (r.FileSize != 0) p = PutField(p, ",\"asize\":", r.FileSize);
      // A further name without a link entry keeps its asize but gets no dsize, so its allocation
      // counts once.
      const bool counted_elsewhere = r.DoNotCountFlag && link == nullptr;
      if (r.AllocSize != 0 && !counted_elsewhere) p = PutField(p, ",\"dsize\":", r.AllocSize);
      if (link != nullptr) {
        // A device of 0 is left out; ino and hlnkc are always written for a linked file.
        if (link->device != 0) p = PutField(p, ",\"dev\":", link->device);
        p = PutField(p, ",\"ino\":", link->inode);
        p = PutText(p, ",\"hlnkc\":true");
        if (link->links != 0) p = PutField(p, ",\"nlink\":", link->links);
      }
    }
    uint64_t mtime = 0;
    if (UnixSeconds(r.ModifiedDate, mtime)) p = PutField(p, ",\"mtime\":", mtime);
    if (folder) {
      if (r.NotRead()) p = PutText(p, ",\"read_error\":true");
      // A reparse-point folder that was read but has no children was listed and not entered.
      const bool listed_only = r.Children == nullptr || r.Children->empty();
      if ((r.DOSAttrib & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && listed_only && !r.NotRead()) {
        p = PutText(p, ",\"excluded\":\"otherfs\"");
      }
    } else if ((r.DOSAttrib & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      p = PutText(p, ",\"notreg\":true");
    }
    *p++ = '}';
    // Commits only up to p, the bytes actually written.
    file_.Commit(p);
  }

  ExportFile& file_;
  const THardLinks& links_;
  bool started_ = false;
};

bool Fail(std::string* error, const std::string& message) {
  if (error != nullptr) *error = message;
  return false;
}

}  // namespace

bool IsJsonExportFileName(std::string_view path) {
  return EndsWithIgnoringAsciiCase(path, ".json");
}

// Grows out to the worst case, lets PutName write, then shrinks to its end: a 3-unit name reserves
// 20 bytes.
void AppendJsonName(std::u16string_view name, std::string& out) {
  const size_t old_size = out.size();
  out.resize(old_size + name.size() * kBytesPerNameUnit + 2);
  char* end = PutName(out.data() + old_size, name);
  out.resize(static_cast<size_t>(end - out.data()));
}

bool ExportJsonTree(const TMFT_RECORD& root, const THardLinks& links, const std::string& path,
                    int64_t timestamp, std::string* error) {
  ExportFile file;
  if (!file.Create(path, false)) return Fail(error, file.Error());
  JsonTreeWriter writer(file, links);
  writer.WriteHeader(timestamp);
  // file.Ok() is checked as well, for a failure while writing the header.
  const bool ok = writer.WriteTree(root) && file.Ok();
  if (!ok || !file.Close()) return Fail(error, file.Error());  // a failed file is discarded
  return true;
}

bool ExportJsonSources(const std::vector<TNTFS_FILES*>& sources, const std::string& path,
                       int64_t timestamp, std::string* error, std::vector<std::string>* written) {
  size_t k = 0;
  for (const TNTFS_FILES* source : sources) {
    // Null sources and sources without a root record are skipped without using a number, so the
    // files stay numbered without gaps.
    const TMFT_RECORD* root = source == nullptr ? nullptr : source->FindDir(kRootRecNo);
    if (root == nullptr) continue;
    const std::string name = k == 0 ? path : NumberedExportFileName(path, k);
    if (!ExportJsonTree(*root, source->Links, name, timestamp, error)) return false;
    if (written != nullptr) written->push_back(name);
    ++k;
  }
  // Not one source had a root, so no file was written.
  if (k == 0) return Fail(error, "nothing to export: no scan root");
  return true;
}

}  // namespace quarvel
