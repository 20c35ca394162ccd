#include "core/synth.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/settings.h"

namespace ondalyre {
namespace {

// Counts its live instances; a record that reaches another record while it
// goes checks that teardown still finds its synthesizer.
struct Tracked {
  static inline int live = 0;
  int value = 0;
  Tracked() { ++live; }
  ~Tracked() {
    --live;
    // Made during the teardown: must be freed as well.
    synth_state<Settings>().voices = 1;
  }
};

// A record that needs another makes it in its constructor; the other is then
// older and still there when this one goes.
struct Needed {
  static inline bool alive = false;
  Needed() { alive = true; }
  ~Needed() { alive = false; }
};
struct Needing {
  static inline bool needed_alive_at_end = false;
  Needing() { synth_state<Needed>(); }
  ~Needing() { needed_alive_at_end = Needed::alive; }
};

TEST(Synth, ARecordMakesWhatItNeedsAndGoesFirst) {
  {
    Synth synth;
    synth.state<Needing>();
    EXPECT_TRUE(Needed::alive);
  }
  EXPECT_TRUE(Needing::needed_alive_at_end);
  EXPECT_FALSE(Needed::alive);
}

TEST(Synth, TwoSynthesizersKeepTheirOwnRecords) {
  Synth a, b;
  {
    SynthBinding bind_a(a);
    settings().voices = 17;
    {
      SynthBinding bind_b(b);
      EXPECT_EQ(settings().voices, Settings{}.voices);
      settings().voices = 99;
    }
    // The binding of `a` comes back when the inner one ends.
    EXPECT_EQ(settings().voices, 17);
  }
  EXPECT_EQ(b.state<Settings>().voices, 99);
  EXPECT_NE(&current_synth(), &a);
  EXPECT_EQ(&current_synth(), &default_synth());
}

TEST(Synth, DestroyingOneFreesWhatItHolds) {
  {
    Synth synth;
    synth.state<Tracked>().value = 5;
    EXPECT_EQ(Tracked::live, 1);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(Synth, EachThreadSeesTheSynthesizerItBound) {
  Synth mine, theirs;
  SynthBinding bind(mine);
  settings().voices = 3;
  std::thread other([&] {
    // Nothing bound: the default synthesizer, not the caller's.
    EXPECT_EQ(&current_synth(), &default_synth());
    SynthBinding bind_theirs(theirs);
    settings().voices = 200;
  });
  other.join();
  EXPECT_EQ(settings().voices, 3);
  EXPECT_EQ(theirs.state<Settings>().voices, 200);
}

}  // namespace
}  // namespace ondalyre
