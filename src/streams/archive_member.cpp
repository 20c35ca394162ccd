// Type 98: one archive member, decoded as it is read. Raw member bytes come
// from the member's memory copy, from the kept archive stream at the member's
// offset, never past the stored size.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/alloc.h"
#include "output/ctl_interface.h"
#include "streams/archive.h"
#include "streams/explode_decoder.h"
#include "streams/inflate_decoder.h"
#include "streams/lzh_decoder.h"

namespace ondalyre {
namespace {

// Guards the kept streams of archives and their stream_user: members of one
// archive may be read on several threads at once (archives in the list are
// shared by every synthesizer). Held for one seek and read of a block.
std::mutex& kept_stream_lock() {
  static std::mutex lock;
  return lock;
}

// The member's stored bytes, read a block at a time; the bytes of the block
// not yet taken are the getc window. Members of one archive may be open
// together: each one seeks the shared stream back to its own place when
// another moved it. A memory copy is read through a stream of its own.
class RawMember final : public UrlStream {
 public:
  // A member in memory gets its own stream over the buffer, already at its start. Any other
  // borrows the archive's shared stream and notes its offset, so the archive must outlive this
  // object.
  RawMember(Archive* archive, ArchiveEntry* entry, UrlStream* shared)
      : UrlStream(URL_ARCHIVE_MEMBER), archive_(archive), left_(entry->compsize) {
    if (entry->source_kind == ARCHIVE_SOURCE_MEMORY) {
      own_ = open_chunkbuf_stream(entry->buffer, false);
      source_ = own_.get();
      positioned_ = true;
    } else {
      source_ = shared;
      place_ = entry->offset;
    }
    window_next = window_end = block_.data();
    has_getc = true;
  }

  ~RawMember() override {
    if (own_) return;
    std::lock_guard hold(kept_stream_lock());
    if (archive_->stream_user == this) archive_->stream_user = nullptr;
  }

  int read(void* to, int n) override {
    if (window_next == window_end) {
      // With the window empty, a request of a full block or more goes straight to the caller's
      // memory and saves a copy.
      if (static_cast<size_t>(n) >= block_.size()) return take(to, n);
      if (!refill()) return failed_ ? -1 : 0;
    }
    // May return less than asked: with 30 bytes left in the window, a request for 100 gets 30 and
    // the next call refills.
    const int count = static_cast<int>(std::min<long>(n, window_end - window_next));
    std::memcpy(to, window_next, static_cast<size_t>(count));
    window_next += count;
    return count;
  }

  int getc() override {
    if (window_next == window_end && !refill()) return -1;
    return *window_next++;
  }

 private:
  // Up to n stored bytes straight from the source.
  int take(void* to, int n) {
    if (left_ == 0 || !source_) return 0;
    if (left_ > 0 && n > left_) n = static_cast<int>(left_);
    std::unique_lock<std::mutex> hold;
    if (!own_) {
      hold = std::unique_lock(kept_stream_lock());
      if (!positioned_ || archive_->stream_user != this) {
        if (stream_seek(source_, place_, SEEK_SET) == -1) return -1;
        positioned_ = true;
        archive_->stream_user = this;
      }
    }
    const int got = stream_read(source_, to, n);
    if (got > 0) {
      if (left_ > 0) left_ -= got;
      place_ += got;
    }
    return got;
  }

  bool refill() {
    const int got = take(block_.data(), static_cast<int>(block_.size()));
    // Kept apart from the end of data, since both leave the window empty; read() turns it into -1
    // or 0.
    failed_ = got < 0;
    window_next = block_.data();
    window_end = block_.data() + std::max(got, 0);
    return got > 0;
  }

  Archive* archive_;
  StreamPtr own_;
  UrlStream* source_ = nullptr;
  long left_;  // -1: to the end of the source
  long place_ = 0;
  bool positioned_ = false;
  bool failed_ = false;
  std::array<unsigned char, 4096> block_{};
};

class MemberStream final : public UrlStream {
 public:
  explicit MemberStream(StreamPtr raw) : UrlStream(URL_ARCHIVE_MEMBER), raw_(std::move(raw)) {
    has_tell = true;
  }

