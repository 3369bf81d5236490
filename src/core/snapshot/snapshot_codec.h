// The encodings of the snapshot format (snapshot_format.h): varints, zigzag, exact UTF-16
// text and date codes, with a cursor that checks every read against the end of its data.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/model/record_name.h"
#include "core/platform/date_time.h"

namespace quarvel::snapshot {

inline uint64_t ZigZag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
inline int64_t UnZigZag(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

inline void PutVarint(std::string& out, uint64_t v) {
  char buffer[10];
  size_t n = 0;
  while (v >= 0x80) {
    buffer[n++] = static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  buffer[n++] = static_cast<char>(v);
  out.append(buffer, n);
}

inline void PutFixed(std::string& out, uint64_t v, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void PutBytes(std::string& out, std::string_view bytes) {
  PutVarint(out, bytes.size());
  out.append(bytes);
}

// Appends the generalised UTF-8 form of text (see snapshot_format.h).
void AppendText16(std::u16string_view text, std::string& out);
void AppendText16(RecordName text, std::string& out);
// Decodes bytes written by AppendText16 into out (replacing it). False when they are not
// such bytes (a bad lead or continuation byte, a cut sequence, a value beyond U+10FFFF).
bool DecodeText16(std::string_view bytes, std::u16string& out);

// The state of one date field across the records of a source (the previous values the
// differences refer to).
struct DateField {
  int64_t millis = 0;
  int64_t nanos = 0;
};
// Appends the date code of date; reference is what code 0 stands for.
void PutDate(std::string& out, TDateTime date, TDateTime reference, DateField& field);

// Reading: every function returns false (and reads nothing more) once the data ends early or
// holds a value out of range.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  size_t Left() const { return static_cast<size_t>(end_ - p_); }
  const uint8_t* Position() const { return p_; }

  bool Varint(uint64_t& v) {
    // One byte is the common case: sizes, flags and differences of a few units.
    if (p_ < end_ && *p_ < 0x80) {
      v = *p_++;
      return true;
    }
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p_ == end_) return false;
      const uint8_t b = *p_++;
      if (shift == 63 && b > 1) return false;  // beyond 64 bits
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }
  // A varint that must not exceed limit.
  bool Varint(uint64_t& v, uint64_t limit) { return Varint(v) && v <= limit; }
  bool Fixed(uint64_t& v, size_t bytes) {
    if (Left() < bytes) return false;
    v = 0;
    for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p_[i]) << (8 * i);
    p_ += bytes;
    return true;
  }
  // A length-prefixed byte string, viewed in place.
  bool Bytes(std::string_view& bytes) {
    uint64_t n;
    if (!Varint(n) || n > Left()) return false;
    bytes = Raw(static_cast<size_t>(n));
    return true;
  }
  bool Skip(size_t n) {
    if (n > Left()) return false;
    p_ += n;
    return true;
  }
  // n bytes that the caller checked are there.
  std::string_view Raw(size_t n) {
    std::string_view view(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return view;
  }
  bool Date(TDateTime& date, TDateTime reference, DateField& field);

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace quarvel::snapshot
