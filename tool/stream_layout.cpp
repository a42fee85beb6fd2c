// The bounded layout of a stream's segments.
#include "tool/stream_layout.h"

#include <algorithm>

#include "engine/frame_format.h"
#include "tool/printf_text.h"

namespace zarvin::tool {

// An unknown kind falls to index 0, so the result can always index arrays of kKinds entries.
std::size_t kind_index(SegmentKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  return i < kKinds ? i : 0;
}

const char* kind_name(std::size_t index) noexcept {
  return index < kKinds ? segment_kind_name(static_cast<SegmentKind>(index)) : "frame headers";
}

std::size_t coder_index(codec::Coder coder) noexcept {
  // A linked segment is zstd's too (its payload uses the segment before as a prefix); it
  // was counted as stored.
  if (coder == codec::Coder::kZstdLinked) coder = codec::Coder::kZstd;
  const auto i = static_cast<std::size_t>(coder);
  return i < kCoders ? i : 0;
}

// Gives the number of frame bytes before the first payload. When the version is not kFrameVersion,
// all bytes that are not payload are taken to come first, so StreamLayout::add finds no trailing
// part.
std::uint64_t payloads_start(const FrameInfo& frame) noexcept {
  std::uint64_t payloads = 0;
  for (const SegmentInfo& s : frame.segments) payloads += s.stored_length;
  // Guards the unsigned subtraction when the payload lengths add up to more than the frame's size.
  const std::uint64_t overhead = frame.stored_size > payloads ? frame.stored_size - payloads : 0;
  if (frame.version != kFrameVersion) return overhead;
  const std::uint64_t lead = kFrameHeaderSize + kDescriptorSize * frame.segments.size() + kDescriptorCrcSize;
  return std::min(lead, overhead);
}

// A formula names no coder, and no transform leaves the coder's name alone. A stride shows only
// above 1: stride 4 gives "<transform>/4 + <coder>".
std::string recipe_text(const codec::SegmentRecipe& recipe) {
  using codec::Transform;
  const char* transform = codec::transform_name(recipe.transform);
  const char* coder = codec::coder_name(recipe.coder);
  if (recipe.transform == Transform::kFormula) return transform;
  if (recipe.transform == Transform::kNone) return coder;
  if (recipe.stride > 1) return printf_text("%s/%u + %s", transform, static_cast<unsigned>(recipe.stride), coder);
  return printf_text("%s + %s", transform, coder);
}

// Leaves out the overhead slot. Ties and empty cells give the lowest index.
std::size_t LayoutCell::main_kind() const noexcept {
  std::size_t best = 0;
  for (std::size_t k = 1; k < kKinds; ++k) {
    if (bytes[k] > bytes[best]) best = k;
  }
  return best;
}

StreamLayout::StreamLayout(std::size_t max_places, std::size_t bins) : max_places_(max_places) {
  // At least two bins, because Axis::add makes room by merging pairs; with a single bin there
  // would be no pair to merge.
  input_.bins.resize(std::max<std::size_t>(bins, 2));
  output_.bins.resize(std::max<std::size_t>(bins, 2));
}

// Keeps the axis at a fixed number of bins for any stream length by doubling their width. Four
// bins of width 8 cover 32 bytes; a span ending at 50 merges them to width 16, covering 64.
void StreamLayout::Axis::add(std::uint64_t start, std::uint64_t length, std::size_t kind, double other) {
  if (length == 0) return;
  // Widen the bins (merging neighbours) until the span fits.
  while (start + length > bin_width * bins.size()) {
    const std::size_t half = bins.size() / 2;
    for (std::size_t i = 0; i < half; ++i) {
      LayoutCell merged;
      for (std::size_t k = 0; k <= kKinds; ++k) {
        merged.bytes[k] = bins[2 * i].bytes[k] + bins[2 * i + 1].bytes[k];
        merged.other[k] = bins[2 * i].other[k] + bins[2 * i + 1].other[k];
      }
      // Merging in place works because bin i is written only after bins 2i and 2i + 1 were read,
      // and later rounds read further on.
      bins[i] = merged;
    }
    std::fill(bins.begin() + static_cast<std::ptrdiff_t>(half), bins.end(), LayoutCell{});
    bin_width *= 2;
  }
  // Spreads `other` evenly over the span. With width 16, a span of 12 bytes at 10 with `other` 6
  // puts 6 bytes and 3.0 into each of bins 0 and 1.
  const double per_byte = other / static_cast<double>(length);
  std::uint64_t at = start;
  const std::uint64_t end = start + length;
  while (at < end) {
    const std::size_t bin = static_cast<std::size_t>(at / bin_width);
    const std::uint64_t stop = std::min(end, (bin + 1) * bin_width);
    bins[bin].bytes[kind] += static_cast<double>(stop - at);
    bins[bin].other[kind] += per_byte * static_cast<double>(stop - at);
    at = stop;
  }
}

// Resamples the bins to `width` equal cells. With a total of 100 and 4 cells of 25, a bin covering
// 16 to 32 gives 9/16 of its bytes to cell 0 and 7/16 to cell 1. An axis without bytes gives no
// cells at all.
std::vector<LayoutCell> StreamLayout::Axis::cells(std::uint64_t total, std::size_t width) const {
  std::vector<LayoutCell> out;
  if (total == 0 || width == 0) return out;
  out.resize(width);
  const double cell = static_cast<double>(total) / static_cast<double>(width);
  const std::size_t used = std::min(bins.size(), static_cast<std::size_t>((total + bin_width - 1) / bin_width));
  for (std::size_t b = 0; b < used; ++b) {
    // Bin b covers [b w, (b + 1) w) of the axis, clipped at its end; its bytes are spread
    // evenly over that stretch.
    const double begin = static_cast<double>(b * bin_width);
    const double end = std::min(static_cast<double>(total), static_cast<double>((b + 1) * bin_width));
    if (end <= begin) continue;
    double at = begin;
    while (at < end) {
      // The cell holding `at`; a quotient rounded down onto the previous cell's end moves on.
      std::size_t c = std::min(width - 1, static_cast<std::size_t>(at / cell));
      while (c < width - 1 && static_cast<double>(c + 1) * cell <= at) ++c;
      // The last cell takes everything up to the bin's end, so rounding cannot leave a remainder
      // that never gets placed.
      const double stop = c == width - 1 ? end : std::min(end, static_cast<double>(c + 1) * cell);
      const double share = (stop - at) / (end - begin);
      for (std::size_t k = 0; k <= kKinds; ++k) {
        out[c].bytes[k] += bins[b].bytes[k] * share;
        out[c].other[k] += bins[b].other[k] * share;
      }
      at = stop;
    }
  }
  return out;
}

// Frames must be added in stream order, since each one is placed at the totals of those before it.
// These totals grow only at the end, after every position in the frame has been worked out.
void StreamLayout::add(const FrameInfo& frame) {
  ++frames_;
  std::uint64_t payloads = 0;
  for (const SegmentInfo& s : frame.segments) payloads += s.stored_length;
  // The header and descriptors, the payloads, then the checksum and totals.
  const std::uint64_t lead = payloads_start(frame);
  const std::uint64_t trail = frame.stored_size > lead + payloads ? frame.stored_size - lead - payloads : 0;
  // Overhead goes on the stored axis only and has no original bytes to match, hence the 0.0.
  output_.add(compressed_, lead, kOverhead, 0.0);
  output_.add(compressed_ + lead + payloads, trail, kOverhead, 0.0);
  std::uint64_t stored_at = compressed_ + lead;
  for (const SegmentInfo& s : frame.segments) {
    const std::size_t kind = kind_index(s.kind);
    ++segments_;
    ++kinds_[kind];
    ++coders_[coder_index(s.recipe.coder)];
    // Segment offsets count from the start of their frame.
    const std::uint64_t original_at = original_ + s.offset;
    // The same segment goes on both axes with its two lengths swapped, so each cell can give a
    // ratio from its own contents.
    input_.add(original_at, s.original_length, kind, static_cast<double>(s.stored_length));
    output_.add(stored_at, s.stored_length, kind, static_cast<double>(s.original_length));
    if (segments_ <= max_places_) {
      places_.push_back({frame.number, original_at, stored_at, s.original_length, s.stored_length, s.kind, s.recipe});
    } else if (!places_.empty()) {
      // Once the limit is passed the whole list goes and its memory is given back. segments_ only
      // grows, so the list never fills again and the binned axes alone describe the stream.
      places_.clear();
      places_.shrink_to_fit();
    }
    stored_at += s.stored_length;
  }
  original_ += frame.original_size;
  compressed_ += frame.stored_size;
}

std::vector<LayoutCell> StreamLayout::input_cells(std::size_t width) const { return input_.cells(original_, width); }
std::vector<LayoutCell> StreamLayout::output_cells(std::size_t width) const { return output_.cells(compressed_, width); }

}  // namespace zarvin::tool
