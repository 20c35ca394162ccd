#pragma once
// The listers of each archive kind, used by archive_from_stream. Each reads
// the stream from its current place and adds the entries it finds to the
// archive; it stops quietly at the first header it cannot read or understand.

#include "streams/archive.h"

namespace ondalyre {

void list_tar(Archive& archive, UrlStream* stream);
void list_zip(Archive& archive, UrlStream* stream);
void list_lzh(Archive& archive, UrlStream* stream);
void list_directory(Archive& archive, UrlStream* stream);
void list_mail(Archive& archive, UrlStream* stream);

// Helpers the listers share.
// Reads exactly n bytes; false when the stream ends first.
bool read_exact(UrlStream* stream, void* buffer, int n);
// Skips n bytes of the stream; false when it ends first (ARCHIVE_SEEKABLE
// streams seek, others read and drop).
bool skip_exact(Archive& archive, UrlStream* stream, long n);
// Copies up to n bytes of the stream into a new memory buffer of the archive
// (as they come, never allocating for n up front); the bytes copied.
long copy_to_buffer(Archive& archive, UrlStream* stream, long n, ChunkBuffer** buffer);
// Takes the entry's compsize bytes at the stream's place: an ARCHIVE_SEEKABLE
// archive notes their offset and skips them, others copy them into memory
// (a member cut short keeps the bytes that came as its compsize). False when
// the stream ends first.
bool take_entry_bytes(Archive& archive, UrlStream* stream, ArchiveEntry* entry);

}  // namespace ondalyre
