// The floor of a product as one process, started the way the product is:
// the input files read once, then the output bytes written to a new file
// in one system call and, with --durable, the file and its folder flushed
// to the disk, as a product does before it says it is done. With --then
// PROGRAM it ends by starting PROGRAM in its place, as the module ends by
// starting the Modules Menu: what no run of the module can go below.
//   bench_floor [--durable] [--then PROGRAM] OUT BYTES FILE...
// OUT "-" writes nothing (a product that reads only). Only the C library is
// used, so that the floor pays for no more than the reads and the writes: the
// bytes go out from one 64 KiB buffer named again and again in one writev.
#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

char buffer[128 * 1024];

bool readWhole(const char* path, long long& seen) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) seen += n;
  return ::close(fd) == 0;
}

bool writeOnce(int fd, size_t size) {
  constexpr size_t kPiece = 64 * 1024;
  static iovec pieces[IOV_MAX];
  while (size > 0) {
    int count = 0;
    size_t asked = 0;
    for (; count < IOV_MAX && asked < size; ++count) {
      size_t n = size - asked < kPiece ? size - asked : kPiece;
      pieces[count] = {buffer, n};
      asked += n;
    }
    ssize_t done = ::writev(fd, pieces, count);
    if (done <= 0) return false;
    // A short write is finished by the next call from where it stopped.
    size -= static_cast<size_t>(done);
  }
  return true;
}

bool flushFolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  char folder[PATH_MAX] = ".";
  if (slash) {
    size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (n >= sizeof folder) return false;
    std::memcpy(folder, path, n);
    folder[n] = 0;
  }
  int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace

int work(int argc, char** argv, int at, bool durable);

int main(int argc, char** argv) {
  int at = 1;
  bool durable = argc > at && std::strcmp(argv[at], "--durable") == 0;
  if (durable) ++at;
  const char* then = nullptr;
  if (argc > at + 1 && std::strcmp(argv[at], "--then") == 0) {
    then = argv[at + 1];
    at += 2;
  }
  int status = work(argc, argv, at, durable);
  if (status != 0 || !then) return status;
  ::execl(then, then, static_cast<char*>(nullptr));
  return 127;
}

int work(int argc, char** argv, int at, bool durable) {
  if (argc < at + 2) return 2;
  const char* out = argv[at];
  size_t size = std::strtoul(argv[at + 1], nullptr, 10);
  long long seen = 0;
  for (int i = at + 2; i < argc; ++i)
    if (!readWhole(argv[i], seen)) return 1;
  if (std::strcmp(out, "-") == 0) return 0;
  std::memset(buffer, seen > 0 ? 'x' : 'y', sizeof buffer);
  int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  if (!writeOnce(fd, size)) return 1;
  if (durable && ::fsync(fd) != 0) return 1;
  if (::close(fd) != 0) return 1;
  return durable && !flushFolderOf(out) ? 1 : 0;
}
