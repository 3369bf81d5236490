#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/model/name_fold.h"
#include "core/model/record.h"
#include "core/model/record_arena.h"
#include "core/platform/fs_names.h"

namespace quarvel {
namespace {

std::u16string Units(RecordName name) {
  return std::u16string(name.begin(), name.end());
}

// A name stored by the arena keeps its units exactly, narrow exactly when all are below 256,
// and reads the same through a record and through every reader of either storage.
TEST(RecordNameTest, StoredNamesKeepTheirUnits) {
  struct Case {
    std::u16string_view units;
    bool narrow;
  };
  const Case cases[] = {
      {u"readme.txt", true},
      {u"\u00c4rger \u00ff.\u00e9t\u00e9", true},  // Latin-1 letters, up to U+00FF
      {u"", true},
      {u"a\u0100.b", false},           // just past one byte
      {u"\u03a9mega.\u0444", false},   // Greek and Cyrillic
      {u"x\xdcff.bin", false},         // the escape of a byte that is not UTF-8
      {u"\xd83d\xde00 smile", false},  // a surrogate pair
  };
  RecordArena arena;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToFileName(c.units));
    const RecordName name = arena.CopyName(c.units);
    EXPECT_EQ(name.IsNarrow(), c.narrow);
    EXPECT_FALSE(name.IsNull());
    EXPECT_EQ(name.size(), c.units.size());
    EXPECT_EQ(name.ToU16(), c.units);
    EXPECT_EQ(Units(name), c.units);
    EXPECT_TRUE(name == c.units);
    EXPECT_EQ(name.find(u'.'), c.units.find(u'.'));
    std::string bytes;
    AppendFileNameBytes(name, bytes);
    EXPECT_EQ(bytes, Utf16ToFileName(c.units));

    TMFT_RECORD record{};
    record.SetName(name);
    EXPECT_TRUE(record.HasName());
    EXPECT_EQ(record.Name().IsNarrow(), c.narrow);
    EXPECT_EQ(record.Name().ToU16(), c.units);
    // A copy of a stored name keeps its form.
    EXPECT_EQ(arena.CopyName(record.Name()).IsNarrow(), c.narrow);
  }
}

TEST(RecordNameTest, NullIsNotEmpty) {
  RecordArena arena;
  TMFT_RECORD unnamed{};
  EXPECT_FALSE(unnamed.HasName());
  EXPECT_TRUE(unnamed.Name().IsNull());
  TMFT_RECORD empty{};
  empty.SetName(arena.CopyName(std::u16string_view()));
  EXPECT_TRUE(empty.HasName());
  EXPECT_TRUE(empty.Name().empty());
  EXPECT_LT(CompareFoldedNames(unnamed.Name(), empty.Name()), 0);
  EXPECT_LT(CompareNameUnits(unnamed.Name(), empty.Name()), 0);
  empty.SetName({});
  EXPECT_FALSE(empty.HasName());
}

// The order by code units is that of the UTF-16 names, whichever way each side is stored.
TEST(RecordNameTest, UnitOrderIgnoresStorage) {
  const std::u16string_view names[] = {u"",       u"a",     u"ab", u"B", u"\u00e9", u"\u00e9\u0100",
                                       u"\u0100", u"\xdcff"};
  RecordArena arena;
  for (std::u16string_view a : names) {
    for (std::u16string_view b : names) {
      const int expected = (a.compare(b) > 0) - (a.compare(b) < 0);
      const RecordName stored_a = arena.CopyName(a);
      const RecordName stored_b = arena.CopyName(b);
      EXPECT_EQ(stored_a.CompareUnits(stored_b), expected);
      EXPECT_EQ(stored_a.CompareUnits(RecordName(b)), expected);
      EXPECT_EQ(RecordName(a).CompareUnits(stored_b), expected);
      EXPECT_EQ(stored_a < stored_b, a < b);
      EXPECT_EQ(stored_a == stored_b, a == b);
    }
  }
}

}  // namespace
}  // namespace quarvel
