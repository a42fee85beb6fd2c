// Each FILE through the engine, with its output written safely and its failure reported.
#include "tool/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/fd_io.h"
#include "engine/stream.h"
#include "tool/bench.h"
#include "tool/file_io.h"
#include "tool/format_text.h"
#include "tool/listing.h"
#include "tool/progress.h"
#include "tool/stream_adapters.h"

namespace zarvin::tool {
namespace {

// --progress draws at once; the default waits, so that quick runs print nothing.
constexpr std::chrono::milliseconds kAutoProgressDelay{1000};

bool is_stdin(const std::string& file) { return file == kStdinName; }
std::string display_name(const std::string& file) { return is_stdin(file) ? "stdin" : file; }
bool has_suffix(const std::string& name) {
  return name.size() > kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0 &&
         name[name.size() - kSuffix.size() - 1] != '/';
}

class Run {
 public:
  explicit Run(const Options& o) : o_(o) {}

  int exit_status() const { return failed_ ? kExitFailure : kExitSuccess; }

  void fail(const std::string& name, const std::string& reason) {
    std::fprintf(stderr, "zarvin: %s: %s\n", name.c_str(), reason.c_str());
    failed_ = true;
  }
  void fail(const std::string& reason) {
    std::fprintf(stderr, "zarvin: %s\n", reason.c_str());
    failed_ = true;
  }
  void note(const std::string& text) const {
    if (o_.verbosity > 0) std::fprintf(stderr, "zarvin: %s\n", text.c_str());
  }
  void verbose(const std::string& text) const {
    if (o_.verbosity > 1) std::fprintf(stderr, "%s\n", text.c_str());
  }

