#pragma once

// Early writeback of a product file being written from start to end.
//
// A product is flushed to the disk before the module says it is done. Left
// to the end, that flush writes the whole file while the user waits; started
// each time the file passes a whole MiB, the disk writes the bytes while the
// rest is still being made, and the final flush finds little left to do. The
// final flush stays what makes the file durable: this only starts the work
// earlier and waits for nothing.

namespace klg {

inline constexpr long long kWritebackStep = 1LL << 20;

// `fd` was `before` bytes long and is `after` bytes long now. When a whole
// MiB was passed, the writeback of every whole MiB not yet started begins.
// Returns 0, or the error code of a write error the system reports at once.
int startWritebackPast(int fd, long long before, long long after);

}  // namespace klg
