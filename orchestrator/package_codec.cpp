// The pooled package engine: every segment's two workers as pool tasks, every segment's
// decode as a pool task, each writing only its own segment's state or place.
#include "orchestrator/package_codec.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <system_error>

#include "common/scratch.h"
#include "orchestrator/driver.h"
#include "orchestrator/package.h"
#include "orchestrator/segment_codec.h"

namespace zarvin {
namespace {

using ConstBytes = std::span<const std::uint8_t>;
using Bytes = std::span<std::uint8_t>;

// One segment's work. The two workers write their own fields; whichever finishes second
// judges the segment (the counter orders the two) and keeps only the winner's bytes.
struct SegmentWork {
  // A view into the caller's input, read by both workers and again when a stored segment is copied
  // into the package, so the input must stay unchanged until encode_package returns.
  ConstBytes segment;
  Scratch zarvin_output;
  Scratch gzip_output;
  std::size_t zarvin_result = 0;
  std::size_t gzip_result = 0;
  bool zarvin_plain = false;
  // Counts down from 2 as the workers end. It also makes a SegmentWork impossible to copy or move.
  std::atomic<int> unfinished{2};
  // Two flags rather than one because the workers may fail at the same moment, and a shared plain
  // bool would be a data race. The judge may write this one since both workers are done by then.
  bool out_of_memory = false;       // the Zarvin worker's, or the judge's
  bool gzip_out_of_memory = false;  // the gzip worker's
  // The verdict: type code and payload (empty for a stored segment: the input itself).
  std::uint8_t type = SEGMENT_STORED;
  std::vector<std::uint8_t> payload;
};

// The length here must match the 2 * size given to allocate_scratch in both workers: a 1000-byte
// segment has a 2000-byte buffer.
Bytes output_of(const Scratch& buffer, ConstBytes segment) noexcept {
  return Bytes(buffer.get(), 2 * segment.size());
}

// Runs once per segment, on the thread of the worker that finished last, and not at all if either
// worker ran out of memory.
void judge(SegmentWork& w, const SegmentCodecOptions& segments) noexcept {
  // A plain outcome's member is the gzip worker's, byte for byte.
  if (w.zarvin_plain) {
    // The Zarvin worker left its buffer untouched and its result 0 here. With the pattern stage a
    // member that does not shrink the segment turns into a raw copy: for 1000 bytes and a member
    // of 1010, the result becomes 1000 and the copy goes into zarvin_output.
    w.zarvin_result = zarvin_finish_plain(w.segment, output_of(w.zarvin_output, w.segment), w.gzip_result, segments).result;
  }
  const SegmentVerdict v = judge_segment(w.zarvin_result, w.gzip_result, w.segment.size());
  w.type = v.type;
  if (!v.stored) {
    const Scratch& winner = v.zarvin_won ? w.zarvin_output : w.gzip_output;
    const std::size_t size = v.zarvin_won ? w.zarvin_result : w.gzip_result;
    // The function is noexcept, so an escaping bad_alloc would end the program. The flag carries
    // the failure to encode_package instead.
    try {
      w.payload.assign(winner.get(), winner.get() + size);
    } catch (const std::bad_alloc&) {
      w.out_of_memory = true;
    }
  }
  // Both buffers go as soon as the segment is judged. Held until the end, they would add up to
  // four times the input.
  w.zarvin_output.reset();
  w.gzip_output.reset();
}

void finish_worker(SegmentWork& w, const SegmentCodecOptions& segments) noexcept {
  // fetch_sub returns the value before the subtraction: the first worker sees 2 and leaves, the
  // second sees 1 and goes on. Release publishes this worker's plain fields and acquire makes the
  // other's visible, so the judge can read both without a lock.
  if (w.unfinished.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (!w.out_of_memory && !w.gzip_out_of_memory) judge(w, segments);
}

// Each worker takes its own buffer of twice the segment (the driver's capacity).
void zarvin_worker(SegmentWork& w, const DeflateSettings& deflate, const SegmentCodecOptions& segments) noexcept {
  // Allocated inside the task, not up front, so segments still waiting their turn hold no buffers.
  w.zarvin_output = allocate_scratch(2 * w.segment.size());
  if (!w.zarvin_output) {
    w.out_of_memory = true;
  } else {
    const ZarvinEncoding e =
        zarvin_encode_segment_leaving_plain(w.segment, output_of(w.zarvin_output, w.segment), segments, deflate);
    w.zarvin_result = e.result;
    w.zarvin_plain = e.plain_left;
  }
  finish_worker(w, segments);
}

void gzip_worker(SegmentWork& w, const DeflateSettings& deflate, const SegmentCodecOptions& segments) noexcept {
  w.gzip_output = allocate_scratch(2 * w.segment.size());
  if (!w.gzip_output) {
    w.gzip_out_of_memory = true;
  } else {
    w.gzip_result = deflate_member(deflate, w.segment, output_of(w.gzip_output, w.segment));
  }
  finish_worker(w, segments);
}

// Runs job(i) once for every i in [0, count), on `pool` (and the calling thread) or here.
// Runners take the next index from a shared counter, so jobs of unequal cost spread
// evenly and start in index order.
void for_each_index(ThreadPool* pool, std::size_t count, const std::function<void(std::size_t)>& job) {
  // Without a pool the jobs run strictly in index order, and a single job is not worth handing
  // over.
  if (pool == nullptr || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) job(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  const auto runner = [&next, &job, count] {
    // Relaxed order is enough because the counter hands out indices and nothing else; fetch_add
    // alone ensures that no two runners get the same one. Each runner stops at its first index
    // past the end, so with 3 jobs and 2 runners the counter ends at 5.
    for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next.fetch_add(1, std::memory_order_relaxed)) {
      job(i);
    }
  };
  // One runner per pool thread plus one for the caller, but no more than there are jobs: a pool of
  // 3 gives 4 runners for 10 jobs and 2 for 2.
  const std::size_t runners = std::min(count, std::size_t{pool->size()} + 1);
  TaskGroup group(*pool);
  for (std::size_t r = 0; r < runners; ++r) group.run(runner);
  // The runners hold references to next and job, so this frame must not be left before they have
  // finished.
  group.wait();
}

// Rounds up without forming input_size + segment_size - 1, which could overflow: 10 bytes in
// segments of 4 give 2 + 1 = 3. The division needs a nonzero segment_size, so callers run
// valid_segment_cut first.
std::size_t segment_count(std::size_t input_size, std::size_t segment_size) noexcept {
  return input_size / segment_size + (input_size % segment_size != 0 ? 1 : 0);
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_package(ConstBytes input, std::size_t segment_size,
                                                 const PackageOptions& options, ThreadPool* pool) {
  const DeflateSettings deflate{options.engine, options.level};
  if (!valid_deflate_settings(deflate)) {
    return {StatusCode::kInvalidArgument, "deflate level " + std::to_string(options.level) + " out of range 1..12"};
  }
  if (!valid_segment_codec_options(options.segments)) {
    return {StatusCode::kInvalidArgument, "the pattern stage needs the 256-bit entropy"};
  }
  if (!valid_segment_cut(input.size(), segment_size)) {
    return {StatusCode::kInvalidArgument, "segment size " + std::to_string(segment_size) + " cannot cut " +
                                              std::to_string(input.size()) + " bytes into a package"};
  }
  const std::size_t n = segment_count(input.size(), segment_size);
  try {
    // Sized once at construction: the atomic member rules out growing the vector later, and the
    // tasks keep references to its elements.
    std::vector<SegmentWork> work(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t offset = i * segment_size;
      // The last segment takes what is left: 10 bytes cut by 4 give lengths 4, 4 and 2.
      work[i].segment = input.subspan(offset, std::min(segment_size, input.size() - offset));
    }
    // Two tasks per segment: job 2i is segment i's Zarvin worker, 2i + 1 its gzip worker.
    const SegmentCodecOptions& segments = options.segments;
    // Keeping a segment's two jobs adjacent lets it be judged, and its buffers freed, early. On
    // the calling thread alone, job 2i + 1 judges segment i before segment i + 1 allocates
    // anything.
    for_each_index(pool, 2 * n, [&work, &deflate, &segments](std::size_t job) {
      SegmentWork& w = work[job / 2];
      if (job % 2 == 0) {
        zarvin_worker(w, deflate, segments);
      } else {
        gzip_worker(w, deflate, segments);
      }
    });

    std::vector<std::uint8_t> types(n);
    std::vector<std::uint32_t> sizes(n);
    std::size_t total = package_tables_end(n);
    for (std::size_t i = 0; i < n; ++i) {
      const SegmentWork& w = work[i];
      if (w.out_of_memory || w.gzip_out_of_memory) return {StatusCode::kOutOfMemory, "out of memory for the segment workers' buffers"};
      types[i] = w.type;
      sizes[i] = static_cast<std::uint32_t>(w.type == SEGMENT_STORED ? w.segment.size() : w.payload.size());
      total += sizes[i];
    }
    std::vector<std::uint8_t> package;
    package.reserve(total);
    package.resize(package_tables_end(n));
    PackageHeader header;
    header.original_size = input.size();
    header.segment_size_kb = static_cast<std::uint16_t>(segment_size / kSegmentSizeUnit);
    header.num_segments = static_cast<std::uint16_t>(n);
    write_package_header(header, package);
    write_segment_tables(types, sizes, package);
    for (SegmentWork& w : work) {
      const ConstBytes payload = w.type == SEGMENT_STORED ? w.segment : ConstBytes(w.payload);
      package.insert(package.end(), payload.begin(), payload.end());
      // Swapping with an empty vector gives the memory back, where clear() would keep the
      // capacity, so the payloads shrink away while the package fills.
      std::vector<std::uint8_t>().swap(w.payload);
    }
    return package;
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  }
}

Result<std::vector<std::uint8_t>> encode_package(ConstBytes input, std::size_t segment_size,
                                                 const PackageOptions& options) {
  // An invalid cut goes straight to the other overload, which words the error; segment_count below
  // could otherwise divide by zero.
  if (!valid_segment_cut(input.size(), segment_size)) return encode_package(input, segment_size, options, nullptr);
  const unsigned threads = default_thread_count(2 * segment_count(input.size(), segment_size));
  if (threads <= 1) return encode_package(input, segment_size, options, nullptr);
  try {
    ThreadPool pool(threads - 1);  // the caller works too while it waits
    return encode_package(input, segment_size, options, &pool);
  } catch (const std::system_error&) {
    // The system would not start the threads. The calling thread does all the work instead and
    // produces the same bytes.
    return encode_package(input, segment_size, options, nullptr);
  }
}

namespace {

// Checks the layout against `max_output` and the package's length.
Result<PackageLayout> checked_layout(ConstBytes package, std::uint64_t max_output, const SegmentCodecOptions& segments) {
  Result<PackageLayout> layout = read_package_layout(package, max_output, segments);
  if (layout && layout->payloads_end != package.size()) return {StatusCode::kCorrupt, "bytes after the last payload"};
  return layout;
}

// Every segment straight into its place in `out`; the first failure in segment order.
Status decode_segments(ConstBytes package, const PackageLayout& layout, Bytes out, ThreadPool* pool,
                       const SegmentDecoded* decoded, const SegmentCodecOptions& codec) {
  try {
    const std::vector<SegmentEntry>& segments = layout.segments;
    // One slot per segment lets parallel jobs report without a lock.
    std::vector<Status> results(segments.size());
    for_each_index(pool, segments.size(), [&](std::size_t i) {
      const SegmentEntry& e = segments[i];
      results[i] = decode_segment_into(package, e, out, DeflateEngine::kLibdeflate, codec);
      if (decoded != nullptr && results[i]) (*decoded)(i, ConstBytes(out.data() + e.place, e.expected));
    });
    // Looking through the slots in index order after all jobs have ended makes the reported error
    // independent of scheduling. A failed segment does not stop the others from being decoded.
    for (Status& s : results) {
      if (!s) return s;
    }
    return {};
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  }
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_package(ConstBytes package, std::uint64_t max_output, ThreadPool* pool,
                                                 const SegmentCodecOptions& segments) {
  Result<PackageLayout> layout = checked_layout(package, max_output, segments);
  if (!layout) return layout.status();
  std::optional<std::vector<std::uint8_t>> out = allocate_bytes(static_cast<std::size_t>(layout->header.original_size));
  if (!out) return {StatusCode::kOutOfMemory, "out of memory for the package's output"};
  if (Status s = decode_segments(package, *layout, *out, pool, nullptr, segments); !s) return s;
  return std::move(*out);
}

namespace {

Status decode_into(ConstBytes package, Bytes out, ThreadPool* pool, const SegmentDecoded* decoded,
                   const SegmentCodecOptions& segments) {
  // The buffer's size serves as the cap, so a package claiming more is refused here and the
  // comparison below catches one claiming less: for a 100-byte buffer, 120 fails here and 80
  // there.
  Result<PackageLayout> layout = checked_layout(package, out.size(), segments);
  if (!layout) return layout.status();
  if (layout->header.original_size != out.size()) {
    return {StatusCode::kInvalidArgument, "output buffer is not the package's original size"};
  }
  return decode_segments(package, *layout, out, pool, decoded, segments);
}

}  // namespace

Status decode_package_into(ConstBytes package, Bytes out, ThreadPool* pool, const SegmentCodecOptions& segments) {
  return decode_into(package, out, pool, nullptr, segments);
}

Status decode_package_into(ConstBytes package, Bytes out, ThreadPool* pool, const SegmentDecoded& decoded,
                           const SegmentCodecOptions& segments) {
  return decode_into(package, out, pool, &decoded, segments);
}

Result<std::vector<std::uint8_t>> decode_package(ConstBytes package, std::uint64_t max_output,
                                                 const SegmentCodecOptions& segments) {
  // Read just to choose the thread count. An unreadable header means one thread, and the decode
  // that follows reports the reason.
  const std::optional<PackageHeader> header = read_package_header(package);
  const unsigned threads = header ? default_thread_count(header->num_segments) : 1;
  if (threads <= 1) return decode_package(package, max_output, nullptr, segments);
  try {
    ThreadPool pool(threads - 1);  // the caller works too while it waits
    return decode_package(package, max_output, &pool, segments);
  } catch (const std::system_error&) {
    return decode_package(package, max_output, nullptr, segments);
  }
}

}  // namespace zarvin
