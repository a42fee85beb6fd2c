// The statistics-driven transform chains of a segment and their inverse, used by the segment
// codec in every configuration.
#pragma once

#include <cstdint>
#include <span>

#include "compress/deflate_engine.h"
#include "orchestrator/segment_codec.h"
#include "orchestrator/segment_outcome.h"

namespace zarvin {

// Thresholds of the chain choice. The three of type double are compared after widening the
// single-precision statistic, so an f32 value of 0.3 (0.30000001...) takes its branch.
inline constexpr double kRawCopyEntropy = 7.8;           // entropy at or above: nothing to gain
inline constexpr double kRleRepetition = 0.3;            // share of equal neighbours for RLE
inline constexpr double kDeltaBeforeRleCorrelation = 0.3;
inline constexpr float kDeltaCorrelation = 0.5f;         // compared in single precision
// Members without an outcome mark: a 0xFF this early in the inflated bytes means delta + RLE.
inline constexpr std::size_t kRleProbeBytes = 1000;

// The chain for a segment whose entropy is below kRawCopyEntropy: repetition and
// correlation decide; segments of fewer than 2 bytes take kPlain. A statistic that is
// not a number fails its test. Pure.
[[nodiscard]] SegmentOutcome choose_deflate_outcome(std::span<const std::uint8_t> segment) noexcept;

// Runs `outcome`'s transforms over `segment` in scratch memory and deflates the result
// into `output` (its size is the capacity) with `deflate`, marked as segment_outcome.h
// says. Result: the member size; 0 when deflate did not finish or scratch memory could
// not be allocated. The plain outcome is deflate_member(deflate, segment, output).
[[nodiscard]] std::size_t deflate_outcome(std::span<const std::uint8_t> segment, SegmentOutcome outcome,
                                          std::span<std::uint8_t> output,
                                          const DeflateSettings& deflate = kZlibExactDeflate) noexcept;

// True when `payload` starts with the two gzip magic bytes.
[[nodiscard]] bool looks_like_gzip(std::span<const std::uint8_t> payload) noexcept;

// Copies `segment` into `output`: result segment.size(), or 0 when output is smaller.
[[nodiscard]] std::size_t raw_copy(std::span<const std::uint8_t> segment, std::span<std::uint8_t> output) noexcept;

// Decodes a deflated payload (or a raw one) into `output`, whose size is the expected
// segment length. A marked member gets exactly the inverse of its chain. Bytes that do not
// inflate, or inflate to more than expected, are the segment itself (copied when they fit).
// An unmarked member that inflates to exactly the expected length is plain (what the plain
// outcome writes); a shorter one is read by the old rule: a 0xFF among the first
// kRleProbeBytes inflated bytes means RLE then delta decoding, none means plain.
// Result: bytes written, at most output.size(); 0 on failure. `inflate` names the inflate;
// every engine gives the same result. Scratch is bounded by what the payload can inflate
// to; an unmarked member inflates straight into output. Thread-safe.
[[nodiscard]] SegmentDecode decode_deflated_payload(std::span<const std::uint8_t> payload,
                                                    std::span<std::uint8_t> output,
                                                    DeflateEngine inflate = DeflateEngine::kZlibExact) noexcept;

// The longest segment decode_deflated_payload can restore from `payload`: its own length
// when it is no gzip member (a raw copy), else an inflated member run through stream-RLE
// decoding.
[[nodiscard]] std::uint64_t deflated_payload_output_bound(std::span<const std::uint8_t> payload) noexcept;

}  // namespace zarvin
