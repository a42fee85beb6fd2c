// Round trips through the stream engine on one thread: sizes around the segment and
// chunk edges, concatenated streams, sources that hand out a few bytes at a time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/fd_io.h"
#include "engine/frame_format.h"
#include "engine/internal/source_reads.h"
#include "tests/engine/stream_fixtures.h"

namespace zarvin::test {
namespace {

// A source that gives at most `step` bytes per read, like a pipe.
class TrickleSource final : public ByteSource {
 public:
  // Only a reference is kept, so the vector must outlive the source. A step of 0 would make each
  // read return 0, which looks like the end of the input.
  TrickleSource(const Bytes& bytes, std::size_t step) : bytes_(bytes), step_(step) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    // Since n is capped by what remains, at_ cannot pass the end and the subtraction cannot wrap.
    // Once everything is taken the minimum is 0, which tells the reader that the input is over.
    const std::size_t n = std::min({out.size(), step_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
    at_ += n;
    return n;
  }
  // Lets a test prove that a refused call left the source untouched.
  [[nodiscard]] std::size_t taken() const noexcept { return at_; }

 private:
  const Bytes& bytes_;
  std::size_t step_;
  std::size_t at_ = 0;
};

// Each size goes through three checks: the listing must agree on frame count and both totals, and
// decoding must give the input back. The listing runs on its own source, so it leaves nothing
// consumed for the decoder.
TEST(Stream, RoundTripsAroundEverySizeEdge) {
  constexpr std::size_t kMiB = 1024 * 1024;  // the writer's first read step
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, kSegmentLength - 1, kSegmentLength, kSegmentLength + 1,
                              kMiB - 1, kMiB, kMiB + 1, kChunkLength - 1, kChunkLength, kChunkLength + 1}) {
    SCOPED_TRACE(n);
    const Bytes input = mixed(n);
    Result<Bytes> stream = compress_bytes(input);
    ASSERT_TRUE(stream) << stream.status().message();
    // Rounds up to whole chunks: kChunkLength - 1 and kChunkLength give 1, kChunkLength + 1 gives
    // 2. Zero is a case apart because the division would give 0, while an empty input still makes
    // one frame.
    const std::size_t frames = n == 0 ? 1 : (n + kChunkLength - 1) / kChunkLength;
    MemorySource listed(*stream);
    Result<StreamInfo> info = list_stream(listed);
    ASSERT_TRUE(info) << info.status().message();
    EXPECT_EQ(info->frames.size(), frames);
    EXPECT_EQ(info->original_size, n);
    EXPECT_EQ(info->compressed_size, stream->size());
    Result<Bytes> back = decompress_bytes(*stream);
    ASSERT_TRUE(back) << back.status().message();
    EXPECT_TRUE(*back == input);
  }
}

TEST(Stream, EmptyInputIsOneEmptyFrame) {
  Result<Bytes> stream = compress_bytes({});
  ASSERT_TRUE(stream);
  // With no payload to store, the frame's overhead is the whole stream.
  EXPECT_EQ(stream->size(), frame_overhead(0, true));
  Result<Bytes> back = decompress_bytes(*stream);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->empty());
}

TEST(Stream, ConcatenatedStreamsDecodeToConcatenatedInputs) {
  const Bytes a = mixed(1000, 3);
  const Bytes b = mixed(kSegmentLength + 17, 4);
  const Bytes none;
  const Result<Bytes> sa = compress_bytes(a), sb = compress_bytes(b), s0 = compress_bytes(none);
  ASSERT_TRUE(sa && sb && s0);
  // The empty stream sits in the middle so that a decoder which took an empty frame for the end
  // would lose b. The listing below still counts it, which makes three frames.
  const Bytes joined = concat(concat(*sa, *s0), *sb);
  Result<Bytes> back = decompress_bytes(joined);
  ASSERT_TRUE(back) << back.status().message();
  EXPECT_TRUE(*back == concat(a, b));
  MemorySource listed(joined);
  Result<StreamInfo> info = list_stream(listed);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->frames.size(), 3u);
}

