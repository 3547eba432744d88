// Speed profiles, windows and the frequency plan. Every value is evaluated in
// double and rounded once to float when stored; 6.2831852 stands for 2 pi.
#include "modem/speed.h"

#include <cmath>
#include <cstring>

#include "audio/capture.h"
#include "modem/modem_state.h"
#include "rx/sync.h"
#include "rx/tones.h"
#include "tx/cw_id.h"
#include "tx/synthesis.h"
#include "ui/form.h"
#include "ui/toggles.h"

namespace {
constexpr double TwoPi = 6.2831852;

// One raised-cosine cycle over `period` samples, evaluated at k.
float RaisedCosine(unsigned k, unsigned period) {
  return static_cast<float>((1.0 - std::cos(k * TwoPi / period)) * 0.5);
}
}  // namespace

void BuildCwRamp() {
  for (unsigned i = 0; i < 100; ++i)
    ModemState.CwRamp[i] = static_cast<float>((1.0 - std::cos((i + 1) * TwoPi * 0.005)) * 0.5);
}

void BuildShapeWindow() {
  ModemStateRecord& m = ModemState;
  const unsigned n = m.SymbolLen;
  if (m.SpeedFactor == 4) {
    for (unsigned k = 0; k < n; ++k) m.ShapeWindow[k] = RaisedCosine(k, n);
    return;
  }
  // Rise and fall of one cycle of 2P samples; the falling half is copied to
  // the end of the symbol, and the middle two thirds are flat at 1. The small
  // steps where the flat top meets the ramps belong to the envelope.
  const unsigned p = n / 5;
  for (unsigned k = 0; k <= 2 * p; ++k) m.ShapeWindow[k] = RaisedCosine(k, 2 * p);
  for (unsigned k = p; k <= 2 * p; ++k) m.ShapeWindow[3 * n / 5 + k] = RaisedCosine(k, 2 * p);
  for (unsigned k = n / 6; k <= 5 * n / 6; ++k) m.ShapeWindow[k] = 1.0f;
}

void BuildToneWindow() {
  for (unsigned k = 0; k < ModemState.HalfLen; ++k)
    ModemState.ToneWindow[k] = static_cast<float>(3.0 * ModemState.ShapeWindow[2 * k]);
}

void BuildInputWindow() {
  ModemStateRecord& m = ModemState;
  const unsigned n = m.SymbolLen, h = m.HalfLen, q = n / 4;
  const double scale = 1.0 / 32768;  // 16-bit samples to -1..1
  auto w = [&](unsigned k) { return static_cast<float>((1.0 - std::cos(k * TwoPi / h)) * 0.5 * scale); };
  for (unsigned j = 0; j + 2 <= q; ++j) m.InputWindow[j] = w(j + 1);
  for (unsigned j = q - 1; j <= 3 * q - 2; ++j) m.InputWindow[j] = static_cast<float>(scale);
  for (unsigned j = 3 * q - 1; j < n; ++j) m.InputWindow[j] = w(j + 1 - h);
}

void ApplyWaterfallGain() {
  static const float Gains[5] = {0.5f, 1.0f, 10.0f, 20.0f, 40.0f};
  int position = Ui.TrackBar1->Position();
  if (position >= 1 && position <= 5) ModemState.WaterfallGain = Gains[position - 1];
}

