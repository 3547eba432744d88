// Chunked reading and rate conversion of the decoder's input.
#include "cli/sound_reader.h"

#include <samplerate.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>

namespace {
constexpr unsigned ChunkFrames = 4096;
constexpr unsigned OutputRate = 8000;  // samples/s
}  // namespace

SoundReader::~SoundReader() {
  if (converter_) src_delete(converter_);
  if (file_) sf_close(file_);
}

std::string SoundReader::Open(const std::string& path) {
  name_ = path == "-" ? "standard input" : path;
  SF_INFO info{};
  file_ = path == "-" ? sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE) : sf_open(path.c_str(), SFM_READ, &info);
  if (!file_) return "cannot read " + name_ + ": " + sf_strerror(nullptr);
  if (info.channels < 1 || info.samplerate < 1) return name_ + " holds no audio channel";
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
    const sf_count_t n = sf_readf_short(file_, frames16_.data(), ChunkFrames);
    for (sf_count_t i = 0; i < n; ++i) out_[i] = frames16_[i * channels_];
    outCount_ = static_cast<unsigned>(std::max<sf_count_t>(n, 0));
    if (n < static_cast<sf_count_t>(ChunkFrames)) EndOfInput();
  }
  return outCount_ > 0;
}

// The first channel of the next chunk into mono_; returns the frames read.
unsigned SoundReader::ReadFloat() {
  const sf_count_t n = sf_readf_float(file_, framesF_.data(), ChunkFrames);
  for (sf_count_t i = 0; i < n; ++i) mono_[i] = framesF_[i * channels_];
  if (n < static_cast<sf_count_t>(ChunkFrames)) EndOfInput();
  return static_cast<unsigned>(std::max<sf_count_t>(n, 0));
}

void SoundReader::EndOfInput() {
  inputDone_ = true;
  if (sf_error(file_) != SF_ERR_NO_ERROR) error_ = "cannot read " + name_ + ": " + sf_strerror(file_);
}

bool SoundReader::RefillResampled() {
  while (outCount_ == 0) {
    if (monoPos_ == monoCount_ && !inputDone_) {
      monoCount_ = ReadFloat();
      monoPos_ = 0;
      if (!error_.empty()) return false;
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
