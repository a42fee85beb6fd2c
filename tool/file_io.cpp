// Input checks, the unnamed-then-published output, and the signal cleanup.
#include "tool/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zarvin::tool {
namespace {

// The temporary file a signal handler must remove. A handler may only touch lock-free
// atomics and plain memory it does not race on, so the path sits in a fixed buffer that
// the main thread writes only while `g_temp_armed` is false. This is the tool's one
// piece of process-wide state: a signal handler has no other way to find the file.
char g_temp_path[PATH_MAX];
std::atomic<bool> g_temp_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What mkostemp puts after the visible part of the temporary name: "." and six letters.
constexpr std::string_view kTempTail = ".XXXXXX";

extern "C" void cleanup_and_reraise(int sig) {
  if (g_temp_armed.load()) ::unlink(g_temp_path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// SIGBUS: a page of a mapped input that another process cut off the file as it was read.
// The output is never published; the run ends with the reason and status 1.
extern "C" void input_cut_short(int) {
  if (g_temp_armed.load()) ::unlink(g_temp_path);
  constexpr char kMessage[] = "zarvin: an input was shortened while it was read\n";
  (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  ::_exit(1);
}

// Blocks the cleanup signals on this thread for the lifetime of the guard, so that a
// temporary file is never created or renamed without the handler knowing of it.
class SignalBlock {
 public:
  SignalBlock() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t old_;
};

bool arm_cleanup(const std::string& temp) noexcept {
  if (g_temp_armed.load() || temp.size() >= sizeof g_temp_path) return false;
  std::memcpy(g_temp_path, temp.c_str(), temp.size() + 1);
  g_temp_armed.store(true);
  return true;
}

void disarm_cleanup() noexcept { g_temp_armed.store(false); }

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mkostemp template of `path`'s temporary file: hidden, in the same directory, and
// within the directory's name limit (the visible part is shortened for a long name).
std::string temp_template(const std::string& path) {
  const std::string dir = directory_of(path);
  long name_max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) name_max = NAME_MAX;
  const std::size_t fixed = 1 + kTempTail.size();  // the leading "." and the tail
  const std::size_t room = static_cast<std::size_t>(name_max) > fixed ? static_cast<std::size_t>(name_max) - fixed : 0;
  return dir + "/." + base_of(path).substr(0, room) + std::string(kTempTail);
}

// The name by which an unnamed file's descriptor can be linked.
std::string proc_fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Tries for a free hidden name before a replacing link gives up.
constexpr int kLinkAttempts = 100;

// Replaces the template's trailing "XXXXXX" with random letters and digits.
void fill_random_tail(std::string& name) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint8_t random[kTempTail.size() - 1] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // No entropy source: the clock and the process still give a name unlikely to be taken.
    std::uint64_t x = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(::clock());
    for (std::uint8_t& r : random) r = static_cast<std::uint8_t>(x >>= 5);
  }
  for (std::size_t i = 0; i < sizeof random; ++i) {
    name[name.size() - sizeof random + i] = kLetters[random[i] % (sizeof kLetters - 1)];
  }
}

Status io_error(const std::string& what, int err) { return {StatusCode::kIoError, what + ": " + error_text(err)}; }

// Renames without replacing an existing `to`; falls back to link+unlink where the file
// system lacks the no-replace rename.
int rename_no_replace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

}  // namespace

std::string error_text(int err) { return std::strerror(err); }

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() noexcept { return std::exchange(fd_, -1); }

Status UniqueFd::close(const std::string& name) {
  const int fd = release();
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return io_error("close " + name, errno);
  return {};
}

bool ensure_standard_descriptors() noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself, as those below it are open.
    const int taken = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (taken != fd) {
      if (taken >= 0) ::close(taken);
      return false;
    }
  }
  return true;
}