TEST(Stream, ShortReadsGiveTheSameStream) {
  const Bytes input = mixed(kSegmentLength * 2 + 5);
  const Result<Bytes> whole = compress_bytes(input);
  ASSERT_TRUE(whole);
  // 4093 is 3 short of 4 KiB, so the reads drift against the 4 KiB stretches of the input instead
  // of lining up with them.
  TrickleSource in(input, 4093);
  MemorySink out;
  StreamCompressOptions options;
  options.threads = 1;
  ASSERT_TRUE(compress_stream(in, out, options));
  EXPECT_TRUE(out.bytes() == *whole);
  // At 7 bytes a read, any longer piece of a frame has to be put together from several reads.
  TrickleSource frames(*whole, 7);
  MemorySink back;
  StreamDecompressOptions decode;
  decode.threads = 1;
  ASSERT_TRUE(decompress_stream(frames, back, decode));
  EXPECT_TRUE(back.bytes() == input);
}

TEST(Stream, ListShowsHowEachSegmentWasStored) {
  Bytes input(kSegmentLength, 0);                                 // runs: a chain or deflate
  const Bytes noisy = mixed(kSegmentLength, 9);
  // Setting the low bit leaves no zero byte in the second segment, so it shares no value with the
  // first, which is all zeros.
  for (std::size_t i = 0; i < kSegmentLength; ++i) input.push_back(static_cast<std::uint8_t>(noisy[i] | 0x01));
  Result<Bytes> stream = compress_bytes(input);
  ASSERT_TRUE(stream);
  MemorySource in(*stream);
  Result<StreamInfo> info = list_stream(in);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->frames.size(), 1u);
  const FrameInfo& f = info->frames[0];
  EXPECT_EQ(f.original_size, input.size());
  EXPECT_EQ(f.stored_size, stream->size());
  ASSERT_EQ(f.segments.size(), 2u);
  EXPECT_EQ(f.segments[1].offset, kSegmentLength);
  EXPECT_EQ(f.segments[1].original_length, kSegmentLength);
  // Overhead plus both payloads must account for every byte of the stream. One call to
  // frame_overhead is enough because the input fits in one frame.
  EXPECT_EQ(frame_overhead(input.size(), true) + f.segments[0].stored_length + f.segments[1].stored_length,
            stream->size());
}

TEST(Stream, ProgressCountsEveryFrameAndEverySegmentBeforeItsFrame) {
  // Ten bytes over a chunk give two frames, a full one and a tiny one, and so two progress calls.
  const Bytes input = mixed(kChunkLength + 10);
  MemorySource in(input);
  MemorySink out;
  StreamCompressOptions options;
  options.threads = 1;
  SegmentCounter coded{0};
  options.segment_progress = &coded;
  std::vector<StreamProgress> seen;
  std::vector<std::uint64_t> coded_seen;
  // The counter is sampled inside the callback because its value at that moment is what shows the
  // order: read after the call, it would only show the final total.
  options.progress = [&](const StreamProgress& p) {
    seen.push_back(p);
    coded_seen.push_back(coded.load());
  };
  ASSERT_TRUE(compress_stream(in, out, options));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].bytes_in, kChunkLength);
  EXPECT_EQ(seen[1].bytes_in, input.size());
  // The counts are running totals, so the last call must match the whole input and the whole
  // output.
  EXPECT_EQ(seen[1].bytes_out, out.bytes().size());
  // A lower bound only: the check allows segments of the next frame to have been counted already.
  EXPECT_GE(coded_seen[0], kChunkLength);  // every segment of a frame counted before it
  EXPECT_EQ(coded.load(), input.size());    // and each once
  EXPECT_TRUE(out.bytes() == *compress_bytes(input));  // the counter changes no byte

  Result<StreamInfo> listed = [&] {
    MemorySource s(out.bytes());
    return list_stream(s);
  }();
  ASSERT_TRUE(listed);
  // Sums the stored lengths alone, without frame overhead, as the figure the decoder's counter
  // must reach. Compression counts original bytes, decompression stored ones.
  std::uint64_t payloads = 0;
  for (const FrameInfo& f : listed->frames) {
    for (const SegmentInfo& segment : f.segments) payloads += segment.stored_length;
  }

  MemorySource frames(out.bytes());
  MemorySink back;
  StreamDecompressOptions decode;
  decode.threads = 1;
  SegmentCounter decoded_bytes{0};
  decode.segment_progress = &decoded_bytes;
  std::vector<StreamProgress> decoded;
  decode.progress = [&decoded](const StreamProgress& p) { decoded.push_back(p); };
  ASSERT_TRUE(decompress_stream(frames, back, decode));
  ASSERT_EQ(decoded.size(), 2u);
  // Both sides must put the first frame's end at the same stream offset: what the compressor had
  // written by then is what the decoder has consumed.
  EXPECT_EQ(decoded[0].bytes_in, seen[0].bytes_out);
  EXPECT_EQ(decoded[0].bytes_out, kChunkLength);
  EXPECT_EQ(decoded[1].bytes_in, out.bytes().size());
  EXPECT_EQ(decoded[1].bytes_out, input.size());
  EXPECT_EQ(decoded_bytes.load(), payloads);  // the stored bytes, each segment once
}

