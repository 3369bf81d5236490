// A record's name as stored: a sequence of UTF-16 code units kept one byte per unit when
// every unit is below 256 (nearly every name: ASCII and Latin-1), two bytes otherwise.
//
// The units are the same either way: length, indexing, order and folding are those of the
// UTF-16 name, so nothing that reads a name can tell the two storages apart except by speed.
// Names are a sixth of a scan's memory; most of them fit the narrow form at half the size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "core/platform/fs_names.h"

namespace quarvel {

// The narrow form: each byte is one UTF-16 unit below 256 (Latin-1). Not UTF-8.
using Latin1View = std::u8string_view;

class RecordName {
 public:
  constexpr RecordName() = default;
  constexpr RecordName(const char16_t* wide, size_t size) : data_(wide), size_(size) {}
  constexpr RecordName(const char8_t* narrow, size_t size)
      : data_(narrow), size_(size), narrow_(true) {}
  constexpr explicit RecordName(std::u16string_view wide) : RecordName(wide.data(), wide.size()) {}

  // A record whose name was never read has a null name; an empty name is read but empty.
  bool IsNull() const { return data_ == nullptr; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool IsNarrow() const { return narrow_; }
  const void* Data() const { return data_; }

  char16_t operator[](size_t i) const {
    return narrow_ ? static_cast<const char8_t*>(data_)[i] : static_cast<const char16_t*>(data_)[i];
  }

  // Calls f with the units as a Latin1View or a std::u16string_view, whichever is stored.
  // Generic code written once for both reads unit values the same way from either.
  template <class F>
  decltype(auto) Visit(F&& f) const {
    if (narrow_) return f(Latin1View(static_cast<const char8_t*>(data_), size_));
    return f(std::u16string_view(static_cast<const char16_t*>(data_), size_));
  }

  char16_t back() const { return (*this)[size_ - 1]; }

  // Iteration over the units, by value, either storage.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char16_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = char16_t;

    const_iterator() = default;
    const_iterator(const void* data, bool narrow, size_t index)
        : data_(data), index_(index), narrow_(narrow) {}
    char16_t operator*() const {
      return narrow_ ? static_cast<const char8_t*>(data_)[index_]
                     : static_cast<const char16_t*>(data_)[index_];
    }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    const void* data_ = nullptr;
    size_t index_ = 0;
    bool narrow_ = false;
  };
  const_iterator begin() const { return {data_, narrow_, 0}; }
  const_iterator end() const { return {data_, narrow_, size_}; }
  // Writes the size() units to out.
  void CopyTo(char16_t* out) const {
    Visit([out](auto units) { std::copy(units.begin(), units.end(), out); });
  }
  void AppendTo(std::u16string& out) const {
    Visit([&out](auto units) { out.append(units.begin(), units.end()); });
  }
  std::u16string ToU16() const {
    std::u16string out;
    AppendTo(out);
    return out;
  }
  explicit operator std::u16string() const { return ToU16(); }

  // -1, 0 or 1 by code units, a prefix first (std::u16string_view::compare's order).
  int CompareUnits(RecordName other) const;
  int CompareUnits(std::u16string_view other) const { return CompareUnits(RecordName(other)); }
  bool operator==(RecordName other) const {
    return size_ == other.size_ && CompareUnits(other) == 0;
  }
  bool operator==(std::u16string_view other) const { return *this == RecordName(other); }
  bool operator<(RecordName other) const { return CompareUnits(other) < 0; }
  // Index of the first unit equal to c, or npos.
  size_t find(char16_t c) const;
  static constexpr size_t npos = std::u16string_view::npos;

 private:
  const void* data_ = nullptr;
  size_t size_ = 0;
  bool narrow_ = false;
};

// Units of a name in the narrow form when every unit is below 256.
inline bool FitsNarrow(std::u16string_view units) {
  char16_t any_high = 0;
  for (char16_t c : units) any_high |= c;
  return any_high < 0x100;
}

// Calls f with the units of `name` as one std::u16string_view, for readers that need
// contiguous UTF-16 (regular expressions): the stored units themselves when they are wide,
// else widened on the stack (on the heap only for names of more than 255 units). The view
// lives only during the call.
template <class F>
decltype(auto) WithWideUnits(RecordName name, F&& f) {
  if (!name.IsNarrow()) {
    return f(std::u16string_view(static_cast<const char16_t*>(name.Data()), name.size()));
  }
  constexpr size_t kOnStack = 255;
  if (name.size() <= kOnStack) {
    char16_t units[kOnStack];
    name.CopyTo(units);
    return f(std::u16string_view(units, name.size()));
  }
  const std::u16string units = name.ToU16();
  return f(std::u16string_view(units));
}

// The file system's bytes of a name (fs_names.h).
inline void AppendFileNameBytes(RecordName name, std::string& out) {
  name.Visit([&out](auto units) { AppendFileNameBytes(units, out); });
}
inline std::string Utf16ToFileName(RecordName name) {
  std::string out;
  AppendFileNameBytes(name, out);
  return out;
}

}  // namespace quarvel
