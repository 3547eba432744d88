// SPDX-License-Identifier: GPL-3.0-or-later
// A 16-bit mono WAV file put in place through OutputFile only when complete,
// so a failed run leaves nothing half-written under the destination's name.
#pragma once
#include <cstdint>
#include <string>

#include "cli/output_file.h"

struct sf_private_tag;

class WavWriter {
 public:
  // The samples a WAV file holds at most: its data size is a 32-bit count of
  // bytes, and the RIFF size above it adds the 36 bytes of the header.
  static constexpr uint64_t MaxSamples = (0xFFFFFFFFull - 36) / 2;

  WavWriter() = default;
  ~WavWriter();  // an uncommitted file is removed
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Returns an error message, empty on success.
  std::string Open(const std::string& path, unsigned rate);
  // Appends samples; a failed write, or one past MaxSamples, is remembered
  // and reported by Commit.
  void Write(const int16_t* samples, unsigned count);
  // Whether a write failed: nothing more will reach the file.
  bool Failed() const { return failed_; }
  // Closes the file and moves it to its destination. Returns an error message.
  std::string Commit();

  // libsndfile's I/O goes through here, so that a failure keeps its reason.
  struct Io {
    int fd = -1;
    int error = 0;  // errno of the first failed call, 0 if none
  };

 private:
  OutputFile out_;
  Io io_;
  sf_private_tag* file_ = nullptr;
  uint64_t written_ = 0;  // samples
  bool failed_ = false;
};
