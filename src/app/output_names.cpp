/*
 * Turns song names into relative output paths that are unique within one OutputNames.
 * relative_path picks the part of the name to keep, strips its extension, cleans it, adds the new
 * extension and records the result in taken_. The answer therefore depends on the calls before it:
 * asking twice for one song gives two names.
 */
#include "app/output_names.h"

#include <utility>

#include "core/misc_util.h"
#include "streams/archive.h"

namespace ondalyre {

namespace {

std::string base_name(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The parts of `path` that name something below the folder, cleaned.
std::string clean_relative(const std::string& path) {
  // Dropped parts are not resolved: "a/../b" becomes "a/b", which cannot climb above the folder.
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == "." || part == "..") continue;
    for (char& c : part) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) c = '_';
    }
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// `path` without a ".gz" and then without its last extension.
std::string without_extension(std::string path) {
  if (has_suffix(path, ".gz", false)) path.resize(path.size() - 3);
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // The dot must come after the first character of the last part: "a.b/song" and ".mid" stay
  // whole, while "song.mid.gz", by now "song.mid", becomes "song".
  if (dot != std::string::npos && dot > name_start) path.resize(dot);
  return path;
}

}  // namespace

OutputNames::OutputNames(const std::vector<std::string>& named, std::string extension)
    : extension_(std::move(extension)) {
  for (const std::string& name : named) {
    if (name.rfind("dir:", 0) == 0) {
      std::string dir = name.substr(4);
      // The closing slash keeps "mus" from matching a song in "music/".
      if (dir.empty() || dir.back() != '/') dir += '/';
      directories_.push_back(dir);
    } else if (!name.empty() && name.back() == '/') {
      directories_.push_back(name);
    }
  }
}

std::string OutputNames::relative_path(const std::string& song) {
  std::string relative;
  std::string archive, member;
  if (song == "-") {
    relative = "stdin";
  } else if (split_archive_member_name(song.c_str(), &archive, &member)) {
    relative = base_name(archive) + "/" + member;
  } else {
    relative = base_name(song);
    // The first named directory that holds the song wins, and its own last part is kept: with
    // "/x/mus/", "/x/mus/a/b.mid" becomes "mus/a/b.mid".
    for (const std::string& dir : directories_) {
      if (song.size() > dir.size() && song.compare(0, dir.size(), dir) == 0) {
        relative = base_name(dir) + "/" + song.substr(dir.size());
        break;
      }
    }
  }
  std::string stem = clean_relative(without_extension(relative));
  if (stem.empty()) stem = "song";
  std::string path = stem + extension_;
  // insert fails on a name already taken, so with ".wav" song.mid and then song.kar give song.wav
  // and song-2.wav.
  for (int n = 2; !taken_.insert(path).second; ++n)
    path = stem + "-" + std::to_string(n) + extension_;
  return path;
}

std::string output_extension(int mode_id) {
  switch (mode_id) {
    case 'w':
      return ".wav";
    case 'a':
      return ".aiff";
    case 'u':
      return ".au";
    default:
      return ".raw";
  }
}

}  // namespace ondalyre
