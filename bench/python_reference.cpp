// Times the C interface's buffer calls on one file's bytes, as the Python package makes
// them (output sized by zarvin_compress_bound / zarvin_content_size), and prints the best
// of N runs of each in seconds, wall clock and the process's CPU time (which the machine's
// load disturbs less): "compress S CPU_S" and "decompress S CPU_S". Checks the round trip.
//   python_reference FILE [RUNS] [LEVEL] [THREADS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <zarvin/zarvin.h>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The CPU time of every thread of the process so far, in seconds.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int fail(const char* what, const zarvin_error& error) {
  std::fprintf(stderr, "python_reference: %s: %s\n", what, error.message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: python_reference FILE [RUNS] [LEVEL] [THREADS]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<char> input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  zarvin_options options;
  zarvin_options_init(&options);
  if (argc > 3) options.level = std::atoi(argv[3]);
  if (argc > 4) options.threads = static_cast<unsigned>(std::atoi(argv[4]));
  zarvin_error error{};

  double best_compress = 1e30, best_decompress = 1e30, cpu_compress = 1e30, cpu_decompress = 1e30;
  std::vector<char> stream, restored;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    // A fresh, uninitialised output each run, as a Python bytes object is.
    const std::size_t bound = zarvin_compress_bound(input.size());
    std::unique_ptr<char[]> out(new char[bound]);
    std::size_t size = 0;
    if (zarvin_compress(input.data(), input.size(), out.get(), bound, &size, &options, &error) != ZARVIN_OK) {
      return fail("compress", error);
    }
    best_compress = std::min(best_compress, seconds_since(start));
    cpu_compress = std::min(cpu_compress, cpu_seconds() - cpu_start);
    stream.assign(out.get(), out.get() + size);
  }
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    std::uint64_t content = 0;
    if (zarvin_content_size(stream.data(), stream.size(), &content, &error) != ZARVIN_OK) {
      return fail("content size", error);
    }
    std::unique_ptr<char[]> out(new char[content]);
    std::size_t size = 0;
    if (zarvin_decompress(stream.data(), stream.size(), out.get(), content, &size, &options, &error) != ZARVIN_OK) {
      return fail("decompress", error);
    }
    best_decompress = std::min(best_decompress, seconds_since(start));
    cpu_decompress = std::min(cpu_decompress, cpu_seconds() - cpu_start);
    restored.assign(out.get(), out.get() + size);
  }
  if (restored != input) {
    std::fprintf(stderr, "python_reference: the round trip differs\n");
    return 1;
  }
  std::printf("compress %.6f %.6f\ndecompress %.6f %.6f\n", best_compress, cpu_compress, best_decompress,
              cpu_decompress);
  return 0;
}
