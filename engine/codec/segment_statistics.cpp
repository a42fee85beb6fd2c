// Segment statistics: one pass over each sampled piece fills the byte histograms of the
// eight lanes of 64-bit values, raw and after lane delta at lags 2, 4 and 8 (plus the byte
// delta); lanes of stride 2 and 4 are unions of those eight, so one set serves every stride.
// The predictor's and the record length's counts come from internal/statistics_kernels.h.
#include "engine/codec/segment_statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "engine/codec/internal/statistics_kernels.h"

namespace zarvin::codec {
namespace {

constexpr std::size_t kLanes = 8;           // the widest stride measured
constexpr std::size_t kPieceBytes = 4096;   // a sample is taken as pieces of this size
using Counts = statistics_kernels::ByteCounts;
using statistics_kernels::kShifts;
using statistics_kernels::WidthSums;
// Words are loaded with memcpy: the statistics assume the formats' byte order.
static_assert(std::endian::native == std::endian::little);

// lag[1], lag[2] and word are zeroed only when they are counted (most of the 57 KiB, which
// a segment of text never needs).
struct Histograms {
  std::array<Counts, kLanes> raw{};
  Counts byte_delta{};
  std::array<std::array<Counts, kLanes>, 3> lag;   // lags 2, 4, 8, per lane of 8
  std::array<std::array<Counts, kLanes>, 3> word;  // word deltas of widths 2, 4, 8, per byte
  std::size_t total = 0;
  std::size_t lag_total[3] = {};
};

// Counts the bytes of the zigzag-mapped differences of the piece's W-sized integers, byte j
// of each into lanes[j].
template <typename W>
void count_words(std::span<const std::uint8_t> piece, std::array<Counts, kLanes>& lanes) noexcept {
  constexpr std::size_t K = sizeof(W);
  using S = std::make_signed_t<W>;
  W prev = 0;
  for (std::size_t v = 0; v + K <= piece.size(); v += K) {
    W w = 0;
    std::memcpy(&w, piece.data() + v, K);  // little-endian host
    const W d = static_cast<W>(w - prev);
    const W z = static_cast<W>((d << 1) ^ static_cast<W>(static_cast<S>(d) >> (8 * K - 1)));
    prev = w;
    for (std::size_t j = 0; j < K; ++j) ++lanes[j][static_cast<std::uint8_t>(z >> (8 * j))];
  }
}

// The lane deltas at lags 2, 4 and 8 (kLags[l]).
constexpr std::size_t kLags[3] = {2, 4, 8};

// The bytes of each lane, their byte delta and their lane delta at lag 2: what tells
// whether the rest can matter. One pass, eight bytes (a value of every lane) at a time.
void count_bytes(std::span<const std::uint8_t> piece, Histograms& h) noexcept {
  const std::uint8_t* p = piece.data();
  const std::size_t n = piece.size();
  auto& lag2 = h.lag[0];
  std::size_t i = 0;
  for (; i < std::min<std::size_t>(n, kLanes); ++i) {
    ++h.raw[i][p[i]];
    if (i >= 1) ++h.byte_delta[static_cast<std::uint8_t>(p[i] - p[i - 1])];
    if (i >= 2) ++lag2[i][static_cast<std::uint8_t>(p[i] - p[i - 2])];
  }
  for (; i + kLanes <= n; i += kLanes) {
    for (std::size_t j = 0; j < kLanes; ++j) {
      const std::uint8_t b = p[i + j];
      ++h.raw[j][b];
      ++h.byte_delta[static_cast<std::uint8_t>(b - p[i + j - 1])];
      ++lag2[j][static_cast<std::uint8_t>(b - p[i + j - 2])];
    }
  }
  for (; i < n; ++i) {
    ++h.raw[i % kLanes][p[i]];
    ++h.byte_delta[static_cast<std::uint8_t>(p[i] - p[i - 1])];
    ++lag2[i % kLanes][static_cast<std::uint8_t>(p[i] - p[i - 2])];
  }
  if (n > kLags[0]) h.lag_total[0] += n - kLags[0];
  h.total += n;
}

// The lane deltas at lags 4 and 8 and the word deltas of widths 2, 4 and 8.
void count_values(std::span<const std::uint8_t> piece, Histograms& h) noexcept {
  const std::uint8_t* p = piece.data();
  const std::size_t n = piece.size();
  auto& lag4 = h.lag[1];
  auto& lag8 = h.lag[2];
  std::size_t i = 4;
  for (; i < std::min<std::size_t>(n, kLanes); ++i) ++lag4[i][static_cast<std::uint8_t>(p[i] - p[i - 4])];
  for (; i + kLanes <= n; i += kLanes) {
    for (std::size_t j = 0; j < kLanes; ++j) {
      const std::uint8_t b = p[i + j];
      ++lag4[j][static_cast<std::uint8_t>(b - p[i + j - 4])];
      ++lag8[j][static_cast<std::uint8_t>(b - p[i + j - 8])];
    }
  }
  for (; i < n; ++i) {
    ++lag4[i % kLanes][static_cast<std::uint8_t>(p[i] - p[i - 4])];
    ++lag8[i % kLanes][static_cast<std::uint8_t>(p[i] - p[i - 8])];
  }
  for (std::size_t l = 1; l < 3; ++l) {
    if (n > kLags[l]) h.lag_total[l] += n - kLags[l];
  }
  count_words<std::uint16_t>(piece, h.word[0]);
  count_words<std::uint32_t>(piece, h.word[1]);
  count_words<std::uint64_t>(piece, h.word[2]);
}

// c * log2(c) for the counts most histograms hold, computed once (the same values the
// sums below would compute themselves, so the entropies do not change).
constexpr std::size_t kLogTable = 4096;
const std::array<double, kLogTable>& count_log_table() noexcept {
  static const std::array<double, kLogTable> table = [] {
    std::array<double, kLogTable> t{};
    for (std::size_t c = 1; c < kLogTable; ++c) t[c] = static_cast<double>(c) * std::log2(static_cast<double>(c));
    return t;
  }();
  return table;
}

double count_log(std::uint64_t c, const std::array<double, kLogTable>& table) noexcept {
  return c < kLogTable ? table[c] : static_cast<double>(c) * std::log2(static_cast<double>(c));
}

// Entropy in bits per byte of a histogram. Counted on a few thousand bytes, the plain
// estimate falls short of the source's entropy by about (values seen - 1) / (2 N ln 2)
// bits, more for a lane of 8 than for all bytes; that bias is added back (Miller and Madow)
// so that lanes and whole compare fairly. No branch on empty values: most of a small
// sample's histogram is empty, and guessing which costs more than the sum.
double entropy_of(const Counts& counts) noexcept {
  const std::array<double, kLogTable>& table = count_log_table();
  std::uint64_t total = 0;
  std::size_t seen = 0;
  // sum of c * log2(c), in four partial sums so the additions do not wait on each other
  std::array<double, 4> part{};
  for (std::size_t v = 0; v < 256; v += 4) {
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint32_t c = counts[v + k];
      total += c;
      seen += c != 0;
      part[k] += count_log(c, table);
    }
  }
  const double sum = (part[0] + part[1]) + (part[2] + part[3]);
  if (total == 0) return 0;
  const double t = static_cast<double>(total);
  const double bias = static_cast<double>(seen - 1) / (2.0 * t * std::numbers::ln2);
  return std::min(8.0, std::log2(t) - sum / t + bias);
}

// The entropy of all the bytes of eight lanes together, and [s] the mean entropy of the
// kMeasuredStrides[s] lanes (each lane of stride s the union of the lanes of 8 that are
// equal modulo s; [0] the whole), the unions summed from the narrower ones. With `only`
// (1..3) just [0] and [only] are measured, the others left 0.
std::array<double, 4> lane_entropies(const std::array<Counts, kLanes>& lanes, std::size_t only = 0) noexcept {
  std::array<Counts, 4> by4{};
  std::array<Counts, 2> by2{};
  Counts whole{};
  for (std::size_t j = 0; j < 4; ++j) {
    for (std::size_t v = 0; v < 256; ++v) by4[j][v] = lanes[j][v] + lanes[j + 4][v];
  }
  for (std::size_t j = 0; j < 2; ++j) {
    for (std::size_t v = 0; v < 256; ++v) by2[j][v] = by4[j][v] + by4[j + 2][v];
  }
  for (std::size_t v = 0; v < 256; ++v) whole[v] = by2[0][v] + by2[1][v];
  std::array<double, 4> e{};
  e[0] = entropy_of(whole);
  if (only == 0 || only == 1) e[1] = (entropy_of(by2[0]) + entropy_of(by2[1])) / 2;
  if (only == 0 || only == 2) {
    double sum = 0;
    for (const Counts& c : by4) sum += entropy_of(c);
    e[2] = sum / 4;
  }
  if (only == 0 || only == 3) {
    double sum = 0;
    for (const Counts& c : lanes) sum += entropy_of(c);
    e[3] = sum / 8;
  }
  return e;
}

// A record length stands out when the bytes repeat at it at least this often...
constexpr double kRecordMinShare = 0.2;
// ... and it is the shortest lag within this share of the most repeating one.
constexpr double kRecordNearBest = 0.95;

// The sample's pieces: `count` pieces of `length` bytes spread over the segment, each starting
// at a multiple of `align`.
struct Pieces {
  std::size_t count = 0;
  std::size_t length = 0;
  std::size_t gap = 0;
  std::size_t at(std::size_t k, std::size_t n, std::size_t align) const noexcept {
    return std::min(k * gap, n - length) / align * align;
  }
};

Pieces pieces_of(std::size_t n, std::size_t sample_bytes) noexcept {
  if (n <= sample_bytes || n <= kPieceBytes) return {1, n, 0};
  const std::size_t count = std::max<std::size_t>(1, sample_bytes / kPieceBytes);
  return {count, kPieceBytes, (n - kPieceBytes) / std::max<std::size_t>(1, count - 1)};
}

// The lag in 2..kMaxRecordStride the bytes repeat at most (the shortest of the near-best), or 0.
std::size_t repeat_lag(std::span<const std::uint8_t> segment, const Pieces& p) noexcept {
  statistics_kernels::RepeatCounts equal{};
  std::size_t pairs = 0;
  for (std::size_t k = 0; k < p.count; ++k) {
    if (p.length <= kMaxRecordStride) continue;
    statistics_kernels::add_repeats_by_vectors(segment.data() + p.at(k, segment.size(), kLanes), p.length, equal);
    pairs += p.length - kMaxRecordStride;
  }
  if (pairs == 0) return 0;
  std::size_t best = 0;
  for (std::size_t lag = 2; lag <= kMaxRecordStride; ++lag) best = std::max(best, equal[lag]);
  if (static_cast<double>(best) < kRecordMinShare * static_cast<double>(pairs)) return 0;
  for (std::size_t lag = 2; lag <= kMaxRecordStride; ++lag) {
    if (static_cast<double>(equal[lag]) >= kRecordNearBest * static_cast<double>(best)) return lag;
  }
  return 0;
}

// The mean entropy of the `stride` lanes of the sample (pieces aligned to the stride), of the
// bytes or (delta) of their lane delta.
double record_lanes_entropy(std::span<const std::uint8_t> segment, const Pieces& p, std::size_t stride,
                            bool delta) noexcept {
  double sum = 0;
  Counts lane{};
  for (std::size_t j = 0; j < stride; ++j) {
    lane.fill(0);
    for (std::size_t k = 0; k < p.count; ++k) {
      const std::uint8_t* d = segment.data() + p.at(k, segment.size(), stride);
      for (std::size_t i = j + (delta ? stride : 0); i < p.length; i += stride) {
        ++lane[delta ? static_cast<std::uint8_t>(d[i] - d[i - stride]) : d[i]];
      }
    }
    sum += entropy_of(lane);
  }
  return sum / static_cast<double>(stride);
}

// The bits zstd at the usual levels spends per byte on a plane of entropy h (measured on
// residual planes): a plane of noise is stored as it is; below about 4 bits, chance repeats
// and the Huffman code's floor of one bit per byte cost more and more; a constant plane
// costs next to nothing.
double coded_plane_bits(double h) noexcept {
  if (h >= 7.9) return 8;
  if (h < 0.05) return h;
  if (h < 2.5) return h + 0.5;
  if (h < 4) return h + 0.15;
  return h + 0.05;
}

// Rotations tried around the residuals' mean bit width: plane 0 then holds about 4 to 6
// informative bits, and the noise below them fills the plane at the top.
constexpr int kRotationsBelowWidth[] = {4, 3, 2};

// The width sums of every piece of the sample: pieces by lanes where they are as long as the
// sampled pieces of a long segment (the same sums as value by value).
template <typename W>
WidthSums widths_of(std::span<const std::uint8_t> segment, const Pieces& pieces, std::size_t channels) noexcept {
  constexpr std::size_t K = sizeof(W);
  WidthSums width_sum{};
  std::size_t k = 0;
#if defined(__SSE2__)
  if constexpr (K <= 4) {
    constexpr std::size_t kLanesOfW = 16 / K;
    if (pieces.count > 1 && pieces.length % 16 == 0) {
      for (; k < pieces.count; k += kLanesOfW) {
        const std::size_t count = std::min(kLanesOfW, pieces.count - k);
        const std::uint8_t* group[kLanesOfW];
        for (std::size_t g = 0; g < count; ++g) group[g] = segment.data() + pieces.at(k + g, segment.size(), kLanes);
        statistics_kernels::add_widths_by_lanes<W>(group, count, pieces.length / K, channels, width_sum);
      }
    }
  }
#endif
  for (; k < pieces.count; ++k) {
    statistics_kernels::add_widths<W>(segment.data() + pieces.at(k, segment.size(), kLanes), pieces.length / K,
                                      channels, width_sum);
  }
  return width_sum;
}

template <typename W>
PredictorEstimate predictor_of(std::span<const std::uint8_t> segment, const Pieces& pieces, std::size_t channels) noexcept {
  constexpr std::size_t K = sizeof(W);
  const std::size_t n = segment.size();
  const WidthSums width_sum = widths_of<W>(segment, pieces, channels);
  const std::size_t values = pieces.count * (pieces.length / K);
  PredictorEstimate e;
  e.params = {static_cast<std::uint8_t>(K), static_cast<std::uint8_t>(channels), 0};
  if (values == 0) return e;
  std::size_t shift = 0;
  for (std::size_t sh = 1; sh < kShifts; ++sh) {
    if (width_sum[sh] < width_sum[shift]) shift = sh;
  }
  e.params.shift = static_cast<std::uint8_t>(shift);

  // The rotations: none, and a few below the mean width.
  constexpr std::size_t kCandidates = 1 + std::size(kRotationsBelowWidth);
  std::array<int, kCandidates> rotation{};
  const double mean_width = static_cast<double>(width_sum[shift]) / static_cast<double>(values);
  for (std::size_t c = 1; c < kCandidates; ++c) {
    rotation[c] = std::clamp(static_cast<int>(std::lround(mean_width)) - kRotationsBelowWidth[c - 1], 0,
                             static_cast<int>(8 * K - 1));
  }
  statistics_kernels::RotatedPlaneCounts<W> planes(static_cast<unsigned>(rotation[1]));
  static_assert(kRotationsBelowWidth[0] - kRotationsBelowWidth[std::size(kRotationsBelowWidth) - 1] ==
                statistics_kernels::RotatedPlaneCounts<W>::kSpan);
  for (std::size_t k = 0; k < pieces.count; ++k) {
    const std::uint8_t* d = segment.data() + pieces.at(k, n, kLanes);
    W prediction[2] = {};
    const std::size_t m = pieces.length / K;
    for (std::size_t v = 0; v < m; ++v) {
      W w = 0;
      std::memcpy(&w, d + v * K, K);
      W& p = prediction[channels == 2 ? v % 2 : 0];
      const W r = static_cast<W>(w - p);
      p = next_prediction(p, r, v < channels ? 0u : static_cast<unsigned>(shift));
      planes.add(zigzag(r));
    }
  }
  double best_cost = 0;
  for (std::size_t c = 0; c < kCandidates; ++c) {
    double cost = 0;
    double bits = 0;
    for (std::size_t j = 0; j < K; ++j) {
      const double h = entropy_of(planes.plane(static_cast<unsigned>(rotation[c]), j));
      cost += coded_plane_bits(h);
      bits += h;
    }
    if (c == 0 || cost < best_cost) {
      best_cost = cost;
      e.rotation = static_cast<std::uint8_t>(rotation[c]);
      e.bits = bits / static_cast<double>(K);
    }
  }
  return e;
}

// Word delta leaves at most this share of the bytes' entropy in a series of numbers.
constexpr double kSeriesShare = 0.9;
// Bytes whose lanes (of 2, 4 or 8), byte delta and lag-2 delta all leave more than this
// share of their entropy have no structure of values: text, code, compressed data. Their
// lag-4 and lag-8 and word deltas are not measured: every transform a shortlist takes must
// leave at most this share too, and on such bytes none of those was found to (segments of
// 300 bytes to 1 MiB of the bench corpora, every choice the same).
constexpr double kStructureShare = 0.95;

}  // namespace

