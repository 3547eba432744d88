// SPDX-License-Identifier: GPL-3.0-or-later
// The spellings of the PTT methods, as kemro-cli and "kemro.conf" take them.
#include "platform/ptt_line.h"

#include <gtest/gtest.h>

namespace {
// Builds the expected value field by field, without the parser. The defaults stand for what a
// spelling leaves out: "hamlib:1:dummy" must give Baud 0, and methods without a line choice keep
// DtrAndRts. For rigctld, Device holds the host.
PttMethod Make(PttKind kind, const std::string& device = "", unsigned lines = DtrAndRts, int model = 0, int baud = 0,
               int port = 0) {
  PttMethod m;
  m.Kind = kind;
  m.Device = device;
  m.Lines = lines;
  m.Model = model;
  m.Baud = baud;
  m.Port = port;
  return m;
}
}  // namespace

// Goes text to method and back to the same text, so a row must be in the exact form PttMethodText
// writes.
TEST(PttMethodSpelling, EachSpellingReadsAndWritesBack) {
  struct Case {
    const char* text;
    PttMethod method;
  };
  const Case cases[] = {
      {"setup", Make(PttKind::SetUp)},
      {"none", Make(PttKind::None)},
      {"serial:/dev/ttyUSB0:dtr", Make(PttKind::Serial, "/dev/ttyUSB0", DtrLine)},
      {"serial:/dev/ttyUSB0:rts", Make(PttKind::Serial, "/dev/ttyUSB0", RtsLine)},
      {"serial:/dev/ttyACM1:both", Make(PttKind::Serial, "/dev/ttyACM1", DtrAndRts)},
      // A by-path name holds colons of its own: the line choice is the last field.
      {"serial:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0:rts",
       Make(PttKind::Serial, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", RtsLine)},
      {"hamlib:1:dummy", Make(PttKind::Hamlib, "dummy", DtrAndRts, 1)},
      {"hamlib:3073:/dev/ttyUSB0:19200", Make(PttKind::Hamlib, "/dev/ttyUSB0", DtrAndRts, 3073, 19200)},
      {"rigctld:127.0.0.1:4532", Make(PttKind::Rigctld, "127.0.0.1", DtrAndRts, 0, 0, 4532)},
      {"rigctld:shack-pi:4533", Make(PttKind::Rigctld, "shack-pi", DtrAndRts, 0, 0, 4533)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto m = ParsePttMethod(c.text);
    // Ends the whole test on a refusal, since the checks below dereference m.
    ASSERT_TRUE(m.has_value());
    EXPECT_TRUE(*m == c.method);
    EXPECT_EQ(PttMethodText(*m), c.text);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(c.text).rfind(std::string(RowOf(m->Kind).Spelling), 0), 0u);  // its row's spelling
  }
}

// Near misses of the accepted forms: wrong case, a missing or empty field, a number with trailing
// letters ("45x"), an unknown kind. Ports 0 and 65536 lie just outside 1 to 65535.
TEST(PttMethodSpelling, AnythingElseIsRefused) {
  for (const char* text : {"", "NONE", "Setup", "serial", "serial:/dev/ttyUSB0", "serial:/dev/ttyUSB0:DTR",
                           "serial:/dev/ttyUSB0:cts", "serial::rts", "hamlib", "hamlib:1", "hamlib:1:",
                           "hamlib:x:/dev/ttyUSB0", "hamlib:-1:/dev/ttyUSB0", "rigctld:127.0.0.1",
                           "rigctld:127.0.0.1:0", "rigctld:127.0.0.1:65536", "rigctld::4532", "rigctld:host:45x",
                           "vox", "cm108:/dev/hidraw0"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParsePttMethod(text).has_value());
  }
}
