// The segment codec: one segment of bytes in, a recipe (transform, stride, coder) and a
// payload out, and back. It knows nothing of frames; a caller stores the recipe and the
// payload's length beside the payload and gives both back, with the segment's length, to
// decode. One encoder and one decoder per worker thread: each keeps its coder contexts and
// work buffers, so a warm worker allocates nothing per segment beyond the payload it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/status.h"
#include "engine/codec/codec_options.h"
#include "engine/codec/levels.h"
#include "engine/codec/segment_recipe.h"

namespace zarvin::codec {

struct EncodedSegment {
  SegmentRecipe recipe;
  std::vector<std::uint8_t> payload;
};

class SegmentEncoder {
 public:
  explicit SegmentEncoder(const CodecOptions& options);
  ~SegmentEncoder();
  SegmentEncoder(SegmentEncoder&&) noexcept;
  SegmentEncoder& operator=(SegmentEncoder&&) noexcept;

  // Codes `segment` into `out` (its payload's storage is reused). The payload is never longer
  // than the segment: when no transform and coder shrink it, it is the segment itself
  // (kNone, kStored). `previous` is the segment before it in its frame (empty for a frame's
  // first): with options.link, or for a dense-coded segment (dense_coded), an untransformed
  // zstd payload is coded against it (kZstdLinked)
  // and decodes only with those bytes. The same segment, previous segment and options give the
  // same bytes on every thread. Fails only with kOutOfMemory (a work buffer the heap could not
  // supply; `out` is then unspecified). Not thread-safe: one encoder per worker.
  [[nodiscard]] Status encode(std::span<const std::uint8_t> segment, std::span<const std::uint8_t> previous,
                              EncodedSegment& out);
  [[nodiscard]] Status encode(std::span<const std::uint8_t> segment, EncodedSegment& out) {
    return encode(segment, {}, out);
  }

  // True when the first kLinkTrialBytes of `segment`, coded by zstd at level 1 against
  // `previous` (the segment before it), come out at least an eighth shorter than coded
  // alone: repeats of the segment before that a cold start would pay for again. False when
  // either is empty or the trial cannot run. Depends only on the bytes.
  [[nodiscard]] bool link_pays(std::span<const std::uint8_t> segment, std::span<const std::uint8_t> previous) noexcept;

  // True when the options code `segment` apart as dense (CodecOptions::dense, looks_dense),
  // should no transform change it. Depends only on the bytes.
  [[nodiscard]] bool dense_coded(std::span<const std::uint8_t> segment) const noexcept;

  // The options this encoder codes with.
  [[nodiscard]] const CodecOptions& options() const noexcept;

  static constexpr std::size_t kLinkTrialBytes = 1024 * 1024;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class SegmentDecoder {
 public:
  SegmentDecoder();
  ~SegmentDecoder();
  SegmentDecoder(SegmentDecoder&&) noexcept;
  SegmentDecoder& operator=(SegmentDecoder&&) noexcept;

  // Restores into `out` (whose size is the segment's length) the segment `payload` codes under
  // `recipe` (as parse_recipe returns it); `previous` is the restored segment before it in its
  // frame, which a kZstdLinked payload needs (empty: none, and such a payload is refused).
  // Refuses, with a reason, a payload that does not give exactly out.size() bytes under its
  // recipe (kCorrupt / kTruncated), and a recipe parse_recipe would refuse; `out` is then
  // unspecified. Never reads past `payload` or `previous`, never writes past `out`, and
  // allocates at most out.size() + 1 bytes of its own. Not thread-safe: one decoder per worker.
  [[nodiscard]] Status decode(const SegmentRecipe& recipe, std::span<const std::uint8_t> payload,
                              std::span<std::uint8_t> out, std::span<const std::uint8_t> previous = {});

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarvin::codec
