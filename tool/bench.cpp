// The in-process benchmark of -b.
#include "tool/bench.h"

#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "common/thread_pool.h"
#include "compress/zlib_stream.h"
#include "engine/stream.h"
#include "tool/printf_text.h"
#include "tool/json.h"

namespace zarvin::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixed for the zlib and libdeflate rows; the level passed to bench_data changes only the zarvin
// row.
constexpr int kReferenceLevel = 9;
constexpr int kMaxRuns = 5;
constexpr double kEnoughSeconds = 1.0;  // stop repeating once the runs took this long
constexpr double kMiB = 1024.0 * 1024.0;
// zlib counts in 32-bit units: feed it at most this much per call.
constexpr std::size_t kZlibStep = 1u << 30;
// In zlib, adding 16 to the window bits selects the gzip wrapper, here around the largest window
// of 32 KiB.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kZlibMemLevel = 8;

// Runs `step` up to kMaxRuns times (at least once, stopping early after kEnoughSeconds)
// and returns the median time; nullopt as soon as one run fails.
std::optional<double> median_time(const std::function<bool()>& step) {
  std::vector<double> times;
  double spent = 0;
  // The time limit is checked between runs, not within one. A step of 0.3 s runs four times, since
  // 0.9 s is still under the limit and 1.2 s is not; a step of 2 s runs once.
  while (times.size() < static_cast<std::size_t>(kMaxRuns) && (times.empty() || spent < kEnoughSeconds)) {
    const auto start = std::chrono::steady_clock::now();
    if (!step()) return std::nullopt;
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.push_back(t);
    spent += t;
  }
  std::sort(times.begin(), times.end());
  // With an even count this takes the upper of the two middle times, such as index 2 of four. The
  // loop ran at least once, so the list is not empty.
  return times[times.size() / 2];
}

// One method: compress `data` into `packed`, restore `packed` into `restored`.
struct Method {
  std::string name;
  int level;
  unsigned threads;
  std::function<bool(std::span<const std::uint8_t>, Bytes&)> compress;
  // The last argument is the original size, which the zlib and libdeflate functions need to size
  // their output; the zarvin one ignores it. Both functions return false on failure.
  std::function<bool(std::span<const std::uint8_t>, Bytes&, std::size_t)> decompress;
};

