// SPDX-License-Identifier: GPL-3.0-or-later
// The Station dialog's widgets. Each device list shows the system's
// description and keeps the stable name as the item's data; a saved device
// that is absent stays chosen, marked as absent.
#include "window/station_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QSlider>
#include <QVBoxLayout>

#include <cstdio>

#include "audio/wave_device.h"
#include "station/station.h"
#include "audio/playback.h"
#include "platform/hamlib_rig.h"
#include "platform/serial_port.h"
#include "window/qt/adapters.h"
#include "station/dial.h"
#include "window/status_bar.h"
#include "tx/ptt.h"

namespace {
// Lets the operator choose sound devices, transmit level, PTT method and watchdog, and keeps the
// main window's station labels current. The dialog's constructor fills its widgets from a
// StationDevices value and Choice() reads them back into a new one, which StationControls applies
// once RunDialog reports OK. A PTT test goes from TestPttClick() through a timer to FinishTest(),
// with testing_ marking the time between. Separately, a 100 ms timer services the keying and polls
// the shared station state for the labels.
constexpr int DefaultRigctldPort = 4532;

// Choice() reads an item's data, never its text, and empty data means the system default. A device
// described as "USB Audio" and named "hw:1" shows as "USB Audio  [hw:1]" and carries "hw:1".
QComboBox* DeviceBox(const std::vector<AudioDeviceName>& devices, bool input, const std::string& chosen) {
  auto* box = new QComboBox;
  box->addItem("System default", QString());
  for (const AudioDeviceName& d : devices) {
    if (!(input ? d.Input : d.Output) || d.Name == "default") continue;
    const QString text = d.Description == d.Name ? ToQt(d.Name) : ToQt(d.Description + "  [" + d.Name + "]");
    box->addItem(text, ToQt(d.Name));
  }
  // Must come before the lookup below: without this entry findData would give -1, nothing would be
  // selected, and Choice() would turn the absent device into the system default.
  if (!chosen.empty() && box->findData(ToQt(chosen)) < 0) box->addItem(ToQt(chosen + " (absent)"), ToQt(chosen));
  box->setCurrentIndex(box->findData(ToQt(chosen)));
  return box;
}

// The current text need not be among the items, so a saved port that is unplugged still shows.
// Readers must therefore take currentText(), not the index.
QComboBox* EditableBox(const std::vector<std::string>& items, const std::string& current) {
  auto* box = new QComboBox;
  box->setEditable(true);
  for (const std::string& i : items) box->addItem(ToQt(i));
  box->setCurrentText(ToQt(current));
  return box;
}

// The rows' widgets become children of the page and are deleted with it. An empty list gives a
// blank page, for a PTT method with nothing to set.
QWidget* Page(std::initializer_list<std::pair<const char*, QWidget*>> rows) {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  form->setContentsMargins(0, 0, 0, 0);
  for (const auto& [label, w] : rows) form->addRow(label, w);
  return page;
}
}  // namespace

