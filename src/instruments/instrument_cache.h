#pragma once
// The instrument cache: patch instruments keyed by patch name and the six
// load parameters, in 128 buckets (the bucket of a name is the sum of its
// bytes modulo 128; new nodes go to the front). The cache owns every patch
// instrument; bank slots and the fallback pointer only refer to them.

#include <memory>
#include <string>

#include "instruments/instrument.h"

namespace ondalyre {

struct PatchLoadParameters {
  int pan = -1;
  int amp = -1;
  int note = -1;
  int strip_loop = -1;
  int strip_envelope = -1;
  int strip_tail = -1;

  bool operator==(const PatchLoadParameters&) const = default;
};

int cache_bucket_of(const std::string& name);
// The cached instrument, or null.
Instrument* cache_find(const std::string& name, const PatchLoadParameters& parameters);
// Takes ownership; returns the stored instrument.
Instrument* cache_insert(const std::string& name, const PatchLoadParameters& parameters,
                         std::unique_ptr<Instrument> instrument);
// Frees one cached instrument (its node goes); false when it is not cached.
bool cache_remove(const Instrument* instrument);
// Frees every node except the one holding `keep` (may be null).
void cache_clear_except(const Instrument* keep);
int cache_node_count();

}  // namespace ondalyre
