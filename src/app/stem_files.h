#pragma once
// The stems of one song, each written to a file beside the song's mix
// (`song.ch03.wav` for channel 3, `song.p033.wav` for program 33,
// `song.drums.wav`), in the mix's format, under temporary names renamed
// when the song is complete. A stem's file starts with the silence before
// its first note, so that every stem is as long as the mix.

#include <memory>
#include <string>
#include <vector>

#include "engine/stems.h"
#include "output/play_mode.h"

namespace ondalyre {

class FileOutputMode;

class StemFiles final : public StemSink {
 public:
  // `base`: the mix's file name without its extension; `extension` with its
  // dot; `like`: the mix's mode (kind, rate, encoding).
  StemFiles(std::string base, std::string extension, int kind, const PlayMode& like);
  ~StemFiles() override;

  void output(int stem, int32_t* values, int32_t frames, int64_t frames_before) override;

  // Closes the files; renames them to their names when `complete`, else
  // removes them. False (after a message) when one could not be written.
  bool finish(bool complete);
  // The files written, after finish(true).
  const std::vector<std::string>& written() const { return written_; }

 private:
  struct Stem;
  std::string name_of(int stem) const;

  std::string base_, extension_;
  int kind_;
  const PlayMode& like_;
  std::vector<std::unique_ptr<Stem>> stems_;  // by stem number, null until it sounds
  std::vector<std::string> written_;
  bool failed_ = false;
};

}  // namespace ondalyre