PredictorEstimate measure_predictor(std::span<const std::uint8_t> segment, std::size_t sample_bytes, std::size_t width,
                                    std::size_t channels) noexcept {
  if (segment.empty()) return {};
  const Pieces pieces = pieces_of(segment.size(), sample_bytes);
  switch (width) {
    case 2: return predictor_of<std::uint16_t>(segment, pieces, channels);
    case 4: return predictor_of<std::uint32_t>(segment, pieces, channels);
    default: return predictor_of<std::uint64_t>(segment, pieces, channels);
  }
}

SegmentStatistics measure_segment(std::span<const std::uint8_t> segment, std::size_t sample_bytes) noexcept {
  SegmentStatistics s;
  if (segment.empty()) return s;
  Histograms h;
  h.lag[0] = {};
  const std::size_t n = segment.size();
  const Pieces pieces = pieces_of(n, sample_bytes);
  for (std::size_t k = 0; k < pieces.count; ++k) count_bytes(segment.subspan(pieces.at(k, n, kLanes), pieces.length), h);
  s.sampled = h.total;
  const std::array<double, 4> raw = lane_entropies(h.raw);
  s.entropy = raw[0];
  s.run_share = static_cast<double>(h.byte_delta[0]) / static_cast<double>(h.total);  // the bytes that repeat
  s.lane_entropy[0] = s.entropy;
  s.delta_entropy[0] = entropy_of(h.byte_delta);
  s.lane_delta_entropy[0] = s.delta_entropy[0];
  for (std::size_t k = 1; k < kMeasuredStrides.size(); ++k) s.lane_entropy[k] = raw[k];
  const double plain = s.entropy * kStructureShare;
  const std::array<double, 4> lag2 = lane_entropies(h.lag[0], 1);
  const bool structured = s.delta_entropy[0] <= plain || lag2[0] <= plain || s.lane_entropy[1] <= plain ||
                          s.lane_entropy[2] <= plain || s.lane_entropy[3] <= plain;
  if (!structured) {
    for (std::size_t k = 1; k < kMeasuredStrides.size(); ++k) {
      s.delta_entropy[k] = s.lane_delta_entropy[k] = s.word_delta_entropy[k] = 8;
    }
  }
  if (structured) {
    h.lag[1] = {};
    h.lag[2] = {};
    h.word = {};
  }
  for (std::size_t k = 0; structured && k < pieces.count; ++k) {
    count_values(segment.subspan(pieces.at(k, n, kLanes), pieces.length), h);
  }
  for (std::size_t k = 1; structured && k < kMeasuredStrides.size(); ++k) {
    const std::size_t stride = kMeasuredStrides[k];
    const std::array<double, 4> lag = k == 1 ? lag2 : lane_entropies(h.lag[k - 1], k);
    s.delta_entropy[k] = lag[0];
    s.lane_delta_entropy[k] = lag[k];
    double sum = 0;
    for (std::size_t j = 0; j < stride; ++j) sum += entropy_of(h.word[k - 1][j]);
    s.word_delta_entropy[k] = sum / static_cast<double>(stride);
  }
  std::size_t series = 0;  // the word width whose deltas leave the fewest bits
  for (std::size_t k = 1; k < kMeasuredStrides.size(); ++k) {
    if (series == 0 || s.word_delta_entropy[k] < s.word_delta_entropy[series]) series = k;
  }
  if (structured && s.word_delta_entropy[series] <= s.entropy * kSeriesShare) {
    const std::size_t width = kMeasuredStrides[series];
    s.predictor = measure_predictor(segment, sample_bytes, width, 1);
    if (width >= 4) {
      const PredictorEstimate two = measure_predictor(segment, sample_bytes, width / 2, 2);
      if (two.bits < s.predictor.bits) s.predictor = two;
    }
  }
  const std::size_t lag = repeat_lag(segment, pieces);
  if (lag > kLanes || (lag > 2 && lag != 4 && lag != 8)) {
    s.record_stride = lag;
    s.record_lane_entropy = record_lanes_entropy(segment, pieces, lag, false);
    s.record_lane_delta_entropy = record_lanes_entropy(segment, pieces, lag, true);
  }
  return s;
}

}  // namespace zarvin::codec
