// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver driven headless: a recording is fed block by block through the
// virtual capture device, the ready queue and the station's road, which runs
// the receiver whenever a symbol's worth of samples waits, as live audio would.
#include "cli/decode.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "audio/capture.h"
#include "audio/virtual_backend.h"
#include "cli/options.h"
#include "cli/sound_reader.h"
#include "cli/waterfall_png.h"
#include "modem/modem_state.h"
#include "modem/tables.h"
#include "platform/file_identity.h"
#include "rx/band_scanner.h"
#include "station/headless.h"
#include "station/station.h"
#include "ui/alert.h"
#include "ui/form.h"

// Implements the decode and selftest commands by pushing blocks of samples through a virtual
// capture device into the station and printing what appears in the text panes. HeadlessReceiver
// sets the engine up and feeds it, while DeepReport and ReportRun print and empty the panes as
// text arrives. Band decoding bypasses the engine: it gathers overs from a scanner and prints them
// once the input ends. The engine paths share the one process-wide station, so its setup and
// teardown follow object lifetimes.
const CliCommand& DecodeCommand() {
  static const CliCommand command = [] {
    CliCommand c{"decode",
                 "kemro-cli decode [--speed " + SpeedChoices() +
                     "] [--centre HZ] [--afc on|off] [--autosync on|off] [--alt] [--trace]\n"
                     "                 [--squelch off|on|LEVEL] [--receiver described|deep] [--waterfall OUT.png] IN\n"
                     "kemro-cli decode --band [--band-low HZ] [--band-high HZ] IN",
                 "Prints the text decoded from a recording IN (any file libsndfile reads, - for standard input).",
                 ReceiveOptionList()};
    // ReadDecodeOptions relies on this being the one option outside the shared receive list.
    c.Options.push_back({"waterfall", 0, "OUT.png", "the whole waterfall as one image, a 320-pixel row per run"});
    return c;
  }();
  return command;
}

const CliCommand& SelftestCommand() {
  static const CliCommand command{
      "selftest", "kemro-cli selftest [--speed " + SpeedChoices() + "] [--passes P]",
      "Feeds the receiver its own test sequence P times; exit status 0 when it reads the test message each time.",
      {SpeedAndCentreOptions()[0], {"passes", 0, "P", "passes of the test sequence, 1 to 10000 (default 1)"}}};
  return command;
}

namespace {
// The engine in its start-up state with capture running on a virtual input
// that records the block handed to Feed.
class HeadlessReceiver {
 public:
  // The record and receiver are reset before the engine starts, and the capture source is in place
  // before receiving begins.
  HeadlessReceiver(size_t speedIndex, std::optional<unsigned> centre) {
    station.ResetRecord();
    ResetReceiver(station.Main);
    audio_.CaptureSource = [this](int16_t* samples, unsigned count) {
      // The device may ask for a block in several pieces, so next_ moves on by what each piece
      // took.
      std::copy_n(next_, count, samples);
      next_ += count;
    };
    StartEngine(speedIndex, centre);
    station.Road.StartReceiving();
  }
  // Runs before the members are destroyed, so receiving stops while the virtual device still
  // exists.
  ~HeadlessReceiver() { station.Road.StopReceiving(); }
  HeadlessReceiver(const HeadlessReceiver&) = delete;
  HeadlessReceiver& operator=(const HeadlessReceiver&) = delete;

  // One 2048-sample block through the capture path; whether the receiver ran.
  bool Feed(const int16_t* block) {
    // The block must hold CaptureBlockLen samples and stay valid during Advance, which reads it
    // through next_.
    next_ = block;
    audio_.Advance(CaptureBlockLen);
    return station.Road.Tick();
  }

  Station& station = TheStation();
  MemoryForm form;

