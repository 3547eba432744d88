// The transmitter driven headless: the text waits in the type-ahead box, Tx ON
// primes playback, and every buffer the virtual device plays is streamed to
// the WAV file until the tail of idle buffers has been played.
#include "cli/encode.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "audio/virtual_backend.h"
#include "cli/options.h"
#include "cli/wav_writer.h"
#include "modem/modem_state.h"
#include "tx/cw_id.h"
#include "tx/schedule.h"
#include "tx/switching.h"
#include "ui/alert.h"
#include "ui/form.h"

const char* const EncodeUsage =
    "kemro-cli encode [--speed 1|2|4] [--centre HZ] [--ptt-delay] [--cwid CALL] [--tail N]\n"
    "                 (--text TEXT | --text-file FILE) -o OUT.wav";

namespace {
struct EncodeOptions {
  int SpeedItem = 1;
  std::optional<unsigned> Centre;
  bool PttDelay = false;
  std::optional<std::string> Call;
  unsigned Tail = 4;
  std::optional<std::string> Text, TextFile;
  std::string Out;
};

std::optional<EncodeOptions> Parse(const std::vector<std::string>& args, std::string& error) {
  EncodeOptions o;
  ArgReader r(args);
  while (!r.Done() && r.Error().empty()) {
    const std::string a = r.Next();
    if (a == "--speed") {
      if (auto v = r.Number(a, 1, 4)) {
        if (auto item = SpeedItem(*v)) o.SpeedItem = *item;
        else r.Fail("--speed takes 1, 2 or 4");
      }
    } else if (a == "--centre") {
      if (auto v = r.Number(a, 802, 1112)) o.Centre = static_cast<unsigned>(*v);
    } else if (a == "--ptt-delay") {
      o.PttDelay = true;
    } else if (a == "--cwid") {
      o.Call = r.Value(a);
      if (o.Call && (o.Call->empty() || o.Call->size() > CallSignMax))
        r.Fail("--cwid takes a call sign of 1 to 14 characters");
    } else if (a == "--tail") {
      if (auto v = r.Number(a, 1, 1000000)) o.Tail = static_cast<unsigned>(*v);
    } else if (a == "--text") {
      o.Text = r.Value(a);
    } else if (a == "--text-file") {
      o.TextFile = r.Value(a);
    } else if (a == "-o") {
      if (auto v = r.Value(a)) o.Out = *v;
    } else {
      r.Fail("unknown option '" + a + "'");
    }
  }
  if (r.Error().empty() && o.Text.has_value() == o.TextFile.has_value())
    r.Fail("give exactly one of --text and --text-file");
  if (r.Error().empty() && o.Out.empty()) r.Fail("-o OUT.wav is required");
  error = r.Error();
  if (!error.empty()) return std::nullopt;
  return o;
}

// Letters a..z become A..Z as typing enters them; everything else as given.
std::string AsTyped(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool NothingLeftToSend() {
  return Ui.Memo4->Length() == 0 && ModemState.TxQueueCount == 0 && !ModemState.CwIdOn;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kemro-cli encode: %s\n", message.c_str());
  return ExitBadInput;
}
}  // namespace

int RunEncode(const std::vector<std::string>& args) {
  std::string error;
  const auto o = Parse(args, error);
  if (!o) return Fail(error + " (kemro-cli --help shows the usage)");

  std::string text;
  if (o->Text) {
    text = *o->Text;
  } else if (!ReadFile(*o->TextFile, text)) {
    return Fail("cannot read " + *o->TextFile);
  }

  ResetModemState();
  MemoryForm form;
  form.Timer2.OnTimer = Timer2Timer;
  VirtualAudio audio;
  AudioBackend* previousBackend = SetAudioBackend(&audio);
  AlertFunction previousAlert = SetAlertFunction([](const std::string&, const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
  });
  struct Restore {
    AudioBackend* backend;
    AlertFunction alert;
    ~Restore() {
      SetAudioBackend(backend);
      SetAlertFunction(alert);
    }
  } restore{previousBackend, previousAlert};

  std::strcpy(ModemState.PttDelay, o->PttDelay ? "ON" : "NONE");
  if (o->Call) std::strcpy(ModemState.MyCall, o->Call->c_str());
  StartHeadlessModem(o->SpeedItem, o->Centre);
  form.Memo4.Insert(AsTyped(text));

  WavWriter wav;
  if (std::string why = wav.Open(o->Out, ModemState.SampleRate); !why.empty()) return Fail(why);
  audio.PlaybackSink = [&wav](const int16_t* s, unsigned n) { wav.Write(s, n); };

  Button1Click();  // Tx ON: queue emptied, both buffers primed
  if (o->Call) {
    StartCwId();
    if (!ModemState.CwIdOn) return ExitRefused;
  }

  // A buffer is "settled" when it holds the idle symbol and, once it was
  // filled, nothing was left to send: from then on every buffer is idle, so
  // the tail counts settled buffers as they are played.
  const bool primedSettled = NothingLeftToSend();
  bool settled[2] = {primedSettled && !o->PttDelay, primedSettled};
  unsigned tail = 0;
  for (unsigned b = 0;; b = 1 - b) {
    audio.Advance(ModemState.SymbolLen);  // buffer b plays to the file
    tail = settled[b] ? tail + 1 : 0;
    if (tail == o->Tail) break;
    const bool idle = NextTxSource() == TxSource::Idle;
    form.Timer2.Fire();  // refills buffer b
    settled[b] = idle && NothingLeftToSend();
  }

  Button1Click();  // Tx OFF
  if (std::string why = wav.Commit(); !why.empty()) return Fail(why);
  return 0;
}
