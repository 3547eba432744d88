// SPDX-License-Identifier: GPL-3.0-or-later
// The window's operating aids: menus, keys, echo colours, the pointer
// readout and the receive log, attached to the described window without
// moving it.
#include "window/operating_window.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <cstdlib>

#include "modem/modem_state.h"
#include "platform/process_env.h"
#include "rx/squelch.h"
#include "station/receive_log.h"
#include "station/settings_file.h"
#include "station/station.h"
#include "station/toggles.h"
#include "tx/transmitter.h"

namespace {
// Adds menus, a status bar, echo colours and a receive log to an existing window and keeps their
// state in the extended settings. ApplyViewSize comes first, before the application exists; the
// constructor then builds the menus and connects the controls, and Start applies the stored
// values. Menu choices and Start go through the same setters, which change the station or the
// panes and bring the ticks into line; only the menu handlers write to the settings file.
constexpr char LogFolder[] = "log";  // in the station directory

// A setting written to the extended settings file at once.
void Remember(const char* key, const std::string& value) {
  ExtendedSettings.Set(key, value);
  SaveExtendedSettings();
}
}  // namespace

void ApplyViewSize() {
  if (std::getenv("QT_SCALE_FACTOR")) return;
  // A local copy of the file, read independently of ExtendedSettings.
  SettingsFile settings;
  std::string error;
  if (!settings.Load(ExtendedSettingsName, &error)) return;  // the window reports it
  const std::string size = settings.GetChoice(ViewSizeKey, ViewSizes, "100");
  // 100 leaves the variable unset and 150 becomes 1.5; any other size in ViewSizes becomes 2, so a
  // new size needs its own factor here.
  if (size != "100") SetEnvironment("QT_SCALE_FACTOR", size == "150" ? "1.5" : "2");
}

OperatingAids::OperatingAids(QMainWindow& window, const OperatedControls& controls)
    : QObject(&window), Bar(window), window_(window), controls_(controls) {
  // The window grows by the status bar's height, so the bar does not take its room from the
  // controls.
  window.resize(window.width(), window.height() + window.statusBar()->sizeHint().height());
  BuildMenus();

  // After the window's own handler, which was connected first.
  connect(controls.TxButton, &QPushButton::clicked, this, &OperatingAids::TransmitSwitched);
  connect(controls.Echo->document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int added) { ColourEcho(position, added); });
  // The readout names the pointed frequency only while the pointer is over
  // the waterfall, wherever it goes from there.
  controls.Waterfall->installEventFilter(this);
}

// The handlers outlive this call, so each holds its own copy of chosen. The index is taken before
// push_back and so equals the label's position: 0 for the first item, 2 for the third. triggered
// is not emitted by setChecked, so ticking an item from code neither calls chosen nor writes a
// setting.
std::vector<QAction*> OperatingAids::AddChoices(QMenu* menu, const QStringList& labels,
                                                const std::function<void(std::size_t)>& chosen) {
  auto* group = new QActionGroup(this);
  std::vector<QAction*> items;
  for (const QString& label : labels) {
    QAction* a = menu->addAction(label);
    a->setCheckable(true);
    a->setActionGroup(group);
    connect(a, &QAction::triggered, this, [chosen, i = items.size()] { chosen(i); });
    items.push_back(a);
  }
  return items;
}

// log_ is freed only after this body, so it is disconnected here while it still exists.
OperatingAids::~OperatingAids() {
  if (log_) DisconnectReceiveLog(*log_);
}

void OperatingAids::BuildMenus() {
  QMenu* view = View = window_.menuBar()->addMenu("&View");
  QStringList labels;
  for (const std::string& size : ViewSizes) labels << QString("Size %1 %").arg(size.c_str());
  ViewSize = AddChoices(view, labels, [this](std::size_t i) {
    Remember(ViewSizeKey, ViewSizes[i]);
    (*controls_.Inform)("View size", QString("The window is drawn at %1 % from the next start of the program.")
                                         .arg(ViewSizes[i].c_str()));
  });
  labels.clear();
  for (int points : PaneFontSizes) labels << QString("%1 pt").arg(points);
  PaneFont = AddChoices(view->addMenu("Pane &Text Size"), labels, [this](std::size_t i) {
    SetPaneFont(PaneFontSizes[i]);
    Remember(PaneFontKey, std::to_string(PaneFontSizes[i]));
  });

  QMenu* options = Options = window_.menuBar()->addMenu("&Options");
  ReceiveLogItem = options->addAction("Receive &Log");
  ReceiveLogItem->setCheckable(true);
  connect(ReceiveLogItem, &QAction::triggered, this, [this](bool on) {
    SetLog(on);
    Remember(ReceiveLogKey, on ? "on" : "off");
  });
  SquelchItem = options->addAction("S&quelch");
  SquelchItem->setCheckable(true);
  connect(SquelchItem, &QAction::triggered, this, [this](bool on) {
    // The switch keeps the present level, and the level items below keep the present on or off
    // state; each stores only its own key.
    SetSquelch(on, TheStation().Main.Squelch.Level);
    Remember(SquelchKey, on ? "on" : "off");
  });
  labels.clear();
  for (int level : SquelchLevels) labels << QString("%1 dB").arg(level);
  SquelchLevel = AddChoices(options->addMenu("Squelch Le&vel"), labels, [this](std::size_t i) {
    SetSquelch(TheStation().Main.Squelch.On, SquelchLevels[i]);
    Remember(SquelchLevelKey, std::to_string(SquelchLevels[i]));
  });
  options->addSeparator();
  TxItem = options->addAction("&Tx ON/OFF");
  TxItem->setShortcut(QKeySequence(TxShortcut));
  TxItem->setShortcutContext(Qt::WindowShortcut);
  connect(TxItem, &QAction::triggered, this, [this] {
    // Going through the button runs all its click handlers, TransmitSwitched included, just as a
    // mouse click does.
    if (controls_.TxButton->isEnabled()) controls_.TxButton->click();
  });
}

