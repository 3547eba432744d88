// SPDX-License-Identifier: GPL-3.0-or-later
// The receive road's ticks.
#include "station/receive_road.h"

#include <algorithm>

#include "audio/capture.h"
#include "modem/modem_state.h"
#include "modem/tables.h"
#include "rx/run.h"
#include "ui/form.h"

// Moves captured blocks to two kinds of receiver, both paced by BlocksIn. Tick takes at most one
// block through TakeCaptured, which tells the block-fed receivers, then lets RunReceivers hand out
// whole symbols until none waits. Each CaptureCursor and each Entry keeps its own position in the
// ring. An Entry does not notice BlocksIn going back to 0, so Restart has to follow before the
// next run.
void CaptureCursor::Skip() { next_ = record_.BlocksIn; }

bool CaptureCursor::Restarted() const { return record_.BlocksIn < next_; }

const int16_t* CaptureCursor::Next() {
  const unsigned in = record_.BlocksIn;
  // Has to precede the subtraction below: with in = 0 and next_ = 5 the unsigned difference would
  // wrap and pass for a huge backlog.
  if (in < next_) next_ = in;
  if (in - next_ > CaptureBufferCount) next_ = in - CaptureBufferCount;
  if (next_ == in) return nullptr;
  return CaptureRing + next_++ % CaptureBufferCount * CaptureBlockLen;
}

uint64_t ReceiveRoad::SamplesIn() const { return uint64_t{record_.BlocksIn} * CaptureBlockLen; }

// Integer division rounds down to a symbol boundary: with 1536 samples in and a SymbolLen of 1024,
// Used starts at 1024 and 512 samples already count towards the first symbol.
void ReceiveRoad::Place(Receiver& r, const SpeedSetup& s, bool testMode) {
  // The ring's length is a multiple of every SymbolLen, so a symbol that
  // starts on a multiple of its length never straddles the ring's end.
  const Entry placed{&r, &s, SamplesIn() / s.SymbolLen * s.SymbolLen, testMode};
  const auto e = std::find_if(entries_.begin(), entries_.end(), [&r](const Entry& x) { return x.Rx == &r; });
  if (e == entries_.end()) entries_.push_back(placed);
  else *e = placed;
  r.Runs = 0;
}

void ReceiveRoad::Remove(const Receiver& r) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&r](const Entry& e) { return e.Rx == &r; }),
                 entries_.end());
}

void ReceiveRoad::Place(BlockReceiver& b) {
  if (std::find(blockFed_.begin(), blockFed_.end(), &b) == blockFed_.end()) blockFed_.push_back(&b);
}

void ReceiveRoad::Remove(const BlockReceiver& b) {
  blockFed_.erase(std::remove(blockFed_.begin(), blockFed_.end(), &b), blockFed_.end());
}

void ReceiveRoad::Restart() {
  for (Entry& e : entries_) e.Used = 0;
}

void ReceiveRoad::StartReceiving() {
  StartCapture(record_, record_.SampleRate);
  record_.CaptureRunning = true;
}

void ReceiveRoad::StopReceiving() {
  StopCapture();
  record_.CaptureRunning = false;
}

bool ReceiveRoad::TakeCaptured() {
  if (!Timer3Timer(record_)) return false;
  // Feed must not place or remove a block-fed receiver, because that would change the vector
  // during this loop.
  for (BlockReceiver* b : blockFed_) b->Feed();
  return true;
}

bool ReceiveRoad::RunReceivers() {
  ModemStateRecord& m = record_;
  if (!m.AudioArrived) return false;
  bool ran = false;
  for (Entry& e : entries_) {
    const SpeedSetup& s = *e.Setup;
    if (SamplesIn() - e.Used < s.SymbolLen) continue;
    Ui.Timer1->SetEnabled(false);
    const int16_t* source;
    if (e.TestMode && m.TestOn) {
      // Still paced by captured samples, which are consumed unread.
      source = TestWaves[TestSequence[m.TestPos] - 1];
      if (++m.TestPos == TestSequenceLength) m.TestPos = 0;
    } else {
      source = CaptureRing + e.Used % (CaptureBufferCount * CaptureBlockLen);
    }
    RunReceiver(*e.Rx, s, source);
    e.Used += s.SymbolLen;
    // Tick tests Timer1 before every further pass.
    Ui.Timer1->SetEnabled(true);
    ran = true;
  }
  return ran;
}

bool ReceiveRoad::Tick() {
  if (Ui.Timer3->Enabled()) TakeCaptured();
  // A block may hold more than one symbol of a fast receiver.
  bool ran = false;
  while (Ui.Timer1->Enabled() && RunReceivers()) ran = true;
  return ran;
}
