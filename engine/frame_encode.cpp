// Version 2 frames written: segments coded on the pool, each with its CRC-32 taken by the
// same task; the frame placed once its position is known.
#include "engine/internal/frame_encode.h"

#include <new>
#include <string>

#include "common/little_endian.h"

namespace zarvin {

std::uint64_t CodedChunk::frame_length() const noexcept {
  std::uint64_t n = frame_overhead(chunk_length, last);
  for (std::size_t i = 0; i < segments; ++i) n += parts[i].payload.size();
  return n;
}

namespace {

// Whether segment `i` of a chunk is coded against the one before it (docs/zrv-format.md):
// never a frame's first, so frames stay independent; segments 2 and 4 where the level links,
// runs of two, so a frame decodes in two parallel runs (and, where the level links none,
// those its encoder codes as dense); segment 3 as the level says, which joins them into one
// run.
bool given_previous(codec::SegmentEncoder& encoder, std::size_t i, std::span<const std::uint8_t> segment,
                    std::span<const std::uint8_t> before) noexcept {
  const codec::CodecOptions& o = encoder.options();
  if (i == 0) return false;
  if (!o.link) return i % 2 == 1 && encoder.dense_coded(segment);
  if (i % 2 == 1) return true;
  switch (o.link_third) {
    case codec::LinkThird::kNever: return false;
    case codec::LinkThird::kWherePays: return encoder.link_pays(segment, before);
    case codec::LinkThird::kAlways: return true;
  }
  return false;
}

}  // namespace

Result<codec::CodecOptions> codec_options_of(const StreamCompressOptions& options) {
  return codec::codec_options_for_level(options.level);
}

Status code_chunk(std::span<const std::uint8_t> chunk, bool last, EncoderShelf& encoders, ThreadPool* pool,
                  CodedChunk& out, SegmentCounter* progress) {
  if (chunk.size() > kChunkLength) return {StatusCode::kInvalidArgument, "chunk longer than the chunk length"};
  out.chunk_length = static_cast<std::uint32_t>(chunk.size());
  out.last = last;
  out.segments = segments_in_chunk(chunk.size());
  std::array<Status, kSegmentsPerChunk> status;
  std::array<std::uint32_t, kSegmentsPerChunk> crcs{};
  const auto code_one = [&](std::size_t i) noexcept {
    try {
      const std::span<const std::uint8_t> segment =
          chunk.subspan(i * kSegmentLength, segment_length_at(chunk.size(), i));
      crcs[i] = chunk_crc32(segment);
      EncoderShelf::Lease encoder = encoders.take();
      const std::span<const std::uint8_t> before =
          i == 0 ? std::span<const std::uint8_t>() : chunk.subspan((i - 1) * kSegmentLength, kSegmentLength);
      const std::span<const std::uint8_t> previous =
          given_previous(*encoder, i, segment, before) ? before : std::span<const std::uint8_t>();
      status[i] = encoder->encode(segment, previous, out.parts[i]);
      if (status[i] && out.parts[i].payload.size() > segment.size()) {
        status[i] = Status(StatusCode::kInvalidArgument, "segment payload longer than its segment");
      }
      if (status[i] && progress != nullptr) progress->fetch_add(segment.size(), std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
      status[i] = Status(StatusCode::kOutOfMemory, "out of memory");
    }
  };
  if (pool == nullptr || out.segments <= 1) {
    for (std::size_t i = 0; i < out.segments; ++i) code_one(i);
  } else {
    TaskGroup group(*pool);
    for (std::size_t i = 0; i < out.segments; ++i) {
      try {
        group.run([&code_one, i] { code_one(i); });
      } catch (const std::bad_alloc&) {
        code_one(i);  // not queued: coded here, with the same bytes
      }
    }
    group.wait();
  }
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < out.segments; ++i) {
    if (!status[i]) return status[i];
    crc = crc32_combine(crc, crcs[i], segment_length_at(chunk.size(), i));
  }
  out.chunk_crc = crc;
  return {};
}

void place_frame(const CodedChunk& coded, const FramePosition& position, FrameEnvelope& out) {
  FrameHeader h;
  h.last = coded.last;
  h.chunk_length = coded.chunk_length;
  h.frame_length = static_cast<std::uint32_t>(coded.frame_length());
  h.index = position.index;
  h.offset = position.offset;
  h.crc_before = position.crc_before;
  const auto header = write_frame_header(h);
  const std::size_t table = kDescriptorSize * coded.segments;
  out.head.resize(kFrameHeaderSize + table + kDescriptorCrcSize);
  std::copy(header.begin(), header.end(), out.head.begin());
  std::uint8_t* descriptors = out.head.data() + kFrameHeaderSize;
  for (std::size_t i = 0; i < coded.segments; ++i) {
    write_descriptor({coded.parts[i].recipe, static_cast<std::uint32_t>(coded.parts[i].payload.size())},
                     descriptors + kDescriptorSize * i);
  }
  store_le<std::uint32_t>(descriptors + table, chunk_crc32({descriptors, table}));
  out.tail.resize(kChunkCrcSize + (coded.last ? kTotalsSize : 0));
  store_le<std::uint32_t>(out.tail.data(), coded.chunk_crc);
  if (coded.last) {
    const auto totals = write_totals(totals_of(h, coded.chunk_crc));
    std::copy(totals.begin(), totals.end(), out.tail.begin() + kChunkCrcSize);
  }
}

}  // namespace zarvin
