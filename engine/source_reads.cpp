// Whole-piece reads over a ByteSource.
#include "engine/internal/source_reads.h"

#include <algorithm>

namespace zarvin {
namespace {

// Growth step of append_up_to, and the first step of read_into: large enough that a chunk
// takes few calls.
constexpr std::size_t kAppendStep = 1024 * 1024;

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

Result<std::size_t> read_into(ByteSource& in, ByteBuffer& buffer, std::size_t length) {
  if (buffer.capacity() >= length) return read_up_to(in, std::span<std::uint8_t>(buffer.data(), length));
  // A buffer too short for this frame goes before anything else is taken: kept while the
  // longer one is allocated, it would hold a third frame's worth of memory.
  const std::size_t step = std::min(length, kAppendStep);
  if (buffer.capacity() > step) buffer = ByteBuffer();
  buffer.ensure(step);
  Result<std::size_t> got = read_up_to(in, std::span<std::uint8_t>(buffer.data(), step));
  if (!got || *got < step || step == length) return got;
  ByteBuffer whole;
  whole.ensure(length);
  std::copy_n(buffer.data(), step, whole.data());
  buffer = std::move(whole);
  Result<std::size_t> rest = read_up_to(in, std::span<std::uint8_t>(buffer.data() + step, length - step));
  if (!rest) return rest;
  return step + *rest;
}

}  // namespace zarvin
