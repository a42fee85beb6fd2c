// Both run-length formats: the worked vectors, the marker rule, capacity limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "compress/rle_format.h"
#include "compress/rle_library.h"
#include "compress/rle_stream.h"

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes repeat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

template <typename Codec>
Bytes encode(const Bytes& in) {
  // Sized for the longest possible coding, so running out of room here means the encoder or the
  // bound is wrong.
  Bytes out(rle_max_encoded_size(in.size()));
  auto n = Codec::encode(in, out);
  // A failure is recorded without ending the test; value_or(0) below then yields an empty result
  // instead of reading a missing value.
  EXPECT_TRUE(n.has_value());
  out.resize(n.value_or(0));
  return out;
}

template <typename Codec>
Bytes decode(const Bytes& in) {
  // The extra byte gives even an empty input a destination with real storage; a destination
  // without any has its own test below.
  Bytes out(in.size() * kMaxExpansion + 1);
  auto n = Codec::decode(in, out);
  EXPECT_TRUE(n.has_value());
  out.resize(n.value_or(0));
  return out;
}

// Lets the templates above pick a format by type, so both codecs run through the same helpers.
struct Library {
  static auto encode(std::span<const std::uint8_t> s, std::span<std::uint8_t> d) { return library_rle::rle_encode(s, d); }
  static auto decode(std::span<const std::uint8_t> s, std::span<std::uint8_t> d) { return library_rle::rle_decode(s, d); }
};
struct Stream {
  static auto encode(std::span<const std::uint8_t> s, std::span<std::uint8_t> d) { return stream_rle::rle_encode(s, d); }
  static auto decode(std::span<const std::uint8_t> s, std::span<std::uint8_t> d) { return stream_rle::rle_decode(s, d); }
};

// One worked example, checked in both directions: plain must encode to exactly coded, and coded
// must decode back to plain.
struct Vector {
  Bytes plain;
  Bytes coded;
};

// Tokens here are marker 0xFF, value, count. A pair of 0x41 stays literal, while even a single
// 0xFF needs a token. Counts stop at 255, so 300 zeros become 255 + 45 (0x2D), and 256 bytes of
// 0x41 leave one over, written as a literal.
TEST(LibraryRle, EncodesWorkedVectors) {
  const std::vector<Vector> cases = {
      {{0x41, 0x41, 0x41}, {0xFF, 0x41, 0x03}},
      {{0x41, 0x41}, {0x41, 0x41}},
      {{0xFF}, {0xFF, 0xFF, 0x01}},
      {{0xFF, 0xFF}, {0xFF, 0xFF, 0x02}},
      {repeat(300, 0x00), {0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x2D}},
      {repeat(256, 0x41), {0xFF, 0x41, 0xFF, 0x41}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode<Library>(c.plain), c.coded);
    EXPECT_EQ(decode<Library>(c.coded), c.plain);
  }
}

// Here the count comes before the value: three 0x41 become FF 03 41.
TEST(StreamRle, EncodesWorkedVectors) {
  const std::vector<Vector> cases = {
      {{0x41, 0x41, 0x41}, {0xFF, 0x03, 0x41}},
      {{0xFF}, {0xFF, 0x01, 0xFF}},
      {{0x41, 0xFF, 0x42, 0x43}, {0x41, 0xFF, 0x01, 0xFF, 0x42, 0x43}},
      {repeat(256, 0x41), {0xFF, 0xFF, 0x41, 0x41}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode<Stream>(c.plain), c.coded);
    EXPECT_EQ(decode<Stream>(c.coded), c.plain);
  }
}

// A marker starts a token only if two more bytes follow; otherwise it and what is left are copied
// as literals. A complete token with count 0 produces nothing.
TEST(Rle, DecoderMarkerRule) {
  EXPECT_EQ(decode<Library>({0xFF, 0x05}), (Bytes{0xFF, 0x05}));
  EXPECT_EQ(decode<Stream>({0xFF, 0x05}), (Bytes{0xFF, 0x05}));
  EXPECT_EQ(decode<Library>({0xFF, 0x41, 0x00}), Bytes{});
  EXPECT_EQ(decode<Stream>({0xFF, 0x00, 0x41}), Bytes{});
  EXPECT_EQ(decode<Stream>({0x10, 0xFF}), (Bytes{0x10, 0xFF}));
}

