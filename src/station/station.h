// SPDX-License-Identifier: GPL-3.0-or-later
// The station: the one object the faces operate. It owns the shared record,
// the receive road, the station's own receiver and the block-fed receivers
// on it, the transmitter, the PTT and the sinks that listeners share. The
// parts below the station (capture, playback, transmitter, PTT) are handed
// the record; the faces reach it through Record() and the accessors.
#pragma once
#include "modem/modem_state.h"
#include "rx/receiver.h"
#include "station/band.h"
#include "station/deep.h"
#include "station/listeners.h"
#include "station/receive_road.h"
#include "tx/ptt.h"
#include "tx/transmitter.h"

class Station {
  // First: the parts below are handed it as they are made.
  ModemStateRecord record_{};

 public:
  Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  ReceiveRoad Road{record_};
  // Draws on Image1..3 and writes Memo1 and Memo2; its AFC moves the whole
  // station, the transmitter's centre too.
  Receiver Main{};
  ReceiveListeners Heard;  // what Main prints and its squelch's closes
  TransmitListeners Sent;  // what the transmitter sends
  // The block-fed receivers on the road, each off until switched on.
  StationDeep Deep{record_, speed_};
  StationBand Band{record_};
  Ptt Keying{record_};  // the station's PTT line and its policy
  Transmitter Tx{record_};  // sends at the station's speed
  ModemStateRecord& Record() { return record_; }
  const ModemStateRecord& Record() const { return record_; }
  // Back to the record (and sample arrays) of a station that has not
  // started, as the cli and the tests begin; only while no device is open.
  void ResetRecord();
  bool Transmitting() const { return Record().Transmitting; }
  unsigned Centre() const { return Record().CentreFreq; }  // Hz, tone 5
  // The station's speed (ApplySpeed's): its transmitter and Main run at it.
  // None before the station first starts; Speed() only once HasSpeed().
  bool HasSpeed() const { return speed_ != nullptr; }
  const SpeedSetup& Speed() const { return *speed_; }
  void SetSpeed(const SpeedSetup& s) { speed_ = &s; }
  // Timer2's refill: the buffer played is refilled at the station's speed,
  // each character sent told to Sent.
  void RefillTransmit() { Tx.Refill(Speed(), &Sent); }

 private:
  const SpeedSetup* speed_ = nullptr;
};

// The program's station.
Station& TheStation();
