// SPDX-License-Identifier: GPL-3.0-or-later
// The golden runner's own files, in place of the command-line faces' readers
// and writers, which stand on libsndfile and libpng: the golden recordings
// (8000 Hz 16-bit mono WAV) are read, encodes written as the same 44-byte-header
// WAV files, and a waterfall written as a binary PPM (P6) of the rows a PNG
// would hold. Plain C and POSIX-style I/O, so that it builds for Windows too.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/output_file.h"
#include "cli/sound_reader.h"
#include "cli/waterfall_png.h"
#include "cli/wav_writer.h"

#ifndef O_BINARY
#define O_BINARY 0  // POSIX has no text mode
#endif

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WAV samples are read and written as they lie in memory");

namespace {
uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads exactly `count` bytes unless the file ends first; the bytes read.
size_t ReadFully(int fd, void* to, size_t count) {
  size_t got = 0;
  while (got < count) {
    const auto n = read(fd, static_cast<char*>(to) + got, static_cast<unsigned>(count - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

bool WriteFully(int fd, const void* from, size_t count) {
  size_t put = 0;
  while (put < count) {
    const auto n = write(fd, static_cast<const char*>(from) + put, static_cast<unsigned>(count - put));
    if (n <= 0) return false;
    put += static_cast<size_t>(n);
  }
  return true;
}

constexpr size_t WavHeaderBytes = 44;
}  // namespace

// Nothing is ever opened through it here.
OutputFile::~OutputFile() = default;

SoundReader::~SoundReader() {
  if (inputFd_ >= 0) close(inputFd_);
}

// The chunks up to "data"; `announced_` is its length in samples.
std::string SoundReader::Open(const std::string& path) {
  name_ = path;
  inputFd_ = open(path.c_str(), O_RDONLY | O_BINARY);
  if (inputFd_ < 0) return "cannot open " + path + ": " + std::strerror(errno);
  unsigned char head[12];
  if (ReadFully(inputFd_, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return path + ": not a WAV file";
  bool format = false;
  for (;;) {
    unsigned char chunk[8];
    if (ReadFully(inputFd_, chunk, 8) != 8) return path + ": no data chunk";
    const uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      if (!format) return path + ": data before the format";
      announced_ = size / 2;
      return "";
    }
    std::string body(size + (size & 1), '\0');  // chunks are padded to even lengths
    if (ReadFully(inputFd_, body.data(), body.size()) != body.size()) return path + ": truncated";
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      const auto* f = reinterpret_cast<const unsigned char*>(body.data());
      if (size < 16 || Le16(f) != 1 || Le16(f + 2) != 1 || Le32(f + 4) != 8000 || Le16(f + 14) != 16)
        return path + ": not 8000 Hz 16-bit mono PCM";
      format = true;
    }
  }
}

unsigned SoundReader::Read(int16_t* out, unsigned count) {
  if (inputFd_ < 0 || framesRead_ >= announced_) return 0;
  const unsigned want = static_cast<unsigned>(std::min<int64_t>(count, announced_ - framesRead_));
  const size_t got = ReadFully(inputFd_, out, 2u * want) / 2;
  framesRead_ += static_cast<int64_t>(got);
  if (got < want) error_ = name_ + ": the file holds less audio than its header announces";
  return static_cast<unsigned>(got);
}

WavWriter::~WavWriter() {
  if (io_.fd >= 0) close(io_.fd);
}

// The header is written again with the sizes by Commit.
std::string WavWriter::Open(const std::string& path, unsigned rate) {
  io_.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0644);
  if (io_.fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
  unsigned char header[WavHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                          16, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 16, 0,
                                          'd', 'a', 't', 'a', 0, 0, 0, 0};
  PutLe32(header + 24, rate);
  PutLe32(header + 28, 2 * rate);  // bytes per second
  if (!WriteFully(io_.fd, header, sizeof header)) return "cannot write " + path + ": " + std::strerror(errno);
  return "";
}

void WavWriter::Write(const int16_t* samples, unsigned count) {
  if (io_.fd < 0 || failed_) return;
  written_ += count;
  if (written_ > MaxSamples || !WriteFully(io_.fd, samples, 2u * count)) failed_ = true;
}

std::string WavWriter::Commit() {
  if (io_.fd < 0 || failed_) return "cannot write the WAV file";
  unsigned char sizes[4];
  const auto data = static_cast<uint32_t>(2 * written_);
  PutLe32(sizes, data + 36);
  bool ok = lseek(io_.fd, 4, SEEK_SET) == 4 && WriteFully(io_.fd, sizes, 4);
  PutLe32(sizes, data);
  ok = ok && lseek(io_.fd, 40, SEEK_SET) == 40 && WriteFully(io_.fd, sizes, 4);
  ok = close(io_.fd) == 0 && ok;
  io_.fd = -1;
  return ok ? "" : "cannot write the WAV file";
}

// spool_ is the image file itself; row_ gathers every row until Finish.
WaterfallPng::~WaterfallPng() {
  if (spool_) std::fclose(spool_);
}

std::string WaterfallPng::Open(const std::string& path) {
  spool_ = std::fopen(path.c_str(), "wb");
  if (!spool_) return "cannot write " + path + ": " + std::strerror(errno);
  return "";
}

void WaterfallPng::AddRow(const Canvas& image, int y) {
  width_ = static_cast<unsigned>(image.Width());
  for (unsigned x = 0; x < width_; ++x) {
    const uint32_t c = image.Pixel(static_cast<int>(x), y);  // 0x00BBGGRR
    for (unsigned shift : {0u, 8u, 16u}) row_.push_back(static_cast<uint8_t>(c >> shift));
  }
  ++rows_;
}

std::string WaterfallPng::Finish() {
  if (rows_ == 0) return "the input is shorter than one symbol: no waterfall to write";
  const bool ok = std::fprintf(spool_, "P6\n%u %u\n255\n", width_, rows_) > 0 &&
                  std::fwrite(row_.data(), 1, row_.size(), spool_) == row_.size();
  const bool closed = std::fclose(spool_) == 0;
  spool_ = nullptr;
  return ok && closed ? "" : "cannot write the waterfall";
}
