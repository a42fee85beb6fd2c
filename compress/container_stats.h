// The short statistics report about one container.
#pragma once

#include <cstdint>
#include <span>

namespace zarvin {

// Prints "Zarvin Compression Statistics:" and seven lines to standard output: sizes and
// ratios from `data_size` and container.size() (header included), strategy, phase and
// passes from the container's header. A code outside the name tables, or a container
// too short to hold a header, is shown as "Unknown". Reads nothing past `container`.
void zarvin_print_stats(std::size_t data_size, std::span<const std::uint8_t> container) noexcept;

}  // namespace zarvin
