// SPDX-License-Identifier: GPL-3.0-or-later
// Chunked reading and rate conversion of the decoder's input.
#include "cli/sound_reader.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/descriptor_io.h"
#include "platform/signals.h"

namespace {
constexpr unsigned ChunkFrames = 4096;
constexpr unsigned OutputRate = 8000;  // samples/s
constexpr size_t HeadBytes = 512;      // looked at before the library reads: a WAV header's chunks up to its data

// Some of libsndfile's readers print diagnostics with printf (the SDS reader
// on a pipe, 61 KB of them): while the library runs, standard output goes to
// the null device, so that it carries nothing but the decoded text.
class LibraryOutputHidden {
 public:
  LibraryOutputHidden() {
    std::fflush(stdout);
    saved_ = CopyDescriptor(StandardOutput);
    const int null = OpenNullDevice();
    if (saved_ >= 0 && null >= 0) PutDescriptor(null, StandardOutput);
    if (null >= 0) CloseDescriptor(null);
  }
  ~LibraryOutputHidden() {
    std::fflush(stdout);
    if (saved_ < 0) return;
    PutDescriptor(saved_, StandardOutput);
    CloseDescriptor(saved_);
  }
  LibraryOutputHidden(const LibraryOutputHidden&) = delete;
  LibraryOutputHidden& operator=(const LibraryOutputHidden&) = delete;

 private:
  int saved_;
};

// `head`, then the rest of `from`, into `to`; errno of a failed read, else 0.
int Copy(const std::string& head, int from, int to) {
  if (!WriteAll(to, head.data(), head.size())) return 0;  // the reader went away
  char block[1 << 16];
  for (;;) {
    const long long n = ReadUpTo(from, block, sizeof block);
    if (n < 0) return errno;
    if (n == 0 || !WriteAll(to, block, static_cast<size_t>(n))) return 0;
  }
}

template <typename F>
auto Hidden(F call) {
  LibraryOutputHidden hidden;
  return call();
}

// An MPEG audio stream: an ID3v2 tag or a frame's 11 sync bits first.
bool LooksLikeMpeg(const std::string& head) {
  const auto b = [&](size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0u; };
  return head.compare(0, 3, "ID3") == 0 || (b(0) == 0xFF && (b(1) & 0xE0) == 0xE0);
}

// Whether a RIFF WAVE header gives its data chunk the length that a writer
// unable to seek back puts there (sox writing to a pipe): 0x7FFFF000 or
// 0xFFFFFFFF. Such a stream is read to its end, and that end is no fault.
bool DataLengthUnknown(const std::string& head) {
  if (head.size() < 12 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0) return false;
  const auto le32 = [&](size_t i) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(head[i + k]);
    return v;
  };
  for (size_t at = 12; at + 8 <= head.size();) {
    const uint32_t size = le32(at + 4);
    if (head.compare(at, 4, "data") == 0) return size == 0x7FFFF000u || size == 0xFFFFFFFFu;
    at += 8 + static_cast<size_t>(size) + (size & 1);
  }
  return false;
}

// The library's own account of a header that promised more than the file
// holds (a truncated WAV, AU or Ogg file, say), which it corrects silently.
bool LogTellsOfTruncation(SNDFILE* file) {
  char log[4096] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log - 1);
  const std::string text = log;
  for (const char* sign : {"(should be ", "ended unexpectedly", "short read"})
    if (text.find(sign) != std::string::npos) return true;
  return false;
}
}  // namespace

SoundReader::~SoundReader() {
  if (converter_) src_delete(converter_);
  if (file_) {
    LibraryOutputHidden hidden;
    sf_close(file_);
  }
  if (inputFd_ >= 0) CloseDescriptor(inputFd_);
}

// A seekable standard input is read as it stands. A pipe is read through a
// pipe of our own, fed by a thread with the bytes looked at first and the
// rest, so that reading stays streamed; except MPEG audio, which libsndfile
// 1.2 reads one byte before its buffer on a pipe: it goes through an unnamed
// temporary file. Returns the descriptor to read, -1 with error_ set.
int SoundReader::OpenStandardInput() {
  if (SeekDescriptor(StandardInput, 0, SEEK_CUR) >= 0) return CopyDescriptor(StandardInput);
  std::string head(HeadBytes, '\0');
  const long long n = ReadUpTo(StandardInput, head.data(), head.size());
  if (n < 0) {
    error_ = std::string("cannot read standard input: ") + std::strerror(errno);
    return -1;
  }
  head.resize(static_cast<size_t>(n));
  lengthUnknown_ = DataLengthUnknown(head);
  if (LooksLikeMpeg(head)) {
    const int fd = OpenTemporaryFile();
    if (fd < 0) {
      error_ = std::string("cannot create a temporary file for standard input: ") + std::strerror(errno);
      return -1;
    }
    const int why = Copy(head, StandardInput, fd);
    if (why != 0 || SeekDescriptor(fd, 0, SEEK_SET) != 0) {
      error_ = std::string("cannot read standard input: ") + std::strerror(why != 0 ? why : errno);
      CloseDescriptor(fd);
      return -1;
    }
    return fd;
  }
  int ends[2];
  if (!OpenPipe(ends)) {
    error_ = std::string("cannot read standard input: ") + std::strerror(errno);
    return -1;
  }
  relayError_ = std::make_shared<std::atomic<int>>(0);
  // Detached: it ends at the end of standard input, or when the reader has
  // closed its end (with SIGPIPE blocked, the write fails instead).
  std::thread([head, to = ends[1], error = relayError_] {
    KeepBrokenPipesFromThisThread();
    error->store(Copy(head, StandardInput, to));
    CloseDescriptor(to);
  }).detach();
  return ends[0];
}

