// SPDX-License-Identifier: GPL-3.0-or-later
// The guardian of a rig line: a small process of our own that holds the
// rig's connection and keys and releases it on the program's behalf. When
// the program's end of their pipe closes, whatever ended the program (a
// crash, SIGKILL, the out-of-memory killer), the guardian releases the rig,
// retrying for ReleaseLimit, and exits.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "platform/ptt_line.h"

// The guardian's executable, installed beside the programs.
constexpr char GuardianProgram[] = "kemro-ptt-guard";

// A rig line carried out by a guardian started from `guardian` (a path)
// with the rig's model, port and baud; the guardian starts at Open, and a
// guardian that has gone is started again at the next Open.
std::unique_ptr<PttLine> MakeGuardedRigLine(const std::string& guardian, int model, const std::string& port, int baud);

// The guardian's side: carries out the program's calls read from `in` on
// `rig`, answering on `out`, until `in` ends; then releases when a key may
// be out, closes and returns 0.
int RunRigGuardian(PttLine& rig, std::FILE* in, std::FILE* out);
