// Telling the formats apart by their magic.
#include "tool/input_format.h"

#include <algorithm>
#include <cstring>

namespace zarvin::tool {
namespace {

// Tells gzip, zstd and zrv input apart by the leading bytes and maps each format to its name and
// suffix. The peekable source lets those bytes be seen without consuming them. Spans borrowed from
// the inner source wait in lent_, while bytes of a source that does not lend are copied into
// ahead_. Reads drain these stores before they go to the inner source directly.
constexpr std::uint8_t kGzipMagic[] = {0x1f, 0x8b};
constexpr std::uint32_t kZstdMagic = 0xFD2FB528u;
// Skippable frames: 0x184D2A50 .. 0x184D2A5F.
constexpr std::uint32_t kZstdSkippableMagic = 0x184D2A50u;
constexpr std::uint32_t kZstdSkippableMask = 0xFFFFFFF0u;

}  // namespace

const char* format_name(StreamFormat format) noexcept {
  switch (format) {
    case StreamFormat::kZrv: return "zrv";
    case StreamFormat::kGzip: return "gzip";
    case StreamFormat::kZstd: return "zstd";
  }
  return "zrv";
}

std::string_view format_suffix(StreamFormat format) noexcept {
  switch (format) {
    case StreamFormat::kZrv: return ".zrv";
    case StreamFormat::kGzip: return ".gz";
    case StreamFormat::kZstd: return ".zst";
  }
  return ".zrv";
}

std::optional<StreamFormat> parse_format_name(std::string_view name) noexcept {
  for (StreamFormat f : {StreamFormat::kZrv, StreamFormat::kGzip, StreamFormat::kZstd}) {
    if (name == format_name(f)) return f;
  }
  return std::nullopt;
}

StreamFormat detect_format(std::span<const std::uint8_t> head) noexcept {
  if (head.size() >= 2 && head[0] == kGzipMagic[0] && head[1] == kGzipMagic[1]) return StreamFormat::kGzip;
  if (head.size() >= 4) {
    // Put together lowest byte first, whatever the host's byte order: 28 b5 2f fd gives
    // 0xFD2FB528. The mask below clears the low four bits, so 0x184D2A53 also counts as zstd.
    const std::uint32_t word = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                               static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    if (word == kZstdMagic || (word & kZstdSkippableMask) == kZstdSkippableMagic) return StreamFormat::kZstd;
  }
  return StreamFormat::kZrv;
}

bool PeekableSource::borrow(std::size_t count) {
  if (lent_.size() >= count) return true;
  const std::optional<std::span<const std::uint8_t>> more = inner_.lend(count - lent_.size());
  if (!more) return false;
  if (lent_.empty()) {
    lent_ = *more;
  } else if (more->data() == lent_.data() + lent_.size()) {
    lent_ = std::span<const std::uint8_t>(lent_.data(), lent_.size() + more->size());
  } else if (!more->empty()) {
    // A deque's emplace_back leaves earlier elements where they are, so spans already lent from
    // older joined pieces stay valid.
    std::vector<std::uint8_t>& whole = joined_.emplace_back(lent_.begin(), lent_.end());
    whole.insert(whole.end(), more->begin(), more->end());
    lent_ = whole;
  }
  return true;
}

Result<std::span<const std::uint8_t>> PeekableSource::peek(std::size_t count) {
  // Bytes copied ahead mean `inner` does not lend; otherwise it may.
  if (ahead_.empty() && borrow(count)) return lent_.first(std::min(count, lent_.size()));
  // Dropping the bytes already read makes the span start at the current position. It moves the
  // rest, so a span from an earlier copying peek() no longer holds.
  if (used_ > 0) {
    ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ = 0;
  }
  while (ahead_.size() < count && !ended_) {
    const std::size_t had = ahead_.size();
    ahead_.resize(count);
    Result<std::size_t> n = inner_.read(std::span(ahead_).subspan(had));
    if (!n) {
      // Cuts off the unfilled tail, so that only bytes really delivered can be read after a
      // failure.
      ahead_.resize(had);
      return n.status();
    }
    ahead_.resize(had + *n);
    if (*n == 0) ended_ = true;
  }
  return std::span<const std::uint8_t>(ahead_).first(std::min(count, ahead_.size()));
}

Result<std::size_t> PeekableSource::read(std::span<std::uint8_t> out) {
  if (used_ < ahead_.size()) {
    // A short read is normal here: 4 peeked bytes and a 100-byte buffer give 4, and the next call
    // goes on from there.
    const std::size_t n = std::min(out.size(), ahead_.size() - used_);
    std::memcpy(out.data(), ahead_.data() + used_, n);
    used_ += n;
    return n;
  }
  if (!lent_.empty()) {
    const std::size_t n = std::min(out.size(), lent_.size());
    std::memcpy(out.data(), lent_.data(), n);
    lent_ = lent_.subspan(n);
    return n;
  }
  if (ended_) return std::size_t{0};
  return inner_.read(out);
}

std::optional<std::span<const std::uint8_t>> PeekableSource::lend(std::size_t n) {
  // read() does not empty ahead_ even when all of it is used, so lending stays refused at least
  // until a peek() drops those bytes.
  if (!ahead_.empty() || !borrow(n)) return std::nullopt;
  const std::span<const std::uint8_t> taken = lent_.first(std::min(n, lent_.size()));
  lent_ = lent_.subspan(taken.size());
  return taken;
}

}  // namespace zarvin::tool
