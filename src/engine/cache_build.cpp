// Choosing the cache entries: the counted pairs that can be cached are
// rendered into the budget; when they do not all fit, those with the
// shortest entry per heard output sample go first.

#include <algorithm>
#include <vector>

#include "engine/resample_cache.h"
#include "engine/resample_cache_state.h"
#include "output/ctl_interface.h"

namespace ondalyre {
namespace {

// A count for the statistics message: in K below 1048576, else in M.
struct Scaled {
  double value;
  char unit;
};
Scaled scaled(int64_t n) {
  if (n < 1048576) return {static_cast<double>(n) / 1024.0, 'K'};
  return {static_cast<double>(n) / 1048576.0, 'M'};
}

int64_t saturating_add(int64_t a, int64_t b) { return b > INT64_MAX - a ? INT64_MAX : a + b; }

double percent(int64_t part, int64_t whole) {
  return whole > 0 ? static_cast<double>(part) * 100.0 / static_cast<double>(whole) : 0.0;
}

// Every bucket keeps only the nodes `keep` accepts (in reverse order).
template <class Keep>
void filter_buckets(ResampleCacheState& c, Keep keep) {
  for (CacheNode*& head : c.buckets) {
    CacheNode* kept = nullptr;
    for (CacheNode* n = head; n != nullptr;) {
      CacheNode* next = n->next;
      if (keep(*n)) {
        n->next = kept;
        kept = n;
      }
      n = next;
    }
    head = kept;
  }
}

}  // namespace

void build_resample_cache() {
  ResampleCacheState& c = cache_state();
  int64_t total_heard = 0;
  int64_t kept_values = 0;  // what every kept entry would take of the budget
  int kept = 0;
  filter_buckets(c, [&](CacheNode& n) {
    total_heard = saturating_add(total_heard, std::max<int64_t>(n.heard, 0));
    if (n.heard <= 0) return false;
    const CacheGeometry g = cached_sample_length(*n.sample, n.note);
    if (g.length == 0) return false;
    n.ratio = static_cast<double>(g.length) / static_cast<double>(n.heard);
    kept_values = saturating_add(kept_values, g.length + 1);
    ++kept;
    return true;
  });
  if (kept == 0) {
    message(MSG_INFO, LEVEL_VERBOSE, "No pre-resampling cache hit");
    return;
  }

  std::vector<CacheNode*> order;
  order.reserve(static_cast<size_t>(kept));
  for (CacheNode* head : c.buckets)
    for (CacheNode* n = head; n != nullptr; n = n->next) order.push_back(n);
  // Best ratio first, and pairs of equal ratio in the order the song met
  // them: the buckets follow the samples' addresses, which differ from run
  // to run, so the choice must not depend on them.
  if (static_cast<uint64_t>(kept_values) > c.capacity)
    std::sort(order.begin(), order.end(), [](const CacheNode* a, const CacheNode* b) {
      return a->ratio != b->ratio ? a->ratio < b->ratio : a->serial < b->serial;
    });

  int made = 0;
  int64_t cached_heard = 0;
  for (CacheNode* n : order) {
    if (make_cache_entry(*n)) {
      ++made;
      cached_heard = saturating_add(cached_heard, n->heard);
    }
  }
  const Scaled e = scaled(cached_heard);
  const Scaled t = scaled(total_heard);
  message(MSG_INFO, LEVEL_NOISY, "Resample cache: Key %d/%d(%.1f%%) Sample %.1f%c/%.1f%c(%.1f%%)",
          made, kept, percent(made, kept), e.value, e.unit, t.value, t.unit,
          percent(cached_heard, total_heard));
  if (made < kept) filter_buckets(c, [](const CacheNode& n) { return n.resampled != nullptr; });
}

}  // namespace ondalyre
