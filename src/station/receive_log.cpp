// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the receive log.
#include "station/receive_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/regular_file.h"
#include "station/listeners.h"
#include "station/station.h"
#include "ui/alert.h"

namespace {
constexpr char LogAlertTitle[] = "Kemro receive log";

// Formats in UTC, so the date in a file's name and the stamps inside it change at the same
// midnight.
std::string Stamp(std::time_t t, const char* format) {
  const std::tm utc = UtcTime(t);
  char text[32];
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

}  // namespace

ReceiveLog::ReceiveLog(std::string folder) : folder_(std::move(folder)) {}

ReceiveLog::~ReceiveLog() {
  EndLine();
  if (file_) std::fclose(file_);
}

void ReceiveLog::MainPaneCharacter(char ch) {
  const std::time_t now = Now();
  // A new stamped line starts after a gap of OverGapSeconds or more, and also when a transmission
  // or a band over came in between.
  if (kind_ != Kind::Rx || now - last_ >= OverGapSeconds) StartLine(Kind::Rx, now);
  last_ = now;
  Append(ch);
}

void ReceiveLog::TransmissionStarted() { StartLine(Kind::Tx, Now()); }

void ReceiveLog::CharacterSent(char ch) {
  // Covers characters sent with no TransmissionStarted before them, and those after received text
  // has ended the transmit line.
  if (kind_ != Kind::Tx) StartLine(Kind::Tx, Now());
  Append(ch);
}

void ReceiveLog::EndLine() {
  // Only a line that was begun gets its line feed, so calling this twice, or before anything was
  // logged, writes nothing.
  if (kind_ != Kind::None) Write("\n");
  kind_ = Kind::None;
}

void ReceiveLog::BandOver(std::time_t start, double centre, int speed, const std::string& text) {
  char where[48];
  std::snprintf(where, sizeof where, "%.1f Hz speed %d", centre, speed);
  // The over's own start dates the line, so one begun before midnight goes into the file of the
  // day it began.
  StartLine(Kind::Rx, start, where);
  for (char ch : text) Append(ch);
  EndLine();
}

void ReceiveLog::StartLine(Kind kind, std::time_t now, const std::string& where) {
  // Must come first: the line feed belongs to the old file, which may be closed below when the
  // date has changed.
  EndLine();
  kind_ = kind;
  const std::string date = Stamp(now, "%Y-%m-%d");
  if (date != fileDate_ && file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!file_) {
    path_ = folder_ + "/" + date + ".log";
    // On failure file_ stays null, so the line's text is dropped and the next StartLine tries
    // again.
    if (const std::string why = TakeFolder(); !why.empty()) return Fail(why);
    file_ = AppendRegularFile(path_.c_str());
    if (!file_) return Fail(path_ + ": " + (errno == EINVAL ? "not a regular file" : std::strerror(errno)));
    fileDate_ = date;
  }
  std::string head = Stamp(now, "%Y-%m-%dT%H:%M:%SZ");
  head += " " + (where.empty() ? std::to_string(Centre ? Centre() : 0) + " Hz" : where);
  if (const int64_t dial = Dial ? Dial() : 0; dial > 0) head += " dial " + std::to_string(dial) + " Hz";
  head += kind == Kind::Rx ? " RX: " : " TX: ";
  Write(head);
}

void ReceiveLog::Append(char ch) {
  // Line breaks in the text would read as new lines without a stamp.
  Write(std::string(1, ch == '\n' || ch == '\r' ? ' ' : ch));
}

void ReceiveLog::Write(const std::string& text) {
  if (!file_) return;
  // Flushing after every piece hands each character to the system at once and brings a write error
  // to light here.
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
    // Saved before fclose, which may change errno.
    const int err = errno;
    std::fclose(file_);
    file_ = nullptr;
    fileDate_.clear();
    Fail(path_ + ": " + std::strerror(err));
  }
}

std::string ReceiveLog::TakeFolder() {
  // The lock is taken once and then serves the files of later days too, as they share the folder.
  if (lock_.Held()) return "";
  // The folder has to exist before its lock can be taken.
  if (std::string why = MakeDirectories(folder_); !why.empty()) return why;
  if (std::string holder = lock_.Take(folder_, LockHolder(Holder)); !holder.empty())
    return folder_ + ": in use by " + holder;
  return "";
}

void ReceiveLog::Fail(const std::string& why) {
  // One alert is enough: every new line retries the file, and a lasting fault would otherwise
  // raise an alert each time.
  if (warned_) return;
  warned_ = true;
  ShowAlert(LogAlertTitle, "Cannot write the receive log " + why + "\nReception goes on without it.");
}

// The log is passed by reference and stays the caller's; call DisconnectReceiveLog before it is
// destroyed.
void ConnectReceiveLog(ReceiveLog& log) {
  TheStation().Heard.Add(log);
  TheStation().Sent.Add(log);
}

void DisconnectReceiveLog(const ReceiveLog& log) {
  TheStation().Heard.Remove(log);
  TheStation().Sent.Remove(log);
}
