// SPDX-License-Identifier: GPL-3.0-or-later
// The receive road: captured buffers into the capture ring, and the ring to
// every receiver on it. Each described receiver runs at its own speed and
// pace over the same samples; the deep receiver takes every block.
#pragma once
#include <cstdint>
#include <vector>

#include "rx/receiver.h"
#include "station/band.h"
#include "station/deep.h"

class ReceiveRoad {
 public:
  // r runs at speed s from the newest symbol boundary the ring holds (so it
  // first hears up to a symbol of what came before), its squelch warming up
  // again; it joins the road when not on it. With testMode it reads the test
  // sequence instead while the station's test mode is on. Joining
  // allocates; a run does not.
  void Place(Receiver& r, const SpeedSetup& s, bool testMode = false);
  void Remove(const Receiver& r);
  // No receiver on the road (the deep receiver has its own switch).
  void Clear() { entries_.clear(); }
  // The capture count has started again from 0 (a speed change): every
  // receiver starts with it.
  void Restart();

  // The capture device opened at the station's rate and the road marked as
  // receiving (a device that fails to open leaves it idle, as the capture
  // says); and the device closed again.
  void StartReceiving();
  void StopReceiving();

  // Timer3's work: the oldest filled buffer into the ring (Timer3Timer), and
  // the deep receiver and the band scanner fed. Returns whether a block came.
  bool TakeCaptured();
  // Timer1's work: each receiver with a whole symbol waiting runs over it
  // once, in the order added. Returns whether any ran.
  bool RunReceivers();
  // Both, each while its timer is enabled, as a face that feeds the capture
  // block by block drives the road: a block in, then every receiver over
  // every whole symbol waiting. Returns whether any receiver ran.
  bool Tick();

  StationDeep Deep;
  StationBand Band;

 private:
  struct Entry {
    Receiver* Rx;
    const SpeedSetup* Setup;
    uint64_t Used;  // ring samples consumed, counted as BlocksIn is
    bool TestMode;
  };
  std::vector<Entry> entries_;
};

// The station's road (station/station.h): its receiver, and any others, on its capture.
extern ReceiveRoad& StationRoad;
