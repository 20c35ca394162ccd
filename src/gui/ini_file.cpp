/*
 * Keeps a profile as its raw lines and interprets them only on lookup, so no index has to follow
 * an insertion. load fills the lines through parse; get and set both find the section header first
 * and then scan for the key below it; save writes what text joins. load empties the profile before
 * it opens the file, so after a false result the object holds no lines and must not be saved over
 * the file.
 */
#include "gui/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace ondalyre {

namespace {

constexpr size_t npos = std::string::npos;

// The result points into the argument's characters, so it lives no longer than they do.
std::string_view trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == npos) return {};
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Folds only ASCII letters, whatever the locale; other bytes must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The name of a section header line, or nullopt.
std::optional<std::string_view> header_name(std::string_view line) {
  line = trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  // The first bracket closes the name and the rest of the line is ignored: "[a] x]" names "a".
  const size_t close = line.find(']');
  if (close == npos) return std::nullopt;
  return trim(line.substr(1, close - 1));
}

// Key and value of a "key=value" line.
bool split_key(std::string_view line, std::string_view* key, std::string_view* value) {
  // Only the first '=' splits, so "a=b=c" has the value "b=c".
  const size_t eq = line.find('=');
  if (eq == npos) return false;
  *key = trim(line.substr(0, eq));
  if (key->empty() || key->front() == ';') return false;
  *value = trim(line.substr(eq + 1));
  return true;
}

// A written value stays on its line.
std::string one_line(std::string_view value) {
  // A line break left in the value would be read back as a further line, perhaps as a header or
  // another key.
  const size_t end = value.find_first_of("\r\n");
  return std::string(value.substr(0, end));
}

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write() may take only part of the text, so the loop goes on from what was accepted. On
    // failure errno is left for save to report.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool IniFile::load(const std::string& path, std::string* error) {
  lines_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Only ENOENT counts as missing; a directory that may not be searched, for example, is an
    // error.
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return true;
    if (error) *error = std::strerror(errno);
    return false;
  }
  std::string text(MAX_FILE_SIZE, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) {
    if (error) *error = "read error";
    return false;
  }
  text.resize(static_cast<size_t>(in.gcount()));
  // A file of exactly the limit is accepted; peek tells it from one with a further byte.
  if (text.size() == MAX_FILE_SIZE && in.peek() != std::char_traits<char>::eof()) {
    if (error) *error = "larger than " + std::to_string(MAX_FILE_SIZE) + " bytes";
    return false;
  }
  parse(text);
  return true;
}

void IniFile::parse(std::string_view text) {
  lines_.clear();
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
    // Text after the last newline is still a line, but a final newline adds no empty one: "a\nb"
    // and "a\nb\n" both give two lines.
    if (end == npos) break;
    text.remove_prefix(end + 1);
  }
}

size_t IniFile::find_section(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::optional<std::string_view> name = header_name(lines_[i]);
    if (name && same_name(*name, section)) return i;
  }
  return npos;
}

size_t IniFile::find_key(size_t header, std::string_view key) const {
  for (size_t i = header + 1; i < lines_.size(); ++i) {
    // The next header ends the search, so a later section of the same name is never consulted.
    if (header_name(lines_[i])) return npos;
    std::string_view k, v;
    if (split_key(lines_[i], &k, &v) && same_name(k, key)) return i;
  }
  return npos;
}

std::optional<std::string> IniFile::get(std::string_view section, std::string_view key) const {
  const size_t header = find_section(section);
  if (header == npos) return std::nullopt;
  const size_t line = find_key(header, key);
  if (line == npos) return std::nullopt;
  std::string_view k, value;
  split_key(lines_[line], &k, &value);
  // Quotes go after trimming, so blanks inside them are kept; a lone quote mark stays.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  if (same_name(value, "INVALID PARAMETER")) return std::nullopt;
  return std::string(value);
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
  std::string line = std::string(key) + "=" + one_line(value);
  size_t header = find_section(section);
  if (header == npos) {
    if (!lines_.empty() && !trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(line));
    return;
  }
  const size_t at = find_key(header, key);
  if (at != npos) {
    lines_[at] = std::move(line);
    return;
  }
  // After the section's last non-blank line.
  size_t end = header + 1;
  while (end < lines_.size() && !header_name(lines_[end])) ++end;
  // Steps back over the blank lines before the next header. With "[A]", "x=1", "", "[B]", end is 3
  // and the key goes in at 2, keeping the gap.
  size_t insert = end;
  while (insert > header + 1 && trim(lines_[insert - 1]).empty()) --insert;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), std::move(line));
}

std::string IniFile::text() const {
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += '\n';
  }
  return out;
}

namespace {

// The file a path names once its symbolic links are followed (a link to a
// file not there yet names that file).
std::filesystem::path link_target(const std::filesystem::path& path) {
  // Bounds the walk, so links that form a circle cannot hang it.
  constexpr int kMaxLinks = 40;
  std::filesystem::path at = path;
  std::error_code ec;
  for (int i = 0; i < kMaxLinks && std::filesystem::is_symlink(at, ec); ++i) {
    const std::filesystem::path to = std::filesystem::read_symlink(at, ec);
    if (ec) break;
    // A relative link counts from the link's own directory, not the working directory.
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return at;
}

}  // namespace

bool IniFile::save(const std::string& path, std::string* error) const {
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  // The new file replaces the one a link names, not the link, and takes the
  // old file's permissions.
  const std::string target = link_target(path).string();
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  // A file the user made read-only stays as it is (also for root, whom
  // access() lets write anything).
  if (exists && S_ISREG(st.st_mode) &&
      (::access(target.c_str(), W_OK) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
    // access() may have succeeded here, leaving errno without a reason for fail to print.
    errno = EACCES;
    return fail("not writable");
  }
  // Being in the same directory keeps both names on one file system, which rename needs.
  const std::string temporary = target + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create");
  // The mode given to open is cut by the umask and ignored for a leftover temporary file, so the
  // old permissions are set explicitly.
  const bool moded = !exists || !S_ISREG(st.st_mode) || ::fchmod(fd, st.st_mode & 07777) == 0;
  const bool written = moded && write_all(fd, text());
  const int saved_errno = errno;
  // The data must reach the disk before the rename, or a crash could leave the name on an
  // incomplete file.
  const bool synced = written && ::fsync(fd) == 0;
  // close comes first in the condition so that the descriptor is released on every path; it may
  // change errno, hence the saved value.
  if (::close(fd) != 0 || !written || !synced) {
    if (!written) errno = saved_errno;
    const std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    if (error) *error = "cannot write: " + reason;
    return false;
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    // Taken before unlink, which may overwrite errno.
    const std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    if (error) *error = "cannot replace: " + reason;
    return false;
  }
  return true;
}

}  // namespace ondalyre
