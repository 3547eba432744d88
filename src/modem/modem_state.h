// SPDX-License-Identifier: GPL-3.0-or-later
// The record of state the station's parts share (the Station owns it and
// hands it to capture, playback, transmitter and PTT), and the large static
// sample arrays. Everything is zero before start-up.
#pragma once
#include <atomic>
#include <cstdint>

#include "modem/speed_setup.h"

// A flag that the audio thread and the UI thread share. Copyable so that the
// whole record can be reset by assignment; a copy is not itself atomic, which
// is fine because the record is only reset while no device is open.
class AtomicFlag {
 public:
  AtomicFlag() = default;
  AtomicFlag(const AtomicFlag& o) : v_(o.v_.load()) {}
  AtomicFlag& operator=(const AtomicFlag& o) {
    v_.store(o.v_.load());
    return *this;
  }
  AtomicFlag& operator=(bool b) {
    v_.store(b);
    return *this;
  }
  operator bool() const { return v_.load(); }

 private:
  std::atomic<bool> v_{false};
};

constexpr unsigned CaptureBlockLen = 2048;  // samples per capture buffer
constexpr unsigned CaptureBufferCount = 8;
constexpr unsigned CwIdCapacity = 128000;  // samples, 16 s
constexpr unsigned CallSignMax = 14;       // characters
// The call texts hold four (CQ) or two (QRZ) call signs of CallSignMax whole:
// "  CQ CQ CQ CQ CQ DE " + 4 calls + " AR PSE KKKKK" with their separators,
// and the start-up QRZ form, one character longer than the Set Up one.
constexpr unsigned CqTextMax = 38 + 4 * CallSignMax;   // characters
constexpr unsigned QrzTextMax = 24 + 2 * CallSignMax;  // characters

struct ModemStateRecord {
  unsigned SampleRate;

  // Frequency plan of the station (transmitter and its receiver).
  unsigned CentreFreq;  // Hz, tone 5
  float TunePhaseStep;  // radians per sample

  // Tables the same at every speed.
  float CwRamp[100];
  uint32_t GreyPalette[256];  // 0x00BBGGRR colour values

  // Capture.
  unsigned BlocksIn;
  unsigned ReadyQueue[CaptureBufferCount];  // buffer number + 1, arrival order, 0 = empty
  unsigned ReadyCount;
  AtomicFlag AudioArrived;
  bool CaptureRunning;

  // Shared receiver settings.
  bool TestOn;
  unsigned TestPos;
  float WaterfallGain;

  // Transmitter.
  AtomicFlag Transmitting;
  bool TuneOn;
  float TuneSampleCount;
  bool CwIdOn;
  AtomicFlag OutDone[2];
  unsigned CwIdBlocks;
  unsigned CwIdRunBlocks;
  unsigned CwIdSent;
  bool CwIdStale;                 // CwIdSamples not yet rendered for CwIdFreq and CwIdCall
  float CwIdFreq;                 // Hz
  char CwIdCall[CallSignMax + 1];  // the call sign when the centre last changed

  // Station settings and port.
  char MyCall[CallSignMax + 1];
  char PttPort[5];
  char PttDelay[5];
  char CqText[CqTextMax + 1];
  char QrzText[QrzTextMax + 1];
  bool ComOpen;

  bool FirstStart;
};

// The receiver's test signal, rows by pair index, 8192 samples apart, and
// the Morse identification's samples. Rendered tables, about 1 MB, kept out
// of the record so that a record is small and reset by assignment.
extern int16_t TestWaves[45][MaxSymbolLen];
extern int16_t CwIdSamples[CwIdCapacity];

// Both arrays back to zero, as in a program that has not started.
void ClearSampleArrays();
