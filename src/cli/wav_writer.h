// A 16-bit mono WAV file written to a temporary name beside its destination
// and renamed into place only when complete, so a failed run leaves nothing
// half-written under the destination's name.
#pragma once
#include <cstdint>
#include <string>

struct sf_private_tag;

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();  // an uncommitted file is removed
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Returns an error message, empty on success.
  std::string Open(const std::string& path, unsigned rate);
  // Appends samples; a failed write is remembered and reported by Commit.
  void Write(const int16_t* samples, unsigned count);
  // Closes the file and moves it to its destination. Returns an error message.
  std::string Commit();

 private:
  void Discard();

  sf_private_tag* file_ = nullptr;
  std::string path_, temp_;
  bool failed_ = false;
};
