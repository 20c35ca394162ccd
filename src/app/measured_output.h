#pragma once
// An output mode in front of another: everything goes on to `inner`, and
// the mixed values are measured on their way (SongMeter). Its rate,
// encoding and name are the inner mode's, taken when it is made and at
// each open.

#include <memory>

#include "app/song_meter.h"
#include "output/play_mode.h"

namespace ondalyre {

class MeasuredOutput final : public PlayMode {
 public:
  explicit MeasuredOutput(PlayMode& inner);

  // Meters the song from its start; made anew at each open.
  const SongMeter& meter() const { return *meter_; }

  int open() override;
  void close() override { inner_.close(); }
  void output_data(int32_t* buffer, int32_t frames) override;
  int drain(const DrainHooks& hooks) override { return inner_.drain(hooks); }
  void purge() override { inner_.purge(); }
  bool output_failed() const override { return inner_.output_failed(); }
  bool writes_file() const override { return inner_.writes_file(); }
  bool has_played_samples() const override { return inner_.has_played_samples(); }
  int32_t played_samples() override { return inner_.played_samples(); }
  int pending() override { return inner_.pending(); }

 private:
  void take_fields();

  PlayMode& inner_;
  std::unique_ptr<SongMeter> meter_;
};

}  // namespace ondalyre
