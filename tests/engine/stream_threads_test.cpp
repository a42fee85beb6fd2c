// The stream engine on a pool: the same stream for every thread count, and decoding on
// any thread count gives the input back.
#include <gtest/gtest.h>

#include "engine/frame_format.h"
#include "tests/engine/stream_fixtures.h"

namespace zarvin::test {
namespace {

TEST(StreamThreads, SameStreamForEveryThreadCount) {
  // Three full chunks and a short one: more frames than any window holds.
  const Bytes input = mixed(3 * kChunkLength + kSegmentLength + 3, 5);
  for (const int level : {1, codec::kDefaultLevel}) {
    SCOPED_TRACE(level);
    const Result<Bytes> one = compress_bytes(input, 1, level);
    ASSERT_TRUE(one) << one.status().message();
    for (const unsigned threads : {2u, 8u}) {
      SCOPED_TRACE(threads);
      const Result<Bytes> many = compress_bytes(input, threads, level);
      ASSERT_TRUE(many) << many.status().message();
      EXPECT_TRUE(*many == *one);
      const Result<Bytes> back = decompress_bytes(*one, threads);
      ASSERT_TRUE(back) << back.status().message();
      EXPECT_TRUE(*back == input);
    }
  }
}

TEST(StreamThreads, SegmentCountersAddUpFromEveryWorker) {
  const Bytes input = mixed(2 * kChunkLength + 3 * kSegmentLength + 1, 9);
  const Result<Bytes> one = compress_bytes(input);
  ASSERT_TRUE(one) << one.status().message();
  MemorySource in(input);
  MemorySink out;
  StreamCompressOptions options;
  options.threads = 6;
  SegmentCounter coded{0};
  options.segment_progress = &coded;
  ASSERT_TRUE(compress_stream(in, out, options));
  EXPECT_EQ(coded.load(), input.size());
  EXPECT_TRUE(out.bytes() == *one);

  MemorySource frames(*one);
  MemorySink back;
  StreamDecompressOptions decode;
  decode.threads = 6;
  SegmentCounter decoded{0};
  decode.segment_progress = &decoded;
  ASSERT_TRUE(decompress_stream(frames, back, decode));
  EXPECT_TRUE(back.bytes() == input);
  EXPECT_GT(decoded.load(), 0u);
  EXPECT_LT(decoded.load(), one->size());  // the payloads, not the frames' headers
}

TEST(StreamThreads, FirstFaultIsReportedWhateverIsInFlight) {
  // Frame 2 fails its checksum and frame 4 is cut short: on any thread count, frame 1
  // reaches the sink, and the refusal names frame 2.
  const Bytes input = mixed(3 * kChunkLength + 100, 6);
  Result<Bytes> stream = compress_bytes(input, 1);
  ASSERT_TRUE(stream);
  MemorySource listed(*stream);
  Result<StreamInfo> info = list_stream(listed);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->frames.size(), 4u);
  Bytes broken = *stream;
  const std::size_t frame2_end = info->frames[0].stored_size + info->frames[1].stored_size;
  broken[frame2_end - 1] ^= 0x01;  // the last byte of frame 2's CRC
  broken.resize(broken.size() - 1);
  for (const unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    MemorySource in(broken);
    MemorySink out;
    StreamDecompressOptions options;
    options.threads = threads;
    const Status s = decompress_stream(in, out, options);
    EXPECT_EQ(s.code(), StatusCode::kCorrupt);
    EXPECT_EQ(s.message(), "checksum mismatch in frame 2");
    ASSERT_EQ(out.bytes().size(), kChunkLength);
    EXPECT_TRUE(std::equal(out.bytes().begin(), out.bytes().end(), input.begin()));
  }
}

// Gives `bytes` up to `fail_at`, then fails.
class FailingSource final : public ByteSource {
 public:
  FailingSource(const Bytes& bytes, std::size_t fail_at) : bytes_(bytes), fail_at_(fail_at) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (at_ >= fail_at_) return Status(StatusCode::kIoError, "read error: source gone");
    const std::size_t n = std::min({out.size(), fail_at_ - at_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
    at_ += n;
    return n;
  }

 private:
  const Bytes& bytes_;
  std::size_t fail_at_;
  std::size_t at_ = 0;
};

// Takes `writes` writes, then fails.
class FailingSink final : public ByteSink {
 public:
  explicit FailingSink(std::size_t writes) : left_(writes) {}
  Status write(std::span<const std::uint8_t>) override {
    if (left_ == 0) return {StatusCode::kIoError, "write error: sink full"};
    --left_;
    return {};
  }

