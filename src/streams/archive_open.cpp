// Opening an archive by name or over a stream, its entries, and closing it.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/alloc.h"
#include "output/ctl_interface.h"
#include "streams/archive.h"
#include "streams/archive_listers.h"
#include "streams/gzip_header.h"
#include "streams/wildcard.h"

namespace ondalyre {

// Turns a name or an open stream into a listed Archive and finds entries in it. open_archive works
// out the kind, opens the stream and passes it to archive_from_stream, which unwraps gzip, sets
// the mode and runs the lister for that kind. The mode decides where member bytes live: a seekable
// archive keeps its stream and entries note offsets, while a sequential one has them copied into
// memory buffers it owns. Failures return null and give their reason through errno.
Archive::~Archive() {
  // Inner archives and members' memory go before the stream they came from.
  inner_archives.clear();
  buffers.clear();
  stream.reset();
}

// The entry and its name live in the archive's pool, so callers never free them. Fields not set
// here start as zero.
ArchiveEntry* archive_add_entry(Archive& archive, const char* name, int comptype) {
  auto* entry = static_cast<ArchiveEntry*>(pool_alloc(archive.pool, sizeof(ArchiveEntry)));
  std::memset(entry, 0, sizeof *entry);
  char* copy = pool_strdup(archive.pool, name);
  // Done before the name is folded into the index, so index and matcher both see forward slashes.
  for (char* c = copy; *c; ++c)
    if (*c == '\\') *c = '/';
  entry->name = copy;
  entry->comptype = comptype;
  // -1 means the size is not known; a lister that knows it fills it in.
  entry->compsize = entry->origsize = -1;
  // The size before push_back is the new entry's own index. emplace keeps an existing key, so of
  // duplicate names the first one listed stays in the index.
  archive.first_of_name.emplace(fold_member_name(copy), static_cast<int>(archive.entries.size()));
  archive.entries.push_back(entry);
  return entry;
}

bool read_exact(UrlStream* stream, void* buffer, int n) {
  return n <= 0 || stream_read_full(stream, buffer, n) == n;
}

bool skip_exact(Archive& archive, UrlStream* stream, long n) {
  if (n <= 0) return true;
  if (archive.mode == ARCHIVE_SEEKABLE && stream->has_seek) {
    // A seek may pass the end of a file; the next header read then fails.
    return stream_seek(stream, n, SEEK_CUR) != -1;
  }
  unsigned char scratch[4096];
  // Reads and drops in blocks: 10000 bytes go as 4096, 4096 and 1808.
  while (n > 0) {
    const int got =
        stream_read(stream, scratch, static_cast<int>(std::min<long>(n, sizeof scratch)));
    if (got <= 0) return false;
    n -= got;
  }
  return true;
}

// The size comes from the archive's headers and may be far larger than the data, so memory grows
// only with bytes that arrive.
long copy_to_buffer(Archive& archive, UrlStream* stream, long n, ChunkBuffer** buffer) {
  auto owned = make_or_exit<ChunkBuffer>();
  long copied = 0;
  unsigned char block[512];
  while (copied < n) {
    const int got =
        stream_read_full(stream, block, static_cast<int>(std::min<long>(n - copied, 512)));
    if (got <= 0) break;
    chunkbuf_append(*owned, block, static_cast<size_t>(got));
    copied += got;
  }
  *buffer = owned.get();
  // The buffer is handed over even when nothing was copied, so *buffer is always set. It stays
  // valid until the archive clears its buffers.
  archive.buffers.push_back(std::move(owned));
  return copied;
}

bool take_entry_bytes(Archive& archive, UrlStream* stream, ArchiveEntry* entry) {
  if (archive.mode == ARCHIVE_SEEKABLE) {
    entry->source_kind = ARCHIVE_SOURCE_OFFSET;
    // Noted before the skip, while the stream still stands at the member's first byte.
    entry->offset = stream_tell(stream);
    return skip_exact(archive, stream, entry->compsize);
  }
  entry->source_kind = ARCHIVE_SOURCE_MEMORY;
  const long copied = copy_to_buffer(archive, stream, entry->compsize, &entry->buffer);
  if (copied >= entry->compsize) return true;
  // With a compsize of 1000 and only 600 bytes left, the entry keeps 600 and the lister is told
  // that the stream ended.
  entry->compsize = copied;
  return false;
}

// Takes over the stream in every case: on failure it is freed on return. errno tells a wrong kind
// (EINVAL), a non-directory (ENOTDIR) or damaged data (EILSEQ).
ArchivePtr archive_from_stream(StreamPtr stream, int kind, int nesting, const char* name) {
  if (!stream) return nullptr;
  if (kind == ARCHIVE_TGZ) {
    if (skip_gzip_header(stream.get()) != GZIP_DEFLATE_CODE) {
      errno = EINVAL;
      return nullptr;
    }
    stream = open_inflate_stream(stream.release(), -1, true);
    if (!stream) return nullptr;
    inflate_stream_verify_gzip_trailer(stream.get());
    // From here on the data is a plain tar, and the archive records that kind instead of
    // ARCHIVE_TGZ.
    kind = ARCHIVE_TAR;
  } else if (kind == ARCHIVE_DIR) {
    if (stream->type != URL_DIR) {
      errno = ENOTDIR;
      return nullptr;
    }
  } else if (kind == ARCHIVE_MIME) {
    // Mail is listed from a seekable stream, so input that cannot seek is put behind a cache.
    if (!stream->has_seek) stream = open_cache_stream(stream.release(), true);
    if (!stream) return nullptr;
  } else if (kind < ARCHIVE_TAR || kind > ARCHIVE_MIME) {
    errno = EINVAL;
    return nullptr;
  }

  auto archive = make_or_exit<Archive>();
  archive->kind = kind;
  archive->nesting = nesting;
  // The mode must be set before the lister runs, because skip_exact and take_entry_bytes choose
  // their way by it.
  if (kind == ARCHIVE_DIR) {
    archive->mode = ARCHIVE_DIRECTORY;
  } else if (stream->has_seek) {
    archive->mode = ARCHIVE_SEEKABLE;
    stream_rewind(stream.get());
  } else {
    archive->mode = ARCHIVE_SEQUENTIAL;
  }
  switch (kind) {
    case ARCHIVE_TAR:
      list_tar(*archive, stream.get());
      break;
    case ARCHIVE_ZIP:
      list_zip(*archive, stream.get());
      break;
    case ARCHIVE_LZH:
      list_lzh(*archive, stream.get());
      break;
    case ARCHIVE_DIR:
      list_directory(*archive, stream.get());
      break;
    default:
      list_mail(*archive, stream.get());
      break;
  }
  // The listing may stop before the end of the data (a tar's end blocks):
  // compressed data is read to its end and checked all the same.
  if (const char* damage = stream_finish(stream.get())) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: %s", name ? name : "archive", damage);
    errno = EILSEQ;
    return nullptr;
  }
  // Entries with offsets read from this stream later. In the other modes it is closed on return.
  if (archive->mode == ARCHIVE_SEEKABLE) archive->stream = std::move(stream);
  return archive;
}

