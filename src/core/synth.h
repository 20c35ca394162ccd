#pragma once
// One synthesizer: the records that make up one player's state, one per
// subsystem (the settings, the search path, the output modes, the instrument
// tables, the song being read, the engine, ...). A record is made the first
// time its subsystem asks for it and freed with the synthesizer, so two
// Synth objects are two independent synthesizers.
//
// Subsystems reach their record through synth_state<T>(): the record of the
// synthesizer bound to the calling thread (SynthBinding), or of the
// process's default synthesizer on a thread that has none bound. A program
// with one synthesizer may simply use the default one.
//
// A synthesizer belongs to one thread at a time; records are made under a
// lock, so two threads that hand a synthesizer back and forth (the GUI's
// window and player threads) never make the same record twice. What all
// synthesizers share (the sample store, the archive list, the registries of
// interfaces, tracers and stream modules) is not here: it is process-wide
// and guarded where it is kept.

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace ondalyre {

class Synth {
 public:
  Synth();
  ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // This synthesizer's record of type T, value-initialized on first use.
  template <class T>
  T& state() {
    const size_t id = slot_id<T>();
    Record* record = records_[id].load(std::memory_order_acquire);
    if (record == nullptr) record = make_record(id, &make_holder<T>);
    return static_cast<Holder<T>*>(record)->value;
  }

 private:
  struct Record {
    virtual ~Record() = default;
  };
  template <class T>
  struct Holder final : Record {
    T value{};
  };
  using Maker = std::unique_ptr<Record> (*)();

  static constexpr size_t kMaxRecords = 64;

  template <class T>
  static std::unique_ptr<Record> make_holder() {
    return std::make_unique<Holder<T>>();
  }
  // A process-wide number per record type, handed out on first use.
  static size_t next_slot_id();
  template <class T>
  static size_t slot_id() {
    static const size_t id = next_slot_id();
    return id;
  }

  Record* make_record(size_t id, Maker make);

  std::array<std::atomic<Record*>, kMaxRecords> records_{};
  std::vector<std::unique_ptr<Record>> owned_;  // in the order they were made
  // Held while a record is made; recursive, as a record may make the records
  // it needs (which are then older and go after it).
  std::recursive_mutex make_lock_;
};

// The process's default synthesizer (made on first use and kept until the
// process ends).
Synth& default_synth();

namespace detail {
extern thread_local Synth* bound_synth;
}

// The synthesizer bound to this thread, else the default one.
inline Synth& current_synth() {
  Synth* bound = detail::bound_synth;
  return bound != nullptr ? *bound : default_synth();
}

// Binds a synthesizer to the calling thread for the binding's lifetime; the
// one bound before comes back at its end (bindings nest).
class SynthBinding {
 public:
  explicit SynthBinding(Synth& synth);
  ~SynthBinding();
  SynthBinding(const SynthBinding&) = delete;
  SynthBinding& operator=(const SynthBinding&) = delete;

 private:
  Synth* previous_;
};

// The current synthesizer's record of type T.
template <class T>
T& synth_state() {
  return current_synth().state<T>();
}

}  // namespace ondalyre
