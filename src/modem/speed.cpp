// SPDX-License-Identifier: GPL-3.0-or-later
// The speed profiles and the frequency plan.
#include "modem/speed.h"

#include "modem/tables.h"

const SpeedProfile SpeedProfiles[SpeedCount] = {
    {1, 8192, 2048, 2.0f, 0.003f, 0.0005f, ToneOffsetsNarrow, 36, 4096, true, ShapeKind::FlatTop,
     WaterfallColumn::TwoBins},
    {2, 4096, 1024, 2.0f, 0.006f, 0.001f, ToneOffsetsNarrow, 36, 4096, false, ShapeKind::FlatTop,
     WaterfallColumn::OneBin},
    {4, 2048, 512, 2.0f, 0.01f, 0.002f, ToneOffsetsWide, 72, 2048, false, ShapeKind::RaisedCosine,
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
