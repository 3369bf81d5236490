/*
 * Compares and searches names whether they are stored narrow or wide: Visit hands each form's
 * units over, and they are compared as UTF-16 code units.
 */
#include "core/model/record_name.h"

#include <algorithm>

namespace quarvel {

namespace {

// Narrow bytes widen to char16_t, so a narrow and a wide name compare by value. A shorter prefix
// comes first: "ab" against "abc" gives -1.
template <class A, class B>
int CompareUnitRanges(A a, B b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = a[i];
    const char16_t y = b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  return (a.size() > b.size()) - (a.size() < b.size());
}

}  // namespace

int RecordName::CompareUnits(RecordName other) const {
  return Visit(
      [&](auto a) { return other.Visit([&](auto b) { return CompareUnitRanges(a, b); }); });
}

size_t RecordName::find(char16_t c) const {
  return Visit([c](auto units) -> size_t {
    for (size_t i = 0; i < units.size(); ++i) {
      if (units[i] == c) return i;
    }
    return npos;
  });
}

}  // namespace quarvel
