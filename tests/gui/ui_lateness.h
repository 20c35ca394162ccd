#pragma once
// How late the UI thread answers a 10 ms timer: each tick notes how much
// later than asked it came. The figures of the GUI's responsiveness
// benchmarks.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace ondalyre::test {

class UiLateness {
 public:
  UiLateness() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      late_ms_.push_back(static_cast<double>(std::max<qint64>(now - due_, 0)) / 1e6);
      due_ = now + kIntervalNs;
    });
  }
  void start() {
    clock_.start();
    due_ = clock_.nsecsElapsed() + kIntervalNs;
    timer_.start();
  }
  void stop() {
    timer_.stop();
    std::sort(late_ms_.begin(), late_ms_.end());
  }
  // After stop().
  size_t ticks() const { return late_ms_.size(); }
  double p99_ms() const { return late_ms_.empty() ? 0 : late_ms_[late_ms_.size() * 99 / 100]; }
  double worst_ms() const { return late_ms_.empty() ? 0 : late_ms_.back(); }

 private:
  static constexpr qint64 kIntervalNs = 10'000'000;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 due_ = 0;
  std::vector<double> late_ms_;
};

}  // namespace ondalyre::test
