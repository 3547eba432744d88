// SPDX-License-Identifier: GPL-3.0-or-later
// The transmitter driven headless: the text waits in the type-ahead box, Tx ON
// primes playback, and every buffer the virtual device plays is streamed to
// the WAV file until the tail of idle buffers has been played.
#include "cli/encode.h"

#include <cstdio>

#include "audio/virtual_backend.h"
#include "cli/options.h"
#include "cli/transmit.h"
#include "cli/wav_writer.h"
#include "modem/modem_state.h"
#include "station/station.h"
#include "station/switching.h"
#include "ui/form.h"

const CliCommand& EncodeCommand() {
  static const CliCommand command = [] {
    CliCommand c{"encode",
                 "kemro-cli encode [--speed " + SpeedChoices() + "] [--centre HZ] [--ptt-delay] [--cwid CALL] [--tail N] [--level DB]\n"
                 "                 (--text TEXT | --text-file FILE) -o OUT.wav",
                 "Writes the transmission of the text, from Tx ON to its idle tail, as an 8000 Hz 16-bit mono WAV file.",
                 TransmitOptionList()};
    c.Options.push_back({"", 'o', "OUT.wav", "the WAV file to write, - for standard output"});
    return c;
  }();
  return command;
}

int RunEncode(const std::vector<std::string>& args) {
  int status = 0;
  const auto words = TakeWords(EncodeCommand(), args, status);
  if (!words) return status;
  std::string error;
  const auto o = ReadTransmitOptions(*words, true, error);
  if (!o) return CliUsageFail(EncodeCommand(), error);

  std::string text;
  if (std::string why = ReadTransmitText(*o, text); !why.empty()) return CliFail("encode", why);

  TheStation().ResetRecord();
  MemoryForm form;
  VirtualAudio audio;
  CliEngineIo io(&audio);
  SetUpTransmission(*o, text);
  const unsigned symbol = TheStation().Speed().SymbolLen;  // samples, a playback buffer

  if (uint64_t{o->Tail} * symbol > WavWriter::MaxSamples)
    return CliFail("encode", "cannot write " + o->Out + ": a tail of " + std::to_string(o->Tail) +
                                 " symbols passes 4 GiB, the most a WAV file holds");
  WavWriter wav;
  if (std::string why = wav.Open(o->Out, TheStation().Record().SampleRate); !why.empty()) return CliFail("encode", why);
  audio.PlaybackSink = [&wav](const int16_t* s, unsigned n) { wav.Write(s, n); };

  if (!StartTransmission(*o)) return ExitRefused;
  TransmitTail tail(*o);
  for (unsigned b = 0;; b = 1 - b) {
    audio.Advance(symbol);  // buffer b plays to the file
    if (wav.Failed() || tail.Played(b)) break;  // a full disk ends the run at once
  }

  Button1Click();  // Tx OFF
  if (std::string why = wav.Commit(); !why.empty()) return CliFail("encode", why);
  return 0;
}
