// SPDX-License-Identifier: GPL-3.0-or-later
// PortAudio streams behind WaveIn and WaveOut. The UI thread hands buffers to
// the audio callback through a lock-free single-producer ring; the callback
// fills or plays them in order and reports each finished one through the
// engine's notification; capture's takes the engine's short ready-queue lock
// (shared with the UI thread, never held around a device call).
#include "audio/portaudio_backend.h"

#include "audio/sound_system.h"

#include <portaudio.h>
#include <samplerate.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr unsigned RingSize = 16;     // buffers a device holds at most; capture uses 8, playback 2
constexpr unsigned CallbacksPerSecond = 50;  // 20 ms of audio per callback, at either rate
constexpr auto RequestTimeout = std::chrono::seconds(1);  // many callback periods
// A device that has not called back for this long has stopped: unplugged,
// or its sound server gone. Many callback periods, even on a busy machine.
constexpr auto CallbackDeadline = std::chrono::seconds(1);

int64_t Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// Debian's PortAudio 19.6 asserts (and aborts) in Pa_Terminate once a JACK
// server it was connected to has died. The process is ending then: an abort
// there ends PortAudio's clean-up instead of the program.
void TerminateWithoutAbort() {
  CallWithoutAbort([] { Pa_Terminate(); });
}

enum Request : int { NoRequest, PauseRequest, ResetRequest };

}  // namespace

class PortAudioBackend::Stream : public WaveOut, public WaveIn {
 public:
  Stream(WakeSignal& wake, std::atomic<bool>& lostSeen, WaveNotify notify, bool input)
      : wake_(wake), lostSeen_(lostSeen), notify_(notify), input_(input), running_(!input) {}
  ~Stream() override;
  // False when the device cannot be opened at any rate, the reason in `failure`.
  bool Open(int device, unsigned rate, std::string& failure);

  void Write(WaveBuffer& buffer) override { Queue(buffer); }
  void AddBuffer(WaveBuffer& buffer) override { Queue(buffer); }
  void Start() override { running_.store(true); }
  void Stop() override { Ask(PauseRequest); }
  void Reset() override { Ask(ResetRequest); }
  bool Lost() const override;
  std::string Name() const override { return name_; }

 private:
  static int Callback(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* self);
  static long PullForConverter(void* self, float** data);
  void Queue(WaveBuffer& buffer);
  void Ask(Request request);
  void Serve();   // carries out a pending request; callback side
  void Finish();  // the head buffer is done: takes it off the ring and reports it
  void Fill(const int16_t* samples, unsigned count);
  void Play(int16_t* samples, unsigned count);
  void MarkLost() const;

  WakeSignal& wake_;
  std::atomic<bool>& lostSeen_;
  const WaveNotify notify_;
  const bool input_;
  PaStream* stream_ = nullptr;
  std::string name_;  // "the device's name", quoted
  std::atomic<int64_t> lastCallback_{0};  // steady clock ticks; when the device last called back
  mutable std::atomic<bool> lost_{false};
  bool aborted_ = false;  // the stream stopped by us, its callback never to run again; UI side
  // Ring of handed-over buffers: slots [tail_, head_) are held by the device,
  // the one at tail_ in progress. head_ moves only on the UI thread, tail_ only
  // on the callback side, each published with release ordering.
  WaveBuffer* ring_[RingSize] = {};
  std::atomic<unsigned> head_{0}, tail_{0};
  unsigned position_ = 0;  // samples of the head buffer done, 0..Samples-1; callback side
  std::atomic<bool> running_;  // an input records only between Start and Stop
  std::atomic<int> request_{NoRequest};
  // Conversion between the engine's rate and the device's own, when they differ.
  SRC_STATE* converter_ = nullptr;
  double ratio_ = 1;             // converter output rate / input rate
  std::vector<float> floats_;    // converter side, sized at open
  std::vector<int16_t> samples_; // engine side, sized at open
};