 private:
  // Declared before io_, which holds its address, so it is destroyed after it.
  VirtualAudio audio_;
  CliEngineIo io_{&audio_};
  const int16_t* next_ = nullptr;
};

struct DecodeOptions : ReceiveOptions {
  std::string Waterfall, In;
};

// Returns nothing and leaves the reason in error at the first problem found: options in the order
// given, then the operand count, then combinations of options.
std::optional<DecodeOptions> ReadDecodeOptions(const CliWords& words, std::string& error) {
  DecodeOptions o;
  for (const auto& [option, value] : words.Options) {
    bool known;
    error = ReadReceiveOption(*option, value, o, known);
    if (!known) o.Waterfall = value;  // --waterfall, the only other
    if (!error.empty()) return std::nullopt;
  }
  if (words.Operands.size() > 1) error = "give one input, not '" + words.Operands[0] + "' and '" + words.Operands[1] + "'";
  else if (words.Operands.empty()) error = "IN is required (a file, or - for standard input)";
  else o.In = words.Operands[0];
  if (error.empty()) error = CheckReceiveOptions(o);
  if (error.empty() && o.Band && !o.Waterfall.empty()) error = "--waterfall is the described receiver's, not --band's";
  if (!error.empty()) return std::nullopt;
  return o;
}

// Every over in the recording, in the order they began.
int DecodeBand(const DecodeOptions& o, SoundReader& reader) {
  std::vector<BandOver> overs;
  // The callback only collects, because overs need not be reported in the order they started.
  BandScanner scanner(static_cast<double>(o.BandLow), static_cast<double>(o.BandHigh),
                      [&overs](const BandOver& v) { overs.push_back(v); });
  int16_t block[CaptureBlockLen];
  // A short last block is scanned too, unlike in RunDecode.
  for (unsigned n; (n = reader.Read(block, CaptureBlockLen)) > 0;) scanner.Feed(block, n);
  // Must come before the sort, so that overs reported at the end of input are included.
  scanner.Finish();
  if (!reader.Error().empty()) return CliFail("decode", reader.Error());
  // Overs with equal start times keep the order in which they were reported.
  std::stable_sort(overs.begin(), overs.end(), [](const BandOver& a, const BandOver& b) { return a.Start < b.Start; });
  char start[32];
  for (const BandOver& v : overs) {
    std::snprintf(start, sizeof start, "%.1f", v.Start);
    std::fputs(BandLine(start, v).c_str(), stdout);
  }
  return 0;
}

// The byte written into a pane in this run, or -1.
int Written(const TextBox& pane) { return pane.Length() > 0 ? static_cast<unsigned char>(pane.Text()[0]) : -1; }
}  // namespace

// Joins the fields with tabs: start "12.5", centre 900, speed 2 and SNR 8 give "12.5", "900.0",
// "2", "8.0" and then the text. Only the numbers pass through the fixed buffer, so the text may
// have any length.
std::string BandLine(const std::string& start, const BandOver& o) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "\t%.1f\t%d\t%.1f\t", o.Centre, o.Speed, o.Snr);
  return start + numbers + o.Text + "\n";
}

// Does nothing unless the deep receiver was asked for. Otherwise the station is given the
// addresses of main_ and alt_, so this object must stay in place until its destructor switches the
// deep receiver off.
DeepReport::DeepReport(const ReceiveOptions& o, ReceiveSink* log) : o_(o) {
  if (!o.Deep) return;
  DeepReceiver::SymbolSink trace;
  // Stays empty without --trace.
  if (o.Trace)
    trace = [](const DeepSymbol& s) {
      const TonePair& p = PairTable[s.Pair];
      std::fprintf(stderr, "symbol %llu start %.1f offset %+.2f tones %d %d margin %.2f likelihood %.2f open %d\n",
                   static_cast<unsigned long long>(s.Number), s.Start, s.Offset, p.First, p.Second, s.Margin,
                   s.Likelihood, s.Open ? 1 : 0);
    };
  TheStation().Deep.Set(true, {&main_, &alt_, trace, log});
}

DeepReport::~DeepReport() { TheStation().Deep.Set(false); }

void DeepReport::Print() {
  const TextBox& pane = o_.Alt ? alt_ : main_;
  if (pane.Length() > 0) {
    std::fputs(pane.Text().c_str(), stdout);
    std::fflush(stdout);
  }
  // Both panes are emptied, including the one not printed, so the next call shows just the new
  // text and neither grows over a long recording.
  main_.Clear();
  alt_.Clear();
}

// Called after each receiver run; it empties both memos on every path, so each run reports its own
// text alone.
void ReportRun(const ReceiveOptions& o, MemoryForm& form, unsigned run, unsigned centre) {
  const Receiver& rx = TheStation().Main;
  if (o.Deep) {  // the described receiver runs on, unreported
    form.Memo1.Clear();
    form.Memo2.Clear();
    return;
  }
  if (o.Trace)
    std::fprintf(stderr, "run %u sync %u centre %u tones %d %d afc %d main %d alt %d\n", run, rx.SyncOffset,
                 centre, rx.RxTones[0], rx.RxTones[1], rx.AfcCount, Written(form.Memo1), Written(form.Memo2));
  const TextBox& pane = o.Alt ? static_cast<TextBox&>(form.Memo2) : form.Memo1;
  if (pane.Length() > 0) {
    std::fputs(pane.Text().c_str(), stdout);
    // Flushed so that a reader on a pipe sees text as it is decoded.
    std::fflush(stdout);
  }
  form.Memo1.Clear();
  form.Memo2.Clear();
}

