// The precision trial's two entropies of a byte buffer: the shared single-precision one
// and a 256-bit one. The 256-bit routine here is the trial's own (its logarithm carries
// only double precision) and differs from the orchestrator's routine of the same name.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <span>

namespace zarvin::precision {

// Shannon entropy in bits per byte, exactly calculate_entropy's single-precision value
// (0 for an empty buffer). The report calls it the "double precision" figure.
[[nodiscard]] float calculate_entropy_double(std::span<const std::uint8_t> data) noexcept;

// Stores the entropy in bits per byte into `result` (initialised by the caller; 0 for an
// empty buffer). For each byte value with count c, in ascending order:
// p = c / size in big floats, L = log((double)p) back as a big float, H += −((p × L) / ln 2).
// Thread-safe; the temporaries are created and cleared here.
void calculate_entropy_gmp(std::span<const std::uint8_t> data, mpf_ptr result);

}  // namespace zarvin::precision
