// The worker pool of a stream: sized for the whole stream, not only its first frame, and
// never a reason to fail. The test stands between the engine and the thread library (this
// executable defines pthread_create, counts the threads started and can refuse them), so
// nothing is added to the engine for it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include "common/thread_pool.h"
#include "engine/frame_format.h"
#include "tests/engine/stream_fixtures.h"

namespace {

std::atomic<int> started{0};
std::atomic<bool> refuse{false};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using F = int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static F* const library = reinterpret_cast<F*>(dlsym(RTLD_NEXT, "pthread_create"));
  if (refuse.load()) return EAGAIN;
  started.fetch_add(1);
  return library(thread, attr, start, arg);
}

namespace zarvin::test {
namespace {

TEST(StreamPool, AOneSegmentStreamFollowedByALongOneDecodesOnTheThreadsAsked) {
  // The first frame alone would need one thread; the stream after it has two full chunks.
  const Result<Bytes> small = compress_bytes(mixed(1000, 3), 1);
  const Result<Bytes> big = compress_bytes(mixed(2 * kChunkLength, 4), 4);
  ASSERT_TRUE(small && big);
  started = 0;
  const Result<Bytes> back = decompress_bytes(concat(*small, *big), 4);
  ASSERT_TRUE(back) << back.status().message();
  EXPECT_EQ(back->size(), 1000 + 2 * kChunkLength);
  EXPECT_EQ(started.load(), 4);
}

TEST(StreamPool, AKeptDecompressorStartsItsThreadsOnceForStreamAfterStream) {
  const Result<Bytes> big = compress_bytes(mixed(2 * kChunkLength, 5), 4);
  const Result<Bytes> one_segment = compress_bytes(mixed(1000, 6), 1);
  ASSERT_TRUE(big && one_segment);
  StreamDecompressor kept;
  const auto decode = [&](const Bytes& stream, unsigned threads) {
    MemorySource in(stream);
    DiscardSink out;
    StreamDecompressOptions options;
    options.threads = threads;
    return kept.decompress(in, out, options).ok();
  };
  started = 0;
  ASSERT_TRUE(decode(*big, 4));
  EXPECT_EQ(started.load(), 4);
  // The same threads serve the next streams, a one-segment one among them; more threads
  // than the pool has start a new one.
  ASSERT_TRUE(decode(*big, 4));
  ASSERT_TRUE(decode(*one_segment, 4));
  ASSERT_TRUE(decode(*big, 4));
  EXPECT_EQ(started.load(), 4);
  ASSERT_TRUE(decode(*big, 6));
  EXPECT_EQ(started.load(), 10);
}

TEST(StreamPool, ChunksInFlightGrowWithTheThreadsUpToTheCores) {
  constexpr unsigned kPerChunk = kSegmentsPerChunk;
  const unsigned cores = usable_cpu_count();
  const std::pair<unsigned, std::size_t> windows[] = {
      {1, 1}, {2, 3}, {kPerChunk, 3}, {kPerChunk + 1, 4}, {4 * kPerChunk, 6}};
  for (const auto& [threads, chunks] : windows) {
    if (threads <= cores) {
      EXPECT_EQ(stream_chunks_in_flight(threads), chunks) << threads;
    }
  }
  // Threads beyond the cores add no chunk: -T1024 holds as many as one thread per core,
  // and a coder for each of their segments at most.
  EXPECT_EQ(stream_chunks_in_flight(1024), stream_chunks_in_flight(cores));
  EXPECT_EQ(stream_chunks_in_flight(0), stream_chunks_in_flight(cores));
  EXPECT_EQ(stream_coders_in_flight(1024), std::min<std::size_t>(1024, kPerChunk * stream_chunks_in_flight(cores)));
}

TEST(StreamPool, ShorterChunksKeepMoreInFlightWithinTheSameBytes) {
  // One segment a chunk: a chunk per thread, and two more; never more bytes than the
  // window of full chunks holds, however short the chunks and however many the threads.
  const unsigned cores = usable_cpu_count();
  if (cores >= 4) {
    EXPECT_EQ(stream_chunks_in_flight(4, 2 * 1024 * 1024), 6u);
    EXPECT_EQ(stream_chunks_in_flight(4, kSegmentLength), 6u);
    EXPECT_EQ(stream_chunks_in_flight(4, kSegmentLength + kChunkLengthUnit), 4u);
  }
  EXPECT_EQ(stream_chunks_in_flight(1, kMinChunkLength), 1u);
  for (const unsigned threads : {2u, 4u, 15u, 1024u}) {
    for (const std::size_t length : {kMinChunkLength, std::size_t{2 * 1024 * 1024}, kSegmentLength,
                                     kSegmentLength + kChunkLengthUnit, 3 * kSegmentLength, kChunkLength}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, chunks of " << length);
      const std::size_t window = stream_chunks_in_flight(threads, length);
      EXPECT_GE(window, stream_chunks_in_flight(threads));
      EXPECT_LE(window * (length + frame_bound(length)), stream_buffer_bound(threads));
    }
  }
}

// Gives `bytes` and records the most whole units (chunks of the input, or frames of a
// stream, ending at `ends`) it has given beyond those the stream has finished.
class AheadSource final : public ByteSource {
 public:
  AheadSource(std::span<const std::uint8_t> bytes, std::vector<std::uint64_t> ends)
      : in_(bytes), ends_(std::move(ends)) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    Result<std::size_t> n = in_.read(out);
    if (n) given_ += *n;
    const auto whole = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), given_) - ends_.begin());
    most_ = std::max(most_, whole - finished);
    return n;
  }
  [[nodiscard]] std::size_t most() const noexcept { return most_; }
  std::size_t finished = 0;  // units the stream has finished, counted by its progress

 private:
  MemorySource in_;
  std::vector<std::uint64_t> ends_;
  std::uint64_t given_ = 0;
  std::size_t most_ = 0;
};

