// The sample store.

#include "instruments/sample_store.h"

#include <sys/stat.h>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace ondalyre {
namespace {

struct Store {
  std::mutex lock;
  std::unordered_map<SampleKey, std::weak_ptr<SampleData>, SampleKeyHash> entries;
  size_t tidy_at = 64;  // entry count at which dead keys are swept out
};

Store& store() {
  static Store s;
  return s;
}

// Drops the keys whose data died. Run when the table has doubled since the
// last sweep, so it costs a constant share of the insertions.
void tidy(Store& s) {
  if (s.entries.size() < s.tidy_at) return;
  std::erase_if(s.entries, [](const auto& entry) { return entry.second.expired(); });
  s.tidy_at = 2 * s.entries.size() + 64;
}

}  // namespace

size_t SampleKeyHash::operator()(const SampleKey& k) const {
  size_t h = std::hash<std::string>()(k.file);
  auto mix = [&h](uint64_t v) {
    h ^= std::hash<uint64_t>()(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  };
  mix(static_cast<uint64_t>(k.offset));
  mix(static_cast<uint64_t>(k.size));
  mix(k.conversion);
  mix(static_cast<uint32_t>(k.cutoff));
  mix(std::hash<double>()(k.resonance));
  mix(static_cast<uint32_t>(k.filter_rate));
  mix(static_cast<uint32_t>(k.antialias_rate));
  return h;
}

// The values are left for the maker to write (every maker overwrites all of
// them, so clearing them first would only double the cost of loading). An
// empty buffer holds one zero that nobody counts.
SampleData::SampleData(size_t count) : length_(count) {
  const size_t bytes = (count == 0 ? 1 : count) * sizeof(int16_t);
  values_.reset(static_cast<int16_t*>(alloc_large_or_exit(bytes)));
  if (count == 0) values_.get()[0] = 0;
}

SampleDataPtr new_sample_data(size_t count) {
  return SampleDataPtr(make_or_exit<SampleData>(count));
}

std::string file_identity(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return name;
  std::string id = name;
  for (uint64_t v : {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_mtim.tv_sec),
                     static_cast<uint64_t>(st.st_mtim.tv_nsec)}) {
    id += '\n';
    id += std::to_string(v);
  }
  return id;
}

SampleDataPtr find_sample_data(const SampleKey& key) {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.entries.find(key);
  if (it == s.entries.end()) return nullptr;
  return it->second.lock();
}

SampleDataPtr store_sample_data(const SampleKey& key, SampleDataPtr data) {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  auto [it, fresh] = s.entries.try_emplace(key, data);
  if (!fresh) {
    if (SampleDataPtr live = it->second.lock()) return live;
    it->second = data;
  }
  tidy(s);
  return data;
}

size_t sample_store_count() {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  size_t n = 0;
  for (const auto& entry : s.entries)
    if (!entry.second.expired()) ++n;
  return n;
}

size_t sample_store_bytes_of(const std::string& file) {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  size_t bytes = 0;
  for (const auto& entry : s.entries) {
    if (entry.first.file != file) continue;
    if (SampleDataPtr live = entry.second.lock()) bytes += live->bytes();
  }
  return bytes;
}

}  // namespace ondalyre
