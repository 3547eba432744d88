// kemro-cli decode and selftest: the receiver over a recording, and over its
// own test sequence.
#pragma once
#include <string>
#include <vector>

// Returns the exit status: 0, or ExitBadInput. Messages go to stderr.
int RunDecode(const std::vector<std::string>& args);
// Returns 0 when Memo1 ends with the test text once per pass, else
// ExitRefused (ExitBadInput for bad options).
int RunSelftest(const std::vector<std::string>& args);

extern const char* const DecodeUsage;
extern const char* const SelftestUsage;
