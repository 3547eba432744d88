// The frame of a receiver run and its first half: overlap-save band-pass of
// the last two symbols at 4000 samples/s, with one waterfall line per run.
#include "rx/receiver.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "audio/capture.h"
#include "modem/tables.h"
#include "rx/fft.h"
#include "rx/squelch.h"
#include "rx/sync.h"
#include "rx/tones.h"
#include "ui/form.h"

int16_t RxSamples[MaxSymbolLen];
float RxSpectrum[2 * MaxSymbolLen + 1];
float BandSlice[MaxSymbolLen / 2];
float History[MaxSymbolLen];

namespace {
constexpr int WaterfallWidth = 320;  // columns, 800.8 .. 1112.3 Hz at every speed
constexpr int WaterfallRow = 19;     // the newest line, at the bottom
constexpr int16_t ClipLevel = 32500;
constexpr uint32_t clAqua = Rgb(0, 255, 255);

// Entry e of RxSpectrum paired with e + 1: a whole bin when e is odd.
double EntryMagnitude(unsigned e) { return Magnitude(RxSpectrum[e], RxSpectrum[e + 1]); }

// Row 19 of Image1 from the forward spectrum: all red when a sample clipped,
// else grey levels (dark = strong) and the band edge and centre markers.
void DrawWaterfallLine(bool clipped) {
  const ModemStateRecord& m = ModemState;
  Canvas& image = *Ui.Image1;
  if (clipped) {
    for (int x = 0; x < WaterfallWidth; ++x) image.SetPixel(x, WaterfallRow, clRed);
    return;
  }
  const int speedItem = Ui.RadioGroup3->ItemIndex();
  for (int x = 0; x < WaterfallWidth; ++x) {
    float v;
    if (speedItem == 0) {
      v = static_cast<float>(EntryMagnitude(2 * (1640 + 2 * x) + 1) + EntryMagnitude(2 * (1641 + 2 * x) + 1));
    } else if (speedItem == 1) {
      v = static_cast<float>(EntryMagnitude(2 * (820 + x) + 1));
    } else {
      // Half a bin per column: even columns pair an imaginary part with the
      // next bin's real part.
      v = static_cast<float>(EntryMagnitude(820 + x));
    }
    const double scaled = static_cast<double>(v) * m.WaterfallGain;  // >= 0
    const int level = scaled < 255 ? static_cast<int>(scaled) : 255;
    image.SetPixel(x, WaterfallRow, m.GreyPalette[255 - level]);
  }
  // One column left of each marker value; a band edge below 800 Hz has
  // wrapped far off the strip and is not drawn.
  const auto marker = [&image](unsigned column, uint32_t colour) {
    if (column - 1 < static_cast<unsigned>(WaterfallWidth)) image.SetPixel(static_cast<int>(column - 1), WaterfallRow, colour);
  };
  marker(m.LowEdgeX, clRed);
  marker(m.HighEdgeX, clRed);
  marker(m.CentreX, clAqua);
}
}  // namespace

void AnalyseFrame(const int16_t* source) {
  const ModemStateRecord& m = ModemState;
  const unsigned n = m.SymbolLen, h = m.HalfLen;
  Ui.Image1->CopyRect(m.WaterfallDestRect, m.WaterfallSourceRect);

  // Every second sample, unfiltered: 4000 samples/s.
  std::memmove(RxSamples, RxSamples + h, h * sizeof RxSamples[0]);
  for (unsigned j = 0; j < h; ++j) RxSamples[h + j] = source[2 * j];

  // A clipped sample marks the lines of both runs that analyse it.
  bool clipped = false;
  for (unsigned i = 0; i < n; ++i) {
    const int16_t s = RxSamples[i];
    if (s > ClipLevel || s < -ClipLevel) clipped = true;
    RxSpectrum[2 * i + 1] = static_cast<float>(s * static_cast<double>(m.InputWindow[i]));
    RxSpectrum[2 * i + 2] = 0.0f;
  }
  FftForward(RxSpectrum, n);
  DrawWaterfallLine(clipped);

  // Keep whole bins BandLoIndex..BandHiIndex (odd..even): the tone band, not
  // its mirror image.
  std::fill(RxSpectrum + 1, RxSpectrum + m.BandLoIndex, 0.0f);
  std::fill(RxSpectrum + m.BandHiIndex + 1, RxSpectrum + 2 * n + 1, 0.0f);
  FftInverse(RxSpectrum, n);

  // The middle half, where InputWindow is flat: 0-based samples n/4 - 1 ..
  // 3n/4 - 2, real parts. Its largest positive value becomes 40; the floor
  // of 0.01 keeps silence finite.
  float peak = 0.01f;
  for (unsigned j = 0; j < h; ++j) {
    const float v = RxSpectrum[2 * (n / 4 + j) - 1];
    BandSlice[j] = v;
    if (v > peak) peak = v;
  }
  const float divisor = static_cast<float>(0.025L * peak);
  for (unsigned j = 0; j < h; ++j) BandSlice[j] = static_cast<float>(BandSlice[j] / static_cast<double>(divisor));

  std::memmove(History, History + h, h * sizeof History[0]);
  std::memcpy(History + h, BandSlice, h * sizeof BandSlice[0]);
}

void Timer1Timer() {
  ModemStateRecord& m = ModemState;
  if (!m.AudioArrived || m.BlocksIn - m.BlocksUsed < m.BlocksPerSymbol) return;
  Ui.Timer1->SetEnabled(false);
  const int16_t* source;
  if (m.TestOn) {
    // Still paced by captured blocks, which are consumed unread.
    source = TestWaves[TestSequence[m.TestPos] - 1];
    if (++m.TestPos == TestSequenceLength) m.TestPos = 0;
  } else {
    // BlocksPerSymbol divides 8, so a symbol's blocks never wrap the ring.
    source = CaptureRing + m.BlocksUsed % CaptureBufferCount * CaptureBlockLen;
  }
  AnalyseFrame(source);
  UpdateSyncDisplay();
  MeasureTones();
  DecodeTones();
  m.BlocksUsed += m.BlocksPerSymbol;
  Ui.Timer1->SetEnabled(true);
}

void ResetReceiver() {
  std::fill(std::begin(RxSamples), std::end(RxSamples), int16_t{0});
  std::fill(std::begin(RxSpectrum), std::end(RxSpectrum), 0.0f);
  std::fill(std::begin(BandSlice), std::end(BandSlice), 0.0f);
  std::fill(std::begin(History), std::end(History), 0.0f);
  std::fill(std::begin(ToneSpectrum), std::end(ToneSpectrum), 0.0f);
  std::fill(std::begin(ToneMags), std::end(ToneMags), 0.0f);
  std::fill(std::begin(ToneMax), std::end(ToneMax), 0.0f);
  std::fill(std::begin(ToneBin), std::end(ToneBin), 0u);
  RxTones[0] = RxTones[1] = 0;
  Squelch.Open = Squelch.LastConfident = false;
}
