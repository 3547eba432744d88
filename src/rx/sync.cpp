// SPDX-License-Identifier: GPL-3.0-or-later
// The sync display: two symbols of History as 128 columns of energy, the
// mean of four columns, a minimum per symbol, and the decoding position.
#include "rx/sync.h"

#include "modem/speed_setup.h"
#include "rx/measure.h"
#include "rx/receiver.h"

void ClearSyncDisplay(Receiver& r) {
  Canvas* image = r.Out.Sync;
  if (!image) return;
  image->SetBrushColor(clBlack);
  image->Rectangle({0, 0, image->Width(), image->Height()});
}

void UpdateSyncDisplay(Receiver& r, const SpeedSetup& s) {
  Canvas* image = r.Out.Sync;
  ClearSyncDisplay(r);
  if (image) image->SetPenColor(clWhite);
  const unsigned w = s.SymbolLen / 128;  // History samples per column: 64, 32, 16
  float min1 = 10000.0f, min2 = 10000.0f;
  unsigned c1 = 0, c2 = 0;  // a half without a minimum leaves 0: no AutoSync
  for (unsigned c = 0; c < 128; ++c) {
    // Every fifth pair of samples; at speed 4 the last pair reaches one
    // sample into the next column (History[2048] for column 127).
    float e = 0.0f;
    for (unsigned o = 0; o < w; o += 5) {
      const long double a = r.History[c * w + o], b = r.History[c * w + o + 1];
      e = static_cast<float>(Extended(Extended(a * a + e) + b * b));
    }
    // Mean with the three columns before, which for columns 0..2 are the
    // previous run's last ones.
    r.SyncRing[r.SyncRingIndex] = e;
    r.SyncRingIndex = (r.SyncRingIndex + 1) % 4;
    float level = static_cast<float>(
        Extended(Extended(Extended(static_cast<long double>(r.SyncRing[0]) + r.SyncRing[1]) + r.SyncRing[2]) +
                 r.SyncRing[3]) *
        0.25L);
    level = static_cast<float>(static_cast<double>(level) * s.Profile.SyncScale);
    if (c < 64) {
      if (level < min1) min1 = level, c1 = c;
    } else if (level < min2) {
      min2 = level, c2 = c;
    }
    // Upwards from row 64, just below the display: trunc(level) - 1 pixels show.
    if (image) {
      image->MoveTo(static_cast<int>(c), 64);
      image->LineTo(static_cast<int>(c), 64 - BarLength(level, image->Height() + 1));
    }
  }
  // One dip per symbol, the second a symbol (64 columns) after the first, +-3.
  const int d = static_cast<int>(c2) - static_cast<int>(c1);
  if (r.AutoSyncOn && d > 60 && d < 68 && c1 != 0) r.SyncOffset = c1 * w;

  if (!image) return;
  const int x = static_cast<int>(r.SyncOffset / w);
  image->SetPenColor(clRed);
  image->MoveTo(x, 0);
  image->LineTo(x, 63);
  image->SetPenColor(clGreen);  // the next clear outlines in it
}

void Image2MouseUp(Receiver& r, const SpeedSetup& s, MouseButton button, int x) {
  if (button == MouseButton::Left && x >= 0 && x < 64) r.SyncOffset = static_cast<unsigned>(x) * s.SymbolLen / 128;
}