bool zlib_gzip(std::span<const std::uint8_t> in, Bytes& out) {
  ZlibStream stream(ZlibStream::Kind::kDeflate, {kReferenceLevel, kGzipWindowBits, kZlibMemLevel, Z_DEFAULT_STRATEGY});
  if (!stream.ready()) return false;
  z_stream& z = *stream.get();
  out.resize(deflateBound(&z, in.size()));
  std::size_t done_in = 0;
  std::size_t done_out = 0;
  int rc = Z_OK;
  for (;;) {
    // Makes room before the call; the constant term lets even an empty buffer grow.
    if (done_out == out.size()) out.resize(out.size() * 2 + (1 << 16));
    const std::size_t in_step = std::min(kZlibStep, in.size() - done_in);
    const std::size_t out_step = std::min(kZlibStep, out.size() - done_out);
    z.next_in = const_cast<Bytef*>(in.data() + done_in);
    z.avail_in = static_cast<uInt>(in_step);
    z.next_out = out.data() + done_out;
    z.avail_out = static_cast<uInt>(out_step);
    // Z_FINISH goes in only when this step reaches the end of the input, and then on each later
    // turn too, as zlib requires until it reports Z_STREAM_END. Input over 1 GiB takes several
    // steps, the earlier ones with Z_NO_FLUSH.
    rc = deflate(&z, done_in + in_step == in.size() ? Z_FINISH : Z_NO_FLUSH);
    done_in += in_step - z.avail_in;
    done_out += out_step - z.avail_out;
    // Z_BUF_ERROR only means that no progress was possible with these buffers, so the loop goes
    // on. Z_STREAM_END and real errors both leave here, and the return value tells them apart.
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  out.resize(done_out);
  return rc == Z_STREAM_END;
}

bool zlib_gunzip(std::span<const std::uint8_t> in, Bytes& out, std::size_t expected) {
  ZlibStream stream(ZlibStream::Kind::kInflate, {.window_bits = kGzipWindowBits});
  if (!stream.ready()) return false;
  z_stream& z = *stream.get();
  out.resize(expected);
  Bytef spare = 0;
  std::size_t done_in = 0;
  std::size_t done_out = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    const std::size_t in_step = std::min(kZlibStep, in.size() - done_in);
    const std::size_t out_step = std::min(kZlibStep, out.size() - done_out);
    // A full output alone does not end the loop: inflate must still read the gzip trailer and
    // check it before it returns Z_STREAM_END.
    if (in_step == 0 && out_step == 0) break;
    z.next_in = const_cast<Bytef*>(in.data() + done_in);
    z.avail_in = static_cast<uInt>(in_step);
    // An empty restore still needs a place to point at: zlib refuses a null output.
    z.next_out = out.empty() ? &spare : out.data() + done_out;
    z.avail_out = static_cast<uInt>(out_step);
    rc = inflate(&z, Z_NO_FLUSH);
    done_in += in_step - z.avail_in;
    done_out += out_step - z.avail_out;
    // No byte moved on either side, so another call would do the same; without this exit a cut
    // stream, or one longer than expected, would loop forever.
    if (rc == Z_BUF_ERROR && (in_step - z.avail_in) + (out_step - z.avail_out) == 0) break;
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  return rc == Z_STREAM_END && done_out == expected;
}

struct CompressorDeleter {
  // Lets unique_ptr free the handle through libdeflate's own call on each way out, also when a
  // resize throws.
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

bool libdeflate_gzip(std::span<const std::uint8_t> in, Bytes& out) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> c(libdeflate_alloc_compressor(kReferenceLevel));
  if (!c) return false;
  out.resize(libdeflate_gzip_compress_bound(c.get(), in.size()));
  const std::size_t n = libdeflate_gzip_compress(c.get(), in.data(), in.size(), out.data(), out.size());
  out.resize(n);
  // libdeflate returns 0 when the output does not fit, and a gzip file is never empty, so 0 cannot
  // be a valid size.
  return n > 0;
}

bool libdeflate_gunzip(std::span<const std::uint8_t> in, Bytes& out, std::size_t expected) {
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
  if (!d) return false;
  out.resize(expected);
  std::size_t actual = 0;
  const libdeflate_result r = libdeflate_gzip_decompress(d.get(), in.data(), in.size(), out.data(), out.size(), &actual);
  // Given a place for the actual size, libdeflate accepts output shorter than the buffer, so the
  // length must be compared here.
  return r == LIBDEFLATE_SUCCESS && actual == expected;
}

Method zarvin_method(int level, unsigned threads) {
  // Only the reported thread count is resolved from 0 to the CPU count; the lambdas hand the
  // original 0 to the engine.
  Method m{"zarvin", level, threads == 0 ? usable_cpu_count() : threads, {}, {}};
  m.compress = [level, threads](std::span<const std::uint8_t> in, Bytes& out) {
    MemorySource source(in);
    MemorySink sink;
    StreamCompressOptions options;
    options.level = level;
    options.threads = threads;
    if (!compress_stream(source, sink, options).ok()) return false;
    out = std::move(sink.bytes());
    return true;
  };
  m.decompress = [threads](std::span<const std::uint8_t> in, Bytes& out, std::size_t) {
    MemorySource source(in);
    // The previous run's buffer is reused, as the libdeflate row reuses its own.
    MemorySink sink(std::move(out));
    StreamDecompressOptions options;
    options.threads = threads;
    // After a failed run `out` stays moved from; bench_methods reads it only when the runs
    // succeeded.
    if (!decompress_stream(source, sink, options).ok()) return false;
    out = std::move(sink.bytes());
    return true;
  };
  return m;
}

// Both directions pass the original size, so decompression speed counts restored bytes: 10 MiB in
// 0.5 s gives 20. A step that failed has a time of 0 and gives 0 rather than infinity.
double rate(std::uint64_t bytes, double seconds) { return seconds > 0 ? static_cast<double>(bytes) / kMiB / seconds : 0; }
double ratio(std::uint64_t original, std::uint64_t compressed) {
  return compressed > 0 ? static_cast<double>(original) / static_cast<double>(compressed) : 0;
}

}  // namespace

