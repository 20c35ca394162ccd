#pragma once
// Small helpers: a reproducible random generator, a run clock and a suffix
// test.

#include <string>
#include <string_view>
#include <vector>

namespace ondalyre {

// n >= 0: 0..n-1 (0 for n = 0) from a 0..32767 generator; n = -1 seeds from
// the clock; other negative n seed with -n.
int random_int(int n);
// 0 on the first call, then seconds since it (millisecond resolution).
double elapsed_seconds();
// Case-insensitive: the name is longer than the suffix and ends with it, or
// (allow_gz) is more than three characters longer and ends with suffix + ".gz".
bool has_suffix(std::string_view name, std::string_view suffix, bool allow_gz);

}  // namespace ondalyre
