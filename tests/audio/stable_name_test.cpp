// SPDX-License-Identifier: GPL-3.0-or-later
// Stable names of ALSA devices: a card is named by its ALSA id, which stays
// with the card when cards are plugged in another order.
#include <gtest/gtest.h>

#include <string>

#include "audio/portaudio_backend.h"

TEST(StableAlsaName, CardsByIdOtherDevicesAsTheyAre) {
  // Cards 0 and 1 as this boot numbered them; card 2 has no id.
  auto ids = [](int card) { return card == 0 ? std::string("PCH") : card == 1 ? std::string("CODEC") : std::string(); };
  struct Case {
    const char *portaudio, *stable;
  };
  const Case cases[] = {
      {"HDA Intel PCH: ALC892 Analog (hw:0,0)", "hw:CARD=PCH,DEV=0"},
      {"USB Audio CODEC: - (hw:1,0)", "hw:CARD=CODEC,DEV=0"},
      {"HDA Intel PCH: HDMI 0 (hw:0,3)", "hw:CARD=PCH,DEV=3"},
      {"Mystery card: out (hw:2,0)", "Mystery card: out (hw:2,0)"},
      {"default", "default"},
      {"pulse", "pulse"},
      {"pipewire", "pipewire"},
      {"kemro_radio_a", "kemro_radio_a"},
      {"odd (hw:1,0) name", "odd (hw:1,0) name"},
      {"odd (hw:1,x)", "odd (hw:1,x)"},
  };
  for (const Case& c : cases) EXPECT_EQ(StableAlsaName(c.portaudio, ids), c.stable) << c.portaudio;
  // The same codec renumbered after re-plugging keeps its name.
  auto replugged = [](int card) { return card == 0 ? std::string("CODEC") : std::string("PCH"); };
  EXPECT_EQ(StableAlsaName("USB Audio CODEC: - (hw:0,0)", replugged), "hw:CARD=CODEC,DEV=0");
}
