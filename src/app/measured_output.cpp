#include "app/measured_output.h"

namespace ondalyre {

MeasuredOutput::MeasuredOutput(PlayMode& inner)
    : PlayMode(inner.rate, inner.encoding, inner.description, inner.id_character,
               inner.output_name),
      inner_(inner) {
  take_fields();
}

void MeasuredOutput::take_fields() {
  // What the engine reads of the selected mode must be what the inner
  // mode writes: its encoding as it corrects it at open.
  inner_.normalize_encoding();
  rate = inner_.rate;
  encoding = inner_.encoding;
  parameters = inner_.parameters;
  output_name = inner_.output_name;
  meter_ = std::make_unique<SongMeter>(rate, channels());
}

int MeasuredOutput::open() {
  inner_.output_name = output_name;
  const int r = inner_.open();
  take_fields();
  file_handle = inner_.file_handle;
  return r;
}

void MeasuredOutput::output_data(int32_t* buffer, int32_t frames) {
  if (frames > 0) meter_->add(buffer, frames);
  inner_.output_data(buffer, frames);
}

}  // namespace ondalyre
