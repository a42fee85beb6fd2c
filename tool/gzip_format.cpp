// gzip members in and out: zlib's streaming inflate to read, libdeflate to write.
#include "tool/gzip_format.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/thread_pool.h"

namespace zarvin::tool {
namespace {

// RFC 1952 header fields.
constexpr std::uint8_t kMagic0 = 0x1f;
constexpr std::uint8_t kMagic1 = 0x8b;
constexpr std::uint8_t kMethodDeflate = 8;
constexpr std::uint8_t kFlagHeaderCrc = 0x02;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
constexpr std::uint8_t kFlagComment = 0x10;
// Bits 5 to 7. Bit 0 is not among them and is not tested anywhere, so a member that sets it is
// read as usual.
constexpr std::uint8_t kFlagsReserved = 0xe0;
// Two magic bytes, method, flags, four bytes of time, the extra-flags byte and the system byte.
constexpr std::size_t kFixedHeaderLength = 10;
// The CRC-32 of the uncompressed data, then its length modulo 2^32, both little-endian.
constexpr std::size_t kTrailerLength = 8;
constexpr std::uint8_t kOsUnix = 3;
constexpr std::uint8_t kExtraSlowest = 2;
constexpr std::uint8_t kExtraFastest = 4;

// A header longer than this (a name or comment without its end) is refused rather than
// buffered: no file name or comment a person writes comes near it.
constexpr std::size_t kMaxHeaderLength = 1u << 20;
// The window's starting size; InputWindow::fill() enlarges it when a header needs more.
constexpr std::size_t kInputBuffer = 256u << 10;
constexpr std::size_t kOutputBuffer = 256u << 10;

constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 12;

std::uint32_t load_le32(const std::uint8_t* p) {
  // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as an int
  // would run into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
void store_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string member_text(std::uint64_t member) { return "gzip member " + std::to_string(member); }

// A parsed member header: its length in bytes and what it stores.
struct Header {
  // Counts the optional fields and the header checksum too, so consuming this many bytes leaves
  // the window at the first deflate byte.
  std::size_t length = 0;
  GzipStoredName stored;
};

// Parses the member header at the start of `bytes`. nullopt (with `status` ok) when
// `bytes` ends inside it; a refusal in `status` when it breaks the format.
std::optional<Header> parse_header(std::span<const std::uint8_t> bytes, std::uint64_t member, Status& status) {
  status = {};
  // The magic is tested on however few bytes there are, before the length test below. A single
  // stray byte after a member is thus reported as unexpected, not as a truncated header.
  if ((!bytes.empty() && bytes[0] != kMagic0) || (bytes.size() >= 2 && bytes[1] != kMagic1)) {
    status = {StatusCode::kCorrupt, member == 1 ? std::string("not a gzip file")
                                                : "unexpected bytes after " + member_text(member - 1)};
    return std::nullopt;
  }
  // nullopt with an ok status asks the caller for more bytes; the caller then parses again from
  // the start of the header.
  if (bytes.size() < kFixedHeaderLength) return std::nullopt;
  if (bytes[2] != kMethodDeflate) {
    status = {StatusCode::kUnsupported, "unsupported gzip compression method " + std::to_string(bytes[2])};
    return std::nullopt;
  }
  const std::uint8_t flags = bytes[3];
  // An unknown flag could stand for a field of unknown length, and the start of the deflate data
  // could then not be found.
  if (flags & kFlagsReserved) {
    status = {StatusCode::kUnsupported, "unsupported gzip flags"};
    return std::nullopt;
  }
  Header h;
  h.stored.mtime = load_le32(bytes.data() + 4);
  std::size_t at = kFixedHeaderLength;
  if (flags & kFlagExtra) {
    if (bytes.size() < at + 2) return std::nullopt;
    // Skips the two length bytes and the field itself: a length of 4 moves `at` from 10 to 16.
    // This may pass the end of `bytes`, so each later step checks `at` before it reads.
    at += 2 + (static_cast<std::size_t>(bytes[at]) | static_cast<std::size_t>(bytes[at + 1]) << 8);
  }
  // Moves `at` past a zero-ended string and stores it when `keep` is given. False means the zero
  // is not in `bytes` yet; `at` is then unchanged.
  const auto zero_ended = [&](std::optional<std::string>* keep) -> bool {
    // An extra field may have put `at` past the end, where forming the iterator below would be
    // undefined.
    if (at > bytes.size()) return false;
    const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), 0);
    if (end == bytes.end()) return false;
    const std::size_t stop = static_cast<std::size_t>(end - bytes.begin());
    if (keep) *keep = std::string(reinterpret_cast<const char*>(bytes.data()) + at, stop - at);
    at = stop + 1;
    return true;
  };
  // The optional fields have a fixed order in the header: extra, name, comment, checksum. These
  // tests must keep it, as each one starts where the last ended.
  if ((flags & kFlagName) && !zero_ended(&h.stored.name)) return std::nullopt;
  if ((flags & kFlagComment) && !zero_ended(nullptr)) return std::nullopt;
  if (flags & kFlagHeaderCrc) {
    if (bytes.size() < at + 2) return std::nullopt;
    // The header checksum is the low 16 bits of the CRC-32 over every header byte before it.
    const std::uint32_t crc = libdeflate_crc32(0, bytes.data(), at) & 0xffffu;
    const std::uint32_t stored = static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8;
    if (crc != stored) {
      status = {StatusCode::kCorrupt, "header checksum mismatch in " + member_text(member)};
      return std::nullopt;
    }
    at += 2;
  }
  // Catches an extra field that runs past `bytes` when no later field has checked for it.
  if (at > bytes.size()) return std::nullopt;
  h.length = at;
  return h;
}

// The input of a decode: a window of the source's bytes that grows only as far as a
// header needs.
class InputWindow {
 public:
  explicit InputWindow(ByteSource& source) : source_(source), bytes_(kInputBuffer) {}