void install_signal_cleanup() {
  // A file over the size limit then fails its write with EFBIG, which the usual error
  // path reports and cleans up, instead of the signal ending the process mid-file.
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = cleanup_and_reraise;
  sigemptyset(&action.sa_mask);
  for (int sig : kCleanupSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kCleanupSignals) {
    struct sigaction old {};
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
  struct sigaction bus {};
  bus.sa_handler = input_cut_short;
  sigemptyset(&bus.sa_mask);
  for (int sig : kCleanupSignals) sigaddset(&bus.sa_mask, sig);
  ::sigaction(SIGBUS, &bus, nullptr);
}

Result<InputFile> open_input(const std::string& path, bool follow_links, bool any_kind) {
  InputFile in;
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return Status(StatusCode::kIoError, error_text(errno));
  if (S_ISLNK(link.st_mode) && !follow_links) {
    return Status(StatusCode::kInvalidArgument, "is a symbolic link, skipped (use -f to follow it)");
  }
  if (S_ISDIR(link.st_mode)) return Status(StatusCode::kInvalidArgument, "is a directory, skipped");
  // O_NONBLOCK: a FIFO is looked at (and refused without -f) before anyone waits on it.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW);
  in.fd = UniqueFd(::open(path.c_str(), flags));
  if (in.fd.get() < 0) return Status(StatusCode::kIoError, error_text(errno));
  if (::fstat(in.fd.get(), &in.st) != 0) return Status(StatusCode::kIoError, error_text(errno));
  if (S_ISDIR(in.st.st_mode)) return Status(StatusCode::kInvalidArgument, "is a directory, skipped");
  if (!S_ISREG(in.st.st_mode) && !any_kind) {
    return Status(StatusCode::kInvalidArgument, "is not a regular file, skipped (use -f to read it)");
  }
  if (S_ISFIFO(in.st.st_mode)) {
    // Opened without blocking, a FIFO reads as ended until a writer comes: wait for one.
    // (On Linux the read end polls ready once a writer has come since the open, also one
    // that has written and gone already; before that, poll waits.)
    struct pollfd ready {in.fd.get(), POLLIN, 0};
    while (::poll(&ready, 1, -1) < 0) {
      if (errno != EINTR) return Status(StatusCode::kIoError, error_text(errno));
    }
  }
  const int fl = ::fcntl(in.fd.get(), F_GETFL);
  if (fl >= 0) ::fcntl(in.fd.get(), F_SETFL, fl & ~O_NONBLOCK);
  if (in.regular()) ::posix_fadvise(in.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return in;
}

OutputFile::OutputFile(std::string path, std::string temp, UniqueFd fd, bool force) noexcept
    : path_(std::move(path)), temp_(std::move(temp)), fd_(std::move(fd)), force_(force) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::exchange(other.temp_, std::string())),
      fd_(std::move(other.fd_)),
      dev_(other.dev_),
      ino_(other.ino_),
      force_(other.force_),
      open_(std::exchange(other.open_, false)),
      synced_(other.synced_),
      published_(std::exchange(other.published_, false)),
      in_place_(other.in_place_) {}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::directory() const { return directory_of(path_); }

void OutputFile::discard() noexcept {
  if (!open_) return;
  SignalBlock block;
  (void)fd_.close(path_);  // an unnamed file goes with its last descriptor
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    disarm_cleanup();
    temp_.clear();
  }
  open_ = false;
}

Result<OutputFile> OutputFile::create(const std::string& path, bool force, const struct stat* source) {
  return open(path, force, source, Naming::kUnnamedFirst);
}

Result<OutputFile> OutputFile::create_unnamed(const std::string& path, bool force, const struct stat* source) {
  return open(path, force, source, Naming::kUnnamedOnly);
}

Result<OutputFile> OutputFile::create_named(const std::string& path, bool force, const struct stat* source) {
  return open(path, force, source, Naming::kNamed);
}