ArchivePtr open_archive(const char* name) {
  const int kind = archive_kind_of_name(name);
  if (kind == ARCHIVE_NONE) {
    errno = EINVAL;
    return nullptr;
  }
  const char* open_name = name;
  // The prefix only marks the kind: "mail:box" opens "box", while messages still show the full
  // name.
  if (kind == ARCHIVE_MIME &&
      (strncasecmp(name, "mail:", 5) == 0 || strncasecmp(name, "mime:", 5) == 0))
    open_name += 5;
  errno = 0;
  StreamPtr stream = stream_open(open_name);
  if (!stream) {
    if (errno == 0) errno = ENOENT;
    return nullptr;
  }
  const size_t length = std::strlen(open_name);
  // Only mail is unwrapped here; a gzipped tar is unwrapped in archive_from_stream.
  if (kind == ARCHIVE_MIME && length > 3 && strcasecmp(open_name + length - 3, ".gz") == 0) {
    if (!stream->has_seek) stream = open_cache_stream(stream.release(), true);
    if (skip_gzip_header(stream.get()) == GZIP_DEFLATE_CODE) {
      cache_stream_disable(stream.get());
      stream = open_inflate_stream(stream.release(), -1, true);
      inflate_stream_verify_gzip_trailer(stream.get());
    } else {
      // Not gzip after all: the header check has used up bytes, so go back to the start and list
      // the data as it is.
      stream_rewind(stream.get());
    }
    if (!stream) return nullptr;
  }
  ArchivePtr archive = archive_from_stream(std::move(stream), kind, 0, name);
  if (!archive && errno == 0) errno = EINVAL;
  return archive;
}

