// The precision trial's random data set.
#pragma once

#include <cstdint>
#include <span>

namespace zarvin::precision {

// Each byte rand() mod 256, in order, continuing the caller's pseudo-random sequence.
void generate_random_data(std::span<std::uint8_t> buf) noexcept;

}  // namespace zarvin::precision
