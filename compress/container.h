// The "ZRVN" container: a 40-byte header (container_header.h) and the payload of the
// strategy's chain of delta, library RLE and gzip stages, or a stored copy.
//
// What the format does not protect: its checksum is the multiplicative hash h = h * 33 + b
// over the restored bytes (calculate_checksum), kept as the format fixes it. It catches
// most accidents but is no strong check: it is linear, so changes that cancel out modulo
// 2^64 (for instance 33 added to one byte and 1 taken from the byte before it) pass, and
// anyone can forge a container for any bytes. The phase, passes and version fields are
// not covered at all. The container lives in memory; a file that must survive
// storage keeps its integrity check in the ".zrv" file format (engine/).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/status.h"
#include "compress/deflate_wrappers.h"
#include "compress/variant.h"

namespace zarvin {

// Inputs of this size or more are refused: the header's payload length is 32 bits and
// the gzip stages take a capacity of twice the input.
inline constexpr std::uint64_t kMaxInputSize = 1ull << 31;

// Stages of each strategy's chain, indexed by CompressionStrategy code.
inline constexpr std::uint32_t kChainPasses[] = {0, 4, 3, 3, 2};

// Analyses `data`, runs the chain of the strategy it selects (or stores the input when
// the chain does not pay under the variant's rule, when an RLE stage would outgrow its
// 2 x len scratch, or when deflate did not finish: a stream zlib cannot start or complete
// is never a payload) and returns the container; its size is 40 + the payload length.
// nullopt when a buffer cannot be allocated or data.size() >= kMaxInputSize.
// Peak memory: three scratch buffers of 2 x len and the container. Thread-safe.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> zarvin_compress(std::span<const std::uint8_t> data,
                                                                       std::uint32_t current_phase,
                                                                       Variant v = kBuildVariant) noexcept;

// Decodes a container made by either variant; the result's size is the restored length.
// nullopt when the container is shorter than its header or its payload, has a foreign
// magic, claims kMaxInputSize bytes or more (no encoder writes that) or more than its
// chain can restore from its payload, a stage does not fit its buffer, or the restored
// length or checksum differs from the header. Never reads past `container` nor writes past
// a buffer, and allocates nothing before the claim is known to fit. The version field is
// not examined. Thread-safe.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> zarvin_decompress(
    std::span<const std::uint8_t> container) noexcept;

// zarvin_decompress with a caller's cap on the restored length and the reason for a
// refusal, each found before anything is allocated where the header shows it: kTruncated
// (shorter than its header or its payload, or a payload too short for any chain to restore
// original_size from it), kTooLarge (original_size at or above kMaxInputSize, or above
// `max_output`), kCorrupt (foreign magic, a stage that does not fit its bound, restored
// length or checksum differs), kOutOfMemory. Thread-safe.
[[nodiscard]] Result<std::vector<std::uint8_t>> zarvin_decompress_capped(std::span<const std::uint8_t> container,
                                                                         std::uint64_t max_output) noexcept;

// Whether a chain's payload of `payload_size` bytes is kept for an input of `input_size`
// bytes (true), or replaced by a stored copy: the default variant keeps a payload up to
// 2 % longer than the input, the baseline variant only a shorter one.
[[nodiscard]] bool keeps_chain_payload(std::size_t payload_size, std::size_t input_size, Variant v) noexcept;

// Largest original_size the chain of `strategy` can restore from `compressed_size` payload bytes.
[[nodiscard]] std::uint64_t max_restored_size(std::uint32_t strategy, std::uint32_t compressed_size) noexcept;

}  // namespace zarvin