PortAudioBackend::Stream::~Stream() {
  if (stream_) {
    // An output plays out what the callback already gave the device; an
    // input has nothing worth waiting for, nor has a device that is lost.
    if (!aborted_) {
      if (input_ || Lost()) Pa_AbortStream(stream_);
      else Pa_StopStream(stream_);
    }
    Pa_CloseStream(stream_);
  }
  if (converter_) src_delete(converter_);
}

bool PortAudioBackend::Stream::Open(int device, unsigned rate, std::string& failure) {
  if (device < 0) return false;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  name_ = std::string("\"") + info->name + "\"";
  PaStreamParameters p{};
  p.device = device;
  p.channelCount = 1;
  p.sampleFormat = paInt16;
  // The engine buffers 256 ms or more itself; a roomy device buffer only
  // guards against a busy machine.
  p.suggestedLatency = input_ ? info->defaultHighInputLatency : info->defaultHighOutputLatency;
  const PaStreamParameters* in = input_ ? &p : nullptr;
  const PaStreamParameters* out = input_ ? nullptr : &p;

  double deviceRate = rate;
  if (Pa_IsFormatSupported(in, out, deviceRate) != paFormatIsSupported) {
    deviceRate = info->defaultSampleRate;
    p.sampleFormat = paFloat32;
    int error = 0;
    if (input_) {
      // One callback's worth at the engine's rate, and room for the
      // converter's rounding.
      ratio_ = rate / deviceRate;
      converter_ = src_new(SRC_SINC_FASTEST, 1, &error);
      samples_.resize(rate / CallbacksPerSecond + 64);
    } else {
      // The converter pulls engine samples in 20 ms pieces.
      ratio_ = deviceRate / rate;
      converter_ = src_callback_new(PullForConverter, SRC_SINC_FASTEST, 1, &error, this);
      samples_.resize(rate / CallbacksPerSecond);
    }
    floats_.resize(samples_.size());
    if (!converter_) {
      failure = src_strerror(error);
      return false;
    }
  }
  const auto frames = static_cast<unsigned long>(deviceRate / CallbacksPerSecond);
  if (const PaError e = Pa_OpenStream(&stream_, in, out, deviceRate, frames, paNoFlag, Callback, this); e != paNoError) {
    stream_ = nullptr;
    failure = Pa_GetErrorText(e);
    return false;
  }
  // The stream runs until the device is closed; Start and Stop only gate
  // recording, so the callback is always there to serve a request.
  lastCallback_.store(Now());
  const PaError e = Pa_StartStream(stream_);
  if (e != paNoError) failure = Pa_GetErrorText(e);
  return e == paNoError;
}

bool PortAudioBackend::Stream::Lost() const {
  if (lost_.load()) return true;
  const auto silent = std::chrono::steady_clock::duration(Now() - lastCallback_.load());
  if (silent > CallbackDeadline || Pa_IsStreamActive(stream_) != 1) MarkLost();
  return lost_.load();
}

void PortAudioBackend::Stream::MarkLost() const {
  lost_.store(true);
  lostSeen_.store(true);
}

void PortAudioBackend::Stream::Queue(WaveBuffer& buffer) {
  const unsigned head = head_.load(std::memory_order_relaxed);
  const unsigned tail = tail_.load(std::memory_order_acquire);
  for (unsigned i = tail; i != head; ++i)
    if (ring_[i % RingSize] == &buffer) return;  // still held
  if (head - tail == RingSize) return;
  ring_[head % RingSize] = &buffer;
  head_.store(head + 1, std::memory_order_release);
}

