#pragma once
// Archives: tar (plain or gzip-compressed), ZIP, LZH, directories and mail
// folders, listed once when opened and read a member at a time.
//
// An Archive owns the stream it was listed from (kept open when it can seek,
// so that members are found again by offset), a pool that holds its entries
// and their names, the memory copies of members read while listing a stream
// that cannot seek, and the inner archives of attachments that are archives
// themselves (each with its memory copy of the attachment). Member names use "/" between
// directories.
//
// A member opens as a stream of type URL_ARCHIVE_MEMBER that decodes the
// member; it borrows the archive, which must outlive it (archives in the
// process-wide list live until exit). Listing never trusts a declared size:
// nothing is allocated for a size before its bytes have come, and a header
// that cannot be read or understood ends the listing with the entries found
// so far.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/chunk_buffer.h"
#include "core/mem_pool.h"
#include "streams/url_stream.h"

namespace ondalyre {

// Archive kinds, found from the name.
enum : int {
  ARCHIVE_NONE = -1,
  ARCHIVE_TAR = 0,
  ARCHIVE_TGZ = 1,
  ARCHIVE_ZIP = 2,
  ARCHIVE_LZH = 3,
  ARCHIVE_DIR = 4,
  ARCHIVE_MIME = 5,
};

// Compression codes of entries.
enum : int {
  ARCHIVEC_TOKENIZE = -1,  // ZIP method 7
  ARCHIVEC_STORED = 0,
  ARCHIVEC_DEFLATE = 4,   // ZIP method 8, tar members kept in memory
  ARCHIVEC_SHRINK = 5,    // ZIP method 1
  ARCHIVEC_REDUCE1 = 6,   // ZIP methods 2 to 5: 6..9
  ARCHIVEC_IMPLODE = 11,  // ZIP method 6: 11..14, variant = code - 11
  ARCHIVEC_LZH = 16,      // 16 + index in lzh_method_names()
  ARCHIVEC_UU = 28,
  ARCHIVEC_BASE64 = 29,
  ARCHIVEC_QP = 30,
  ARCHIVEC_BINHEX = 31,
};

// Implode variants: literal tree or not, 8 KB or 4 KB window.
enum : int {
  IMPLODE_LIT_8K = 0,
  IMPLODE_LIT_4K = 1,
  IMPLODE_NOLIT_8K = 2,
  IMPLODE_NOLIT_4K = 3,
};

// LZH method ids in code order: ARCHIVEC_LZH + index.
inline constexpr const char* LZH_METHOD_IDS[12] = {"-lh0-", "-lh1-", "-lh2-", "-lh3-",
                                                   "-lh4-", "-lh5-", "-lzs-", "-lz5-",
                                                   "-lz4-", "-lhd-", "-lh6-", "-lh7-"};
inline constexpr int LZH_LH0 = 0;
inline constexpr int LZH_LH1 = 1;
inline constexpr int LZH_LH2 = 2;
inline constexpr int LZH_LH3 = 3;
inline constexpr int LZH_LH4 = 4;
inline constexpr int LZH_LH5 = 5;
inline constexpr int LZH_LZS = 6;
inline constexpr int LZH_LZ5 = 7;
inline constexpr int LZH_LZ4 = 8;
inline constexpr int LZH_LHD = 9;
inline constexpr int LZH_LH6 = 10;
inline constexpr int LZH_LH7 = 11;

// Where an entry's bytes are.
enum : int {
  ARCHIVE_SOURCE_MEMORY = 0,  // a ChunkBuffer filled while listing
  ARCHIVE_SOURCE_OFFSET = 1,  // an offset of the kept archive stream
  ARCHIVE_SOURCE_PATH = 2,    // a file of its own (directory member)
  ARCHIVE_SOURCE_INNER = 3,   // a member of an archive inside an attachment
};

struct Archive;

// One member. Entries and their texts live in the archive's pool.
struct ArchiveEntry {
  int comptype;
  int source_kind;
  long compsize;        // stored bytes, -1 when unknown
  long origsize;        // unpacked bytes, -1 when unknown
  ChunkBuffer* buffer;  // ARCHIVE_SOURCE_MEMORY
  long offset;          // ARCHIVE_SOURCE_OFFSET
  const char* path;     // ARCHIVE_SOURCE_PATH
  Archive* inner;       // ARCHIVE_SOURCE_INNER: the inner archive
  int inner_index;      //   and the member's index there
  const char* name;
};

// Modes.
enum : int {
  ARCHIVE_SEQUENTIAL = 0,  // members were copied into memory while listing
  ARCHIVE_SEEKABLE = 1,    // members are found again by offset
  ARCHIVE_DIRECTORY = 2,
};

struct Archive {
  Archive() = default;
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  int kind = ARCHIVE_NONE;
  int mode = ARCHIVE_SEQUENTIAL;
  StreamPtr stream;  // kept for ARCHIVE_SEEKABLE
  // The member stream that last moved the kept stream (members of one
  // archive may be open together; each seeks back to its place).
  const void* stream_user = nullptr;
  MemPool pool;
  // The entries in order, and the first index of each name with its case
  // folded: member lookups by exact name take no walk along the entries.
  std::vector<ArchiveEntry*> entries;
  std::unordered_map<std::string, int> first_of_name;
  std::vector<std::unique_ptr<ChunkBuffer>> buffers;
  std::vector<std::unique_ptr<Archive>> inner_archives;
  int nesting = 0;  // 0 for an archive opened by name
};
using ArchivePtr = std::unique_ptr<Archive>;

// Kind of a name (ARCHIVE_NONE for none): by extension at the end of the
// name or just before a "#", by a "mail:"/"mime:" prefix, by a trailing "/"
// or the directory module.
int archive_kind_of_name(const char* name);
// Kind of a file by the end of its whole name alone: a file listed in a
// directory is never an archive#member name, whatever "#" it holds.
int archive_kind_of_file_name(const char* name);

// Splits "archive#member": the archive part and the member pattern. False
// when the name is no archive member form (no "#" after an archive name).
bool split_archive_member_name(const char* name, std::string* archive, std::string* member);

// Opens and lists the archive a name names; null when it is none or cannot be
// opened (errno tells why).
ArchivePtr open_archive(const char* name);

// Lists an opened stream as an archive of the kind; the archive owns the
// stream. Null when the stream is not of that kind, or (EILSEQ, after a
// message with `name`) when its data is damaged: a gzip-compressed tar whose
// trailer does not match, also past the tar's last member.
ArchivePtr archive_from_stream(StreamPtr stream, int kind, int nesting = 0,
                               const char* name = nullptr);

// The entry at an index, or null.
ArchiveEntry* archive_entry(Archive* archive, int index);
// Index of the first entry whose name matches the pattern (case ignored; an
// empty pattern is the first entry), -1 when none does.
int archive_find_member(Archive* archive, const char* pattern);

// A member as a stream, or null: ENOENT when there is no such member, ENOTSUP
// (with a message) for a compression that is not read.
StreamPtr open_archive_member_index(Archive* archive, int index);
StreamPtr open_archive_member_name(Archive* archive, const char* pattern);

// An entry as a member stream whose raw bytes (source kind
// ARCHIVE_SOURCE_OFFSET) come from `raw` instead of the kept stream; used
// while listing, before the archive keeps its stream.
StreamPtr open_entry_stream(Archive* archive, ArchiveEntry* entry, UrlStream* raw);

// Name of a compression code for messages ("shrink", "-lh7-", ...).
const char* archive_compression_name(int comptype);

// Adds an entry at the end of the archive's entries; the name is copied with
// every "\\" turned into "/".
ArchiveEntry* archive_add_entry(Archive& archive, const char* name, int comptype);

}  // namespace ondalyre