  // An input: standard input, or the FILE checked and opened.
  struct Input {
    std::optional<InputFile> file;
    int fd = STDIN_FILENO;
    [[nodiscard]] const struct stat* st() const { return file && file->regular() ? &file->st : nullptr; }
    [[nodiscard]] std::optional<std::uint64_t> size() const {
      if (!st()) return std::nullopt;
      return static_cast<std::uint64_t>(file->st.st_size);
    }
  };
  Result<Input> open_quiet(const std::string& file) {
    Input in;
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

  // The engine over one input and one sink, with progress when wanted.
  Status code(const std::string& name, const Input& in, ByteSink& sink, CountingSource& source) {
    std::optional<ProgressLine> line;
    if (progress_wanted(o_.progress, o_.verbosity, in.size())) {
      line.emplace(name, in.size(), o_.progress == ProgressMode::kOn ? std::chrono::milliseconds(0) : kAutoProgressDelay);
    }
    Status s;
    if (o_.mode == Mode::kCompress) {
      StreamCompressOptions options;
      options.engine = DeflateEngine::kLibdeflate;
      options.level = o_.level;
      options.threads = o_.threads;
      if (line) options.progress = line->callback();
      s = compress_stream(source, sink, options);
    } else {
      StreamDecompressOptions options;
      options.threads = o_.threads;
      if (line) options.progress = line->callback();
      s = decompress_stream(source, sink, options);
    }
    return s;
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

  // Where FILE's output goes when it is not standard output or -o: FILE.zrv, or FILE
  // without .zrv. nullopt (after the message) when the name does not allow it.
  std::optional<std::string> output_name(const std::string& file) {
    if (o_.mode == Mode::kCompress) {
      if (has_suffix(file) && !o_.force) {
        fail(file, "already has the " + std::string(kSuffix) + " suffix, unchanged (use -f to compress it again)");
        return std::nullopt;
      }
      return file + std::string(kSuffix);
    }
    if (!has_suffix(file)) {
      fail(file, "unknown suffix, unchanged (expected " + std::string(kSuffix) + "; use -c or -o to name the output)");
      return std::nullopt;
    }
    return file.substr(0, file.size() - kSuffix.size());
  }

  void summary(const std::string& name, std::uint64_t in, std::uint64_t out, const std::string& target) const {
    if (o_.verbosity < 2) return;
    if (o_.mode == Mode::kCompress) {
      // The ratio as -l and -b print it: original / compressed.
      const double ratio = out > 0 ? static_cast<double>(in) / static_cast<double>(out) : 0.0;
      verbose(format_text("%s: ratio %.3f (%llu => %llu bytes, %s)", name.c_str(), ratio,
                          static_cast<unsigned long long>(in), static_cast<unsigned long long>(out), target.c_str()));
    } else {
      verbose(format_text("%s: %llu bytes (%s)", name.c_str(), static_cast<unsigned long long>(out), target.c_str()));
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
      std::optional<Input> in = open(file);
      if (!in) continue;
      if (o_.to_stdout || is_stdin(file)) {
        (void)code_into(name, *in, stdout_sink, "stdout");
        continue;
      }
      if (!links_allowed(file, *in)) continue;
      const std::optional<std::string> path = output_name(file);
      if (!path) continue;
      Result<OutputFile> out = OutputFile::create(*path, o_.force, in->st());
      if (!out) {
        fail(name, out.status().message());
        continue;
      }
      FileDescriptorSink sink(out->fd());
      if (!code_into(name, *in, sink, out->path())) continue;  // `out` removes its temporary file
      if (Status s = out->commit(in->st()); !s) {
        fail(name, s.message());
        continue;
      }
      if (o_.remove_source) {
        if (out->in_place()) {
          fail(file, out->path() + " is not a regular file; " + file + " kept");
        } else {
          checked_remove(file, *in, out->path());
        }
      }
    }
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
    if (!ok) {
      fail(o_.output, "not written, as an input failed");
      return;
    }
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
    FileDescriptorSink sink(out->fd());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (!code_into(display_name(o_.files[i]), inputs[i], sink, out->path())) ok = false;
    }
    if (!ok) {
      fail(o_.output, "not written, as an input failed");
      return;  // `out` removes its temporary file
    }
    if (Status s = out->commit(attrs ? &*attrs : nullptr); !s) {
      fail(o_.output, s.message());
      return;
    }
    if (!o_.remove_source) return;
    if (out->in_place()) {
      fail(o_.output, "is not a regular file; every source kept");
      return;
    }
    checked_remove_all(inputs);
  }

  // Codes one input into `sink`; false (after the message) on failure.
  bool code_into(const std::string& name, const Input& in, ByteSink& sink, const std::string& target) {
    FileDescriptorSource fd_source(in.fd);
    CountingSource source(fd_source);
    CountingSink counted(sink);
    if (Status s = code(name, in, counted, source); !s) {
      fail(name, s.message());
      return false;
    }
    summary(name, source.count(), counted.count(), target);
    return true;
  }

  // --rm: a compressed output is decoded again and compared with its source before the
  // source goes; a restored output was checked frame by frame as it was written. Only a
  // regular file (or, with -f, a link to one) is removed: never a device or a FIFO.
  void checked_remove(const std::string& file, const Input& in, const std::string& output) {
    if (!in.file || !in.file->regular()) {
      fail(file, "is not a regular file; " + file + " kept");
      return;
    }
    if (o_.mode == Mode::kCompress) {
      if (Status s = verify({&in, 1}, output); !s) {
        fail(file, s.message() + "; " + file + " kept");
        return;
      }
    }
    remove_source(file);
  }

  // --rm after -o: the same check over the inputs one after the other, and either every
  // source goes or, when the check fails, every one stays. Standard input is not removed.
  void checked_remove_all(const std::vector<Input>& inputs) {
    if (inputs.size() == 1) {
      if (!is_stdin(o_.files[0])) checked_remove(o_.files[0], inputs[0], o_.output);
      return;
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (inputs[i].file && !inputs[i].file->regular()) {
        fail(o_.output, o_.files[i] + " is not a regular file; every source kept");
        return;
      }
    }
    if (o_.mode == Mode::kCompress) {
      if (Status s = verify(inputs, o_.output); !s) {
        fail(o_.output, s.message() + "; every source kept");
        return;
      }
    }
    // A file named twice ("a ./a") is removed once; each name of a file with several
    // (hard links) is removed.
    std::vector<const struct stat*> removed;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const struct stat* st = inputs[i].file ? &inputs[i].file->st : nullptr;
      if (!st) continue;  // standard input
      const bool seen = std::any_of(removed.begin(), removed.end(), [st](const struct stat* r) {
        return r->st_dev == st->st_dev && r->st_ino == st->st_ino;
      });
      struct stat now {};
      if (seen && ::lstat(o_.files[i].c_str(), &now) != 0 && errno == ENOENT) continue;
      remove_source(o_.files[i]);
      removed.push_back(st);
    }
  }

