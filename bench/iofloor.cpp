// The I/O floor of a benchmark run: reads the given record files one record
// at a time, as the module does, and writes the given number of bytes to a
// file. Usage: bench_iofloor OUT BYTES FILE:LENGTH...
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_iofloor OUT BYTES FILE:LENGTH...\n");
    return 2;
  }
  long sum = 0;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    size_t colon = arg.rfind(':');
    std::string path = arg.substr(0, colon);
    long length = std::atol(arg.c_str() + colon + 1);
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) continue;
    std::vector<unsigned char> buf(static_cast<size_t>(length));
    for (off_t off = 0;; off += length) {
      ssize_t got = ::pread(fd, buf.data(), buf.size(), off);
      if (got <= 0) break;
      sum += buf[0];
    }
    ::close(fd);
  }
  long bytes = std::atol(argv[2]);
  int out = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return 1;
  // Output leaves in 64 KiB pieces, as the module hands over its files.
  std::string line(64 * 1024, 'x');
  for (long done = 0; done < bytes;) {
    long n = bytes - done < 65536 ? bytes - done : 65536;
    if (::write(out, line.data(), static_cast<size_t>(n)) != n) return 1;
    done += n;
  }
  ::close(out);
  return sum == -1 ? 1 : 0;
}
