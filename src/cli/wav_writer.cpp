// SPDX-License-Identifier: GPL-3.0-or-later
// WAV output through libsndfile, over the output file's descriptor.
#include "cli/wav_writer.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>

#include "platform/descriptor_io.h"

namespace {
WavWriter::Io& IoOf(void* user) { return *static_cast<WavWriter::Io*>(user); }

// Keeps only the first errno, since later failures are often just consequences of it, and returns
// the -1 that tells libsndfile the call failed.
sf_count_t Failed(WavWriter::Io& io) {
  if (io.error == 0) io.error = errno;
  return -1;
}

sf_count_t VioLength(void* user) {
  const long long size = DescriptorSize(IoOf(user).fd);
  return size >= 0 ? size : Failed(IoOf(user));
}

sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
  const long long at = SeekDescriptor(IoOf(user).fd, offset, whence);
  return at >= 0 ? at : Failed(IoOf(user));
}

sf_count_t VioRead(void* data, sf_count_t count, void* user) {
  const long long n = ReadUpTo(IoOf(user).fd, static_cast<char*>(data), static_cast<size_t>(count));
  return n >= 0 ? n : Failed(IoOf(user));
}

sf_count_t VioWrite(const void* data, sf_count_t count, void* user) {
  // All or nothing: a partial write counts as a failure, never as a smaller count.
  if (WriteAll(IoOf(user).fd, static_cast<const char*>(data), static_cast<size_t>(count))) return count;
  return Failed(IoOf(user));
}

sf_count_t VioTell(void* user) { return VioSeek(0, SEEK_CUR, user); }
}  // namespace

WavWriter::~WavWriter() {
  if (file_) sf_close(file_);
}

std::string WavWriter::Open(const std::string& path, unsigned rate) {
  if (std::string why = out_.Open(path); !why.empty()) return why;
  io_.fd = out_.Descriptor();
  SF_VIRTUAL_IO vio{VioLength, VioSeek, VioRead, VioWrite, VioTell};
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  // libsndfile keeps the pointer to io_ for its callbacks, so this object must stay at its address
  // while the file is open.
  file_ = sf_open_virtual(&vio, SFM_WRITE, &info, &io_);
  if (!file_) {
    // With no I/O error recorded, libsndfile itself refused the file, and sf_strerror(nullptr)
    // gives its reason for the failed open.
    errno = io_.error;
    return io_.error ? out_.WriteError() : "cannot write " + out_.Name() + ": " + sf_strerror(nullptr);
  }
  return {};
}

void WavWriter::Write(const int16_t* samples, unsigned count) {
  if (!file_ || failed_) return;
  // Counted before the write, so that Commit can recognise an overlong sound. The limit is
  // 2147483629 samples, about 74 hours at 8000/s.
  written_ += count;
  if (written_ > MaxSamples || sf_write_short(file_, samples, count) != static_cast<sf_count_t>(count)) failed_ = true;
}

std::string WavWriter::Commit() {
  if (!file_) return "cannot write " + out_.Name();
  // Closing rewrites the header with the final sizes through the callbacks, so io_.error is
  // complete only after this. Clearing file_ keeps the destructor from closing it again.
  const bool closed = sf_close(file_) == 0;
  file_ = nullptr;
  // Tested before failed_, which an overlong sound also sets, so the message names the real cause.
  if (written_ > MaxSamples) return "cannot write " + out_.Name() + ": the sound passes 4 GiB, the most a WAV file holds";
  if (failed_ || !closed || io_.error) {
    errno = io_.error ? io_.error : EIO;
    return out_.WriteError();
  }
  return out_.Commit();
}
