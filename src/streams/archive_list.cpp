// The archive list, and the expansion of names through it.
#include "streams/archive_list.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/alloc.h"
#include "streams/gzip_header.h"
#include "streams/wildcard.h"

namespace ondalyre {
namespace {

// Keeps one process-wide list of opened archives and turns names into member names through it.
// archive_list_add opens an archive once and records it even when that failed, so later adds
// return the stored error instead of trying again. expand_file_names first adds all its names,
// then walks them a second time, because expand_one reads entries only from nodes already in the
// list. Standard input takes its own path: add_stdin either lists it as the archive "-" or keeps
// the cached stream in the node.
constexpr int kMaxExpandDepth = 8;

// The functions below the public ones run with `lock` held; none of them
// takes it again (opening and listing an archive never comes back here).
struct ArchiveListState {
  std::mutex lock;
  // Nodes are held by pointer, so an ArchiveListNode* stays valid while the vector grows.
  // archive_list_add relies on this when it calls itself and then still uses the node it added.
  std::vector<std::unique_ptr<ArchiveListNode>> nodes;  // oldest first
};

ArchiveListState& list_state() {
  static ArchiveListState state;
  return state;
}

ArchiveListNode* find_node(const std::string& name) {
  auto& nodes = list_state().nodes;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    if ((*it)->name == name) return it->get();
  return nullptr;
}

// The archive part of a name: before the "#" of a member name, or the whole
// name when it is an archive; empty when it is neither.
std::string archive_part(const char* name, std::string* pattern) {
  std::string archive;
  if (split_archive_member_name(name, &archive, pattern)) return archive;
  pattern->clear();
  if (archive_kind_of_name(name) != ARCHIVE_NONE) return name;
  return {};
}

// Kind of an archive by its first bytes: tar, ZIP, LZH or gzip.
int kind_of_content(const unsigned char* head, int size) {
  // The tar magic is five bytes at offset 257, hence at least 262 bytes. A negative size from a
  // failed read fails each of these tests and gives ARCHIVE_NONE.
  if (size >= 262 && std::memcmp(head + 257, "ustar", 5) == 0) return ARCHIVE_TAR;
  if (size >= 4 && std::memcmp(head, "PK\3\4", 4) == 0) return ARCHIVE_ZIP;
  // An LZH header has its method id in bytes 2 to 6, for example "-lh5-".
  if (size >= 7 && head[2] == '-' && head[3] == 'l' && head[6] == '-') return ARCHIVE_LZH;
  // This proves only gzip with deflate, not that a tar is inside; add_stdin asks gzip_holds_tar
  // about that.
  if (size >= 3 && head[0] == 0x1F && head[1] == 0x8B && head[2] == 8) return ARCHIVE_TGZ;
  return ARCHIVE_NONE;
}

// True when the gzip data at the stream's start holds a tar archive.
bool gzip_holds_tar(UrlStream* stream) {
  bool tar = false;
  if (skip_gzip_header(stream) == GZIP_DEFLATE_CODE) {
    // The inflater does not own the stream, so the caller's stream outlives it and can be rewound
    // below.
    if (StreamPtr inflated = open_inflate_stream(stream, -1, false)) {
      unsigned char head[512];
      tar = kind_of_content(head, stream_read_full(inflated.get(), head, 512)) == ARCHIVE_TAR;
    }
  }
  stream_rewind(stream);
  return tar;
}

// Standard input, looked at once: an archive goes into the list as "-";
// anything else is kept for the first open of "-".
void add_stdin() {
  if (find_node("-")) return;
  StreamPtr input = stream_open("-");
  if (!input) return;
  StreamPtr cache = open_cache_stream(input.release(), true);
  if (!cache) return;
  unsigned char head[512];
  const int got = stream_read_full(cache.get(), head, sizeof head);
  stream_rewind(cache.get());
  int kind = kind_of_content(head, got);
  if (kind == ARCHIVE_TGZ && !gzip_holds_tar(cache.get())) kind = ARCHIVE_NONE;
  auto node = make_or_exit<ArchiveListNode>();
  node->name.assign(1, '-');
  if (kind == ARCHIVE_NONE) {
    cache_stream_disable(cache.get());
    node->pending_stdin = std::move(cache);
  } else if (!(node->archive = archive_from_stream(std::move(cache), kind, 0, "(stdin)"))) {
    node->error = errno ? errno : ENOENT;
  }
  list_state().nodes.push_back(std::move(node));
}

// One name per member of the archive that matches the pattern, or `name`
// itself when none does (the player says why it cannot play it). Files of a
// directory are names as they stand: they are never split at a "#" again.
void expand_archive(const std::string& name, const std::string& archive_name, Archive* archive,
                    const std::string& pattern, std::vector<std::string>& out, int depth) {
  const size_t before = out.size();
  for (ArchiveEntry* entry : archive->entries) {
    if (!pattern.empty() && wildcard_match(pattern.c_str(), entry->name, true) != WILDCARD_MATCH)
      continue;
    if (archive->mode == ARCHIVE_DIRECTORY) {
      const std::string path = entry->path;
      const ArchiveListNode* inner =
          archive_kind_of_file_name(path.c_str()) != ARCHIVE_NONE ? find_node(path) : nullptr;
      if (depth < kMaxExpandDepth && inner && inner->archive)
        expand_archive(path, path, inner->archive.get(), {}, out, depth + 1);
      else
        out.push_back(path);
    } else {
      out.push_back(archive_name + "#" + wildcard_escape(entry->name));
    }
  }
  if (out.size() == before) out.push_back(name);
}

void expand_one(const std::string& name, std::vector<std::string>& out, int depth) {
  std::string pattern;
  const std::string archive_name = archive_part(name.c_str(), &pattern);
  ArchiveListNode* node = archive_name.empty() ? nullptr : find_node(archive_name);
  if (!node || !node->archive) {
    out.push_back(name);
    return;
  }
  expand_archive(name, archive_name, node->archive.get(), pattern, out, depth);
}

// Adds the archive of exactly this name, and the archives among the files
// of a directory.
int add_archive(const std::string& archive_name) {
  if (ArchiveListNode* node = find_node(archive_name)) return node->error;
  auto node = make_or_exit<ArchiveListNode>();
  node->name = archive_name;
  errno = 0;
  node->archive = open_archive(archive_name.c_str());
  if (!node->archive) node->error = errno ? errno : ENOENT;
  ArchiveListNode* added = node.get();
  list_state().nodes.push_back(std::move(node));
  if (added->archive && added->archive->mode == ARCHIVE_DIRECTORY) {
    for (ArchiveEntry* entry : added->archive->entries) {
      const int kind = archive_kind_of_file_name(entry->path);
      if (kind != ARCHIVE_NONE && kind != ARCHIVE_DIR) add_archive(entry->path);
    }
  }
  return added->error;
}

int add_name(const char* name) {
  if (!name) return 0;
  std::string pattern;
  const std::string archive_name = archive_part(name, &pattern);
  return archive_name.empty() ? 0 : add_archive(archive_name);
}

void add_names(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name == "-")
      add_stdin();
    else
      add_name(name.c_str());
  }
}

}  // namespace

