/*
 * Formats each message at once and stores it, so another thread can take the batch and repeat it
 * with say_captured.
 */
#include "app/capture_interface.h"

#include <cstdio>
#include <utility>

#include "output/control_codes.h"

namespace ondalyre {

CaptureInterface::CaptureInterface(const CtlInterface& like, const std::atomic<bool>* stop)
    : CtlInterface(like.description, like.id_character), stop_(stop) {
  // Everything is kept: the thread that says it filters by its own level.
  verbosity = LEVEL_DEBUG_DETAIL;
}

void CaptureInterface::keep_as(const CtlInterface& like) {
  verbosity = like.verbosity;
  trace_playing = like.trace_playing;
}

std::vector<CapturedMessage> CaptureInterface::take_messages() {
  // The exchange leaves an empty list behind, so no message is handed out twice.
  return std::exchange(messages_, {});
}

int CaptureInterface::read_command(int32_t* value) {
  *value = 0;
  return stop_ != nullptr && stop_->load() ? CTL_QUIT : CTL_NONE;
}

int CaptureInterface::vmessage(int kind, int level, const char* format, va_list args) {
  if (!shows(kind, level)) return 0;
  va_list copy;
  // Measuring uses up a va_list, so it runs on a copy and args stays fresh for the real
  // formatting.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  CapturedMessage m{kind, level, {}};
  if (n > 0) {
    // One extra byte holds the terminator: "hello" needs 6, then is cut back to 5.
    m.text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(m.text.data(), m.text.size(), format, args);
    m.text.resize(static_cast<size_t>(n));
  }
  messages_.push_back(std::move(m));
  return 0;
}

void say_captured(const std::vector<CapturedMessage>& messages) {
  for (const CapturedMessage& m : messages) message(m.kind, m.level, "%s", m.text.c_str());
}

}  // namespace ondalyre
