// Compression and decompression of the "ZRVN" container.
#include "compress/container.h"

#include <new>
#include <utility>

#include "common/scratch.h"
#include "compress/analysis.h"
#include "compress/deflate_wrappers.h"
#include "compress/delta.h"
#include "compress/internal/container_header.h"
#include "compress/rle_format.h"
#include "compress/rle_library.h"
#include "compress/selection.h"
#include "compress/statistics.h"

namespace zarvin {
namespace {

static_assert(sizeof(std::size_t) == 8, "container sizes are 64-bit");

using Bytes = std::span<const std::uint8_t>;
using Buffer = std::span<std::uint8_t>;

// Scratch sizes are a multiple of the input length.
constexpr std::size_t kScratchFactor = 2;
// The default variant keeps a payload up to 2 % longer than its input.
constexpr float kFallbackTolerance = 1.02f;

// The three scratch buffers of one compression, each kScratchFactor x len bytes,
// uninitialised (a stage writes before it reads) and released with the workspace.
class Workspace {
 public:
  explicit Workspace(std::size_t size) noexcept
      : size_(size), a_(allocate_scratch(size)), b_(allocate_scratch(size)), c_(allocate_scratch(size)) {}
  [[nodiscard]] bool ok() const noexcept { return a_ && b_ && c_; }
  [[nodiscard]] Buffer a() const noexcept { return {a_.get(), size_}; }
  [[nodiscard]] Buffer b() const noexcept { return {b_.get(), size_}; }
  [[nodiscard]] Buffer c() const noexcept { return {c_.get(), size_}; }

