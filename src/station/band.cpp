// SPDX-License-Identifier: GPL-3.0-or-later
// The band scanner on the capture ring.
#include "station/band.h"

#include <memory>

#include "audio/capture.h"
#include "modem/modem_state.h"

namespace {
struct BandEntry {
  std::unique_ptr<BandScanner> scanner;
  unsigned fed = 0;     // BlocksIn at the last block fed
  uint64_t samples = 0;  // fed in all
};
BandEntry Band;
}  // namespace

void SetBandScanner(bool on, double low, double high, BandScanner::OverSink ended) {
  Band.scanner.reset();
  Band.samples = 0;
  Band.fed = ModemState.BlocksIn;
  if (on) Band.scanner = std::make_unique<BandScanner>(low, high, std::move(ended));
}

const BandScanner* StationBandScanner() { return Band.scanner.get(); }

void FeedBandScanner() {
  if (!Band.scanner) return;
  const ModemStateRecord& m = ModemState;
  // A speed applied again restarts the block count; the ring keeps the last
  // CaptureBufferCount blocks, older ones are gone.
  if (m.BlocksIn < Band.fed) Band.fed = m.BlocksIn;
  if (m.BlocksIn - Band.fed > CaptureBufferCount) Band.fed = m.BlocksIn - CaptureBufferCount;
  for (; Band.fed != m.BlocksIn; ++Band.fed) {
    Band.scanner->Feed(CaptureRing + Band.fed % CaptureBufferCount * CaptureBlockLen, CaptureBlockLen);
    Band.samples += CaptureBlockLen;
  }
}

void FinishBandScanner() {
  if (Band.scanner) Band.scanner->Finish();
}

double BandScannerSeconds() { return Band.samples / 8000.0; }
