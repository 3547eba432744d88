// SPDX-License-Identifier: GPL-3.0-or-later
// File descriptors as the command-line faces use them: whole reads and
// writes resumed after a signal, seeking, copies, pipes, unnamed temporary
// files and files made under a unique name. Every call that fails leaves
// errno saying why.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

constexpr int StandardInput = 0, StandardOutput = 1, StandardError = 2;

// Reads up to `size` bytes, fewer only at the end; -1 on an error.
long long ReadUpTo(int fd, char* data, std::size_t size);
// Writes all `size` bytes; false on an error (ENOSPC for a write that took
// nothing).
bool WriteAll(int fd, const char* data, std::size_t size);
// Moves the offset as lseek does (`whence` SEEK_SET, SEEK_CUR or SEEK_END):
// the new offset from the start in bytes, or -1 (ESPIPE on a pipe).
long long SeekDescriptor(int fd, long long offset, int whence);
// The size in bytes of the open file, or -1.
long long DescriptorSize(int fd);
// A second descriptor on the same open file, or -1.
int CopyDescriptor(int fd);
// Makes `to` a copy of `from`; false on an error.
bool PutDescriptor(int from, int to);
// 0, or -1 on an error (the descriptor is closed all the same).
int CloseDescriptor(int fd);

// `path` opened for reading, not inherited by a child; -1 on an error.
int OpenForReading(const std::string& path);
// `path` opened for writing, made when missing (0666 less the umask) and
// emptied, not inherited by a child; -1 on an error.
int OpenForWriting(const std::string& path);
// The null device, for writing; -1 on an error.
int OpenNullDevice();
// A pipe: ends[0] reads what ends[1] writes; neither is inherited by a
// child. False on an error.
bool OpenPipe(int ends[2]);
// An unnamed file for reading and writing in the temporary folder (TMPDIR,
// else /tmp; on Windows the user's temporary folder), gone when closed; -1
// on an error.
int OpenTemporaryFile();
// A new file for reading and writing under `pattern` (NUL-terminated),
// whose last six characters "XXXXXX" become a name not taken yet, with the
// mode a plain create gives (0666 less the umask); -1 on an error. The name
// is written into `pattern` before the file exists, so that a signal handler
// that removes the file it names never misses one.
int CreateUniqueFile(char* pattern);
// A stream over `fd`, which it owns from then on (closed with it); null on an
// error, `fd` then closed.
std::FILE* StreamOver(int fd, const char* mode);
// Removes the file `path` names; fit for a signal handler. False on an error.
bool RemoveFileNow(const char* path);
// Standard input and output carry bytes as they are: on Windows they would
// otherwise turn "\n" into "\r\n" and stop reading at a Ctrl+Z byte.
void BinaryStandardStreams();
