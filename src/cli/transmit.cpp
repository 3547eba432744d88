// The options of the transmitting faces and the transmission they share: the
// text waits in the type-ahead box, Tx ON primes playback, and each played
// buffer is refilled until the tail of idle buffers has been played.
#include "cli/transmit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audio/playback.h"
#include "cli/options.h"
#include "modem/modem_state.h"
#include "station/headless.h"
#include "station/macros.h"
#include "station/switching.h"
#include "tx/cw_id.h"
#include "tx/schedule.h"
#include "ui/form.h"

namespace {
// The text as typing enters it into the type-ahead box: a..z become A..Z.
std::string AsTyped(std::string text) {
  for (char& c : text) UpperCaseKey(c);
  return text;
}

bool NothingLeftToSend() {
  return Ui.Memo4->Length() == 0 && ModemState.TxQueueCount == 0 && !ModemState.CwIdOn;
}

// 1 MiB: three days of sending at 4 symbols/s, and little memory.
constexpr size_t TextFileMax = 1 << 20;  // bytes

// The file's bytes; returns "" or why they cannot be had. A FIFO is read as
// it comes; whatever the file, no more than TextFileMax + 1 bytes are read.
std::string ReadFile(const std::string& path, std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "rbe");
  if (!f) return "cannot read " + path + ": " + std::strerror(errno);
  char block[4096];
  size_t n;
  while (text.size() <= TextFileMax && (n = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
  const int why = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (why != 0) return "cannot read " + path + ": " + std::strerror(why);
  if (text.size() > TextFileMax) return path + " holds more than 1 MiB of text, the most the transmitter takes";
  return "";
}
}  // namespace

std::optional<TransmitOptions> ParseTransmitOptions(const std::vector<std::string>& args, bool withOutput,
                                                    std::string& error) {
  TransmitOptions o;
  ArgReader r(args);
  while (!r.Done() && r.Error().empty()) {
    const std::string a = r.Next();
    if (a == "--speed") {
      ReadSpeed(r, a, o.SpeedIndex);
    } else if (a == "--centre") {
      ReadCentre(r, a, o.Centre);
    } else if (a == "--ptt-delay") {
      o.PttDelay = true;
    } else if (a == "--cwid") {
      o.Call = r.Value(a);
      if (o.Call && (o.Call->empty() || o.Call->size() > CallSignMax))
        r.Fail("--cwid takes a call sign of 1 to 14 characters");
    } else if (a == "--tail") {
      if (auto v = r.Number(a, 1, 1000000)) o.Tail = static_cast<unsigned>(*v);
    } else if (a == "--level") {
      if (auto v = r.Number(a, TxLevelMin, TxLevelMax)) o.Level = static_cast<int>(*v);
    } else if (a == "--text") {
      o.Text = r.Value(a);
    } else if (a == "--text-file") {
      o.TextFile = r.Value(a);
    } else if (a == "-o" && withOutput) {
      if (auto v = r.Value(a)) o.Out = *v;
    } else if (a == "--output" && !withOutput) {
      if (auto v = r.Value(a)) o.Output = *v;
    } else if (a == "--ptt" && !withOutput) {
      if (auto v = r.Value(a)) {
        o.Ptt = ParsePttMethod(*v);
        if (!o.Ptt || o.Ptt->Kind == PttKind::SetUp)
          r.Fail("--ptt takes serial:PATH:dtr|rts|both, hamlib:MODEL:PORT[:BAUD], rigctld:HOST:PORT or none, not '" +
                 *v + "'");
      }
    } else {
      r.Fail("unknown option '" + a + "'");
    }
  }
  if (r.Error().empty() && o.Text.has_value() == o.TextFile.has_value())
    r.Fail("give exactly one of --text and --text-file");
  if (r.Error().empty() && withOutput && o.Out.empty()) r.Fail("-o OUT.wav is required");
  error = r.Error();
  if (!error.empty()) return std::nullopt;
  return o;
}

std::string ReadTransmitText(const TransmitOptions& o, std::string& text) {
  if (o.Text) {
    text = *o.Text;
    return "";
  }
  return ReadFile(*o.TextFile, text);
}

void SetUpTransmission(const TransmitOptions& o, const std::string& text) {
  std::strcpy(ModemState.PttDelay, o.PttDelay ? "ON" : "NONE");
  // The call sign is typed as the text is: a..z become A..Z.
  if (o.Call) std::strcpy(ModemState.MyCall, AsTyped(*o.Call).c_str());
  StartEngine(o.SpeedIndex, o.Centre);
  SetPlaybackLevel(o.Level);
  Ui.Memo4->Insert(AsTyped(text));
}

bool StartTransmission(const TransmitOptions& o) {
  Button1Click();  // Tx ON: queue emptied, both buffers primed
  if (!o.Call) return true;
  StartCwId();
  return ModemState.CwIdOn;
}

TransmitTail::TransmitTail(const TransmitOptions& o) : want_(o.Tail) {
  const bool primedSettled = NothingLeftToSend();
  settled_[0] = primedSettled && !o.PttDelay;
  settled_[1] = primedSettled;
}

bool TransmitTail::Played(unsigned b) {
  ++played_;
  count_ = settled_[b] ? count_ + 1 : 0;
  if (count_ >= want_ && played_ >= 2) return true;
  const bool idle = NextTxSource() == TxSource::Idle;
  Timer2Timer();  // refills buffer b
  settled_[b] = idle && NothingLeftToSend();
  return false;
}