// The callback carries the request out at its next period. A device that has
// stopped calling back (server gone, card unplugged) is aborted, after which
// the request is served here; nothing else can run the callback then.
void PortAudioBackend::Stream::Ask(Request request) {
  request_.store(request, std::memory_order_release);
  const auto deadline = std::chrono::steady_clock::now() + RequestTimeout;
  while (request_.load(std::memory_order_acquire) != NoRequest) {
    if (aborted_ || Lost() || std::chrono::steady_clock::now() > deadline) {
      MarkLost();
      if (!aborted_) Pa_AbortStream(stream_);
      aborted_ = true;
      Serve();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void PortAudioBackend::Stream::Serve() {
  const int request = request_.load(std::memory_order_acquire);
  if (request == NoRequest) return;
  if (request == ResetRequest) {
    while (tail_.load(std::memory_order_relaxed) != head_.load(std::memory_order_acquire)) Finish();
    running_.store(!input_);
    if (converter_) src_reset(converter_);
  } else {
    if (position_ > 0 && tail_.load(std::memory_order_relaxed) != head_.load(std::memory_order_acquire)) Finish();
    running_.store(false);
  }
  request_.store(NoRequest, std::memory_order_release);
}

void PortAudioBackend::Stream::Finish() {
  const unsigned tail = tail_.load(std::memory_order_relaxed);
  const unsigned user = ring_[tail % RingSize]->User;
  // Off the ring before the report: whoever hears of it may hand it over again.
  tail_.store(tail + 1, std::memory_order_release);
  position_ = 0;
  notify_(user);
  wake_.Post();
}

// Recorded samples go into the queued buffers in order; with none queued
// they are lost, as on any device that has no buffer to fill.
void PortAudioBackend::Stream::Fill(const int16_t* samples, unsigned count) {
  while (count > 0) {
    const unsigned tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return;
    WaveBuffer& b = *ring_[tail % RingSize];
    const unsigned n = std::min(count, b.Samples - position_);
    std::memcpy(b.Data + position_, samples, n * sizeof(int16_t));
    position_ += n;
    samples += n;
    count -= n;
    if (position_ == b.Samples) Finish();
  }
}

// The queued buffers play in order; with none queued the device plays silence.
void PortAudioBackend::Stream::Play(int16_t* samples, unsigned count) {
  while (count > 0) {
    const unsigned tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) {
      std::fill_n(samples, count, int16_t{0});
      return;
    }
    const WaveBuffer& b = *ring_[tail % RingSize];
    const unsigned n = std::min(count, b.Samples - position_);
    std::memcpy(samples, b.Data + position_, n * sizeof(int16_t));
    position_ += n;
    samples += n;
    count -= n;
    if (position_ == b.Samples) Finish();
  }
}

int PortAudioBackend::Stream::Callback(const void* in, void* out, unsigned long frames,
                                       const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
  Stream& s = *static_cast<Stream*>(self);
  s.lastCallback_.store(Now(), std::memory_order_relaxed);
  s.Serve();
  const auto n = static_cast<unsigned>(frames);
  if (s.input_) {
    if (!s.running_.load()) return paContinue;
    if (!s.converter_) {
      s.Fill(static_cast<const int16_t*>(in), n);
      return paContinue;
    }
    SRC_DATA d{};
    d.data_in = static_cast<const float*>(in);
    d.input_frames = n;
    d.data_out = s.floats_.data();
    d.output_frames = static_cast<long>(s.floats_.size());
    d.src_ratio = s.ratio_;
    src_process(s.converter_, &d);
    const auto made = static_cast<int>(d.output_frames_gen);
    src_float_to_short_array(s.floats_.data(), s.samples_.data(), made);
    s.Fill(s.samples_.data(), static_cast<unsigned>(made));
  } else if (!s.converter_) {
    s.Play(static_cast<int16_t*>(out), n);
  } else {
    float* o = static_cast<float*>(out);
    const long made = std::max(0L, src_callback_read(s.converter_, s.ratio_, n, o));
    std::fill(o + made, o + n, 0.0f);
  }
  return paContinue;
}

// The converter asks for engine-rate samples to make the device's.
long PortAudioBackend::Stream::PullForConverter(void* self, float** data) {
  Stream& s = *static_cast<Stream*>(self);
  const auto n = static_cast<int>(s.samples_.size());
  s.Play(s.samples_.data(), static_cast<unsigned>(n));
  src_short_to_float_array(s.samples_.data(), s.floats_.data(), n);
  *data = s.floats_.data();
  return n;
}

PortAudioBackend::PortAudioBackend() {
  QuietSoundLibrary();
  // Without a device of any kind PortAudio's scan of ALSA aborts: that is
  // no device, as a machine without a sound card has.
  if (!SoundSystemUsable()) return;
  // Enumeration probes every host API; JACK's library prints a few lines
  // for each server it does not find.
  QuietStandardError quiet;
  initialised_ = Pa_Initialize() == paNoError;
}

PortAudioBackend::~PortAudioBackend() {
  // After a lost device PortAudio's state is past trusting (its JACK client
  // may be talking to a dead server): the process's end frees what it holds.
  if (initialised_ && !lostSeen_.load()) TerminateWithoutAbort();
}

namespace {
std::unique_ptr<PortAudioBackend::Stream> OpenStream(bool initialised, WakeSignal& wake, std::atomic<bool>& lostSeen, int device,
                                                     const WaveFormat& format, WaveNotify notify, bool input,
                                                     std::string& failure) {
  failure.clear();
  if (!initialised) failure = "no sound system could be opened";
  else if (device < 0) failure = "no such device is present";
  if (!initialised || device < 0 || format.Channels != 1 || format.BitsPerSample != 16) return nullptr;
  auto s = std::make_unique<PortAudioBackend::Stream>(wake, lostSeen, notify, input);
  QuietStandardError quiet;
  if (!s->Open(device, format.SamplesPerSec, failure)) return nullptr;
  return s;
}

// ALSA devices by their stable name; another host API's by its name after the API's.
std::string StableName(PaDeviceIndex i) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
  const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
  if (api->type == paALSA) return StableAlsaName(info->name, SoundCardId);
  return std::string(api->name) + ": " + info->name;
}
}  // namespace

std::string StableAlsaName(const std::string& name, const std::function<std::string(int card)>& cardId) {
  const auto open = name.rfind(" (hw:");
  int card = -1, device = -1;
  char close = 0;
  if (open == std::string::npos || name.back() != ')' ||
      std::sscanf(name.c_str() + open, " (hw:%d,%d%c", &card, &device, &close) != 3 || close != ')')
    return name;
  const std::string id = cardId(card);
  if (id.empty()) return name;
  return "hw:CARD=" + id + ",DEV=" + std::to_string(device);
}

std::unique_ptr<WaveOut> PortAudioBackend::OpenOutput(const WaveFormat& format, WaveNotify notify) {
  return OpenStream(initialised_, wake_, lostSeen_, initialised_ ? Pa_GetDefaultOutputDevice() : -1, format, notify, false, failure_);
}

std::unique_ptr<WaveIn> PortAudioBackend::OpenInput(const WaveFormat& format, WaveNotify notify) {
  return OpenStream(initialised_, wake_, lostSeen_, initialised_ ? Pa_GetDefaultInputDevice() : -1, format, notify, true, failure_);
}

std::unique_ptr<WaveOut> PortAudioBackend::OpenNamedOutput(const std::string& name, const WaveFormat& format,
                                                           WaveNotify notify) {
  return OpenStream(initialised_, wake_, lostSeen_, Find(name, false), format, notify, false, failure_);
}

std::unique_ptr<WaveIn> PortAudioBackend::OpenNamedInput(const std::string& name, const WaveFormat& format,
                                                         WaveNotify notify) {
  return OpenStream(initialised_, wake_, lostSeen_, Find(name, true), format, notify, true, failure_);
}

// PortAudio's list is the one made at initialisation: a card plugged in later
// is seen by the next program run.
int PortAudioBackend::Find(const std::string& name, bool input) const {
  if (!initialised_) return -1;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if ((input ? info->maxInputChannels : info->maxOutputChannels) > 0 && StableName(i) == name) return i;
  }
  return -1;
}

std::vector<AudioDeviceName> PortAudioBackend::ListDevices() {
  std::vector<AudioDeviceName> list;
  if (!initialised_) return list;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    AudioDeviceName d{StableName(i), info->name, info->maxInputChannels > 0, info->maxOutputChannels > 0};
    if (d.Name == "default") list.insert(list.begin(), d);
    else list.push_back(d);
  }
  return list;
}

bool PortAudioBackend::WaitForNotification(std::chrono::steady_clock::time_point until) {
  return wake_.WaitUntil(until);
}
