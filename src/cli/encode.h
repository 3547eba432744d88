// SPDX-License-Identifier: GPL-3.0-or-later
// kemro-cli encode: the transmitter from Tx ON, into a WAV file.
#pragma once
#include <string>
#include <vector>

// Returns the exit status: 0, ExitRefused or ExitBadInput. Messages go to stderr.
int RunEncode(const std::vector<std::string>& args);

struct CliCommand;
const CliCommand& EncodeCommand();