namespace {

BenchReport bench_methods(std::string name, std::span<const std::uint8_t> data, int level, unsigned threads) {
  BenchReport report{std::move(name), data.size(), {}};
  const Method methods[] = {
      zarvin_method(level, threads),
      {"zlib", kReferenceLevel, 1, zlib_gzip, zlib_gunzip},
      {"libdeflate", kReferenceLevel, 1, libdeflate_gzip, libdeflate_gunzip},
  };
  for (const Method& m : methods) {
    // Starts as a failed row and joins the report whatever happens, so a method that fails keeps
    // zeros for what it did not finish.
    BenchResult r{m.name, m.level, m.threads, 0, 0, 0, false};
    Bytes packed;
    Bytes restored;
    const std::optional<double> ct = median_time([&] { return m.compress(data, packed); });
    if (ct) {
      r.compressed_size = packed.size();
      r.compress_seconds = *ct;
      const std::optional<double> dt = median_time([&] { return m.decompress(packed, restored, data.size()); });
      if (dt) {
        r.decompress_seconds = *dt;
        // Compared outside the timed step, and only for the output of the last run.
        r.verified = restored.size() == data.size() && std::equal(restored.begin(), restored.end(), data.begin());
      }
    }
    report.results.push_back(r);
  }
  return report;
}

}  // namespace

Result<BenchReport> bench_data(std::string name, std::span<const std::uint8_t> data, int level, unsigned threads) {
  try {
    // The buffers grow with the input, so running out of memory becomes a status here; other
    // exceptions pass through.
    return bench_methods(std::move(name), data, level, threads);
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kOutOfMemory, "out of memory");
  }
}

std::string bench_text(const BenchReport& report) {
  std::string out = printf_text("%s: %llu bytes\n", report.name.c_str(), static_cast<unsigned long long>(report.size));
  out += printf_text("  %-10s %5s %11s %13s %7s %10s %10s  %s\n", "method", "level", "max threads", "compressed",
                     "ratio", "comp MiB/s", "dec MiB/s", "round trip");
  for (const BenchResult& r : report.results) {
    // The column widths must match those of the header line above.
    out += printf_text("  %-10s %5d %11u %13llu %7.3f %10.1f %10.1f  %s\n", r.method.c_str(), r.level, r.threads,
                       static_cast<unsigned long long>(r.compressed_size), ratio(report.size, r.compressed_size),
                       rate(report.size, r.compress_seconds), rate(report.size, r.decompress_seconds),
                       r.verified ? "ok" : "FAILED");
  }
  return out;
}

std::string bench_json(const std::vector<BenchReport>& reports) {
  std::string out = "{\"files\": [";
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const BenchReport& rep = reports[i];
    out += i ? ",\n  " : "\n  ";
    out += "{\"name\": " + json_string(rep.name) + ", \"size\": " + std::to_string(rep.size) + ", \"results\": [";
    for (std::size_t j = 0; j < rep.results.size(); ++j) {
      const BenchResult& r = rep.results[j];
      out += j ? ",\n    " : "\n    ";
      out += "{\"method\": " + json_string(r.method) + ", \"level\": " + std::to_string(r.level) +
             ", \"max_threads\": " + std::to_string(r.threads) + ", \"compressed_size\": " + std::to_string(r.compressed_size) +
             ", \"ratio\": " + json_number(ratio(rep.size, r.compressed_size), 4) +
             ", \"compress_mib_s\": " + json_number(rate(rep.size, r.compress_seconds), 1) +
             ", \"decompress_mib_s\": " + json_number(rate(rep.size, r.decompress_seconds), 1) +
             ", \"verified\": " + (r.verified ? "true" : "false") + "}";
    }
    out += "]}";
  }
  // With no reports the list closes on the line that opened it; otherwise the bracket goes on a
  // line of its own after the last entry.
  out += reports.empty() ? "]}\n" : "\n]}\n";
  return out;
}

}  // namespace zarvin::tool
