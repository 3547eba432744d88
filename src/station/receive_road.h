// SPDX-License-Identifier: GPL-3.0-or-later
// The receive road: captured buffers into the capture ring, and the ring to
// every receiver on it. Each described receiver runs at its own speed and
// pace over the same samples; block-fed kinds (the deep receiver, the band
// scanner) take every block.
#pragma once
#include <cstdint>
#include <vector>

#include "modem/modem_state.h"
#include "rx/receiver.h"

// A receiver kind that takes the capture block by block (CaptureBlockLen
// samples at 8000/s) rather than a symbol at a time. Placed on the road, it
// is told after each block the ring gains and reads what it missed through
// a CaptureCursor of its own; one that is switched off does nothing.
class BlockReceiver {
 public:
  virtual ~BlockReceiver() = default;
  virtual void Feed() = 0;
};

// A block-fed receiver's place in the capture ring.
class CaptureCursor {
 public:
  // Reads the blocks counted in record's BlocksIn.
  explicit CaptureCursor(const ModemStateRecord& record) : record_(record) {}
  // From the block the ring gains next: what it holds now is passed over.
  void Skip();
  // The oldest block not yet read, or nullptr when there is none. After
  // the capture count started again (a speed applied) it reads from the
  // blocks that come next; blocks older than the ring keeps
  // (CaptureBufferCount) are gone and passed over.
  const int16_t* Next();
  // Whether the capture count has started again since the last block read.
  bool Restarted() const;

 private:
  const ModemStateRecord& record_;
  unsigned next_ = 0;  // BlocksIn of the next block to read
};

class ReceiveRoad {
 public:
  // The road of the station whose record counts the capture and holds the
  // test mode.
  explicit ReceiveRoad(ModemStateRecord& record) : record_(record) {}
  // r runs at speed s from the newest symbol boundary the ring holds (so it
  // first hears up to a symbol of what came before), its squelch warming up
  // again; it joins the road when not on it. With testMode it reads the test
  // sequence instead while the station's test mode is on. Joining
  // allocates; a run does not.
  void Place(Receiver& r, const SpeedSetup& s, bool testMode = false);
  void Remove(const Receiver& r);
  // A block-fed receiver on the road (once, however often placed), told of
  // every block after the ones placed before it; and off it again.
  void Place(BlockReceiver& b);
  void Remove(const BlockReceiver& b);
  // No symbol-run receiver on the road; the block-fed ones stay, each with
  // its own switch.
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
  // every block-fed receiver told, in the order placed. Returns whether a
  // block came.
  bool TakeCaptured();
  // Timer1's work: each receiver with a whole symbol waiting runs over it
  // once, in the order added. Returns whether any ran.
  bool RunReceivers();
  // Both, each while its timer is enabled, as a face that feeds the capture
  // block by block drives the road: a block in, then every receiver over
  // every whole symbol waiting. Returns whether any receiver ran.
  bool Tick();

 private:
  struct Entry {
    Receiver* Rx;
    const SpeedSetup* Setup;
    uint64_t Used;  // ring samples consumed, counted as BlocksIn is
    bool TestMode;
  };
  uint64_t SamplesIn() const;

  ModemStateRecord& record_;
  std::vector<Entry> entries_;
  std::vector<BlockReceiver*> blockFed_;
};
