// Segment encoder and decoder: a formula record when one regenerates the segment, else the
// chosen transform and the options' coder, else the segment stored as it is.
#include "engine/codec/segment_codec.h"

#include <algorithm>
#include <new>

#include "engine/codec/byte_planes.h"
#include "engine/codec/deflate_coder.h"
#include "engine/codec/formula_record.h"
#include "engine/codec/lane_delta.h"
#include "engine/codec/predicted_planes.h"
#include "engine/codec/reused_bytes.h"
#include "engine/codec/run_length.h"
#include "engine/codec/transform.h"
#include "engine/codec/transform_choice.h"
#include "engine/codec/word_delta.h"
#include "engine/codec/zstd_coder.h"

namespace zarvin::codec {
namespace {

using ConstBytes = std::span<const std::uint8_t>;
using Bytes = std::span<std::uint8_t>;

// Returned wherever a ReusedBytes yields no buffer, and by encode also when an allocation throws.
Status out_of_memory() { return {StatusCode::kOutOfMemory, "segment codec: no room for a work buffer"}; }

// The default recipe (kNone, stride 1, kStored) and the payload are set together, because `out`
// may still hold the recipe of the segment coded before.
void store(ConstBytes segment, EncodedSegment& out) {
  out.recipe = {};
  out.payload.assign(segment.begin(), segment.end());
}

}  // namespace

struct SegmentEncoder::State {
  // The chooser is built from the member, not from `o`, so it sees the coder as linking() rewrote
  // it. Members are initialized in declaration order, so `options` must stay declared ahead of
  // `chooser`.
  explicit State(const CodecOptions& o) : options(linking(o)), chooser(options) {}
  // kZstdLinked asked as the coder is zstd that links where it is given the segment before.
  static CodecOptions linking(CodecOptions o) noexcept {
    if (o.coder == Coder::kZstdLinked) {
      o.coder = Coder::kZstd;
      o.link = true;
    }
    return o;
  }
  CodecOptions options;
  TransformChooser chooser;
  ZstdCompressor zstd;
  ZstdCompressor link_trial;  // level 1, for link_pays
  DeflateCompressor deflate;
  // Kept apart from `coded` because code() reads the transformed bytes while it writes the coded
  // ones.
  ReusedBytes transformed;
  ReusedBytes coded;

