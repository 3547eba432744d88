// SPDX-License-Identifier: GPL-3.0-or-later
// The band scanner on the capture ring.
#include "station/band.h"

#include "audio/capture.h"
#include "modem/modem_state.h"

void StationBand::Set(bool on, double low, double high, BandScanner::OverSink ended) {
  scanner_.reset();
  samples_ = 0;
  fed_ = ModemState.BlocksIn;
  if (on) scanner_ = std::make_unique<BandScanner>(low, high, std::move(ended));
}

void StationBand::Feed() {
  if (!scanner_) return;
  const ModemStateRecord& m = ModemState;
  // A speed change starts the block count again; the ring keeps the last
  // CaptureBufferCount blocks, older ones are gone.
  if (m.BlocksIn < fed_) fed_ = m.BlocksIn;
  if (m.BlocksIn - fed_ > CaptureBufferCount) fed_ = m.BlocksIn - CaptureBufferCount;
  for (; fed_ != m.BlocksIn; ++fed_) {
    scanner_->Feed(CaptureRing + fed_ % CaptureBufferCount * CaptureBlockLen, CaptureBlockLen);
    samples_ += CaptureBlockLen;
  }
}

void StationBand::Finish() {
  if (scanner_) scanner_->Finish();
}
