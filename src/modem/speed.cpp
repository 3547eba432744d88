// Speed profiles, windows and the frequency plan. Every value is evaluated in
// double and rounded once to float when stored; 6.2831852 stands for 2 pi.
#include "modem/speed.h"

#include <cmath>
#include <cstring>

#include "modem/modem_state.h"
#include "modem/tables.h"

namespace {
constexpr double TwoPi = 6.2831852;

// One raised-cosine cycle over `period` samples, evaluated at k.
float RaisedCosine(unsigned k, unsigned period) {
  return static_cast<float>((1.0 - std::cos(k * TwoPi / period)) * 0.5);
}
}  // namespace

const SpeedProfile SpeedProfiles[SpeedCount] = {
    {1, 8192, 4, 2048, 2.0f, 0.003f, 0.0005f, ToneOffsetsNarrow, 36, 4096, true, ShapeKind::FlatTop,
     WaterfallColumn::TwoBins},
    {2, 4096, 2, 1024, 2.0f, 0.006f, 0.001f, ToneOffsetsNarrow, 36, 4096, false, ShapeKind::FlatTop,
     WaterfallColumn::OneBin},
    {4, 2048, 1, 512, 2.0f, 0.01f, 0.002f, ToneOffsetsWide, 72, 2048, false, ShapeKind::RaisedCosine,
     WaterfallColumn::HalfBin},
};

int SpeedIndex(unsigned symbolsPerSecond) {
  for (size_t i = 0; i < SpeedCount; ++i)
    if (SpeedProfiles[i].SpeedFactor == symbolsPerSecond) return static_cast<int>(i);
  return -1;
}

BandPlan PlanBand(const SpeedProfile& p, unsigned symbolLen, unsigned nyquistHz, unsigned f) {
  BandPlan b;
  const int32_t d = static_cast<int32_t>(p.BandEdge);
  b.LowEdgeFreq = static_cast<int32_t>(f) - d;
  b.HighEdgeFreq = static_cast<int32_t>(f) + d;

  // Twice the edge's bin position, as an index into the 1-based interleaved
  // spectrum: the low index lands on a real part (odd), the high one on an
  // imaginary part (even), so each kept range is whole bins.
  uint32_t t = static_cast<uint32_t>(b.LowEdgeFreq) * symbolLen;
  b.BandLoIndex = t / nyquistHz;
  if (b.BandLoIndex % 2 == 0) b.BandLoIndex -= 1;
  b.HalfBandLoIndex = (t / 2) / nyquistHz;
  if (b.HalfBandLoIndex % 2 == 0) b.HalfBandLoIndex -= 1;
  t = static_cast<uint32_t>(b.HighEdgeFreq) * symbolLen;
  b.BandHiIndex = t / nyquistHz;
  if (b.BandHiIndex % 2 == 1) b.BandHiIndex += 1;
  b.HalfBandHiIndex = (t / 2) / nyquistHz;
  if (b.HalfBandHiIndex % 2 == 1) b.HalfBandHiIndex += 1;

  // Columns of the 320-pixel strip, 800..1111 Hz. Below 800 Hz the unsigned
  // difference wraps and the column lands far off the strip: not drawn.
  auto column = [](int32_t hz) { return (static_cast<uint32_t>(hz) - 800u) * 320u / 311u; };
  b.LowEdgeX = column(b.LowEdgeFreq);
  b.HighEdgeX = column(b.HighEdgeFreq);
  b.CentreX = column(static_cast<int32_t>(f));
  return b;
}

void BuildCwRamp() {
  for (unsigned i = 0; i < 100; ++i)
    ModemState.CwRamp[i] = static_cast<float>((1.0 - std::cos((i + 1) * TwoPi * 0.005)) * 0.5);
}

void BuildShapeWindow() {
  ModemStateRecord& m = ModemState;
  const unsigned n = m.SymbolLen;
  if (m.Speed->Shape == ShapeKind::RaisedCosine) {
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

