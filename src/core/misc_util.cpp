// random_int, elapsed_seconds, has_suffix.
#include "core/misc_util.h"
#include "core/synth.h"

#include <chrono>
#include <cstdint>
#include <ctime>

namespace ondalyre {
namespace {

struct MiscState {
  uint32_t random_seed = 1;
  bool clock_started = false;
  int64_t clock_origin_ms = 0;
};

MiscState& misc_state() { return synth_state<MiscState>(); }

// The classic 15-bit linear congruential generator: the same seed gives the
// same numbers everywhere.
int next_random() {
  // Held by reference so that the step below advances the stored seed. The arithmetic wraps at 32
  // bits; from seed 1 the new seed is 2745024 and the number returned is 41.
  uint32_t& seed = misc_state().random_seed;
  seed = seed * 214013u + 2531011u;
  return static_cast<int>((seed >> 16) & 0x7FFF);
}

bool ends_with_nocase(std::string_view text, std::string_view end) {
  if (end.size() > text.size()) return false;
  const std::string_view tail = text.substr(text.size() - end.size());
  for (size_t i = 0; i < end.size(); ++i) {
    // Folds only A to Z, so the result does not depend on the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(tail[i]) != lower(end[i])) return false;
  }
  return true;
}

}  // namespace

int random_int(int n) {
  // The product is formed in 64 bits so that a large n cannot overflow. The generator stays below
  // 32768, so the result stays below n: 16384 with n = 10 gives 5.
  if (n >= 0) return static_cast<int>(static_cast<int64_t>(next_random()) * n / 32768);
  if (n == -1)
    misc_state().random_seed = static_cast<uint32_t>(std::time(nullptr));
  else
    misc_state().random_seed = static_cast<uint32_t>(-static_cast<int64_t>(n));
  // Seeding calls return 0, which is not a random number.
  return 0;
}

double elapsed_seconds() {
  MiscState& state = misc_state();
  // The steady clock does not jump when the system time is set, so elapsed time cannot go
  // backwards.
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  if (!state.clock_started) {
    state.clock_started = true;
    state.clock_origin_ms = now;
    return 0.0;
  }
  return static_cast<double>(now - state.clock_origin_ms) * 0.001;
}

bool has_suffix(std::string_view name, std::string_view suffix, bool allow_gz) {
  // The name must be strictly longer, so a file called just ".mid" does not have the suffix
  // ".mid".
  if (name.size() > suffix.size() && ends_with_nocase(name, suffix)) return true;
  // "a.mid.gz" has 8 characters, more than 4 + 3, and passes once ".gz" is cut off; ".mid.gz" has
  // 7 and does not.
  if (allow_gz && name.size() > suffix.size() + 3 && ends_with_nocase(name, ".gz") &&
      ends_with_nocase(name.substr(0, name.size() - 3), suffix))
    return true;
  return false;
}

}  // namespace ondalyre
