/*
 * Writes the outcome of each song as one line of JSON and reads such lines back. manifest_line
 * builds the text and ManifestWriter appends it to a descriptor it owns; completed_songs and
 * manifest_outputs go through a file line by line with manifest_field. That scanner is no JSON
 * parser: it looks for the exact text manifest_line makes, so the two must change together, and
 * even a space after a colon would hide a field.
 */
#include "app/manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "output/ctl_interface.h"

namespace ondalyre {

namespace {

void append_string(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    // The unsigned copy keeps bytes from 0x80 up, such as those of UTF-8, out of the control range
    // where char is signed; they are written as they are.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

void append_number(std::string& out, double value, int decimals) {
  // JSON has no infinity or NaN, so the peak of a silent song comes out as null.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  out += text;
}

}  // namespace

std::string manifest_line(const ManifestEntry& e) {
  std::string out = "{\"input\":";
  append_string(out, e.input);
  out += ",\"output\":";
  append_string(out, e.output);
  out += ",\"status\":";
  append_string(out, e.status);
  if (!e.message.empty()) {
    out += ",\"message\":";
    append_string(out, e.message);
  }
  out += ",\"seconds\":";
  append_number(out, e.seconds, 3);
  out += ",\"frames\":" + std::to_string(e.frames);
  out += ",\"rate\":" + std::to_string(e.rate);
  out += ",\"peak_dbfs\":";
  append_number(out, e.peak_dbfs, 2);
  out += ",\"clipped\":" + std::to_string(e.clipped);
  out += ",\"loudness_lufs\":";
  append_number(out, e.loudness_lufs, 2);
  out += ",\"notes_cut\":" + std::to_string(e.notes_cut);
  out += ",\"notes_lost\":" + std::to_string(e.notes_lost);
  out += ",\"banks\":[";
  for (size_t i = 0; i < e.banks.size(); ++i) {
    if (i > 0) out += ',';
    append_string(out, e.banks[i]);
  }
  out += "],\"cpu_seconds\":";
  append_number(out, e.cpu_seconds, 3);
  out += '}';
  return out;
}

bool manifest_field(const std::string& line, const std::string& key, std::string* value) {
  // The opening quote is part of the search text, so numbers and null are not found. Quotes inside
  // values are written with a backslash, so a message that quotes a key cannot match.
  const std::string quoted = "\"" + key + "\":\"";
  size_t at = line.find(quoted);
  // A line without its closing brace is refused even when the key is there, so a last line that
  // lost its end is passed over.
  if (at == std::string::npos || line.empty() || line.back() != '}') return false;
  at += quoted.size();
  value->clear();
  for (; at < line.size(); ++at) {
    char c = line[at];
    if (c == '"') return true;
    if (c != '\\') {
      *value += c;
      continue;
    }
    if (++at >= line.size()) return false;
    c = line[at];
    if (c == 'n') {
      *value += '\n';
    } else if (c == 't') {
      *value += '\t';
    } else if (c == 'u') {
      if (at + 4 >= line.size()) return false;
      unsigned code = 0;
      for (int i = 1; i <= 4; ++i) {
        const char h = line[at + static_cast<size_t>(i)];
        const int digit = h >= '0' && h <= '9'   ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        code = code * 16 + static_cast<unsigned>(digit);
      }
      // Only the control characters are written this way.
      if (code > 0x7F) return false;
      *value += static_cast<char>(code);
      at += 4;
    } else {
      *value += c;
    }
  }
  return false;
}

std::map<std::string, std::string> completed_songs(const std::string& path) {
  std::map<std::string, std::string> done;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    std::string input, output, status;
    if (!manifest_field(line, "input", &input) || !manifest_field(line, "status", &status) ||
        !manifest_field(line, "output", &output))
      continue;
    // The last line for an input decides: a song that was done once and failed in a later run no
    // longer counts as done.
    if (status == "ok" || status == "silent")
      done[input] = output;
    else
      done.erase(input);
  }
  return done;
}

std::vector<std::string> manifest_outputs(const std::string& path) {
  std::vector<std::string> outputs;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    std::string output;
    if (manifest_field(line, "output", &output) && !output.empty()) outputs.push_back(output);
  }
  return outputs;
}

bool ManifestWriter::open(const std::string& path) {
  path_ = path;
  // O_APPEND puts each write at the end of the file, so the lines of earlier runs stay.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

bool ManifestWriter::write(const ManifestEntry& entry) {
  if (fd_ < 0) return false;
  const std::string line = manifest_line(entry) + "\n";
  size_t done = 0;
  // write may take only part of the line, so the loop goes on from the bytes already accepted; a
  // signal that interrupts it before any byte is no failure.
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", path_.c_str(), std::strerror(errno));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

ManifestWriter::~ManifestWriter() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace ondalyre
