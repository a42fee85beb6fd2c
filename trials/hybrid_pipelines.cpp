// Delta / stream-RLE / gzip chains of the hybrid trial.
#include "trials/hybrid_pipelines.h"

#include "compress/deflate_wrappers.h"
#include "compress/delta.h"
#include "compress/rle_stream.h"

namespace zarvin::hybrid {
namespace {

// delta_encode writes src.size() bytes and has no capacity check of its own.
std::optional<std::span<const std::uint8_t>> delta_into(std::span<const std::uint8_t> src,
                                                        std::span<std::uint8_t> dst) noexcept {
  // Delta coding keeps the length, so this one test covers the whole write and a short buffer is
  // left untouched.
  if (dst.size() < src.size()) return std::nullopt;
  delta_encode(src, dst);
  return dst.first(src.size());
}

std::optional<std::span<const std::uint8_t>> rle_into(std::span<const std::uint8_t> src,
                                                      std::span<std::uint8_t> dst) noexcept {
  const std::optional<std::size_t> n = stream_rle::rle_encode(src, dst);
  if (!n) return std::nullopt;
  // Only the n coded bytes go on to the next stage; the rest of the buffer is not part of the
  // result.
  return std::span<const std::uint8_t>(dst.first(*n));
}

}  // namespace

std::optional<std::size_t> run_pipeline(Pipeline pipeline, std::span<const std::uint8_t> data,
                                        const PipelineBuffers& buffers) noexcept {
  // Views the last stage's output without copying it, and stays empty when a stage does not fit.
  std::optional<std::span<const std::uint8_t>> staged;
  switch (pipeline) {
    case Pipeline::kGzip:
      // The baseline reads the caller's bytes directly and needs no scratch.
      staged = data;
      break;
    case Pipeline::kDelta:
      staged = delta_into(data, buffers.scratch1);
      break;
    case Pipeline::kRle:
      staged = rle_into(data, buffers.scratch1);
      break;
    case Pipeline::kDeltaRle:
      staged = delta_into(data, buffers.scratch1);
      // The second stage reads scratch1 while it writes scratch2, so the two must not overlap. It
      // runs only if the first gave a result to dereference.
      if (staged) staged = rle_into(*staged, buffers.scratch2);
      break;
    case Pipeline::kRleDelta:
      staged = rle_into(data, buffers.scratch1);
      // Delta runs over the n coded bytes, so scratch2 needs just n bytes here.
      if (staged) staged = delta_into(*staged, buffers.scratch2);
      break;
  }
  if (!staged) return std::nullopt;
  return compress_gzip(*staged, buffers.gzip_out);
}

}  // namespace zarvin::hybrid
