#include "core/csvimport/json_tree_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/csvimport/record_estimate.h"
#include "core/model/ntfs_files.h"
#include "core/platform/date_time.h"
#include "core/platform/fs_names.h"

namespace quarvel {

namespace {

constexpr size_t kReadBlockBytes = 256 * 1024;
constexpr size_t kMaxStringBytes = 1 << 20;
constexpr size_t kMaxNameUnits = 0xFFFF;  // FilenameLen is 16 bits wide
constexpr size_t kMaxSkipDepth = 64;
constexpr uint64_t kFirstItemRecNo = 24;  // the first number after the NTFS system records
constexpr int64_t kItemsPerProgress = 1 << 16;
// What the views say about a folder the file records as unread.
constexpr char kUnreadReason[] = "The file records a read error here";

// Thrown by the parser; caught at the entry point, so no partial state escapes.
struct ParseError {
  std::string message;
};

// The input in blocks: a byte is looked at through Peek/Next, which read the next block when
// the current one is used up. Nothing before the current position is ever needed again.
class Input {
 public:
  explicit Input(const JsonReadFn& read) : read_(read), buffer_(kReadBlockBytes) {}

  uint64_t Offset() const { return consumed_ + pos_; }

  // The next byte, or -1 at the end of the input.
  int Peek() {
    if (pos_ == end_ && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[pos_]);
  }
  int Next() {
    int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }
  // The next byte that is not JSON white space (not taken), or -1.
  int SkipSpace() {
    for (;;) {
      while (pos_ < end_) {
        const char c = buffer_[pos_];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return static_cast<unsigned char>(c);
        ++pos_;
      }
      if (!Fill()) return -1;
    }
  }
  // The bytes available from the current position (at least one unless at the end).
  std::string_view Available() {
    if (pos_ == end_) Fill();
    return std::string_view(buffer_.data() + pos_, end_ - pos_);
  }
  void Skip(size_t n) { pos_ += n; }

 private:
  bool Fill() {
    if (eof_) return false;
    consumed_ += end_;
    pos_ = end_ = 0;
    long got = read_(buffer_.data(), buffer_.size());
    if (got < 0) throw ParseError{std::string("read error: ") + std::strerror(errno)};
    if (got == 0) {
      eof_ = true;
      return false;
    }
    end_ = static_cast<size_t>(got);
    return true;
  }

  const JsonReadFn& read_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t consumed_ = 0;  // bytes of the input before buffer_[0]
  bool eof_ = false;
};

// What one item object holds.
struct Item {
  // The name: its bytes when they are all ASCII (nearly always; each byte is then one UTF-16
  // unit and the record keeps them as they are), else the UTF-16 form in wide_name.
  std::string ascii_name;
  std::u16string wide_name;
  bool name_is_ascii = false;
  bool has_name = false;

