// Version 1 streams for the tests of its reader: nothing in the engine writes them any
// more, so the tests make them as that writer did (zlib-exact packages of 512 KiB
// segments in 32 MiB chunks, the last frame flagged).
#pragma once

#include <algorithm>

#include "common/little_endian.h"
#include "engine/v1/frame_format.h"
#include "orchestrator/package_codec.h"
#include "tests/engine/stream_fixtures.h"

namespace zarvin::test {

inline Result<Bytes> v1_stream_of(const Bytes& input) {
  Bytes out;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(v1::kChunkLength, input.size() - at);
    const std::span<const std::uint8_t> chunk(input.data() + at, n);
    Result<Bytes> package = encode_package(chunk, v1::kSegmentLength, PackageOptions{}, nullptr);
    if (!package) return package.status();
    v1::FrameHeader h;
    h.chunk_length = static_cast<std::uint32_t>(n);
    h.frame_length = static_cast<std::uint32_t>(v1::kFrameOverhead + package->size());
    h.last = at + n == input.size();
    const auto head = v1::write_frame_header(h);
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), package->begin(), package->end());
    out.resize(out.size() + v1::kFrameTrailerSize);
    store_le<std::uint32_t>(out.data() + out.size() - v1::kFrameTrailerSize, chunk_crc32(chunk));
    at += n;
  } while (at < input.size());
  return out;
}

}  // namespace zarvin::test
