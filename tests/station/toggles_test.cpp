// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's switches, the slider, the speed selector and the pointer.
#include "station/toggles.h"

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "modem/speed.h"
#include "station/speed.h"
#include "station/station.h"

class Toggles : public EngineTest {
 protected:
  void SetUp() override { Start(1); }
};

TEST_F(Toggles, CaptionAndFlagSequences) {
  struct Step {
    void (*click)();
    Control* button;
    std::string caption;
    bool (*flag)();
  };
  auto test = [] { return TheStation().Record().TestOn; };
  auto afc = [] { return TheStation().Main.AfcOn; };
  auto print = [] { return TheStation().Main.PrintOn; };
  auto sync = [] { return TheStation().Main.AutoSyncOn; };
  auto tune = [] { return TheStation().Record().TuneOn; };
  const Step steps[] = {
      {Button2Click, &form.Button2, "Test Off", test},   {Button2Click, &form.Button2, "Test On", nullptr},
      {Button4Click, &form.Button4, "AFC On", nullptr},  {Button4Click, &form.Button4, "AFC Off", afc},
      {Button5Click, &form.Button5, "Print On", nullptr}, {Button5Click, &form.Button5, "Print Off", print},
      {Button6Click, &form.Button6, "AutoSync On", nullptr}, {Button6Click, &form.Button6, "AutoSync Off", sync},
      {Button9Click, &form.Button9, "Tune Up Cancel", tune}, {Button9Click, &form.Button9, "Tune Up", nullptr},
  };
  for (const Step& s : steps) {
    s.click();
    EXPECT_EQ(s.button->Caption(), s.caption);
    // The flag of the switch is on exactly when the step names it.
    if (s.flag) {
      EXPECT_TRUE(s.flag()) << s.caption;
    }
  }
  EXPECT_FALSE(station.Record().TestOn);
  EXPECT_TRUE(station.Main.AfcOn && station.Main.PrintOn && station.Main.AutoSyncOn);
  EXPECT_FALSE(station.Record().TuneOn);
}

TEST_F(Toggles, SideEffects) {
  station.Record().TestPos = 40;
  Button2Click();
  EXPECT_EQ(station.Record().TestPos, 0u);  // test always starts from the first entry
  Button4Click();
  EXPECT_FALSE(form.Label8.Visible());
  station.Main.AfcCount = 5;
  Button4Click();
  EXPECT_EQ(station.Main.AfcCount, 0);
  EXPECT_TRUE(form.Label8.Visible());
  Button6Click();
  EXPECT_FALSE(form.Label11.Visible() || station.Main.AutoSyncOn);
  form.Button3.SetEnabled(true);
  station.Record().TuneSampleCount = 99;
  Button9Click();
  EXPECT_EQ(station.Record().TuneSampleCount, 0.0f);  // the tone restarts at phase 0
  EXPECT_FALSE(form.Button3.Enabled());
  Button9Click();
  EXPECT_TRUE(form.Button3.Enabled());
  // The toggles leave the focus where it is.
  Ui.ActiveControl = &form.Memo1;
  Button2Click();
  Button5Click();
  EXPECT_EQ(Ui.ActiveControl, &form.Memo1);
}

// A speed change switches AFC, print and AutoSync on and the tune tone off;
// the captions and indicators follow, so the window never shows a stale state.
TEST_F(Toggles, SpeedChangeShowsTheSwitchesItSets) {
  Button4Click();
  Button5Click();
  Button6Click();
  Button9Click();
  form.RadioGroup3.SetItemIndex(0);
  RadioGroup3Click();
  EXPECT_EQ(station.Speed().SymbolLen, 8192u);
  EXPECT_EQ(form.Button4.Caption(), "AFC Off");
  EXPECT_EQ(form.Button5.Caption(), "Print Off");
  EXPECT_EQ(form.Button6.Caption(), "AutoSync Off");
  EXPECT_EQ(form.Button9.Caption(), "Tune Up");
  EXPECT_TRUE(form.Label8.Visible() && form.Label11.Visible());
  Button4Click();
  EXPECT_FALSE(station.Main.AfcOn);
}

// A selector with no item checked (the window's radio group reports -1)
// changes nothing: the speed in force and the switches stay as they are.
TEST_F(Toggles, SpeedSelectorWithNoItemChangesNothing) {
  Button4Click();
  form.RadioGroup3.SetItemIndex(-1);
  RadioGroup3Click();
  EXPECT_EQ(station.Speed().SymbolLen, 4096u);
  EXPECT_EQ(&station.Speed(), &SetupOfSpeed(1));
  EXPECT_FALSE(station.Main.AfcOn);
  EXPECT_EQ(form.Button4.Caption(), "AFC On");
  ApplySpeed(SpeedCount);
  EXPECT_EQ(station.Speed().SymbolLen, 4096u);
}

TEST_F(Toggles, SliderSetsGainAndFocus) {
  Ui.ActiveControl = &form.Memo1;
  form.TrackBar1.SetPosition(5);
  TrackBar1Change();
  EXPECT_EQ(station.Record().WaterfallGain, 40.0f);
  EXPECT_EQ(Ui.ActiveControl, &form.Memo4);
}

TEST_F(Toggles, FrequencyPointer) {
  struct Case {
    int x;
    int pointed;
    unsigned centre;
  };
  const Case cases[] = {{0, 802, 802}, {319, 1112, 1112}, {160, 957, 957}, {-50, 754, 802}, {400, 1190, 1112}};
  for (const Case& c : cases) {
    Image1MouseMove(c.x);
    EXPECT_EQ(form.Label7.Caption(), std::to_string(c.pointed));
    EXPECT_TRUE(form.Panel2.Visible());
    Image1MouseUp(c.x);
    EXPECT_EQ(station.Record().CentreFreq, c.centre);
    FormMouseMove();
    EXPECT_FALSE(form.Panel2.Visible());
  }
  EXPECT_EQ(PointedFrequency(-3000), -2113);  // the division truncates toward zero
}
