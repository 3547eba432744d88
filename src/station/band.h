// SPDX-License-Identifier: GPL-3.0-or-later
// The station's band scanner: every signal of the mode in a stretch of the
// band, on the blocks the capture ring receives, beside the receivers.
#pragma once
#include <cstdint>

#include "rx/band_scanner.h"

// On: the blocks the capture ring receives from now on are fed to a band
// scanner over low..high Hz (built here), whose ended overs go to `ended`;
// off: it goes, and no band work runs.
void SetBandScanner(bool on, double low = BandScanner::DefaultLow, double high = BandScanner::DefaultHigh,
                    BandScanner::OverSink ended = nullptr);
// The running scanner, or nullptr when it is off.
const BandScanner* StationBandScanner();
// After each Timer3 tick: feeds the blocks the ring gained since the last
// call. Nothing when it is off.
void FeedBandScanner();
// Ends every over in progress, reporting it (the face stops receiving).
void FinishBandScanner();
// Seconds of audio the scanner has heard: its time, which BandOver's are in.
double BandScannerSeconds();