StationDialog::StationDialog(const StationDevices& current, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Station");
  AudioBackend* audio = CurrentAudioBackend();
  // Without a backend the list is empty, and the boxes offer the default plus a saved device
  // marked absent.
  const std::vector<AudioDeviceName> devices = audio ? audio->ListDevices() : std::vector<AudioDeviceName>{};
  InputBox = DeviceBox(devices, true, current.Input);
  OutputBox = DeviceBox(devices, false, current.Output);

  LevelSlider = new QSlider(Qt::Horizontal);
  LevelSlider->setRange(TxLevelMin, TxLevelMax);
  LevelSlider->setValue(current.TxLevel);
  LevelSlider->setAccessibleName("Transmit level");
  LevelSlider->setAccessibleDescription("The output's level in dB below the full synthesised signal; 0 dB is full");
  LevelLabel = new QLabel;
  const auto showLevel = [this](int db) { LevelLabel->setText(QString("%1 dB").arg(db)); };
  // The slider got its value before the connection below exists, so the label needs this first
  // call.
  showLevel(current.TxLevel);
  connect(LevelSlider, &QSlider::valueChanged, this, showLevel);
  auto* level = new QWidget;
  auto* levelRow = new QHBoxLayout(level);
  levelRow->setContentsMargins(0, 0, 0, 0);
  levelRow->addWidget(LevelSlider);
  levelRow->addWidget(LevelLabel);

  MethodBox = new QComboBox;
  for (const PttMethodRow& r : PttMethodRows) MethodBox->addItem(r.Caption);
  const PttMethod& m = current.Ptt;
  const std::vector<std::string> serial = ListSerialDevices();
  // PttMethod::Device means a serial device, a rig's port or a host depending on Kind. Each page
  // takes the saved values only if its own method is the saved one; otherwise a host name would
  // turn up as a serial port.
  SerialBox = EditableBox(serial, m.Kind == PttKind::Serial ? m.Device : "");
  LinesBox = new QComboBox;
  for (unsigned lines : {DtrLine, RtsLine, DtrAndRts}) LinesBox->addItem(QString(SerialLineWord(lines)).toUpper(), lines);
  LinesBox->setCurrentIndex(LinesBox->findData(m.Kind == PttKind::Serial ? m.Lines : DtrAndRts));
  ModelBox = new QComboBox;
  for (const RigModel& r : HamlibRigModels())
    ModelBox->addItem(QString("%1  %2 %3").arg(r.Number).arg(ToQt(r.Maker), ToQt(r.Name)), r.Number);
  // findData gives -1 for a model the list lacks; max turns that into the first entry.
  ModelBox->setCurrentIndex(std::max(0, ModelBox->findData(m.Kind == PttKind::Hamlib ? m.Model : DummyRigModel)));
  RigPortBox = EditableBox(serial, m.Kind == PttKind::Hamlib ? m.Device : "");
  SpeedBox = EditableBox({"", "4800", "9600", "19200", "38400", "57600", "115200"},
                         m.Kind == PttKind::Hamlib && m.Baud ? std::to_string(m.Baud) : "");
  SpeedBox->setToolTip("Empty: the rig's own speed");
  HostEdit = new QLineEdit(ToQt(m.Kind == PttKind::Rigctld ? m.Device : "127.0.0.1"));
  PortSpin = new QSpinBox;
  PortSpin->setRange(1, 65535);
  PortSpin->setValue(m.Kind == PttKind::Rigctld ? m.Port : DefaultRigctldPort);

  parameters_ = new QStackedWidget;
  // MethodBox's index drives this stack directly, so page i must belong to PttMethodRows[i]. A
  // method added to or moved in that table needs its page here in the same place, and the count in
  // the loop below to match.
  parameters_->addWidget(Page({}));
  parameters_->addWidget(Page({}));
  parameters_->addWidget(Page({{"Device", SerialBox}, {"Lines", LinesBox}}));
  parameters_->addWidget(Page({{"Rig model", ModelBox}, {"Port", RigPortBox}, {"Speed", SpeedBox}}));
  parameters_->addWidget(Page({{"Host", HostEdit}, {"Port", PortSpin}}));
  connect(MethodBox, &QComboBox::currentIndexChanged, parameters_, &QStackedWidget::setCurrentIndex);
  // Runs after the connection above, so selecting the saved method also turns to its page.
  for (int i = 0; i < 5; ++i)
    if (PttMethodRows[i].Kind == m.Kind) MethodBox->setCurrentIndex(i);
  parameters_->setCurrentIndex(MethodBox->currentIndex());

  WatchdogSpin = new QSpinBox;
  WatchdogSpin->setRange(0, MaxTxWatchdogMinutes);
  // Shown in place of "0 min", since 0 is the minimum and means no watchdog.
  WatchdogSpin->setSpecialValueText("Off");
  WatchdogSpin->setSuffix(" min");
  WatchdogSpin->setValue(current.TxWatchdogMinutes);
  WatchdogSpin->setToolTip("Ends a transmission when nothing was typed for this long");

  TestButton = new QPushButton("Test PTT");
  TestResult = new QLabel;
  TestResult->setWordWrap(true);
  connect(TestButton, &QPushButton::clicked, this, &StationDialog::TestPttClick);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // Kept so that a running test can hold it. Cancel stays usable, and done() then ends the test.
  OkButton = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow("Input device", InputBox);
  form->addRow("Output device", OutputBox);
  form->addRow("Transmit level", level);
  form->addRow("PTT", MethodBox);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(parameters_);
  auto* watchdog = new QFormLayout;
  watchdog->addRow("Transmit watchdog", WatchdogSpin);
  layout->addLayout(watchdog);
  layout->addWidget(TestButton);
  layout->addWidget(TestResult);
  layout->addWidget(buttons);
}

// Fills just the chosen method's PTT fields; the others keep the defaults of StationDevices, so
// text left on another page is dropped. The table lookup relies on MethodBox having a row
// selected.
StationDevices StationDialog::Choice() const {
  StationDevices d;
  d.Input = InputBox->currentData().toString().toStdString();
  d.Output = OutputBox->currentData().toString().toStdString();
  d.TxWatchdogMinutes = WatchdogSpin->value();
  d.TxLevel = LevelSlider->value();
  PttMethod& m = d.Ptt;
  m.Kind = PttMethodRows[MethodBox->currentIndex()].Kind;
  if (m.Kind == PttKind::Serial) {
    m.Device = SerialBox->currentText().trimmed().toStdString();
    m.Lines = LinesBox->currentData().toUInt();
  } else if (m.Kind == PttKind::Hamlib) {
    m.Model = ModelBox->currentData().toInt();
    m.Device = RigPortBox->currentText().trimmed().toStdString();
    // toInt() gives 0 for empty or non-numeric text: "9600" becomes 9600 and "" becomes 0, which
    // the constructor shows as empty again.
    m.Baud = SpeedBox->currentText().trimmed().toInt();
  } else if (m.Kind == PttKind::Rigctld) {
    m.Device = HostEdit->text().trimmed().toStdString();
    m.Port = PortSpin->value();
  }
  return d;
}

