// What the version 1 and version 2 format tests share: the golden files' shape, reading
// one, the contents both versions pin, the check that a stream decodes to its contents and
// lists the frames it should, and the flipped-bit sweep.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/frame_format.h"
#include "tests/engine/stream_fixtures.h"

namespace zarvin::test {

struct Golden {
  const char* file;
  Bytes (*contents)();
  std::size_t frames;
};

inline Bytes read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Two full chunks of formula and run segments (`segment_length` bytes each, alternating),
// then 1000 bytes of text.
inline Bytes three_frames_contents(std::size_t segment_length) {
  const std::size_t n = 2 * kChunkLength + 1000;
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t seg = i / segment_length, k = i % segment_length;
    if (i >= 2 * kChunkLength) {
      b[i] = static_cast<std::uint8_t>("golden "[i % 7]);
    } else if (seg % 2 == 0) {
      b[i] = static_cast<std::uint8_t>(k * (2 * seg + 1) + seg);
    } else {
      b[i] = static_cast<std::uint8_t>((k >> 12) * 3);
    }
  }
  return b;
}

// `golden` decodes to `contents` and lists `frames` frames.
inline void expect_decodes_to(const Bytes& golden, const Bytes& contents, std::size_t frames) {
  const Result<Bytes> back = decompress_bytes(golden);
  ASSERT_TRUE(back) << back.status().message();
  EXPECT_TRUE(*back == contents);
  MemorySource in(golden);
  const Result<StreamInfo> info = list_stream(in);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->frames.size(), frames);
}

// Flips bit 3 of every 7th byte of `stream` from `first` up to `end`, one byte at a time:
// each copy is refused as corrupt or restores `input` exactly, and some are refused.
inline void expect_flips_never_other_bytes(const Bytes& stream, const Bytes& input, std::size_t first,
                                           std::size_t end) {
  std::size_t refused = 0;
  for (std::size_t at = first; at < end; at += 7) {
    Bytes s = stream;
    s[at] ^= 0x08;
    const Result<Bytes> back = decompress_bytes(s);
    if (back) {
      EXPECT_TRUE(*back == input) << at;
    } else {
      EXPECT_EQ(back.status().code(), StatusCode::kCorrupt) << at;
      ++refused;
    }
  }
  EXPECT_GT(refused, 0u);
}

}  // namespace zarvin::test
