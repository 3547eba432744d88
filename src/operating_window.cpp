// The window's operating aids: menus, keys, echo colours, accessible names
// and the receive log, attached to the described window without moving it.
#include "operating_window.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <cstdlib>

#include "Unit1.h"
#include "modem/modem_state.h"
#include "rx/squelch.h"
#include "station/dial.h"
#include "station/receive_log.h"
#include "station/settings_file.h"
#include "tx/schedule.h"
#include "ui/toggles.h"

namespace {
// Ties the form's menus, status bar controls and panes to the stored settings, the squelch state
// and the receive log. The constructor builds the menus and connects the signals but applies no
// saved value; Start does that, and needs ExtendedSettings filled by then. A user's choice runs
// through SetPaneFont, SetLog or SetSquelch, which change the live state and the check marks, and
// the signal handler then stores and saves it. The setters themselves never save, so Start can use
// them as well.
constexpr char LogFolder[] = "log";  // in the station directory
}  // namespace

// Qt reads QT_SCALE_FACTOR when the application object is made, so this has to run before that. A
// value already in the environment wins, and settings that fail to load leave the scale alone.
void ApplyViewSize() {
  if (std::getenv("QT_SCALE_FACTOR")) return;
  SettingsFile settings;
  std::string error;
  if (!settings.Load(ExtendedSettingsName, &error)) return;  // the window reports it
  const std::string size = settings.GetChoice(ViewSizeKey, ViewSizes, "100");
  // 100 leaves the variable unset, 150 gives "1.5", and any other choice gives "2".
  if (size != "100") setenv("QT_SCALE_FACTOR", size == "150" ? "1.5" : "2", 1);
}

OperatingAids::OperatingAids(TForm1& form) : QObject(&form), Bar(form), form_(form) {
  // The form grows by the status bar's height, so the bar takes new room instead of room the
  // widgets already use.
  form.resize(form.width(), form.height() + form.statusBar()->sizeHint().height());
  BuildMenus();
  Describe();

  // After Button1Click, which BindEvents connected first.
  connect(form.Button1, &QPushButton::clicked, this, &OperatingAids::TransmitSwitched);
  connect(form.Memo5->document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int added) { ColourEcho(position, added); });
  // The readout names the pointed frequency only while the pointer is over
  // the waterfall, wherever it goes from there.
  form.Image1->installEventFilter(this);

  // clicked comes from the user or from click(), not from setChecked, so showing the state from
  // code does not save it again.
  connect(Bar.SquelchSwitch, &QCheckBox::clicked, this, [this](bool on) {
    SetSquelch(on, Squelch.Level);
    ExtendedSettings.Set(SquelchKey, on ? "on" : "off");
    SaveExtendedSettings();
  });
  connect(Bar.SquelchLevel, &QSpinBox::editingFinished, this, [this] {
    // editingFinished also comes when the box merely loses the focus; an unchanged level then
    // writes nothing.
    if (Bar.SquelchLevel->value() == Squelch.Level) return;
    SetSquelch(Squelch.On, Bar.SquelchLevel->value());
    ExtendedSettings.Set(SquelchLevelKey, std::to_string(Squelch.Level));
    SaveExtendedSettings();
  });
}

OperatingAids::~OperatingAids() {
  // The sinks are plain pointers to a log that dies with this object. Each is cleared only while
  // it still points to that log, so a sink set by someone else stays.
  if (RxSink == log_.get()) RxSink = nullptr;
  if (TxSink == log_.get()) TxSink = nullptr;
}

