// The concurrent compression driver: for each segment a Zarvin worker and a gzip worker
// race on two threads, and the smaller result (or the segment itself) enters the package.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "orchestrator/package.h"
#include "orchestrator/segment_options.h"

namespace zarvin {

inline constexpr std::uint32_t kMethodZarvin = 1;
inline constexpr std::uint32_t kMethodGzip = 2;
// A winner must be below this share of its segment to enter the package as a payload.
inline constexpr double kMaxPayloadShare = 0.98;

// One worker's job on one segment. The driver fills the first four fields and owns the
// output buffer; the worker writes the last three, and only those and the output.
struct SegmentTask {
  const std::uint8_t* input = nullptr;  // first byte of the segment in the caller's input
  std::uint64_t input_size = 0;         // segment length
  std::uint8_t* output = nullptr;       // output_capacity bytes
  std::uint64_t output_capacity = 0;    // 2 * input_size
  std::uint64_t result_size = 0;        // bytes produced; 0 when deflate did not finish
  std::uint32_t method = 0;             // kMethodZarvin or kMethodGzip
  double elapsed_ms = 0.0;              // the worker's wall-clock time
};

// How one segment ends: the winner is the strictly smaller result (a tie goes to gzip);
// a winner of 0 bytes or of at least 98 % of the segment (as doubles) is stored instead,
// and its win still counts.
struct SegmentVerdict {
  bool zarvin_won = false;
  bool stored = false;
  std::uint8_t type = SEGMENT_GZIP;  // SEGMENT_ZARVIN, SEGMENT_GZIP or SEGMENT_STORED
};
[[nodiscard]] SegmentVerdict judge_segment(std::uint64_t zarvin_result, std::uint64_t gzip_result,
                                           std::uint64_t segment_length) noexcept;

// Worker bodies, run on their own threads: zarvin_compress_segment with `options`, or
// gzip_compress_internal of the segment as it is. Each touches only its task and its
// task's buffers.
void zarvin_thread(SegmentTask& task, const SegmentCodecOptions& options) noexcept;
void gzip_thread(SegmentTask& task) noexcept;

// Online processors, or 2 when the system reports none. Printed only; it limits nothing.
[[nodiscard]] int get_cpu_count() noexcept;

// True when a package can describe `input_size` bytes cut into `segment_size`-byte
// segments: a positive multiple of 1024, at most 65,535 * 1024, at most 65,535 segments.
[[nodiscard]] bool valid_segment_cut(std::size_t input_size, std::size_t segment_size) noexcept;

// Cuts `input` into segments of `segment_size` bytes (the last one shorter) and builds
// their package. Per segment exactly two threads run, the Zarvin worker then the gzip
// worker, joined in that order; a thread that cannot be started runs its worker on the
// calling thread instead, with the same package. judge_segment decides each segment.
// The Zarvin worker codes by `options`. When it chooses the plain outcome, its member would
// be byte for byte the gzip worker's: it is not deflated twice, and the gzip worker's size
// stands for both (the tie goes to gzip; the pattern stage's raw copy rule applies to it as
// to any member). `verbose` prints the opening block and the report.
// Refuses (null, nothing printed) a segment_size that is not a positive multiple of 1024,
// above 65,535 * 1024, or cutting more than 65,535 segments, and options that are not
// valid_segment_codec_options; null also when memory runs out.
[[nodiscard]] std::unique_ptr<SegmentPackage> compress_concurrent(std::span<const std::uint8_t> input,
                                                                  std::size_t segment_size, bool verbose,
                                                                  const SegmentCodecOptions& options);

}  // namespace zarvin
