// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver as an object: its state, its work arrays and what it draws on
// and writes to. One run per symbol: decimation, the windowed transform, the
// waterfall line, the band-pass into History, then symbol timing and tone
// decoding. Several receivers can run on the same audio; each owns all of
// its state and allocates nothing per run. Its speed comes as a setup with
// every call; the waterfall's gain and palette are the station's.
#pragma once
#include <cstdint>

#include "modem/modem_state.h"
#include "modem/speed_setup.h"
#include "ui/canvas.h"
#include "ui/text_box.h"

// Where a receiver's run shows itself; any may be null (not shown).
struct ReceiverOutputs {
  Canvas* Waterfall = nullptr;  // 320 x 20, the newest line at the bottom
  // The station's record, whose WaterfallGain and GreyPalette shade the
  // waterfall; no line is drawn without it.
  const ModemStateRecord* Shading = nullptr;
  Canvas* Sync = nullptr;       // 128 x 64
  Canvas* Tones = nullptr;      // 80 x 64
  TextBox* Main = nullptr;      // main alphabet
  TextBox* Alt = nullptr;       // alternative alphabet
};

// The squelch (rx/squelch.h): a gate between a symbol's decision and the
// panes. All zero: off, and the described output untouched.
struct SquelchState {
  bool On;
  int Level;           // dB, SquelchMinLevel..SquelchMaxLevel while On
  bool Open;           // between an over's start and end (always false while off)
  bool LastConfident;  // closed: the last symbol's margin reached Level
  bool Faltered;       // open: the last symbol fell below what holds the over
  bool AfterIdle;      // open: the last symbol was the idle tone, and held
  float OverMargin;    // dB, open: the running mean margin of the over's pairs; 0 before its first
};

class ReceiveSink;

// What one run decided, for a caller that watches every symbol.
struct RunResult {
  bool Decided;      // false for an all-zero symbol (no tone above 0)
  int32_t Tones[2];  // the pair a <= b, tone numbers 1..9; 0 0 when not decided
  float ToneMax[9];  // peak magnitude of tone t + 1
};

struct Receiver {
  // Switches.
  bool AfcOn;
  bool AutoSyncOn;
  bool PrintOn;

  // Symbol timing and decoding.
  unsigned SyncOffset;  // 4000 Hz samples into History
  float SyncRing[4];
  unsigned SyncRingIndex;
  int32_t AfcCount;
  bool ShiftPending;
  char RxChar[2];

  // Frequency plan of this receiver's centre.
  unsigned CentreFreq;  // Hz, tone 5
  int32_t LowEdgeFreq;  // Hz
  int32_t HighEdgeFreq;
  unsigned BandLoIndex;  // odd, 1-based interleaved entries
  unsigned BandHiIndex;  // even
  unsigned HalfBandLoIndex;
  unsigned HalfBandHiIndex;
  unsigned LowEdgeX, HighEdgeX, CentreX;  // waterfall columns
  WaveRect WaterfallSourceRect;           // all rows but the oldest
  WaveRect WaterfallDestRect;             // one row up

  // Work arrays.
  int16_t RxSamples[MaxSymbolLen];         // last SymbolLen samples at 4000/s, oldest first
  float RxSpectrum[2 * MaxSymbolLen + 1];  // 1-based interleaved, N = SymbolLen
  float BandSlice[MaxSymbolLen / 2];       // newest filtered half-window, normalised
  float History[MaxSymbolLen];             // band-passed signal at 4000/s, two symbols, newest last
  float ToneSpectrum[2 * 4096 + 1];        // 1-based interleaved, N = 4096 (2048 at speed 4)
  float ToneMags[90];                      // bin magnitudes across the tone band, 74 or 75 in use
  float ToneMax[9];                        // peak magnitude of tone t + 1
  uint32_t ToneBin[9];                     // ToneMags position of that peak; kept when a range is all zero
  int32_t RxTones[2];                      // the last decided pair a <= b; 0 0 for an all-zero symbol
  unsigned Runs;                           // since its speed was set; the first two hear the old speed

  ReceiverOutputs Out;
  // The AFC's centre change. Unset, the receiver moves only its own plan;
  // the station's receiver moves the whole station (transmitter included).
  void (*MoveCentre)(Receiver& r, const SpeedSetup& s, unsigned f) = nullptr;
  RunResult Last;  // of the latest run
  SquelchState Squelch;
  // Told of each character written into the main pane and of the squelch
  // closing (the receive log); unset, nobody is.
  ReceiveSink* Sink = nullptr;
};

// Sets the outputs and the waterfall's scroll from its size.
void SetReceiverOutputs(Receiver& r, const ReceiverOutputs& out);
// Every field and work array back to zero, as before a first run (the
// switches and the squelch off); the outputs, the scroll, MoveCentre and
// Sink are kept.
void ResetReceiver(Receiver& r);
// The band edges and indices and the marker columns of centre f Hz at speed
// s. f must keep the band inside 0..2000 Hz.
void SetReceiverCentre(Receiver& r, const SpeedSetup& s, unsigned f);

// The first half of a run: waterfall scroll and line, RxSamples, band-pass, History.
void AnalyseFrame(Receiver& r, const SpeedSetup& s, const int16_t* source);
