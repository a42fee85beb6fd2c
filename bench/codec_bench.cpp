// The segment codec's pieces on one 1 MiB segment: each transform's rewrite and its inverse,
// each coder's compression and decompression, the whole encoder and decoder at the default
// level on a 32-bit series and on text, and the choice (statistics, then with its trial) on
// each numeric kind and text. Then small segments (1, 4 and 100 KB of
// text and of the series): the statistics alone, the whole encoder and zstd -3 alone, side
// by side. Every round trip is checked before it is timed. Throughput is the segment's
// bytes per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/numeric_data.h"
#include "engine/codec/deflate_coder.h"
#include "engine/codec/segment_codec.h"
#include "engine/codec/segment_statistics.h"
#include "engine/codec/transform.h"
#include "engine/codec/transform_choice.h"
#include "engine/codec/zstd_coder.h"

namespace {

using namespace zarvin::codec;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSegment = 1 << 20;

const Bytes& series() {
  static const Bytes b = zarvin::bench::int32_series(kSegment);
  return b;
}

const Bytes& pcm16() {
  static const Bytes b = zarvin::bench::pcm16_stereo(kSegment);
  return b;
}

const Bytes& floats() {
  static const Bytes b = zarvin::bench::float_series(kSegment);
  return b;
}

const Bytes& records() {
  static const Bytes b = zarvin::bench::fixed_records(kSegment);
  return b;
}

const Bytes& text() {
  static const Bytes b = [] {
    Bytes t;
    for (int i = 0; t.size() < kSegment; ++i) {
      const std::string line = "static inline int helper_" + std::to_string(i * 7919 % 1000) +
                               "(const struct segment *s) { return s->length + " + std::to_string(i % 97) + "; }\n";
      t.insert(t.end(), line.begin(), line.end());
    }
    t.resize(kSegment);
    return t;
  }();
  return b;
}

void check(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

// Rewrite and inverse of one transform (through the decoder with a stored coder).
void BM_Transform(benchmark::State& state, const Bytes& (*data_of)(), TransformPlan plan, bool inverse) {
  const Bytes& data = data_of();
  Bytes coded(data.size() + data.size() / 64 + 16);
  const auto n = apply_transform(plan, data, coded);
  check(n.has_value(), state, "transform refused");
  coded.resize(n.value_or(0));
  Bytes restored(data.size());
  SegmentDecoder decoder;
  check(decoder.decode({plan.transform, plan.stride, Coder::kStored}, coded, restored).ok() && restored == data, state,
        "round trip failed");
  Bytes out(data.size() + data.size() / 64 + 16);
  for (auto _ : state) {
    if (inverse) {
      benchmark::DoNotOptimize(decoder.decode({plan.transform, plan.stride, Coder::kStored}, coded, restored).ok());
    } else {
      benchmark::DoNotOptimize(apply_transform(plan, data, out));
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// One coder alone on the text at `level`: its compression, or its decompression.
template <typename Compressor, typename Decompressor>
void BM_Coder(benchmark::State& state, int level, bool decompress) {
  const Bytes& data = text();
  Compressor c;
  Bytes coded(data.size());
  coded.resize(c.compress(data, coded, level));
  Decompressor d;
  Bytes restored(data.size());
  check(d.decompress(coded, restored).ok() && restored == data, state, "coder round trip failed");
  Bytes out(data.size());
  for (auto _ : state) {
    if (decompress) {
      benchmark::DoNotOptimize(d.decompress(coded, restored).ok());
    } else {
      benchmark::DoNotOptimize(c.compress(data, out, level));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["ratio"] = static_cast<double>(data.size()) / static_cast<double>(coded.size());
}

// The whole encoder (choice included) and decoder at `level`.
void BM_Segment(benchmark::State& state, const Bytes& (*data_of)(), int level, bool decode) {
  const Bytes& data = data_of();
  SegmentEncoder encoder(codec_options_for_level(level).value());
  EncodedSegment e;
  check(encoder.encode(data, e).ok(), state, "encode failed");
  SegmentDecoder decoder;
  Bytes restored(data.size());
  check(decoder.decode(e.recipe, e.payload, restored).ok() && restored == data, state, "round trip failed");
  for (auto _ : state) {
    if (decode) {
      benchmark::DoNotOptimize(decoder.decode(e.recipe, e.payload, restored).ok());
    } else {
      benchmark::DoNotOptimize(encoder.encode(data, e).ok());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["ratio"] = static_cast<double>(data.size()) / static_cast<double>(e.payload.size());
  state.SetLabel(std::string(transform_name(e.recipe.transform)) + "/" + std::to_string(e.recipe.stride) + " " +
                 coder_name(e.recipe.coder));
}

// The choice on a whole segment at `level`: its statistics alone, or the choice with its
// trial (what the encoder spends before its transform and coder).
void BM_Choice(benchmark::State& state, const Bytes& (*data_of)(), int level, bool trial) {
  const Bytes& data = data_of();
  const CodecOptions options = codec_options_for_level(level).value();
  TransformChooser chooser(options);
  const TransformPlan plan = chooser.choose(data);
  for (auto _ : state) {
    if (trial) {
      benchmark::DoNotOptimize(chooser.choose(data));
    } else {
      benchmark::DoNotOptimize(measure_segment(data, options.sample_bytes));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.SetLabel(std::string(transform_name(plan.transform)) + "/" + std::to_string(plan.stride));
}

// The first `bytes` of a data set: the statistics at `level`'s sample, the whole encoder, or
// zstd at `level` alone (what the encoder's choice costs on top of its coder).
enum class SmallCase { kStatistics, kEncode, kZstd };
void BM_Small(benchmark::State& state, const Bytes& (*data_of)(), std::size_t bytes, int level, SmallCase what) {
  const std::span<const std::uint8_t> data(data_of().data(), bytes);
  const CodecOptions options = codec_options_for_level(level).value();
  SegmentEncoder encoder(options);
  ZstdCompressor zstd;
  EncodedSegment e;
  Bytes out(bytes + 1024);
  check(encoder.encode(data, e).ok(), state, "encode failed");
  for (auto _ : state) {
    switch (what) {
      case SmallCase::kStatistics: benchmark::DoNotOptimize(measure_segment(data, options.sample_bytes)); break;
      case SmallCase::kEncode: benchmark::DoNotOptimize(encoder.encode(data, e).ok()); break;
      case SmallCase::kZstd: benchmark::DoNotOptimize(zstd.compress(data, out, level)); break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  if (what == SmallCase::kEncode) {
    state.SetLabel(std::string(transform_name(e.recipe.transform)) + "/" + std::to_string(e.recipe.stride));
  }
}

void register_all() {
  // The 32-bit series under each kind of transform, then the plans the default level picks
  // for the other numeric data (named after the data).
  struct PlanCase {
    TransformPlan plan;
    const Bytes& (*data_of)();
    const char* data_name;
  };
  const PlanCase plans[] = {
      {{Transform::kByteDelta, 1}, series, ""},
      {{Transform::kLaneDelta, 4}, series, ""},
      {{Transform::kBytePlanes, 4}, series, ""},
      {{Transform::kBytePlanesDelta, 4}, series, ""},
      {{Transform::kWordDeltaPlanes, 4}, series, ""},
      {{Transform::kRunLength, 1}, series, ""},
      {{Transform::kPredictedPlanes, 0x0E, 0}, series, ""},
      {{Transform::kPredictedPlanes, 0x21, 0}, pcm16, "/pcm16"},
      {{Transform::kPredictedPlanes, 0x06, 13}, floats, "/float"},
      {{Transform::kPredictedPlanes, 0x0B, 2}, series, "/w8"},
      {{Transform::kBytePlanesDelta, 32}, records, "/records"},
  };
  for (const PlanCase& c : plans) {
    const std::string name =
        std::string(transform_name(c.plan.transform)) + "/" + std::to_string(c.plan.stride) + c.data_name;
    benchmark::RegisterBenchmark(("transform/" + name).c_str(), BM_Transform, c.data_of, c.plan, false);
    benchmark::RegisterBenchmark(("inverse/" + name).c_str(), BM_Transform, c.data_of, c.plan, true);
  }
  const auto zstd = BM_Coder<ZstdCompressor, ZstdDecompressor>;
  const auto deflate = BM_Coder<DeflateCompressor, DeflateDecompressor>;
  for (int level : {-3, 1, 3, 9, 19}) {
    benchmark::RegisterBenchmark(("zstd/compress/" + std::to_string(level)).c_str(), zstd, level, false);
  }
  benchmark::RegisterBenchmark("zstd/decompress/3", zstd, 3, true);
  for (int level : {1, 6, 12}) {
    benchmark::RegisterBenchmark(("deflate/compress/" + std::to_string(level)).c_str(), deflate, level, false);
  }
  benchmark::RegisterBenchmark("deflate/decompress/6", deflate, 6, true);
  for (int level : {1, 3, 9}) {
    const std::string l = std::to_string(level);
    benchmark::RegisterBenchmark(("segment/encode/series/" + l).c_str(), BM_Segment, series, level, false);
    benchmark::RegisterBenchmark(("segment/decode/series/" + l).c_str(), BM_Segment, series, level, true);
    benchmark::RegisterBenchmark(("segment/encode/text/" + l).c_str(), BM_Segment, text, level, false);
    benchmark::RegisterBenchmark(("segment/decode/text/" + l).c_str(), BM_Segment, text, level, true);
  }
  const std::pair<const char*, const Bytes& (*)()> kinds[] = {
      {"series", series}, {"float", floats}, {"pcm16", pcm16}, {"records", records}, {"text", text}};
  for (const auto& [name, data_of] : kinds) {
    benchmark::RegisterBenchmark(("choice/statistics/" + std::string(name) + "/3").c_str(), BM_Choice, data_of, 3, false);
    benchmark::RegisterBenchmark(("choice/trial/" + std::string(name) + "/3").c_str(), BM_Choice, data_of, 3, true);
  }
  const std::pair<const char*, SmallCase> small[] = {
      {"statistics", SmallCase::kStatistics}, {"encode", SmallCase::kEncode}, {"zstd", SmallCase::kZstd}};
  for (std::size_t bytes : {1000, 4000, 100000}) {
    for (const auto& [name, what] : small) {
      const std::string tail = std::to_string(bytes) + "/3";
      benchmark::RegisterBenchmark(("small/" + std::string(name) + "/text/" + tail).c_str(), BM_Small, text, bytes, 3, what);
      benchmark::RegisterBenchmark(("small/" + std::string(name) + "/series/" + tail).c_str(), BM_Small, series, bytes, 3,
                                   what);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
