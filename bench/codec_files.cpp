// The segment codec on your files, without frames: each file cut into segments of the given
// lengths, coded at the given levels on T threads (one encoder and decoder per thread), every
// segment checked to decode to itself. Prints per file, level and segment length the coded
// size (payloads only), the ratio, compression and decompression wall time, and how many
// segments took each transform. Where the frame format leaves the segment length open,
// this is the measurement that picks it.
//
// Usage: codec_files [-l LEVEL,...] [-s KIB,...] [-T THREADS] [-r RUNS] [-x] FILE...
//   defaults: -l 1,3,9,19  -s 1024  -T all usable cores  -r 1 (the fastest run kept)
//   -x: transforms off (the coder alone, for comparison)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/codec/segment_codec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace zarvin::codec;

std::vector<long> parse_list(const char* s) {
  std::vector<long> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::strtol(item.c_str(), nullptr, 10));
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs work(i) for i in 0..count on `threads` threads, each thread with its own index.
template <typename Work>
void parallel(std::size_t count, unsigned threads, Work work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (std::size_t i = next++; i < count; i = next++) work(t, i);
    });
  }
  for (auto& th : pool) th.join();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> levels = {1, 3, 9, 19};
  std::vector<long> lengths = {1024};
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  int runs = 1;
  bool transforms = true;
  int opt;
  while ((opt = getopt(argc, argv, "l:s:T:r:x")) != -1) {
    switch (opt) {
      case 'l': levels = parse_list(optarg); break;
      case 's': lengths = parse_list(optarg); break;
      case 'T': threads = static_cast<unsigned>(std::max(1L, std::strtol(optarg, nullptr, 10))); break;
      case 'r': runs = std::max(1, std::atoi(optarg)); break;
      case 'x': transforms = false; break;
      default:
        std::fprintf(stderr, "usage: codec_files [-l LEVEL,...] [-s KIB,...] [-T THREADS] [-r RUNS] [-x] FILE...\n");
        return 2;
    }
  }
  std::printf("%-24s %6s %8s %12s %8s %8s %8s  %s\n", "file", "level", "seg KiB", "coded", "ratio", "comp s",
              "dec s", "transforms");
  for (int f = optind; f < argc; ++f) {
    std::ifstream in(argv[f], std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
      std::fprintf(stderr, "codec_files: cannot read %s\n", argv[f]);
      return 1;
    }
    std::string name = argv[f];
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    for (long level : levels) {
      zarvin::Result<CodecOptions> options = codec_options_for_level(static_cast<int>(level));
      if (!options) {
        std::fprintf(stderr, "codec_files: %s\n", options.status().message().c_str());
        return 2;
      }
      options->transforms = transforms;
      for (long kib : lengths) {
        const std::size_t seg = static_cast<std::size_t>(kib) * 1024;
        const std::size_t count = data.empty() ? 0 : (data.size() + seg - 1) / seg;
        auto piece = [&](std::size_t i) {
          return std::span<const std::uint8_t>(data).subspan(i * seg, std::min(seg, data.size() - i * seg));
        };
        std::vector<EncodedSegment> coded(count);
        double comp = 1e30;
        double dec = 1e30;
        for (int run = 0; run < runs; ++run) {
          std::vector<SegmentEncoder> encoders;
          for (unsigned t = 0; t < threads; ++t) encoders.emplace_back(*options);
          const auto t0 = std::chrono::steady_clock::now();
          parallel(count, threads, [&](unsigned t, std::size_t i) {
            if (!encoders[t].encode(piece(i), coded[i]).ok()) std::abort();
          });
          comp = std::min(comp, seconds_since(t0));
        }
        Bytes restored(data.size());
        for (int run = 0; run < runs; ++run) {
          std::vector<SegmentDecoder> decoders(threads);
          const auto t0 = std::chrono::steady_clock::now();
          parallel(count, threads, [&](unsigned t, std::size_t i) {
            const auto p = piece(i);
            const std::span<std::uint8_t> out(restored.data() + i * seg, p.size());
            if (!decoders[t].decode(coded[i].recipe, coded[i].payload, out).ok()) std::abort();
          });
          dec = std::min(dec, seconds_since(t0));
        }
        if (restored != data) {
          std::fprintf(stderr, "codec_files: %s does not come back at level %ld\n", argv[f], level);
          return 1;
        }
        std::size_t total = 0;
        std::map<std::string, int> kinds;
        for (const EncodedSegment& e : coded) {
          total += e.payload.size();
          char k[64];
          std::snprintf(k, sizeof k, "%s%s%s%s", transform_name(e.recipe.transform), e.recipe.stride > 1 ? "/" : "",
                        e.recipe.stride > 1 ? std::to_string(e.recipe.stride).c_str() : "",
                        e.recipe.coder == Coder::kStored ? "(stored)" : "");
          ++kinds[k];
        }
        std::string summary;
        for (const auto& [k, n] : kinds) summary += k + ":" + std::to_string(n) + " ";
        std::printf("%-24s %6ld %8ld %12zu %8.3f %8.3f %8.3f  %s\n", name.c_str(), level, kib, total,
                    total ? static_cast<double>(data.size()) / static_cast<double>(total) : 0.0, comp, dec,
                    summary.c_str());
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
