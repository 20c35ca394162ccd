// The instrument cache.

#include "instruments/instrument_cache.h"

#include <array>
#include <list>

#include "core/synth.h"

namespace ondalyre {

namespace {

// Stores loaded instruments in a table of linked lists and hands out bare pointers to them. Lookup
// and insertion go straight to the list picked by the name, while removal, clearing and counting
// walk the table. A returned pointer stays valid only until its node is erased.
struct CacheNode {
  std::string name;
  PatchLoadParameters parameters;
  std::unique_ptr<Instrument> instrument;
};

struct CacheTable {
  std::array<std::list<CacheNode>, 128> buckets;
};

std::array<std::list<CacheNode>, 128>& buckets() { return synth_state<CacheTable>().buckets; }

}  // namespace

int cache_bucket_of(const std::string& name) {
  unsigned sum = 0;
  // Byte order does not count: "ab" and "ba" both sum to 195, bucket 67, so cache_find must still
  // compare names.
  for (unsigned char c : name) sum += c;
  return static_cast<int>(sum % 128);
}

Instrument* cache_find(const std::string& name, const PatchLoadParameters& parameters) {
  for (CacheNode& node : buckets()[cache_bucket_of(name)]) {
    if (node.name == name && node.parameters == parameters) return node.instrument.get();
  }
  return nullptr;
}

Instrument* cache_insert(const std::string& name, const PatchLoadParameters& parameters,
                         std::unique_ptr<Instrument> instrument) {
  auto& bucket = buckets()[cache_bucket_of(name)];
  // An equal key is not looked for: a second insert hides the older node from cache_find without
  // freeing it.
  bucket.push_front(CacheNode{name, parameters, std::move(instrument)});
  return bucket.front().instrument.get();
}

bool cache_remove(const Instrument* instrument) {
  for (auto& bucket : buckets()) {
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
      if (it->instrument.get() == instrument) {
        // Erasing invalidates the iterator, so the walk must end here.
        bucket.erase(it);
        return true;
      }
    }
  }
  return false;
}

void cache_clear_except(const Instrument* keep) {
  for (auto& bucket : buckets()) {
    // A `keep` that is not cached empties the table, just as null does.
    bucket.remove_if(
        [keep](const CacheNode& node) { return keep == nullptr || node.instrument.get() != keep; });
  }
}

int cache_node_count() {
  int count = 0;
  for (auto& bucket : buckets()) count += static_cast<int>(bucket.size());
  return count;
}

}  // namespace ondalyre
