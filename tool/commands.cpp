// Each FILE through the engine, with its output written safely and its failure reported.
#include "tool/commands.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "common/thread_pool.h"
#include "engine/fd_io.h"
#include "engine/frame_codec.h"
#include "engine/frame_format.h"
#include "engine/stream.h"
#include "tool/bench.h"
#include "tool/directory_walk.h"
#include "tool/file_io.h"
#include "tool/format_codec.h"
#include "tool/gzip_format.h"
#include "tool/heap_settings.h"
#include "tool/listing.h"
#include "tool/picture.h"
#include "tool/printf_text.h"
#include "tool/progress.h"
#include "tool/stream_adapters.h"

namespace zarvin::tool {
namespace {

// Outputs written before their fsyncs and directory syncs are issued together: enough to
// share the file system's journal commits, few enough to stay far below the descriptor limit.
constexpr std::size_t kOutputsPerBatch = 64;

// The largest file coded beside others: the memory of all in flight stays a few times
// kMaxSmallFilesInFlight of it.
constexpr std::uint64_t kSmallFileLength = 512 * 1024;

// Small files handed to a worker in one task, and at most in flight (opened, not yet
// reported): twice the workers' tasks keeps them busy while the main thread opens and
// publishes; the cap keeps the descriptors (two each) far below the usual limit. Only
// the files being coded hold buffers.
constexpr std::size_t kFilesPerTask = 4;
constexpr std::size_t kMaxSmallFilesInFlight = 128;

// --progress draws at once; the default waits a moment, so that quick runs print nothing,
// and shows a long run's line within half a second.
constexpr std::chrono::milliseconds kAutoProgressDelay{250};
// How far -N looks for a gzip header's name: a fixed header, an extra field and a name of
// the longest path.
constexpr std::size_t kStoredNamePeek = 10 + 2 + 65535 + 4096 + 1;

bool is_stdin(const std::string& file) { return file == kStdinName; }
std::string display_name(const std::string& file) { return is_stdin(file) ? "stdin" : file; }
// True when `name` ends in `suffix` after at least one byte of a file name of its own.
bool has_suffix(const std::string& name, std::string_view suffix) {
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
         name[name.size() - suffix.size() - 1] != '/';
}

// The suffixes a restored file loses, and what replaces them (".tgz" names a ".tar").
struct SuffixRule {
  std::string_view suffix;
  std::string_view replacement;
};
constexpr SuffixRule kKnownSuffixes[] = {{".zrv", ""}, {".gz", ""}, {".tgz", ".tar"}, {".zst", ""}, {".tzst", ".tar"}};

// A name from a gzip header reduced to a file name beside the input: its last component,
// and none at all when that is empty, "." or "..". A stored name never picks a directory.
std::optional<std::string> stored_file_name(const std::string& stored) {
  const std::size_t slash = stored.rfind('/');
  std::string base = slash == std::string::npos ? stored : stored.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return std::nullopt;
  return base;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The end of a piece of work handed to a worker, as the main thread waits for it: arm()
// before handing it over, finish() by whoever ran it; wait() (and the destructor) block
// while it is armed and not finished.
class Completion {
 public:
  Completion() = default;
  ~Completion() { wait(); }
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;

  void arm() {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  void finish() {
    std::lock_guard lock(mutex_);
    running_ = false;
    done_.notify_all();  // under the lock: the waiter may destroy this right after
  }
  void wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !running_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool running_ = false;
};

class Run {
 public:
  explicit Run(const Options& o) : o_(o) {}
  ~Run() { submit_group(); }  // every armed job is run before the jobs wait for their end
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  int exit_status() const { return failed_ ? kExitFailure : kExitSuccess; }

  void fail(const std::string& name, const std::string& reason) {
    emit("zarvin: " + name + ": " + reason + "\n");
    failed_ = true;
  }
  void fail(const std::string& reason) {
    emit("zarvin: " + reason + "\n");
    failed_ = true;
  }
  void note(const std::string& text) {
    if (o_.verbosity > 0) emit("zarvin: " + text + "\n");
  }
  void verbose(const std::string& text) {
    if (o_.verbosity > 1) emit(text + "\n");
  }
  // A message line goes to standard error, or is held while the file it is about waits
  // behind files still being coded, to be printed in its turn.
  void emit(const std::string& line) {
    if (held_ != nullptr) {
      *held_ += line;
    } else {
      std::fputs(line.c_str(), stderr);
    }
  }

  // An input: standard input, or the FILE checked and opened.
  struct Input {
    std::string path;  // as named ("-": standard input)
    std::optional<InputFile> file;
    int fd = STDIN_FILENO;
    [[nodiscard]] const struct stat* st() const { return file && file->regular() ? &file->st : nullptr; }
    [[nodiscard]] std::optional<std::uint64_t> size() const {
      if (!st()) return std::nullopt;
      return static_cast<std::uint64_t>(file->st.st_size);
    }
  };
  // One FILE on its way: its input, its output, and what its coding gave (set by the
  // worker that coded it, read after done.wait()).
  struct Job {
    std::string file;
    std::string name;
    Input in;
    std::optional<OutputFile> out;
    std::string path;  // the output's
    std::string held;  // its message lines while files before it are in flight
    bool on_worker = false;
    bool check = false;  // --rm after compressing: decode the output against the source
    std::optional<struct stat> attrs;  // what the output takes: the source's, with -N a gzip time
    bool here = false;   // no unnamed file there: left to the main thread, in its turn
    std::string refusal;  // why its output could not be created
    Status coded;
    bool output_failed = false;
    std::uint64_t read = 0;
    std::uint64_t written = 0;
    Status finished;
    Status checked;
    Status synced;
    Status linked;
    Completion done;  // last: waited for before the rest goes
  };

  // An output written and finished, waiting for publish_pending(); `source` is set when
  // --rm may remove the file it was made from (its state when read).
  struct Pending {
    std::string file;
    std::string name;
    OutputFile out;
    std::optional<struct stat> source;
  };

  Result<Input> open_quiet(const std::string& file) {
    Input in;
    in.path = file;
    if (is_stdin(file)) return in;
    Result<InputFile> f = open_input(file, follow_links(), o_.force);
    if (!f) return f.status();
    in.fd = f->fd.get();
    in.file = std::move(*f);
    return in;
  }
  std::optional<Input> open(const std::string& file) {
    Result<Input> in = open_quiet(file);
    if (!in) {
      fail(file, in.status().message());
      return std::nullopt;
    }
    return std::move(*in);
  }

  // A mapped input is compressed where it lies, and its bytes are read more than once (for
  // their checksum, then to code them): one changed meanwhile may have given a stream that
  // does not restore. It is refused ("changed while it was read"), and nothing is published.
  Status unchanged_while_coded(const MappedFileSource& bytes) const {
    if (o_.mode != Mode::kCompress || bytes.unchanged()) return {};
    return {StatusCode::kIoError, "changed while it was read"};
  }

  // The engine over one input and one sink, with progress when wanted.
  // Reads nothing of the run that the main thread changes: small files call it on workers.
  Status code(const std::string& name, const Input& in, ByteSink& sink, PeekableSource& input,
              unsigned threads) const {
    std::optional<ProgressLine> line;
    if (progress_wanted(o_.progress, o_.verbosity, in.size())) {
      // The ".zrv" engine reports each frame it finished; gzip and zstd are done as read.
      bool engine = o_.format == StreamFormat::kZrv;
      if (o_.mode != Mode::kCompress) {
        Result<std::span<const std::uint8_t>> head = input.peek(kMagicLength);
        engine = head && detect_format(*head) == StreamFormat::kZrv;
      }
      line.emplace(name, in.size(), o_.progress == ProgressMode::kOn ? std::chrono::milliseconds(0) : kAutoProgressDelay,
                   engine);
    }
    ProgressSource counted(input, line ? &*line : nullptr);
    PeekableSource source(counted);
    if (o_.mode == Mode::kCompress) {
      EncodeOptions options;
      options.format = o_.format;
      options.level = o_.level_given ? o_.level : 0;
      options.threads = threads;
      options.size = in.size();
      options.rsyncable = o_.rsyncable;
      // gzip's convention: the name and time are stored unless -n (none for standard input).
      if (o_.format == StreamFormat::kGzip && o_.names != NameMode::kNoStore && in.file) {
        const std::string base = in.path.substr(in.path.rfind('/') + 1);
        options.stored_name = base;
        const auto mtime = in.file->st.st_mtim.tv_sec;
        options.stored_mtime = mtime > 0 && mtime <= INT32_MAX ? static_cast<std::uint32_t>(mtime) : 0;
      }
      if (line) {
        options.progress = line->callback();
        options.segment_progress = line->segments();
      }
      return encode_as(source, sink, options);
    }
    StreamDecompressOptions options;
    options.threads = threads;
    if (line) {
      options.progress = line->callback();
      options.segment_progress = line->segments();
    }
    return decode_any(source, sink, options).status();
  }

  // Where FILE's output goes when it is not standard output or -o: FILE.zrv, or FILE
  // without .zrv. nullopt (after the message) when the name does not allow it.
  std::optional<std::string> output_name(const std::string& file) {
    if (o_.mode == Mode::kCompress) {
      const std::string suffix = output_suffix();
      if (has_suffix(file, suffix) && !o_.force) {
        fail(file, "already has the " + suffix + " suffix, unchanged (use -f to compress it again)");
        return std::nullopt;
      }
      return file + suffix;
    }
    if (std::optional<std::string> restored = restored_name(file)) return restored;
    std::string expected = o_.suffix.empty() ? std::string() : o_.suffix + ", ";
    fail(file, "unknown suffix, unchanged (expected " + expected +
                   ".zrv, .gz, .tgz, .zst or .tzst; use -c or -o to name the output)");
    return std::nullopt;
  }

  std::string output_suffix() const { return o_.suffix.empty() ? std::string(format_suffix(o_.format)) : o_.suffix; }

  // FILE without its -S suffix or a known one; nullopt when it has none.
  std::optional<std::string> restored_name(const std::string& file) const {
    if (!o_.suffix.empty() && has_suffix(file, o_.suffix)) return file.substr(0, file.size() - o_.suffix.size());
    for (const SuffixRule& rule : kKnownSuffixes) {
      if (has_suffix(file, rule.suffix)) {
        return file.substr(0, file.size() - rule.suffix.size()) + std::string(rule.replacement);
      }
    }
    return std::nullopt;
  }

  void summary(const std::string& name, std::uint64_t in, std::uint64_t out, const std::string& target) {
    if (o_.verbosity < 2) return;
    if (o_.mode == Mode::kCompress) {
      // The ratio as -l and -b print it: original / compressed.
      const double ratio = out > 0 ? static_cast<double>(in) / static_cast<double>(out) : 0.0;
      verbose(printf_text("%s: ratio %.3f (%llu => %llu bytes, %s)", name.c_str(), ratio,
                          static_cast<unsigned long long>(in), static_cast<unsigned long long>(out), target.c_str()));
    } else {
      verbose(printf_text("%s: %llu bytes (%s)", name.c_str(), static_cast<unsigned long long>(out), target.c_str()));
    }
  }

  // Compress or decompress every FILE.
  void write_all() {
    const bool compress = o_.mode == Mode::kCompress;
    const bool stdout_used = o_.to_stdout || (o_.output.empty() && stdin_named());
    if (compress && stdout_used && ::isatty(STDOUT_FILENO) && !o_.force) {
      fail("refusing to write compressed data to a terminal (use -f to force)");
      return;
    }
    if (!compress && stdin_named() && ::isatty(STDIN_FILENO) && !o_.force) {
      fail("refusing to read compressed data from a terminal (use -f to force)");
      return;
    }
    if (o_.to_stdout && o_.remove_source) note("--rm is ignored when writing to standard output: every file is kept");
    if (!o_.output.empty()) {
      write_into_one();
      return;
    }
    FileDescriptorSink stdout_sink(STDOUT_FILENO);
    for (const std::string& file : o_.files) {
      const std::string name = display_name(file);
      if (o_.to_stdout || is_stdin(file)) {
        finish_jobs(0);  // standard output takes the files in order
        small_heap_.reset();
        std::optional<Input> in = open(file);
        if (in) (void)code_into(name, *in, stdout_sink, "stdout");
        continue;
      }
      auto job = std::make_unique<Job>();
      job->file = file;
      job->name = name;
      held_ = jobs_.empty() ? nullptr : &job->held;
      const bool opened = open_job(*job);
      held_ = nullptr;
      if (!opened) {
        if (!jobs_.empty()) jobs_.push_back(std::move(job));  // its lines, in their turn
        continue;
      }
      const bool is_small = small(*job);
      if (is_small && threads_ > 1 && start_workers()) {
        if (jobs_.empty() && !small_heap_) small_heap_.emplace();
        Job* const j = job.get();
        jobs_.push_back(std::move(job));
        j->on_worker = true;
        j->check = o_.remove_source && o_.mode == Mode::kCompress;
        hand_over(j);
        finish_jobs(std::min(2 * kFilesPerTask * std::size_t{threads_}, kMaxSmallFilesInFlight));
        continue;
      }
      finish_jobs(0);
      // No worker allocates now. One small file after another keeps its buffers too.
      if (!is_small) {
        small_heap_.reset();
      } else if (!small_heap_) {
        small_heap_.emplace();
      }
      std::fputs(job->held.c_str(), stderr);
      code_here(*job);
    }
    finish_jobs(0);
    small_heap_.reset();
    publish_pending();
    settle();
  }

  // A source with other names (hard links) gets no output beside it and is not removed
  // unless -f, as gzip does: the output would stand for one of its names only, and --rm
  // would take away a name without the data going. False after the message.
  bool links_allowed(const std::string& file, const Input& in) {
    if (o_.force || !in.st() || in.st()->st_nlink <= 1) return true;
    const auto others = static_cast<unsigned long long>(in.st()->st_nlink - 1);
    fail(file, "has " + std::to_string(others) + (others == 1 ? " other link" : " other links") +
                   ", unchanged (use -f to force)");
    return false;
  }

  // Opens FILE and names its output; false (after the message) when either fails.
  bool open_job(Job& job) {
    std::optional<Input> in = open(job.file);
    if (!in) return false;
    job.in = std::move(*in);
    if (!links_allowed(job.file, job.in)) return false;
    if (job.in.st()) job.attrs = *job.in.st();
    // -N restores a gzip file's stored name (beside FILE) and time.
    std::optional<std::string> path;
    if (o_.mode == Mode::kDecompress && o_.names == NameMode::kStore) {
      const std::optional<GzipStoredName> stored = stored_name(job.in);
      if (stored && stored->name) {
        if (std::optional<std::string> base = stored_file_name(*stored->name)) path = directory_of(job.file) + *base;
      }
      if (stored && stored->mtime != 0 && job.attrs) {
        job.attrs->st_mtim.tv_sec = stored->mtime;
        job.attrs->st_mtim.tv_nsec = 0;
      }
    }
    if (!path) path = output_name(job.file);
    if (!path) return false;
    job.path = std::move(*path);
    return true;
  }

  // The name and time in the first header of a regular gzip input (read in place, the
  // file's offset untouched); nullopt for other formats or inputs.
  static std::optional<GzipStoredName> stored_name(const Input& in) {
    if (!in.st()) return std::nullopt;
    std::vector<std::uint8_t> head(kStoredNamePeek);
    const ssize_t got = ::pread(in.fd, head.data(), head.size(), 0);
    if (got <= 0) return std::nullopt;
    head.resize(static_cast<std::size_t>(got));
    if (detect_format(head) != StreamFormat::kGzip) return std::nullopt;
    return read_gzip_name(head);
  }

  // FILE's output created, written, finished and batched on this thread.
  void code_here(Job& job) {
    Result<OutputFile> out = OutputFile::create(job.path, o_.force, job.in.st());
    if (!out) {
      fail(job.name, out.status().message());
      return;
    }
    job.out.emplace(std::move(*out));
    FileDescriptorSink sink(job.out->fd());
    if (!code_into(job.name, job.in, sink, job.out->path())) return;  // `out` drops its file
    if (Status s = job.out->finish(job.attrs ? &*job.attrs : nullptr); !s) {
      fail(job.name, s.message());
      return;
    }
    const bool remove = o_.remove_source && removable(job.file, job.in, *job.out);
    hold_output(job, remove);
  }

  // A file the engine would code on one thread anyway (at most one segment, or a stream
  // of one such frame), of at most kSmallFileLength bytes, without a progress line: coded
  // on a worker beside others. Its bytes are the same either way.
  bool small(const Job& job) const {
    if (!job.in.st()) return false;
    // An existing device or FIFO is written in place, on this thread.
    struct stat target {};
    if (::stat(job.path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) return false;
    if (progress_wanted(o_.progress, o_.verbosity, job.in.size())) return false;
    const std::uint64_t size = *job.in.size();
    constexpr std::uint64_t kLimit = std::min<std::uint64_t>(kSmallFileLength, kSegmentLength);
    if (o_.mode == Mode::kCompress) return size <= kLimit;
    std::array<std::uint8_t, kFramePeekLength> head{};
    const ssize_t got = ::pread(job.in.fd, head.data(), head.size(), 0);
    if (got <= 0) return false;
    Result<FrameHeaderInfo> frame = peek_frame(std::span(head.data(), static_cast<std::size_t>(got)), 1);
    return frame && frame->last && frame->frame_length == size && frame->chunk_length <= kLimit;
  }

  bool start_workers() {
    if (workers_) return true;
    try {
      workers_.emplace(threads_);
      return true;
    } catch (const std::system_error&) {
      return false;  // the files are coded here, one after the other
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // On a worker: the output created (unnamed only: a hidden name needs the one signal
  // slot, so such a file is left to the main thread), the engine on one thread, the
  // output finished, for --rm the check against the source, the output flushed to the
  // disk and linked into place. Creating here too keeps the main thread from waiting on the file system's
  // journal, which the flushes keep busy. Touches only `job` and what code() and
  // verify() read.
  void code_job(Job& job) const {
    Result<OutputFile> out = OutputFile::create_unnamed(job.path, o_.force, job.in.st());
    if (!out) {
      if (out.status().code() == StatusCode::kUnsupported) {
        job.here = true;
      } else {
        job.refusal = out.status().message();
      }
      return;
    }
    job.out.emplace(std::move(*out));
    MappedFileSource bytes(job.in.fd);  // a file of 1 MiB and more is coded where it lies
    CountingSource source(bytes);
    PeekableSource peekable(source);
    FileDescriptorSink fd_sink(job.out->fd());
    CountingSink sink(fd_sink);
    job.coded = code(job.name, job.in, sink, peekable, 1);
    if (job.coded) job.coded = unchanged_while_coded(bytes);
    job.output_failed = sink.failed();
    job.read = source.count();
    job.written = sink.count();
    if (job.coded) job.finished = job.out->finish(job.attrs ? &*job.attrs : nullptr);
    if (job.coded && job.finished && job.check) job.checked = verify({&job.in, 1}, *job.out, 1);
    // Each worker waits for its own file's flush: fsyncs issued side by side share the
    // disk's cache flushes, where one after the other each pays its own.
    if (job.coded && job.finished) job.synced = job.out->sync();
    // Linked here too, once on disk (in the order the files finish): the main thread then
    // only syncs each folder once per batch and removes the sources.
    if (job.coded && job.finished && job.synced) job.linked = job.out->publish();
  }

  // Hands a small file to the workers, kFilesPerTask at a time: a task per file wakes a
  // worker per file, and on a busy machine each wake-up costs the main thread its core.
  void hand_over(Job* job) {
    job->done.arm();
    group_.push_back(job);
    if (group_.size() >= kFilesPerTask) submit_group();
  }
  void submit_group() {
    if (group_.empty()) return;
    const auto run = [this, group = std::move(group_)] {
      for (Job* job : group) {
        code_job(*job);
        job->done.finish();
      }
    };
    group_.clear();
    try {
      workers_->submit(run);
    } catch (const std::bad_alloc&) {
      run();  // not queued: coded here, with the same bytes
    }
  }

  // Reports the oldest files in order, their held lines first, until at most `limit` are
  // left in flight; each coded output joins the batch to publish.
  void finish_jobs(std::size_t limit) {
    if (jobs_.size() > limit) submit_group();
    while (jobs_.size() > limit) {
      std::unique_ptr<Job> job = std::move(jobs_.front());
      jobs_.pop_front();
      job->done.wait();
      std::fputs(job->held.c_str(), stderr);
      if (!job->on_worker) continue;  // only its lines
      if (job->here) {
        code_here(*job);
        continue;
      }
      if (!job->refusal.empty()) {
        fail(job->name, job->refusal);
        continue;
      }
      if (!job->coded) {
        fail(job->output_failed ? job->out->path() : job->name, job->coded.message());
        continue;
      }
      summary(job->name, job->read, job->written, job->out->path());
      const Status& broke = !job->finished ? job->finished : !job->synced ? job->synced : job->linked;
      if (!broke) {
        fail(job->name, broke.message());
        continue;
      }
      if (job->check && !job->checked) fail(job->file, job->checked.message() + "; " + job->file + " kept");
      hold_output(*job, o_.remove_source && (!job->check || job->checked));
    }
  }

  // Adds a finished output to the batch; a named one (which holds the one signal-cleanup
  // slot) or a full batch goes out at once.
  void hold_output(Job& job, bool remove) {
    const bool named = job.out->named();
    pending_.push_back({job.file, job.name, std::move(*job.out), remove ? std::optional(job.in.file->st) : std::nullopt});
    job.out.reset();
    if (named || pending_.size() >= kOutputsPerBatch) publish_pending();
  }

  // Publishes the outputs written since the last call, in order (a worker may have
  // linked one already): their fsyncs in a row (the file system commits them together),
  // then their links; their folders and the sources of --rm wait for settle().
  void publish_pending() {
    std::vector<std::string> directories;
    std::vector<bool> published(pending_.size(), false);
    std::vector<bool> synced(pending_.size(), false);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      Pending& p = pending_[i];
      if (p.out.published()) continue;  // by its worker
      if (Status s = p.out.sync(); !s) {
        fail(p.name, s.message());
        continue;
      }
      synced[i] = true;
    }
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      Pending& p = pending_[i];
      if (p.out.published()) {
        published[i] = true;
      } else {
        if (!synced[i]) continue;
        if (Status s = p.out.publish(); !s) {
          fail(p.name, s.message());
          continue;
        }
        published[i] = true;
      }
      std::string dir = p.out.directory();
      if (std::find(directories.begin(), directories.end(), dir) == directories.end()) directories.push_back(std::move(dir));
    }
    for (std::string& dir : directories) {
      if (std::find(directories_.begin(), directories_.end(), dir) == directories_.end()) {
        directories_.push_back(std::move(dir));
      }
    }
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      if (published[i] && pending_[i].source) removals_.push_back(std::move(pending_[i]));
    }
    pending_.clear();
  }

  // At the end of the run: each folder that got outputs synced once, which makes their
  // names durable, and only then the sources of --rm removed, each only while its output
  // still is the file written and it still is the file read. Removing them as batches
  // went would commit the file system's journal (and its discards) once per batch.
  void settle() {
    std::vector<std::string> unsynced;
    for (const std::string& dir : directories_) {
      if (Status s = sync_directory(dir); !s) {
        fail(s.message());
        unsynced.push_back(dir);
      }
    }
    for (Pending& p : removals_) {
      if (std::find(unsynced.begin(), unsynced.end(), p.out.directory()) != unsynced.end()) {
        fail(p.file, p.out.path() + " may not survive a crash; " + p.file + " kept");
        continue;
      }
      if (Status s = p.out.check_published(); !s) {
        fail(p.file, s.message() + "; " + p.file + " kept");
        continue;
      }
      remove_source(p.file, *p.source);
    }
    directories_.clear();
    removals_.clear();
  }

  // -o: every input into one file, which appears only when every input succeeded. With
  // a single regular input its mode and times carry over. --rm removes every source (not
  // standard input) once the whole file is in place and checked.
  void write_into_one() {
    std::optional<struct stat> attrs;
    std::vector<Input> inputs;
    bool ok = true;
    for (const std::string& file : o_.files) {
      std::optional<Input> in = open(file);
      if (!in || (o_.remove_source && !links_allowed(file, *in))) {
        ok = false;
        continue;
      }
      inputs.push_back(std::move(*in));
    }
    if (!ok) return;  // each refused input has its line; the output is not made
    if (o_.files.size() == 1 && inputs[0].st()) attrs = *inputs[0].st();
    // Refuse an output that is one of the inputs: the rename would replace it.
    struct stat target {};
    if (::stat(o_.output.c_str(), &target) == 0) {
      for (const Input& in : inputs) {
        if (in.file && in.file->st.st_dev == target.st_dev && in.file->st.st_ino == target.st_ino) {
          fail(o_.output, "input and output are the same file");
          return;
        }
      }
    }
    Result<OutputFile> out = OutputFile::create(o_.output, o_.force, nullptr);
    if (!out) {
      fail(o_.output, out.status().message());
      return;
    }
    FileDescriptorSink file_sink(out->fd());
    CountingSink sink(file_sink);
    for (std::size_t i = 0; i < inputs.size() && !sink.failed(); ++i) {
      if (!code_into(display_name(o_.files[i]), inputs[i], sink, o_.output)) ok = false;
    }
    if (!ok) return;  // the failing file has its line; `out` drops what was written
    if (Status s = out->finish(attrs ? &*attrs : nullptr); !s) {
      fail(o_.output, s.message());
      return;
    }
    const bool remove = o_.remove_source && removable_all(inputs, *out);
    if (Status s = out->publish(); !s) {
      fail(o_.output, s.message());
      return;
    }
    if (Status s = out->in_place() ? Status() : sync_directory(out->directory()); !s) {
      fail(o_.output, s.message() + (remove ? "; every source kept" : ""));
      return;
    }
    if (!remove) return;
    if (Status s = out->check_published(); !s) {
      fail(o_.output, s.message() + "; every source kept");
      return;
    }
    remove_all(inputs);
  }

  // Codes one input into `sink`; false (after the message) on failure. A failure of the
  // input or the engine is reported under `name`, one of the output under `target`.
  bool code_into(const std::string& name, const Input& in, ByteSink& sink, const std::string& target) {
    MappedFileSource bytes(in.fd);  // a file of 1 MiB and more is coded where it lies
    CountingSource source(bytes);
    PeekableSource peekable(source);
    CountingSink counted(sink);
    Status s = code(name, in, counted, peekable, threads_);
    if (s) s = unchanged_while_coded(bytes);
    if (!s) {
      fail(counted.failed() ? target : name, s.message());
      return false;
    }
    summary(name, source.count(), counted.count(), target);
    return true;
  }

  // --rm: a compressed output is decoded again and compared with its source before the
  // source may go; a restored output was checked frame by frame as it was written. Only a
  // regular file (or, with -f, a link to one) is removed: never a device or a FIFO. False
  // (after the message) when the source must stay.
  bool removable(const std::string& file, const Input& in, const OutputFile& out) {
    if (!in.file || !in.file->regular()) {
      fail(file, "is not a regular file; " + file + " kept");
      return false;
    }
    if (out.in_place()) {  // a device or FIFO: nothing to read back
      fail(file, out.path() + " is not a regular file; " + file + " kept");
      return false;
    }
    if (o_.mode == Mode::kCompress) {
      if (Status s = verify({&in, 1}, out, threads_); !s) {
        fail(file, s.message() + "; " + file + " kept");
        return false;
      }
    }
    return true;
  }

  // --rm after -o: the same check over the inputs one after the other; either every
  // source goes or, when the check fails, every one stays. Standard input is not removed.
  bool removable_all(const std::vector<Input>& inputs, const OutputFile& out) {
    if (inputs.size() == 1) return is_stdin(o_.files[0]) ? false : removable(o_.files[0], inputs[0], out);
    if (out.in_place()) {
      fail(o_.output, "is not a regular file; every source kept");
      return false;
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (inputs[i].file && !inputs[i].file->regular()) {
        fail(o_.output, o_.files[i] + " is not a regular file; every source kept");
        return false;
      }
    }
    if (o_.mode == Mode::kCompress) {
      if (Status s = verify(inputs, out, threads_); !s) {
        fail(o_.output, s.message() + "; every source kept");
        return false;
      }
    }
    return true;
  }

  // Removes every source of -o once. A file named twice ("a ./a") is removed once; each
  // name of a file with several (hard links) is removed.
  void remove_all(const std::vector<Input>& inputs) {
    std::vector<const struct stat*> removed;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const struct stat* st = inputs[i].file ? &inputs[i].file->st : nullptr;
      if (!st) continue;  // standard input
      const bool seen = std::any_of(removed.begin(), removed.end(), [st](const struct stat* r) {
        return r->st_dev == st->st_dev && r->st_ino == st->st_ino;
      });
      struct stat now {};
      if (seen && ::lstat(o_.files[i].c_str(), &now) != 0 && errno == ENOENT) continue;
      remove_source(o_.files[i], *st);
      removed.push_back(st);
    }
  }

  // Decodes the written (not yet published) `out` from its start and compares it with the
  // inputs read again from their start.
  Status verify(std::span<const Input> inputs, const OutputFile& out, unsigned threads) const {
    std::vector<FileDescriptorSource> sources;
    sources.reserve(inputs.size());
    for (const Input& in : inputs) {
      if (::lseek(in.fd, 0, SEEK_SET) != 0) {
        return {StatusCode::kIoError, "cannot reread the source: " + error_text(errno)};
      }
      sources.emplace_back(in.fd);
    }
    if (::lseek(out.fd(), 0, SEEK_SET) != 0) {
      return {StatusCode::kIoError, "cannot reread " + out.path() + ": " + error_text(errno)};
    }
    std::vector<ByteSource*> parts;
    for (FileDescriptorSource& source : sources) parts.push_back(&source);
    ChainedSource chained(std::move(parts));
    // One source (the usual --rm) is mapped and compared where it lies, as the output's
    // frames are decoded where they lie.
    std::optional<MappedFileSource> mapped;
    if (inputs.size() == 1) mapped.emplace(inputs[0].fd);
    ByteSource& original = mapped ? static_cast<ByteSource&>(*mapped) : chained;
    MappedFileSource packed_fd(out.fd());
    PeekableSource packed(packed_fd);
    ComparingSink compare(original);
    StreamDecompressOptions options;
    options.threads = threads;
    if (Status s = decode_any(packed, compare, options).status(); !s) {
      return {StatusCode::kCorrupt, out.path() + " does not decode: " + s.message()};
    }
    Result<bool> end = compare.at_end();
    if (!end) return end.status();
    if (!compare.matches() || !*end) return {StatusCode::kCorrupt, out.path() + " does not restore the source"};
    return {};
  }

  // Removes `file` while it still is the file that was read (`st`; for a link followed,
  // its target): a name swapped for another file meanwhile is kept.
  void remove_source(const std::string& file, const struct stat& st) {
    struct stat now {};
    if (::lstat(file.c_str(), &now) != 0) {
      fail(file, "cannot remove: " + error_text(errno));
      return;
    }
    if (S_ISLNK(now.st_mode) && ::stat(file.c_str(), &now) != 0) now = {};
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      fail(file, "was replaced while it was read; " + file + " kept");
      return;
    }
    if (::unlink(file.c_str()) != 0) fail(file, "cannot remove: " + error_text(errno));
  }

  void test_all() {
    if (stdin_named() && ::isatty(STDIN_FILENO) && !o_.force) {
      fail("refusing to read compressed data from a terminal (use -f to force)");
      return;
    }
    for (const std::string& file : o_.files) {
      const std::string name = display_name(file);
      std::optional<Input> in = open(file);
      if (!in) continue;
      MappedFileSource bytes(in->fd);
      PeekableSource source(bytes);
      NullSink null;
      CountingSink counted(null);
      if (Status s = code(name, *in, counted, source, threads_); !s) {
        fail(name, s.message());
        continue;
      }
      verbose(name + ": OK (" + std::to_string(counted.count()) + " bytes)");
    }
  }

  // -l: each file's row (or -v block, or JSON entry) printed as it is read; a stream's
  // frames are printed as they come (-v, --json) and only counted otherwise.
  void list_all() {
    if (stdin_named() && ::isatty(STDIN_FILENO) && !o_.force) {
      fail("refusing to read compressed data from a terminal (use -f to force)");
      return;
    }
    ListTotals totals;
    bool header = false;
    bool any = false;  // a JSON entry was written
    const auto put = [](const std::string& text) { std::fputs(text.c_str(), stdout); };
    const auto table_row = [&](const std::string& text) {
      if (!header) put(list_header());
      header = true;
      put(text);
    };
    if (o_.json) put(list_json_begin());
    if (o_.html) put(picture_begin());
    for (const std::string& file : o_.files) {
      const std::string name = display_name(file);
      Result<Input> in = open_quiet(file);
      if (!in) {
        fail(name, in.status().message());
        if (o_.json) put(list_json_error(name, in.status(), !any));
        if (o_.html) put(picture_error(name, in.status()));
        any = any || o_.json;
        continue;
      }
      FileDescriptorSource fd_source(in->fd);
      CountingSource counted(fd_source);
      PeekableSource source(counted);
      Result<std::span<const std::uint8_t>> head = source.peek(kMagicLength);
      if (!head) {
        fail(name, head.status().message());
        if (o_.json) put(list_json_error(name, head.status(), !any));
        if (o_.html) put(picture_error(name, head.status()));
        any = any || o_.json;
        continue;
      }
      if (const StreamFormat format = detect_format(*head); format != StreamFormat::kZrv) {
        NullSink null;
        Result<DecodeSummary> decoded = decode_any(source, null, StreamDecompressOptions{});
        if (!decoded) {
          fail(name, decoded.status().message());
          if (o_.json) put(list_json_error(name, decoded.status(), !any));
          if (o_.html) put(picture_error(name, decoded.status()));
          any = any || o_.json;
          continue;
        }
        const ForeignInfo info{format, decoded->units, counted.count(), decoded->original_size};
        if (o_.json) {
          put(list_json_foreign(name, info, !any));
          any = true;
        } else if (o_.html) {
          put(picture_foreign(name, info));
        } else if (o_.verbosity > 1) {
          put(list_verbose(name, info));
        } else {
          table_row(list_row(name, info));
        }
        totals.add(info);
        continue;
      }
      // A stream's entry starts with its first frame: one refused from its first byte
      // gets the error entry (JSON) or only the error line.
      StreamLayout layout;
      const Status s = list_stream(source, [&](const FrameInfo& frame) -> Status {
        if (layout.frames() == 0 && o_.json) put(list_json_stream_begin(name, !any));
        if (layout.frames() == 0 && o_.json) any = true;
        const bool verbose = !o_.json && !o_.html && o_.verbosity > 1;
        if (layout.frames() == 0 && verbose) put(list_verbose_begin(name));
        if (o_.json) put(list_json_frame(frame, layout, layout.frames() == 0));
        if (verbose) put(list_verbose_frame(frame));
        try {
          layout.add(frame);
        } catch (const std::bad_alloc&) {
          return {StatusCode::kOutOfMemory, "out of memory"};
        }
        return {};
      });
      if (!s) fail(name, s.message());
      if (o_.json && layout.frames() == 0 && !s) {
        put(list_json_error(name, s, !any));
        any = true;
      } else if (o_.json) {
        if (layout.frames() == 0) put(list_json_stream_begin(name, !any));
        any = true;
        put(list_json_stream_end(layout, s));
      } else if (o_.html) {
        put(s ? picture_stream(name, layout) : picture_error(name, s));
      } else if (s && o_.verbosity > 1) {
        if (layout.frames() == 0) put(list_verbose_begin(name));
        put(list_verbose_end(layout, color()));
      } else if (s) {
        table_row(list_row(name, layout));
      }
      if (s) totals.add(layout);
    }
    if (o_.json) {
      put(list_json_end(any));
    } else if (o_.html) {
      put(picture_end());
    } else if (o_.verbosity <= 1 && totals.files > 1) {
      put(list_totals(totals));
    }
  }

  // The whole of one input, for -b; kOutOfMemory when it does not fit.
  static Result<std::vector<std::uint8_t>> read_whole(const Input& in) {
    try {
      std::vector<std::uint8_t> data;
      if (const std::optional<std::uint64_t> size = in.size()) data.reserve(*size);
      FileDescriptorSource source(in.fd);
      std::vector<std::uint8_t> buf(1 << 20);
      for (;;) {
        Result<std::size_t> n = source.read(buf);
        if (!n) return n.status();
        if (*n == 0) return data;
        data.insert(data.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
      }
    } catch (const std::bad_alloc&) {
      return Status(StatusCode::kOutOfMemory, "out of memory");
    } catch (const std::length_error&) {
      return Status(StatusCode::kOutOfMemory, "out of memory");
    }
  }

  // Colour strips: with --color, or when standard output is a terminal.
  bool color() const {
    if (o_.color != ColorMode::kAuto) return o_.color == ColorMode::kOn;
    return ::isatty(STDOUT_FILENO) != 0;
  }

  // -r: each directory named replaced by the files under it that this run applies to:
  // compressing, those without the output suffix; otherwise those with a known one.
  std::vector<std::string> expand_directories(const std::vector<std::string>& named) {
    std::vector<std::string> files;
    for (const std::string& file : named) {
      struct stat st {};
      if (is_stdin(file) || ::stat(file.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        files.push_back(file);
        continue;
      }
      Result<std::vector<std::string>> found = files_under(file);
      if (!found) {
        fail(file, found.status().message());
        continue;
      }
      for (std::string& f : *found) {
        const bool applies = o_.mode == Mode::kCompress ? !has_suffix(f, output_suffix()) : restored_name(f).has_value();
        if (applies) files.push_back(std::move(f));
      }
    }
    return files;
  }

  void bench_all() {
    std::vector<BenchReport> reports;
    for (const std::string& file : o_.files) {
      const std::string name = display_name(file);
      std::optional<Input> in = open(file);
      if (!in) continue;
      Result<std::vector<std::uint8_t>> data = read_whole(*in);
      if (!data) {
        fail(name, data.status().message());
        continue;
      }
      Result<BenchReport> report = bench_data(name, *data, o_.level, o_.threads);
      if (!report) {
        fail(name, report.status().message());
        continue;
      }
      for (const BenchResult& r : report->results) {
        if (!r.verified) fail(name, r.method + " round trip failed");
      }
      if (!o_.json) std::fputs(bench_text(*report).c_str(), stdout);
      reports.push_back(std::move(*report));
    }
    if (o_.json) std::fputs(bench_json(reports).c_str(), stdout);
  }

 private:
  bool stdin_named() const {
    for (const std::string& f : o_.files) {
      if (is_stdin(f)) return true;
    }
    return false;
  }

  // A symbolic link is followed without -f when the run only reads it (-c, -t, -l, -b,
  // -o without --rm); an output made beside it, or its removal, needs -f.
  bool follow_links() const {
    if (o_.force) return true;
    const bool writes = o_.mode == Mode::kCompress || o_.mode == Mode::kDecompress;
    return !writes || o_.to_stdout || (!o_.output.empty() && !o_.remove_source);
  }

  const Options& o_;
  unsigned threads_ = o_.threads != 0 ? o_.threads : usable_cpu_count();  // resolved once, not per file
  std::vector<Pending> pending_;
  std::vector<std::string> directories_;  // that got outputs, synced by settle()
  std::vector<Pending> removals_;  // published outputs whose sources --rm removes in settle()
  std::string* held_ = nullptr;
  std::optional<ThreadPool> workers_;  // small files' coding, started at the first
  std::optional<SmallFilesHeap> small_heap_;  // while small files are coded
  std::deque<std::unique_ptr<Job>> jobs_;  // after workers_: joined before the pool stops
  std::vector<Job*> group_;  // of jobs_, armed, not yet handed to a worker
  bool failed_ = false;
};

}  // namespace

int run_tool(const Options& given) {
  Options options = given;
  Run run(options);
  if (options.recursive) options.files = run.expand_directories(given.files);
  switch (options.mode) {
    case Mode::kCompress:
    case Mode::kDecompress: run.write_all(); break;
    case Mode::kTest: run.test_all(); break;
    case Mode::kList: run.list_all(); break;
    case Mode::kBench: run.bench_all(); break;
    case Mode::kHelp:
    case Mode::kVersion: break;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    run.fail("write error on stdout");
  }
  return run.exit_status();
}

}  // namespace zarvin::tool
