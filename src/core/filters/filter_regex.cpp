// Regular-expression terms on PCRE2's 16-bit library: names and paths are UTF-16 already,
// so they are matched as stored, without conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "core/filters/filter.h"

namespace quarvel {

namespace {

// Bounds of one match attempt. Ordinary expressions on names and on paths of a thousand
// units need a few dozen steps; a catastrophic one ("(a+)+$" against "aaa...!") stops at
// the limit after about 0.2 ms and counts as no match instead of stalling a scan.
constexpr uint32_t kMatchLimit = 50000;
constexpr uint32_t kDepthLimit = 5000;
constexpr uint32_t kHeapLimitKiB = 8192;
constexpr size_t kJitStackMax = 512 * 1024;

// The mutable side of matching, one per thread, reused for every record and every
// expression: no allocation per match.
class ThreadMatchState {
 public:
  ThreadMatchState() {
    match_data_ = pcre2_match_data_create(1, nullptr);
    context_ = pcre2_match_context_create(nullptr);
    if (context_) {
      pcre2_set_match_limit(context_, kMatchLimit);
      pcre2_set_depth_limit(context_, kDepthLimit);
      pcre2_set_heap_limit(context_, kHeapLimitKiB);
      jit_stack_ = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
      if (jit_stack_) pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
    }
  }
  ~ThreadMatchState() {
    if (jit_stack_) pcre2_jit_stack_free(jit_stack_);
    if (context_) pcre2_match_context_free(context_);
    if (match_data_) pcre2_match_data_free(match_data_);
  }
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;

  pcre2_match_data* match_data() const { return match_data_; }
  pcre2_match_context* context() const { return context_; }

 private:
  pcre2_match_data* match_data_ = nullptr;
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* jit_stack_ = nullptr;
};

ThreadMatchState& MatchState() {
  thread_local ThreadMatchState state;
  return state;
}

}  // namespace

std::shared_ptr<const FilterRegex> FilterRegex::Compile(std::u16string_view pattern) {
  // Caseless over the whole of Unicode; names may hold unpaired surrogates, which
  // MATCH_INVALID_UTF treats as characters that match nothing instead of failing.
  const uint32_t options =
      PCRE2_CASELESS | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options, &error, &error_offset, nullptr);
  if (code == nullptr) return nullptr;
  // Without JIT (unsupported platform, no executable memory) the interpreter is used.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return std::shared_ptr<const FilterRegex>(new FilterRegex(code));
}

FilterRegex::~FilterRegex() {
  pcre2_code_free(code_);
}

bool FilterRegex::Search(std::u16string_view subject, size_t* pos, size_t* len) const {
  ThreadMatchState& state = MatchState();
  if (state.match_data() == nullptr) return false;
  // An empty view may carry a null pointer, which PCRE2 accepts only with length 0.
  static const char16_t kEmpty[1] = {0};
  const char16_t* data = subject.data() ? subject.data() : kEmpty;
  int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(data), subject.size(), 0, 0,
                       state.match_data(), state.context());
  // rc 0: matched, the single-pair vector was too small for the groups (the whole match is
  // still there). Negative: no match, or a limit was hit, which counts as no match.
  if (rc < 0) return false;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.match_data());
  if (pos) *pos = ovector[0];
  if (len) *len = ovector[1] >= ovector[0] ? ovector[1] - ovector[0] : 0;
  return true;
}

}  // namespace quarvel
