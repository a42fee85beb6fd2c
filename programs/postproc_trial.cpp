// postproc_trial: can a stream of independent 64 KiB gzip members be made smaller
// afterwards? One 10 MiB mixed data set, single gzip as the baseline, the chunked stream,
// and three post-processing methods on that stream.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "common/clock.h"
#include "common/report_drawing.h"
#include "common/scratch.h"
#include "compress/deflate_wrappers.h"
#include "compress/delta.h"
#include "compress/rle_stream.h"
#include "compress/statistics.h"
#include "datagen/generators.h"
#include "trials/chunked_gzip.h"
#include "trials/postproc_figures.h"
#include "trials/title_box.h"

namespace zarvin {
namespace {

// Measures whether gzipping a chunked gzip stream again wins back what the chunking cost. run()
// generates the data, compresses it as a single member and then as 64 KiB members, and feeds the
// chunked stream through delta plus gzip, RLE plus gzip, and gzip alone. The order matters: the
// last three methods read the stream that method 2 leaves in its buffer, and their reports compare
// against the sizes from methods 1 and 2. Those three share one output buffer, so just their sizes
// and times survive. Nothing is decompressed here; the trial is about size and time.
constexpr std::size_t kDataSize = 10 * 1024 * 1024;
// Twice the data set, so that output which gzip cannot shrink, and which grows by headers and
// trailers, still fits.
constexpr std::size_t kBufferSize = 20 * 1024 * 1024;
// Divides without remainder: 10485760 / 65536 = 160. It serves the report; the chunked compressor
// is given the chunk size, not this count.
constexpr std::size_t kChunkCount = kDataSize / kPostprocChunkSize;
constexpr unsigned kSeed = 42;
constexpr double kBytesPerMb = 1024.0 * 1024.0;
constexpr double kOriginalMb = static_cast<double>(kDataSize) / kBytesPerMb;
constexpr double kChunkKb = static_cast<double>(kPostprocChunkSize) / 1024.0;
constexpr std::size_t kTableRuleWidth = 65;

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / kBytesPerMb; }

float ratio_of(std::size_t size) { return postproc::ratio(kDataSize, size); }

// Names the buffer that could not be allocated; the program stops with status 1.
int allocation_failed(const char* what, std::size_t bytes) {
  std::printf("ERROR: Failed to allocate %s (%zu bytes)\n", what, bytes);
  return 1;
}

// Filled by position, as in {m3, m3_ms}, so the field order matters. For delta and RLE the time
// covers the transform and the gzip pass together.
struct Method {
  std::size_t size;
  double time_ms;
};

// The block of methods 3 to 5; `after_format` is the method's own "After ...: %.2f MB" line.
void print_method_block(const char* after_format, const Method& m, std::size_t chunked, std::size_t single) {
  std::printf("Chunked Gzip: %.2f MB\n", megabytes(chunked));
  // The format is a run-time argument, so it must contain exactly one conversion, for a double;
  // anything else is undefined behaviour that a compiler may not notice here.
  std::printf(after_format, megabytes(m.size));
  std::printf("Total ratio: %.2fx (from original %.2f MB)\n", ratio_of(m.size), kOriginalMb);
  std::printf("Post-processing time: %.2f ms\n", m.time_ms);
  std::printf("vs Single Gzip: %.2f%% %s\n", postproc::percent_above(m.size, single),
              postproc::better_than_single(m.size, single) ? "✓ Better" : "Worse");
  std::printf("vs Chunked: %.2f%% improvement\n", postproc::improvement_percent(m.size, chunked));
}

// Takes the percentage ready-made: the baseline passes a literal 0.0 and the chunked row the
// overhead worked out under method 2. print_method_row derives its own from the single gzip size.
void print_summary_row(const char* label, std::size_t size, double percent) {
  std::printf("%-35s %8.2f MB   %6.2fx   %9.2f%%\n", label, megabytes(size), ratio_of(size), percent);
}

void print_method_row(const char* label, std::size_t size, std::size_t single) {
  std::printf("%-35s %8.2f MB   %6.2fx   %9.2f%% %s\n", label, megabytes(size), ratio_of(size),
              postproc::percent_above(size, single), postproc::better_than_single(size, single) ? "✓" : "");
}

int run() {
  std::printf("\n");
  print_header("ZARVIN POST-PROCESSING TEST (10MB → Chunks → Gzip → Zarvin)");
  std::printf("Testing if Zarvin can compress concatenated Gzip chunks...\n\n");

  std::optional<std::vector<std::uint8_t>> data = allocate_bytes(kDataSize);
  if (!data) return allocation_failed("data set buffer", kDataSize);
  Scratch single_out = allocate_scratch(kBufferSize);
  if (!single_out) return allocation_failed("single gzip output buffer", kBufferSize);
  // A fixed seed, set right before the generator, makes data drawn from rand() the same on each
  // run with the same C library, so sizes can be compared between runs.
  std::srand(kSeed);
  (void)generate_mixed_data(*data);

  std::printf("Original data: %.2f MB\n", kOriginalMb);
  std::printf("Chunk size: %.2f KB\n", kChunkKb);
  std::printf("Number of chunks: %d\n\n", static_cast<int>(kChunkCount));

  // Method 1: the whole data set in one gzip member.
  print_header("Method 1: Single Gzip Compression (Baseline)");
  double start = get_time_ms();
  const std::size_t single = compress_gzip(*data, {single_out.get(), kBufferSize});
  // Just the compression sits between the two clock reads; allocation and printing stay outside.
  // The later methods keep to the same pattern so that their times are comparable.
  const double single_ms = get_time_ms() - start;
  std::printf("Compressed: %.2f MB → %.2f MB\n", kOriginalMb, megabytes(single));
  std::printf("Ratio: %.2fx\n", ratio_of(single));
  std::printf("Time: %.2f ms\n", single_ms);

  // Method 2: 160 independent members back to back.
  print_header("Method 2: Chunked Gzip Compression (64KB chunks)");
  Scratch chunked_out = allocate_scratch(kBufferSize);
  if (!chunked_out) return allocation_failed("chunked stream buffer", kBufferSize);
  start = get_time_ms();
  const std::size_t chunked = compress_gzip_chunked(*data, kPostprocChunkSize, {chunked_out.get(), kBufferSize});
  const double chunked_ms = get_time_ms() - start;
  // A view of the bytes actually written, not a copy: chunked_out must stay allocated and
  // unchanged until method 5 has read it.
  const std::span<const std::uint8_t> stream(chunked_out.get(), chunked);
  std::printf("Compressed: %.2f MB → %.2f MB\n", kOriginalMb, megabytes(chunked));
  std::printf("Ratio: %.2fx\n", ratio_of(chunked));
  std::printf("Time: %.2f ms\n", chunked_ms);
  const double overhead = postproc::percent_above(chunked, single);
  std::printf("Overhead vs single: %.2f%% (%.2f KB)\n", overhead, postproc::signed_difference_kb(chunked, single));

  std::printf("\nChunked compressed stream analysis:\n");
  // The ceiling is 8 bits/byte. The closer the stream comes to it, the less a second pass can gain
  // from byte frequencies alone.
  std::printf("  Entropy: %.2f bits/byte\n", calculate_entropy(stream));
  std::printf("  Correlation: %.2f\n", calculate_correlation(stream));

  // Method 3: delta coding of the stream, then gzip.
  print_header("Method 3: Chunked Gzip → Zarvin Delta → Gzip");
  Scratch delta_out = allocate_scratch(kBufferSize);
  if (!delta_out) return allocation_failed("delta buffer", kBufferSize);
  Scratch post_out = allocate_scratch(kBufferSize);
  if (!post_out) return allocation_failed("post-processing output buffer", kBufferSize);
  // Methods 3, 4 and 5 each overwrite this buffer from the start, so its contents must not be
  // relied on once the next method has run.
  const std::span<std::uint8_t> post(post_out.get(), kBufferSize);
  start = get_time_ms();
  delta_encode(stream, {delta_out.get(), kBufferSize});
  // Delta coding is taken to keep the length: the gzip input is the first `chunked` bytes of the
  // delta buffer, the same count as the stream.
  const std::size_t m3 = compress_gzip({delta_out.get(), chunked}, post);
  const double m3_ms = get_time_ms() - start;
  print_method_block("After Delta → Gzip: %.2f MB\n", {m3, m3_ms}, chunked, single);

  // Method 4: stream RLE of the stream, then gzip. The RLE buffer holds its longest coding.
  print_header("Method 4: Chunked Gzip → Zarvin RLE → Gzip");
  // The second term wins once the stream reaches the size of the data set: for 10485760 bytes it
  // is 20971521, one more than the 20971520 of kBufferSize. For a smaller stream the fixed size is
  // already enough.
  const std::size_t rle_size = std::max(kBufferSize, 2 * chunked + 1);
  Scratch rle_out = allocate_scratch(rle_size);
  if (!rle_out) return allocation_failed("RLE buffer", rle_size);
  start = get_time_ms();
  const std::size_t rle_bytes = stream_rle::rle_encode(stream, {rle_out.get(), rle_size}).value_or(0);
  const std::size_t m4 = compress_gzip({rle_out.get(), rle_bytes}, post);
  const double m4_ms = get_time_ms() - start;
  print_method_block("After RLE → Gzip: %.2f MB\n", {m4, m4_ms}, chunked, single);

  // Method 5: gzip of the stream itself.
  print_header("Method 5: Chunked Gzip → Pure Gzip (No Zarvin)");
  start = get_time_ms();
  // No transform comes first, so this is the control: delta or RLE earns its place by beating this
  // size.
  const std::size_t m5 = compress_gzip(stream, post);
  const double m5_ms = get_time_ms() - start;
  print_method_block("After Gzip again: %.2f MB\n", {m5, m5_ms}, chunked, single);

  print_header("SUMMARY: Post-Processing Comparison");
  std::printf("%-35s %10s %8s %10s\n", "Method", "Size", "Ratio", "vs Single");
  print_rule(kTableRuleWidth, RuleStyle::kLight);
  print_summary_row("1. Single Gzip (baseline)", single, 0.0);
  print_summary_row("2. Chunked Gzip", chunked, overhead);
  print_method_row("3. Chunked → Delta → Gzip", m3, single);
  print_method_row("4. Chunked → RLE → Gzip", m4, single);
  print_method_row("5. Chunked → Pure Gzip", m5, single);

  std::printf("\n");
  std::printf("Key Insights:\n");
  std::printf("  • Chunking adds overhead (repeated headers/metadata)\n");
  std::printf("  • Post-processing can recover some chunking overhead\n");
  // These three lines depend on the measured sizes; the other insights are fixed text, printed
  // whatever the result.
  if (postproc::improves_chunks(m3, chunked))
    std::printf("  • Zarvin Delta helps: %.1f%% improvement on chunks\n", postproc::improvement_percent(m3, chunked));
  if (postproc::improves_chunks(m4, chunked))
    std::printf("  • Zarvin RLE helps: %.1f%% improvement on chunks\n", postproc::improvement_percent(m4, chunked));
  if (postproc::improves_chunks(m5, chunked))
    std::printf("  • Double-Gzip works: %.1f%% improvement on chunks\n", postproc::improvement_percent(m5, chunked));
  std::printf("  • Best for parallel processing: Chunk + post-process\n");
  std::printf("\n");

  // Released in the order the trial has always used.
  data.reset();
  // The spans `stream` and `post` point into buffers released here, so code that uses them has to
  // stay above this block.
  single_out.reset();
  chunked_out.reset();
  delta_out.reset();
  rle_out.reset();
  post_out.reset();
  return 0;
}

}  // namespace
}  // namespace zarvin

int main() { return zarvin::run(); }
