// Throughput of the pooled package engine: compression and decompression for 1, 2, 4, 8
// and all usable threads, zlib-exact (level 9) and libdeflate at levels 6, 9 and 12, with the
// package size and the scaling per thread, on the programs' 10 MiB test data (srand(42))
// and on 128 MiB of mixed data. Every package is checked to decode to its input.
//
// Usage: engine_bench [--quick] [--write-data DIR]
//   --quick       the 10 MiB data only
//   --write-data  also writes both data sets to DIR (to time other tools on the same bytes)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/thread_pool.h"
#include "datagen/test_data.h"
#include "orchestrator/package_codec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zarvin::DeflateEngine;
using zarvin::PackageOptions;

constexpr std::size_t kSegment = 512 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;

// A small deterministic generator, so rand() stays the test data's alone.
struct Lcg {
  std::uint64_t s;
  std::uint32_t next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(s >> 33);
  }
};

Bytes test_data() {
  Bytes d(0xA00000);
  srand(42);
  zarvin::generate_test_data(d);
  return d;
}

// Words of a Zipf-like vocabulary in lines of text, with numbers now and then.
void append_text(Bytes& out, std::size_t n, Lcg& rng) {
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 4000; ++i) {
    std::string w;
    const int len = 2 + static_cast<int>(rng.next() % 9);
    for (int k = 0; k < len; ++k) w.push_back(static_cast<char>('a' + rng.next() % 26));
    vocabulary.push_back(w);
  }
  std::size_t column = 0;
  while (out.size() < n) {
    const std::uint32_t r = rng.next();
    const double u = static_cast<double>(r % 100000) / 100000.0;
    const std::size_t rank = std::min(vocabulary.size() - 1, static_cast<std::size_t>(4000 * u * u * u));
    std::string w = r % 17 == 0 ? std::to_string(rng.next() % 100000) : vocabulary[rank];
    w += r % 11 == 0 ? ", " : " ";
    out.insert(out.end(), w.begin(), w.end());
    column += w.size();
    if (column > 72) {
      out.push_back('\n');
      column = 0;
    }
  }
  out.resize(n);
}

// Log lines: a timestamp that climbs, a level, a host and a request counter.
void append_log(Bytes& out, std::size_t n, Lcg& rng) {
  static const char* kLevels[] = {"INFO", "INFO", "INFO", "WARN", "DEBUG", "ERROR"};
  std::uint64_t t = 1700000000000ull;
  char line[160];
  while (out.size() < n) {
    t += rng.next() % 2000;
    const int len = std::snprintf(line, sizeof line, "%llu %s host-%02u request=%u latency_ms=%u status=%u\n",
                                  static_cast<unsigned long long>(t), kLevels[rng.next() % 6], rng.next() % 40,
                                  rng.next() % 1000000, rng.next() % 900, rng.next() % 3 == 0 ? 404u : 200u);
    out.insert(out.end(), line, line + len);
  }
  out.resize(n);
}

// Little-endian 32-bit samples of a slow signal with noise: a table of measurements.
void append_samples(Bytes& out, std::size_t n, Lcg& rng) {
  std::int32_t v = 0;
  while (out.size() < n) {
    v += static_cast<std::int32_t>(rng.next() % 64) - 31;
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k)));
  }
  out.resize(n);
}

// Bytes that do not compress (media or archives inside a mixed stream).
void append_random(Bytes& out, std::size_t n, Lcg& rng) {
  while (out.size() < n) out.push_back(static_cast<std::uint8_t>(rng.next() >> 11));
}

// 128 MiB: 40 % text, 20 % logs, 15 % samples, 10 % incompressible, 15 % the test data
// (two copies with other seeds), in stretches of 4 MiB so every kind meets the pool.
Bytes mixed_data() {
  constexpr std::size_t kTotal = 128u << 20;
  constexpr std::size_t kStretch = 4u << 20;
  Lcg rng{2026};
  Bytes out;
  out.reserve(kTotal);
  Bytes test(0xA00000);
  for (std::size_t i = 0; out.size() < kTotal; ++i) {
    const std::size_t end = std::min(kTotal, out.size() + kStretch);
    switch (i % 20) {
      case 0: case 2: case 4: case 6: case 9: case 11: case 14: case 17: append_text(out, end, rng); break;
      case 1: case 8: case 13: case 19: append_log(out, end, rng); break;
      case 3: case 10: case 16: append_samples(out, end, rng); break;
      case 7: case 15: append_random(out, end, rng); break;
      default: {
        srand(static_cast<unsigned>(i));
        zarvin::generate_test_data(test);
        const std::size_t take = std::min(end - out.size(), test.size());
        out.insert(out.end(), test.begin(), test.begin() + static_cast<std::ptrdiff_t>(take));
        break;
      }
    }
  }
  return out;
}

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpu_s() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Timing {
  double wall = 0;  // the median run, seconds
  double cpu = 0;   // process CPU of that run, seconds
};

