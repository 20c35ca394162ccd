// The command ring: order across the wrap of its indices, the limit of 63
// commands, clearing, and the compaction that leaves one stop-type command.

#include <QTest>

#include <vector>

#include "gui/command_ring.h"
#include "gui_tests.h"
#include "output/control_codes.h"

namespace ondalyre::test {
namespace {

// Reads a snapshot, so the ring keeps its commands and can still be counted or taken from
// afterwards.
std::vector<int> codes(const CommandRing& ring) {
  std::vector<int> out;
  for (const RingCommand& c : ring.snapshot()) out.push_back(c.code);
  return out;
}

class RingTest : public QObject {
  Q_OBJECT
 private slots:
  void commandsComeOutInOrderAcrossTheWrap() {
    CommandRing ring;
    // Separate counters number the commands going in and coming out. The 280 commands pass through
    // 64 slots, so the indices wrap four times, and a lost or swapped command would show up as a
    // wrong value.
    int32_t next_in = 0, next_out = 0;
    // 7 at a time: the indices pass the end of the 64 slots several times.
    for (int round = 0; round < 40; ++round) {
      for (int i = 0; i < 7; ++i) ring.enqueue(CTL_CHANGE_VOLUME, next_in++);
      QCOMPARE(ring.count(), 7);
      for (int i = 0; i < 7; ++i) {
        int32_t value = -1;
        QCOMPARE(ring.take(&value), int(CTL_CHANGE_VOLUME));
        QCOMPARE(value, next_out++);
      }
    }
    // Taking from an empty ring returns CTL_NONE and leaves the caller's variable as it was.
    int32_t untouched = 1234;
    QCOMPARE(ring.take(&untouched), int(CTL_NONE));
    QCOMPARE(untouched, 1234);
  }

  void holdsSixtyThreeAndDropsTheOldest() {
    CommandRing ring;
    for (int i = 0; i < 63; ++i) ring.enqueue(CTL_FORWARD, i);
    QCOMPARE(ring.count(), 63);
    // The sixty-fourth command pushes out the oldest one: the count stays at 63 and the values
    // left are 1 to 63.
    ring.enqueue(CTL_FORWARD, 63);
    QCOMPARE(ring.count(), 63);
    int32_t value = 0;
    QCOMPARE(ring.take(&value), int(CTL_FORWARD));
    QCOMPARE(value, 1);  // command 0 was lost
    for (int i = 2; i <= 63; ++i) {
      QCOMPARE(ring.take(&value), int(CTL_FORWARD));
      QCOMPARE(value, i);
    }
    QCOMPARE(ring.count(), 0);
  }

  void clearEmptiesIt() {
    CommandRing ring;
    // Seventy commands overflow the ring, so clear has to work on indices that have already
    // wrapped.
    for (int i = 0; i < 70; ++i) ring.enqueue(CTL_BACKWARD, i);
    ring.clear();
    QCOMPARE(ring.count(), 0);
    int32_t value = 5;
    QCOMPARE(ring.take(&value), int(CTL_NONE));
    ring.enqueue(CTL_JUMP, 9);
    QCOMPARE(ring.take(&value), int(CTL_JUMP));
    QCOMPARE(value, 9);
  }

  // A display reset clears the ring but for a command the compaction left
  // alone there.
  void clearKeepingAloneKeepsWhatEndsOrRedirects() {
    struct Case {
      std::vector<int> queued;
      std::vector<int> left;
    };
    const int V = CTL_CHANGE_VOLUME;
    // Being alone is not enough to be kept: a single jump is dropped, while a single quit or next
    // stays. A volume change before a stop is already gone by the time of the clearing.
    const Case cases[] = {
        {{V, V}, {}},
        {{CTL_JUMP}, {}},
        {{V, CTL_STOP}, {CTL_STOP}},
        {{CTL_QUIT}, {CTL_QUIT}},
        {{CTL_NEXT}, {CTL_NEXT}},
        {{CTL_PREVIOUS}, {CTL_PREVIOUS}},
        {{V, CTL_TOGGLE_PAUSE}, {CTL_TOGGLE_PAUSE}},
        {{CTL_RESTART}, {CTL_RESTART}},
        {{CTL_RELOAD}, {CTL_RELOAD}},
        {{CTL_PREVIOUS_OR_RESTART}, {CTL_PREVIOUS_OR_RESTART}},
        {{}, {}},
    };
    for (const Case& c : cases) {
      CommandRing ring;
      for (int code : c.queued) ring.enqueue(code, 0);
      ring.clear_keeping_alone();
      QCOMPARE(codes(ring), c.left);
    }
  }

  void compaction_data() {
    // QFETCH finds the columns by name, so these strings must match the variable names in
    // compaction.
    QTest::addColumn<std::vector<int>>("queued");
    QTest::addColumn<std::vector<int>>("left");
    const int V = CTL_CHANGE_VOLUME, F = CTL_FORWARD;
    QTest::newRow("no stop keeps all") << std::vector<int>{V, F, V} << std::vector<int>{V, F, V};
    QTest::newRow("quit after a volume change")
        << std::vector<int>{V, CTL_QUIT} << std::vector<int>{CTL_QUIT};
    // Quit is the exception to the rule that the newest stop-type command stays: nothing queued
    // after it may replace it.
    QTest::newRow("quit wins over a later next")
        << std::vector<int>{V, CTL_QUIT, CTL_NEXT, V} << std::vector<int>{CTL_QUIT};
    // The parentheses make a vector of five nexts. Braces would make one of two elements.
    QTest::newRow("five nexts leave one")
        << std::vector<int>(5, CTL_NEXT) << std::vector<int>{CTL_NEXT};
    QTest::newRow("commands after a stop go too")
        << std::vector<int>{V, CTL_STOP, V, F} << std::vector<int>{CTL_STOP};
    QTest::newRow("the newest stop-type command stays")
        << std::vector<int>{CTL_NEXT, V, CTL_PREVIOUS} << std::vector<int>{CTL_PREVIOUS};
    QTest::newRow("pause replaces")
        << std::vector<int>{V, CTL_TOGGLE_PAUSE} << std::vector<int>{CTL_TOGGLE_PAUSE};
    QTest::newRow("reload and restart replace")
        << std::vector<int>{CTL_RELOAD, V, CTL_RESTART} << std::vector<int>{CTL_RESTART};
    QTest::newRow("previous-or-restart replaces") << std::vector<int>{F, CTL_PREVIOUS_OR_RESTART}
                                                  << std::vector<int>{CTL_PREVIOUS_OR_RESTART};
  }
  void compaction() {
    QFETCH(std::vector<int>, queued);
    QFETCH(std::vector<int>, left);
    // Also with the ring's indices near the end of the slots.
    for (int offset : {0, 61}) {
      CommandRing ring;
      int32_t v;
      // Each command is taken again at once, so the ring is empty but its indices have moved on by
      // 61. Five queued commands then use slots 61, 62, 63, 0 and 1.
      for (int i = 0; i < offset; ++i) {
        ring.enqueue(CTL_FORWARD, i);
        ring.take(&v);
      }
      // There is no separate call to compact: enqueue does it as each command arrives, and also
      // drops what follows a stop.
      for (int code : queued) ring.enqueue(code, 0);
      QCOMPARE(codes(ring), left);
      QCOMPARE(ring.count(), int(left.size()));
    }
  }
};

}  // namespace

// RingTest is local to this source, so the test runner gets it through this function, as a QObject
// it then owns.
std::unique_ptr<QObject> make_ring_test() { return std::make_unique<RingTest>(); }

}  // namespace ondalyre::test

#include "command_ring_test.moc"
