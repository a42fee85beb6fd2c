// The descriptor calls: streams through pipes (blocking or not) with reads and writes cut
// short by signals, descriptors that are closed or whose other end went, and an output
// that fills up part way, each refused with the system's reason and nothing but a prefix
// of the stream written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <tuple>

#include "tests/api/api_fixtures.h"

namespace zarvin::api_test {
namespace {

// Many frames from a small input.
zarvin_options small_chunks() {
  zarvin_options o = ZARVIN_OPTIONS_INIT;
  o.chunk_length = ZARVIN_MIN_CHUNK_LENGTH;
  return o;
}

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) read = fds[0], write = fds[1];
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

// Writes `bytes` into `fd` in pieces of `piece`, pausing between them, then closes it.
void feed(int fd, const Bytes& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, std::min(piece, bytes.size() - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
    ::usleep(20);
  }
  ::close(fd);
}

// Reads `fd` to its end in pieces of `piece`, pausing between them.
Bytes collect(int fd, std::size_t piece) {
  Bytes out;
  Bytes room(piece);
  for (;;) {
    const ssize_t n = ::read(fd, room.data(), room.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.insert(out.end(), room.begin(), room.begin() + n);
    ::usleep(20);
  }
  return out;
}

std::atomic<int> g_alarms{0};
extern "C" void count_alarm(int) { g_alarms.fetch_add(1, std::memory_order_relaxed); }

// SIGALRM every 100 µs on the calling thread's calls while it lives, its handler installed
// without SA_RESTART: a blocked read or write returns early, with part of its bytes or
// EINTR. The helper threads started while it lives do not take the signal.
class Interruptions {
 public:
  Interruptions() {
    struct sigaction action = {};
    action.sa_handler = count_alarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &old_);
    sigemptyset(&alarm_);
    sigaddset(&alarm_, SIGALRM);
    ::pthread_sigmask(SIG_BLOCK, &alarm_, nullptr);  // inherited by the helpers
  }
  // Lets the signal in on this thread and starts the timer.
  void start() {
    ::pthread_sigmask(SIG_UNBLOCK, &alarm_, nullptr);
    const itimerval every = {{0, 100}, {0, 100}};
    ::setitimer(ITIMER_REAL, &every, nullptr);
  }
  ~Interruptions() {
    const itimerval off = {};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::pthread_sigmask(SIG_UNBLOCK, &alarm_, nullptr);
    ::sigaction(SIGALRM, &old_, nullptr);
  }

 private:
  struct sigaction old_ = {};
  sigset_t alarm_;
};

// The library's own ends set non-blocking (or not): the calls wait where those would block.
void set_nonblocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  ASSERT_GE(flags, 0);
  ASSERT_EQ(::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK), 0);
}

TEST(FileDescriptors, PipesBothWaysWithCallsCutShortBySignals) {
  const Bytes input = mixed(40 * 64 * 1024 + 123, 21);
  const zarvin_options o = small_chunks();
  const Bytes stream = compressed(input, &o);
  ASSERT_FALSE(stream.empty());
  // A call that fails closes its ends before the helpers are joined: the feeder's writes
  // then fail (EPIPE, not the signal) instead of waiting for a reader.
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  for (const bool nonblocking : {false, true}) {
    SCOPED_TRACE(nonblocking ? "non-blocking" : "blocking");
    g_alarms = 0;
    // `call` from a pipe fed `fed` in pieces of `feed_piece` to a pipe read in pieces of
    // `collect_piece`, under interruptions: its result and what came out.
    const auto through_pipes = [&](const Bytes& fed, std::size_t feed_piece, std::size_t collect_piece,
                                   const auto& call) {
      Interruptions interruptions;
      Pipe in, out;
      set_nonblocking(in.read, nonblocking);
      set_nonblocking(out.write, nonblocking);
      std::thread feeder([&, fd = in.write] { feed(fd, fed, feed_piece); });
      in.write = -1;  // the feeder's now
      Bytes collected;
      std::thread collector([&, fd = out.read] { collected = collect(fd, collect_piece); });
      interruptions.start();
      zarvin_error error{};
      const zarvin_code code = call(in.read, out.write, &error);
      in.close_read();
      out.close_write();
      feeder.join();
      collector.join();
      return std::tuple{code, std::string(error.message), std::move(collected)};
    };
    {
      const auto [code, message, packed] = through_pipes(input, 5000, 3000, [&](int from, int to, zarvin_error* e) {
        return zarvin_compress_fd(from, to, &o, e);
      });
      ASSERT_EQ(code, ZARVIN_OK) << message;
      EXPECT_TRUE(packed == stream);
    }
    {
      const auto [code, message, restored] = through_pipes(stream, 777, 4096, [](int from, int to, zarvin_error* e) {
        return zarvin_decompress_fd(from, to, nullptr, e);
      });
      ASSERT_EQ(code, ZARVIN_OK) << message;
      EXPECT_TRUE(restored == input);
    }
    EXPECT_GT(g_alarms.load(), 0);  // the calls were interrupted, and went on
  }
  ::sigaction(SIGPIPE, &old, nullptr);
}

