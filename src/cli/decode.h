// kemro-cli decode and selftest: the receiver over a recording, and over its
// own test sequence.
#pragma once
#include <string>
#include <vector>

#include "cli/options.h"
#include "ui/form.h"

// Returns the exit status: 0, or ExitBadInput. Messages go to stderr.
int RunDecode(const std::vector<std::string>& args);
// Returns 0 when Memo1 ends with the test text once per pass, else
// ExitRefused (ExitBadInput for bad options).
int RunSelftest(const std::vector<std::string>& args);

// After a receiver run (numbered from 1; `centre` as the tone analysis saw
// it): the trace line, the chosen pane's new text to standard output, and
// both panes emptied, so that after each run they hold only what it wrote.
void ReportRun(const ReceiveOptions& o, MemoryForm& form, unsigned run, unsigned centre);

extern const std::string DecodeUsage;
extern const std::string SelftestUsage;
