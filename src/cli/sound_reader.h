// SPDX-License-Identifier: GPL-3.0-or-later
// Any audio file libsndfile reads, streamed as 8000 samples/s 16-bit mono:
// 16-bit files at 8000 Hz sample for sample, other formats through float,
// other rates through libsamplerate (best quality); the first channel only.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;
struct SRC_STATE_tag;

class SoundReader {
 public:
  SoundReader() = default;
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  // "-" reads standard input. Returns an error message, empty on success.
  std::string Open(const std::string& path);
  // Up to `count` samples into out; fewer only at the end of the input or
  // after an error.
  unsigned Read(int16_t* out, unsigned count);
  // The read or conversion error met so far, or at the end of the input a
  // file that held less audio than its header announced; empty if none.
  const std::string& Error() const { return error_; }

 private:
  int OpenStandardInput();
  bool Refill();
  bool RefillResampled();
  unsigned ReadFloat();
  void EndOfInput();

  std::string name_;
  sf_private_tag* file_ = nullptr;
  int inputFd_ = -1;  // standard input as read, when it is
  SRC_STATE_tag* converter_ = nullptr;  // null at 8000 samples/s
  double ratio_ = 1;
  unsigned channels_ = 1;
  bool inputDone_ = false;
  int64_t announced_ = -1;  // frames the header announces, -1 when unknown
  bool lengthUnknown_ = false;  // a WAV's placeholder length: read to the end, which is no fault
  int64_t framesRead_ = 0;
  // Fixed-size chunks: memory stays flat however long the input.
  std::vector<int16_t> frames16_;  // interleaved, 8000 Hz 16-bit input; empty otherwise
  std::vector<float> framesF_;     // interleaved, other input
  std::vector<float> mono_, resampled_;
  unsigned monoPos_ = 0, monoCount_ = 0;
  std::vector<int16_t> out_;
  unsigned outPos_ = 0, outCount_ = 0;
  std::string error_;
  std::shared_ptr<std::atomic<int>> relayError_;  // errno of standard input's relay, 0 if none
};
