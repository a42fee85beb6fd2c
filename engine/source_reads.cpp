// Whole-piece reads over a ByteSource.
#include "engine/internal/source_reads.h"

#include <algorithm>
#include <array>

namespace zarvin {
namespace {

// Growth step of append_up_to, and the first step of read_into: large enough that a chunk
// takes few calls.
constexpr std::size_t kAppendStep = 1024 * 1024;
constexpr std::size_t kSkipStep = 64 * 1024;

}  // namespace

Result<std::size_t> read_up_to(ByteSource& in, std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    Result<std::size_t> got = in.read(out.subspan(filled));
    if (!got) return got.status();
    if (*got == 0) break;
    filled += std::min(*got, out.size() - filled);
  }
  return filled;
}

Result<std::size_t> append_up_to(ByteSource& in, std::vector<std::uint8_t>& buffer, std::size_t length) {
  while (buffer.size() < length) {
    const std::size_t start = buffer.size();
    const std::size_t want = std::min(length - start, kAppendStep);
    buffer.resize(start + want);
    Result<std::size_t> got = read_up_to(in, std::span<std::uint8_t>(buffer).subspan(start));
    buffer.resize(start + (got ? *got : 0));
    if (!got) return got.status();
    if (*got < want) break;  // the source ended
    // A full step arrived: room for the whole length at once, so the buffer is never
    // copied while it grows; what a forged length costs is bounded by the caller.
    if (buffer.capacity() < length) buffer.reserve(length);
  }
  return buffer.size();
}

Result<std::size_t> read_into(ByteSource& in, ByteBuffer& buffer, std::size_t length,
                              std::span<const std::uint8_t> prefix) {
  const std::size_t have = prefix.size();
  if (buffer.capacity() >= length) {
    std::copy(prefix.begin(), prefix.end(), buffer.data());
    Result<std::size_t> got = read_up_to(in, std::span<std::uint8_t>(buffer.data() + have, length - have));
    if (!got) return got;
    return have + *got;
  }
  // A buffer too short for this frame goes before anything else is taken: kept while the
  // longer one is allocated, it would hold a third frame's worth of memory.
  const std::size_t step = std::min(length, std::max(have, kAppendStep));
  if (buffer.capacity() > step) buffer = ByteBuffer();
  buffer.ensure(step);
  std::copy(prefix.begin(), prefix.end(), buffer.data());
  Result<std::size_t> got = read_up_to(in, std::span<std::uint8_t>(buffer.data() + have, step - have));
  if (!got) return got;
  if (have + *got < step || step == length) return have + *got;
  ByteBuffer whole;
  whole.ensure(length);
  std::copy_n(buffer.data(), step, whole.data());
  buffer = std::move(whole);
  Result<std::size_t> rest = read_up_to(in, std::span<std::uint8_t>(buffer.data() + step, length - step));
  if (!rest) return rest;
  return step + *rest;
}

Result<bool> skip_bytes(ByteSource& in, std::uint64_t length) {
  std::array<std::uint8_t, kSkipStep> scratch;
  while (length > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, scratch.size()));
    Result<std::size_t> got = read_up_to(in, std::span<std::uint8_t>(scratch.data(), want));
    if (!got) return got.status();
    if (*got < want) return false;
    length -= want;
  }
  return true;
}

Result<ChunkCutter::Chunk> ChunkCutter::next(ByteBuffer& buffer) {
  std::optional<std::span<const std::uint8_t>> lent;
  if (lent_ahead_) {
    lent.swap(lent_ahead_);
  } else if (!carried_) {  // a byte read ahead must lead the chunk: that one is read
    lent = in_.lend(length_);
  }
  std::span<const std::uint8_t> bytes;
  if (lent) {
    bytes = *lent;
  } else {
    Result<std::span<const std::uint8_t>> read = read_chunk(buffer);
    if (!read) return read.status();
    bytes = *read;
  }
  first_ = false;
  if (bytes.size() < length_) return Chunk{bytes, true, lent.has_value()};
  Result<bool> more = more_follow();
  if (!more) return more.status();
  return Chunk{bytes, !*more, lent.has_value()};
}

Result<std::span<const std::uint8_t>> ChunkCutter::read_chunk(ByteBuffer& buffer) {
  if (first_) {  // a short stream takes no more room than its bytes
    Result<std::size_t> got = read_into(in_, buffer, length_);
    if (!got) return got.status();
    return std::span<const std::uint8_t>(buffer.data(), *got);
  }
  buffer.ensure(length_);  // the chunk before was full: so is this one, or it is the end
  std::size_t have = 0;
  if (carried_) {
    buffer.data()[0] = carried_byte_;
    carried_ = false;
    have = 1;
  }
  Result<std::size_t> got = read_up_to(in_, std::span<std::uint8_t>(buffer.data() + have, length_ - have));
  if (!got) return got.status();
  return std::span<const std::uint8_t>(buffer.data(), have + *got);
}

Result<bool> ChunkCutter::more_follow() {
  if (std::optional<std::span<const std::uint8_t>> lent = in_.lend(length_)) {
    if (lent->empty()) return false;
    lent_ahead_ = *lent;
    return true;
  }
  Result<std::size_t> got = read_up_to(in_, std::span<std::uint8_t>(&carried_byte_, 1));
  if (!got) return got.status();
  carried_ = *got == 1;
  return carried_;
}

Result<std::size_t> PrefixedSource::read(std::span<std::uint8_t> out) {
  if (prefix_.empty()) return rest_.read(out);
  const std::size_t n = std::min(out.size(), prefix_.size());
  std::copy_n(prefix_.begin(), n, out.begin());
  prefix_ = prefix_.subspan(n);
  return n;
}

}  // namespace zarvin
