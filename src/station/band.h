// SPDX-License-Identifier: GPL-3.0-or-later
// The station's band scanner: every signal of the mode in a stretch of the
// band, on the blocks the capture ring receives, beside the receivers.
#pragma once
#include <cstdint>
#include <memory>

#include "rx/band_scanner.h"
#include "station/receive_road.h"

class StationBand : public BlockReceiver {
 public:
  // Reads the capture counted in the station's `record`.
  explicit StationBand(const ModemStateRecord& record) : blocks_(record) {}
  // On: the blocks the capture ring receives from now on are fed to a band
  // scanner over low..high Hz (built here), whose ended overs go to `ended`;
  // off: it goes, and no band work runs.
  void Set(bool on, double low = BandScanner::DefaultLow, double high = BandScanner::DefaultHigh,
           BandScanner::OverSink ended = nullptr);
  // The running scanner, or nullptr when it is off.
  const BandScanner* Scanner() const { return scanner_.get(); }
  // After blocks came into the ring: feeds those gained since the last call.
  // Nothing when it is off.
  void Feed() override;
  // Ends every over in progress, reporting it (the face stops receiving).
  void Finish();
  // Seconds of audio the scanner has heard: its clock, which BandOver's times are on.
  double Seconds() const { return samples_ / 8000.0; }

 private:
  std::unique_ptr<BandScanner> scanner_;
  CaptureCursor blocks_;
  uint64_t samples_ = 0;  // fed in all
};