template <typename Run>
Timing median_of(int runs, Run run) {
  std::vector<Timing> t;
  for (int r = 0; r < runs; ++r) {
    const double c0 = cpu_s();
    const double t0 = now_s();
    run();
    t.push_back({now_s() - t0, cpu_s() - c0});
  }
  std::sort(t.begin(), t.end(), [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
  return t[t.size() / 2];
}

struct Config {
  const char* name;
  PackageOptions options;
};

void run_data_set(const char* title, const Bytes& input, int runs, const std::vector<unsigned>& thread_counts) {
  const std::vector<Config> configs = {
      {"zlib-exact 9", {DeflateEngine::kZlibExact, 9}},
      {"libdeflate 6", {DeflateEngine::kLibdeflate, 6}},
      {"libdeflate 9", {DeflateEngine::kLibdeflate, 9}},
      {"libdeflate 12", {DeflateEngine::kLibdeflate, 12}},
  };
  const double mib = static_cast<double>(input.size()) / kMiB;
  std::printf("\n%s: %.1f MiB, %zu KiB segments, %u usable processors\n", title, mib, kSegment / 1024,
              zarvin::usable_cpu_count());
  std::printf("%-14s %7s %12s %8s %11s %9s %11s %9s %8s\n", "engine", "threads", "package", "ratio", "comp MB/s",
              "scaling", "decomp MB/s", "scaling", "cpu s");
  for (const Config& c : configs) {
    double comp1 = 0;
    double decomp1 = 0;
    for (const unsigned threads : thread_counts) {
      // The calling thread runs tasks while it waits: N threads are N - 1 workers and it.
      zarvin::ThreadPool pool(threads > 1 ? threads - 1 : 1);
      zarvin::ThreadPool* p = threads > 1 ? &pool : nullptr;
      Bytes package;
      const Timing comp = median_of(runs, [&] {
        auto r = zarvin::encode_package(input, kSegment, c.options, p);
        if (!r) {
          std::fprintf(stderr, "encode failed: %s\n", r.status().message().c_str());
          std::exit(1);
        }
        package = std::move(r).value();
      });
      // Into a reused buffer, as a stream decoder does (a fresh vector adds its zero-fill).
      Bytes decoded(input.size());
      const Timing decomp = median_of(runs, [&] {
        const zarvin::Status s = zarvin::decode_package_into(package, decoded, p);
        if (!s) {
          std::fprintf(stderr, "decode failed: %s\n", s.message().c_str());
          std::exit(1);
        }
      });
      if (decoded != input) {
        std::fprintf(stderr, "%s, %u threads: package does not restore its input\n", c.name, threads);
        std::exit(1);
      }
      const double comp_rate = mib / comp.wall;
      const double decomp_rate = mib / decomp.wall;
      if (threads == thread_counts.front()) {
        comp1 = comp_rate;
        decomp1 = decomp_rate;
      }
      std::printf("%-14s %7u %12zu %8.3f %11.1f %9.2f %11.1f %9.2f %8.2f\n", c.name, threads, package.size(),
                  static_cast<double>(input.size()) / static_cast<double>(package.size()), comp_rate * kMiB / 1e6,
                  comp_rate / comp1 / threads, decomp_rate * kMiB / 1e6, decomp_rate / decomp1 / threads, comp.cpu);
      std::fflush(stdout);
    }
  }
}

void write_file(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::string data_dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--write-data") == 0 && i + 1 < argc) {
      data_dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [--write-data DIR]\n", argv[0]);
      return 2;
    }
  }
  const unsigned all = zarvin::usable_cpu_count();
  std::vector<unsigned> threads = {1, 2, 4, 8};
  while (threads.back() > all) threads.pop_back();
  if (all > threads.back()) threads.push_back(all);
  std::printf("scaling: throughput at N threads / (N x throughput at 1 thread); "
              "cpu s: process CPU of the median compression run\n");

  const Bytes test = test_data();
  if (!data_dir.empty()) write_file(data_dir + "/test_data_10mib.bin", test);
  run_data_set("test data (srand(42))", test, 5, threads);
  if (!quick) {
    const Bytes mixed = mixed_data();
    if (!data_dir.empty()) write_file(data_dir + "/mixed_128mib.bin", mixed);
    run_data_set("mixed data", mixed, 3, threads);
  }
  return 0;
}
