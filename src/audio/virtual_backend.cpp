// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual devices and their hand-stepped clock.
#include "audio/virtual_backend.h"

#include <algorithm>
#include <cstring>

// Simulates sound devices whose time passes only in Advance, which hands each registered device
// the same number of samples. A device enters devices_ when constructed and leaves it when
// destroyed, while its ring of buffer pointers moves from Queue through Advance to FinishHead,
// which notifies the owner of the buffer. The backend keeps plain pointers, since the caller owns
// the devices.
VirtualAudio::VirtualAudio() = default;
VirtualAudio::~VirtualAudio() {
  // A null owner tells the device's destructor that there is no list left to leave.
  for (Device* d : devices_) d->owner_ = nullptr;
}

std::unique_ptr<WaveOut> VirtualAudio::OpenOutput(const WaveFormat& format, WaveNotify notify) {
  if (FailOutput) return nullptr;
  LastFormat = format;
  LastName.clear();
  ++OutputsOpened;
  return std::make_unique<Device>(*this, notify, true);
}

std::unique_ptr<WaveIn> VirtualAudio::OpenInput(const WaveFormat& format, WaveNotify notify) {
  if (FailInput) return nullptr;
  LastFormat = format;
  LastName.clear();
  ++InputsOpened;
  return std::make_unique<Device>(*this, notify, false);
}

std::vector<AudioDeviceName> VirtualAudio::ListDevices() {
  std::vector<AudioDeviceName> list{{"default", "Default", true, true}};
  for (const std::string& n : DeviceNames) list.push_back({n, n, true, true});
  return list;
}

std::unique_ptr<WaveOut> VirtualAudio::OpenNamedOutput(const std::string& name, const WaveFormat& format,
                                                       WaveNotify notify) {
  if (std::find(DeviceNames.begin(), DeviceNames.end(), name) == DeviceNames.end()) return nullptr;
  auto d = OpenOutput(format, notify);
  // Set after OpenOutput, which clears LastName for the default device.
  if (d) LastName = name;
  return d;
}

std::unique_ptr<WaveIn> VirtualAudio::OpenNamedInput(const std::string& name, const WaveFormat& format,
                                                     WaveNotify notify) {
  if (std::find(DeviceNames.begin(), DeviceNames.end(), name) == DeviceNames.end()) return nullptr;
  auto d = OpenInput(format, notify);
  if (d) LastName = name;
  return d;
}

void VirtualAudio::Advance(unsigned samples) {
  // Notifications run inside this loop, so they must not open or close a device: that would change
  // devices_ during the iteration.
  for (Device* d : devices_) d->Advance(samples);
}

void VirtualAudio::LoseDevices() {
  for (Device* d : devices_) d->lost_ = true;
}

// An output plays as soon as it has a buffer; an input waits for Start.
VirtualAudio::Device::Device(VirtualAudio& owner, WaveNotify notify, bool output)
    : owner_(&owner), notify_(notify), output_(output), running_(output) {
  owner_->devices_.push_back(this);
}

VirtualAudio::Device::~Device() {
  if (!owner_) return;
  auto& d = owner_->devices_;
  d.erase(std::remove(d.begin(), d.end(), this), d.end());
}

// A buffer already in the ring, or a ninth one when the ring is full, is ignored without a
// notification.
void VirtualAudio::Device::Queue(WaveBuffer& buffer) {
  for (unsigned i = 0; i < count_; ++i)
    if (queue_[(head_ + i) % queue_.size()] == &buffer) return;  // already held
  if (count_ == queue_.size()) return;
  // Wraps round the ring: with head_ 6 and count_ 3 the new buffer goes into slot 1.
  queue_[(head_ + count_) % queue_.size()] = &buffer;
  ++count_;
}

// Needs count_ above zero. The slot is released before the notification, so the callback can queue
// the same buffer again without it being taken for a duplicate.
void VirtualAudio::Device::FinishHead() {
  WaveBuffer* b = queue_[head_];
  head_ = (head_ + 1) % queue_.size();
  --count_;
  position_ = 0;
  if (notify_ && !lost_) notify_(b->User);
}

void VirtualAudio::Device::Stop() {
  running_ = false;
  // A partly filled buffer is reported; one with no samples yet stays queued for the next Start.
  if (!output_ && count_ > 0 && position_ > 0) FinishHead();
}

void VirtualAudio::Device::Reset() {
  running_ = output_;
  while (count_ > 0) FinishHead();
}

void VirtualAudio::Device::Advance(unsigned samples) {
  // Tested again on each turn because a notification from FinishHead may stop the device or queue
  // more.
  while (running_ && !lost_ && samples > 0 && count_ > 0) {
    WaveBuffer* b = queue_[head_];
    // With 48 samples left in the head buffer, a step of 100 finishes it and carries 52 into the
    // next one. A buffer of length zero finishes at once.
    unsigned n = std::min(samples, b->Samples - position_);
    if (output_) {
      if (owner_->PlaybackSink) owner_->PlaybackSink(b->Data + position_, n);
    } else if (owner_->CaptureSource) {
      owner_->CaptureSource(b->Data + position_, n);
    } else {
      std::memset(b->Data + position_, 0, n * sizeof(int16_t));
    }
    position_ += n;
    samples -= n;
    if (position_ == b->Samples) FinishHead();
  }
}
