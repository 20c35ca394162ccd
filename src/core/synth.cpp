#include "core/synth.h"

#include <cstdio>
#include <cstdlib>

namespace ondalyre {

thread_local Synth* detail::bound_synth = nullptr;

Synth::Synth() = default;

Synth::~Synth() {
  // Records may reach other records of theirs while they go: this one is
  // the current synthesizer meanwhile. Newest first, so a record goes
  // before the ones it was made after; one made during the teardown goes too.
  SynthBinding binding(*this);
  for (;;) {
    std::unique_ptr<Record> last;
    {
      std::lock_guard<std::recursive_mutex> guard(make_lock_);
      if (owned_.empty()) break;
      last = std::move(owned_.back());
      owned_.pop_back();
      for (std::atomic<Record*>& slot : records_)
        if (slot.load(std::memory_order_relaxed) == last.get())
          slot.store(nullptr, std::memory_order_release);
    }
    last.reset();
  }
}

size_t Synth::next_slot_id() {
  static std::atomic<size_t> next{0};
  const size_t id = next.fetch_add(1);
  if (id >= kMaxRecords) {
    std::fputs("Synth: more record types than slots\n", stderr);
    std::abort();
  }
  return id;
}

Synth::Record* Synth::make_record(size_t id, Maker make) {
  std::lock_guard<std::recursive_mutex> guard(make_lock_);
  Record* record = records_[id].load(std::memory_order_acquire);
  if (record != nullptr) return record;
  // What the record reaches while it is made is this synthesizer's.
  SynthBinding binding(*this);
  owned_.push_back(make());
  record = owned_.back().get();
  records_[id].store(record, std::memory_order_release);
  return record;
}

Synth& default_synth() {
  // Never destroyed: objects with static lifetime may still reach it while
  // the process ends.
  static Synth* const synth = new Synth;  // NOLINT(cppcoreguidelines-owning-memory)
  return *synth;
}

SynthBinding::SynthBinding(Synth& synth) : previous_(detail::bound_synth) {
  detail::bound_synth = &synth;
}

SynthBinding::~SynthBinding() { detail::bound_synth = previous_; }

}  // namespace ondalyre
