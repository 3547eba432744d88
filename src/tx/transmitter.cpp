// SPDX-License-Identifier: GPL-3.0-or-later
// The transmit scheduler. Runs on the UI thread from Timer2; the only value
// shared with the device thread is OutDone.
#include "tx/transmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "audio/playback.h"
#include "modem/modem_state.h"
#include "modem/tables.h"
#include "tx/synthesis.h"
#include "ui/form.h"

// Keeps two playback buffers filled in turn, one symbol each, with the tune tone, the
// identification, queued text or the idle symbol. A Timer2 tick enters Refill, which waits for
// OutDone of the buffer due; FillBuffer then picks the source, writes the buffer and takes a typed
// character for a later one. Queue holds row numbers one above the Waves index, packed at the
// front, so a zero in the first slot means empty.
void Transmitter::FillTune(int16_t* out, unsigned n) {
  ModemStateRecord& m = record_;
  for (unsigned i = 0; i < n; ++i) {
    const float x = m.TuneSampleCount;
    // The count carries over between buffers, so the tone has no phase jump where they join.
    m.TuneSampleCount = x + 1;
    out[i] = static_cast<int16_t>(std::sin(x * static_cast<double>(m.TunePhaseStep)) * 30000);
  }
}

void Transmitter::FillCwId(int16_t* out, unsigned n) {
  ModemStateRecord& m = record_;
  // A block reaching past the capacity plays the part beyond it as silence.
  const unsigned start = std::min(m.CwIdSent * n, CwIdCapacity);
  const unsigned avail = std::min(n, CwIdCapacity - start);
  std::copy_n(CwIdSamples + start, avail, out);
  std::fill(out + avail, out + n, int16_t{0});
  m.CwIdSent += 1;
  // CwIdRunBlocks counts 2048-sample blocks; a buffer is n samples.
  if (m.CwIdRunBlocks * CaptureBlockLen / n < m.CwIdSent) {
    m.CwIdOn = false;
    Ui.Button1->SetEnabled(true);
    Ui.Button3->SetEnabled(true);
    Ui.Button9->SetEnabled(true);
    SetActiveControl(*Ui.Memo4);
  }
}

bool Sendable(char ch) {
  if (ch == '?' || ch == '@' || ch == '=') return true;
  return ch != '\0' && std::find(MainAlphabet, MainAlphabet + PairCount, ch) != MainAlphabet + PairCount;
}

void Transmitter::Reset() {
  ClearQueue();
  OutIndex = 0;
  IdleStale = false;
  // Row 0 becomes silence and is not marked stale, so it needs RenderIdleLater before it can sound
  // as the idle symbol.
  std::memset(Waves, 0, sizeof Waves);
}

void Transmitter::ClearQueue() {
  std::fill_n(Queue, QueueLen, 0u);
  QueueCount = 0;
}

TxSource Transmitter::NextSource() const {
  if (record_.TuneOn) return TxSource::Tune;
  if (record_.CwIdOn) return TxSource::CwId;
  if (Queue[0] != 0) return TxSource::Queued;
  return TxSource::Idle;
}

void Transmitter::Encode(char ch) {
  switch (ch) {
    case '?': Enqueue(6), Enqueue(21); return;
    case '@': Enqueue(6), Enqueue(14); return;
    case '=': Enqueue(6), Enqueue(10); return;
    default: break;
  }
  for (unsigned k = 0; k < PairCount; ++k) {
    if (MainAlphabet[k] == ch) {
      Enqueue(k + 1);
      return;
    }
  }
}

void Transmitter::FillQueued(const SpeedSetup& s, int16_t* out, unsigned n) {
  const unsigned v = Queue[0];
  // A symbol is rendered when it is sent, so it follows CentreFreq; row number 1 is the idle
  // symbol, which PrepareIdle has already brought up to date.
  if (v != 1) BuildWave(s, static_cast<int>(v - 1));
  std::copy_n(Waves[v - 1], n, out);
  std::memmove(Queue, Queue + 1, (QueueLen - 1) * sizeof Queue[0]);
  Queue[QueueLen - 1] = 0;
  QueueCount -= 1;
}

// Moves the first character of Memo4 into the queue and echoes it at Memo5's
// caret. The character is carried here, not on the desktop clipboard, which
// stays the operator's while transmitting.
void Transmitter::TakeTypedCharacter(TransmitSink* sent) {
  TextBox& memo4 = *Ui.Memo4;
  memo4.Select(0, 1);
  const std::string sel = memo4.SelText();
  const char ch = sel.empty() ? '\0' : sel[0];
  // The mark stays in Memo4, so later refills stop here too until it is removed.
  if (ch == ReceiveMark) {
    memo4.CaretToEnd();
    return;
  }
  memo4.Insert("");
  memo4.CaretToEnd();
  if (ch != '\0') {
    Encode(ch);
    if (sent && Sendable(ch)) sent->CharacterSent(ch);
    Ui.Memo5->Insert(sel);
  }
}

void Transmitter::FillBuffer(const SpeedSetup& s, TransmitSink* sent) {
  const unsigned b = OutIndex;
  int16_t* out = PlaybackBuffer(b);
  const unsigned n = s.SymbolLen;
  // Comes before the copy because both Idle and a queued row number 1 play Waves[0].
  PrepareIdle(s);
  if (out) {
    switch (NextSource()) {
      case TxSource::Tune: FillTune(out, n); break;
      case TxSource::CwId: FillCwId(out, n); break;
      case TxSource::Queued: FillQueued(s, out, n); break;
      case TxSource::Idle: std::copy_n(Waves[0], n, out); break;
    }
    WritePlaybackBuffer(b);
  }
  // A character adds at most two rows, so from 4 the queue grows to 6 of its 16 slots; Enqueue
  // itself does not check for room.
  if (QueueCount <= 4) TakeTypedCharacter(sent);
  record_.OutDone[b] = false;
  OutIndex = 1 - b;
  Ui.Timer2->SetEnabled(true);
}

void Transmitter::Refill(const SpeedSetup& s, TransmitSink* sent) {
  if (!record_.OutDone[OutIndex]) return;
  Ui.Timer2->SetEnabled(false);
  FillBuffer(s, sent);
}

void Transmitter::BuildWave(const SpeedSetup& s, int row) {
  RenderSymbol(s, Waves[row], row, static_cast<float>(record_.CentreFreq));
}

void Transmitter::RenderIdleLater(const SpeedSetup& s) {
  if (record_.Transmitting) BuildWave(s, 0);
  else IdleStale = true;
}

void Transmitter::PrepareIdle(const SpeedSetup& s) {
  if (!IdleStale) return;
  IdleStale = false;
  BuildWave(s, 0);
}
