// The QMRT analog/digital hybrid analysis of a byte buffer: how much its entropy moves
// between a tenth and the whole (analog), how many bits flip between neighbours (digital),
// and two indices built from both. Pure functions of the bytes, thread-safe.
#pragma once

#include <cstdint>
#include <span>

namespace zarvin::precision {

inline constexpr std::size_t kLyapunovMinBytes = 1000;
inline constexpr std::size_t kAvalancheMinBytes = 256;
inline constexpr std::size_t kAvalancheWindow = 10000;

struct HybridSensitivity {
  double lambda_analog;  // λ_analog
  double alpha_digital;  // α_digital
  double lambda_hybrid;  // λ_hybrid
  double b_phi;          // b_φ
};

// 0 below 1000 bytes. Otherwise |(H_f(all) − H_f(first size / 10 bytes)) / 3| / ln 10, with
// the difference of the two single-precision entropies taken in single precision.
[[nodiscard]] double calculate_analog_lyapunov(std::span<const std::uint8_t> data) noexcept;
// The same with H_f(all) given as `whole_entropy` (calculate_entropy_double(data)), not computed again.
[[nodiscard]] double calculate_analog_lyapunov(std::span<const std::uint8_t> data, float whole_entropy) noexcept;

// 0 below 256 bytes. Otherwise the share of bits that differ between neighbouring bytes
// among the first min(size, 10,000) bytes: popcount sum / (8 × (m − 1)).
[[nodiscard]] double calculate_digital_avalanche(std::span<const std::uint8_t> data) noexcept;

// λ_analog, α_digital, λ_hybrid = λ_analog + ln(1 + 2α) and
// b_φ = (H_f / log2 e) × (1 + 2α), the entropy in nats scaled by the avalanche term.
[[nodiscard]] HybridSensitivity analyze_hybrid_sensitivity(std::span<const std::uint8_t> data) noexcept;
// The same for a caller that already holds H_f = calculate_entropy_double(data): it enters as
// `whole_entropy`, and the whole buffer is not counted again (only its first tenth is).
[[nodiscard]] HybridSensitivity analyze_hybrid_sensitivity(std::span<const std::uint8_t> data,
                                                         float whole_entropy) noexcept;

}  // namespace zarvin::precision