template <typename Codec>
void expect_round_trips(const Bytes& in) {
  EXPECT_EQ(decode<Codec>(encode<Codec>(in)), in);
}

TEST(Rle, RoundTripsMixedRunsAndWorstCase) {
  Bytes mixed;
  srand(7);
  for (int k = 0; k < 4000; ++k) {
    // About one run in nine has 0 to 699 bytes, long enough to split over several tokens; the
    // others have 1 to 3, around the point where a token starts to pay.
    const std::size_t run = static_cast<std::size_t>(rand() % 9 == 0 ? rand() % 700 : 1 + rand() % 3);
    const auto v = static_cast<std::uint8_t>(rand() % 5 == 0 ? 0xFF : rand() % 256);
    mixed.insert(mixed.end(), run, v);
  }
  Bytes worst;  // lone markers alternating with other bytes, marker first and last
  for (int k = 0; k < 101; ++k) worst.push_back(k % 2 ? 0x00 : 0xFF);
  for (const Bytes& in : {mixed, worst}) {
    expect_round_trips<Library>(in);
    expect_round_trips<Stream>(in);
  }
  // 51 lone markers at 3 bytes each plus 50 literals make 203 bytes, so the bound is reached
  // exactly.
  EXPECT_EQ(encode<Stream>(worst).size(), rle_max_encoded_size(worst.size()));
}

TEST(Rle, EncoderFailsRatherThanOverrunning) {
  const Bytes in = {0x01, 0xFF, 0x02, 0xFF};  // codes to 8 bytes
  // Every shorter capacity is tried, so the room runs out at literals as well as inside tokens.
  for (std::size_t cap = 0; cap < 8; ++cap) {
    Bytes out(cap);
    EXPECT_FALSE(stream_rle::rle_encode(in, out).has_value()) << cap;
    EXPECT_FALSE(library_rle::rle_encode(in, out).has_value()) << cap;
  }
  Bytes exact(8);
  EXPECT_EQ(stream_rle::rle_encode(in, exact), 8u);
}

TEST(Rle, DecoderFailsRatherThanOverrunning) {
  const Bytes token = {0xFF, 0xFF, 0x41, 0x42};  // 255 + 1 bytes in the stream format
  std::vector<std::uint8_t> out(255);
  // The run fills all 255 bytes, and the trailing literal 0x42 no longer fits.
  EXPECT_FALSE(stream_rle::rle_decode(token, out).has_value());
  out.resize(256);
  EXPECT_EQ(stream_rle::rle_decode(token, out), 256u);
  // The marker has only one byte after it, so all five bytes are literals and four bytes of room
  // are too few.
  const Bytes literals = {1, 2, 3, 0xFF, 7};
  out.assign(4, 0);
  EXPECT_FALSE(library_rle::rle_decode(literals, out).has_value());
}

// The counting pass sizes destinations exactly, so it must agree with the decoder on
// every input, including markers at the very end and count-0 tokens.
TEST(Rle, DecodedSizeAgreesWithTheDecoder) {
  srand(11);
  for (int k = 0; k < 2000; ++k) {
    Bytes in(static_cast<std::size_t>(rand() % 40));
    // Few distinct values make markers, zero counts and cut-off tokens frequent.
    for (auto& b : in) b = static_cast<std::uint8_t>(rand() % 3 == 0 ? 0xFF : rand() % 4);
    EXPECT_EQ(library_rle::rle_decoded_size(in), decode<Library>(in).size());
    EXPECT_EQ(stream_rle::rle_decoded_size(in), decode<Stream>(in).size());
  }
}

// Regression: a count-0 token into an empty destination (no storage at all) once passed
// a null pointer to the fill.
TEST(Rle, ZeroCountTokenIntoEmptyDestination) {
  const Bytes tokens = {0xFF, 0x00, 0x41, 0xFF, 0x41, 0x00};
  std::span<std::uint8_t> nothing;
  // The first three bytes are a stream token with count 0, the last three a library one. Success
  // with 0 bytes is expected, not a capacity failure.
  EXPECT_EQ(stream_rle::rle_decode(std::span(tokens).first(3), nothing), 0u);
  EXPECT_EQ(library_rle::rle_decode(std::span(tokens).last(3), nothing), 0u);
}

}  // namespace
}  // namespace zarvin