Result<OutputFile> OutputFile::open_in_place(const std::string& path) {
  // No O_TRUNC: a device or FIFO has nothing to cut. A FIFO waits here for its reader.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return io_error(path, errno);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return io_error(path, errno);
  if (S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode)) {  // replaced since it was looked at
    return Status(StatusCode::kInvalidArgument, path + " changed while it was opened");
  }
  OutputFile out(path, std::string(), std::move(fd), true);
  out.dev_ = opened.st_dev;
  out.ino_ = opened.st_ino;
  out.in_place_ = true;
  return out;
}

Result<OutputFile> OutputFile::open(const std::string& path, bool force, const struct stat* source, Naming naming) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    struct stat target {};
    const bool reached = ::stat(path.c_str(), &target) == 0;  // through a link
    if (source != nullptr && reached && target.st_dev == source->st_dev && target.st_ino == source->st_ino) {
      return Status(StatusCode::kInvalidArgument, "input and output are the same file");
    }
    if (reached && S_ISDIR(target.st_mode)) return Status(StatusCode::kInvalidArgument, path + " is a directory");
    const bool special = reached && !S_ISREG(target.st_mode);
    if (S_ISLNK(existing.st_mode) && !special) {
      return Status(StatusCode::kInvalidArgument, path + " is a symbolic link, not replaced");
    }
    if (!force) return Status(StatusCode::kInvalidArgument, path + " already exists (use -f to overwrite)");
    if (special) return open_in_place(path);
  } else if (errno != ENOENT) {
    return io_error(path, errno);
  }

  std::optional<OutputFile> out;
  if (naming != Naming::kNamed) {
    UniqueFd fd(::open(directory_of(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.get() >= 0) {
      // Linking needs the descriptor's /proc name (without CAP_DAC_READ_SEARCH).
      if (::access(proc_fd_path(fd.get()).c_str(), F_OK) == 0) out.emplace(OutputFile(path, {}, std::move(fd), force));
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return io_error("cannot create a file beside " + path, errno);
    }
  }
  if (!out && naming == Naming::kUnnamedOnly) return Status(StatusCode::kUnsupported, "no unnamed files here");
  if (!out) {
    std::string temp = temp_template(path);
    SignalBlock block;
    if (temp.size() >= sizeof g_temp_path) return Status(StatusCode::kInvalidArgument, path + ": name too long");
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return io_error("cannot create a file beside " + path, errno);
    if (!arm_cleanup(temp)) {
      ::unlink(temp.c_str());
      return Status(StatusCode::kInvalidArgument, "another output is being written");
    }
    out.emplace(OutputFile(path, std::move(temp), std::move(fd), force));
  }
  struct stat written {};
  if (::fstat(out->fd(), &written) != 0) return io_error("cannot create a file beside " + path, errno);
  out->dev_ = written.st_dev;
  out->ino_ = written.st_ino;
  return std::move(*out);
}

Status OutputFile::finish(const struct stat* source) {
  if (!open_) return {StatusCode::kInvalidArgument, "output already closed"};
  const auto fail = [this](Status s) {
    discard();
    return s;
  };
  if (in_place_) return {};  // a device or FIFO keeps its own mode and times
  const int fd = fd_.get();
  if (source != nullptr) {
    // The permission bits only: a set-user-ID, set-group-ID or sticky bit belongs to the
    // program or directory it was set on, not to its compressed or restored copy (a
    // restored copy of a set-ID program is not one until someone sets the bit again).
    const mode_t mode = source->st_mode & 0777;
    if (::fchown(fd, source->st_uid, source->st_gid) != 0) {
      // Only root may give a file away: the output stays the caller's.
    }
    if (::fchmod(fd, mode) != 0) return fail(io_error("cannot set the mode of " + path_, errno));
    const struct timespec times[2] = {source->st_atim, source->st_mtim};
    if (::futimens(fd, times) != 0) return fail(io_error("cannot set the times of " + path_, errno));
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) return fail(io_error("cannot set the mode of " + path_, errno));
  }
  // Writeback starts now, so that the fsync in publish() mostly finds it done, and the
  // fsyncs of a batch of outputs share one journal commit. Only a hint: errors show there.
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  return {};
}

