// SPDX-License-Identifier: GPL-3.0-or-later
// View > Band Activity: two stations at different offsets and speeds heard
// in the lists, a double-click answers (the centre and the speed move there,
// the call goes into the call box), a signal outside the centre's range says
// why, the switch and the geometry remembered; and the call-sign words.
#include "window/band_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <cmath>
#include <random>

#include "cli/run_cli.h"
#include "gui/window_fixture.h"
#include "modem/modem_state.h"
#include "platform/hamlib_rig.h"
#include "platform/rig_proxy.h"
#include "platform/rigctld.h"
#include "station/dial.h"
#include "station/settings_file.h"
#include "station/speed.h"
#include "station/station.h"

namespace {
// The samples of a 16-bit mono WAV that kemro-cli encode wrote.
std::vector<int16_t> Samples(const std::string& path) {
  const std::string bytes = ReadWhole(path);
  std::vector<int16_t> s(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
  std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
  return s;
}

class BandActivity : public Window {
 protected:
  ~BandActivity() override { ExtendedSettings = SettingsFile{}; }
  std::string Setting(const std::string& key) {
    SettingsFile s;
    std::string error;
    s.Load(ExtendedSettingsName, &error);
    return s.GetString(key, "(absent)");
  }
  // Speed 2 at 900 Hz from 1 s, speed 4 at 1100 Hz from 3 s, in light noise.
  void Record() {
    const CliResult a = RunCli({"encode", "--speed", "2", "--centre", "900", "--text", First, "-o", "a.wav"}, ".");
    const CliResult b = RunCli({"encode", "--speed", "4", "--centre", "1100", "--text", Second, "-o", "b.wav"}, ".");
    ASSERT_EQ(a.Status + b.Status, 0) << a.Err << b.Err;
    const std::vector<int16_t> x = Samples("a.wav"), y = Samples("b.wav");
    mix.assign(8000 * 40, 0);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 300);
    for (size_t i = 0; i < mix.size(); ++i) {
      double v = noise(rng) + (i >= 8000 && i - 8000 < x.size() ? x[i - 8000] / 4.0 : 0) +
                 (i >= 24000 && i - 24000 < y.size() ? y[i - 24000] / 4.0 : 0);
      mix[i] = static_cast<int16_t>(std::lround(v));
    }
    audio.CaptureSource = [this](int16_t* s, unsigned n) {
      for (unsigned i = 0; i < n; ++i, ++at) s[i] = at < mix.size() ? mix[at] : 0;
    };
  }
  // A signal moved up by `shift` Hz as an analytic signal moves it: x cos - H{x} sin,
  // H a windowed 127-tap Hilbert filter (x delayed by its 63 taps to match).
  static std::vector<int16_t> Shifted(const std::vector<int16_t>& x, double shift) {
    constexpr int Half = 63;
    double h[2 * Half + 1] = {};
    for (int n = -Half; n <= Half; ++n)
      if (n % 2) h[n + Half] = 2 / (M_PI * n) * (0.54 + 0.46 * std::cos(M_PI * n / Half));
    std::vector<int16_t> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      double q = 0;
      for (int k = 0; k <= 2 * Half; ++k)
        if (i >= static_cast<size_t>(k) && i - k < x.size()) q += h[k] * x[i - k];
      const double d = i >= Half ? x[i - Half] : 0, w = 2 * M_PI * shift * i / 8000;
      y[i] = static_cast<int16_t>(std::lround(d * std::cos(w) - q * std::sin(w)));
    }
    return y;
  }
  // First at speed 4 on 1500 Hz (outside the centre's range) from 1 s, alone.
  void OneSignalAt1500() {
    const CliResult a = RunCli({"encode", "--speed", "4", "--centre", "1100", "--text", First, "-o", "a.wav"}, ".");
    ASSERT_EQ(a.Status, 0) << a.Err;
    const std::vector<int16_t> x = Shifted(Samples("a.wav"), 400);
    mix.assign(8000 * 30, 0);
    for (size_t i = 0; i < x.size() && i + 8000 < mix.size(); ++i) mix[i + 8000] = static_cast<int16_t>(x[i] / 4);
    audio.CaptureSource = [this](int16_t* s, unsigned n) {
      for (unsigned i = 0; i < n; ++i, ++at) s[i] = at < mix.size() ? mix[at] : 0;
    };
  }
  // The capture at about ten times real time: the sanitized scanner keeps up.
  void Listen(const std::function<bool()>& done) {
    PauseAudio();
    QTimer slow;
    QObject::connect(&slow, &QTimer::timeout, [this] { audio.Advance(2048); });
    slow.start(25);
    RunUntil(done, 60000);
  }
  int RowWith(QTableWidget* t, int column, const std::string& text) {
    for (int r = 0; r < t->rowCount(); ++r)
      if (t->item(r, column) && t->item(r, column)->text().toStdString().find(text) != std::string::npos) return r;
    return -1;
  }
  const std::string First = "CQ CQ DE G4ABC G4ABC K", Second = "G4ABC DE M0XYZ M0XYZ K";
  std::vector<int16_t> mix;
  size_t at = 0;
};
}  // namespace

