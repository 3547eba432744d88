// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of a receiver run and its first half: overlap-save band-pass of
// the last two symbols at 4000 samples/s, with one waterfall line per run.
#include "rx/receiver.h"

#include <algorithm>
#include <cstring>

#include "modem/speed.h"
#include "rx/fft.h"
#include "rx/measure.h"

namespace {
constexpr int WaterfallWidth = 320;  // columns, 800.8 .. 1112.3 Hz at every speed
constexpr int16_t ClipLevel = 32500;
constexpr uint32_t clAqua = Rgb(0, 255, 255);

// Entry e of RxSpectrum paired with e + 1: a whole bin when e is odd.
double EntryMagnitude(const Receiver& r, unsigned e) { return Magnitude(r.RxSpectrum[e], r.RxSpectrum[e + 1]); }

// The newest row of the waterfall from the forward spectrum: all red when a
// sample clipped, else grey levels (dark = strong) and the band edge and
// centre markers.
void DrawWaterfallLine(const Receiver& r, const SpeedSetup& s, bool clipped) {
  const ModemStateRecord& m = *r.Out.Shading;
  Canvas& image = *r.Out.Waterfall;
  const int row = image.Height() - 1;
  if (clipped) {
    for (int x = 0; x < WaterfallWidth; ++x) image.SetPixel(x, row, clRed);
    return;
  }
  const WaterfallColumn column = s.Profile.Column;
  for (int x = 0; x < WaterfallWidth; ++x) {
    float v;
    if (column == WaterfallColumn::TwoBins) {
      v = static_cast<float>(EntryMagnitude(r, 2 * (1640 + 2 * x) + 1) + EntryMagnitude(r, 2 * (1641 + 2 * x) + 1));
    } else if (column == WaterfallColumn::OneBin) {
      v = static_cast<float>(EntryMagnitude(r, 2 * (820 + x) + 1));
    } else {
      // Half a bin per column: even columns pair an imaginary part with the
      // next bin's real part.
      v = static_cast<float>(EntryMagnitude(r, 820 + x));
    }
    const double scaled = static_cast<double>(v) * m.WaterfallGain;  // >= 0
    const int level = scaled < 255 ? static_cast<int>(scaled) : 255;
    image.SetPixel(x, row, m.GreyPalette[255 - level]);
  }
  // One column left of each marker value; a band edge below 800 Hz has
  // wrapped far off the strip and is not drawn.
  const auto marker = [&image, row](unsigned col, uint32_t colour) {
    if (col - 1 < static_cast<unsigned>(WaterfallWidth)) image.SetPixel(static_cast<int>(col - 1), row, colour);
  };
  marker(r.LowEdgeX, clRed);
  marker(r.HighEdgeX, clRed);
  marker(r.CentreX, clAqua);
}
}  // namespace

void SetReceiverOutputs(Receiver& r, const ReceiverOutputs& out) {
  r.Out = out;
  if (!out.Waterfall) return;
  const int w = out.Waterfall->Width(), h = out.Waterfall->Height();
  r.WaterfallSourceRect = {0, 1, w, h};
  r.WaterfallDestRect = {0, 0, w, h - 1};
}

void ResetReceiver(Receiver& r) {
  static const Receiver Zero{};
  const ReceiverOutputs out = r.Out;
  const WaveRect source = r.WaterfallSourceRect, dest = r.WaterfallDestRect;
  const auto move = r.MoveCentre;
  ReceiveSink* const sink = r.Sink;
  r = Zero;
  r.Out = out;
  r.WaterfallSourceRect = source;
  r.WaterfallDestRect = dest;
  r.MoveCentre = move;
  r.Sink = sink;
}

void SetReceiverCentre(Receiver& r, const SpeedSetup& s, unsigned f) {
  const BandPlan p = PlanBand(s.Profile, s.SymbolLen, ReceiveNyquistHz, f);
  r.CentreFreq = f;
  r.LowEdgeFreq = p.LowEdgeFreq;
  r.HighEdgeFreq = p.HighEdgeFreq;
  r.BandLoIndex = p.BandLoIndex;
  r.BandHiIndex = p.BandHiIndex;
  r.HalfBandLoIndex = p.HalfBandLoIndex;
  r.HalfBandHiIndex = p.HalfBandHiIndex;
  r.LowEdgeX = p.LowEdgeX;
  r.HighEdgeX = p.HighEdgeX;
  r.CentreX = p.CentreX;
}

// Wider vectors where the processor has them: the same operations in the same order.
KEMRO_VECTOR_CLONES void AnalyseFrame(Receiver& r, const SpeedSetup& m, const int16_t* source) {
  const unsigned n = m.SymbolLen, h = m.HalfLen;
  if (r.Out.Waterfall) r.Out.Waterfall->CopyRect(r.WaterfallDestRect, r.WaterfallSourceRect);

  // Every second sample, unfiltered: 4000 samples/s.
  std::memmove(r.RxSamples, r.RxSamples + h, h * sizeof r.RxSamples[0]);
  for (unsigned j = 0; j < h; ++j) r.RxSamples[h + j] = source[2 * j];

  // A clipped sample marks the lines of both runs that analyse it. Two
  // loops without branches, so that both vectorise.
  bool clipped = false;
  for (unsigned i = 0; i < n; ++i) clipped |= r.RxSamples[i] > ClipLevel || r.RxSamples[i] < -ClipLevel;
  for (unsigned i = 0; i < n; ++i) {
    r.RxSpectrum[2 * i + 1] = static_cast<float>(r.RxSamples[i] * static_cast<double>(m.InputWindow[i]));
    r.RxSpectrum[2 * i + 2] = 0.0f;
  }
  FftForward(r.RxSpectrum, n);
  if (r.Out.Waterfall && r.Out.Shading) DrawWaterfallLine(r, m, clipped);

  // Keep whole bins BandLoIndex..BandHiIndex (odd..even): the tone band, not
  // its mirror image.
  std::fill(r.RxSpectrum + 1, r.RxSpectrum + r.BandLoIndex, 0.0f);
  std::fill(r.RxSpectrum + r.BandHiIndex + 1, r.RxSpectrum + 2 * n + 1, 0.0f);
  FftInverse(r.RxSpectrum, n);

  // The middle half, where InputWindow is flat: 0-based samples n/4 - 1 ..
  // 3n/4 - 2, real parts. Its largest positive value becomes 40; the floor
  // of 0.01 keeps silence finite.
  float peak = 0.01f;
  for (unsigned j = 0; j < h; ++j) {
    const float v = r.RxSpectrum[2 * (n / 4 + j) - 1];
    r.BandSlice[j] = v;
    if (v > peak) peak = v;
  }
  const float divisor = static_cast<float>(0.025L * peak);
  for (unsigned j = 0; j < h; ++j) r.BandSlice[j] = static_cast<float>(r.BandSlice[j] / static_cast<double>(divisor));

  std::memmove(r.History, r.History + h, h * sizeof r.History[0]);
  std::memcpy(r.History + h, r.BandSlice, h * sizeof r.BandSlice[0]);
}
