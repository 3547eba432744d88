// Writing the receive log.
#include "station/receive_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "station/receiving.h"
#include "ui/alert.h"

namespace {
constexpr char LogAlertTitle[] = "Kemro receive log";

std::string Stamp(std::time_t t, const char* format) {
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

// mkdir -p; false with errno set when a part cannot be made.
bool MakeFolder(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}
}  // namespace

ReceiveLog::ReceiveLog(std::string folder) : folder_(std::move(folder)) {}

ReceiveLog::~ReceiveLog() {
  EndLine();
  if (file_) std::fclose(file_);
}

void ReceiveLog::MainPaneCharacter(char ch) {
  const std::time_t now = Now();
  if (kind_ != Kind::Rx || now - last_ >= OverGapSeconds) StartLine(Kind::Rx, now);
  last_ = now;
  Append(ch);
}

void ReceiveLog::TransmissionStarted() { StartLine(Kind::Tx, Now()); }

void ReceiveLog::CharacterSent(char ch) {
  if (kind_ != Kind::Tx) StartLine(Kind::Tx, Now());
  Append(ch);
}

void ReceiveLog::EndLine() {
  if (kind_ != Kind::None) Write("\n");
  kind_ = Kind::None;
}

void ReceiveLog::BandOver(std::time_t start, double centre, int speed, const std::string& text) {
  char where[48];
  std::snprintf(where, sizeof where, "%.1f Hz speed %d", centre, speed);
  StartLine(Kind::Rx, start, where);
  for (char ch : text) Append(ch);
  EndLine();
}

void ReceiveLog::StartLine(Kind kind, std::time_t now, const std::string& where) {
  EndLine();
  kind_ = kind;
  const std::string date = Stamp(now, "%Y-%m-%d");
  if (date != fileDate_ && file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!file_) {
    path_ = folder_ + "/" + date + ".log";
    if (!MakeFolder(folder_)) return Fail(folder_, errno);
    file_ = std::fopen(path_.c_str(), "a");
    if (!file_) return Fail(path_, errno);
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
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
    const int err = errno;
    std::fclose(file_);
    file_ = nullptr;
    fileDate_.clear();
    Fail(path_, err);
  }
}

void ReceiveLog::Fail(const std::string& path, int err) {
  if (warned_) return;
  warned_ = true;
  ShowAlert(LogAlertTitle, "Cannot write the receive log " + path + ": " + std::strerror(err) +
                               "\nReception goes on without it.");
}

void ConnectReceiveLog(ReceiveLog* log) {
  MainReceiver.Sink = log;
  TxSink = log;
}
