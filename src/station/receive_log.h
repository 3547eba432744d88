// SPDX-License-Identifier: GPL-3.0-or-later
// The receive log: the main pane's decoded text and the text sent, in daily
// files "YYYY-MM-DD.log" (UTC). Each line starts with an ISO-8601 UTC stamp,
// the centre frequency and, when rig control knows it, the dial frequency,
// then "RX:" or "TX:" and the text. Every write is flushed, so a killed
// program loses nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "station/station.h"
#include "platform/file_lock.h"
#include "rx/receive_sink.h"
#include "station/dial.h"
#include "tx/transmit_sink.h"

// Seconds without a decoded character after which the next one starts a new
// line: longer than an operator's pauses while typing, shorter than the
// turnaround between two stations' overs.
constexpr std::time_t OverGapSeconds = 10;

class ReceiveLog : public ReceiveSink, public TransmitSink {
 public:
  // Daily files in `folder`, made (with its parents) at the first line.
  explicit ReceiveLog(std::string folder);
  ~ReceiveLog() override;
  ReceiveLog(const ReceiveLog&) = delete;
  ReceiveLog& operator=(const ReceiveLog&) = delete;

  void MainPaneCharacter(char ch) override;
  void SquelchClosed() override { EndLine(); }
  // Tx ON: a "TX:" line starts; each character put on the air is appended.
  void TransmissionStarted();
  void CharacterSent(char ch) override;
  // Tx OFF: the next decoded character starts a new line.
  void TransmissionEnded() { EndLine(); }
  // A whole over from the band scanner: one line stamped with the over's
  // start and tagged with its centre (Hz, one decimal) and speed.
  void BandOver(std::time_t start, double centre, int speed, const std::string& text);

  // Seconds since 1970 UTC; tests set their own clock.
  std::function<std::time_t()> Now = [] { return std::time(nullptr); };
  // The centre (Hz) and the dial (Hz, 0 = unknown) a new line records: the
  // station's unless a test sets its own.
  std::function<unsigned()> Centre = [] { return TheStation().Centre(); };
  std::function<int64_t()> Dial = [] { return DialFrequencyHz.load(); };
  const std::string& Folder() const { return folder_; }
  // The folder made and locked for this log alone (two programs writing one
  // day's file would interleave it character by character): "" or why not.
  // Done at the first line; a face may call it at once to refuse to start.
  std::string TakeFolder();
  // Who holds the folder, as another program is told.
  std::string Holder = "kemro";

 private:
  enum class Kind { None, Rx, Tx };
  // `where` in place of the station's centre when given.
  void StartLine(Kind kind, std::time_t now, const std::string& where = "");
  void EndLine();
  void Append(char ch);
  void Write(const std::string& text);
  void Fail(const std::string& why);

  std::string folder_;
  FolderLock lock_;
  std::FILE* file_ = nullptr;
  std::string path_;      // the daily file in use
  std::string fileDate_;  // YYYY-MM-DD of the open file
  Kind kind_ = Kind::None;
  std::time_t last_ = 0;  // the last decoded character
  bool warned_ = false;
};

// `log` hears, beside any other listener, the station receiver's main-pane
// characters and squelch and the characters the transmitter sends; until
// it is disconnected.
void ConnectReceiveLog(ReceiveLog& log);
void DisconnectReceiveLog(const ReceiveLog& log);