TEST(CallSigns, WordsAfterCqAndDeAndBeforeDe) {
  struct Case {
    const char* Text;
    std::vector<std::string> Calls;
  };
  const Case cases[] = {
      {"CQ CQ DE G4ABC G4ABC K", {"G4ABC"}},
      {"G4ABC DE M0XYZ UR 599 K", {"M0XYZ", "G4ABC"}},
      {"CQ F5AAA/P K", {"F5AAA/P"}},
      {"DE 599 THE QUICK DE HELLO", {}},  // no figure, or no letter at the end
      {"QQ0QQ DE 2E0ABC", {"2E0ABC", "QQ0QQ"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CallsIn(c.Text), c.Calls) << c.Text;
}

TEST_F(BandActivity, TwoStationsHeardAnsweredAndRemembered) {
  Record();
  std::ofstream(ExtendedSettingsName) << "band-view = on\n";
  Open();
  BandView& band = *form->Band;
  ASSERT_TRUE(band.isVisible());
  ASSERT_NE(TheStation().Band.Scanner(), nullptr);
  EXPECT_TRUE(form->BandActivity1->isChecked());
  EXPECT_EQ(band.Activity->accessibleName(), "Band activity");
  EXPECT_EQ(band.Calls->accessibleName(), "Call signs heard");

  Listen([&] { return RowWith(band.Activity, 5, First) >= 0 && RowWith(band.Activity, 5, Second) >= 0; });
  const int a = RowWith(band.Activity, 5, First), b = RowWith(band.Activity, 5, Second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NEAR(band.Activity->item(a, 1)->text().toDouble(), 900, 1.5);
  EXPECT_EQ(band.Activity->item(a, 3)->text(), "2");
  EXPECT_NEAR(band.Activity->item(b, 1)->text().toDouble(), 1100, 1.5);
  EXPECT_EQ(band.Activity->item(b, 3)->text(), "4");
  const int g4 = RowWith(band.Calls, 0, "G4ABC"), m0 = RowWith(band.Calls, 0, "M0XYZ");
  ASSERT_GE(g4, 0);
  ASSERT_GE(m0, 0);
  EXPECT_EQ(band.Calls->item(g4, 5)->text(), "2");  // named in both overs
  if (const char* shot = std::getenv("KEMRO_BAND_SHOT")) band.grab().save(shot);

  // Answering the second station: its centre and speed, its call in the box.
  emit band.Activity->cellDoubleClicked(b, 5);
  EXPECT_EQ(station.Record().CentreFreq, 1100u);
  EXPECT_EQ(TheStation().Speed().Profile.SpeedFactor, 4u);
  EXPECT_EQ(form->Memo6->toPlainText(), "M0XYZ");
  EXPECT_NE(band.Status->text().indexOf("1100"), -1);
  emit band.Calls->cellDoubleClicked(g4, 0);
  EXPECT_EQ(form->Memo6->toPlainText(), "G4ABC");
  // Outside the centre's range the transmitter cannot go: the window says why.
  EXPECT_NE(form->AnswerBand(1500, 1).indexOf("outside"), -1);
  EXPECT_EQ(station.Record().CentreFreq, 1100u);

  band.resize(640, 480);
  EXPECT_NE(Setting(BandViewGeometryKey).find(",640,480"), std::string::npos) << Setting(BandViewGeometryKey);
  form->BandActivity1->trigger();
  EXPECT_FALSE(band.isVisible());
  EXPECT_EQ(TheStation().Band.Scanner(), nullptr);
  EXPECT_EQ(Setting(BandViewKey), "off");
}

// Outside the centre's range without rig control: the transmitter stays, the
// window says why, and the deep pane moves to the signal and copies what it
// sends next (here the station's next over, 8 s after the first); a centre
// the operator sets takes the pane back.
TEST_F(BandActivity, OutsideTheRangeWithoutARigTheDeepPaneFollows) {
  const CliResult a = RunCli({"encode", "--speed", "4", "--centre", "1100", "--text", First, "-o", "a.wav"}, ".");
  const CliResult b = RunCli({"encode", "--speed", "4", "--centre", "1100", "--text", Second, "-o", "b.wav"}, ".");
  ASSERT_EQ(a.Status + b.Status, 0) << a.Err << b.Err;
  const std::vector<int16_t> x = Shifted(Samples("a.wav"), 400), y = Shifted(Samples("b.wav"), 400);  // at 1500 Hz
  const size_t next = 8000 + x.size() + 8 * 8000;
  mix.assign(next + y.size() + 8000 * 5, 0);
  for (size_t i = 0; i < x.size(); ++i) mix[i + 8000] = static_cast<int16_t>(x[i] / 4);
  for (size_t i = 0; i < y.size(); ++i) mix[i + next] = static_cast<int16_t>(y[i] / 4);
  audio.CaptureSource = [this](int16_t* s, unsigned n) {
    for (unsigned i = 0; i < n; ++i, ++at) s[i] = at < mix.size() ? mix[at] : 0;
  };
  std::ofstream(ExtendedSettingsName) << "band-view = on\n";
  Open();
  BandView& band = *form->Band;
  Listen([&] { return RowWith(band.Activity, 5, First) >= 0; });
  const int row = RowWith(band.Activity, 5, First);
  ASSERT_GE(row, 0);
  ASSERT_LT(at, next) << "the first over's row came after the next over began";
  ASSERT_TRUE(form->DeepMemo->isHidden());
  const unsigned ours = station.Record().CentreFreq;

  emit band.Activity->cellDoubleClicked(row, 5);
  EXPECT_NE(band.Status->text().indexOf("without rig control the transmitter cannot follow"), -1)
      << band.Status->text().toStdString();
  EXPECT_EQ(station.Record().CentreFreq, ours);
  EXPECT_FALSE(form->DeepMemo->isHidden());
  EXPECT_NEAR(TheStation().Deep.Following(), 1500, 1.5);
  Listen([&] { return form->DeepMemo->toPlainText().contains(QString::fromStdString(Second)); });
  EXPECT_TRUE(form->DeepMemo->toPlainText().contains(QString::fromStdString(Second)))
      << form->DeepMemo->toPlainText().toStdString();
  EXPECT_TRUE(form->DeepStatus->text().startsWith("at 1500")) << form->DeepStatus->text().toStdString();

  SetCentreFrequency(ours + 100);
  Listen([] { return TheStation().Deep.Following() == 0; });
  EXPECT_EQ(TheStation().Deep.Following(), 0);
}

// Outside the centre's range, with rigctld's dummy rig: a double-click moves
// the rig's dial so that the signal lands on the current centre.
TEST_F(BandActivity, OutsideTheRangeTheRigIsRetuned) {
  UseHamlib();
  Rigctld rig;
  ASSERT_TRUE(rig.Answers());
  OneSignalAt1500();
  WriteConfig("G4ABC NONE NONE");
  std::ofstream(ExtendedSettingsName) << "band-view = on\nptt = " << rig.Method() << "\n";
  Open();
  BandView& band = *form->Band;
  Listen([&] { return RowWith(band.Activity, 5, First) >= 0 && DialFrequencyHz.load() > 0; });
  const int row = RowWith(band.Activity, 5, First);
  ASSERT_GE(row, 0);
  const double centre = band.Activity->item(row, 1)->text().toDouble();
  ASSERT_NEAR(centre, 1500, 1.5);
  const long long before = rig.Frequency();
  ASSERT_GT(before, 0);
  const unsigned ours = station.Record().CentreFreq;

  emit band.Activity->cellDoubleClicked(row, 5);
  EXPECT_NE(band.Status->text().indexOf("Dial"), -1) << band.Status->text().toStdString();
  long long after = before;
  RunUntil([&] { return (after = rig.Frequency()) != before; }, 5000);
  EXPECT_NEAR(after - before, centre - ours, 1.0);  // up: the signal was above our centre
  EXPECT_EQ(station.Record().CentreFreq, ours);
  EXPECT_EQ(TheStation().Speed().Profile.SpeedFactor, 4u);
  EXPECT_TRUE(RunUntil([&] { return DialFrequencyHz.load() == after; }, 5000));
  EXPECT_TRUE(alerts.empty());
  Listen([&] { return band.Status->text().startsWith("Dial at"); });
  EXPECT_TRUE(band.Status->text().startsWith("Dial at")) << band.Status->text().toStdString();

  // The rig gone: the window is told why the dial did not move, naming the rig.
  rig.Kill(SIGKILL);
  emit band.Activity->cellDoubleClicked(row, 5);
  EXPECT_TRUE(RunUntil([&] { return !alerts.empty(); }, 8000));
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts.front().second.find("rigctld 127.0.0.1:" + std::to_string(rig.Port())), std::string::npos)
      << alerts.front().second;
  // A rig whose dial is not known (here: lost) moves nothing, and says so.
  ASSERT_TRUE(RunUntil([] { return DialFrequencyHz.load() == 0; }, 5000));
  EXPECT_NE(form->AnswerBand(1500, 4).indexOf("not reported its dial"), -1);
}

// The rig stops answering during a retune (a fault proxy of ours in front
// of rigctld passes nothing from the set of the frequency on): the window
// does not wait, a warning names the rig, and the band view does not claim
// the dial moved.
TEST_F(BandActivity, ARigThatStopsAnsweringDuringARetune) {
  UseHamlib();
  Rigctld rig;
  ASSERT_TRUE(rig.Answers());
  RigProxy proxy(rig.Port());
  OneSignalAt1500();
  WriteConfig("G4ABC NONE NONE");
  std::ofstream(ExtendedSettingsName) << "band-view = on\nptt = " << proxy.Method() << "\n";
  Open();
  BandView& band = *form->Band;
  Listen([&] { return RowWith(band.Activity, 5, First) >= 0 && DialFrequencyHz.load() > 0; });
  const int row = RowWith(band.Activity, 5, First);
  ASSERT_GE(row, 0);
  const long long before = rig.Frequency();
  ASSERT_GT(before, 0);

  proxy.StopAtTune = true;
  const auto asked = std::chrono::steady_clock::now();
  emit band.Activity->cellDoubleClicked(row, 5);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));  // the rig's own thread waits
  EXPECT_TRUE(band.Status->text().startsWith("Dial asked")) << band.Status->text().toStdString();
  Listen([&] { return !alerts.empty() && band.Status->text().startsWith("The dial did not move"); });
  EXPECT_TRUE(proxy.Stopped);
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts.front().second.find("rigctld 127.0.0.1:" + std::to_string(proxy.Port())), std::string::npos)
      << alerts.front().second;
  EXPECT_TRUE(band.Status->text().startsWith("The dial did not move")) << band.Status->text().toStdString();
  EXPECT_EQ(rig.Frequency(), before);  // the daemon never heard of it
  EXPECT_EQ(DialFrequencyHz.load(), 0);
}

// Without the band view no band work runs.
TEST_F(BandActivity, OffByDefault) {
  Open();
  EXPECT_FALSE(form->Band->isVisible());
  EXPECT_FALSE(form->BandActivity1->isChecked());
  EXPECT_EQ(TheStation().Band.Scanner(), nullptr);
}