void OperatingAids::BuildMenus() {
  QMenu* view = form_.menuBar()->addMenu("&View");
  auto* sizes = new QActionGroup(this);
  for (int i = 0; i < 3; ++i) {
    const std::string size = ViewSizes[i];
    ViewSize[i] = view->addAction(QString("Size %1 %").arg(size.c_str()));
    ViewSize[i]->setCheckable(true);
    ViewSize[i]->setActionGroup(sizes);
    // `size` is captured by value because the handler outlives the loop pass that made it.
    connect(ViewSize[i], &QAction::triggered, this, [this, size] {
      ExtendedSettings.Set(ViewSizeKey, size);
      SaveExtendedSettings();
      form_.ShowInformation("View size", QString("The window is drawn at %1 % from the next start of the program.")
                                             .arg(size.c_str()));
    });
  }
  ViewSize[0]->setChecked(true);
  QMenu* text = view->addMenu("Pane &Text Size");
  auto* fonts = new QActionGroup(this);
  for (int points : PaneFontSizes) {
    QAction* a = text->addAction(QString("%1 pt").arg(points));
    a->setCheckable(true);
    a->setActionGroup(fonts);
    connect(a, &QAction::triggered, this, [this, points] {
      SetPaneFont(points);
      ExtendedSettings.Set(PaneFontKey, std::to_string(points));
      SaveExtendedSettings();
    });
    // Kept in the order of PaneFontSizes, since SetPaneFont finds the item for a size by its
    // index.
    PaneFont.push_back(a);
  }

  QMenu* options = form_.menuBar()->addMenu("&Options");
  ReceiveLogItem = options->addAction("Receive &Log");
  ReceiveLogItem->setCheckable(true);
  connect(ReceiveLogItem, &QAction::triggered, this, [this](bool on) {
    SetLog(on);
    ExtendedSettings.Set(ReceiveLogKey, on ? "on" : "off");
    SaveExtendedSettings();
  });
  SquelchItem = options->addAction("S&quelch");
  SquelchItem->setCheckable(true);
  // The menu item clicks the switch instead of calling SetSquelch, so both controls share the one
  // handler that changes the state and saves it.
  connect(SquelchItem, &QAction::triggered, Bar.SquelchSwitch, &QCheckBox::clicked);
  options->addSeparator();
  TxItem = options->addAction("&Tx ON/OFF");
  TxItem->setShortcut(QKeySequence(TxShortcut));
  TxItem->setShortcutContext(Qt::WindowShortcut);
  connect(TxItem, &QAction::triggered, this, [this] {
    // Clicking the button runs whatever is connected to it, TransmitSwitched included, just as the
    // mouse would; while the button is disabled the shortcut does nothing.
    if (form_.Button1->isEnabled()) form_.Button1->click();
  });
}

// Assistive tools such as screen readers read these texts; the layout does not depend on them.
void OperatingAids::Describe() {
  struct Name {
    QWidget* w;
    const char *name, *description;
  };
  TForm1& f = form_;
  const Name names[] = {
      {f.Image1, "Waterfall", "The received band over time, 800 to 1111 Hz; click to move the centre there"},
      {f.Image2, "Sync display", "Symbol timing: where in the symbol the receiver samples; click to move it"},
      {f.Image3, "Tone display", "The spectrum of the current symbol across the nine tones"},
      {f.RadioGroup1, "PTT port", "The serial port that keys the transmitter, or none"},
      {f.RadioGroup2, "PTT delay", "One symbol of silence before the text after keying"},
      {f.RadioGroup3, "Speed", "Symbols per second: 1, 2 or 4"},
      {f.Label8, "AFC indicator", "Shown while the automatic frequency control is on"},
      {f.Label11, "AutoSync indicator", "Shown while automatic symbol timing is on"},
      {f.Panel2, "Pointed frequency", "The frequency under the pointer on the waterfall"},
      {f.TrackBar1, "Waterfall sensitivity", "1 to 5"},
      {f.Memo1, "Received text", "The main pane: text decoded from the other station"},
      {f.Memo2, "Received text, other alphabet", "The same symbols read in the alternative alphabet"},
      {f.Memo4, "Type-ahead", "Text waiting to be sent"},
      {f.Memo5, "Sent text", "The echo of what was taken for sending; grey characters were not sent"},
  };
  for (const Name& n : names) {
    n.w->setAccessibleName(n.name);
    n.w->setAccessibleDescription(n.description);
  }
}