 private:
  std::size_t left_;
};

TEST(StreamThreads, SourceAndSinkFailuresStopTheStreamWithTheirReason) {
  // Failures while chunks are in flight: the stream stops with the failure, and every
  // chunk thread is joined (the sanitizer builds see to that).
  const Bytes input = mixed(3 * kChunkLength + 7, 8);
  const Result<Bytes> stream = compress_bytes(input, 4);
  ASSERT_TRUE(stream);
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    StreamCompressOptions compress;
    compress.threads = threads;
    StreamDecompressOptions decompress;
    decompress.threads = threads;
    {
      FailingSource in(input, 2 * kChunkLength + 100);
      MemorySink out;
      EXPECT_EQ(compress_stream(in, out, compress).message(), "read error: source gone");
    }
    {
      MemorySource in(input);
      FailingSink out(1);  // the first frame is written, the second is not
      EXPECT_EQ(compress_stream(in, out, compress).message(), "write error: sink full");
    }
    {
      FailingSource in(*stream, stream->size() / 2);
      MemorySink out;
      EXPECT_EQ(decompress_stream(in, out, decompress).message(), "read error: source gone");
      EXPECT_EQ(out.bytes().size() % kChunkLength, 0u);
    }
    {
      MemorySource in(*stream);
      FailingSink out(1);
      EXPECT_EQ(decompress_stream(in, out, decompress).message(), "write error: sink full");
    }
  }
}

// Gives `bytes` in reads of at most 1 MiB and lends none: frames go through buffers.
class ReadingSource final : public ByteSource {
 public:
  explicit ReadingSource(const Bytes& bytes) : bytes_(bytes) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t n = std::min({out.size(), std::size_t{1} << 20, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
    at_ += n;
    return n;
  }

 private:
  const Bytes& bytes_;
  std::size_t at_ = 0;
};

TEST(StreamThreads, AKeptDecompressorDecodesStreamAfterStreamAsAFreshOne) {
  // Short chunks (level 1) and long ones in turn, thread counts up and down, frames lent and
  // read, and a refusal in between: what one stream leaves (pool, buffers, decoders) never
  // shows in the next.
  const Bytes small = mixed(3 * chunk_length_for_level(1) + 5, 11);
  const Bytes large = mixed(kChunkLength + kSegmentLength + 3, 12);
  const Result<Bytes> small_stream = compress_bytes(small, 4, 1);
  const Result<Bytes> large_stream = compress_bytes(large, 4);
  ASSERT_TRUE(small_stream && large_stream);
  MemorySource listed(*large_stream);
  const Result<StreamInfo> info = list_stream(listed);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->frames.size(), 2u);
  Bytes broken = *large_stream;
  broken.back() ^= 0x01;  // frame 2's stream totals

  struct Case {
    const Bytes* stream;
    const Bytes* want;  // null: refused
    unsigned threads;
    bool lent;
  };
  const Case cases[] = {
      {&*small_stream, &small, 8, true}, {&*large_stream, &large, 8, false}, {&broken, nullptr, 4, true},
      {&*small_stream, &small, 1, false}, {&*large_stream, &large, 8, true},  {&*small_stream, &small, 3, true},
  };
  StreamDecompressor kept;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    MemorySource lending(*c.stream);
    ReadingSource reading(*c.stream);
    MemorySink out;
    StreamDecompressOptions options;
    options.threads = c.threads;
    const Status s = kept.decompress(c.lent ? static_cast<ByteSource&>(lending) : reading, out, options);
    if (c.want == nullptr) {
      EXPECT_EQ(s.code(), StatusCode::kCorrupt);
      EXPECT_EQ(s.message(), "stream totals disagree in frame 2");
      ASSERT_EQ(out.bytes().size(), kChunkLength);
      EXPECT_TRUE(std::equal(out.bytes().begin(), out.bytes().end(), large.begin()));
    } else {
      ASSERT_TRUE(s) << s.message();
      EXPECT_TRUE(out.bytes() == *c.want);
    }
  }
}

}  // namespace
}  // namespace zarvin::test