void OperatingAids::Start() {
  const std::string size = ExtendedSettings.GetChoice(ViewSizeKey, ViewSizes, "100");
  for (std::size_t i = 0; i < ViewSizes.size(); ++i) ViewSize[i]->setChecked(ViewSizes[i] == size);
  // The default 0 stands for no stored size: the panes then keep their font and no size is ticked.
  if (const long points = ExtendedSettings.GetInt(PaneFontKey, 0, PaneFontMin, PaneFontMax); points > 0)
    SetPaneFont(static_cast<int>(points));
  SetLog(ExtendedSettings.GetBool(ReceiveLogKey, true));
  SetSquelch(ExtendedSettings.GetBool(SquelchKey, false),
             static_cast<int>(ExtendedSettings.GetInt(SquelchLevelKey, SquelchDefaultLevel, SquelchMinLevel,
                                                      SquelchMaxLevel)));
}

bool OperatingAids::eventFilter(QObject* watched, QEvent* e) {
  // The event is only observed: the base class's result lets it go on to the waterfall.
  if (watched == controls_.Waterfall && e->type() == QEvent::Leave) FormMouseMove();
  return QObject::eventFilter(watched, e);
}

// The echo's text stays as it is; only the colour tells what went on the air.
void OperatingAids::ColourEcho(int position, int added) {
  // Merging a format makes the document report a change again; colouring_ stops that from
  // re-entering. A pure deletion adds nothing to colour.
  if (colouring_ || added <= 0) return;
  colouring_ = true;
  QTextDocument* doc = controls_.Echo->document();
  // characterCount includes the document's closing paragraph mark, which the reported length may
  // include too. With 5 characters the count is 6, so a reported 6 added at 0 is cut to end 5.
  const int end = std::min(position + added, doc->characterCount() - 1);
  for (int p = position; p < end; ++p) {
    const ushort u = doc->characterAt(p).unicode();
    QTextCursor c(doc);
    c.setPosition(p);
    c.setPosition(p + 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    // The test below 256 comes before the narrowing to char: U+0141 would otherwise be cut to 0x41
    // and judged as the letter A.
    format.setForeground(u < 256 && Sendable(static_cast<char>(u)) ? QColor(Qt::red) : QColor(NotSentColour));
    c.mergeCharFormat(format);
  }
  colouring_ = false;
}

// Changes the size on a copy of each pane's own font, so family and style stay. A size that is not
// in PaneFontSizes is applied but leaves every item unticked.
void OperatingAids::SetPaneFont(int points) {
  for (QPlainTextEdit* m : controls_.Panes) {
    QFont font = m->font();
    font.setPointSize(points);
    m->setFont(font);
  }
  for (std::size_t i = 0; i < PaneFontSizes.size(); ++i) PaneFont[i]->setChecked(PaneFontSizes[i] == points);
}

// Switching on while a log is open keeps that log. Switching off disconnects it before freeing it,
// as the destructor does.
void OperatingAids::SetLog(bool on) {
  ReceiveLogItem->setChecked(on);
  Bar.LogOn = on;
  if (!on) {
    if (log_) DisconnectReceiveLog(*log_);
    log_.reset();
  } else if (!log_) {
    log_ = std::make_unique<ReceiveLog>(LogFolder);
    ConnectReceiveLog(*log_);
  }
  Bar.Refresh();
}

// The global function of the same name changes the station's receiver; the ticks and the status
// bar then follow the same values.
void OperatingAids::SetSquelch(bool on, int level) {
  ::SetSquelch(TheStation().Main, on, level);
  SquelchItem->setChecked(on);
  for (std::size_t i = 0; i < SquelchLevels.size(); ++i) SquelchLevel[i]->setChecked(SquelchLevels[i] == level);
  Bar.Refresh();
}

// Runs after the window's own click handler, so Transmitting() tells the state after the click:
// true marks a start in the log, false an end. Without an open log nothing is noted.
void OperatingAids::TransmitSwitched() {
  if (!log_) return;
  if (TheStation().Transmitting()) log_->TransmissionStarted();
  else log_->TransmissionEnded();
}
