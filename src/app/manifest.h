#pragma once
// The manifest of a run that writes a file per song: one JSON object per
// line, appended as each song is done, so that a run cut short leaves whole
// lines up to its last one. A later run with the same manifest reads it back
// to pass by the songs already done (resume).

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ondalyre {

struct ManifestEntry {
  std::string input;
  std::string output;    // the file written, or "" when none
  std::string status;    // "ok", "silent", "failed"
  std::string message;   // why it failed
  double seconds = 0.0;  // of audio
  int64_t frames = 0;
  int rate = 0;
  double peak_dbfs = 0.0;  // -inf is written as null
  int64_t clipped = 0;
  double loudness_lufs = 0.0;
  int notes_cut = 0;
  int notes_lost = 0;
  std::vector<std::string> banks;
  double cpu_seconds = 0.0;
};

// One line of JSON (no newline) for `entry`.
std::string manifest_line(const ManifestEntry& entry);

// The string value of `key` in one line this program wrote; false when it
// has none (a cut or foreign line).
bool manifest_field(const std::string& line, const std::string& key, std::string* value);

// What a manifest says was done: input name -> output name, for every line
// whose status is "ok" or "silent". A missing file gives an empty map.
std::map<std::string, std::string> completed_songs(const std::string& path);
// Every output name the manifest lists (done or not).
std::vector<std::string> manifest_outputs(const std::string& path);

class ManifestWriter {
 public:
  // Appends to `path`; false (after a message) when it cannot be opened.
  bool open(const std::string& path);
  // Writes one whole line and flushes it; false when writing failed.
  bool write(const ManifestEntry& entry);
  ~ManifestWriter();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace ondalyre
