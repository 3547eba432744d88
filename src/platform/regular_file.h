// SPDX-License-Identifier: GPL-3.0-or-later
// The station's own files (settings, text files, logs): only a regular file is
// read, so a FIFO or a link to a device never blocks the window or feeds it
// without end; a rewrite replaces the file whole or not at all.
#pragma once
#include <cstdio>
#include <ctime>
#include <string>

// The file for binary reading, or null when it cannot be opened or is not a
// regular file (errno says which: EINVAL for the latter).
std::FILE* OpenRegularFile(const char* path);

// Writes `text` to a new file beside the one `path` names and renames it over
// that file, so a failed write leaves the old contents whole; the new file
// keeps the old one's mode. A symbolic link at `path` stays a link: the file
// it points to is replaced. Anything but a regular file there (a FIFO, a
// device) is refused, errno EINVAL. False, errno holding the reason, when
// nothing was replaced.
bool ReplaceRegularFile(const std::string& path, const std::string& text);

// The file for appending, made when missing (mode 0666 less the umask),
// opened without blocking and only when it is a regular file (EINVAL for a
// FIFO or a device); null with errno set otherwise.
std::FILE* AppendRegularFile(const char* path);

// "mkdir -p": `dir` and its missing parents made (0755 less the umask); an
// existing directory is fine. "" or the reason naming the path in the way.
std::string MakeDirectories(const std::string& dir);

// The calendar time of `t` in UTC (the receive log's file names and stamps).
std::tm UtcTime(std::time_t t);

// Adds `text` at the end of the regular file at `path` (made when missing),
// preceded by `header` when the file is new or empty, in one write in append
// mode: the file is never rewritten, and a record goes in whole or not at all
// (a write that stops short is cut back off). False, errno holding the
// reason, when nothing was added.
bool AppendRecord(const std::string& path, const std::string& header, const std::string& text);
