// SPDX-License-Identifier: GPL-3.0-or-later
// Audio devices without a sound card: a playback device that hands what it
// plays to a sink, a capture device that records from a sample source, and a
// clock that the caller steps by hand. Notifications run on the caller's
// thread, inside Advance.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "audio/wave_device.h"

class VirtualAudio : public AudioBackend {
 public:
  using Sink = std::function<void(const int16_t* samples, unsigned count)>;
  using Source = std::function<void(int16_t* samples, unsigned count)>;  // fills all count

  VirtualAudio();
  ~VirtualAudio() override;
  VirtualAudio(const VirtualAudio&) = delete;
  VirtualAudio& operator=(const VirtualAudio&) = delete;

  std::unique_ptr<WaveOut> OpenOutput(const WaveFormat& format, WaveNotify notify) override;
  std::unique_ptr<WaveIn> OpenInput(const WaveFormat& format, WaveNotify notify) override;
  std::vector<AudioDeviceName> ListDevices() override;
  std::unique_ptr<WaveOut> OpenNamedOutput(const std::string& name, const WaveFormat& format,
                                           WaveNotify notify) override;
  std::unique_ptr<WaveIn> OpenNamedInput(const std::string& name, const WaveFormat& format,
                                         WaveNotify notify) override;

  // Lets `samples` sample times pass: open outputs play, open inputs record.
  void Advance(unsigned samples);
  // Every open device stops for good, as an unplugged card does: nothing
  // more is played, recorded or reported, and each says it is lost.
  void LoseDevices();

  Sink PlaybackSink;        // receives every sample played, in order
  Source CaptureSource;     // silence when unset
  bool FailOutput = false;  // the next opens fail, as an absent device would
  bool FailInput = false;
  std::vector<std::string> DeviceNames;  // named devices present, each both ways, besides the default
  unsigned OutputsOpened = 0, InputsOpened = 0;  // successful opens so far
  std::string LastName;                          // of the last device opened, "" for the default
  WaveFormat LastFormat;

  class Device;

 private:
  std::vector<Device*> devices_;
  friend class Device;
};

// Up to 8 queued buffers, played or filled strictly in order. A device that
// outlives its backend (a program ending with capture open) is detached and
// only waits to be closed.
class VirtualAudio::Device : public WaveOut, public WaveIn {
 public:
  Device(VirtualAudio& owner, WaveNotify notify, bool output);
  ~Device() override;
  void Write(WaveBuffer& buffer) override { Queue(buffer); }
  void AddBuffer(WaveBuffer& buffer) override { Queue(buffer); }
  void Start() override { running_ = true; }
  void Stop() override;
  void Reset() override;
  void Advance(unsigned samples);
  bool Lost() const override { return lost_; }
  std::string Name() const override { return output_ ? "virtual output" : "virtual input"; }
  bool Running() const { return running_; }

 private:
  friend class VirtualAudio;
  void Queue(WaveBuffer& buffer);
  void FinishHead();

  VirtualAudio* owner_;  // null once the backend is gone
  WaveNotify notify_;
  bool output_;
  bool running_;
  bool lost_ = false;
  std::array<WaveBuffer*, 8> queue_{};
  unsigned head_ = 0, count_ = 0, position_ = 0;
};
