#pragma once
// Helpers for the archive tests: opening built archive bytes as an archive,
// reading a member whole, and running an installed tool.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "streams/archive.h"
#include "streams/stream_test_util.h"
#include "support/archive_builder.h"

namespace ondalyre::test {

// The archive over a memory copy of the bytes (seekable), or over a source
// that can only be read (sequential).
inline ArchivePtr archive_of(const Bytes& bytes, int kind, bool seekable = true) {
  std::string text(bytes.begin(), bytes.end());
  StreamPtr stream =
      seekable ? open_memory_stream(std::vector<unsigned char>(bytes.begin(), bytes.end()))
               : plain_source(text, 333);
  return archive_from_stream(std::move(stream), kind);
}

// A member's bytes, or "<null>" when it does not open.
inline std::string member_text(Archive* archive, int index) {
  StreamPtr member = open_archive_member_index(archive, index);
  if (!member) return "<null>";
  return read_all(member.get(), 4096);
}

inline std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// True when a program of that name is on the PATH.
inline bool have_tool(const char* tool) {
  const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Standard output of a shell command.
inline std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace ondalyre::test
