// Where each segment of a ".zrv" stream sits, in the original bytes and in the stored
// ones, gathered frame by frame in memory that does not grow with the stream: every
// segment while there are few, and always a fixed number of bins that double their
// width as the stream grows. The listing's map, its colour strips and the picture are
// drawn from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/codec/segment_recipe.h"
#include "engine/stream.h"

namespace zarvin::tool {

// The kinds a segment can be stored as (SegmentKind's values, in the listing's words:
// plain, a coder alone; transformed, a transform before its coder; stored, the bytes as
// they are; formula, a record that regenerates them), and one more for the stored bytes
// that belong to no segment: frame headers and tables.
inline constexpr std::size_t kKinds = 4;
inline constexpr std::size_t kOverhead = kKinds;
using KindBytes = std::array<double, kKinds + 1>;
using KindCounts = std::array<std::uint64_t, kKinds>;

// The kind's index in KindCounts (an unknown value counts as the first).
[[nodiscard]] std::size_t kind_index(SegmentKind kind) noexcept;
// "plain", "transformed", "stored", "formula"; "frame headers" for kOverhead.
[[nodiscard]] const char* kind_name(std::size_t index) noexcept;

// Segments by the coder that wrote their payload, indexed by codec::Coder's value: stored,
// deflate, zstd (linked ones among them).
inline constexpr std::size_t kCoders = 3;
using CoderCounts = std::array<std::uint64_t, kCoders>;
// The coder's index in CoderCounts: zstd-linked counts as zstd, an unknown value as stored.
[[nodiscard]] std::size_t coder_index(codec::Coder coder) noexcept;

// One segment where it lies in the stream.
struct SegmentPlace {
  std::uint64_t frame = 0;           // the frame's number, from 1
  std::uint64_t original_offset = 0;  // in the restored bytes
  std::uint64_t stored_offset = 0;    // of its payload, in the stream
  std::uint32_t original_length = 0;
  std::uint32_t stored_length = 0;
  SegmentKind kind = SegmentKind::kRaw;
  codec::SegmentRecipe recipe;  // transform, stride and coder
};

// Where the first payload of `frame` starts within it: after the header and the
// descriptors (version 2); for an older frame after everything that is not a payload.
[[nodiscard]] std::uint64_t payloads_start(const FrameInfo& frame) noexcept;

// The recipe as the listing names it: "zstd", "byte-planes/4 + zstd", "formula".
[[nodiscard]] std::string recipe_text(const codec::SegmentRecipe& recipe);

// One stretch of the original (or stored) bytes: how many of them each kind holds, and
// the stored (or original) bytes that go with them.
struct LayoutCell {
  KindBytes bytes{};
  KindBytes other{};
  [[nodiscard]] std::size_t main_kind() const noexcept;  // the kind of most bytes
};

class StreamLayout {
 public:
  // Segments kept one by one up to `max_places`; `bins` bins on each axis.
  explicit StreamLayout(std::size_t max_places = kMaxPlaces, std::size_t bins = kBins);

  // Adds a frame's segments after everything added before. Throws std::bad_alloc only
  // while the places kept are still growing.
  void add(const FrameInfo& frame);

  [[nodiscard]] std::uint64_t frames() const noexcept { return frames_; }
  [[nodiscard]] std::uint64_t segments() const noexcept { return segments_; }
  [[nodiscard]] const KindCounts& kinds() const noexcept { return kinds_; }
  [[nodiscard]] const CoderCounts& coders() const noexcept { return coders_; }
  [[nodiscard]] std::uint64_t original_size() const noexcept { return original_; }
  [[nodiscard]] std::uint64_t compressed_size() const noexcept { return compressed_; }
  // Every segment in order, while no more than max_places were added; else empty.
  [[nodiscard]] const std::vector<SegmentPlace>& places() const noexcept { return places_; }
  [[nodiscard]] bool every_place_kept() const noexcept { return segments_ <= max_places_; }

  // `width` equal stretches of the original bytes (input) or of the stream (output),
  // each with the bytes of every kind in it; empty for an empty stream.
  [[nodiscard]] std::vector<LayoutCell> input_cells(std::size_t width) const;
  [[nodiscard]] std::vector<LayoutCell> output_cells(std::size_t width) const;

  static constexpr std::size_t kMaxPlaces = 4096;
  static constexpr std::size_t kBins = 2048;

 private:
  struct Axis {
    std::vector<LayoutCell> bins;
    std::uint64_t bin_width = 1;
    void add(std::uint64_t start, std::uint64_t length, std::size_t kind, double other);
    [[nodiscard]] std::vector<LayoutCell> cells(std::uint64_t total, std::size_t width) const;
  };

  std::size_t max_places_;
  std::vector<SegmentPlace> places_;
  Axis input_;
  Axis output_;
  std::uint64_t frames_ = 0;
  std::uint64_t segments_ = 0;
  KindCounts kinds_{};
  CoderCounts coders_{};
  std::uint64_t original_ = 0;
  std::uint64_t compressed_ = 0;
};

}  // namespace zarvin::tool