// An index of -1 gives null, so a failed archive_find_member can be passed straight on.
ArchiveEntry* archive_entry(Archive* archive, int index) {
  if (!archive || index < 0 || static_cast<size_t>(index) >= archive->entries.size())
    return nullptr;
  return archive->entries[static_cast<size_t>(index)];
}

int archive_find_member(Archive* archive, const char* pattern) {
  if (!archive) return -1;
  // An empty pattern, as in "a.zip#", means the first member.
  if (!pattern || !*pattern) return archive->entries.empty() ? -1 : 0;
  // A pattern without wildcards names one text: the first entry of that
  // name comes from the index, checked by the matcher. Anything else (and a
  // name the index does not know) walks the entries.
  std::string text;
  if (wildcard_literal(pattern, &text)) {
    const auto found = archive->first_of_name.find(fold_member_name(text.c_str()));
    ArchiveEntry* entry =
        found == archive->first_of_name.end() ? nullptr : archive_entry(archive, found->second);
    // If the matcher refuses the indexed entry, the walk below may still find a later one.
    if (entry && wildcard_match(pattern, entry->name, true) == WILDCARD_MATCH) return found->second;
  }
  // Goes in listing order, so a pattern that fits several members gives the first.
  for (size_t index = 0; index < archive->entries.size(); ++index)
    if (wildcard_match(pattern, archive->entries[index]->name, true) == WILDCARD_MATCH)
      return static_cast<int>(index);
  return -1;
}

const char* archive_compression_name(int comptype) {
  switch (comptype) {
    case ARCHIVEC_TOKENIZE:
      return "tokenize";
    case ARCHIVEC_STORED:
      return "stored";
    case ARCHIVEC_DEFLATE:
      return "deflate";
    case ARCHIVEC_SHRINK:
      return "shrink";
    case ARCHIVEC_REDUCE1:
    case ARCHIVEC_REDUCE1 + 1:
    case ARCHIVEC_REDUCE1 + 2:
    case ARCHIVEC_REDUCE1 + 3:
      return "reduce";
    case ARCHIVEC_UU:
      return "uuencode";
    case ARCHIVEC_BASE64:
      return "base64";
    case ARCHIVEC_QP:
      return "quoted-printable";
    case ARCHIVEC_BINHEX:
      return "BinHex";
    default:
      break;
  }
  // The same bounds, 4 and 12, are used in archive_member.cpp to pick decoders; keep them in step.
  // The second one also keeps the index inside LZH_METHOD_IDS.
  if (comptype >= ARCHIVEC_IMPLODE && comptype < ARCHIVEC_IMPLODE + 4) return "implode";
  if (comptype >= ARCHIVEC_LZH && comptype < ARCHIVEC_LZH + 12)
    return LZH_METHOD_IDS[comptype - ARCHIVEC_LZH];
  return "unknown";
}

}  // namespace ondalyre