TEST(Stream, LevelsOutsideTheEngineAreRefusedBeforeAnythingIsRead) {
  const Bytes input = mixed(100);
  // Zero, and one step past each end of the range.
  for (const int level : {0, codec::kMaxLevel + 1, codec::kMinFastLevel - 1}) {
    SCOPED_TRACE(level);
    TrickleSource in(input, 1);
    MemorySink out;
    StreamCompressOptions options;
    options.level = level;
    const Status s = compress_stream(in, out, options);
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument);
    // rfind with position 0 can match only at the start, so this is a prefix test. The space after
    // the number keeps "level 1" from matching a message about level 10.
    EXPECT_EQ(s.message().rfind("level " + std::to_string(level) + " ", 0), 0u) << s.message();
    EXPECT_TRUE(out.bytes().empty());
    EXPECT_EQ(in.taken(), 0u);
  }
}

TEST(Stream, FileDescriptorsCarryAStreamAndReportTheirFailures) {
  const Bytes input = mixed(kSegmentLength + 99);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // The FILE owns this descriptor and fclose closes it. All data goes through the descriptor and
  // none through stdio, so no stdio buffer can disturb the file offset.
  const int fd = fileno(file);
  MemorySource in(input);
  FileDescriptorSink sink(fd);
  StreamCompressOptions options;
  options.threads = 1;
  ASSERT_TRUE(compress_stream(in, sink, options));
  // Writing left the shared offset at the end of the file; without the rewind the source would
  // start there and find nothing.
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  FileDescriptorSource source(fd);
  MemorySink back;
  StreamDecompressOptions decode;
  decode.threads = 1;
  ASSERT_TRUE(decompress_stream(source, back, decode));
  EXPECT_TRUE(back.bytes() == input);
  std::fclose(file);

  // A write longer than the sink hands the kernel at once arrives whole and in order.
  std::FILE* raw = std::tmpfile();
  ASSERT_NE(raw, nullptr);
  FileDescriptorSink raw_sink(fileno(raw));
  ASSERT_TRUE(raw_sink.write(input));
  ASSERT_EQ(lseek(fileno(raw), 0, SEEK_SET), 0);
  // The spare byte exposes a file that is too long: the count would then be input.size() + 1. It
  // is cut off again before the comparison, since vectors of different sizes are unequal.
  Bytes raw_back(input.size() + 1);
  FileDescriptorSource raw_source(fileno(raw));
  EXPECT_EQ(*read_up_to(raw_source, raw_back), input.size());
  raw_back.resize(input.size());
  EXPECT_TRUE(raw_back == input);
  std::fclose(raw);

  // No open file has descriptor -1, so the first system call on it fails. Only the start of each
  // message is checked, along with the code.
  FileDescriptorSource closed_source(-1);
  MemorySink ignored;
  const Status read = decompress_stream(closed_source, ignored, decode);
  EXPECT_EQ(read.code(), StatusCode::kIoError);
  EXPECT_EQ(read.message().rfind("read error: ", 0), 0u) << read.message();
  MemorySource some(input);
  FileDescriptorSink closed_sink(-1);
  const Status written = compress_stream(some, closed_sink, options);
  EXPECT_EQ(written.code(), StatusCode::kIoError);
  EXPECT_EQ(written.message().rfind("write error: ", 0), 0u) << written.message();
}

