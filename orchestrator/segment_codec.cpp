// Segment codec of the builds without ORCH_PHASE2: a raw copy for high-entropy segments,
// otherwise one of four deflated chains chosen by repetition and correlation.
#include "orchestrator/segment_codec.h"

#include "orchestrator/build_options.h"
#include "orchestrator/internal/segment_chains.h"
#include "orchestrator/internal/segment_entropy.h"

#if defined(ORCH_PHASE2)
#error "the phase-2 build compiles segment_codec_phase2.cpp instead"
#endif

namespace zarvin {

ZarvinEncoding zarvin_encode_segment(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                                     const DeflateSettings& deflate) noexcept {
  // A segment of fewer than 2 bytes has entropy 0 and is deflated as it is.
  if (input.size() >= 2 && static_cast<double>(segment_entropy(input)) >= kRawCopyEntropy) {
    return {raw_copy(input, output)};
  }
  const SegmentOutcome outcome = choose_deflate_outcome(input);
  if (outcome == SegmentOutcome::kPlain) return {0, true};
  return {deflate_outcome(input, outcome, output, deflate)};
}

std::size_t zarvin_finish_plain(std::span<const std::uint8_t> /*input*/, std::span<std::uint8_t> /*output*/,
                                std::size_t member_size) noexcept {
  return member_size;
}

std::size_t zarvin_compress_segment(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) noexcept {
  const ZarvinEncoding e = zarvin_encode_segment(input, output, kZlibExactDeflate);
  if (!e.plain) return e.result;
  return zarvin_finish_plain(input, output, deflate_outcome(input, SegmentOutcome::kPlain, output));
}

SegmentDecode zarvin_decode_segment(std::span<const std::uint8_t> payload, std::span<std::uint8_t> output,
                                    DeflateEngine inflate) noexcept {
  return decode_deflated_payload(payload, output, inflate);
}

std::size_t zarvin_decompress_segment(std::span<const std::uint8_t> payload, std::span<std::uint8_t> output) noexcept {
  return decode_deflated_payload(payload, output).written;
}

std::uint64_t zarvin_segment_output_bound(std::span<const std::uint8_t> payload) noexcept {
  return deflated_payload_output_bound(payload);
}

}  // namespace zarvin