  bool start(const ArchiveEntry& entry) {
    // Captures the raw stream's address, not this object; raw_ keeps that stream alive as long as
    // the decoders.
    auto input = [raw = raw_.get()](unsigned char* buffer, int n) {
      return stream_read(raw, buffer, n);
    };
    const int code = entry.comptype;
    // These methods hold the bytes as they are. No decoder is made, and read() then falls through
    // to the raw stream.
    if (code == ARCHIVEC_STORED || code == ARCHIVEC_LZH + LZH_LH0 ||
        code == ARCHIVEC_LZH + LZH_LZ4) {
      return true;
    }
    if (code == ARCHIVEC_DEFLATE) {
      inflate_ = InflateDecoder::create(input);
      return inflate_ != nullptr;
    }
    if (code >= ARCHIVEC_IMPLODE && code < ARCHIVEC_IMPLODE + 4) {
      explode_ = ExplodeDecoder::create(input, code - ARCHIVEC_IMPLODE, entry.origsize);
      return explode_ != nullptr;
    }
    if (code >= ARCHIVEC_LZH && code < ARCHIVEC_LZH + 12) {
      // Codes of a family are its base plus the method number, so ARCHIVEC_LZH + 5 selects method
      // 5.
      lzh_ = LzhDecoder::create(input, code - ARCHIVEC_LZH, entry.origsize);
      return lzh_ != nullptr;
    }
    switch (code) {
      case ARCHIVEC_UU:
        // The text decoders are told not to own the raw stream, because raw_ already does and it
        // would be freed twice.
        text_ = open_uudecode_stream(raw_.get(), false);
        break;
      case ARCHIVEC_BASE64:
        text_ = open_base64_stream(raw_.get(), false);
        break;
      case ARCHIVEC_QP:
        text_ = open_qp_stream(raw_.get(), false);
        break;
      case ARCHIVEC_BINHEX:
        text_ = open_binhex_stream(raw_.get(), false);
        break;
      default:
        return false;
    }
    return text_ != nullptr;
  }

  int read(void* to, int n) override {
    auto* out = static_cast<unsigned char*>(to);
    int got;
    if (inflate_)
      got = inflate_->read(out, n);
    else if (explode_)
      got = explode_->read(out, n);
    else if (lzh_)
      got = lzh_->read(out, n);
    else if (text_)
      got = stream_read(text_.get(), out, n);
    else
      got = stream_read(raw_.get(), out, n);
    // Counts decoded bytes, so tell() gives the place in the member's contents and not in its
    // stored form.
    if (got > 0) delivered_ += got;
    return got;
  }

  long tell() override { return delivered_; }

 private:
  // Must stay declared above the decoders: members are destroyed in reverse order.
  StreamPtr raw_;
  // Decoders go before the raw stream they read.
  std::unique_ptr<InflateDecoder> inflate_;
  std::unique_ptr<ExplodeDecoder> explode_;
  std::unique_ptr<LzhDecoder> lzh_;
  StreamPtr text_;
  long delivered_ = 0;
};

// Has to agree with MemberStream::start. A code accepted here but unknown there still fails with
// ENOTSUP, but without the message that names the compression.
bool readable(int code) {
  if (code == ARCHIVEC_STORED || code == ARCHIVEC_DEFLATE) return true;
  if (code >= ARCHIVEC_IMPLODE && code < ARCHIVEC_IMPLODE + 4) return true;
  if (code >= ARCHIVEC_UU && code <= ARCHIVEC_BINHEX) return true;
  if (code >= ARCHIVEC_LZH && code < ARCHIVEC_LZH + 12) {
    const int method = code - ARCHIVEC_LZH;
    return method == LZH_LH0 || method == LZH_LZ4 || LzhDecoder::supports(method);
  }
  return false;
}

}  // namespace

StreamPtr open_entry_stream(Archive* archive, ArchiveEntry* entry, UrlStream* raw) {
  if (!archive || !entry) {
    errno = ENOENT;
    return nullptr;
  }
  switch (entry->source_kind) {
    case ARCHIVE_SOURCE_PATH: {
      StreamPtr file = stream_open(entry->path);
      // A compsize of -1 means the size is unknown, and the file is then read without a limit.
      if (file && entry->compsize >= 0) stream_set_limit(file.get(), entry->compsize);
      return file;
    }
    case ARCHIVE_SOURCE_INNER:
      // The inner archive supplies its own stream, so the raw argument plays no part here.
      return open_archive_member_index(entry->inner, entry->inner_index);
    default:
      break;
  }
  if (!readable(entry->comptype)) {
    message(MSG_ERROR, LEVEL_NORMAL, "%s: %s compression is not supported", entry->name,
            archive_compression_name(entry->comptype));
    errno = ENOTSUP;
    return nullptr;
  }
  // Only a size known to be 0 is refused; -1 goes on and reads to the end of the source.
  if (entry->compsize == 0) {
    errno = ENODATA;
    return nullptr;
  }
  if (entry->source_kind == ARCHIVE_SOURCE_OFFSET && !raw) {
    errno = EBADF;
    return nullptr;
  }
  // The raw reader passes straight into the MemberStream, so a failed start() below frees both.
  auto member =
      make_or_exit<MemberStream>(StreamPtr(make_or_exit<RawMember>(archive, entry, raw).release()));
  if (!member->start(*entry)) {
    errno = ENOTSUP;
    return nullptr;
  }
  return StreamPtr(member.release());
}

StreamPtr open_archive_member_index(Archive* archive, int index) {
  ArchiveEntry* entry = archive_entry(archive, index);
  if (!entry) {
    errno = ENOENT;
    return nullptr;
  }
  // The stream is null unless the archive is seekable. Members copied into memory do not need it,
  // and open_entry_stream refuses an offset member without it.
  return open_entry_stream(archive, entry, archive->stream.get());
}

StreamPtr open_archive_member_name(Archive* archive, const char* pattern) {
  // A pattern that matches nothing gives index -1, which ends as null with errno ENOENT.
  return open_archive_member_index(archive, archive_find_member(archive, pattern));
}

}  // namespace ondalyre
