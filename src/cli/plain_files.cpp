// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli's readers and writers without libsndfile, libsamplerate and
// libpng, for a build over files alone (other systems, the golden runner):
// 8000 Hz 16-bit mono PCM WAV files read (a file or standard input), encodes
// written as 44-byte-header WAV files, the same bytes libsndfile writes, and
// a waterfall written as a binary PPM (P6) of the rows a PNG would hold.
// Every output goes through OutputFile, as in the full build.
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
#include "platform/descriptor_io.h"

namespace {
uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads exactly `count` bytes unless the input ends first or fails; the bytes read.
size_t ReadFully(int fd, void* to, size_t count) {
  const long long n = ReadUpTo(fd, static_cast<char*>(to), count);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

// Reads past `count` bytes (a pipe cannot seek); false when the input ends first.
bool Skip(int fd, uint64_t count) {
  char block[4096];
  for (; count > 0; count -= std::min<uint64_t>(count, sizeof block)) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof block));
    if (ReadFully(fd, block, n) != n) return false;
  }
  return true;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WAV samples are read and written as they lie in memory");

constexpr size_t WavHeaderBytes = 44;
}  // namespace

SoundReader::~SoundReader() {
  if (inputFd_ >= 0) CloseDescriptor(inputFd_);
}

// The chunks up to "data"; `announced_` is its length in samples, unknown
// (read to the end) for the placeholder a writer that cannot seek back puts
// there (0x7FFFF000 or 0xFFFFFFFF).
std::string SoundReader::Open(const std::string& path) {
  name_ = path == "-" ? "standard input" : path;
  inputFd_ = path == "-" ? CopyDescriptor(StandardInput) : OpenForReading(path);
  if (inputFd_ < 0) return "cannot read " + name_ + ": " + std::strerror(errno);
  unsigned char head[12];
  if (ReadFully(inputFd_, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return name_ + ": not a WAV file";
  bool format = false;
  for (;;) {
    unsigned char chunk[8];
    if (ReadFully(inputFd_, chunk, 8) != 8) return name_ + ": no data chunk";
    const uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      if (!format) return name_ + ": data before the format";
      lengthUnknown_ = size == 0x7FFFF000u || size == 0xFFFFFFFFu;
      announced_ = lengthUnknown_ ? -1 : size / 2;
      return "";
    }
    uint64_t left = size + (size & 1);  // chunks are padded to even lengths
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char f[16];
      if (size < 16 || ReadFully(inputFd_, f, 16) != 16 || Le16(f) != 1 || Le16(f + 2) != 1 || Le32(f + 4) != 8000 ||
          Le16(f + 14) != 16)
        return name_ + ": not 8000 Hz 16-bit mono PCM (the only WAV this kemro-cli reads)";
      left -= 16;
      format = true;
    }
    if (!Skip(inputFd_, left)) return name_ + ": truncated";
  }
}

unsigned SoundReader::Read(int16_t* out, unsigned count) {
  if (inputFd_ < 0 || inputDone_) return 0;
  const unsigned want =
      lengthUnknown_ ? count : static_cast<unsigned>(std::min<int64_t>(count, announced_ - framesRead_));
  errno = 0;
  const size_t got = ReadFully(inputFd_, out, 2u * want) / 2;
  framesRead_ += static_cast<int64_t>(got);
  if (got < want) {
    inputDone_ = true;
    if (errno != 0) error_ = "cannot read " + name_ + ": " + std::strerror(errno);
    else if (!lengthUnknown_)
      error_ = name_ + " is cut short: it ended after " + std::to_string(framesRead_) + " of the " +
               std::to_string(announced_) + " frames its header announces";
  }
  return static_cast<unsigned>(got);
}

WavWriter::~WavWriter() = default;

// The header is written again with the sizes by Commit.
std::string WavWriter::Open(const std::string& path, unsigned rate) {
  if (std::string why = out_.Open(path); !why.empty()) return why;
  io_.fd = out_.Descriptor();
  unsigned char header[WavHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                          16, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 16, 0,
                                          'd', 'a', 't', 'a', 0, 0, 0, 0};
  PutLe32(header + 24, rate);
  PutLe32(header + 28, 2 * rate);  // bytes per second
  if (!WriteAll(io_.fd, reinterpret_cast<const char*>(header), sizeof header)) return out_.WriteError();
  return "";
}

void WavWriter::Write(const int16_t* samples, unsigned count) {
  if (io_.fd < 0 || failed_) return;
  written_ += count;
  if (written_ > MaxSamples || !WriteAll(io_.fd, reinterpret_cast<const char*>(samples), 2u * count)) {
    io_.error = errno;
    failed_ = true;
  }
}

std::string WavWriter::Commit() {
  if (io_.fd < 0) return "cannot write " + out_.Name();
  if (written_ > MaxSamples) return "cannot write " + out_.Name() + ": the sound passes 4 GiB, the most a WAV file holds";
  unsigned char sizes[4];
  const auto data = static_cast<uint32_t>(2 * written_);
  PutLe32(sizes, data + 36);
  bool ok = !failed_ && SeekDescriptor(io_.fd, 4, SEEK_SET) == 4 && WriteAll(io_.fd, reinterpret_cast<char*>(sizes), 4);
  PutLe32(sizes, data);
  ok = ok && SeekDescriptor(io_.fd, 40, SEEK_SET) == 40 && WriteAll(io_.fd, reinterpret_cast<char*>(sizes), 4);
  if (!ok) {
    if (failed_) errno = io_.error ? io_.error : EIO;
    return out_.WriteError();
  }
  return out_.Commit();
}

// row_ gathers every row until Finish.
WaterfallPng::~WaterfallPng() = default;

std::string WaterfallPng::Open(const std::string& path) { return out_.Open(path); }

void WaterfallPng::AddRow(const Canvas& image, int y) {
  width_ = static_cast<unsigned>(image.Width());
  for (unsigned x = 0; x < width_; ++x) {
    const uint32_t c = image.Pixel(static_cast<int>(x), y);  // 0x00BBGGRR
    for (unsigned shift : {0u, 8u, 16u}) row_.push_back(static_cast<uint8_t>(c >> shift));
  }
  ++rows_;
}

std::string WaterfallPng::Finish() {
  if (rows_ == 0) return "the input is shorter than one symbol: no waterfall to write to " + out_.Name();
  const std::string header = "P6\n" + std::to_string(width_) + " " + std::to_string(rows_) + "\n255\n";
  if (!WriteAll(out_.Descriptor(), header.data(), header.size()) ||
      !WriteAll(out_.Descriptor(), reinterpret_cast<const char*>(row_.data()), row_.size()))
    return out_.WriteError();
  return out_.Commit();
}
