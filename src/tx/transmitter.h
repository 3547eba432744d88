// SPDX-License-Identifier: GPL-3.0-or-later
// The transmitter: the queue of rows to send, the two playback buffers'
// schedule, and the 45 rendered symbols. One playback buffer is refilled per
// played buffer, one typed character taken into the queue per refill.
#pragma once
#include <cstdint>

#include "modem/modem_state.h"
#include "modem/speed_setup.h"
#include "tx/transmit_sink.h"

// Put into Memo4 by a macro's {RX}: the type-ahead is taken up to it and no
// further, and the station goes back to receive once what came before it has
// gone out. No key types it and it is not sent.
constexpr char ReceiveMark = '\x1e';

// Where the next refill takes its samples from, in priority order.
enum class TxSource { Tune, CwId, Queued, Idle };

// Whether Transmitter::Encode queues anything for ch.
bool Sendable(char ch);

class Transmitter {
 public:
  static constexpr unsigned QueueLen = 16;

  // The transmitter of the station whose record holds its centre, the
  // tune and identification state and the played-buffer flags.
  explicit Transmitter(ModemStateRecord& record) : record_(record) {}

  unsigned Queue[QueueLen] = {};  // row numbers (pair index + 1), 0 = empty
  unsigned QueueCount = 0;
  unsigned OutIndex = 0;  // the playback buffer refilled next, 0 or 1
  bool IdleStale = false;  // Waves row 0 not yet rendered at CentreFreq
  // Rendered audio, rows by pair index, 8192 samples apart at every speed.
  int16_t Waves[45][MaxSymbolLen] = {};

  // Back to the state of a transmitter that has sent nothing.
  void Reset();
  // Empties the queue (a new transmission starts with nothing queued).
  void ClearQueue();

  TxSource NextSource() const;

  // Appends ch's row numbers to the queue: two for "?", "@", "=", one for a
  // character of MainAlphabet, none otherwise. ch is never NUL.
  void Encode(char ch);

  // Refills playback buffer OutIndex, hands it to the device, takes the next
  // character from Memo4 into the queue and Memo5 (none while Memo4 starts
  // with ReceiveMark), and moves to the other buffer. A buffer is one symbol
  // of s; `sent` (may be null) hears of each character taken that goes on
  // the air.
  void FillBuffer(const SpeedSetup& s, TransmitSink* sent);
  // Timer2 tick: refills when buffer OutIndex has been played.
  void Refill(const SpeedSetup& s, TransmitSink* sent);

  // Renders row `row` (pair index 0..44) at CentreFreq: the first SymbolLen
  // samples; the rest of the row is left as it was.
  void BuildWave(const SpeedSetup& s, int row);
  // A centre change: the idle symbol (row 0) is rendered at once while
  // transmitting, otherwise only marked, and PrepareIdle renders it before
  // the transmitter first plays it.
  void RenderIdleLater(const SpeedSetup& s);
  void PrepareIdle(const SpeedSetup& s);
  // The idle symbol's samples (row 0), as last rendered.
  const int16_t* Idle() const { return Waves[0]; }

 private:
  void FillTune(int16_t* out, unsigned n);
  void FillCwId(int16_t* out, unsigned n);
  void Enqueue(unsigned row) { Queue[QueueCount++] = row; }
  void FillQueued(const SpeedSetup& s, int16_t* out, unsigned n);
  void TakeTypedCharacter(TransmitSink* sent);

  ModemStateRecord& record_;
};
