// A slow disk for the process it is preloaded into (LD_PRELOAD): fsync and
// fdatasync take as long as they would on slow storage, everything else is the
// real file system.
//
//   GLOSSMERE_SLOW_DISK_MS                each call waits this long
//   GLOSSMERE_SLOW_DISK_BYTES_PER_SECOND  and as long as the file's size takes at this rate
//   GLOSSMERE_SLOW_DISK_LOG               a line per call is appended there:
//                                         "begin <size> <path>", then "end <path>"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SyncFunction = int (*)(int);

double number(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atof(value) : 0;
}

void note(const std::string& line) {
  const char* log = std::getenv("GLOSSMERE_SLOW_DISK_LOG");
  if (!log || !*log) return;
  const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());  // one write: lines stay whole
  ::close(fd);
}

std::string pathOf(int fd) {
  char buffer[4096];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(self.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("?");
}

int slowly(int fd, const char* name) {
  const int saved = errno;
  struct stat st {};
  const long long size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  const std::string path = pathOf(fd);
  note("begin " + std::to_string(size) + " " + path);
  double seconds = number("GLOSSMERE_SLOW_DISK_MS") / 1000;
  if (const double rate = number("GLOSSMERE_SLOW_DISK_BYTES_PER_SECOND"); rate > 0) seconds += size / rate;
  timespec wait{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
  errno = saved;
  auto real = reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, name));
  const int result = real ? real(fd) : 0;
  const int code = errno;
  note("end " + path);
  errno = code;
  return result;
}

}  // namespace

extern "C" int fsync(int fd) { return slowly(fd, "fsync"); }
extern "C" int fdatasync(int fd) { return slowly(fd, "fdatasync"); }
