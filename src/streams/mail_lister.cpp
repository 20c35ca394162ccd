// The mail lister: the parts of a mail folder, by their MIME headers and
// boundaries, or uuencoded and BinHex blocks in plain bodies. An attachment
// whose name is an archive is decoded and listed, and its members become
// members of the mail.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "streams/archive.h"
#include "streams/archive_listers.h"

namespace ondalyre {
namespace {

constexpr int kLineSize = 8192;
constexpr int kSearchLines = 1024;
// Deeper multiparts take the place of the innermost one: their parts are
// still found, the ends of the ones they replaced no longer are.
constexpr size_t kMaxBoundaries = 32;

// One line of at most kLineSize - 1 bytes (the rest of a longer line is
// dropped), without its CR LF or LF. False at the end of the stream.
bool read_line(UrlStream* stream, std::string* line) {
  char buffer[kLineSize];
  if (!stream_gets(stream, buffer, kLineSize)) return false;
  size_t length = std::strlen(buffer);
  const bool complete = length > 0 && buffer[length - 1] == '\n';
  if (!complete && length == kLineSize - 1) {
    int c;
    while ((c = stream_getc(stream)) != -1 && c != '\n') {
    }
  }
  if (length > 0 && buffer[length - 1] == '\n') --length;
  if (length > 0 && buffer[length - 1] == '\r') --length;
  line->assign(buffer, length);
  return true;
}

bool starts_with_nocase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

std::string trim_blanks(const std::string& text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  size_t end = text.size();
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(start, end - start);
}

// The value of a parameter `key=` in the text after the media type: quoted,
// or up to the next ";" or blank.
bool parameter(const std::string& params, const char* key, std::string* value) {
  size_t at = 0;
  while (at < params.size()) {
    size_t end = params.find(';', at);
    // A ";" inside quotes does not end the parameter.
    const size_t quote = params.find('"', at);
    if (quote != std::string::npos && quote < end) {
      const size_t close = params.find('"', quote + 1);
      end = close == std::string::npos ? std::string::npos : params.find(';', close);
    }
    const std::string item =
        trim_blanks(params.substr(at, end == std::string::npos ? end : end - at));
    if (starts_with_nocase(item, key)) {
      std::string v = item.substr(std::strlen(key));
      if (!v.empty() && v[0] == '"') {
        const size_t close = v.find('"', 1);
        v = v.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      }
      *value = v;
      return true;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

struct PartHeaders {
  bool multipart = false;
  std::string boundary;
  std::string name;       // from Content-Disposition filename=
  std::string type_name;  // from Content-Type name=
  std::string encoding;
};

void take_header(const std::string& header, PartHeaders* part) {
  const size_t colon = header.find(':');
  if (colon == std::string::npos) return;
  const std::string key = header.substr(0, colon);
  if (key.compare(0, 8, "Content-") != 0) return;
  const std::string word = key.substr(8);
  size_t start = colon + 1;
  while (start < header.size() && header[start] == ' ') ++start;
  const std::string value = header.substr(start);
  const size_t semicolon = value.find(';');
  const std::string media = trim_blanks(value.substr(0, semicolon));
  const std::string params = semicolon == std::string::npos ? "" : value.substr(semicolon + 1);
  if (word == "Type") {
    if (starts_with_nocase(media, "multipart/")) {
      part->multipart = true;
      parameter(params, "boundary=", &part->boundary);
    } else {
      parameter(params, "name=", &part->type_name);
    }
  } else if (word == "Disposition") {
    parameter(params, "filename=", &part->name);
  } else if (word == "Transfer-Encoding") {
    part->encoding = media;
  }
}

class MailLister {
 public:
  MailLister(Archive& archive, UrlStream* stream) : archive_(archive), stream_(stream) {}

  void run() {
    stream_rewind(stream_);
    if (stream_getc(stream_) == 0) {
      stream_seek(stream_, 128, SEEK_SET);
    } else {
      stream_seek(stream_, 0, SEEK_SET);
    }
    int part_number = 0;
    for (;;) {
      PartHeaders part;
      if (!read_headers(&part)) return;
      ++part_number;
      const long body_start = stream_tell(stream_);
      if (part.multipart && !part.boundary.empty()) {
        if (boundaries_.size() == kMaxBoundaries) boundaries_.pop_back();
        boundaries_.push_back(part.boundary);
      }
      long body_end = 0;
      bool closed = false;
      const bool more = find_body_end(&body_end, &closed);
      const long after = stream_tell(stream_);
      if (!part.multipart && body_end > body_start)
        add_part(part, part_number, body_start, body_end);
      stream_seek(stream_, after, SEEK_SET);
      if (closed && !boundaries_.empty()) boundaries_.pop_back();
      if (!more || boundaries_.empty()) return;
    }
  }

 private:
  // Reads one part's header lines; false when the stream has ended.
  bool read_headers(PartHeaders* part) {
    std::string header;
    std::string line;
    bool any = false;
    for (;;) {
      const long line_start = stream_tell(stream_);
      if (!read_line(stream_, &line)) {
        if (!header.empty()) take_header(header, part);
        return any;
      }
      any = true;
      const unsigned char first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
      if (first == ' ' || first == '\t') {
        for (char& c : line)
          if (c == '\t') c = ' ';
        header += line;
        if (header.size() > kLineSize - 1) header.resize(kLineSize - 1);
        continue;
      }
      if (!header.empty()) take_header(header, part);
      header.clear();
      if (std::isalpha(first)) {
        header = line;
        continue;
      }
      // An empty line ends the headers; any other line already belongs to
      // the body.
      if (!line.empty()) stream_seek(stream_, line_start, SEEK_SET);
      return true;
    }
  }

  // Moves past the part's body: to the line after the next delimiter of the
  // innermost boundary, or to the end. The body's end (before the line break
  // that leads to the delimiter) goes to *end; *closed tells that the
  // delimiter closed the multipart. False when the stream ended.
  bool find_body_end(long* end, bool* closed) {
    std::string line;
    long previous_end = stream_tell(stream_);
    for (;;) {
      const long line_start = stream_tell(stream_);
      if (!read_line(stream_, &line)) {
        *end = stream_tell(stream_);
        return false;
      }
      if (!boundaries_.empty()) {
        const std::string& boundary = boundaries_.back();
        if (line.size() >= boundary.size() + 2 && line[0] == '-' && line[1] == '-' &&
            line.compare(2, boundary.size(), boundary) == 0) {
          *end = line_start > previous_end ? previous_end : line_start;
          *closed = line.compare(2 + boundary.size(), 2, "--") == 0;
          return true;
        }
      }
      // The end of this line's text, before its line break.
      previous_end = line_start + static_cast<long>(line.size());
    }
  }

  // Finds where encoded data starts inside a plain body: a "begin " line
  // (uuencode) or a BinHex introduction followed by ":".
  int search_encoding(long start, long end, long* data_start, std::string* name) {
    stream_seek(stream_, start, SEEK_SET);
    std::string line;
    for (int i = 0; i < kSearchLines && stream_tell(stream_) < end; ++i) {
      if (!read_line(stream_, &line)) break;
      if (line.compare(0, 6, "begin ") == 0) {
        const size_t blank = line.find(' ', 6);
        if (blank != std::string::npos) *name = trim_blanks(line.substr(blank + 1));
        *data_start = stream_tell(stream_);
        return ARCHIVEC_UU;
      }
      if (line.compare(0, 10, "(This file") == 0 || line.compare(0, 13, "(Convert with") == 0) {
        for (long at = stream_tell(stream_); at < end; ++at) {
          const int c = stream_getc(stream_);
          if (c < 0) break;
          if (c == ':') {
            *data_start = at + 1;
            return ARCHIVEC_BINHEX;
          }
        }
        break;
      }
    }
    return ARCHIVEC_STORED;
  }

  void add_part(const PartHeaders& part, int number, long start, long end) {
    std::string name = !part.name.empty() ? part.name : part.type_name;
    int code = ARCHIVEC_STORED;
    if (part.encoding == "base64") {
      code = ARCHIVEC_BASE64;
    } else if (part.encoding == "quoted-printable") {
      code = ARCHIVEC_QP;
    } else {
      std::string begin_name;
      long data_start = start;
      code = search_encoding(start, end, &data_start, &begin_name);
      if (part.encoding == "X-uuencode" && code != ARCHIVEC_UU) code = ARCHIVEC_STORED;
      if (code == ARCHIVEC_UU && !begin_name.empty()) name = begin_name;
      start = data_start;
    }
    if (end <= start) return;
    if (name.empty()) name = "part" + std::to_string(number);

    const int kind = archive_kind_of_name(name.c_str());
    if (kind != ARCHIVE_NONE && kind != ARCHIVE_DIR && kind != ARCHIVE_MIME &&
        archive_.nesting == 0 && add_inner_archive(name, code, start, end, kind))
      return;
    ArchiveEntry* entry = archive_add_entry(archive_, name.c_str(), code);
    entry->source_kind = ARCHIVE_SOURCE_OFFSET;
    entry->offset = start;
    entry->compsize = end - start;
    entry->origsize = -1;
  }

  // Decodes the attachment into memory and lists it as an archive of its own;
  // its members become entries of the mail. False when it is no archive.
  bool add_inner_archive(const std::string& name, int code, long start, long end, int kind) {
    // The attachment read as a member: a temporary entry of this archive.
    ArchiveEntry probe{};
    probe.comptype = code;
    probe.source_kind = ARCHIVE_SOURCE_OFFSET;
    probe.offset = start;
    probe.compsize = end - start;
    probe.origsize = -1;
    probe.name = name.c_str();
    auto decoded = make_or_exit<ChunkBuffer>();
    {
      // The kept stream is not yet the archive's: read through this one.
      StreamPtr member = open_entry_stream(&archive_, &probe, stream_);
      if (!member) return false;
      unsigned char block[4096];
      int got;
      while ((got = stream_read(member.get(), block, sizeof block)) > 0)
        chunkbuf_append(*decoded, block, static_cast<size_t>(got));
    }
    StreamPtr memory = open_chunkbuf_stream(decoded.release(), true);
    if (!memory) return false;
    ArchivePtr inner =
        archive_from_stream(std::move(memory), kind, archive_.nesting + 1, name.c_str());
    if (!inner || inner->entries.empty()) return false;
    int index = 0;
    for (ArchiveEntry* e : inner->entries) {
      ArchiveEntry* entry = archive_add_entry(archive_, e->name, e->comptype);
      entry->source_kind = ARCHIVE_SOURCE_INNER;
      entry->inner = inner.get();
      entry->inner_index = index++;
      entry->compsize = e->compsize;
      entry->origsize = e->origsize;
    }
    archive_.inner_archives.push_back(std::move(inner));
    return true;
  }

  Archive& archive_;
  UrlStream* stream_;
  std::vector<std::string> boundaries_;
};

}  // namespace

void list_mail(Archive& archive, UrlStream* stream) { MailLister(archive, stream).run(); }

}  // namespace ondalyre
