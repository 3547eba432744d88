// SPDX-License-Identifier: GPL-3.0-or-later
// Whole reads and writes on a file descriptor, resumed after a signal.
#pragma once
#include <sys/types.h>

#include <cstddef>

// Reads up to `size` bytes, fewer only at the end; -1 on an error, errno
// saying why.
ssize_t ReadUpTo(int fd, char* data, size_t size);
// Writes all `size` bytes; false on an error, errno saying why (ENOSPC for
// a write that took nothing).
bool WriteAll(int fd, const char* data, size_t size);