  // The span is good only until the next fill() or want(), which may move the bytes or reallocate
  // the buffer.
  [[nodiscard]] std::span<std::uint8_t> available() { return std::span(bytes_).subspan(begin_, end_ - begin_); }
  void consume(std::size_t n) { begin_ += n; }
  // True only once the source has reported its end and the bytes read before that are consumed as
  // well.
  [[nodiscard]] bool ended() const { return ended_ && begin_ == end_; }

  // Reads until at least `count` bytes are available or the source ends.
  [[nodiscard]] Status want(std::size_t count) {
    // Success does not promise `count` bytes: at the end of the source fewer may be left, so
    // callers check the size themselves.
    while (end_ - begin_ < count && !ended_) {
      if (Status s = fill(count); !s) return s;
    }
    return {};
  }
  // One more read (when the available bytes are used up or do not suffice).
  [[nodiscard]] Status fill(std::size_t at_least = 1) {
    // Unread bytes go to the front so that the whole rest of the buffer is free for the read.
    if (begin_ > 0) {
      std::memmove(bytes_.data(), bytes_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (bytes_.size() < at_least) bytes_.resize(at_least);
    // A full buffer must not reach the read: an empty destination would give 0 bytes, which is
    // taken below for the end of the source.
    if (end_ == bytes_.size()) return {};
    Result<std::size_t> n = source_.read(std::span(bytes_).subspan(end_));
    if (!n) return n.status();
    if (*n == 0) ended_ = true;
    end_ += *n;
    return {};
  }

 private:
  ByteSource& source_;
  std::vector<std::uint8_t> bytes_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

// A raw-deflate zlib stream, ended on every path.
class Inflater {
 public:
  Inflater() = default;
  ~Inflater() {
    if (ready_) inflateEnd(&z_);
  }
  // A copy would share zlib's internal state, and both destructors would end it.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // The first call allocates the inflate state and later ones only reset it, so one Inflater
  // serves every member of a file.
  [[nodiscard]] Status start() {
    if (ready_) return inflateReset(&z_) == Z_OK ? Status() : Status(StatusCode::kOutOfMemory, "cannot reset inflate");
    // Negative window bits select raw deflate: the gzip header and trailer are parsed and checked
    // in this file, not by zlib.
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return {StatusCode::kOutOfMemory, "cannot start inflate"};
    ready_ = true;
    return {};
  }
  z_stream& z() { return z_; }

 private:
  z_stream z_{};
  bool ready_ = false;
};

// Inflates one member's deflate data, from `in` to `out`, up to its last block.
Status inflate_member(InputWindow& in, Inflater& inflater, ByteSink& out, std::vector<std::uint8_t>& buffer,
                     std::uint64_t member, std::uint32_t& crc, std::uint64_t& length) {
  // `crc` and `length` are added to, not set, so the caller passes both as 0 for each member.
  if (Status s = inflater.start(); !s) return s;
  z_stream& z = inflater.z();
  for (;;) {
    if (in.available().empty()) {
      if (Status s = in.fill(); !s) return s;
      if (in.available().empty()) return {StatusCode::kTruncated, "truncated " + member_text(member)};
    }
    const std::span<std::uint8_t> avail = in.available();
    z.next_in = avail.data();
    // zlib counts in uInt, narrower than size_t on 64-bit systems; anything over the limit waits
    // for the next round.
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(avail.size(), UINT32_MAX));
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Only what inflate took is consumed. After the last block, the trailer and any next member
    // stay in the window for decompress_gzip().
    in.consume(static_cast<std::size_t>(z.next_in - avail.data()));
    const std::size_t produced = buffer.size() - z.avail_out;
    if (produced > 0) {
      crc = libdeflate_crc32(crc, buffer.data(), produced);
      length += produced;
      if (Status s = out.write(std::span(buffer).first(produced)); !s) return s;
    }
    // Tested after the write, because the call that ends the stream may also have produced the
    // last bytes.
    if (rc == Z_STREAM_END) return {};
    if (rc == Z_DATA_ERROR) {
      return {StatusCode::kCorrupt,
              "invalid gzip data in " + member_text(member) + ": " + (z.msg ? z.msg : "invalid deflate data")};
    }
    if (rc == Z_MEM_ERROR) return {StatusCode::kOutOfMemory, "out of memory inflating " + member_text(member)};
    // Z_BUF_ERROR only means that no progress was possible with these buffers; the next round
    // offers fresh output space, and new input if the window is empty.
    if (rc != Z_OK && rc != Z_BUF_ERROR) return {StatusCode::kCorrupt, "invalid gzip data in " + member_text(member)};
  }
}

}  // namespace

// The refusal text is dropped: a broken header and one cut off by the end of `head` both give
// nullopt. The result also covers the stored time, and its name is empty when the header has none.
std::optional<GzipStoredName> read_gzip_name(std::span<const std::uint8_t> head) {
  Status status;
  std::optional<Header> h = parse_header(head, 1, status);
  if (!h) return std::nullopt;
  return std::move(h->stored);
}

// Reads member after member: header, deflate data, trailer. Data goes to `out` as it is inflated,
// before its checksum can be compared, so what was written counts as good only when this returns
// success.
Result<GzipSummary> decompress_gzip(ByteSource& source, ByteSink& out) {
  InputWindow in(source);
  Inflater inflater;
  std::vector<std::uint8_t> buffer;
  try {
    buffer.resize(kOutputBuffer);
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kOutOfMemory, "out of memory");
  }
  GzipSummary summary;
  for (std::uint64_t member = 1;; ++member) {
    if (member > 1) {
      // The end of the source is a normal finish only between members. Any other byte here must
      // begin a new member; zero padding, for example, is refused by parse_header().
      if (Status s = in.want(1); !s) return s;
      if (in.ended()) return summary;
    }
    // The header, read until it is whole.
    std::optional<Header> header;
    // Starts with the 10 fixed bytes. If the header is still incomplete, it asks for twice what is
    // available, so a long name costs few repeated parses: 262144 bytes held makes the next
    // request 524288.
    for (std::size_t want = kFixedHeaderLength;; want = 2 * in.available().size()) {
      if (Status s = in.want(want); !s) return s;
      Status fault;
      header = parse_header(in.available(), member, fault);
      if (!fault) return fault;
      if (header) break;
      // Fewer bytes than asked for means that the source ended inside the header. An empty or
      // one-byte input has not even shown the magic, so it is called no gzip file rather than a
      // truncated one.
      if (in.available().size() < want) {
        if (member == 1 && in.available().size() < 2) return Status(StatusCode::kCorrupt, "not a gzip file");
        return Status(StatusCode::kTruncated, "truncated " + member_text(member));
      }
      if (want > kMaxHeaderLength) {
        return Status(StatusCode::kUnsupported, "gzip header of " + member_text(member) + " too long");
      }
    }
    in.consume(header->length);
    std::uint32_t crc = 0;
    std::uint64_t length = 0;
    if (Status s = inflate_member(in, inflater, out, buffer, member, crc, length); !s) return s;
    if (Status s = in.want(kTrailerLength); !s) return s;
    const std::span<std::uint8_t> trailer = in.available();
    if (trailer.size() < kTrailerLength) return Status(StatusCode::kTruncated, "truncated " + member_text(member));
    if (load_le32(trailer.data()) != crc) {
      return Status(StatusCode::kCorrupt, "checksum mismatch in " + member_text(member));
    }
    // The trailer holds the length modulo 2^32, so the 64-bit count is cut to match: 5368709120
    // bytes are stored as 1073741824. The summary adds up the uncut count.
    if (load_le32(trailer.data() + 4) != static_cast<std::uint32_t>(length)) {
      return Status(StatusCode::kCorrupt, "length mismatch in " + member_text(member));
    }
    in.consume(kTrailerLength);
    ++summary.members;
    summary.original_size += length;
  }
}

namespace {

// Content-defined cuts for --rsyncable: a gear hash over the last 64 bytes, a cut where
// its top bits are zero (one in 2^20 positions: about a MiB apart), never nearer than
// kMinCut to the member's start.
constexpr std::size_t kMinCut = 64u << 10;
constexpr int kCutBits = 20;
constexpr std::size_t kHashWindow = 64;

// Built at compile time from the constants here alone, so every build and machine gets the same
// table and the same cuts.
constexpr std::array<std::uint64_t, 256> make_gear() {
  std::array<std::uint64_t, 256> table{};
  std::uint64_t x = 0x5a52564e67656172ull;  // a fixed seed: the cuts must never change
  for (std::uint64_t& v : table) {
    x += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    v = z ^ (z >> 31);
  }
  return table;
}
constexpr std::array<std::uint64_t, 256> kGear = make_gear();

// The length of the next member at the start of `data`: kGzipMemberLength, or with
// `rsyncable` the first content cut; 0 when `data` is too short to tell and more follows.
std::size_t member_length(std::span<const std::uint8_t> data, bool rsyncable, bool end) {
  const std::size_t limit = std::min(data.size(), kGzipMemberLength);
  if (rsyncable && data.size() > kMinCut) {
    std::uint64_t h = 0;
    // Starts 64 bytes before the earliest cut, at 65472, so that at byte 65535, the first that may
    // end a member, the hash already covers a full window.
    for (std::size_t i = kMinCut - kHashWindow; i < limit; ++i) {
      // Each step shifts older bytes left by one, and after 64 steps a byte has left the hash.
      // Cuts therefore depend on nearby content only and line up again after an insertion earlier
      // in the file.
      h = (h << 1) + kGear[data[i]];
      // The byte that completes the match belongs to this member. The shift by 44 leaves the top
      // 20 bits.
      if (i + 1 >= kMinCut && (h >> (64 - kCutBits)) == 0) return i + 1;
    }
  }
  // Without a cut, a shorter piece must wait: bytes still to come might hold the cut or fill the
  // member. At the end of the input the rest is taken as it is.
  if (data.size() >= kGzipMemberLength || end) return limit;
  return 0;
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

std::vector<std::uint8_t> member_header(const GzipCompressOptions& o, bool first) {
  std::vector<std::uint8_t> h(kFixedHeaderLength, 0);
  h[0] = kMagic0;
  h[1] = kMagic1;
  h[2] = kMethodDeflate;
  const bool named = first && o.name.has_value();
  h[3] = named ? kFlagName : 0;
  // Name and time go into the first member alone; later ones carry zero for the time.
  store_le32(h.data() + 4, first ? o.mtime : 0);
  h[8] = o.level >= 10 ? kExtraSlowest : o.level <= 1 ? kExtraFastest : 0;
  h[9] = kOsUnix;
  if (named) {
    h.insert(h.end(), o.name->begin(), o.name->end());
    h.push_back(0);
  }
  return h;
}

// One member's work: its input, its deflate output.
struct MemberJob {
  // A view into the batch, valid until the leftover is moved to the front at the end of the round.
  std::span<const std::uint8_t> input;
  // Kept between rounds and only enlarged, so its size is not the amount of data; output_length
  // is.
  std::vector<std::uint8_t> output;
  // 0 marks a failed job, since even an empty input compresses to at least one byte.
  std::size_t output_length = 0;
};

}  // namespace

// Works in rounds: fill the batch, cut it into members, compress them in parallel, write them in
// order and keep the uncut tail. Member bounds do not depend on the number of threads, as
// member_length() waits for more input instead of cutting early.
Status compress_gzip(ByteSource& in, ByteSink& out, const GzipCompressOptions& o) {
  if (o.level < kMinLevel || o.level > kMaxLevel) {
    return {StatusCode::kInvalidArgument, "gzip levels are " + std::to_string(kMinLevel) + " to " + std::to_string(kMaxLevel)};
  }
  const unsigned threads = std::max(1u, o.threads == 0 ? usable_cpu_count() : o.threads);
  // One for each job, because a libdeflate compressor must not be used by two threads at once.
  std::vector<Compressor> compressors;
  std::vector<MemberJob> jobs(threads);
  std::vector<std::uint8_t> batch;
  try {
    for (unsigned i = 0; i < threads; ++i) {
      compressors.emplace_back(libdeflate_alloc_compressor(o.level));
      if (!compressors.back()) return {StatusCode::kOutOfMemory, "out of memory"};
    }
    // Room for at least one full-length member, so a full batch always gives a cut and the loop
    // advances.
    batch.resize(static_cast<std::size_t>(threads) * kGzipMemberLength);
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  }
  std::optional<ThreadPool> pool;
  // One fewer than `threads`: the calling thread compresses job 0 itself.
  if (threads > 1) pool.emplace(threads - 1);

  std::size_t held = 0;  // bytes of `batch` read and not yet compressed
  bool ended = false;
  bool first = true;
  // `first` forces a round for an empty input, which must still give one valid, empty member.
  while (!ended || held > 0 || first) {
    while (!ended && held < batch.size()) {
      Result<std::size_t> n = in.read(std::span(batch).subspan(held));
      if (!n) return n.status();
      if (*n == 0) ended = true;
      held += *n;
    }
    // Cut the batch into members, at most one per compressor.
    std::size_t jobs_used = 0;
    std::size_t cut = 0;
    while (jobs_used < threads) {
      const std::span<const std::uint8_t> rest = std::span<const std::uint8_t>(batch).subspan(cut, held - cut);
      if (rest.empty() && !(first && jobs_used == 0 && ended)) break;
      const std::size_t length = member_length(rest, o.rsyncable, ended);
      // Too short to decide yet; these bytes are moved to the front and looked at again with more
      // input behind them.
      if (length == 0 && !rest.empty()) break;
      jobs[jobs_used++].input = rest.first(length);
      cut += length;
      if (length == 0) break;  // the one empty member of an empty input
    }
    // Touches only the job and compressor numbered `i`, so the parallel calls need no lock.
    const auto run = [&](std::size_t i) {
      MemberJob& job = jobs[i];
      const std::size_t bound = libdeflate_deflate_compress_bound(compressors[i].get(), job.input.size());
      try {
        // With the full bound available, a result of 0 cannot come from a buffer that is too
        // small.
        if (job.output.size() < bound) job.output.resize(bound);
      } catch (const std::bad_alloc&) {
        // The allocation failure is turned into a length of 0 here, on whichever thread it
        // happens, and reported by the writing loop.
        job.output_length = 0;
        job.output.clear();
        return;
      }
      job.output_length = libdeflate_deflate_compress(compressors[i].get(), job.input.data(), job.input.size(),
                                                      job.output.data(), job.output.size());
    };
    if (pool && jobs_used > 1) {
      TaskGroup group(*pool);
      for (std::size_t i = 1; i < jobs_used; ++i) group.run([&run, i] { run(i); });
      run(0);
      // Must finish before anything below runs: the tasks refer to `run`, the jobs and the batch.
      group.wait();
    } else {
      for (std::size_t i = 0; i < jobs_used; ++i) run(i);
    }
    // Written by index, not in order of completion, so the members follow the input.
    for (std::size_t i = 0; i < jobs_used; ++i) {
      const MemberJob& job = jobs[i];
      if (job.output_length == 0) return {StatusCode::kOutOfMemory, "out of memory"};
      const std::vector<std::uint8_t> header = member_header(o, first);
      first = false;
      std::uint8_t trailer[kTrailerLength];
      store_le32(trailer, libdeflate_crc32(0, job.input.data(), job.input.size()));
      store_le32(trailer + 4, static_cast<std::uint32_t>(job.input.size()));
      if (Status s = out.write(header); !s) return s;
      if (Status s = out.write(std::span(job.output).first(job.output_length)); !s) return s;
      if (Status s = out.write(trailer); !s) return s;
    }
    // The regions may overlap, hence memmove. It comes after the writing loop because the
    // checksums there still read the inputs from the batch.
    std::memmove(batch.data(), batch.data() + cut, held - cut);
    held -= cut;
  }
  return {};
}

}  // namespace zarvin::tool
