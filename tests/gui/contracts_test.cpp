// SPDX-License-Identifier: GPL-3.0-or-later
// One set of cases per contract (text box and clipboard, controls, radio
// groups, sliders, timers), run on the in-memory model and on the Qt adapter,
// so the headless faces and the window behave alike.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <memory>
#include <thread>

#include "window/qt/adapters.h"
#include "ui/text_box.h"

namespace {
struct MemoryBoxes {
  MemoryTextBox a, b;
  MemoryClipboard clip;
};

struct QtBoxes {
  QPlainTextEdit ea, eb;
  QtTextBox a{&ea}, b{&eb};
  QtClipboard clip;
};

template <class T>
class TextBoxContract : public ::testing::Test {
 protected:
  T boxes;
};

using Implementations = ::testing::Types<MemoryBoxes, QtBoxes>;
TYPED_TEST_SUITE(TextBoxContract, Implementations);

TYPED_TEST(TextBoxContract, InsertAtTheCaretReplacingTheSelection) {
  TextBox& t = this->boxes.a;
  t.Clear();
  t.Insert("HELLO");
  EXPECT_EQ(t.SelStart(), 5);
  t.Select(1, 3);
  EXPECT_EQ(t.SelText(), "ELL");
  t.Insert("IPP");
  EXPECT_EQ(t.Text(), "HIPPO");
  EXPECT_EQ(t.SelStart(), 4);
  EXPECT_EQ(t.SelLength(), 0);
  EXPECT_EQ(t.Length(), 5);
}

TYPED_TEST(TextBoxContract, SelectionIsClamped) {
  struct Case {
    int start, length, wantStart, wantLength;
  };
  const Case cases[] = {{0, 1, 0, 1}, {-2, 1, 0, 1}, {2, 10, 2, 1}, {9, 1, 3, 0}, {1, -1, 1, 0}};
  for (const Case& c : cases) {
    TextBox& t = this->boxes.a;
    t.Clear();
    t.Insert("ABC");
    t.Select(c.start, c.length);
    EXPECT_EQ(t.SelStart(), c.wantStart);
    EXPECT_EQ(t.SelLength(), c.wantLength);
  }
}

TYPED_TEST(TextBoxContract, LineBreaksAndHighBytesSurvive) {
  TextBox& t = this->boxes.a;
  t.Clear();
  const std::string text = "AB\nC\xE9";
  t.Insert(text);
  EXPECT_EQ(t.Text(), text);
  EXPECT_EQ(t.Length(), 5);
  t.SelectAll();
  EXPECT_EQ(t.SelText(), text);
  t.Select(2, 1);
  EXPECT_EQ(t.SelText(), "\n");
}

TYPED_TEST(TextBoxContract, CutCopyPasteThroughTheClipboard) {
  auto& x = this->boxes;
  x.a.Clear();
  x.b.Clear();
  x.clip.SetText("old");
  x.a.CutToClipboard(x.clip);  // nothing selected: clipboard kept
  EXPECT_EQ(x.clip.Text(), "old");
  x.a.Insert("XYZ");
  x.a.Select(0, 1);
  x.a.CutToClipboard(x.clip);
  EXPECT_EQ(x.a.Text(), "YZ");
  EXPECT_EQ(x.clip.Text(), "X");
  x.b.Insert("ab");
  x.b.Select(1, 0);
  x.b.PasteFromClipboard(x.clip);
  EXPECT_EQ(x.b.Text(), "aXb");
  x.a.SelectAll();
  x.a.CopyToClipboard(x.clip);
  EXPECT_EQ(x.clip.Text(), "YZ");
  x.a.CaretToEnd();
  EXPECT_EQ(x.a.SelStart(), 2);
}

struct MemoryControls {
  MemoryControl button;
  MemoryRadioGroup group;
  MemoryTrackBar slider;
};

struct QtControls {
  QWidget window;
  QPushButton* b = new QPushButton("", &window);
  QGroupBox* box = new QGroupBox("", &window);
  QSlider* s = new QSlider(Qt::Horizontal, &window);
  QtControl button{b};
  QtRadioGroup group{box, {"A", "B", "C"}};
  QtTrackBar slider{s};
  QtControls() { s->setRange(1, 5); }
};

template <class T>
class ControlContract : public ::testing::Test {
 protected:
  T controls;
};

using ControlImplementations = ::testing::Types<MemoryControls, QtControls>;
TYPED_TEST_SUITE(ControlContract, ControlImplementations);

TYPED_TEST(ControlContract, EnabledVisibleCaption) {
  Control& c = this->controls.button;
  c.SetCaption("Tx ON");
  EXPECT_EQ(c.Caption(), "Tx ON");
  c.SetEnabled(false);
  EXPECT_FALSE(c.Enabled());
  c.SetEnabled(true);
  EXPECT_TRUE(c.Enabled());
  c.SetVisible(false);
  EXPECT_FALSE(c.Visible());
  c.SetVisible(true);
  EXPECT_TRUE(c.Visible());
}

TYPED_TEST(ControlContract, RadioGroupItemIndex) {
  RadioGroup& g = this->controls.group;
  for (int i : {2, 0, 1}) {
    g.SetItemIndex(i);
    EXPECT_EQ(g.ItemIndex(), i);
  }
  g.SetItemIndex(-1);  // none selected
  EXPECT_EQ(g.ItemIndex(), -1);
}

TYPED_TEST(ControlContract, SliderPosition) {
  TrackBar& t = this->controls.slider;
  for (int p : {1, 5, 2}) {
    t.SetPosition(p);
    EXPECT_EQ(t.Position(), p);
  }
}

template <class T>
class TimerContract : public ::testing::Test {
 protected:
  T timer{nullptr};
};

// The Qt timer takes a context argument; the manual one ignores it.
struct TestManualTimer : ManualTimer {
  explicit TestManualTimer(QObject*) {}
};
using TimerImplementations = ::testing::Types<TestManualTimer, QtTimer>;
TYPED_TEST_SUITE(TimerContract, TimerImplementations);

TYPED_TEST(TimerContract, IntervalAndEnabledState) {
  Timer& t = this->timer;
  t.SetInterval(10);
  EXPECT_EQ(t.Interval(), 10u);
  EXPECT_FALSE(t.Enabled());
  t.SetEnabled(true);
  EXPECT_TRUE(t.Enabled());
  t.SetInterval(2);  // a running timer keeps running at the new interval
  EXPECT_TRUE(t.Enabled());
  EXPECT_EQ(t.Interval(), 2u);
  t.SetEnabled(false);
  EXPECT_FALSE(t.Enabled());
}

// The QTimer inside is the QtTimer's own: a context that goes first neither
// deletes it nor receives its ticks any more.
TEST(QtTimerContext, TheTimerOutlivesItsContext) {
  auto* context = new QObject;
  auto timer = std::make_unique<QtTimer>(context);
  int ticks = 0;
  timer->OnTimer = [&] { ++ticks; };
  timer->SetInterval(1);
  timer->SetEnabled(true);
  delete context;
  QEventLoop loop;
  QTimer::singleShot(30, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(timer->Enabled());
  timer.reset();
}

// A sleeping timer keeps the engine's Enabled() but does not tick until a
// wake, which may come from another thread; a wake never starts a timer the
// engine switched off.
TEST(QtTimerSleep, NoTicksUntilWokenAndNeverWhenDisabled) {
  QtTimer timer;
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetInterval(1);
  auto run = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  };
  timer.SetEnabled(true);
  timer.Sleep();
  run(30);
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(timer.Enabled());
  std::thread([&] { timer.Wake(); }).join();
  run(30);
  EXPECT_GT(ticks, 0);
  timer.SetEnabled(false);
  timer.Wake();
  const int before = ticks;
  run(30);
  EXPECT_EQ(ticks, before);
  EXPECT_FALSE(timer.Enabled());
}
}  // namespace
