/*
 * Keeps the global folding table that name sorts and comparisons read. It is built from an
 * upper-case mapping (upcase.dat, a volume's $UpCase bytes, or the C library in the C.UTF-8
 * locale). It is then post-processed so that Latin-1 accents drop and ASCII letters fold to lower
 * case. A second table, built once from the library mapping alone, serves callers that must not
 * follow the volume last loaded. The compare helpers fold both names unit by unit through the
 * global table.
 */
#include "core/model/name_fold.h"

#include <locale.h>
#include <clocale>
#include <cwctype>
#include <fstream>
#include <vector>

namespace quarvel {

// Starts as identity, so folding before any Init or Load leaves every unit unchanged.
std::array<char16_t, 65536> NameFoldTable = [] {
  std::array<char16_t, 65536> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char16_t>(i);
  return table;
}();

namespace {

// The accented Latin-1 letters and the base letters they fold to, position by position.
constexpr char16_t kAccented[] = u"àáâãäçèéêëìíîïñòóôõöùúûüýÿÀÁÂÃÄÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝ";
constexpr char16_t kBaseLetters[] = u"aaaaaceeeeiiiinooooouuuuyyaaaaaceeeeiiiinooooouuuuy";
static_assert(sizeof(kAccented) == sizeof(kBaseLetters));

constexpr size_t kUpcaseTableBytes = 131072;

// The Unicode upper-case form of one UTF-16 unit (surrogates map to themselves), taken from
// the C.UTF-8 locale so that it does not depend on the user's locale settings.
char16_t SystemUpperCase(locale_t utf8, char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  // Without the C.UTF-8 locale the current locale's towupper is used; an upper case that needs
  // more than one unit keeps c.
  wint_t upper =
      utf8 ? towupper_l(static_cast<wint_t>(c), utf8) : std::towupper(static_cast<wint_t>(c));
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

}  // namespace

void PostProcessNameFoldTable(std::array<char16_t, 65536>& table) {
  std::array<char16_t, 65536> base_of{};
  for (size_t i = 0; i < base_of.size(); ++i) base_of[i] = static_cast<char16_t>(i);
  for (size_t i = 0; kAccented[i] != 0; ++i) base_of[kAccented[i]] = kBaseLetters[i];
  // Applied to the upper-cased entries: 'é' maps to 'É', which base_of turns into 'e', so both
  // fold to 'e'. Letters outside the lists, such as Greek, keep their upper-case form.
  for (char16_t& entry : table) entry = base_of[entry];
  // The upper-case table sent 'a' to 'A'; these two loops make both fold to 'a'.
  for (char16_t c = u'a'; c <= u'z'; ++c) table[c] = c;
  for (char16_t c = u'A'; c <= u'Z'; ++c) table[c] = static_cast<char16_t>(c - u'A' + u'a');
}

void PostProcessNameFoldTable() {
  PostProcessNameFoldTable(NameFoldTable);
}

const std::array<char16_t, 65536>& SystemNameFoldTable() {
  // A function-local static: built once, on the first call, even when several threads call at
  // once.
  static const std::array<char16_t, 65536> table = [] {
    std::array<char16_t, 65536> built{};
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    for (size_t i = 0; i < built.size(); ++i) {
      built[i] = SystemUpperCase(utf8, static_cast<char16_t>(i));
    }
    if (utf8) freelocale(utf8);
    PostProcessNameFoldTable(built);
    return built;
  }();
  return table;
}

void LoadNameFoldTable(const uint8_t* upcase_bytes, size_t length) {
  for (size_t i = 0; i < NameFoldTable.size(); ++i) {
    // Units past length fall back to identity; bytes 0x41 0x00 give 'A'.
    if (2 * i + 1 < length) {
      NameFoldTable[i] =
          static_cast<char16_t>(upcase_bytes[2 * i] | (upcase_bytes[2 * i + 1] << 8));
    } else {
      NameFoldTable[i] = static_cast<char16_t>(i);
    }
  }
  PostProcessNameFoldTable();
}

void InitNameFoldTable(const std::string& data_dir) {
  std::ifstream file(data_dir + "/upcase.dat", std::ios::binary);
  if (file) {
    // One byte more than the table is asked for, so a longer file reads 131073 bytes and is
    // rejected like a shorter one.
    std::vector<uint8_t> bytes(kUpcaseTableBytes + 1);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<size_t>(file.gcount()) == kUpcaseTableBytes) {
      LoadNameFoldTable(bytes.data(), kUpcaseTableBytes);
      return;
    }
  }
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  for (size_t i = 0; i < NameFoldTable.size(); ++i) {
    NameFoldTable[i] = SystemUpperCase(utf8, static_cast<char16_t>(i));
  }
  if (utf8) freelocale(utf8);
  PostProcessNameFoldTable();
}

void FoldString(std::u16string& s) {
  for (char16_t& c : s) c = NameFoldTable[c];
}

namespace {

template <class A, class B>
int CompareFoldedUnits(A a, B b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int diff = static_cast<int>(NameFoldTable[static_cast<char16_t>(a[i])]) -
                     static_cast<int>(NameFoldTable[static_cast<char16_t>(b[i])]);
    if (diff != 0) return diff;
  }
  // A shorter name compares like its terminating NUL against the other's next unit.
  if (a.size() == b.size()) return 0;
  // "ab" against "abc" returns minus the folded 'c', as a terminating NUL would.
  return a.size() < b.size() ? -static_cast<int>(NameFoldTable[static_cast<char16_t>(b[n])])
                             : static_cast<int>(NameFoldTable[static_cast<char16_t>(a[n])]);
}

}  // namespace

int CompareFoldedNames(std::u16string_view a, std::u16string_view b) {
  return CompareFoldedUnits(a, b);
}

int CompareFoldedNames(RecordName a, RecordName b) {
  if (a.IsNull() || b.IsNull()) return !a.IsNull() - !b.IsNull();
  return a.Visit([&](auto x) { return b.Visit([&](auto y) { return CompareFoldedUnits(x, y); }); });
}

int CompareFoldedNames(RecordName a, std::u16string_view b) {
  return a.Visit([&](auto x) { return CompareFoldedUnits(x, b); });
}

}  // namespace quarvel
