// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli decode and selftest: the receiver over a recording, and over its
// own test sequence.
#pragma once
#include <string>
#include <vector>

#include "cli/options.h"
#include "ui/form.h"

class ReceiveSink;
struct BandOver;

// Returns the exit status: 0, or ExitBadInput. Messages go to stderr.
int RunDecode(const std::vector<std::string>& args);
// Returns 0 when Memo1 ends with the test text once per pass, else
// ExitRefused (ExitBadInput for bad options).
int RunSelftest(const std::vector<std::string>& args);

// After a receiver run (numbered from 1; `centre` as the tone analysis saw
// it): the trace line, the chosen pane's new text to standard output, and
// both panes emptied, so that after each run they hold only what it wrote.
void ReportRun(const ReceiveOptions& o, MemoryForm& form, unsigned run, unsigned centre);

// While alive, with --receiver deep, the deep receiver runs beside the
// described one on the station's road; with --trace each of its symbols is
// a line on standard error.
class DeepReport {
 public:
  // With --receiver deep, `log` (may be null) hears its text.
  explicit DeepReport(const ReceiveOptions& o, ReceiveSink* log = nullptr);
  ~DeepReport();
  DeepReport(const DeepReport&) = delete;
  DeepReport& operator=(const DeepReport&) = delete;
  // The chosen pane's new text to standard output; both panes emptied.
  void Print();

 private:
  const ReceiveOptions& o_;
  MemoryTextBox main_, alt_;
};

// An over as a line: START TAB CENTRE TAB SPEED TAB SNR TAB TEXT, newline;
// the centre and the SNR with one decimal.
std::string BandLine(const std::string& start, const BandOver& o);

const CliCommand& DecodeCommand();
const CliCommand& SelftestCommand();