// Keys the method shown for one second, the dialog's buttons held meanwhile;
// the line in use is back afterwards.
void StationDialog::TestPttClick() {
  if (testing_) return;
  testing_ = true;
  for (QWidget* w : {static_cast<QWidget*>(TestButton), static_cast<QWidget*>(OkButton)}) w->setEnabled(false);
  TestResult->setText("Keying...");
  // Tests what the widgets show now, before anything is applied.
  const std::string failed = TheStation().Keying.BeginTest(Choice().Ptt);
  // An empty string means the test began. A failure takes the same path with no wait, on the next
  // pass of the event loop. The text is captured by value because this function has returned by
  // then, and `this` as context cancels the call if the dialog is destroyed first.
  QTimer::singleShot(failed.empty() ? 1000 : 0, this, [this, failed] { FinishTest(failed); });
}

// Called by the timer and by done(); whichever comes first clears testing_ and the other returns
// at once. If the dialog closes 400 ms into a test, the timer finds nothing to do at 1000 ms.
// EndTest() runs even after a failed start, but the failure text is shown instead of its report.
void StationDialog::FinishTest(const std::string& failed) {
  if (!testing_) return;
  testing_ = false;
  const std::string report = TheStation().Keying.EndTest();
  TestResult->setText(ToQt(failed.empty() ? report : failed));
  for (QWidget* w : {static_cast<QWidget*>(TestButton), static_cast<QWidget*>(OkButton)}) w->setEnabled(true);
}

// QDialog's accept() and reject() both end in done(), so this one override covers every button and
// the window's close.
void StationDialog::done(int result) {
  FinishTest("PTT test ended early");
  QDialog::done(result);
}

StationControls::StationControls(QMainWindow& window) : QObject(&window), window_(window) {
  Station1 = window.menuBar()->addAction("S&tation");
  connect(Station1, &QAction::triggered, this, &StationControls::Station1Click);
  Status = new ElidedLabel;  // the devices' names can be long: the other labels keep their width
  // The stretch of 1 gives this label the width the others leave over.
  window.statusBar()->addPermanentWidget(Status, 1);
  // The PTT's state whole, whatever the width: red while it may be keyed
  // against the program's will or has failed.
  PttState = new QLabel;
  PttState->setObjectName("PttState");
  PttState->setAccessibleName("PTT state");
  PttState->setVisible(false);
  window.statusBar()->addPermanentWidget(PttState);
  RunDialog = [](StationDialog& d) { return d.exec() == QDialog::Accepted; };
  auto* tick = new QTimer(this);
  connect(tick, &QTimer::timeout, this, &StationControls::Refresh);
  tick->start(100);
  // Fills the labels now instead of at the first tick.
  Refresh();
}

void StationControls::Station1Click() {
  if (TheStation().Transmitting()) return;
  StationDialog dialog(CurrentStationDevices(), &window_);
  // The dialog's own event loop keeps timers and other events running, so a transmission may have
  // begun since the check above; the choice is then discarded.
  if (RunDialog(dialog) && !TheStation().Transmitting()) ApplyStationDevices(dialog.Choice());
  Refresh();
}

void StationControls::Refresh() {
  // Serviced first, so the status and state read below are those after this tick's work.
  TheStation().Keying.Service();
  Station1->setEnabled(!TheStation().Transmitting());
  const StationDevices d = CurrentStationDevices();
  auto name = [](const std::string& n) { return n.empty() ? std::string("default") : n; };
  std::string text = "In: " + name(d.Input) + "  Out: " + name(d.Output) + "  PTT: " + TheStation().Keying.StatusText();
  // Loaded once, so the test and the text use the same value. 14070150 Hz gives "  14.070150 MHz";
  // even the largest int64_t needs 26 characters, which fits the buffer.
  if (const int64_t hz = DialFrequencyHz.load(); hz > 0) {
    char mhz[32];
    std::snprintf(mhz, sizeof mhz, "  %.6f MHz", static_cast<double>(hz) / 1e6);
    text += mhz;
  }
  if (Status->text() != ToQt(text)) {
    Status->setText(ToQt(text));
    Status->setToolTip(ToQt(text));
  }
  const std::string state = TheStation().Keying.State();
  const QString shown = state.empty() ? QString() : ToQt("PTT " + state);
  // Text, visibility and style change together, and only when the state does. The label starts
  // empty and hidden, which matches an empty state. Any state other than "keyed" is red.
  if (PttState->text() != shown) {
    PttState->setText(shown);
    PttState->setVisible(!state.empty());
    PttState->setStyleSheet(state == "keyed" ? "" : "color: rgb(208, 0, 0); font-weight: bold");
  }
}
