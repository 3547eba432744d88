// SPDX-License-Identifier: GPL-3.0-or-later
// What kemro-cli encode and kemro-cli send share: their options, and one
// transmission from Tx ON to the last buffer of the idle tail, whichever
// device plays it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "audio/wave_device.h"
#include "cli/options.h"
#include "platform/ptt_line.h"
#include "ui/alert.h"

struct TransmitOptions {
  size_t SpeedIndex = 1;  // speed profile: 0, 1, 2 for 1, 2, 4 symbols/s
  std::optional<unsigned> Centre;  // Hz, 802..1112
  bool PttDelay = false;
  std::optional<std::string> Call;  // Morse identification first
  unsigned Tail = 4;  // idle buffers played after the text
  int Level = 0;      // dB, TxLevelMin..TxLevelMax; 0: the samples as synthesised
  std::optional<std::string> Text, TextFile;
  std::string Out;  // encode's WAV file
  std::string Output;             // send: the output device's stable name, "" for the default
  std::optional<PttMethod> Ptt;   // send: nothing keyed without it
};

struct CliCommand;
struct CliWords;
// The options encode and send share (before their own).
std::vector<CliOption> TransmitOptionList();
// Takes encode's words (withOutput: -o OUT.wav required) or send's (no -o;
// --output NAME and --ptt METHOD), split by the command's table.
std::optional<TransmitOptions> ReadTransmitOptions(const CliWords& words, bool withOutput, std::string& error);
// The text from --text or --text-file (- for standard input); returns "" or
// why it cannot be read.
std::string ReadTransmitText(const TransmitOptions& o, std::string& text);

// The engine in the options' start-up state with the text typed into Memo4.
// The caller owns the controls (a MemoryForm) and has chosen the backend.
void SetUpTransmission(const TransmitOptions& o, const std::string& text);
// Tx ON, then the Morse identification when asked for. False when the engine
// refused the identification; it has said why through the alert function.
bool StartTransmission(const TransmitOptions& o);

// Counts the tail of idle buffers as the device reports them played.
class TransmitTail {
 public:
  explicit TransmitTail(const TransmitOptions& o);  // right after StartTransmission
  // Buffer b (0 or 1) has just been played. True once the tail is complete;
  // otherwise Timer2's handler refills b.
  bool Played(unsigned b);

 private:
  const unsigned want_;
  unsigned count_ = 0;
  unsigned played_ = 0;  // the file always holds both primed buffers
  // A buffer is "settled" when it holds the idle symbol and, once it was
  // filled, nothing was left to send: from then on every buffer is idle.
  bool settled_[2];
};

