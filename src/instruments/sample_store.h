#pragma once
// The sample store: every distinct piece of instrument sample data is held
// once per process, whichever instruments use it.
//
// A SampleKey names what makes two buffers differ: the file the values come
// from, where and how many bytes, and what was done to them at load time
// (how the bytes became 16-bit values, the low-pass filter, the antialiasing
// filter). Samples hold a SampleDataPtr; the data lives while any sample
// refers to it and goes with the last one, so unloading instruments needs
// nothing from the store. A key whose data died is forgotten the next time
// the store tidies itself.
//
// new_sample_data is the one place sample buffers are allocated.
//
// Lookups and insertions take a lock, so instruments may load on any thread;
// a buffer is not written once it is in the store.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/alloc.h"

namespace ondalyre {

// One buffer of signed 16-bit values.
class SampleData {
 public:
  explicit SampleData(size_t count);
  int16_t* values() { return values_.get(); }
  const int16_t* values() const { return values_.get(); }
  size_t length() const { return length_; }
  size_t bytes() const { return length_ * sizeof(int16_t); }

 private:
  MallocPtr<int16_t> values_;
  size_t length_;
};
using SampleDataPtr = std::shared_ptr<SampleData>;

// A buffer of `count` values, not in the store, whose values the caller
// writes: they are not set. Running out of memory ends the program through
// the allocation services.
SampleDataPtr new_sample_data(size_t count);

struct SampleKey {
  std::string file;            // identity of the file (see file_identity)
  int64_t offset = 0;          // where the data starts in the file
  int64_t size = 0;            // bytes of the file it was made from
  uint32_t conversion = 0;     // how the bytes became values (reader's own bits)
  int32_t cutoff = 0;          // Hz of the low-pass filter, 0 = none
  double resonance = 0.0;      // of the low-pass filter
  int32_t filter_rate = 0;     // sample rate the filters ran at, 0 = none ran
  int32_t antialias_rate = 0;  // output rate of the antialiasing filter, 0 = none

  bool operator==(const SampleKey&) const = default;
};

struct SampleKeyHash {
  size_t operator()(const SampleKey& key) const;
};

// The name of a file with what tells a replaced file from the one read
// before (device, inode, size and modification time when it can be asked).
std::string file_identity(const std::string& name);

// The live data of `key`, or null.
SampleDataPtr find_sample_data(const SampleKey& key);
// Puts `data` in the store under `key` and returns it; when live data of that
// key is already there, returns that instead (`data` is then dropped by the
// caller).
SampleDataPtr store_sample_data(const SampleKey& key, SampleDataPtr data);

// Keys with live data (tests, diagnostics).
size_t sample_store_count();
// The bytes of live data made from the file of that identity.
size_t sample_store_bytes_of(const std::string& file);

}  // namespace ondalyre