std::string SoundReader::Open(const std::string& path) {
  name_ = path == "-" ? "standard input" : path;
  SF_INFO info{};
  {
    LibraryOutputHidden hidden;
    if (path != "-") {
      std::string head(HeadBytes, '\0');
      if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        head.resize(std::fread(head.data(), 1, head.size(), f));
        std::fclose(f);
        lengthUnknown_ = DataLengthUnknown(head);
      }
      file_ = sf_open(path.c_str(), SFM_READ, &info);
    } else if ((inputFd_ = OpenStandardInput()) >= 0) {
      file_ = sf_open_fd(inputFd_, SFM_READ, &info, SF_FALSE);
    }
  }
  if (!error_.empty()) return error_;
  if (!file_) return "cannot read " + name_ + ": " + sf_strerror(nullptr);
  if (info.channels < 1 || info.samplerate < 1) return name_ + " holds no audio channel";
  if (info.frames >= 0 && info.frames != SF_COUNT_MAX && !lengthUnknown_) announced_ = info.frames;
  channels_ = static_cast<unsigned>(info.channels);
  out_.resize(ChunkFrames * 2);
  if (static_cast<unsigned>(info.samplerate) == OutputRate && (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
    frames16_.resize(ChunkFrames * channels_);  // sample for sample
    return "";
  }
  // Everything else goes through float, full scale 1.0 to 32768, clipped.
  framesF_.resize(ChunkFrames * channels_);
  mono_.resize(ChunkFrames);
  if (static_cast<unsigned>(info.samplerate) == OutputRate) return "";
  ratio_ = static_cast<double>(OutputRate) / info.samplerate;
  if (!src_is_valid_ratio(ratio_))
    return name_ + ": cannot convert " + std::to_string(info.samplerate) + " samples/s to 8000";
  int err = 0;
  converter_ = src_new(SRC_SINC_BEST_QUALITY, 1, &err);
  if (!converter_) return std::string("cannot convert the sample rate: ") + src_strerror(err);
  resampled_.resize(out_.size());
  return "";
}

unsigned SoundReader::Read(int16_t* out, unsigned count) {
  unsigned done = 0;
  while (done < count) {
    if (outPos_ == outCount_ && !Refill()) break;
    const unsigned n = std::min(count - done, outCount_ - outPos_);
    std::copy_n(out_.data() + outPos_, n, out + done);
    outPos_ += n;
    done += n;
  }
  return done;
}

// The next chunk of output samples; false at the end or on an error.
bool SoundReader::Refill() {
  outPos_ = outCount_ = 0;
  if (converter_) return RefillResampled();
  if (inputDone_) return false;
  if (frames16_.empty()) {
    outCount_ = ReadFloat();
    src_float_to_short_array(mono_.data(), out_.data(), static_cast<int>(outCount_));
  } else {
    const sf_count_t n = Hidden([&] { return sf_readf_short(file_, frames16_.data(), ChunkFrames); });
    for (sf_count_t i = 0; i < n; ++i) out_[i] = frames16_[i * channels_];
    outCount_ = static_cast<unsigned>(std::max<sf_count_t>(n, 0));
    framesRead_ += outCount_;
    if (n < static_cast<sf_count_t>(ChunkFrames)) EndOfInput();
  }
  return outCount_ > 0;
}

// The first channel of the next chunk into mono_; returns the frames read.
unsigned SoundReader::ReadFloat() {
  const sf_count_t n = Hidden([&] { return sf_readf_float(file_, framesF_.data(), ChunkFrames); });
  for (sf_count_t i = 0; i < n; ++i) mono_[i] = framesF_[i * channels_];
  framesRead_ += std::max<sf_count_t>(n, 0);
  if (n < static_cast<sf_count_t>(ChunkFrames)) EndOfInput();
  return static_cast<unsigned>(std::max<sf_count_t>(n, 0));
}

void SoundReader::EndOfInput() {
  inputDone_ = true;
  if (sf_error(file_) != SF_ERR_NO_ERROR) {
    error_ = "cannot read " + name_ + ": " + sf_strerror(file_);
  } else if (relayError_ && relayError_->load() != 0) {
    error_ = "cannot read " + name_ + ": " + std::strerror(relayError_->load());
  } else if (announced_ >= 0 && framesRead_ < announced_) {
    error_ = name_ + " is cut short: it ended after " + std::to_string(framesRead_) + " of the " +
             std::to_string(announced_) + " frames its header announces";
  } else if (!lengthUnknown_ && Hidden([&] { return LogTellsOfTruncation(file_); })) {
    error_ = name_ + " is cut short: it holds less audio than its header announces";
  }
}

bool SoundReader::RefillResampled() {
  while (outCount_ == 0) {
    if (monoPos_ == monoCount_ && !inputDone_) {
      monoCount_ = ReadFloat();  // the frames before an error or a cut are converted too
      monoPos_ = 0;
    }
    SRC_DATA d{};
    d.data_in = mono_.data() + monoPos_;
    d.input_frames = monoCount_ - monoPos_;
    d.data_out = resampled_.data();
    d.output_frames = static_cast<long>(resampled_.size());
    d.end_of_input = inputDone_;
    d.src_ratio = ratio_;
    if (int err = src_process(converter_, &d)) {
      error_ = std::string("cannot convert the sample rate: ") + src_strerror(err);
      return false;
    }
    monoPos_ += static_cast<unsigned>(d.input_frames_used);
    outCount_ = static_cast<unsigned>(d.output_frames_gen);
    src_float_to_short_array(resampled_.data(), out_.data(), static_cast<int>(outCount_));
    if (outCount_ == 0 && inputDone_ && monoPos_ == monoCount_) return false;
  }
  return true;
}
