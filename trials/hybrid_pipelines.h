// The preprocessing chains of the hybrid trial: delta coding and stream RLE in front of
// gzip (level 9, gzip framing), measured by the size of gzip's output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "trials/hybrid_rules.h"

namespace zarvin::hybrid {

// Scratch of one test, owned by the caller. scratch1 and scratch2 must hold the longest
// stream-RLE coding of the data (2 × size + 1 bytes); gzip_out is gzip's whole capacity.
struct PipelineBuffers {
  std::span<std::uint8_t> scratch1;
  std::span<std::uint8_t> scratch2;
  std::span<std::uint8_t> gzip_out;
};

// Runs `pipeline` on `data` and returns the size gzip produced into gzip_out (a stream that
// did not fit is cut off and counted as produced, as compress_gzip reports it).
//   kGzip:     gzip(data)
//   kDelta:    delta(data) → scratch1; gzip(scratch1, size bytes)
//   kRle:      rle(data) → scratch1 (n bytes); gzip(scratch1, n bytes)
//   kDeltaRle: delta(data) → scratch1; rle(scratch1) → scratch2 (n); gzip(scratch2, n)
//   kRleDelta: rle(data) → scratch1 (n); delta(scratch1, n) → scratch2; gzip(scratch2, n)
// nullopt when a scratch buffer is too small for its stage (nothing is written past it).
// Thread-safe for distinct buffers.
[[nodiscard]] std::optional<std::size_t> run_pipeline(Pipeline pipeline, std::span<const std::uint8_t> data,
                                                      const PipelineBuffers& buffers) noexcept;

}  // namespace zarvin::hybrid