// Applies the saved choices, or the defaults: size 100, the panes' own font, log on, squelch off.
// setChecked does not emit triggered, so nothing is saved back from here.
void OperatingAids::Start() {
  const std::string size = ExtendedSettings.GetChoice(ViewSizeKey, ViewSizes, "100");
  for (int i = 0; i < 3; ++i) ViewSize[i]->setChecked(ViewSizes[i] == size);
  // 0 stands for no stored size, and the panes then keep the font they have.
  if (const long points = ExtendedSettings.GetInt(PaneFontKey, 0, PaneFontMin, PaneFontMax); points > 0)
    SetPaneFont(static_cast<int>(points));
  SetLog(ExtendedSettings.GetBool(ReceiveLogKey, true));
  SetSquelch(ExtendedSettings.GetBool(SquelchKey, false),
             static_cast<int>(ExtendedSettings.GetInt(SquelchLevelKey, SquelchDefaultLevel, SquelchMinLevel,
                                                      SquelchMaxLevel)));
}

bool OperatingAids::eventFilter(QObject* watched, QEvent* e) {
  if (watched == form_.Image1 && e->type() == QEvent::Leave) FormMouseMove();
  // The event is passed on, so the waterfall still handles its own leaving.
  return QObject::eventFilter(watched, e);
}

// The echo's text stays as it is; only the colour tells what went on the air.
void OperatingAids::ColourEcho(int position, int added) {
  // Setting a colour makes the document report another change, which would come back here without
  // end; `colouring_` stops that. A pure deletion adds nothing to colour.
  if (colouring_ || added <= 0) return;
  colouring_ = true;
  QTextDocument* doc = form_.Memo5->document();
  // characterCount includes the document's closing paragraph mark, which cannot be selected. With
  // "abc" in an empty document the count is 4, so `end` is at most 3.
  const int end = std::min(position + added, doc->characterCount() - 1);
  for (int p = position; p < end; ++p) {
    const ushort u = doc->characterAt(p).unicode();
    QTextCursor c(doc);
    c.setPosition(p);
    c.setPosition(p + 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    // Codes from 256 up must not reach the cast, which would cut them to a different character:
    // U+0141 would become 0x41, "A". They get the not-sent colour without asking Sendable.
    format.setForeground(u < 256 && Sendable(static_cast<char>(u)) ? QColor(Qt::red) : QColor(NotSentColour));
    // Merging sets only the foreground and keeps the rest of the character's format.
    c.mergeCharFormat(format);
  }
  colouring_ = false;
}

void OperatingAids::SetPaneFont(int points) {
  for (QPlainTextEdit* m : {form_.Memo1, form_.Memo2, form_.Memo4, form_.Memo5}) {
    QFont font = m->font();
    font.setPointSize(points);
    m->setFont(font);
  }
  // A stored size within the limits but absent from the menu still applies; it just leaves no item
  // checked.
  for (std::size_t i = 0; i < PaneFontSizes.size(); ++i) PaneFont[i]->setChecked(PaneFontSizes[i] == points);
}

void OperatingAids::SetLog(bool on) {
  ReceiveLogItem->setChecked(on);
  Bar.LogOn = on;
  if (!on) {
    // Both sinks are cleared before the log is destroyed, so neither is left pointing to freed
    // memory.
    RxSink = nullptr;
    TxSink = nullptr;
    log_.reset();
  } else if (!log_) {
    log_ = std::make_unique<ReceiveLog>(LogFolder);
    // Centre and Dial are functions, so the log gets the values of the moment it asks, not those
    // of its creation. They are set before the sinks make the log reachable. Switching on while a
    // log exists keeps that log.
    log_->Centre = [] { return ModemState.CentreFreq; };
    log_->Dial = [] { return DialFrequencyHz.load(); };
    RxSink = log_.get();
    TxSink = log_.get();
  }
  Bar.Refresh();
}

void OperatingAids::SetSquelch(bool on, int level) {
  Squelch.On = on;
  Squelch.Level = level;
  // Switching off also forgets the gate's state, so the next switching on starts closed and
  // without an earlier confident result.
  if (!on) Squelch.Open = Squelch.LastConfident = false;
  SquelchItem->setChecked(on);
  Bar.Refresh();
}

// Tells start from end by reading ModemState.Transmitting after the button's own handler has run,
// which is why the order of the connections matters. Without a log there is nothing to tell.
void OperatingAids::TransmitSwitched() {
  if (!log_) return;
  if (ModemState.Transmitting) log_->TransmissionStarted();
  else log_->TransmissionEnded();
}
