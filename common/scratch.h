// Heap buffers that report exhaustion as a value instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zarvin {

// Uninitialised bytes owned by their holder.
using Scratch = std::unique_ptr<std::uint8_t[]>;

// Returns `n` uninitialised bytes, or null when the heap cannot supply them.
// A request of 0 bytes gives a valid, non-null, empty block.
[[nodiscard]] Scratch allocate_scratch(std::size_t n) noexcept;

// Returns a zero-filled vector of `n` bytes, or nullopt when the heap cannot supply it.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> allocate_bytes(std::size_t n) noexcept;

}  // namespace zarvin
