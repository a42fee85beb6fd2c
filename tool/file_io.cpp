// Input checks, the temporary-then-rename output, and the signal cleanup.
#include "tool/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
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
      force_(other.force_),
      in_place_(other.in_place_) {}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() noexcept {
  if (temp_.empty()) return;
  SignalBlock block;
  (void)fd_.close(temp_);
  ::unlink(temp_.c_str());
  disarm_cleanup();
  temp_.clear();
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
  out.in_place_ = true;
  return out;
}

Result<OutputFile> OutputFile::create(const std::string& path, bool force, const struct stat* source) {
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

  std::string temp = temp_template(path);
  SignalBlock block;
  if (temp.size() >= sizeof g_temp_path) return Status(StatusCode::kInvalidArgument, path + ": name too long");
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return io_error("cannot create a file beside " + path, errno);
  if (!arm_cleanup(temp)) {
    ::unlink(temp.c_str());
    return Status(StatusCode::kInvalidArgument, "another output is being written");
  }
  return OutputFile(path, std::move(temp), std::move(fd), force);
}

Status OutputFile::commit(const struct stat* source) {
  if (in_place_) {
    if (fd_.get() < 0) return {StatusCode::kInvalidArgument, "output already closed"};
    // A FIFO or a character device cannot be flushed (EINVAL); a block device can.
    if (::fsync(fd_.get()) != 0 && errno != EINVAL) {
      const int err = errno;
      (void)fd_.close(path_);
      return io_error("cannot flush " + path_, err);
    }
    return fd_.close(path_);
  }
  if (temp_.empty()) return {StatusCode::kInvalidArgument, "output already closed"};
  const auto fail = [this](Status s) {
    discard();
    return s;
  };
  const int fd = fd_.get();
  if (::fsync(fd) != 0) return fail(io_error("cannot flush " + path_, errno));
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
  if (Status s = fd_.close(path_); !s) return fail(std::move(s));

  SignalBlock block;
  const int renamed = force_ ? ::rename(temp_.c_str(), path_.c_str()) : rename_no_replace(temp_.c_str(), path_.c_str());
  if (renamed != 0) {
    const int err = errno;
    if (err == EEXIST) return fail({StatusCode::kInvalidArgument, path_ + " already exists (use -f to overwrite)"});
    return fail(io_error("cannot rename to " + path_, err));
  }
  disarm_cleanup();
  temp_.clear();
  // The rename is durable only once the directory is on disk too.
  UniqueFd dir(::open(directory_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace zarvin::tool
