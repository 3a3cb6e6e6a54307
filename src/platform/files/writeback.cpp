#include "platform/files/writeback.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/errors.h"

namespace klg {

int startWritebackPast(int fd, long long before, long long after) {
  const long long from = before / kWritebackStep * kWritebackStep;
  const long long to = after / kWritebackStep * kWritebackStep;
  if (to <= from) return 0;
  if (::sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE) == 0) return 0;
  switch (errno) {
    // A pipe, a device or a file system that cannot: the final flush does
    // all the writing, as it would without this.
    case ESPIPE:
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
      return 0;
    default:
      return errorCodeFromErrno(errno);
  }
}

}  // namespace klg
