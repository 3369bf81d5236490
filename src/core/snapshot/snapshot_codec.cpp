#include "core/snapshot/snapshot_codec.h"

#include <bit>
#include <cmath>

#include "core/snapshot/snapshot_format.h"

namespace quarvel::snapshot {

namespace {

constexpr int64_t kMillisPerDay = 86400000;
constexpr int64_t kNanosPerSecond = 1000000000;
// Dates the two integer forms are tried for: day 0 to the last day a TDateTime shows
// (9999-12-31) for milliseconds, and 9e9 seconds around the Unix epoch for nanoseconds
// (whose count stays below the int64 limits there).
constexpr double kLastDay = 2958466.0;
constexpr double kNanosSecondsLimit = 9.0e9;

TDateTime FromMillis(int64_t m) {
  return static_cast<double>(m / kMillisPerDay) +
         static_cast<double>(m % kMillisPerDay) / static_cast<double>(kMillisPerDay);
}

TDateTime FromNanos(int64_t n) {
  int64_t s = n / kNanosPerSecond;
  int64_t rest = n % kNanosPerSecond;
  if (rest < 0) {
    rest += kNanosPerSecond;
    --s;
  }
  return DateTimeFromUnix(s, rest);
}

bool Same(TDateTime a, TDateTime b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool ToMillis(TDateTime date, int64_t& m) {
  if (!(date >= 0.0 && date < kLastDay)) return false;
  const auto guess = static_cast<int64_t>(std::llround(date * static_cast<double>(kMillisPerDay)));
  for (int64_t c : {guess, guess - 1, guess + 1}) {
    if (c >= 0 && Same(FromMillis(c), date)) {
      m = c;
      return true;
    }
  }
  return false;
}

// A nanosecond count that DateTimeFromUnix turns into exactly date. Many counts map to one
// double; the search takes the one nearest the direct conversion, then any in a window
// around it (the conversion is monotonic, so a binary search finds one if there is one).
bool ToNanos(TDateTime date, int64_t& n) {
  const double seconds = (date - kUnixEpochDateTime) * static_cast<double>(kSecondsPerDay);
  // int64 nanoseconds reach about 292 years either side of 1970; other dates are kept raw.
  if (!(std::fabs(seconds) < kNanosSecondsLimit)) return false;
  const double whole = std::floor(seconds);
  const auto guess =
      static_cast<int64_t>(whole) * kNanosPerSecond +
      static_cast<int64_t>(std::llround((seconds - whole) * static_cast<double>(kNanosPerSecond)));
  for (int64_t c : {guess, guess - 1, guess + 1}) {
    if (Same(FromNanos(c), date)) {
      n = c;
      return true;
    }
  }
  int64_t low = guess - (int64_t{1} << 24);
  int64_t high = guess + (int64_t{1} << 24);
  while (low < high) {
    const int64_t mid = low + (high - low) / 2;
    if (FromNanos(mid) < date) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  if (!Same(FromNanos(low), date)) return false;
  n = low;
  return true;
}

// Units: a std::u16string_view or a record name's narrow units (Latin1View).
template <class Units>
void AppendUnits(Units text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {  // the rest of the BMP, unpaired surrogates included
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

}  // namespace

void AppendText16(std::u16string_view text, std::string& out) {
  AppendUnits(text, out);
}

void AppendText16(RecordName text, std::string& out) {
  text.Visit([&out](auto units) { AppendUnits(units, out); });
}

bool DecodeText16(std::string_view bytes, std::u16string& out) {
  out.clear();
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* end = p + bytes.size();
  while (p < end) {
    const uint8_t lead = *p++;
    if (lead < 0x80) {
      out.push_back(lead);
      continue;
    }
    size_t more;
    uint32_t c;
    if ((lead & 0xE0) == 0xC0) {
      more = 1;
      c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2;
      c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3;
      c = lead & 0x07;
    } else {
      return false;
    }
    if (static_cast<size_t>(end - p) < more) return false;
    for (size_t k = 0; k < more; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[k] & 0x3F);
    }
    p += more;
    if (more == 3) {
      if (c < 0x10000 || c > 0x10FFFF) return false;
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return true;
}

void PutDate(std::string& out, TDateTime date, TDateTime reference, DateField& field) {
  // The difference's zigzag form must leave the code's two low bits free.
  const auto fits = [](int64_t from, int64_t to, uint64_t& zigzag) {
    int64_t delta;
    if (__builtin_sub_overflow(to, from, &delta)) return false;
    zigzag = ZigZag(delta);
    return (zigzag >> 62) == 0;
  };
  int64_t value;
  uint64_t zigzag;
  if (Same(date, reference)) {
    PutVarint(out, kDateSame);
  } else if (ToMillis(date, value) && fits(field.millis, value, zigzag)) {
    PutVarint(out, (zigzag << 2) | kDateMillis);
    field.millis = value;
  } else if (ToNanos(date, value) && fits(field.nanos, value, zigzag)) {
    PutVarint(out, (zigzag << 2) | kDateNanos);
    field.nanos = value;
  } else {
    PutVarint(out, kDateRaw);
    PutFixed(out, std::bit_cast<uint64_t>(date), 8);
  }
}

bool Cursor::Date(TDateTime& date, TDateTime reference, DateField& field) {
  uint64_t code;
  if (!Varint(code)) return false;
  const uint64_t form = code & 3;
  // Wrapping arithmetic: a damaged difference gives some value, never undefined behaviour.
  const auto add = [](int64_t base, uint64_t zigzag) {
    return static_cast<int64_t>(static_cast<uint64_t>(base) +
                                static_cast<uint64_t>(UnZigZag(zigzag)));
  };
  switch (form) {
    case kDateSame:
      if (code != kDateSame) return false;
      date = reference;
      return true;
    case kDateMillis:
      field.millis = add(field.millis, code >> 2);
      if (field.millis < 0 || field.millis >= static_cast<int64_t>(kLastDay) * kMillisPerDay) {
        return false;
      }
      date = FromMillis(field.millis);
      return true;
    case kDateNanos:
      field.nanos = add(field.nanos, code >> 2);
      date = FromNanos(field.nanos);
      return true;
    default: {
      if (code != kDateRaw) return false;
      uint64_t bits;
      if (!Fixed(bits, 8)) return false;
      date = std::bit_cast<double>(bits);
      return true;
    }
  }
}

}  // namespace quarvel::snapshot
