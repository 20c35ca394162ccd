#include "output/audio_device.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <thread>

#include "output/control_codes.h"
#include "output/ctl_interface.h"
#include "output/sample_convert.h"

namespace ondalyre {

namespace {

using Clock = std::chrono::steady_clock;

// A started device whose queue makes no progress for this long is taken as
// gone: the engine must never hang on a device that stopped playing.
constexpr auto STALL_LIMIT = std::chrono::seconds(2);
// How long the waiting loops sleep between looks at the queue.
constexpr auto WAIT_STEP = std::chrono::milliseconds(2);

std::atomic<bool> waits_interrupted{false};

// SDL's own log lines become verbose messages instead of raw text on
// standard error (where they would cut into the status line). SDL may call
// this on its audio thread; message is safe from any thread.
void log_to_messages(void*, int, SDL_LogPriority, const char* text) {
  message(MSG_INFO, LEVEL_VERBOSE, "SDL: %s", text ? text : "");
}

// SDL keeps data per thread that calls it (its error text); a player thread
// that opens the device for one song and ends gives it back here.
void quit_audio_subsystem() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_TLSCleanup();
}

// ALSA, which SDL loads to look for a device, prints its own diagnostics
// ("ALSA lib pcm.c:...: Unknown PCM default" when there is no sound card)
// straight to standard error. They become verbose messages like SDL's own.
void alsa_to_messages(const char* file, int line, const char* function, int err, const char* format,
                      ...) __attribute__((format(printf, 5, 6)));
void alsa_to_messages(const char* file, int line, const char*, int, const char* format, ...) {
  char text[512] = "";
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  message(MSG_INFO, LEVEL_DEBUG, "ALSA: %s:%d: %s", file ? file : "?", line, text);
}

void quiet_alsa() {
  static bool done = false;
  if (done) return;
  done = true;
  // The library stays loaded for the process, so the handler stays set even
  // when SDL unloads and loads it again.
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set_handler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler != nullptr) set_handler(alsa_to_messages);
}

class AudioDeviceMode final : public PlayMode {
 public:
  AudioDeviceMode() : PlayMode(22050, PE_16BIT | PE_SIGNED, "Audio device", 'd', "") {
    parameters[0] = 16;
  }
  ~AudioDeviceMode() override { close(); }

  void normalize_encoding() override {
    encoding &= ~(PE_ULAW | PE_ALAW | PE_BYTESWAP);
    if (encoding & PE_16BIT) {
      encoding |= PE_SIGNED;
    } else {
      encoding &= ~PE_SIGNED;
    }
  }

  int open() override;
  void close() override;
  void output_data(int32_t* buffer, int32_t frames) override;
  int drain(const DrainHooks& hooks) override;
  void purge() override;
  bool output_failed() const override { return lost_; }
  bool has_played_samples() const override { return true; }
  int32_t played_samples() override;
  int pending() override { return 0; }

 private:
  int frame_bytes() const { return channels() * ((encoding & PE_16BIT) ? 2 : 1); }
  // Frames the device took from the queue since open or the last purge.
  uint64_t consumed_bytes();
  // Drops the chunks the device finished; returns the chunks still queued.
  size_t queued_chunks();
  void start();
  // False once the device is gone (or the wait was interrupted); reports
  // a device that stopped taking data.
  bool device_alive();
  void mark_lost(const char* why);
  void forget_queue();

  SDL_AudioDeviceID device_ = 0;
  bool started_ = false;
  bool lost_ = false;
  uint64_t handed_bytes_ = 0;        // bytes queued since open or the last purge
  std::deque<uint64_t> chunk_ends_;  // end offsets of the unfinished chunks
  uint64_t last_consumed_ = 0;       // for the stall check
  Clock::time_point last_progress_{};
  Clock::time_point last_check_{};
  int device_buffer_frames_ = 0;
};

int AudioDeviceMode::open() {
  if (file_handle != -1) close();
  forget_queue();
  lost_ = false;
  started_ = false;
  waits_interrupted.store(false);

  SDL_LogSetOutputFunction(log_to_messages, nullptr);
  quiet_alsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    message(MSG_ERROR, LEVEL_NORMAL, "No audio devices present!");
    message(MSG_ERROR, LEVEL_NORMAL, "SDL: %s", SDL_GetError());
    SDL_TLSCleanup();
    return -1;
  }
  // Some drivers list no device yet open their default one; no device
  // listed only counts when the default cannot be opened either (below).
  bool none_listed = SDL_GetNumAudioDevices(0) == 0;

  normalize_encoding();
  SDL_AudioFormat format = (encoding & PE_16BIT) ? AUDIO_S16LSB : AUDIO_U8;
  Uint8 device_channels = static_cast<Uint8>(channels());

  // The format check: the rate must be one the converter to the device's
  // format can take.
  SDL_AudioCVT cvt;
  if (rate < 1 || rate > 384000 ||
      SDL_BuildAudioCVT(&cvt, format, device_channels, rate, AUDIO_S16SYS, 2, 48000) < 0) {
    message(MSG_ERROR, LEVEL_NORMAL, "Format not supported!");
    quit_audio_subsystem();
    return -1;
  }

  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = format;
  want.channels = device_channels;
  // Device buffers of at most 50 ms (a power of two, 256 frames or more).
  Uint16 samples = 256;
  while (samples < 8192 && samples * 2 * 20 <= rate) samples = static_cast<Uint16>(samples * 2);
  want.samples = samples;
  want.callback = nullptr;  // queued audio
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    message(MSG_ERROR, LEVEL_NORMAL,
            none_listed ? "No audio devices present!" : "Can't open audio device");
    message(MSG_ERROR, LEVEL_NORMAL, "SDL: %s", SDL_GetError());
    quit_audio_subsystem();
    return -1;
  }
  device_buffer_frames_ = have.samples;
  file_handle = 0;
  return 0;
}