void ApplySpeed() {
  ModemStateRecord& m = ModemState;
  if (m.CaptureRunning) PauseCapture();  // the device keeps its buffers
  const SpeedProfile& p = SpeedProfiles[Ui.RadioGroup3->ItemIndex()];
  m.SymbolLen = p.SymbolLen;
  m.SyncOffset = p.SyncOffset;
  m.SpeedFactor = p.SpeedFactor;
  m.PairRatio = p.PairRatio;
  m.SyncScale = p.SyncScale;
  m.BlocksPerSymbol = p.BlocksPerSymbol;
  std::memcpy(m.ToneOffsets, p.ToneOffsets, sizeof m.ToneOffsets);
  m.HalfLen = m.SymbolLen / 2;
  EmptyReadyQueue();
  m.ToneScale = p.ToneScale;
  m.BlocksIn = 0;
  m.BlocksUsed = 0;
  m.AfcOn = true;
  m.AutoSyncOn = true;
  m.RxChar[1] = 0;
  m.Transmitting = false;
  m.SampleRate = 8000;
  m.NyquistHz = 2000;
  ClearSyncDisplay();
  ClearToneDisplay();
  ApplyWaterfallGain();

  const int w = Ui.Image1->Width(), h = Ui.Image1->Height();
  m.WaterfallSourceRect = {0, 1, w, h};
  m.WaterfallDestRect = {0, 0, w, h - 1};
  for (uint32_t i = 0; i < 256; ++i) m.GreyPalette[i] = i + 256 * i + 65536 * i;

  BuildCwRamp();
  BuildShapeWindow();
  BuildToneWindow();
  BuildInputWindow();

  if (m.FirstStart) {
    SetCentreFrequency(1000);
    m.FirstStart = false;
  } else {
    SetCentreFrequency(m.CentreFreq);
  }
  BuildTestWaves();

  m.TuneOn = false;
  m.OutIndex = 0;
  m.AudioArrived = false;
  m.OutDone[0] = false;
  m.OutDone[1] = false;

  Ui.Button1->SetEnabled(true);
  Ui.Button3->SetEnabled(false);
  Ui.Button9->SetEnabled(false);
  SetActiveControl(*Ui.Memo4);
  m.PrintOn = true;
  ShowSwitchStates();  // the toggles and indicators say what is now in force
  if (m.CaptureRunning) {
    QueueCaptureBuffers();  // every buffer back in circulation
    ResumeCapture();
  }
}

void StartModem() {
  ModemState.ShiftPending = false;
  ModemState.FirstStart = true;
  ModemState.CaptureRunning = false;
  ApplySpeed();
}

void SetCentreFrequency(unsigned f) {
  ModemStateRecord& m = ModemState;
  m.CentreFreq = f;
  const int32_t d = m.SpeedFactor == 4 ? 72 : 36;
  m.LowEdgeFreq = static_cast<int32_t>(f) - d;
  m.HighEdgeFreq = static_cast<int32_t>(f) + d;

  // Twice the edge's bin position, as an index into the 1-based interleaved
  // spectrum: the low index lands on a real part (odd), the high one on an
  // imaginary part (even), so each kept range is whole bins.
  uint32_t t = static_cast<uint32_t>(m.LowEdgeFreq) * m.SymbolLen;
  m.BandLoIndex = t / m.NyquistHz;
  if (m.BandLoIndex % 2 == 0) m.BandLoIndex -= 1;
  m.HalfBandLoIndex = (t / 2) / m.NyquistHz;
  if (m.HalfBandLoIndex % 2 == 0) m.HalfBandLoIndex -= 1;
  t = static_cast<uint32_t>(m.HighEdgeFreq) * m.SymbolLen;
  m.BandHiIndex = t / m.NyquistHz;
  if (m.BandHiIndex % 2 == 1) m.BandHiIndex += 1;
  m.HalfBandHiIndex = (t / 2) / m.NyquistHz;
  if (m.HalfBandHiIndex % 2 == 1) m.HalfBandHiIndex += 1;

  // Columns of the 320-pixel strip, 800..1111 Hz. Below 800 Hz the unsigned
  // difference wraps and the column lands far off the strip: not drawn.
  auto column = [](int32_t hz) { return (static_cast<uint32_t>(hz) - 800u) * 320u / 311u; };
  m.LowEdgeX = column(m.LowEdgeFreq);
  m.HighEdgeX = column(m.HighEdgeFreq);
  m.CentreX = column(static_cast<int32_t>(m.CentreFreq));

  BuildSymbolWave(0);
  MakeCwId(static_cast<float>(m.CentreFreq));
  m.TunePhaseStep = static_cast<float>(m.CentreFreq * TwoPi * 1.25e-4);
}
