// SPDX-License-Identifier: GPL-3.0-or-later
// The transmit scheduler. Runs on the UI thread from Timer2; the only value
// shared with the device thread is OutDone.
#include "tx/schedule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "audio/playback.h"
#include "modem/modem_state.h"
#include "modem/tables.h"
#include "tx/synthesis.h"
#include "tx/transmit_sink.h"
#include "ui/form.h"

namespace {
void Enqueue(unsigned row) { ModemState.TxQueue[ModemState.TxQueueCount++] = row; }

void FillTune(int16_t* out, unsigned n) {
  ModemStateRecord& m = ModemState;
  for (unsigned i = 0; i < n; ++i) {
    const float x = m.TuneSampleCount;
    m.TuneSampleCount = x + 1;
    out[i] = static_cast<int16_t>(std::sin(x * static_cast<double>(m.TunePhaseStep)) * 30000);
  }
}

void FillCwId(int16_t* out, unsigned n) {
  ModemStateRecord& m = ModemState;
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

void FillQueued(const SpeedSetup& s, int16_t* out, unsigned n) {
  ModemStateRecord& m = ModemState;
  const unsigned v = m.TxQueue[0];
  if (v != 1) BuildSymbolWave(s, static_cast<int>(v - 1));
  std::copy_n(SymbolWaves[v - 1], n, out);
  std::memmove(m.TxQueue, m.TxQueue + 1, 15 * sizeof m.TxQueue[0]);
  m.TxQueue[15] = 0;
  m.TxQueueCount -= 1;
}

// Moves the first character of Memo4 into the queue and echoes it at Memo5's
// caret. The character is carried here, not on the desktop clipboard, which
// stays the operator's while transmitting.
void TakeTypedCharacter(TransmitSink* sent) {
  TextBox& memo4 = *Ui.Memo4;
  memo4.Select(0, 1);
  const std::string sel = memo4.SelText();
  const char ch = sel.empty() ? '\0' : sel[0];
  if (ch == ReceiveMark) {
    memo4.CaretToEnd();
    return;
  }
  memo4.Insert("");
  memo4.CaretToEnd();
  if (ch != '\0') {
    EncodeChar(ch);
    if (sent && Sendable(ch)) sent->CharacterSent(ch);
    Ui.Memo5->Insert(sel);
  }
}
}  // namespace

TxSource NextTxSource() {
  if (ModemState.TuneOn) return TxSource::Tune;
  if (ModemState.CwIdOn) return TxSource::CwId;
  if (ModemState.TxQueue[0] != 0) return TxSource::Queued;
  return TxSource::Idle;
}

bool Sendable(char ch) {
  if (ch == '?' || ch == '@' || ch == '=') return true;
  return ch != '\0' && std::find(MainAlphabet, MainAlphabet + PairCount, ch) != MainAlphabet + PairCount;
}

void EncodeChar(char ch) {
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

void FillTxBuffer(const SpeedSetup& s, TransmitSink* sent) {
  ModemStateRecord& m = ModemState;
  const unsigned b = m.OutIndex;
  int16_t* out = PlaybackBuffer(b);
  const unsigned n = s.SymbolLen;
  PrepareIdleSymbol(s);
  if (out) {
    switch (NextTxSource()) {
      case TxSource::Tune: FillTune(out, n); break;
      case TxSource::CwId: FillCwId(out, n); break;
      case TxSource::Queued: FillQueued(s, out, n); break;
      case TxSource::Idle: std::copy_n(SymbolWaves[0], n, out); break;
    }
    WritePlaybackBuffer(b);
  }
  if (m.TxQueueCount <= 4) TakeTypedCharacter(sent);
  m.OutDone[b] = false;
  m.OutIndex = 1 - b;
  Ui.Timer2->SetEnabled(true);
}

void Timer2Timer(const SpeedSetup& s, TransmitSink* sent) {
  if (!ModemState.OutDone[ModemState.OutIndex]) return;
  Ui.Timer2->SetEnabled(false);
  FillTxBuffer(s, sent);
}