TEST(Stream, AMappedFileIsDecodedWhereItLiesFromTheDescriptorsOffset) {
  // Two streams of incompressible bytes, one after the other (long enough to be mapped),
  // after 100 bytes that are not theirs.
  const Bytes first = noise(1536 * 1024, 1);
  // At 600 KiB this stream alone would fall short of the 1 MiB needed for lending; the first one
  // before it brings the file well past that.
  const Bytes second = noise(600 * 1024, 2);
  const Bytes input = concat(first, second);
  const Result<Bytes> first_stream = compress_bytes(first);
  const Result<Bytes> second_stream = compress_bytes(second);
  ASSERT_TRUE(first_stream && second_stream);
  const std::optional<Bytes> stream = concat(*first_stream, *second_stream);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = fileno(file);
  const Bytes junk(100, 0xAB);
  FileDescriptorSink sink(fd);
  ASSERT_TRUE(sink.write(junk));
  ASSERT_TRUE(sink.write(*stream));
  // The source has to start at the descriptor's offset, here 100. Starting at the beginning of the
  // file would feed the junk to the decoder.
  ASSERT_EQ(lseek(fd, static_cast<off_t>(junk.size()), SEEK_SET), static_cast<off_t>(junk.size()));
  {
    MappedFileSource source(fd);
    MemorySink back;
    StreamDecompressOptions options;
    options.threads = 1;
    ASSERT_TRUE(decompress_stream(source, back, options));
    EXPECT_TRUE(back.bytes() == input);
    // An empty loan differs from no loan: nullopt means the source cannot lend, an engaged but
    // empty span means it can and is at its end.
    const std::optional<std::span<const std::uint8_t>> rest = source.lend(1);
    ASSERT_TRUE(rest.has_value());  // it lends, and has nothing left
    EXPECT_TRUE(rest->empty());
  }
  // Checked after the source's scope has closed: the descriptor must then stand just past the
  // bytes consumed, as if they had been read with plain reads.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(junk.size() + stream->size()));

  // Reads and loans take from one position.
  ASSERT_EQ(lseek(fd, 7, SEEK_SET), 7);
  {
    MappedFileSource source(fd);
    Bytes head(50);
    ASSERT_EQ(*source.read(head), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), junk.begin() + 7));
    const std::optional<std::span<const std::uint8_t>> next = source.lend(100);
    ASSERT_TRUE(next.has_value());
    ASSERT_EQ(next->size(), 100u);
    // The read moved the position from 7 to 57, so the loan of 100 covers the last 43 junk bytes
    // and then the first 57 of the stream.
    EXPECT_TRUE(std::equal(next->begin(), next->begin() + 43, junk.begin() + 57));
    EXPECT_TRUE(std::equal(next->begin() + 43, next->end(), stream->begin()));
  }
  // 7 to start, 50 read and 100 lent.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 157);

  // A pipe, and a file with less than 1 MiB to go, are read, never lent.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Three bytes fit in the pipe's buffer, so the write does not block although nobody is reading
  // yet.
  ASSERT_EQ(write(fds[1], "zrv", 3), 3);
  ::close(fds[1]);
  MappedFileSource piped(fds[0]);
  EXPECT_FALSE(piped.lend(3).has_value());
  Bytes three(3);
  // All three bytes are still there, so the refused loan consumed nothing.
  EXPECT_EQ(*piped.read(three), 3u);
  EXPECT_EQ(std::string(three.begin(), three.end()), "zrv");
  ::close(fds[0]);
  ASSERT_EQ(lseek(fd, -1000, SEEK_END), static_cast<off_t>(junk.size() + stream->size() - 1000));
  MappedFileSource tail(fd);
  // The file itself is over 2 MiB, but only the 1000 bytes after the offset count.
  EXPECT_FALSE(tail.lend(10).has_value());
  Bytes last(2000);
  // The buffer has room for 2000, so the count of 1000 shows that reading stops at the end of the
  // file and that the refused loan took nothing.
  EXPECT_EQ(*read_up_to(tail, last), 1000u);
  std::fclose(file);
}

}  // namespace
}  // namespace zarvin::test