TEST(FileDescriptors, ClosedOrGoneDescriptorsAreRefusedWithTheSystemsReason) {
  const Bytes input = mixed(300000, 22);
  const zarvin_options o = small_chunks();
  const Bytes stream = compressed(input, &o);
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);  // a pipe whose reader went: EPIPE, not the signal

  struct Case {
    const char* name;
    bool decode;
    bool close_in;   // the input descriptor closed before the call
    bool close_out;  // the output descriptor closed before the call
    bool reader_gone;
    std::size_t fed;  // bytes of the input the writer gives before it closes
    zarvin_code code;
    const char* reason;
  };
  const Case cases[] = {
      {"closed input", false, true, false, false, 0, ZARVIN_ERROR_IO, "read error: Bad file descriptor"},
      {"closed output", false, false, true, false, 1000, ZARVIN_ERROR_IO, "write error: Bad file descriptor"},
      {"reader gone", false, false, false, true, 1000, ZARVIN_ERROR_IO, "write error: Broken pipe"},
      {"decode, closed input", true, true, false, false, 0, ZARVIN_ERROR_IO, "read error: Bad file descriptor"},
      {"decode, reader gone", true, false, false, true, SIZE_MAX, ZARVIN_ERROR_IO, "write error: Broken pipe"},
      {"decode, stream cut short", true, false, false, false, stream.size() / 2, ZARVIN_ERROR_TRUNCATED, "truncated"},
      {"decode, nothing", true, false, false, false, 0, ZARVIN_ERROR_CORRUPT, "not a .zrv stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& source = c.decode ? stream : input;
    Pipe in, out;
    const Bytes fed(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(std::min(c.fed, source.size())));
    std::thread feeder;
    if (c.close_in) {
      in.close_read();
      in.close_write();
    } else {
      feeder = std::thread([&, fd = in.write] { feed(fd, fed, 65536); });
      in.write = -1;
    }
    if (c.close_out) out.close_write();
    if (c.reader_gone) out.close_read();
    std::thread drain;
    if (out.read >= 0 && out.write >= 0) drain = std::thread([fd = out.read] { (void)collect(fd, 65536); });
    zarvin_error error;
    const zarvin_code code =
        c.decode ? zarvin_decompress_fd(in.read, out.write, nullptr, &error) : zarvin_compress_fd(in.read, out.write, &o, &error);
    in.close_read();  // a feeder blocked on a full pipe gets EPIPE
    out.close_write();
    if (feeder.joinable()) feeder.join();
    if (drain.joinable()) drain.join();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(std::string(error.message), c.reason);
  }
  ::sigaction(SIGPIPE, &old, nullptr);
}

TEST(FileDescriptors, AnOutputThatFillsUpKeepsAPrefixAndSaysWhy) {
  const Bytes input = mixed(20 * 64 * 1024, 23);
  const zarvin_options o = small_chunks();
  const Bytes stream = compressed(input, &o);
  ASSERT_GT(stream.size(), 100000u);

  // A device with no room at all.
  const int full = ::open("/dev/full", O_WRONLY);
  if (full >= 0) {
    std::FILE* in = std::tmpfile();
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), in), input.size());
    std::fflush(in);
    std::rewind(in);
    zarvin_error error;
    EXPECT_EQ(zarvin_compress_fd(fileno(in), full, &o, &error), ZARVIN_ERROR_IO);
    EXPECT_STREQ(error.message, "write error: No space left on device");
    std::fclose(in);
    ::close(full);
  }

  // A file that may grow only so far: the write across the limit is cut short, the next
  // one refused; what the file holds is the stream's first bytes.
  struct rlimit old_limit = {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const rlim_t cap = 100000;
  if (old_limit.rlim_max != RLIM_INFINITY && old_limit.rlim_max < cap) GTEST_SKIP() << "file size limit below the test's";
  struct sigaction ignore = {}, old_action = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  const auto file_of = [](const Bytes& bytes) {
    std::FILE* f = std::tmpfile();
    if (f != nullptr && (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0)) {
      std::fclose(f);
      return static_cast<std::FILE*>(nullptr);
    }
    if (f != nullptr) std::rewind(f);
    return f;
  };
  const auto contents = [](std::FILE* f) {
    Bytes got(static_cast<std::size_t>(::lseek(fileno(f), 0, SEEK_END)));
    if (::pread(fileno(f), got.data(), got.size(), 0) != static_cast<ssize_t>(got.size())) got.clear();
    return got;
  };
  std::FILE* plain = file_of(input);
  std::FILE* packed = file_of(stream);
  std::FILE* out = std::tmpfile();
  std::FILE* restored = std::tmpfile();
  ASSERT_TRUE(plain != nullptr && packed != nullptr && out != nullptr && restored != nullptr);

  const struct rlimit limit = {cap, old_limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  zarvin_error compress_error, decompress_error;
  const zarvin_code compressed_code = zarvin_compress_fd(fileno(plain), fileno(out), &o, &compress_error);
  const zarvin_code restored_code = zarvin_decompress_fd(fileno(packed), fileno(restored), nullptr, &decompress_error);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);

  EXPECT_EQ(compressed_code, ZARVIN_ERROR_IO);
  EXPECT_STREQ(compress_error.message, "write error: File too large");
  EXPECT_EQ(restored_code, ZARVIN_ERROR_IO);
  EXPECT_STREQ(decompress_error.message, "write error: File too large");
  // Each file holds the first `cap` bytes of what it was to hold: the write that crossed
  // the limit gave what fitted.
  const Bytes stream_prefix = contents(out);
  const Bytes contents_prefix = contents(restored);
  EXPECT_EQ(stream_prefix.size(), cap);
  EXPECT_EQ(contents_prefix.size(), cap);
  EXPECT_TRUE(std::equal(stream_prefix.begin(), stream_prefix.end(), stream.begin()));
  EXPECT_TRUE(std::equal(contents_prefix.begin(), contents_prefix.end(), input.begin()));
  for (std::FILE* f : {plain, packed, out, restored}) std::fclose(f);
}

}  // namespace
}  // namespace zarvin::api_test
