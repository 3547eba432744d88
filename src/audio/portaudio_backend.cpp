// PortAudio streams behind WaveIn and WaveOut. The UI thread hands buffers to
// the audio callback through a lock-free single-producer ring; the callback
// fills or plays them in order and reports each finished one through the
// engine's notification; capture's takes the engine's short ready-queue lock
// (shared with the UI thread, never held around a device call).
#include "audio/portaudio_backend.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>
#include <fcntl.h>
#include <samplerate.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {
constexpr unsigned RingSize = 16;     // buffers a device holds at most; capture uses 8, playback 2
constexpr unsigned CallbacksPerSecond = 50;  // 20 ms of audio per callback, at either rate
constexpr auto RequestTimeout = std::chrono::seconds(1);  // many callback periods

// ALSA reports every device that fails to open, on standard error.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

enum Request : int { NoRequest, PauseRequest, ResetRequest };
}  // namespace

class PortAudioBackend::Stream : public WaveOut, public WaveIn {
 public:
  Stream(sem_t& wake, WaveNotify notify, bool input) : wake_(wake), notify_(notify), input_(input), running_(!input) {}
  ~Stream() override;
  bool Open(unsigned rate);  // false when the default device cannot be opened at any rate

  void Write(WaveBuffer& buffer) override { Queue(buffer); }
  void AddBuffer(WaveBuffer& buffer) override { Queue(buffer); }
  void Start() override { running_.store(true); }
  void Stop() override { Ask(PauseRequest); }
  void Reset() override { Ask(ResetRequest); }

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

  sem_t& wake_;
  const WaveNotify notify_;
  const bool input_;
  PaStream* stream_ = nullptr;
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
    // input has nothing worth waiting for.
    if (input_) Pa_AbortStream(stream_);
    else Pa_StopStream(stream_);
    Pa_CloseStream(stream_);
  }
  if (converter_) src_delete(converter_);
}

bool PortAudioBackend::Stream::Open(unsigned rate) {
  const PaDeviceIndex device = input_ ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
  if (device == paNoDevice) return false;
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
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
    if (!converter_) return false;
  }
  const auto frames = static_cast<unsigned long>(deviceRate / CallbacksPerSecond);
  if (Pa_OpenStream(&stream_, in, out, deviceRate, frames, paNoFlag, Callback, this) != paNoError) {
    stream_ = nullptr;
    return false;
  }
  // The stream runs until the device is closed; Start and Stop only gate
  // recording, so the callback is always there to serve a request.
  return Pa_StartStream(stream_) == paNoError;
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
    if (std::chrono::steady_clock::now() > deadline) {
      Pa_AbortStream(stream_);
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
  sem_post(&wake_);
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
  snd_lib_error_set_handler(IgnoreAlsaError);
  // Enumeration probes every host API; JACK's library prints a few lines for
  // each server it does not find. Standard error is closed for that time only.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDERR_FILENO);
  initialised_ = Pa_Initialize() == paNoError;
  if (saved >= 0) dup2(saved, STDERR_FILENO);
  for (int fd : {saved, null})
    if (fd >= 0) close(fd);
  sem_init(&wake_, 0, 0);
}

PortAudioBackend::~PortAudioBackend() {
  if (initialised_) Pa_Terminate();
  sem_destroy(&wake_);
}

std::unique_ptr<WaveOut> PortAudioBackend::OpenOutput(const WaveFormat& format, WaveNotify notify) {
  if (!initialised_ || format.Channels != 1 || format.BitsPerSample != 16) return nullptr;
  auto s = std::make_unique<Stream>(wake_, notify, false);
  if (!s->Open(format.SamplesPerSec)) return nullptr;
  return s;
}

std::unique_ptr<WaveIn> PortAudioBackend::OpenInput(const WaveFormat& format, WaveNotify notify) {
  if (!initialised_ || format.Channels != 1 || format.BitsPerSample != 16) return nullptr;
  auto s = std::make_unique<Stream>(wake_, notify, true);
  if (!s->Open(format.SamplesPerSec)) return nullptr;
  return s;
}

bool PortAudioBackend::WaitForNotification(std::chrono::steady_clock::time_point until) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
  const timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  // steady_clock is CLOCK_MONOTONIC. Reports that came together wake once.
  if (sem_clockwait(&wake_, CLOCK_MONOTONIC, &t) != 0) return false;
  while (sem_trywait(&wake_) == 0) {
  }
  return true;
}