int archive_list_add(const char* name) {
  std::lock_guard hold(list_state().lock);
  return add_name(name);
}

void archive_list_add_names(const std::vector<std::string>& names) {
  std::lock_guard hold(list_state().lock);
  add_names(names);
}

ArchiveListNode* archive_list_find(const char* name, int* member_index) {
  std::lock_guard hold(list_state().lock);
  if (member_index) *member_index = -1;
  std::string pattern;
  const std::string archive_name = archive_part(name ? name : "", &pattern);
  ArchiveListNode* node = archive_name.empty() ? nullptr : find_node(archive_name);
  if (node && member_index && node->archive)
    *member_index = archive_find_member(node->archive.get(), pattern.c_str());
  return node;
}

ArchiveListNode* archive_list_node(const char* archive_name) {
  std::lock_guard hold(list_state().lock);
  return find_node(archive_name ? archive_name : "");
}

StreamPtr archive_list_take_pending_stdin() {
  std::lock_guard hold(list_state().lock);
  ArchiveListNode* node = find_node("-");
  return node ? std::move(node->pending_stdin) : nullptr;
}

void free_archive_list() {
  std::lock_guard hold(list_state().lock);
  auto& nodes = list_state().nodes;
  // Newest first: inner archives of directories go before their directory.
  while (!nodes.empty()) nodes.pop_back();
}

std::vector<std::string> expand_file_names(const std::vector<std::string>& names) {
  std::lock_guard hold(list_state().lock);
  add_names(names);
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (name == "-") {
      ArchiveListNode* node = find_node("-");
      if (node && node->archive) {
        const size_t before = out.size();
        for (ArchiveEntry* e : node->archive->entries)
          out.push_back("-#" + wildcard_escape(e->name));
        if (out.size() == before) out.push_back(name);
        continue;
      }
      out.push_back(name);
      continue;
    }
    expand_one(name, out, 0);
  }
  return out;
}

}  // namespace ondalyre
