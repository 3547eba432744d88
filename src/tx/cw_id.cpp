// SPDX-License-Identifier: GPL-3.0-or-later
// Morse rendering at 8000 samples/s: dot 536 samples, dash 1600, 536 of
// silence after each element, 1600 more after each character, 3200 for a
// space. Each element starts its tone afresh under a 100-sample ramp.
#include "tx/cw_id.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "modem/modem_state.h"
#include "modem/tables.h"
#include "ui/alert.h"
#include "ui/form.h"

namespace {
constexpr unsigned ElementGap = 536;
constexpr unsigned CharacterGap = 1600;
constexpr unsigned SpaceGap = 3200;

// Writes one element's tone at n; returns its length, or 0 when it does not
// fit in what is left of CwIdSamples.
unsigned RenderElement(const float* ramp, unsigned n, bool dash, float f) {
  const float t = dash ? 0.2f : 0.067f;  // s
  const float d = static_cast<float>(t * 8000.0);  // 1600 or 536 exactly
  const unsigned count = static_cast<unsigned>(d);
  if (n + count > CwIdCapacity) return 0;
  for (unsigned j = 1; j <= count; ++j) {
    float s = static_cast<float>(
        std::sin(static_cast<double>(6.283185f) * t * static_cast<double>(f) * (static_cast<double>(j) / d)));
    if (j <= 100) s = static_cast<float>(static_cast<double>(s) * ramp[j - 1]);
    const unsigned left = count - j;
    if (left <= 100) s = static_cast<float>(static_cast<double>(s) * (left >= 1 ? ramp[left - 1] : 0.0f));
    CwIdSamples[n + j - 1] = static_cast<int16_t>(30000.0 * s);
  }
  return count;
}
}  // namespace

namespace {
void Render(ModemStateRecord& m, float f, const char* call) {
  std::memset(CwIdSamples, 0, sizeof CwIdSamples);
  char text[4 + CallSignMax] = "DE ";
  std::memcpy(text + 3, call, CallSignMax);
  text[3 + CallSignMax] = '\0';
  unsigned n = 0;
  bool full = false;
  for (const char* p = text; *p && !full; ++p) {
    const int code = static_cast<unsigned char>(*p);
    if (code == ' ') {
      n += SpaceGap;
      continue;
    }
    if (code >= MorseFirstCode && code <= MorseLastCode) {
      const int k = code - MorseFirstCode;
      for (int e = MorseLengths[k]; e >= 1 && !full; --e) {
        const unsigned len = RenderElement(m.CwRamp, n, (MorseCodes[k] >> (e - 1)) & 1, f);
        full = len == 0;
        n += len + (full ? 0 : ElementGap);
      }
    }
    if (!full) n += CharacterGap;
  }
  if (n > CwIdCapacity) n = CwIdCapacity;
  m.CwIdBlocks = n / 2048 + 1;
}
}  // namespace

void MakeCwId(ModemStateRecord& m, float f) {
  m.CwIdStale = false;
  Render(m, f, m.MyCall);
}

void RenderCwIdLater(ModemStateRecord& m, float f) {
  if (m.CwIdOn) {
    MakeCwId(m, f);
    return;
  }
  m.CwIdStale = true;
  m.CwIdFreq = f;
  std::memcpy(m.CwIdCall, m.MyCall, sizeof m.CwIdCall);
}

void StartCwId(ModemStateRecord& m) {
  if (std::strcmp(m.MyCall, "NOCALL") == 0) {
    ShowAlert(StationAlertTitle, "No Callsign !\nRun Set Up if you want to Transmit");
    return;
  }
  if (m.CwIdStale) {
    m.CwIdStale = false;
    Render(m, m.CwIdFreq, m.CwIdCall);
  }
  m.CwIdRunBlocks = m.CwIdBlocks;
  m.CwIdSent = 0;
  m.CwIdOn = true;
  Ui.Button3->SetEnabled(false);
  Ui.Button9->SetEnabled(false);
  SetActiveControl(*Ui.Memo4);
}
