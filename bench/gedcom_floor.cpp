// The floor of the GEDCOM export as one process: the three record files read
// once, then the given number of bytes written to a new file with one write
// (flushed to the disk first with --durable, as -o FILE does before its
// rename).
//   bench_gedcom_floor [--durable] OUT BYTES FILE...
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  int at = 1;
  bool durable = argc > 1 && std::strcmp(argv[1], "--durable") == 0;
  if (durable) ++at;
  if (argc < at + 2) return 2;
  const char* out = argv[at];
  size_t size = std::strtoul(argv[at + 1], nullptr, 10);
  std::vector<char> buf(1 << 16);
  long long seen = 0;
  for (int i = at + 2; i < argc; ++i) {
    int fd = ::open(argv[i], O_RDONLY);
    if (fd < 0) return 1;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) seen += n;
    ::close(fd);
  }
  std::string bytes(size, seen > 0 ? 'x' : 'y');
  int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, bytes.data() + done, size - done);
    if (n <= 0) return 1;
    done += static_cast<size_t>(n);
  }
  if (durable && ::fsync(fd) != 0) return 1;
  return ::close(fd) == 0 ? 0 : 1;
}
