// WAV output through libsndfile.
#include "cli/wav_writer.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

WavWriter::~WavWriter() { Discard(); }

std::string WavWriter::Open(const std::string& path, unsigned rate) {
  path_ = path;
  std::vector<char> name(path.begin(), path.end());
  const char suffix[] = ".partXXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  const int fd = mkstemp(name.data());
  if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
  temp_ = name.data();
  // mkstemp creates the file private; give it the mode a plain create would.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!file_) {
    const std::string why = sf_strerror(nullptr);
    Discard();
    return "cannot write " + path + ": " + why;
  }
  return {};
}

void WavWriter::Write(const int16_t* samples, unsigned count) {
  if (file_ && !failed_ && sf_write_short(file_, samples, count) != static_cast<sf_count_t>(count)) failed_ = true;
}

std::string WavWriter::Commit() {
  if (!file_) return "cannot write " + path_;
  const bool closed = sf_close(file_) == 0;
  file_ = nullptr;
  if (failed_ || !closed) {
    Discard();
    return "cannot write " + path_ + ": write failed";
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    Discard();
    return "cannot write " + path_ + ": " + why;
  }
  temp_.clear();
  return {};
}

void WavWriter::Discard() {
  if (file_) sf_close(file_);
  file_ = nullptr;
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}
