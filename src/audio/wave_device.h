// SPDX-License-Identifier: GPL-3.0-or-later
// Our audio device contract: list the devices by stable name, open the
// default or a named input or output at a format, hand over buffers, start,
// stop (pause), reset, close (destroy). Each finished buffer is reported
// once, with its user number, on the device's own thread. A device that
// stops calling back is reported lost, not waited on. That is all the
// capture and playback logic rely on.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct WaveFormat {
  unsigned SamplesPerSec = 8000;
  unsigned Channels = 1;
  unsigned BitsPerSample = 16;
};

struct WaveBuffer {
  int16_t* Data = nullptr;
  unsigned Samples = 0;  // length
  unsigned User = 0;     // buffer number, given back in the notification
};

// Called once per finished buffer, off the UI thread on real devices.
using WaveNotify = void (*)(unsigned user);

class WaveOut {
 public:
  virtual ~WaveOut() = default;  // closes the device
  // Queues a buffer; buffers play in the order written, without gaps while
  // another is queued. The buffer must stay valid until it is reported.
  virtual void Write(WaveBuffer& buffer) = 0;
  // Stops at once; every queued buffer is reported finished.
  virtual void Reset() = 0;
  // True once the device has stopped taking audio (unplugged, its server
  // gone): no buffer finished within a second, or the system ended the
  // stream. Answers at once; a lost device only waits to be closed.
  virtual bool Lost() const = 0;
  // The device as the operator knows it, for messages.
  virtual std::string Name() const = 0;
};

class WaveIn {
 public:
  virtual ~WaveIn() = default;  // closes the device
  // Queues a buffer to be filled; one the device still holds is not queued twice.
  virtual void AddBuffer(WaveBuffer& buffer) = 0;
  virtual void Start() = 0;
  // Pauses: the buffer in progress is reported, the others stay queued.
  virtual void Stop() = 0;
  // Stops and reports every queued buffer.
  virtual void Reset() = 0;
  // As WaveOut's: the device has stopped delivering audio.
  virtual bool Lost() const = 0;
  virtual std::string Name() const = 0;
};

// A device as the operator chooses it: Name stays the same across re-plugging
// and re-ordering of cards; Description is what the system calls it.
struct AudioDeviceName {
  std::string Name, Description;
  bool Input = false, Output = false;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  // The default device at the format, or null when it cannot be opened.
  virtual std::unique_ptr<WaveOut> OpenOutput(const WaveFormat& format, WaveNotify notify) = 0;
  virtual std::unique_ptr<WaveIn> OpenInput(const WaveFormat& format, WaveNotify notify) = 0;
  // Every device the system offers now, defaults first.
  virtual std::vector<AudioDeviceName> ListDevices() = 0;
  // The device of that stable name, or null when it is absent or cannot be
  // opened; never another device in its place.
  virtual std::unique_ptr<WaveOut> OpenNamedOutput(const std::string& name, const WaveFormat& format,
                                                   WaveNotify notify) = 0;
  virtual std::unique_ptr<WaveIn> OpenNamedInput(const std::string& name, const WaveFormat& format,
                                                 WaveNotify notify) = 0;
  // Why the last open that failed did, in the system's words; "" when it
  // gave no reason.
  virtual std::string OpenFailure() const { return ""; }
};

// The backend the engine opens devices on; none means every open fails.
AudioBackend* CurrentAudioBackend();
AudioBackend* SetAudioBackend(AudioBackend* backend);  // returns the previous one

// The devices the engine opens: stable names, empty for the system default.
extern std::string ChosenInputDevice, ChosenOutputDevice;
// The chosen device on the backend in force; null when none can be opened.
std::unique_ptr<WaveIn> OpenChosenInput(const WaveFormat& format, WaveNotify notify);
std::unique_ptr<WaveOut> OpenChosenOutput(const WaveFormat& format, WaveNotify notify);
// The warning for a device that cannot be opened: `what` ("Cannot Open Audio
// Input Device"), with the chosen device's name on a second line.
std::string CannotOpenText(const char* what, const std::string& chosen);