// Four full chunks, more than either window below holds.
const Bytes& four_chunks() {
  static const Bytes input(4 * kChunkLength, 7);  // quick to make, pack and restore
  return input;
}

TEST(StreamPool, AStreamKeepsExactlyItsWindowOfChunksInFlight) {
  // The caller finishes the oldest chunk only once the window is full, so a reader from
  // memory is always a whole window ahead.
  const Bytes& input = four_chunks();
  std::vector<std::uint64_t> chunk_ends;
  for (std::uint64_t i = 1; i <= 4; ++i) chunk_ends.push_back(i * kChunkLength);
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::vector<std::uint64_t> frame_ends;
    AheadSource chunks(input, chunk_ends);
    MemorySink stream;
    StreamCompressOptions compress;
    compress.level = 1;
    compress.threads = threads;
    compress.chunk_length = kChunkLength;
    compress.progress = [&](const StreamProgress& p) {
      ++chunks.finished;
      frame_ends.push_back(p.bytes_out);
    };
    ASSERT_TRUE(compress_stream(chunks, stream, compress));
    EXPECT_EQ(chunks.most(), threads == 1 ? 1u : 3u);

    AheadSource frames(stream.bytes(), frame_ends);
    DiscardSink out;
    StreamDecompressOptions decode;
    decode.threads = threads;
    decode.progress = [&](const StreamProgress&) { ++frames.finished; };
    ASSERT_TRUE(decompress_stream(frames, out, decode));
    EXPECT_EQ(out.written, input.size());
    EXPECT_EQ(frames.most(), threads == 1 ? 1u : 3u);
  }
}

TEST(StreamPool, AWriterOfShortChunksKeepsItsWiderWindowInFlight) {
  // Level 1 cuts short chunks by default: more of them are coded at once.
  const std::size_t chunk = chunk_length_for_level(1);
  ASSERT_LT(chunk, kSegmentLength);
  const std::span<const std::uint8_t> input(four_chunks().data(), 12 * chunk);
  std::vector<std::uint64_t> chunk_ends;
  for (std::uint64_t i = 1; i <= 12; ++i) chunk_ends.push_back(i * chunk);
  AheadSource chunks(input, chunk_ends);
  MemorySink stream;
  StreamCompressOptions compress;
  compress.level = 1;
  compress.threads = 4;
  compress.progress = [&](const StreamProgress&) { ++chunks.finished; };
  ASSERT_TRUE(compress_stream(chunks, stream, compress));
  EXPECT_EQ(chunks.most(), stream_chunks_in_flight(4, chunk));
  EXPECT_GT(chunks.most(), stream_chunks_in_flight(4));
}

TEST(StreamPool, MoreThan64ThreadsAllStartOnALongStream) {
  const Bytes input(four_chunks().begin(), four_chunks().begin() + 2 * kChunkLength);
  started = 0;
  const Result<Bytes> packed = compress_bytes(input, 65);
  ASSERT_TRUE(packed) << packed.status().message();
  EXPECT_EQ(started.load(), 65);
  started = 0;
  const Result<Bytes> back = decompress_bytes(*packed, 65);
  ASSERT_TRUE(back) << back.status().message();
  EXPECT_EQ(started.load(), 65);
}

TEST(StreamPool, APoolThatCannotStartLeavesTheWorkToTheCaller) {
  const Bytes input = mixed(kChunkLength + 3 * kSegmentLength, 5);
  const Result<Bytes> expected = compress_bytes(input, 1);
  ASSERT_TRUE(expected);
  refuse = true;
  const Result<Bytes> packed = compress_bytes(input, 4);
  const Result<Bytes> back = decompress_bytes(*expected, 4);
  refuse = false;
  ASSERT_TRUE(packed) << packed.status().message();
  EXPECT_TRUE(*packed == *expected);
  ASSERT_TRUE(back) << back.status().message();
  EXPECT_TRUE(*back == input);
}

}  // namespace
}  // namespace zarvin::test