 private:
  std::size_t size_;
  Scratch a_, b_, c_;
};

// The gzip stage of a chain: the member deflated from `src` into `dst`, or nullopt when
// deflate did not finish (a stream zlib could not start, one cut off at the capacity, or
// one that failed): such bytes are no payload, whatever their count. An empty input
// deflates to an empty payload without a stream, as the format fixes for an empty buffer.
std::optional<Bytes> gzip_stage(Bytes src, Buffer dst) noexcept {
  if (src.empty()) return Bytes{};
  const std::size_t n = gzip_compress_internal(src, dst);
  if (n == 0) return std::nullopt;
  return dst.first(n);
}

// Runs the compression chain. Returns the payload, which lies in the input (stored) or
// in a scratch buffer; nullopt when an RLE stage would not fit its buffer or deflate did
// not finish.
std::optional<Bytes> run_chain(CompressionStrategy strategy, Bytes data, const Workspace& w) noexcept {
  const std::size_t len = data.size();
  switch (strategy) {
    case NONACTION:
      return data;
    case FLOWING_RIVER: {
      delta_encode(data, w.a());
      const auto m1 = library_rle::rle_encode(w.a().first(len), w.b());
      if (!m1) return std::nullopt;
      if (*m1 == 0) return Bytes{};
      delta_encode(w.b().first(*m1), w.a());
      const auto m2 = library_rle::rle_encode(w.a().first(*m1), w.c());
      if (!m2) return std::nullopt;
      return w.c().first(*m2);
    }
    case REPEATED_WAVES: {
      const auto m1 = library_rle::rle_encode(data, w.a());
      if (!m1) return std::nullopt;
      if (*m1 == 0) return Bytes{};
      delta_encode(w.a().first(*m1), w.b());
      const auto m2 = library_rle::rle_encode(w.b().first(*m1), w.c());
      if (!m2) return std::nullopt;
      return w.c().first(*m2);
    }
    case GENTLE_STREAM: {
      delta_encode(data, w.a());
      const auto m1 = library_rle::rle_encode(w.a().first(len), w.b());
      if (!m1) return std::nullopt;
      return gzip_stage(w.b().first(*m1), w.c());
    }
    case BALANCED_PATH:
      break;
  }
  delta_encode(data, w.a());
  return gzip_stage(w.a().first(len), w.c());
}

using Restored = Result<std::vector<std::uint8_t>>;

// One RLE-inverse stage, sized exactly by a counting pass before anything is allocated;
// kCorrupt when its output would exceed `limit` (the stage's buffer bound).
Restored rle_inverse(Bytes src, std::size_t limit) noexcept {
  const std::size_t n = library_rle::rle_decoded_size(src);
  if (n > limit) return Status(StatusCode::kCorrupt, "stage overflow");
  auto out = allocate_bytes(n);
  if (!out) return StatusCode::kOutOfMemory;
  if (!library_rle::rle_decode(src, *out)) return Status(StatusCode::kCorrupt, "stage overflow");
  return std::move(*out);
}

// Runs the decoding chain of `strategy` and returns exactly `want` restored bytes, or why
// not: kCorrupt when a stage does not fit its bound (twice `want` for the intermediate
// stages, `want` for the last) or the restored length differs from `want`. Every buffer is
// sized by what the previous stage really produced, so a header that claims much costs no
// more than its payload restores; the output is allocated only once its length is known to
// be at most `want`.
Restored run_inverse_chain(std::uint32_t strategy, Bytes payload, std::size_t want) noexcept {
  const std::size_t stage_limit = kScratchFactor * want;
  std::optional<std::vector<std::uint8_t>> s1;
  switch (strategy) {
    case FLOWING_RIVER:
    case REPEATED_WAVES: {
      Restored r = rle_inverse(payload, stage_limit);
      if (!r) return r.status();
      s1 = std::move(r).value();
      delta_decode(*s1, *s1);
      break;
    }
    default:  // GENTLE_STREAM, BALANCED_PATH and every larger code start with gunzip
      if (strategy != GENTLE_STREAM) {
        // The gunzip output is the last stage: one byte beyond `want` already fails.
        s1 = gzip_decompress_growing(payload, want + 1);
        if (!s1) return StatusCode::kOutOfMemory;
        if (s1->size() != want) return Status(StatusCode::kCorrupt, "length");
        delta_decode(*s1, *s1);
        return std::move(*s1);
      }
      s1 = gzip_decompress_growing(payload, stage_limit);
      if (!s1) return StatusCode::kOutOfMemory;
      break;
  }
  Restored out = rle_inverse(*s1, want);
  if (!out) return out;
  if (out->size() != want) return Status(StatusCode::kCorrupt, "length");
  if (strategy != REPEATED_WAVES) delta_decode(*out, *out);
  return out;
}

}  // namespace

bool keeps_chain_payload(std::size_t payload_size, std::size_t input_size, Variant v) noexcept {
  if (rules_for(v).fallback == FallbackRule::kNotSmaller) return payload_size < input_size;
  return !(static_cast<float>(payload_size) > static_cast<float>(input_size) * kFallbackTolerance);
}

std::uint64_t max_restored_size(std::uint32_t strategy, std::uint32_t compressed_size) noexcept {
  const std::uint64_t c = compressed_size;
  switch (strategy) {
    case NONACTION:
      return c;
    case FLOWING_RIVER:
    case REPEATED_WAVES:
      return c * kMaxExpansion * kMaxExpansion;
    case GENTLE_STREAM:
      return c * kInflateMaxExpansion * kMaxExpansion;
    default:
      return c * kInflateMaxExpansion;
  }
}

std::optional<std::vector<std::uint8_t>> zarvin_compress(std::span<const std::uint8_t> data,
                                                         std::uint32_t current_phase, Variant v) noexcept {
  const std::size_t len = data.size();
  if (len >= kMaxInputSize) return std::nullopt;
  const DataCharacteristics stats = analyze_data(data, current_phase, v);
  CompressionStrategy strategy = select_strategy(stats, v);

  // All three buffers are taken up front, whatever the strategy, so a run's peak memory
  // does not depend on the data.
  const Workspace w(kScratchFactor * len);
  if (!w.ok()) return std::nullopt;

  std::optional<Bytes> payload = run_chain(strategy, data, w);
  if (!payload || !keeps_chain_payload(payload->size(), len, v)) {
    strategy = NONACTION;
    payload = data;
  }

  ZarvinHeader h;
  h.original_size = len;
  h.strategy = strategy;
  h.phase = stats.phase;
  h.passes = kChainPasses[strategy];
  h.compressed_size = static_cast<std::uint32_t>(payload->size());
  h.checksum = calculate_checksum(data);

  std::vector<std::uint8_t> container;
  try {
    // reserve + insert writes every byte once, with no zero fill first.
    container.reserve(kZarvinHeaderSize + payload->size());
    container.resize(kZarvinHeaderSize);
    write_header(h, container);
    container.insert(container.end(), payload->begin(), payload->end());
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
  return container;
}

Result<std::vector<std::uint8_t>> zarvin_decompress_capped(std::span<const std::uint8_t> container,
                                                           std::uint64_t max_output) noexcept {
  const std::optional<ZarvinHeader> h = read_header(container);
  if (!h) return Status(StatusCode::kTruncated, "header");
  if (h->magic != kZarvinMagic) return Status(StatusCode::kCorrupt, "magic");
  if (h->compressed_size > container.size() - kZarvinHeaderSize) return Status(StatusCode::kTruncated, "payload");
  // No encoder writes a claim at or above its own input limit; a caller's cap comes next.
  if (h->original_size >= kMaxInputSize) return Status(StatusCode::kTooLarge, "original_size");
  if (h->original_size > max_output) return Status(StatusCode::kTooLarge, "cap");
  // A payload too short for the claim: no chain restores that much from it.
  if (h->original_size > max_restored_size(h->strategy, h->compressed_size)) {
    return Status(StatusCode::kTruncated, "payload");
  }
  const Bytes payload = container.subspan(kZarvinHeaderSize, h->compressed_size);
  const std::size_t want = h->original_size;

  Restored out = StatusCode::kCorrupt;
  if (h->strategy == NONACTION) {
    if (payload.size() != want) return Status(StatusCode::kCorrupt, "length");
    try {
      out = std::vector<std::uint8_t>(payload.begin(), payload.end());
    } catch (const std::bad_alloc&) {
      return StatusCode::kOutOfMemory;
    }
  } else {
    out = run_inverse_chain(h->strategy, payload, want);
    if (!out) return out;
  }
  if (calculate_checksum(*out) != h->checksum) return Status(StatusCode::kCorrupt, "checksum");
  return out;
}

std::optional<std::vector<std::uint8_t>> zarvin_decompress(std::span<const std::uint8_t> container) noexcept {
  Result<std::vector<std::uint8_t>> r = zarvin_decompress_capped(container, kMaxInputSize - 1);
  if (!r) return std::nullopt;
  return std::move(r).value();
}

}  // namespace zarvin