int RunDecode(const std::vector<std::string>& args) {
  int status = 0;
  const auto words = TakeWords(DecodeCommand(), args, status);
  if (!words) return status;
  std::string error;
  const auto o = ReadDecodeOptions(*words, error);
  if (!o) return CliUsageFail(DecodeCommand(), error);

  if (o->Waterfall == "-")
    return CliFail("decode", "the waterfall cannot be written to standard output: standard output carries the decoded text");
  // Checked before the image is opened for writing, while the recording is still intact.
  if (!o->Waterfall.empty() && SameFile(o->Waterfall, o->In))
    return CliFail("decode", "the waterfall " + o->Waterfall + " would replace the input");
  SoundReader reader;
  if (std::string why = reader.Open(o->In); !why.empty()) return CliFail("decode", why);
  // Leaves before the engine is started, as the scanner works straight from the reader.
  if (o->Band) return DecodeBand(*o, reader);
  WaterfallPng png;
  if (!o->Waterfall.empty())
    if (std::string why = png.Open(o->Waterfall); !why.empty()) return CliFail("decode", why);

  HeadlessReceiver rx(o->SpeedIndex, o->Centre);
  ApplyReceiveSwitches(*o);
  // Declared after rx and therefore destroyed first, while the station is still receiving.
  DeepReport deep(*o);

  int16_t block[CaptureBlockLen];
  unsigned runs = 0;
  while (reader.Read(block, CaptureBlockLen) == CaptureBlockLen) {  // a trailing partial block is ignored
    const unsigned centre = rx.station.Main.CentreFreq;  // the tone analysis uses it before any AFC step
    const bool ran = rx.Feed(block);
    // Printed for each block, even one that did not make the described receiver run.
    deep.Print();
    if (!ran) continue;
    // Takes the bottom row of the waterfall image, one per run.
    if (!o->Waterfall.empty()) png.AddRow(rx.form.Image1, rx.form.Image1.Height() - 1);
    ReportRun(*o, rx.form, ++runs, centre);
  }
  // Ends the decoded text with a newline, even when reading then turns out to have failed.
  std::fputc('\n', stdout);
  if (!reader.Error().empty()) return CliFail("decode", reader.Error());
  if (!o->Waterfall.empty())
    if (std::string why = png.Finish(); !why.empty()) return CliFail("decode", why);
  return 0;
}

int RunSelftest(const std::vector<std::string>& args) {
  int status = 0;
  const auto words = TakeWords(SelftestCommand(), args, status);
  if (!words) return status;
  size_t speedIndex = 1;  // 2 symbols/s
  long passes = 1;
  std::string error;
  for (const auto& [option, value] : words->Options) {
    if (option->Name == "speed") error = ReadSpeed("--speed", value, speedIndex);
    else error = ReadNumber("--passes", value, 1, 10000, passes);
    // Stops at the first bad option, since the next one would overwrite error.
    if (!error.empty()) break;
  }
  if (error.empty() && !words->Operands.empty()) error = "unexpected argument '" + words->Operands[0] + "'";
  if (!error.empty()) return CliUsageFail(SelftestCommand(), error);

  HeadlessReceiver rx(speedIndex, 900);
  rx.station.Record().TestOn = true;
  rx.station.Record().TestPos = 0;
  // The decoder reads the symbol two runs back, so two more runs bring in
  // the last symbols of the final pass.
  const int16_t silence[CaptureBlockLen] = {};
  // Counts the blocks on which the receiver ran, not the blocks fed: Feed's true adds 1 and its
  // false 0. Three passes therefore need three times TestSequenceLength plus 2 runs.
  for (long runs = 0; runs < passes * TestSequenceLength + 2;) runs += rx.Feed(silence);

  const std::string text = rx.form.Memo1.Text();
  std::printf("%s\n", text.c_str());
  std::string expected;
  for (long p = 0; p < passes; ++p) expected += TestMessage;
  // Compares only the end of the text, so characters decoded before the test message do no harm:
  // with 12 characters read and 10 expected, the comparison starts at 2. The length is tested
  // first because the unsigned subtraction would wrap on a shorter text.
  const bool passed = text.size() >= expected.size() && text.compare(text.size() - expected.size(), expected.size(), expected) == 0;
  return passed ? 0 : ExitRefused;
}