  // Decodes `output` and compares it with the inputs read again from their start.
  Status verify(std::span<const Input> inputs, const std::string& output) {
    std::vector<FileDescriptorSource> sources;
    sources.reserve(inputs.size());
    for (const Input& in : inputs) {
      if (::lseek(in.fd, 0, SEEK_SET) != 0) {
        return {StatusCode::kIoError, "cannot reread the source: " + error_text(errno)};
      }
      sources.emplace_back(in.fd);
    }
    Result<InputFile> written = open_input(output, false, false);
    if (!written) return {StatusCode::kIoError, "cannot reopen " + output + ": " + written.status().message()};
    std::vector<ByteSource*> parts;
    for (FileDescriptorSource& source : sources) parts.push_back(&source);
    ChainedSource original(std::move(parts));
    FileDescriptorSource packed(written->fd.get());
    ComparingSink compare(original);
    StreamDecompressOptions options;
    options.threads = o_.threads;
    if (Status s = decompress_stream(packed, compare, options); !s) {
      return {StatusCode::kCorrupt, output + " does not decode: " + s.message()};
    }
    Result<bool> end = compare.at_end();
    if (!end) return end.status();
    if (!compare.matches() || !*end) return {StatusCode::kCorrupt, output + " does not restore the source"};
    return {};
  }

  void remove_source(const std::string& file) {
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
      FileDescriptorSource fd_source(in->fd);
      CountingSource source(fd_source);
      NullSink null;
      CountingSink counted(null);
      if (Status s = code(name, *in, counted, source); !s) {
        fail(name, s.message());
        continue;
      }
      verbose(name + ": OK (" + std::to_string(counted.count()) + " bytes)");
    }
  }

  void list_all() {
    if (stdin_named() && ::isatty(STDIN_FILENO) && !o_.force) {
      fail("refusing to read compressed data from a terminal (use -f to force)");
      return;
    }
    std::vector<ListEntry> entries;
    std::vector<StreamInfo> listed;
    bool header = false;
    for (const std::string& file : o_.files) {
      const std::string name = display_name(file);
      Result<Input> in = open_quiet(file);
      if (!in) {
        fail(name, in.status().message());
        if (o_.json) entries.push_back({name, in.status()});
        continue;
      }
      FileDescriptorSource source(in->fd);
      Result<StreamInfo> info = list_stream(source);
      if (!info) fail(name, info.status().message());
      if (o_.json) {
        entries.push_back({name, std::move(info)});
        continue;
      }
      if (!info) continue;
      if (o_.verbosity > 1) {
        std::fputs(list_verbose(name, *info).c_str(), stdout);
      } else {
        if (!header) std::fputs(list_header().c_str(), stdout);
        header = true;
        std::fputs(list_row(name, *info).c_str(), stdout);
      }
      listed.push_back(std::move(*info));
    }
    if (o_.json) {
      std::fputs(list_json(entries).c_str(), stdout);
    } else if (o_.verbosity <= 1 && listed.size() > 1) {
      std::fputs(list_totals(listed).c_str(), stdout);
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
  bool failed_ = false;
};

}  // namespace

int run_tool(const Options& options) {
  Run run(options);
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
