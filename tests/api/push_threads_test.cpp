// The push contexts with worker threads: the same bytes for every thread count, and a
// fault refused in order whatever is in flight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame_format.h"
#include "tests/api/push_fixtures.h"

namespace zarvin::api_test {
namespace {

const std::size_t kChunk = zarvin_chunk_length();

zarvin_options threads(unsigned n) {
  zarvin_options o = ZARVIN_OPTIONS_INIT;
  o.threads = n;
  return o;
}

TEST(PushThreads, SameBytesAndContentsForEveryThreadCount) {
  const Bytes input = mixed(2 * kChunk + kSegmentLength + 9, 7);
  const Bytes stream = compressed(input);
  for (const unsigned n : {3u, unsigned{ZARVIN_THREADS_ALL}}) {
    SCOPED_TRACE(n);
    const zarvin_options o = threads(n);
    const Pushed packed = push_compress(input, kSegmentLength + 1, 1 << 20, &o);
    ASSERT_EQ(packed.code, ZARVIN_OK) << packed.reason;
    EXPECT_TRUE(packed.out == stream);
    const Pushed restored = push_decompress(stream, 1 << 16, 1 << 20, &o);
    ASSERT_EQ(restored.code, ZARVIN_OK) << restored.reason;
    EXPECT_TRUE(restored.out == input);
  }
}

TEST(PushThreads, ManyShortFramesInFlightKeepTheirOrder) {
  // 64 KiB chunks: the window of frames in flight fills and empties many times over; a
  // first stream of one small frame makes the pool narrow, the next one widens it.
  const Bytes small = mixed(1000, 9);
  const Bytes input = mixed(60 * 64 * 1024 + 5, 10);
  zarvin_options o = threads(6);
  o.chunk_length = ZARVIN_MIN_CHUNK_LENGTH;
  const Bytes small_stream = compressed(small, &o);
  const Bytes stream = compressed(input, &o);
  zarvin_error error;
  zarvin_compressor* c = zarvin_compressor_create(&o, &error);
  ASSERT_NE(c, nullptr) << error.message;
  Bytes packed;
  Bytes room(5000);
  const auto drain = [&] {
    for (std::size_t got = 1; got > 0;) {
      ASSERT_EQ(zarvin_compressor_pull(c, room.data(), room.size(), &got, &error), ZARVIN_OK) << error.message;
      packed.insert(packed.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
    }
  };
  for (const Bytes* in : {&small, &input}) {
    for (std::size_t at = 0; at < in->size();) {
      std::size_t taken = 0;
      ASSERT_EQ(zarvin_compressor_push(c, in->data() + at, std::min<std::size_t>(30000, in->size() - at), &taken, &error),
                ZARVIN_OK);
      at += taken;
      drain();
    }
    ASSERT_EQ(zarvin_compressor_end(c, &error), ZARVIN_OK);
    drain();
  }
  zarvin_compressor_free(c);
  EXPECT_TRUE(packed == concatenated(small_stream, stream));
  const Pushed restored = push_decompress(packed, 3000, 7000, &o);
  ASSERT_EQ(restored.code, ZARVIN_OK) << restored.reason;
  EXPECT_TRUE(restored.out == concatenated(small, input));
}

TEST(PushThreads, FaultRefusedAfterTheFramesBeforeIt) {
  // Frame 2 spoiled in its descriptors, early in its first segment's payload (its other
  // segments decode beside it), or cut after its first segment's payload: fed whole, or in
  // 4 KiB pieces (its segments then start as their payloads arrive). Frame 1 comes out
  // whole, nothing of frame 2.
  const Bytes input = mixed(2 * kChunk + 100, 8);
  const Bytes stream = compressed(input);
  zarvin_frame_info first;
  ASSERT_EQ(zarvin_peek_frame(stream.data(), stream.size(), 0, &first, nullptr), ZARVIN_OK);
  struct Case {
    std::size_t at;  // in frame 2
    bool cut;        // the stream ends there, else a bit flips there
    zarvin_code code;
    const char* reason;
  };
  for (const Case c : {Case{40, false, ZARVIN_ERROR_CORRUPT, "descriptor checksum mismatch in frame 2"},
                       Case{1000, false, ZARVIN_ERROR_CORRUPT, "frame 2"},
                       Case{3 * kSegmentLength / 4, true, ZARVIN_ERROR_TRUNCATED, "truncated"}}) {
    Bytes spoiled = stream;
    if (c.cut) {
      spoiled.resize(first.frame_size + c.at);
    } else {
      spoiled[first.frame_size + c.at] ^= 0x40;
    }
    for (const std::size_t piece : {spoiled.size(), std::size_t{4096}}) {
      SCOPED_TRACE(testing::Message() << "at " << c.at << (c.cut ? " cut" : " flipped") << ", pieces of " << piece);
      const zarvin_options o = threads(4);
      const Pushed pushed = push_decompress(spoiled, piece, 1 << 20, &o);
      EXPECT_EQ(pushed.code, c.code);
      EXPECT_NE(pushed.reason.find(c.reason), std::string::npos) << pushed.reason;
      ASSERT_EQ(pushed.out.size(), kChunk);
      EXPECT_TRUE(std::equal(pushed.out.begin(), pushed.out.end(), input.begin()));
    }
  }
}

// end leaves the frames in flight to pull, which waits for them; a push right after end
// starts the next stream behind them.
TEST(PushThreads, AfterEndTheRestComesThroughPull) {
  const Bytes first = mixed(kChunk + 1000, 11);
  const Bytes second = mixed(5000, 12);
  const zarvin_options o = threads(4);
  const auto pull_all = [](auto pull, auto* context, Bytes& out) {
    Bytes room(1 << 20);
    for (std::size_t got = 1; got > 0;) {
      ASSERT_EQ(pull(context, room.data(), room.size(), &got, nullptr), ZARVIN_OK);
      out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
    }
  };

  zarvin_compressor* c = zarvin_compressor_create(&o, nullptr);
  for (const Bytes* in : {&first, &second}) {
    std::size_t taken = 0;
    ASSERT_EQ(zarvin_compressor_push(c, in->data(), in->size(), &taken, nullptr), ZARVIN_OK);
    ASSERT_EQ(taken, in->size());
    ASSERT_EQ(zarvin_compressor_end(c, nullptr), ZARVIN_OK);
  }
  Bytes packed;
  pull_all(zarvin_compressor_pull, c, packed);
  EXPECT_EQ(zarvin_compressor_pending(c), 0u);
  zarvin_compressor_free(c);
  const Bytes first_stream = compressed(first);
  EXPECT_TRUE(packed == concatenated(first_stream, compressed(second)));

  zarvin_decompressor* d = zarvin_decompressor_create(&o, nullptr);
  for (const Bytes& in : {first_stream, compressed(second)}) {
    std::size_t taken = 0;
    ASSERT_EQ(zarvin_decompressor_push(d, in.data(), in.size(), &taken, nullptr), ZARVIN_OK);
    ASSERT_EQ(taken, in.size());
    ASSERT_EQ(zarvin_decompressor_end(d, nullptr), ZARVIN_OK);
  }
  Bytes restored;
  pull_all(zarvin_decompressor_pull, d, restored);
  EXPECT_EQ(zarvin_decompressor_pending(d), 0u);
  zarvin_decompressor_free(d);
  EXPECT_TRUE(restored == concatenated(first, second));
}

// Linked segments decode in one run, which starts once all of its payloads are in: here
// while the frame's last, stored segment still arrives in 4 KiB pieces. A bit flipped in
// the run's second segment refuses the frame, and nothing of it comes out.
TEST(PushThreads, LinkedRunsStartOnceTheirPayloadsAreIn) {
  Bytes input(3 * kSegmentLength + (1 << 20));
  const Bytes block = mixed(1 << 16, 15);
  for (std::size_t i = 0; i < 3 * kSegmentLength; ++i) input[i] = block[i % block.size()];
  std::uint32_t x = 99;
  for (std::size_t i = 3 * kSegmentLength; i < input.size(); ++i) {
    x = x * 1103515245u + 12345u;
    input[i] = static_cast<std::uint8_t>(x >> 24);
  }
  zarvin_options o = threads(4);
  o.level = 16;
  const Bytes stream = compressed(input, &o);
  std::vector<std::string> coders;
  std::uint32_t first_stored = 0;
  struct Seen {
    std::vector<std::string>* coders;
    std::uint32_t* first_stored;
  } seen{&coders, &first_stored};
  ASSERT_EQ(zarvin_list(
                stream.data(), stream.size(),
                [](const zarvin_frame_listing* f, void* user) {
                  auto* s = static_cast<Seen*>(user);
                  for (std::size_t i = 0; i < f->segment_count; ++i) s->coders->push_back(f->segments[i].coder);
                  *s->first_stored = f->segments[0].stored_size;
                  return 0;
                },
                &seen, nullptr),
            ZARVIN_OK);
  ASSERT_EQ(coders, (std::vector<std::string>{"zstd", "zstd-linked", "zstd-linked", "stored"}));
  Bytes spoiled = stream;
  spoiled[kFrameHeaderSize + 4 * kDescriptorSize + kDescriptorCrcSize + first_stored + 100] ^= 0x20;
  for (const unsigned n : {1u, 4u}) {
    SCOPED_TRACE(n);
    const zarvin_options t = threads(n);
    const Pushed restored = push_decompress(stream, 4096, 1 << 20, &t);
    ASSERT_EQ(restored.code, ZARVIN_OK) << restored.reason;
    EXPECT_TRUE(restored.out == input);
    const Pushed refused = push_decompress(spoiled, 4096, 1 << 20, &t);
    EXPECT_EQ(refused.code, ZARVIN_ERROR_CORRUPT);
    EXPECT_NE(refused.reason.find("segment 2"), std::string::npos) << refused.reason;
    EXPECT_TRUE(refused.out.empty());
  }
}

// A reset drops whatever the stream so far left, work in flight included (half a stream
// pushed, or one refused), and the same context then reads or writes the next stream
// whole, on one thread or several.
TEST(PushThreads, ResetDropsTheStreamInProgress) {
  const Bytes first = mixed(kChunk + kSegmentLength + 500, 13);
  const Bytes second = mixed(kSegmentLength + 77, 14);
  const Bytes first_stream = compressed(first), second_stream = compressed(second);
  Bytes refused = first_stream;
  refused[refused.size() / 2] ^= 0x08;
  Bytes room(1 << 20);
  for (const unsigned n : {1u, 4u}) {
    SCOPED_TRACE(n);
    const zarvin_options o = threads(n);
    zarvin_compressor* c = zarvin_compressor_create(&o, nullptr);
    std::size_t taken = 0;
    ASSERT_EQ(zarvin_compressor_push(c, first.data(), first.size(), &taken, nullptr), ZARVIN_OK);
    ASSERT_EQ(zarvin_compressor_reset(c, nullptr), ZARVIN_OK);
    EXPECT_EQ(zarvin_compressor_pending(c), 0u);
    Bytes packed;
    for (std::size_t at = 0; at < second.size(); at += taken) {
      taken = 0;
      ASSERT_EQ(zarvin_compressor_push(c, second.data() + at, second.size() - at, &taken, nullptr), ZARVIN_OK);
    }
    ASSERT_EQ(zarvin_compressor_end(c, nullptr), ZARVIN_OK);
    for (std::size_t got = 1; got > 0;) {
      ASSERT_EQ(zarvin_compressor_pull(c, room.data(), room.size(), &got, nullptr), ZARVIN_OK);
      packed.insert(packed.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
    }
    zarvin_compressor_free(c);
    EXPECT_TRUE(packed == second_stream);

    zarvin_decompressor* d = zarvin_decompressor_create(&o, nullptr);
    const auto feed = [&](const Bytes& stream, std::size_t length, Bytes* out) {
      zarvin_code code = ZARVIN_OK;
      for (std::size_t at = 0; at < length && code == ZARVIN_OK;) {
        std::size_t took = 0;
        code = zarvin_decompressor_push(d, stream.data() + at, std::min<std::size_t>(4096, length - at), &took, nullptr);
        at += took;
        for (std::size_t got = 1; out != nullptr && code == ZARVIN_OK && got > 0;) {
          code = zarvin_decompressor_pull(d, room.data(), room.size(), &got, nullptr);
          out->insert(out->end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
        }
      }
      return code;
    };
    // end, then the rest of the output (or the fault it holds).
    const auto finish = [&](zarvin_code code, Bytes& out) {
      if (code == ZARVIN_OK) code = zarvin_decompressor_end(d, nullptr);
      for (std::size_t got = 1; code == ZARVIN_OK && got > 0;) {
        code = zarvin_decompressor_pull(d, room.data(), room.size(), &got, nullptr);
        out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
      }
      return code;
    };
    EXPECT_EQ(feed(first_stream, first_stream.size() - 1000, nullptr), ZARVIN_OK);  // output left unpulled
    ASSERT_EQ(zarvin_decompressor_reset(d, nullptr), ZARVIN_OK);
    EXPECT_EQ(zarvin_decompressor_pending(d), 0u);
    Bytes ignored;
    EXPECT_EQ(finish(feed(refused, refused.size(), &ignored), ignored), ZARVIN_ERROR_CORRUPT);
    ASSERT_EQ(zarvin_decompressor_reset(d, nullptr), ZARVIN_OK);
    Bytes restored;
    EXPECT_EQ(finish(feed(second_stream, second_stream.size(), &restored), restored), ZARVIN_OK);
    zarvin_decompressor_free(d);
    EXPECT_TRUE(restored == second);
  }
  EXPECT_EQ(zarvin_compressor_reset(nullptr, nullptr), ZARVIN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zarvin_decompressor_reset(nullptr, nullptr), ZARVIN_ERROR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace zarvin::api_test