void AudioDeviceMode::forget_queue() {
  handed_bytes_ = 0;
  chunk_ends_.clear();
  last_consumed_ = 0;
  last_progress_ = Clock::now();
}

uint64_t AudioDeviceMode::consumed_bytes() {
  if (device_ == 0) return handed_bytes_;
  uint64_t queued = SDL_GetQueuedAudioSize(device_);
  return queued >= handed_bytes_ ? 0 : handed_bytes_ - queued;
}

size_t AudioDeviceMode::queued_chunks() {
  uint64_t consumed = consumed_bytes();
  while (!chunk_ends_.empty() && chunk_ends_.front() <= consumed) chunk_ends_.pop_front();
  return chunk_ends_.size();
}

void AudioDeviceMode::start() {
  if (started_ || device_ == 0) return;
  started_ = true;
  last_progress_ = Clock::now();
  SDL_PauseAudioDevice(device_, 0);
}

void AudioDeviceMode::mark_lost(const char* why) {
  if (lost_) return;
  lost_ = true;
  message(MSG_ERROR, LEVEL_NORMAL, "Audio device %s", why);
  if (device_ != 0) SDL_ClearQueuedAudio(device_);
  forget_queue();
}

bool AudioDeviceMode::device_alive() {
  if (lost_ || device_ == 0) return false;
  if (waits_interrupted.load()) return false;
  if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    mark_lost("was lost");
    return false;
  }
  uint64_t consumed = consumed_bytes();
  Clock::time_point now = Clock::now();
  // A long gap since the last look means this process was not running
  // (stopped with Ctrl-Z, say): that is no stall of the device.
  bool resumed = now - last_check_ > std::chrono::milliseconds(500);
  last_check_ = now;
  if (consumed != last_consumed_ || !started_ || resumed) {
    last_consumed_ = consumed;
    last_progress_ = now;
  } else if (now - last_progress_ > STALL_LIMIT) {
    mark_lost("stopped playing");
    return false;
  }
  return true;
}

void AudioDeviceMode::output_data(int32_t* buffer, int32_t frames) {
  if (file_handle == -1 || frames <= 0 || frames > (1 << 24) || lost_) return;
  int32_t values = frames * channels();
  if (encoding & PE_16BIT) {
    to_s16(buffer, values);
  } else {
    to_u8(buffer, values, channels());
  }
  Uint32 bytes = static_cast<Uint32>(values) * static_cast<Uint32>((encoding & PE_16BIT) ? 2 : 1);

  size_t limit = parameters[0] > 0 ? static_cast<size_t>(parameters[0]) : 1;
  if (queued_chunks() >= limit) {
    start();
    while (queued_chunks() >= limit) {
      if (!device_alive()) return;
      std::this_thread::sleep_for(WAIT_STEP);
    }
  }

  if (SDL_QueueAudio(device_, buffer, bytes) != 0) {
    message(MSG_INFO, LEVEL_NORMAL, "SDL_QueueAudio: %s", SDL_GetError());
    return;
  }
  handed_bytes_ += bytes;
  chunk_ends_.push_back(handed_bytes_);
  // The device starts once the queue is full or holds half a second, so
  // that it does not run dry while the first blocks of a song are rendered.
  uint64_t queued_frames =
      (handed_bytes_ - consumed_bytes()) / static_cast<uint64_t>(frame_bytes());
  if (chunk_ends_.size() >= limit || queued_frames * 2 >= static_cast<uint64_t>(rate)) start();
}

int32_t AudioDeviceMode::played_samples() {
  if (file_handle == -1) return 0;
  uint64_t frames = consumed_bytes() / static_cast<uint64_t>(frame_bytes());
  return frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames);
}

int AudioDeviceMode::drain(const DrainHooks& hooks) {
  if (file_handle == -1 || handed_bytes_ == 0) return 0;
  start();
  auto poll = [&hooks] { return hooks.poll_command ? hooks.poll_command() : 0; };
  while (hooks.run_due_updates && hooks.run_due_updates()) {
    int code = poll();
    if (is_stop_code(code)) {
      purge();
      return code;
    }
    if (!device_alive()) break;
    std::this_thread::sleep_for(WAIT_STEP);
  }
  while (true) {
    int code = poll();
    if (is_stop_code(code)) {
      purge();
      return code;
    }
    if (queued_chunks() == 0 || !device_alive()) break;
    std::this_thread::sleep_for(WAIT_STEP);
  }
  // The last device buffer is still being played once the queue is empty.
  if (!lost_ && !waits_interrupted.load() && rate > 0) {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(static_cast<int64_t>(device_buffer_frames_) * 1000 / rate));
  }
  forget_queue();
  return 0;
}

void AudioDeviceMode::purge() {
  if (device_ != 0) SDL_ClearQueuedAudio(device_);
  forget_queue();
}

void AudioDeviceMode::close() {
  if (file_handle == -1) return;
  if (device_ != 0 && handed_bytes_ != 0) {
    start();
    while (queued_chunks() > 0 && device_alive()) std::this_thread::sleep_for(WAIT_STEP);
  }
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    quit_audio_subsystem();
  }
  forget_queue();
  started_ = false;
  file_handle = -1;
}

}  // namespace

std::unique_ptr<PlayMode> make_audio_device_mode() { return std::make_unique<AudioDeviceMode>(); }

void interrupt_audio_device_waits() { waits_interrupted.store(true); }

}  // namespace ondalyre