  RecordName Name() const {
    if (name_is_ascii) {
      return {reinterpret_cast<const char8_t*>(ascii_name.data()), ascii_name.size()};
    }
    return RecordName(wide_name);
  }
  uint64_t asize = 0;
  uint64_t dsize = 0;
  uint64_t dev = 0;
  bool has_dev = false;
  uint64_t ino = 0;
  bool has_ino = false;
  uint64_t nlink = 0;
  int64_t mtime = 0;
  bool has_mtime = false;
  bool hlnkc = false;
  bool read_error = false;
  bool notreg = false;
  bool excluded_mount = false;  // listed, not entered: another file system
};

// The keys of an item that mean something here; the rest are skipped.
enum class Key {
  kName,
  kAsize,
  kDsize,
  kDev,
  kIno,
  kNlink,
  kMtime,
  kHlnkc,
  kReadError,
  kNotreg,
  kExcluded,
  kOther
};

Key KeyOf(std::string_view key) {
  static constexpr std::pair<std::string_view, Key> kKeys[] = {
      {"name", Key::kName},     {"asize", Key::kAsize},      {"dsize", Key::kDsize},
      {"dev", Key::kDev},       {"ino", Key::kIno},          {"nlink", Key::kNlink},
      {"mtime", Key::kMtime},   {"hlnkc", Key::kHlnkc},      {"read_error", Key::kReadError},
      {"notreg", Key::kNotreg}, {"excluded", Key::kExcluded}};
  for (const auto& [text, value] : kKeys) {
    if (key == text) return value;
  }
  return Key::kOther;
}

// The length of the run of string bytes that need no decoding: up to a quote, a backslash or
// a NUL (which is refused).
bool IsAscii(std::string_view bytes) {
  unsigned char any = 0;
  for (const char c : bytes) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

size_t PlainPrefix(std::string_view block) {
  size_t n = 0;
  while (n < block.size() && block[n] != '"' && block[n] != '\\' && block[n] != '\0') ++n;
  return n;
}

class Parser {
 public:
  Parser(Input& in, uint64_t total_bytes) : in_(in), total_bytes_(total_bytes) {}

  [[noreturn]] void Fail(const std::string& what) {
    throw ParseError{what + " at byte " + std::to_string(in_.Offset())};
  }
  void Expect(char c, const char* what) {
    if (in_.SkipSpace() != static_cast<unsigned char>(c)) Fail(std::string("expected ") + what);
    in_.Next();
  }
  // ',' followed by more, or the closing character: true for ','.
  bool CommaOr(char close, const char* what) {
    const int c = in_.SkipSpace();
    if (c == ',') {
      in_.Next();
      return true;
    }
    if (c != static_cast<unsigned char>(close)) Fail(std::string("expected ',' or ") + what);
    in_.Next();
    return false;
  }

  // An item's name after its opening quote.
  void ReadName(Item& item) {
    const std::string_view first = in_.Available();
    const size_t plain = PlainPrefix(first);
    if (plain < first.size() && first[plain] == '"' && plain <= kMaxStringBytes &&
        IsAscii(first.substr(0, plain))) {
      item.ascii_name.assign(first.data(), plain);
      item.name_is_ascii = true;
      in_.Skip(plain + 1);
      return;
    }
    item.name_is_ascii = false;
    ReadString(scratch_, &item.wide_name);
  }

  // A JSON string after its opening quote. Returns its raw bytes: a view of the input when
  // the string lies whole in the current block and has no escape (the common case, valid
  // until the input is read further), else a view of `bytes`. With `name` set, the UTF-16
  // form (bytes decoded with placeholders, \u escapes taken as they are) goes there.
  std::string_view ReadString(std::string& bytes, std::u16string* name) {
    if (name != nullptr) name->clear();
    const std::string_view first = in_.Available();
    const size_t plain = PlainPrefix(first);
    if (plain < first.size() && first[plain] == '"' && plain <= kMaxStringBytes) {
      const std::string_view whole = first.substr(0, plain);
      in_.Skip(plain + 1);
      if (name != nullptr) AppendFileNameUtf16(whole, *name);
      return whole;
    }
    bytes.clear();
    size_t total = 0;
    auto flush = [&] {
      if (name != nullptr && !bytes.empty()) {
        AppendFileNameUtf16(bytes, *name);
        bytes.clear();
      }
    };
    for (;;) {
      std::string_view block = in_.Available();
      if (block.empty()) Fail("unterminated string");
      const size_t n = PlainPrefix(block);
      bytes.append(block.data(), n);
      total += n;
      in_.Skip(n);
      if (total > kMaxStringBytes) Fail("string longer than 1 MiB");
      if (n == block.size()) continue;
      const char c = block[n];
      in_.Skip(1);
      if (c == '"') break;
      if (c == '\0') Fail("NUL byte in a string");
      const int e = in_.Next();
      ++total;
      switch (e) {
        case '"':
          bytes.push_back('"');
          break;
        case '\\':
          bytes.push_back('\\');
          break;
        case '/':
          bytes.push_back('/');
          break;
        case 'b':
          bytes.push_back('\b');
          break;
        case 'f':
          bytes.push_back('\f');
          break;
        case 'n':
          bytes.push_back('\n');
          break;
        case 'r':
          bytes.push_back('\r');
          break;
        case 't':
          bytes.push_back('\t');
          break;
        case 'u': {
          unsigned unit = 0;
          for (int i = 0; i < 4; ++i) {
            const int h = in_.Next();
            unsigned digit;
            if (h >= '0' && h <= '9') {
              digit = static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
              digit = static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
              digit = static_cast<unsigned>(h - 'A' + 10);
            } else {
              Fail("bad \\u escape");
            }
            unit = unit << 4 | digit;
          }
          if (unit == 0) Fail("NUL character in a string");
          if (name != nullptr) {
            flush();
            name->push_back(static_cast<char16_t>(unit));
          } else if (unit < 0x80) {
            bytes.push_back(static_cast<char>(unit));
          }
          break;
        }
        default:
          Fail("bad escape in a string");
      }
    }
    flush();
    return bytes;
  }

  // A whole number; its sign goes to *negative when that is given, else a minus is an error.
  // Fractions and exponents, which JSON allows, are errors here.
  uint64_t ReadUnsigned(bool* negative = nullptr) {
    int c = in_.SkipSpace();
    bool minus = false;
    if (c == '-') {
      if (negative == nullptr) Fail("negative number");
      minus = true;
      in_.Next();
      c = in_.Peek();
    }
    if (c < '0' || c > '9') Fail("expected a number");
    uint64_t value = 0;
    // Digits straight from the input's blocks: a number may run across the end of one.
    for (;;) {
      const std::string_view block = in_.Available();
      size_t n = 0;
      for (; n < block.size() && block[n] >= '0' && block[n] <= '9'; ++n) {
        const auto digit = static_cast<uint64_t>(block[n] - '0');
        if (value > (UINT64_MAX - digit) / 10) Fail("number too large");
        value = value * 10 + digit;
      }
      in_.Skip(n);
      if (n < block.size() || block.empty()) break;
    }
    c = in_.Peek();
    if (c == '.' || c == 'e' || c == 'E') Fail("expected a whole number");
    if (negative != nullptr) *negative = minus;
    return value;
  }

  bool ReadBool() {
    const int c = in_.SkipSpace();
    if (c == 't') {
      ExpectWord("true");
      return true;
    }
    if (c == 'f') {
      ExpectWord("false");
      return false;
    }
    if (c == 'n') {
      ExpectWord("null");
      return false;
    }
    Fail("expected true or false");
  }

  void ExpectWord(std::string_view word) {
    for (char w : word) {
      if (in_.Next() != static_cast<unsigned char>(w)) Fail("bad literal");
    }
  }

  // Any JSON value, checked for its syntax and dropped; nesting is limited.
  void SkipValue() {
    std::vector<char> open;  // '[' or '{' of the containers entered
    for (;;) {
      // A value starts here.
      int c = in_.SkipSpace();
      bool closed_empty = false;
      if (c == '[' || c == '{') {
        in_.Next();
        if (open.size() >= kMaxSkipDepth) Fail("values nested too deep");
        open.push_back(static_cast<char>(c));
        const int d = in_.SkipSpace();
        if (d == (c == '[' ? ']' : '}')) {
          in_.Next();
          open.pop_back();
          closed_empty = true;
        } else if (c == '{') {
          SkipKey();
          continue;
        } else {
          continue;
        }
      }
      if (!closed_empty) SkipScalar(c);
      // After a value: close containers or go on to the next element.
      for (;;) {
        if (open.empty()) return;
        const bool object = open.back() == '{';
        if (CommaOr(object ? '}' : ']', object ? "'}'" : "']'")) {
          if (object) SkipKey();
          break;
        }
        open.pop_back();
      }
    }
  }

  // The root folder, then every item below it.
  void ReadTree(TNTFS_FILES& files);

 private:
  void SkipKey() {
    if (in_.SkipSpace() != '"') Fail("expected a key");
    in_.Next();
    ReadString(scratch_, nullptr);
    Expect(':', "':'");
  }
  void SkipScalar(int c) {
    if (c == '"') {
      in_.Next();
      ReadString(scratch_, nullptr);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      if (c == '-') in_.Next();
      int d = in_.Peek();
      if (d < '0' || d > '9') Fail("expected a number");
      while ((d >= '0' && d <= '9') || d == '.' || d == 'e' || d == 'E' || d == '+' || d == '-') {
        in_.Next();
        d = in_.Peek();
      }
    } else if (c == 't') {
      ExpectWord("true");
    } else if (c == 'f') {
      ExpectWord("false");
    } else if (c == 'n') {
      ExpectWord("null");
    } else {
      Fail(c < 0 ? "unexpected end of the file" : "expected a value");
    }
  }

  void ReadItem(Item& item);

  // Share of the input read so far, 0..99 (100 is for the end).
  int Percent() const {
    if (total_bytes_ == 0) return 0;
    const uint64_t percent = in_.Offset() * 100 / total_bytes_;
    return static_cast<int>(percent > 99 ? 99 : percent);
  }

  Input& in_;
  uint64_t total_bytes_;
  std::string scratch_;
  std::string key_;
};

void Parser::ReadItem(Item& item) {
  item.has_name = item.has_dev = item.has_ino = item.has_mtime = false;
  item.asize = item.dsize = item.dev = item.ino = item.nlink = 0;
  item.mtime = 0;
  item.hlnkc = item.read_error = item.notreg = item.excluded_mount = false;
  Expect('{', "'{' (an item)");
  if (in_.SkipSpace() == '}') Fail("item without a name");
  do {
    if (in_.SkipSpace() != '"') Fail("expected a key");
    in_.Next();
    // Told apart before reading on: the key may be a view of the input's current block.
    const Key key = KeyOf(ReadString(key_, nullptr));
    Expect(':', "':'");
    if (key == Key::kName) {
      if (in_.SkipSpace() != '"') Fail("name is not a string");
      in_.Next();
      ReadName(item);
      item.has_name = true;
    } else if (key == Key::kAsize) {
      item.asize = ReadUnsigned();
    } else if (key == Key::kDsize) {
      item.dsize = ReadUnsigned();
    } else if (key == Key::kDev) {
      item.dev = ReadUnsigned();
      item.has_dev = true;
    } else if (key == Key::kIno) {
      item.ino = ReadUnsigned();
      item.has_ino = true;
    } else if (key == Key::kNlink) {
      item.nlink = ReadUnsigned();
    } else if (key == Key::kMtime) {
      bool negative = false;
      const uint64_t value = ReadUnsigned(&negative);
      if (value > static_cast<uint64_t>(INT64_MAX)) Fail("mtime out of range");
      item.mtime = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
      item.has_mtime = true;
    } else if (key == Key::kHlnkc) {
      item.hlnkc = ReadBool();
    } else if (key == Key::kReadError) {
      item.read_error = ReadBool();
    } else if (key == Key::kNotreg) {
      item.notreg = ReadBool();
    } else if (key == Key::kExcluded) {
      if (in_.SkipSpace() != '"') Fail("excluded is not a string");
      in_.Next();
      const std::string_view why = ReadString(scratch_, nullptr);
      item.excluded_mount =
          why == "otherfs" || why == "othfs" || why == "kernfs" || why == "frmlnk";
    } else {
      SkipValue();
    }
  } while (CommaOr('}', "'}'"));
  if (!item.has_name) Fail("item without a name");
}

// Builds the records while the parser reads the items.
class TreeBuilder {
 public:
  TreeBuilder(TNTFS_FILES& files, const Input& in) : files_(files), in_(in) {}

  struct Folder {
    PMFT_RECORD record;
    uint64_t dev;
    bool unread_counted;  // already counted in Gaps for an entry that could not be examined
  };

  PMFT_RECORD Add(const Item& item, bool folder, Folder* parent) {
    const RecordName name = item.Name();
    if (parent != nullptr) CheckName(name);
    if (name.size() > kMaxNameUnits) Fail("name longer than 65535 characters");
    PMFT_RECORD r = files_.NewRecord();
    r->RecNo = parent == nullptr ? kRootRecNo : next_recno_++;
    r->FileRecFlags = folder ? kRecordIsDirectory : 0;
    if (parent != nullptr) {
      r->ParentMFTRec = parent->record;
      r->ParentRec = parent->record->RecNo;
    }
    files_.SetRecordName(*r, name);
    if (item.has_mtime) r->ModifiedDate = DateTimeFromUnix(item.mtime);
    uint32_t attributes = folder ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!name.empty() && name[0] == u'.' && parent != nullptr) {
      attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    if (!folder) {
      r->FileSize = item.asize;
      r->AllocSize = item.dsize;
      attributes |= item.notreg ? FILE_ATTRIBUTE_REPARSE_POINT : FILE_ATTRIBUTE_ARCHIVE;
      const uint64_t dev = item.has_dev ? item.dev : (parent ? parent->dev : 0);
      if (item.hlnkc && item.has_ino) {
        if (!seen_inodes_.emplace(InodeKey{dev, item.ino}, 0).second) r->DoNotCountFlag = true;
        files_.Links.Add(
            r, {dev, item.ino, static_cast<uint32_t>(std::min<uint64_t>(item.nlink, UINT32_MAX))});
      }
      ++file_count_;
    } else {
      if (item.excluded_mount) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
      ++folder_count_;
    }
    r->DOSAttrib = attributes;
    files_.AddToFileList(r);
    if (folder) files_.AddToDirList(r);
    if (item.read_error) {
      if (folder) {
        MarkUnread(*r);
      } else if (parent != nullptr && !parent->unread_counted) {
        MarkUnread(*parent->record);
        parent->unread_counted = true;
      }
    }
    return r;
  }

  int64_t Files() const { return file_count_; }
  int64_t Folders() const { return folder_count_; }

 private:
  struct InodeKey {
    uint64_t dev;
    uint64_t ino;
    bool operator==(const InodeKey&) const = default;
  };
  struct InodeHash {
    size_t operator()(const InodeKey& k) const {
      return std::hash<uint64_t>()(k.ino * 0x9E3779B97F4A7C15ull ^ k.dev);
    }
  };

  [[noreturn]] void Fail(const std::string& what) const {
    throw ParseError{what + " at byte " + std::to_string(in_.Offset())};
  }

  void CheckName(RecordName name) const {
    if (name.empty() || name == u"." || name == u"..") Fail("invalid name");
    if (name.find(u'/') != RecordName::npos) Fail("name holds a '/'");
  }

  void MarkUnread(TMFT_RECORD& folder) {
    if ((folder.FileRecFlags & kRecordUnread) != 0) return;
    files_.Marks.MarkUnread(folder, kUnreadReason);
    files_.Gaps.Add(TGapKind::kUnreadableFolder,
                    Utf16ToFileName(GetRecordPath(&folder)) + ": " + kUnreadReason);
  }

  TNTFS_FILES& files_;
  const Input& in_;
  uint64_t next_recno_ = kFirstItemRecNo;
  int64_t file_count_ = 0;
  int64_t folder_count_ = 0;
  std::unordered_map<InodeKey, int, InodeHash> seen_inodes_;
};

void Parser::ReadTree(TNTFS_FILES& files) {
  Expect('[', "'[' at the start");
  files.ExpectRecords(EstimateRecords(total_bytes_, in_.Available(), '{'));
  bool negative = false;
  if (ReadUnsigned(&negative) != 1 || negative) Fail("not format version 1");
  Expect(',', "','");
  const uint64_t minor = ReadUnsigned(&negative);
  if (negative || minor > 10000) Fail("bad minor version");
  Expect(',', "','");
  SkipValue();  // the metadata
  Expect(',', "','");

  TreeBuilder builder(files, in_);
  Item item;
  std::vector<TreeBuilder::Folder> stack;
  Expect('[', "'[' (the root folder)");
  ReadItem(item);
  files.FRootName = item.Name().ToU16();
  stack.push_back({builder.Add(item, true, nullptr), item.dev, false});
  int64_t items = 0;
  while (!stack.empty()) {
    if (!CommaOr(']', "']'")) {
      stack.pop_back();
      continue;
    }
    const int c = in_.SkipSpace();
    TreeBuilder::Folder& parent = stack.back();
    if (c == '[') {
      in_.Next();
      if (stack.size() >= kMaxJsonFolderDepth) Fail("folders nested too deep");
      ReadItem(item);
      PMFT_RECORD folder = builder.Add(item, true, &parent);
      const uint64_t dev = item.has_dev ? item.dev : parent.dev;
      stack.push_back({folder, dev, false});
    } else if (c == '{') {
      ReadItem(item);
      builder.Add(item, item.excluded_mount, &parent);
    } else {
      Fail(c < 0 ? "unexpected end of the file" : "expected an item or a folder");
    }
    if (++items % kItemsPerProgress == 0) {
      if (files.Cancelled()) throw ParseError{"cancelled"};
      if (files.OnProgress) {
        files.OnProgress(files.index, Percent(), builder.Files(), builder.Folders());
      }
    }
  }
  Expect(']', "']' at the end");
  if (in_.SkipSpace() >= 0) Fail("data after the end");
  if (files.OnProgress) files.OnProgress(files.index, 100, builder.Files(), builder.Folders());
}

}  // namespace

bool ImportJsonTree(TNTFS_FILES& files, const JsonReadFn& read, uint64_t total_bytes,
                    std::string& error) {
  Input input(read);
  Parser parser(input, total_bytes);
  try {
    parser.ReadTree(files);
  } catch (const ParseError& e) {
    error = e.message;
    return false;
  }
  return true;
}

void TNTFS_FILES::ImportJsonFile() {
  WasCSVFile = true;
  CSVHasFilesFlag = true;  // folders are counted from what is below them
  int fd = ::open(FSource.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("Cannot open file " + FSource + ": " + std::strerror(errno));
  }
  struct stat st {};
  const uint64_t size =
      ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::string error;
  const bool ok = ImportJsonTree(
      *this,
      [fd](char* buffer, size_t length) -> long {
        ssize_t got;
        do {
          got = ::read(fd, buffer, length);
        } while (got < 0 && errno == EINTR);
        return static_cast<long>(got);
      },
      size, error);
  ::close(fd);
  if (!ok) SetError("Failed to import JSON file: " + error);
}

}  // namespace quarvel