bool OutputFile::is_written_file(const struct stat& st) const noexcept {
  return S_ISREG(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_;
}

Status OutputFile::link_unnamed() {
  const std::string proc = proc_fd_path(fd_.get());
  if (!force_) {
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    if (errno == EEXIST) return {StatusCode::kInvalidArgument, path_ + " already exists (use -f to overwrite)"};
    return io_error("cannot create " + path_, errno);
  }
  // Replacing: a hidden name of our own first (a link fails where any name exists), then
  // the rename over the old file, so that path() never lacks a complete file.
  std::string hidden;
  for (int attempt = 0;; ++attempt) {
    hidden = temp_template(path_);
    fill_random_tail(hidden);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST || attempt == kLinkAttempts) return io_error("cannot create a file beside " + path_, errno);
  }
  struct stat st {};
  if (::lstat(hidden.c_str(), &st) != 0 || !is_written_file(st)) {
    return {StatusCode::kIoError, hidden + " was replaced while " + path_ + " was written; not published"};
  }
  if (::rename(hidden.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    ::unlink(hidden.c_str());
    return io_error("cannot rename to " + path_, err);
  }
  return {};
}

Status OutputFile::rename_named() {
  struct stat st {};
  if (::lstat(temp_.c_str(), &st) != 0 || !is_written_file(st)) {
    return {StatusCode::kIoError, temp_ + " was replaced while " + path_ + " was written; not published"};
  }
  const int renamed = force_ ? ::rename(temp_.c_str(), path_.c_str()) : rename_no_replace(temp_.c_str(), path_.c_str());
  if (renamed != 0) {
    const int err = errno;
    if (err == EEXIST) return {StatusCode::kInvalidArgument, path_ + " already exists (use -f to overwrite)"};
    return io_error("cannot rename to " + path_, err);
  }
  disarm_cleanup();
  temp_.clear();
  return {};
}

Status OutputFile::publish() {
  if (!open_) return {StatusCode::kInvalidArgument, "output already closed"};
  const auto fail = [this](Status s) {
    discard();
    return s;
  };
  if (!synced_) {
    if (Status s = sync(); !s) return s;
  }
  if (in_place_) {
    open_ = false;
    published_ = true;
    return fd_.close(path_);
  }
  {
    SignalBlock block;
    Status linked = temp_.empty() ? link_unnamed() : rename_named();
    if (!linked) return fail(std::move(linked));
    open_ = false;
    published_ = true;
  }
  // The name was ours an instant ago; a process that swapped it since is reported, and
  // nothing is removed on the strength of a file that is not the one written.
  if (Status s = check_published(); !s) return s;
  return fd_.close(path_);
}

Status OutputFile::sync() {
  if (!open_) return {StatusCode::kInvalidArgument, "output already closed"};
  if (synced_) return {};
  // A FIFO or a character device written in place cannot be flushed (EINVAL).
  if (::fsync(fd_.get()) != 0 && !(in_place_ && errno == EINVAL)) {
    const int err = errno;
    discard();
    return io_error("cannot flush " + path_, err);
  }
  synced_ = true;
  return {};
}

Status OutputFile::commit(const struct stat* source) {
  if (Status s = finish(source); !s) return s;
  if (Status s = publish(); !s) return s;
  return in_place_ ? Status() : sync_directory(directory());
}

Status OutputFile::check_published() const {
  if (!published_) return {StatusCode::kInvalidArgument, path_ + " was not published"};
  if (in_place_) return {StatusCode::kInvalidArgument, path_ + " is not a regular file"};
  struct stat st {};
  if (::lstat(path_.c_str(), &st) != 0 || !is_written_file(st)) {
    return {StatusCode::kIoError, path_ + " was replaced by another file after it was written"};
  }
  return {};
}

Status sync_directory(const std::string& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return io_error("cannot sync directory " + dir, errno);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return io_error("cannot sync directory " + dir, errno);
  return {};
}

}  // namespace zarvin::tool
