// The two-worker driver behind compress_concurrent.
#include "orchestrator/driver.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include "common/clock.h"
#include "common/little_endian.h"
#include "common/scratch.h"
#include "compress/deflate_wrappers.h"
#include "orchestrator/internal/driver_report.h"
#include "orchestrator/segment_codec.h"

namespace zarvin {
namespace {

// Used when sysconf reports an error or no positive count. In this driver the count is only
// printed; two workers are started per segment whatever it is.
constexpr int kFallbackCpuCount = 2;

// Starts `worker` on its own thread. When no thread can be had, the worker runs here and
// now, and nullopt tells the caller there is nothing to join.
template <typename Worker>
std::optional<std::thread> start_worker(Worker worker) {
  // The thread gets its own copy of the callable, so the local one is still there to run if
  // creation fails. Callables that capture by reference need their targets to live until the join.
  try {
    return std::thread(worker);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  // Both handlers fall through to here. The call sits outside the try block, so the handlers cover
  // only the creation of the thread.
  worker();
  return std::nullopt;
}

// An empty optional means the worker has already run on the calling thread. A started thread must
// be joined before its destruction, because destroying a joinable std::thread terminates the
// program.
void join_worker(std::optional<std::thread>& thread) {
  if (thread && thread->joinable()) thread->join();
}

SegmentTask make_task(std::span<const std::uint8_t> segment, std::uint8_t* output) noexcept {
  SegmentTask task;
  task.input = segment.data();
  task.input_size = segment.size();
  task.output = output;
  // Must agree with the scratch buffers of compress_concurrent, which hold twice the longest
  // segment; a shorter last segment just claims less of them.
  task.output_capacity = 2 * segment.size();
  return task;
}

// Runs on the worker's thread and writes the task's result fields without a lock. The driver may
// read them only after the join, which orders these writes before its reads.
template <typename Encode>
void run_worker(SegmentTask& task, std::uint32_t method, Encode encode) noexcept {
  const double t0 = get_time_ms();
  task.result_size = encode(std::span<const std::uint8_t>(task.input, task.input_size),
                            std::span<std::uint8_t>(task.output, task.output_capacity));
  task.method = method;
  task.elapsed_ms = get_time_ms() - t0;
}

// The driver's Zarvin worker: zarvin_thread, except that a plain outcome is not deflated a
// second time beside the gzip worker (`plain` says so; the driver finishes it).
void zarvin_worker_leaving_plain(SegmentTask& task, const SegmentCodecOptions& options, bool& plain) noexcept {
  run_worker(task, kMethodZarvin, [&options, &plain](auto in, auto out) noexcept {
    const ZarvinEncoding e = zarvin_encode_segment_leaving_plain(in, out, options, kZlibExactDeflate);
    // When this is set, the result size stored in the task is provisional, and the driver replaces
    // it after both joins.
    plain = e.plain_left;
    return e.result;
  });
}

}  // namespace

bool valid_segment_cut(std::size_t input_size, std::size_t segment_size) noexcept {
  if (segment_size == 0 || segment_size % kSegmentSizeUnit != 0 || segment_size > kMaxSegmentSize) return false;
  // Rounds the segment count up without adding to input_size, which could overflow: 100 KiB cut at
  // 64 KiB gives 1 + 1 = 2. Empty input gives 0 segments and passes.
  return input_size / segment_size + (input_size % segment_size != 0 ? 1 : 0) <= kMaxSegments;
}

SegmentVerdict judge_segment(std::uint64_t zarvin_result, std::uint64_t gzip_result,
                             std::uint64_t segment_length) noexcept {
  SegmentVerdict v;
  // A tie goes to gzip.
  v.zarvin_won = zarvin_result < gzip_result;
  const std::uint64_t best = v.zarvin_won ? zarvin_result : gzip_result;
  // A result of 0 is the smallest possible, so it becomes best and the segment is stored raw,
  // whatever the other worker produced. zarvin_won is kept as it was, so a stored segment still
  // has a winner.
  v.stored = best == 0 || static_cast<double>(best) >= static_cast<double>(segment_length) * kMaxPayloadShare;
  v.type = v.stored ? SEGMENT_STORED : (v.zarvin_won ? SEGMENT_ZARVIN : SEGMENT_GZIP);
  return v;
}

void zarvin_thread(SegmentTask& task, const SegmentCodecOptions& options) noexcept {
  run_worker(task, kMethodZarvin,
             [&options](auto in, auto out) noexcept { return zarvin_compress_segment(in, out, options); });
}

void gzip_thread(SegmentTask& task) noexcept {
  run_worker(task, kMethodGzip, [](auto in, auto out) noexcept { return gzip_compress_internal(in, out); });
}

int get_cpu_count() noexcept {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : kFallbackCpuCount;
}

std::unique_ptr<SegmentPackage> compress_concurrent(std::span<const std::uint8_t> input, std::size_t segment_size,
                                                    bool verbose, const SegmentCodecOptions& options) {
  const double t_start = get_time_ms();
  // A bad cut or bad options give nullptr before anything is printed or allocated.
  if (!valid_segment_cut(input.size(), segment_size) || !valid_segment_codec_options(options)) return nullptr;
  const std::size_t num_segments = input.size() / segment_size + (input.size() % segment_size != 0 ? 1 : 0);
  if (verbose) print_opening_block(input.size(), segment_size, num_segments, get_cpu_count());

  try {
    auto package = std::make_unique<SegmentPackage>();
    package->num_segments = static_cast<std::uint16_t>(num_segments);
    package->segment_types.resize(num_segments);
    package->segment_sizes.resize(num_segments);
    // Payloads go straight into the package behind room for the tables. No payload is
    // longer than its segment, so this capacity is never exceeded; pages past the bytes
    // written are never touched.
    const std::size_t tables_end = package_tables_end(num_segments);
    std::vector<std::uint8_t>& data = package->data;
    data.reserve(tables_end + input.size());
    // Reserves the front of the buffer for the header and tables, which can only be filled in once
    // the payload sizes are known.
    data.resize(tables_end);

    // One pair of worker buffers of twice the longest segment, reused for every segment.
    const std::size_t longest = input.size() < segment_size ? input.size() : segment_size;
    const Scratch zarvin_output = allocate_scratch(2 * longest);
    const Scratch gzip_output = allocate_scratch(2 * longest);
    // These allocations report failure through an empty Scratch and not by throwing, so they need
    // their own check beside the bad_alloc handler.
    if (!zarvin_output || !gzip_output) return nullptr;

    DriverCounts counts;
    for (std::size_t i = 0; i < num_segments; ++i) {
      const std::size_t offset = i * segment_size;
      // Only the last segment can be shorter: 100 KiB cut at 64 KiB gives pieces of 64 and 36 KiB.
      const std::span<const std::uint8_t> segment =
          input.subspan(offset, std::min(segment_size, input.size() - offset));
      SegmentTask zarvin_task = make_task(segment, zarvin_output.get());
      SegmentTask gzip_task = make_task(segment, gzip_output.get());
      // Declared inside the loop so that it starts false for each segment. The Zarvin worker
      // writes it by reference, so it is read only after the join.
      bool zarvin_plain = false;
      std::optional<std::thread> zarvin_worker =
          start_worker([&] { zarvin_worker_leaving_plain(zarvin_task, options, zarvin_plain); });
      std::optional<std::thread> gzip_worker = start_worker([&] { gzip_thread(gzip_task); });
      // Both joins come before any use of the tasks: the plain finish needs the gzip result size,
      // and the next iteration reuses both output buffers.
      join_worker(zarvin_worker);
      join_worker(gzip_worker);
      // The plain outcome's member is the gzip worker's, byte for byte.
      if (zarvin_plain) {
        // Has to happen before the verdict, which would otherwise compare the provisional size
        // with the gzip size.
        zarvin_task.result_size =
            zarvin_finish_plain(segment, std::span<std::uint8_t>(zarvin_task.output, zarvin_task.output_capacity),
                                gzip_task.result_size, options)
                .result;
      }

      const SegmentVerdict verdict = judge_segment(zarvin_task.result_size, gzip_task.result_size, segment.size());
      const SegmentTask& winner = verdict.zarvin_won ? zarvin_task : gzip_task;
      // Counted before the stored check, so the two win counts add up to the number of segments,
      // and a stored segment appears both as a win and as skipped.
      ++(verdict.zarvin_won ? counts.zarvin_wins : counts.gzip_wins);
      std::span<const std::uint8_t> payload(winner.output, winner.result_size);
      if (verdict.stored) {
        ++counts.skipped;
        // The raw input replaces the winner's output, so the recorded size is the segment's own
        // length.
        payload = segment;
      }
      package->segment_types[i] = verdict.type;
      package->segment_sizes[i] = static_cast<std::uint32_t>(payload.size());
      // The payload must be copied now, since it may view a worker buffer that the next segment
      // overwrites. Both threads are already joined, so a bad_alloc thrown here leaves none
      // running.
      data.insert(data.end(), payload.begin(), payload.end());
    }

    PackageHeader& header = package->header;
    header.original_size = input.size();
    // Shifting by 10 divides by 1024, so 65536 bytes are recorded as 64. The cut check has already
    // ensured a multiple of kSegmentSizeUnit.
    header.segment_size_kb = static_cast<std::uint16_t>(segment_size >> 10);
    header.num_segments = static_cast<std::uint16_t>(num_segments);
    // The header and tables go in last, into the room kept at the front, when each type and size
    // is final.
    write_package_header(header, data);
    write_segment_tables(package->segment_types, package->segment_sizes, data);
    package->size = data.size();
    const double t_end = get_time_ms();
    if (verbose) print_driver_report(counts, num_segments, input.size(), package->size, t_end - t_start);
    return package;
  } catch (const std::bad_alloc&) {
    // The partly built package is released by its unique_ptr during unwinding, so the caller gets
    // either a complete package or nullptr.
    return nullptr;
  }
}

}  // namespace zarvin
