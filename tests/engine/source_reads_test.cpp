// Cutting a source into chunks: lent where the source lends, read into the caller's buffer
// otherwise, with the last chunk known when it is handed out, and the same stream either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/internal/buffers.h"
#include "engine/internal/source_reads.h"
#include "tests/engine/stream_fixtures.h"

namespace zarvin::test {
namespace {

// Gives at most `step` bytes per read and never lends (a pipe); fails once `fail_at` bytes
// have been read.
class CopyingSource final : public ByteSource {
 public:
  CopyingSource(std::span<const std::uint8_t> bytes, std::size_t step, std::size_t fail_at = SIZE_MAX)
      : bytes_(bytes), step_(step), fail_at_(fail_at) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (at_ >= fail_at_) return Status(StatusCode::kIoError, "read error: planted");
    const std::size_t n = std::min({out.size(), step_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
    at_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t step_;
  std::size_t fail_at_;
  std::size_t at_ = 0;
};

TEST(ChunkCutter, CutsEveryLengthIntoFullChunksAndMarksOnlyTheLast) {
  constexpr std::size_t kLength = 8;
  const Bytes input = mixed(4 * kLength);
  for (const bool lending : {true, false}) {
    for (const std::size_t n : {0, 1, 7, 8, 9, 16, 17, 24, 32}) {
      SCOPED_TRACE(testing::Message() << (lending ? "lent, " : "read, ") << n << " bytes");
      const std::span<const std::uint8_t> bytes(input.data(), n);
      MemorySource memory(bytes);
      CopyingSource copying(bytes, 3);
      ByteSource& in = lending ? static_cast<ByteSource&>(memory) : copying;
      ChunkCutter cutter(in, kLength);
      // A buffer per chunk, as the compressor's jobs have: a chunk stays whole while the next is cut.
      std::vector<ByteBuffer> buffers(n / kLength + 1);
      Bytes joined;
      std::size_t chunks = 0;
      for (bool last = false; !last; ++chunks) {
        ASSERT_LT(chunks, buffers.size());
        Result<ChunkCutter::Chunk> chunk = cutter.next(buffers[chunks]);
        ASSERT_TRUE(chunk) << chunk.status().message();
        last = chunk->last;
        EXPECT_EQ(chunk->lent, lending);
        EXPECT_EQ(chunk->bytes.data() == buffers[chunks].data(), !lending);
        if (!last) {
          EXPECT_EQ(chunk->bytes.size(), kLength);
        }
        joined.insert(joined.end(), chunk->bytes.begin(), chunk->bytes.end());
      }
      EXPECT_EQ(chunks, std::max<std::size_t>(1, (n + kLength - 1) / kLength));
      EXPECT_TRUE(std::equal(joined.begin(), joined.end(), bytes.begin(), bytes.end()));
    }
  }
}

TEST(ChunkCutter, AReadFailureIsReturned) {
  // Failing inside the second chunk, and on the byte read ahead of a full first one.
  const Bytes input = mixed(32);
  for (const std::size_t fail_at : {12, 8}) {
    SCOPED_TRACE(fail_at);
    CopyingSource in(input, 4, fail_at);
    ChunkCutter cutter(in, 8);
    ByteBuffer first, second;
    Result<ChunkCutter::Chunk> chunk = cutter.next(first);
    if (fail_at == 12) {
      ASSERT_TRUE(chunk);
      chunk = cutter.next(second);
    }
    ASSERT_FALSE(chunk);
    EXPECT_EQ(chunk.status().message(), "read error: planted");
  }
}

TEST(ChunkCutter, LentAndReadChunksCodeToTheSameStream) {
  // Around the chunk edges, on one thread and on four: a compressor coding lent chunks
  // writes the stream it writes from a source it must copy.
  const std::size_t chunk = kMinChunkLength;
  const Bytes input = mixed(3 * chunk + 1);
  for (const unsigned threads : {1u, 4u}) {
    for (const std::size_t n : {chunk - 1, chunk, chunk + 1, 3 * chunk, 3 * chunk + 1}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << n << " bytes");
      StreamCompressOptions options;
      options.threads = threads;
      options.chunk_length = chunk;
      const std::span<const std::uint8_t> bytes(input.data(), n);
      MemorySource lent(bytes);
      CopyingSource read(bytes, 4093);
      MemorySink from_lent, from_read;
      ASSERT_TRUE(compress_stream(lent, from_lent, options));
      ASSERT_TRUE(compress_stream(read, from_read, options));
      EXPECT_TRUE(from_lent.bytes() == from_read.bytes());
      Result<Bytes> back = decompress_bytes(from_lent.bytes());
      ASSERT_TRUE(back) << back.status().message();
      EXPECT_TRUE(std::equal(back->begin(), back->end(), bytes.begin(), bytes.end()));
    }
  }
}

}  // namespace
}  // namespace zarvin::test
