// Decoding of the kernel's notification buffers, fed with synthetic buffers: well-formed
// reads, queue overflows, buffers cut anywhere and garbage.
#include <gtest/gtest.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>

#include <cstring>
#include <map>
#include <random>

#include "core/sources/folder_events.h"

namespace quarvel {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the object representation of value byte for byte, so each buffer carries the host's
// struct layout and byte order, just as the kernel hands it over.
template <typename T>
void Append(Bytes& bytes, const T& value) {
  const auto* raw = reinterpret_cast<const uint8_t*>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// One inotify entry, its name NUL-padded to a multiple of 16 bytes as the kernel does.
void AppendInotify(Bytes& bytes, int wd, uint32_t mask, uint32_t cookie, const std::string& name) {
  // An empty name takes no bytes; any other name gets room for at least one NUL, rounded up to 16.
  // "file.txt" (8 chars) gives (8/16+1)*16 = 16, a 16-char name gives 32, and the 27-char folder
  // name below gives 32 as well.
  uint32_t padded = name.empty() ? 0 : static_cast<uint32_t>((name.size() / 16 + 1) * 16);
  // The header's len field holds the padded size, which the decoder needs to step over the name to
  // the next entry.
  Append(bytes, inotify_event{wd, mask, cookie, padded});
  bytes.insert(bytes.end(), name.begin(), name.end());
  // Fills the rest of the padded size with zero bytes; this is the terminating NUL plus the
  // padding.
  bytes.insert(bytes.end(), padded - name.size(), 0);
}

// A fanotify directory record: fsid, file handle (handle_bytes, type, bytes), name, NUL.
Bytes FanotifyDirRecord(uint8_t type, uint32_t fsid, const std::string& handle,
                        const std::string& name) {
  Bytes record;
  // The len field starts as 0 and is overwritten once the record's final size is known.
  Append(record, fanotify_event_info_header{type, 0, 0});
  // The fsid takes eight bytes: the given value, then a zero word.
  Append(record, fsid);
  Append(record, uint32_t{0});
  // The file handle header: handle_bytes, then a handle_type of 1, then the handle bytes
  // themselves.
  Append(record, static_cast<uint32_t>(handle.size()));
  Append(record, int32_t{1});
  record.insert(record.end(), handle.begin(), handle.end());
  record.insert(record.end(), name.begin(), name.end());
  // The name's terminating NUL; the loop after it pads the record to a multiple of 4.
  record.push_back(0);
  while (record.size() % 4 != 0) record.push_back(0);
  // For "HANDLE01" and "gone.txt": 4 header + 8 fsid + 8 handle header + 8 + 8 + 1 NUL = 37 bytes,
  // padded to 40.
  uint16_t length = static_cast<uint16_t>(record.size());
  // Bytes 2 and 3 hold len, after the one-byte info_type and the one-byte pad.
  std::memcpy(record.data() + 2, &length, sizeof(length));
  return record;
}

// Writes one event as metadata followed by its info records; fd is FAN_NOFD because these events
// carry directory handles instead of an open file.
void AppendFanotify(Bytes& bytes, uint64_t mask, const std::vector<Bytes>& records) {
  fanotify_event_metadata metadata{};
  metadata.metadata_len = sizeof(metadata);
  metadata.vers = FANOTIFY_METADATA_VERSION;
  metadata.mask = mask;
  metadata.fd = FAN_NOFD;
  metadata.event_len = sizeof(metadata);
  // event_len covers the metadata and every record, and the decoder uses it to find the next
  // event. One 40-byte record gives 24 + 40 = 64.
  for (const Bytes& record : records) metadata.event_len += static_cast<uint32_t>(record.size());
  Append(bytes, metadata);
  for (const Bytes& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
}

// The handle a TFanotifyDir carries for a handle of these bytes (type 1).
std::string HandleOf(const std::string& bytes) {
  // These are the same bytes FanotifyDirRecord writes after the fsid, so the expected Handle
  // includes its 8-byte header. "NEWDIR" gives 4 + 4 + 6 = 14 bytes.
  Bytes handle;
  Append(handle, static_cast<uint32_t>(bytes.size()));
  Append(handle, int32_t{1});
  handle.insert(handle.end(), bytes.begin(), bytes.end());
  return std::string(handle.begin(), handle.end());
}

// Every prefix of a valid buffer decodes the complete entries in it and nothing else, and
// random bytes decode without reading outside the buffer (the sanitizer builds check that).
template <typename Event, typename Decode>
void CheckCutAndGarbage(const Bytes& valid, const std::vector<size_t>& boundaries, Decode decode) {
  // Every cut from the empty buffer up to the whole buffer, both ends included.
  for (size_t cut = 0; cut <= valid.size(); ++cut) {
    Bytes prefix(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(cut));
    std::vector<Event> events;
    // decode reports whether the prefix ended exactly on an entry boundary.
    bool complete = decode(prefix, events);
    size_t whole = 0;
    while (whole < boundaries.size() && boundaries[whole] <= cut) ++whole;
    bool at_boundary =
        cut == 0 || std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
    EXPECT_EQ(complete, at_boundary) << "cut at " << cut;
    EXPECT_EQ(events.size(), whole) << "cut at " << cut;
  }
  // A fixed seed makes any failing garbage buffer repeat from run to run.
  std::mt19937 random(20240611);
  for (int round = 0; round < 2000; ++round) {
    // Random lengths from 0 to 299 bytes.
    Bytes garbage(random() % 300);
    for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(random());
    // On even rounds the decoder first gets through every valid entry before it meets random
    // bytes, which exercises the step from a good entry into a bad one.
    if (round % 2 == 0 && garbage.size() >= valid.size())  // a valid start, then garbage
      std::copy(valid.begin(), valid.end(), garbage.begin());
    std::vector<Event> events;
    // The result is ignored on purpose; only the absence of out-of-bounds reads is checked.
    decode(garbage, events);
  }
}

TEST(InotifyDecoding, EntriesOverflowCutsAndGarbage) {
  Bytes buffer;
  AppendInotify(buffer, 1, IN_DELETE, 0, "file.txt");
  size_t first = buffer.size();
  // A 16-byte header plus the 32-byte padded name makes this entry 48 bytes, so second is 32 + 48
  // = 80.
  AppendInotify(buffer, 2, IN_MOVED_FROM | IN_ISDIR, 77, "a folder with a long name.d");
  size_t second = buffer.size();
  // An overflow entry has wd -1 and no name, so it is the 16-byte header alone and the whole
  // buffer is 96 bytes.
  AppendInotify(buffer, -1, IN_Q_OVERFLOW, 0, "");

  std::vector<TInotifyEvent> events;
  ASSERT_TRUE(DecodeInotifyEvents(buffer, events));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Name, "file.txt");
  EXPECT_EQ(events[1].Wd, 2);
  EXPECT_EQ(events[1].Cookie, 77u);
  EXPECT_EQ(events[1].Name, "a folder with a long name.d");
  EXPECT_EQ(events[2].Mask, uint32_t{IN_Q_OVERFLOW});

  CheckCutAndGarbage<TInotifyEvent>(buffer, {first, second, buffer.size()},
                                    [](const Bytes& bytes, std::vector<TInotifyEvent>& out) {
                                      return DecodeInotifyEvents(bytes, out);
                                    });
}

TEST(InotifyDecoding, EventsBecomeChanges) {
  // Watch descriptors mapped to folder paths relative to the watched root; wd 1 is the root
  // itself.
  const std::map<int, std::string> folders{{1, ""}, {2, "a/b"}, {3, "c"}};
  struct Case {
    const char* what;
    std::vector<TInotifyEvent> events;
    std::vector<TFolderItemInfo> items;
    bool overflow = false;
  };
  // A MOVED_FROM and MOVED_TO pair becomes a rename only when the cookies match and both watches
  // are known. An unpaired MOVED_FROM becomes a removal and an unpaired MOVED_TO becomes new. An
  // overflow sets the flag but does not stop the events after it.
  const Case cases[] = {
      {"file removed in the root", {{1, IN_DELETE, 0, "f"}}, {{"f", faRemoved}}},
      {"folder removed below", {{2, IN_DELETE | IN_ISDIR, 0, "d"}}, {{"a/b/d", faRemoved}}},
      {"moved out", {{2, IN_MOVED_FROM, 9, "f"}}, {{"a/b/f", faRemoved}}},
      {"moved between watched folders",
       {{2, IN_MOVED_FROM, 9, "f"}, {3, IN_MOVED_TO, 9, "g"}},
       {{"a/b/f", faRenamedOld}, {"c/g", faRenamedNew}}},
      {"halves of different moves",
       {{2, IN_MOVED_FROM, 9, "f"}, {3, IN_MOVED_TO, 10, "g"}},
       {{"a/b/f", faRemoved}, {"c/g", faNew}}},
      {"moved into an unwatched folder",
       {{2, IN_MOVED_FROM, 9, "f"}, {42, IN_MOVED_TO, 9, "g"}},
       {{"a/b/f", faRemoved}}},
      {"moved in", {{3, IN_MOVED_TO, 5, "n"}}, {{"c/n", faNew}}},
      {"watched folder removed", {{1, IN_DELETE_SELF, 0, ""}}, {{"", faRemoved}}},
      {"watched folder moved", {{1, IN_MOVE_SELF, 0, ""}}, {{"", faRemoved}}},
      {"subfolder's own removal (its parent reports it)",
       {{2, IN_DELETE_SELF, 0, ""}, {2, IN_IGNORED, 0, ""}},
       {}},
      {"unknown watch", {{42, IN_DELETE, 0, "f"}}, {}},
      {"overflow", {{-1, IN_Q_OVERFLOW, 0, ""}, {1, IN_DELETE, 0, "f"}}, {{"f", faRemoved}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TFolderItemInfo> items;
    bool overflow = false;
    // Only watch 1, the one passed after the lookup, turns DELETE_SELF or MOVE_SELF into a removal
    // of "". The same events on another watch produce nothing, as the subfolder case shows.
    InotifyEventsToItems(
        c.events,
        [&](int wd) -> const std::string* {
          auto found = folders.find(wd);
          return found == folders.end() ? nullptr : &found->second;
        },
        1, items, overflow);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(overflow, c.overflow);
  }
}

TEST(FanotifyDecoding, EventsOverflowCutsAndGarbage) {
  Bytes buffer;
  AppendFanotify(buffer, FAN_DELETE,
                 {FanotifyDirRecord(FAN_EVENT_INFO_TYPE_DFID_NAME, 7, "HANDLE01", "gone.txt")});
  size_t first = buffer.size();
  // A rename carries two records, the old directory and name and the new ones, which the decoder
  // keeps apart as Dir and NewDir.
  AppendFanotify(buffer, FAN_RENAME | FAN_ONDIR,
                 {FanotifyDirRecord(FAN_EVENT_INFO_TYPE_OLD_DFID_NAME, 7, "OLD", "from"),
                  FanotifyDirRecord(FAN_EVENT_INFO_TYPE_NEW_DFID_NAME, 7, "NEWDIR", "to")});
  size_t second = buffer.size();
  // An overflow event has no records, so it is the 24-byte metadata alone.
  AppendFanotify(buffer, FAN_Q_OVERFLOW, {});

  std::vector<TFanotifyEvent> events;
  ASSERT_TRUE(DecodeFanotifyEvents(buffer, events));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Mask, uint64_t{FAN_DELETE});
  EXPECT_EQ(events[0].Dir.Fsid, 7u);
  EXPECT_EQ(events[0].Dir.Handle, HandleOf("HANDLE01"));
  EXPECT_EQ(events[0].Dir.Name, "gone.txt");
  // NewDir stays absent when the event has no NEW_DFID_NAME record.
  EXPECT_FALSE(events[0].NewDir.Present);
  EXPECT_EQ(events[1].Dir.Name, "from");
  EXPECT_EQ(events[1].NewDir.Handle, HandleOf("NEWDIR"));
  EXPECT_EQ(events[1].NewDir.Name, "to");
  EXPECT_EQ(events[2].Mask, uint64_t{FAN_Q_OVERFLOW});

  CheckCutAndGarbage<TFanotifyEvent>(buffer, {first, second, buffer.size()},
                                     [](const Bytes& bytes, std::vector<TFanotifyEvent>& out) {
                                       return DecodeFanotifyEvents(bytes, out);
                                     });
}

// Each case overwrites one field of a valid one-event buffer. Decoding must then fail and must not
// keep any part of the broken event.
TEST(FanotifyDecoding, BrokenHeadersStopTheDecoding) {
  Bytes good;
  AppendFanotify(good, FAN_DELETE,
                 {FanotifyDirRecord(FAN_EVENT_INFO_TYPE_DFID_NAME, 7, "HANDLE01", "x")});
  // sizeof(fanotify_event_metadata) is 24. The first record starts there, its len field sits at
  // +2, and handle_bytes sits at +12 (4 header + 8 fsid).
  constexpr size_t kRecord = sizeof(fanotify_event_metadata);
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  // Offset 0 is event_len, so 8 makes it shorter than the metadata. A len of 255 is longer than
  // the 36-byte record, and a handle_bytes of 255 runs past the record.
  const Case cases[] = {
      {"other metadata version", offsetof(fanotify_event_metadata, vers), {99}},
      {"event shorter than its metadata", 0, {8, 0, 0, 0}},
      {"record of length 0 (would never advance)", kRecord + 2, {0, 0}},
      {"record longer than the event", kRecord + 2, {0xff, 0}},
      {"handle longer than the record", kRecord + 12, {0xff, 0, 0, 0}},
      {"handle of 0 bytes", kRecord + 12, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes broken = good;
    std::copy(c.bytes.begin(), c.bytes.end(),
              broken.begin() + static_cast<std::ptrdiff_t>(c.offset));
    std::vector<TFanotifyEvent> events;
    EXPECT_FALSE(DecodeFanotifyEvents(broken, events));
    EXPECT_TRUE(events.empty());
  }
  // A name without its terminating NUL.
  Bytes unterminated = good;
  while (unterminated.back() == 0) unterminated.pop_back();
  // The name "x" is now the last byte: the record shrinks from 32 to 29 bytes and the event to 24
  // + 29 = 53, which is written into event_len.
  uint32_t length = static_cast<uint32_t>(unterminated.size());
  std::memcpy(unterminated.data(), &length, sizeof(length));
  // The record's len becomes 29, so both lengths agree and only the missing NUL is left wrong.
  uint16_t record_length = static_cast<uint16_t>(length - kRecord);
  std::memcpy(unterminated.data() + kRecord + 2, &record_length, sizeof(record_length));
  std::vector<TFanotifyEvent> events;
  EXPECT_FALSE(DecodeFanotifyEvents(unterminated, events));
}

TEST(FanotifyDecoding, EventsBecomeChangesBelowTheRoot) {
  // Handles mapped to absolute folder paths. "elsewhere" starts with the root's text but is not
  // below it, and "parent" holds the root itself.
  const std::map<std::string, std::string> paths{{"root", "/data/tree"},
                                                 {"sub", "/data/tree/a/b"},
                                                 {"parent", "/data"},
                                                 {"elsewhere", "/data/treeish"},
                                                 {"top", "/"}};
  // Every record built here is on fsid 1, the only file system the resolver below accepts.
  auto dir = [](const std::string& handle, const std::string& name) {
    return TFanotifyDir{1, handle, name, true};
  };
  // A named empty record rather than "{}" in each case: GCC 12 at -O3 takes the members of
  // a braced temporary inside this array for uninitialised and fails a -Werror build.
  const TFanotifyDir none;
  struct Case {
    const char* what;
    std::string root;
    bool subfolders;
    TFanotifyEvent event;
    std::vector<TFolderItemInfo> items;
    bool overflow = false;
  };
  // An event is kept only if its folder resolves to the root or, with subfolders on, to a folder
  // below it. In a rename, the half outside the root turns the other half into a removal or a new
  // item, and the root "/" yields paths without a leading slash.
  const Case cases[] = {
      {"removed in the root",
       "/data/tree",
       true,
       {FAN_DELETE, dir("root", "f"), none},
       {{"f", faRemoved}}},
      {"removed below",
       "/data/tree",
       true,
       {FAN_DELETE | FAN_ONDIR, dir("sub", "d"), none},
       {{"a/b/d", faRemoved}}},
      {"removed below, subfolders off",
       "/data/tree",
       false,
       {FAN_DELETE, dir("sub", "d"), none},
       {}},
      {"the root itself",
       "/data/tree",
       true,
       {FAN_DELETE, dir("parent", "tree"), none},
       {{"", faRemoved}}},
      {"a sibling sharing the root's prefix",
       "/data/tree",
       true,
       {FAN_DELETE, dir("elsewhere", "f"), none},
       {}},
      {"a folder that cannot be found",
       "/data/tree",
       true,
       {FAN_DELETE, dir("lost", "f"), none},
       {}},
      {"another file system",
       "/data/tree",
       true,
       {FAN_DELETE, TFanotifyDir{2, "root", "f", true}, none},
       {}},
      {"renamed inside",
       "/data/tree",
       true,
       {FAN_RENAME, dir("root", "f"), dir("sub", "g")},
       {{"f", faRenamedOld}, {"a/b/g", faRenamedNew}}},
      {"moved out",
       "/data/tree",
       true,
       {FAN_RENAME, dir("sub", "f"), dir("parent", "g")},
       {{"a/b/f", faRemoved}}},
      {"moved in",
       "/data/tree",
       true,
       {FAN_RENAME, dir("parent", "g"), dir("root", "f")},
       {{"f", faNew}}},
      {"move halves of older kernels",
       "/data/tree",
       true,
       {FAN_MOVED_FROM, dir("sub", "f"), none},
       {{"a/b/f", faRemoved}}},
      {"watching the root folder /",
       "/",
       true,
       {FAN_DELETE, dir("sub", "f"), none},
       {{"data/tree/a/b/f", faRemoved}}},
      {"overflow", "/data/tree", true, {FAN_Q_OVERFLOW, none, none}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TFolderItemInfo> items;
    bool overflow = false;
    // The resolver fails for an unknown handle or a foreign fsid, just like a folder whose path
    // cannot be found.
    FanotifyEventsToItems(
        {c.event},
        [&](const TFanotifyDir& d, std::string& path) {
          auto found = paths.find(d.Handle);
          if (d.Fsid != 1 || found == paths.end()) return false;
          path = found->second;
          return true;
        },
        c.root, c.subfolders, items, overflow);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(overflow, c.overflow);
  }
}

}  // namespace
}  // namespace quarvel
