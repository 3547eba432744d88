// Opening the station's own files (settings, text files) for reading: only a
// regular file is read, so a FIFO or a link to a device never blocks the
// window or feeds it without end.
#pragma once
#include <cstdio>

// The file for binary reading, or null when it cannot be opened or is not a
// regular file (errno says which: EINVAL for the latter).
std::FILE* OpenRegularFile(const char* path);
