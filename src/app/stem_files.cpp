/*
 * Splits one song's audio into a file per stem, opened only when that stem first arrives. output()
 * then pads and appends; finish() closes whatever was opened and settles each file's name. Any
 * failure sets failed_ for all stems: later blocks are dropped and finish() removes the temporary
 * files. finish() also releases each stem, so the destructor's finish(false) cannot delete files
 * already renamed.
 */
#include "app/stem_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "output/ctl_interface.h"
#include "output/file_writer.h"

namespace ondalyre {

namespace {

std::unique_ptr<PlayMode> make_mode(int id) {
  switch (id) {
    case 'a':
      return make_aiff_mode();
    case 'u':
      return make_au_mode();
    case 'r':
      return make_raw_mode();
    default:
      return make_wave_mode();
  }
}

}  // namespace

struct StemFiles::Stem {
  std::unique_ptr<PlayMode> mode;
  std::string part, name;
};

// `like` is held by reference and read whenever a stem opens, so it must outlive the last output()
// call.
StemFiles::StemFiles(std::string base, std::string extension, int kind, const PlayMode& like)
    : base_(std::move(base)), extension_(std::move(extension)), kind_(kind), like_(like) {
  stems_.resize(MAX_STEMS);
}

StemFiles::~StemFiles() { finish(false); }

std::string StemFiles::name_of(int stem) const {
  char part[16];
  // Channel names count from 1, so stem 2 gives `.ch03`. DRUM_STEM has its own name only when
  // stems are not by channel.
  if (kind_ == STEMS_BY_CHANNEL)
    std::snprintf(part, sizeof part, ".ch%02d", stem + 1);
  else if (stem == DRUM_STEM)
    std::snprintf(part, sizeof part, ".drums");
  else
    std::snprintf(part, sizeof part, ".p%03d", stem);
  return base_ + part + extension_;
}

void StemFiles::output(int stem, int32_t* values, int32_t frames, int64_t frames_before) {
  if (stem < 0 || stem >= MAX_STEMS || failed_) return;
  std::unique_ptr<Stem>& s = stems_[static_cast<size_t>(stem)];
  if (!s) {
    s = std::make_unique<Stem>();
    s->mode = make_mode(like_.id_character);
    s->mode->rate = like_.rate;
    s->mode->encoding = like_.encoding;
    s->mode->parameters = like_.parameters;
    s->name = name_of(stem);
    const std::filesystem::path name = s->name;
    // The temporary file shares the final one's directory, so the rename never crosses file
    // systems.
    s->part = (name.parent_path() / ("." + name.filename().string() + ".part")).string();
    s->mode->output_name = s->part;
    if (s->mode->open() != 0) {
      failed_ = true;
      return;
    }
    // The silence before the stem's first note.
    std::vector<int32_t> silence(size_t{4096} * 2, 0);
    // A gap of 10000 frames is written as 4096, 4096 and 1808.
    for (int64_t left = frames_before; left > 0;) {
      const auto n = static_cast<int32_t>(std::min<int64_t>(left, 4096));
      std::fill(silence.begin(), silence.end(), 0);
      s->mode->output_data(silence.data(), n);
      left -= n;
    }
  }
  s->mode->output_data(values, frames);
  if (s->mode->output_failed()) failed_ = true;
}

bool StemFiles::finish(bool complete) {
  bool ok = !failed_;
  for (std::unique_ptr<Stem>& s : stems_) {
    if (!s) continue;
    s->mode->close();
    if (complete && ok && std::rename(s->part.c_str(), s->name.c_str()) == 0) {
      written_.push_back(s->name);
    } else {
      // A failed rename also discards the stems after it; those already renamed stay.
      if (complete && ok) {
        message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", s->name.c_str(), std::strerror(errno));
        ok = false;
      }
      ::unlink(s->part.c_str());
    }
    s.reset();
  }
  return ok;
}

}  // namespace ondalyre
