// SPDX-License-Identifier: GPL-3.0-or-later
// The band scanner on the capture ring.
#include "station/band.h"

#include "modem/modem_state.h"

void StationBand::Set(bool on, double low, double high, BandScanner::OverSink ended) {
  scanner_.reset();
  samples_ = 0;
  // Feed takes no blocks while scanning is off, so without this a new scanner would start on the
  // old backlog.
  blocks_.Skip();
  if (on) scanner_ = std::make_unique<BandScanner>(low, high, std::move(ended));
}

void StationBand::Feed() {
  if (!scanner_) return;
  while (const int16_t* block = blocks_.Next()) {
    scanner_->Feed(block, CaptureBlockLen);
    // Samples fed since the last Set, in whole blocks.
    samples_ += CaptureBlockLen;
  }
}

// The scanner stays in place afterwards; while off this does nothing.
void StationBand::Finish() {
  if (scanner_) scanner_->Finish();
}