  // The coder's output for `input` in `dst` (zstd against `prefix` where it is not empty,
  // with `min_match` as its shortest match where that is not 0, and under kDenseSettings
  // for `dense` bytes), or 0 when it does not fit.
  std::size_t code(ConstBytes input, Bytes dst, ConstBytes prefix, int min_match = 0, bool dense = false) noexcept {
    switch (options.coder) {
      case Coder::kZstd:
      case Coder::kZstdLinked: {
        // Dense bytes take fixed settings: the options' level and search, and `min_match`, are
        // ignored here.
        if (dense) return zstd.compress(input, dst, kDenseSettings, prefix);
        // The prefix counts towards the threshold: 600 bytes of input with a 500-byte prefix reach
        // a search_from of 1000, while the same input alone gets the default search.
        ZstdSearch search = input.size() + prefix.size() >= options.search_from ? options.zstd_search : ZstdSearch{};
        if (min_match != 0) search.min_match = min_match;
        return zstd.compress(input, dst, ZstdSettings{options.coder_level, search}, prefix);
      }
      case Coder::kDeflate: return deflate.compress(input, dst, options.coder_level);
      case Coder::kStored: break;
    }
    // The stored coder keeps to the zstd branch's contract, where 0 means that nothing usable was
    // written.
    if (input.size() > dst.size()) return 0;
    std::copy(input.begin(), input.end(), dst.begin());
    return input.size();
  }
};

SegmentEncoder::SegmentEncoder(const CodecOptions& options) : state_(std::make_unique<State>(options)) {}
SegmentEncoder::~SegmentEncoder() = default;
SegmentEncoder::SegmentEncoder(SegmentEncoder&&) noexcept = default;
SegmentEncoder& SegmentEncoder::operator=(SegmentEncoder&&) noexcept = default;

const CodecOptions& SegmentEncoder::options() const noexcept { return state_->options; }

bool SegmentEncoder::link_pays(ConstBytes segment, ConstBytes previous) noexcept {
  if (segment.empty() || previous.empty()) return false;
  State& s = *state_;
  const ConstBytes sample = segment.first(std::min(segment.size(), kLinkTrialBytes));
  // Borrows the buffer encode uses. Nothing is lost, since encode copies its payload out before it
  // returns. Both trials write over the same bytes because only their sizes are compared.
  const auto dst = s.coded.get(zstd_compress_bound(sample.size()));
  if (!dst) return false;
  const ZstdSettings fast{1, {}};
  const std::size_t alone = s.link_trial.compress(sample, *dst, fast);
  const std::size_t linked = s.link_trial.compress(sample, *dst, fast, previous);
  // A size of 0 is a trial that failed, and proves nothing. With 1000 bytes alone the eighth is
  // 125, so the linked trial must come to 875 or less.
  return alone != 0 && linked != 0 && linked <= alone - alone / 8;
}

bool SegmentEncoder::dense_coded(ConstBytes segment) const noexcept {
  const CodecOptions& o = state_->options;
  // The option and the coder are tested first, so looks_dense examines the bytes only when its
  // answer can matter.
  return o.dense && o.coder == Coder::kZstd && looks_dense(segment);
}

Status SegmentEncoder::encode(ConstBytes segment, ConstBytes previous, EncodedSegment& out) {
  try {
    State& s = *state_;
    const std::size_t n = segment.size();
    // Must come before the buffer of n - 1 bytes below, where an n of 0 would wrap round to a huge
    // size.
    if (n == 0) {
      store(segment, out);
      return {};
    }
    if (s.options.formula) {
      // A record that is found ends the encoding at once, before the chooser or any coder runs.
      // Its coder must be kStored, the only one parse_recipe accepts with kFormula.
      const FormulaRecord record = find_formula_record(segment);
      if (record.size != 0) {
        out.recipe = {Transform::kFormula, 1, Coder::kStored};
        out.payload.assign(record.view().begin(), record.view().end());
        return {};
      }
    }
    const TransformPlan plan = s.chooser.choose(segment);
    ConstBytes input = segment;
    if (plan.transform != Transform::kNone) {
      const auto room = s.transformed.get(transform_room(plan, n));
      if (!room) return out_of_memory();
      // When the transform gives no result, `input` still views the segment, and the rest of the
      // method goes on as if no transform had been planned.
      const std::optional<std::size_t> m = apply_transform(plan, segment, *room);
      if (m) input = room->first(*m);
    }
    // Tells by address whether a transform took effect: `input` views either the segment or the
    // separate work buffer.
    const bool transformed = input.data() != segment.data();
    // A payload must be shorter than the segment to be worth its decoding.
    const auto dst = s.coded.get(n - 1);
    // The size limit does the comparing: for a segment of 100 bytes a payload of 99 fits, and one
    // of 100 makes code() return 0.
    if (!dst) return out_of_memory();
    // Transformed bytes have little in common with the previous segment's original ones.
    const bool dense = !transformed && dense_coded(segment);
    // Either the caller's option or a dense segment can ask for the link, but the other conditions
    // hold for both. A frame's first segment has no previous bytes and is coded alone.
    const bool linked =
        (s.options.link || dense) && s.options.coder == Coder::kZstd && !transformed && !previous.empty();
    std::size_t size = 0;
    if (s.options.coder == Coder::kStored) {
      // With no coder behind it, a transform pays only if it shortens the bytes itself. A
      // run-length stream of 40 bytes for a segment of 100 is kept; a delta of the same 100 bytes
      // leaves `size` at 0.
      if (transformed && input.size() < n) size = s.code(input, *dst, {});
    } else {
      size = s.code(input, *dst, linked ? previous : ConstBytes{}, transformed ? zstd_min_match_for(plan) : 0, dense);
    }
    // Every failure to shrink ends here, and a transform already applied is dropped with it, so
    // the original bytes are stored.
    if (size == 0) {
      store(segment, out);
      return {};
    }
    // Records what was done, not what was planned: an untransformed segment must carry stride 1,
    // or parse_recipe would refuse it.
    out.recipe = {transformed ? plan.transform : Transform::kNone, transformed ? plan.stride : std::uint8_t{1},
                  linked ? Coder::kZstdLinked : s.options.coder};
    out.payload.assign(dst->begin(), dst->begin() + static_cast<std::ptrdiff_t>(size));
    return {};
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

struct SegmentDecoder::State {
  ZstdDecompressor zstd;
  DeflateDecompressor deflate;
  ReusedBytes work;

  // A borrowed view that decode sets anew on each call before restore can read it. It must not be
  // used after that call, when the caller's bytes may be gone.
  ConstBytes previous;  // the segment before this one, for kZstdLinked

  // The coder's restoration of `payload` filling `dst` exactly.
  Status restore(Coder coder, ConstBytes payload, Bytes dst) {
    switch (coder) {
      case Coder::kZstd: return zstd.decompress(payload, dst);
      case Coder::kZstdLinked: return zstd.decompress(payload, dst, previous);
      case Coder::kDeflate: return deflate.decompress(payload, dst);
      case Coder::kStored: break;
    }
    if (payload.size() != dst.size()) return {StatusCode::kCorrupt, "stored payload: its length differs from the segment's"};
    std::copy(payload.begin(), payload.end(), dst.begin());
    return {};
  }

  // The coder's restoration of `payload` of unknown length (at most dst.size()) into dst.
  Result<ConstBytes> restore_up_to(Coder coder, ConstBytes payload, Bytes dst) {
    switch (coder) {
      case Coder::kZstd:
      case Coder::kZstdLinked: {
        // The stream's own length is read first, capped at the room available, so that restore can
        // then demand exactly that many bytes.
        const Result<std::size_t> m = ZstdDecompressor::content_size(payload, dst.size());
        if (!m) return m.status();
        if (Status st = restore(coder, payload, dst.first(*m)); !st) return st;
        return ConstBytes(dst.first(*m));
      }
      case Coder::kDeflate: {
        const Result<std::size_t> m = deflate.decompress_up_to(payload, dst);
        if (!m) return m.status();
        return ConstBytes(dst.first(*m));
      }
      case Coder::kStored: break;
    }
    // Stored bytes are returned as a view of the payload itself, with no copy, so `dst` may be
    // empty for this coder.
    return payload;
  }
};

SegmentDecoder::SegmentDecoder() : state_(std::make_unique<State>()) {}
SegmentDecoder::~SegmentDecoder() = default;
SegmentDecoder::SegmentDecoder(SegmentDecoder&&) noexcept = default;
SegmentDecoder& SegmentDecoder::operator=(SegmentDecoder&&) noexcept = default;

Status SegmentDecoder::decode(const SegmentRecipe& recipe, ConstBytes payload, Bytes out, ConstBytes previous) {
  // The recipe is checked again here because the code below relies on it: the strides passed on
  // and the unpack_predictor result that is dereferenced are valid only after this check.
  const Result<SegmentRecipe> checked = parse_recipe(static_cast<std::uint8_t>(recipe.transform), recipe.stride,
                                                     static_cast<std::uint8_t>(recipe.coder));
  if (!checked) return checked.status();
  if (recipe.coder == Coder::kZstdLinked && previous.empty()) {
    return {StatusCode::kCorrupt, "zstd-linked payload: no segment before it"};
  }
  State& s = *state_;
  s.previous = previous;
  const std::size_t n = out.size();
  switch (recipe.transform) {
    case Transform::kNone: return s.restore(recipe.coder, payload, out);
    case Transform::kByteDelta:
    case Transform::kLaneDelta: {
      if (Status st = s.restore(recipe.coder, payload, out); !st) return st;
      // Works in place on the restored bytes. Byte delta shares this path because its stride is
      // always 1.
      lane_delta_decode(out, recipe.stride);
      return {};
    }
    case Transform::kBytePlanes:
    case Transform::kBytePlanesDelta: {
      // The planes are restored into a work buffer, and the join then writes the values to `out`
      // from there.
      const auto planes = s.work.get(n);
      if (!planes) return out_of_memory();
      if (Status st = s.restore(recipe.coder, payload, *planes); !st) return st;
      byte_planes_join(*planes, out, recipe.stride, recipe.transform == Transform::kBytePlanesDelta);
      return {};
    }
    case Transform::kWordDeltaPlanes: {
      const auto planes = s.work.get(n);
      if (!planes) return out_of_memory();
      if (Status st = s.restore(recipe.coder, payload, *planes); !st) return st;
      word_delta_planes_decode(*planes, out, recipe.stride);
      return {};
    }
    case Transform::kPredictedPlanes: {
      // Predicted planes take one byte more than the segment: 1000 bytes are rebuilt from 1001.
      const auto planes = s.work.get(n + 1);
      if (!planes) return out_of_memory();
      if (Status st = s.restore(recipe.coder, payload, *planes); !st) return st;
      return predicted_planes_decode(*planes, out, *unpack_predictor(recipe.stride));
    }
    case Transform::kRunLength: {
      // A run-length stream the encoder keeps is shorter than its segment.
      Bytes room;
      if (recipe.coder != Coder::kStored) {
        const auto work = s.work.get(n);
        if (!work) return out_of_memory();
        room = *work;
      }
      // `room` stays empty for a stored stream, which is read straight from the payload. The
      // stream's length is known only after this call, unlike the other transforms' fixed sizes.
      const Result<ConstBytes> stream = s.restore_up_to(recipe.coder, payload, room);
      if (!stream) return stream.status();
      return run_length_decode(*stream, out);
    }
    // The record is the whole payload, so no coder is run.
    case Transform::kFormula: return expand_formula_record(payload, out);
  }
  return {StatusCode::kCorrupt, "unknown segment transform"};
}

}  // namespace zarvin::codec
