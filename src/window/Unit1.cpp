// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: layout, menu, timers and event handlers.
#include "window/Unit1.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <vector>

#include "audio/capture.h"
#include "modem/modem_state.h"
#include "modem/speed.h"
#include "modem/version.h"
#include "window/band_view.h"
#include "window/operating_window.h"
#include "window/prepared_text_edit.h"
#include "window/qso_window.h"
#include "rx/sync.h"
#include "station/dial.h"
#include "station/macros.h"
#include "station/station.h"
#include "station/receiving.h"
#include "station/settings.h"
#include "station/settings_file.h"
#include "station/speed.h"
#include "station/station_devices.h"
#include "station/station_dir.h"
#include "station/switching.h"
#include "station/toggles.h"
#include "window/station_dialog.h"
#include "tx/ptt.h"
#include "tx/transmitter.h"
#include "ui/alert.h"

struct TForm1::Adapters {
  std::vector<std::unique_ptr<Control>> controls;
  QtClipboard clipboard;
  template <class T, class... A>
  T* Make(A&&... args) {
    auto p = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = p.get();
    controls.push_back(std::move(p));
    return raw;
  }
};

namespace {
const QColor Aqua(0, 255, 255);

template <class W>
W* Place(W* w, int left, int top, int width, int height) {
  w->setGeometry(left, top, width, height);
  return w;
}

QLabel* MakeLabel(QWidget* parent, const char* text, int left, int top, int width, int height) {
  return Place(new QLabel(QString::fromLatin1(text), parent), left, top, width, height);
}

void Paint(QWidget* w, QPalette::ColorRole role, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(role, c);
  w->setPalette(p);
  if (role == QPalette::Window) w->setAutoFillBackground(true);
}

template <class Edit = QPlainTextEdit>
Edit* MakeMemo(QWidget* parent, int left, int top, int width, int height, bool scroll) {
  auto* m = Place(new Edit(parent), left, top, width, height);
  m->setVerticalScrollBarPolicy(scroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m->setTabChangesFocus(true);
  return m;
}

QPushButton* MakeButton(QWidget* parent, const char* text, int left, int top, int width, int height) {
  auto* b = Place(new QPushButton(QString::fromLatin1(text), parent), left, top, width, height);
  b->setAutoDefault(true);  // Enter clicks the focused button
  return b;
}
}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), station_(TheStation()), owned_(std::make_unique<Adapters>()) {
  setWindowTitle("Kemro 2000 by QQ0QQ V2.6");
  // Stands in for the 8-point "MS Sans Serif" the layout was drawn for; a
  // condensed face keeps today's wider sans-serifs inside the same labels.
  QFont font("Sans Serif");
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  font.setStretch(QFont::Condensed);
  setFont(font);
  LayOut();
  MakeContracts();
  SetTabOrder();
  Describe();
  BindEvents();
  Operating = std::make_unique<OperatingAids>(
      *this, OperatedControls{Button1, Image1, Memo5, {Memo1, Memo2, Memo4, Memo5}, &ShowInformation});
  Qso = new QsoAids(*this, QsoControls{Operating->Options, &Operating->Bar, Button1, {Memo1, Memo2, DeepMemo},
                                       {Ui.Memo1, Ui.Memo2, deepPane_}});
  Operating->Options->addSeparator();
  Operating->Options->addAction(DeepReceiver1);
  DeepStatus = Operating->Bar.AddLabel("Deep receiver", "The deep receiver's estimates: SNR in 2500 Hz, offset from the centre");
  DeepStatus->hide();
  Band = new BandView({[this](double centre, int speed) { return AnswerBand(centre, speed); },
                       [this](const QString& call) { Memo6->setPlainText(call); },
                       [this] { BandActivity1->setChecked(false), Band->Switch(false); }},
                      this);
  BandActivity1 = Operating->View->addAction("&Band Activity");
  BandActivity1->setCheckable(true);
  connect(BandActivity1, &QAction::triggered, this, [this](bool on) { Band->Switch(on); });
}

TForm1::~TForm1() {
  CaptureWake = nullptr;  // the program has stopped capture by now (ShutDownStation)
  station_.Deep.Set(false);  // it writes into this window's pane
  station_.Band.Set(false);  // and the band scanner into the band view
  Ui = FormControls{};
}

void TForm1::LayOut() {
  auto* client = new QWidget(this);
  client->setMinimumSize(0, 0);  // the controls keep their places however the window is sized
  client->setMouseTracking(true);
  client->installEventFilter(this);
  setCentralWidget(client);

  // Creation order is stacking order: the Set Up panel covers what came before it.
  Label4 = MakeLabel(client, "800 Hz", 0, 24, 34, 13);
  Label5 = MakeLabel(client, "1111 Hz", 280, 24, 40, 13);
  Image2 = Place(new CanvasView(canvas2_, client), 0, 64, 128, 64);
  Image3 = Place(new CanvasView(canvas3_, client), 128, 64, 80, 64);
  Image1 = Place(new CanvasView(canvas1_, client), 0, 40, 320, 20);
  Image1->setCursor(Qt::CrossCursor);
  Label8 = MakeLabel(client, "AFC On", 280, 0, 41, 13);
  Paint(Label8, QPalette::Window, Aqua);
  Label9 = MakeLabel(client, "Waterfall Sens.", 328, 48, 72, 13);
  Label11 = MakeLabel(client, "AutoSync On", 328, 0, 73, 13);
  Paint(Label11, QPalette::Window, Aqua);
  Label10 = MakeLabel(client, "Other Station", 16, 236, 62, 13);
  Label12 = MakeLabel(client, "Macros etc.", 320, 64, 56, 13);
  Memo1 = MakeMemo(client, 0, 136, 232, 97, true);
  Memo2 = MakeMemo(client, 233, 136, 232, 97, true);
  Memo4 = MakeMemo<PreparedTextEdit>(client, 0, 272, 465, 49, true);
  Button1 = MakeButton(client, "Tx ON", -11, 320, 60, 25);
  Button3 = MakeButton(client, "CW I/D", 48, 320, 57, 25);
  Panel2 = Place(new QFrame(client), 88, 0, 185, 13);
  Paint(Panel2, QPalette::Window, Aqua);
  Label3 = MakeLabel(Panel2, "Mouse Pointed Freq = ", 0, 0, 107, 13);
  Label7 = MakeLabel(Panel2, "", 112, 0, 41, 13);
  Label6 = MakeLabel(Panel2, "Hz", 160, 0, 13, 17);
  Panel2->hide();
  Button2 = MakeButton(client, "Test On", 104, 320, 57, 25);
  LayOutSetUpPanel(client);
  Button4 = MakeButton(client, "AFC Off", 160, 320, 65, 25);
  Button5 = MakeButton(client, "Print Off", 224, 320, 65, 25);
  TrackBar1 = Place(new QSlider(Qt::Horizontal, client), 336, 16, 57, 29);
  TrackBar1->setRange(1, 5);
  TrackBar1->setValue(2);
  TrackBar1->setTickInterval(1);
  TrackBar1->setPageStep(1);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  Button6 = MakeButton(client, "AutoSync Off", 288, 320, 89, 25);
  RadioGroup3 = Place(new QGroupBox("Speed", client), 208, 64, 105, 65);
  Button7 = MakeButton(client, "CQ", 320, 104, 25, 25);
  Button8 = MakeButton(client, "QRZ", 344, 104, 33, 25);
  Button9 = MakeButton(client, "Tune Up", 376, 320, 89, 25);
  Memo5 = MakeMemo(client, 104, 232, 361, 41, true);
  Paint(Memo5, QPalette::Text, Qt::red);
  Memo6 = MakeMemo<PreparedTextEdit>(client, 0, 252, 97, 17, false);
  Button10 = MakeButton(client, "Macro1", 376, 104, 41, 25);
  Button11 = MakeButton(client, "Macro2", 416, 104, 41, 25);
  Button12 = MakeButton(client, "1.TXT", 320, 80, 41, 25);
  Button13 = MakeButton(client, "2.TXT", 360, 80, 49, 25);
  Button14 = MakeButton(client, "3.TXT", 408, 80, 49, 25);
  LayOutMenus(client);
}

// The Set Up panel, hidden and disabled until Set Up opens it.
void TForm1::LayOutSetUpPanel(QWidget* client) {
  Panel1 = Place(new QFrame(client), 8, 0, 169, 217);
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Raised);
  Paint(Panel1, QPalette::Window, palette().color(QPalette::Button));
  Label1 = MakeLabel(Panel1, "SETUP OPTIONS", 8, 16, 87, 13);
  Paint(Label1, QPalette::Window, palette().color(QPalette::Highlight));
  Paint(Label1, QPalette::WindowText, Qt::white);
  Label2 = MakeLabel(Panel1, "Enter Callsign", 8, 32, 64, 13);
  Memo3 = MakeMemo(Panel1, 24, 48, 81, 17, false);
  RadioGroup1 = Place(new QGroupBox("PTT Function", Panel1), 8, 88, 73, 89);
  RadioGroup2 = Place(new QGroupBox("PTT Delay", Panel1), 88, 88, 73, 89);
  BitBtn1 = MakeButton(Panel1, "OK", 8, 184, 65, 25);
  BitBtn1->setDefault(true);
  BitBtn2 = MakeButton(Panel1, "Cancel", 88, 184, 65, 25);
  Panel1->hide();
  Panel1->setEnabled(false);
}

// The menus, the deep receiver's pane, the Station dialog, the timers and the window's place.
void TForm1::LayOutMenus(QWidget* client) {
  File1 = menuBar()->addMenu("&File")->menuAction();
  Exit1 = File1->menu()->addAction("E&xit");
  SetUp1 = menuBar()->addAction("&Set Up");
  Help1 = menuBar()->addAction("&Help");
  About1 = menuBar()->addAction("&About");
  DeepReceiver1 = new QAction("&Deep Receiver", this);  // in the Options menu, below
  DeepReceiver1->setCheckable(true);
  DeepCaption = MakeLabel(client, "Deep Receiver", 0, 347, 100, 13);
  DeepMemo = MakeMemo(client, 0, 361, 465, 97, true);
  DeepMemo->setReadOnly(true);
  DeepCaption->hide();
  DeepMemo->hide();
  Station = new StationControls(*this);

  Timer1.SetInterval(2);
  Timer2.SetInterval(10);
  Timer3.SetInterval(2);

  move(47, 66);
  resize(465, 345 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

// The engine reaches the widgets only through these.
void TForm1::MakeContracts() {
  Adapters& a = *owned_;
  auto memo = [&](QPlainTextEdit* m) { return a.Make<QtTextBox>(m); };
  auto control = [&](QWidget* w) { return a.Make<QtControl>(w); };
  FormControls& u = Ui;
  u = FormControls{};
  u.Memo1 = memo(Memo1);
  u.Memo2 = memo(Memo2);
  u.Memo3 = memo(Memo3);
  u.Memo4 = memo(Memo4);
  u.Memo5 = memo(Memo5);
  u.Memo6 = memo(Memo6);
  u.Panel1 = control(Panel1);
  u.Panel2 = control(Panel2);
  QStringList ports;
  for (const char* p : PttPortWords) ports << p;
  u.RadioGroup1 = a.Make<QtRadioGroup>(RadioGroup1, ports);
  u.RadioGroup2 = a.Make<QtRadioGroup>(RadioGroup2, QStringList{"OFF", "ON"});
  QStringList speeds;
  for (const SpeedProfile& p : SpeedProfiles) speeds << QString("%1 Kemro/sec").arg(p.SpeedFactor);
  u.RadioGroup3 = a.Make<QtRadioGroup>(RadioGroup3, speeds);
  u.RadioGroup1->SetItemIndex(NoPttPortItem);
  u.RadioGroup2->SetItemIndex(0);
  u.RadioGroup3->SetItemIndex(1);
  u.Button1 = control(Button1);
  u.Button2 = control(Button2);
  u.Button3 = control(Button3);
  u.Button4 = control(Button4);
  u.Button5 = control(Button5);
  u.Button6 = control(Button6);
  u.Button9 = control(Button9);
  u.SetUp1 = a.Make<QtActionControl>(SetUp1);
  u.Label7 = control(Label7);
  u.Label8 = control(Label8);
  u.Label11 = control(Label11);
  u.TrackBar1 = a.Make<QtTrackBar>(TrackBar1);
  u.Timer1 = &Timer1;
  u.Timer2 = &Timer2;
  u.Timer3 = &Timer3;
  u.Image1 = &canvas1_;
  u.Image2 = &canvas2_;
  u.Image3 = &canvas3_;
  u.SystemClipboard = &a.clipboard;
  deepPane_ = memo(DeepMemo);
}

// Names and descriptions a screen reader says for the pictures, groups,
// indicators and panes.
void TForm1::Describe() {
  struct Name {
    QWidget* w;
    const char *name, *description;
  };
  const Name names[] = {
      {Image1, "Waterfall", "The received band over time, 800 to 1111 Hz; click to move the centre there"},
      {Image2, "Sync display", "Symbol timing: where in the symbol the receiver samples; click to move it"},
      {Image3, "Tone display", "The spectrum of the current symbol across the nine tones"},
      {RadioGroup1, "PTT port", "The serial port that keys the transmitter, or none"},
      {RadioGroup2, "PTT delay", "One symbol of silence before the text after keying"},
      {RadioGroup3, "Speed", "Symbols per second: 1, 2 or 4"},
      {Label8, "AFC indicator", "Shown while the automatic frequency control is on"},
      {Label11, "AutoSync indicator", "Shown while automatic symbol timing is on"},
      {Panel2, "Pointed frequency", "The frequency under the pointer on the waterfall"},
      {TrackBar1, "Waterfall sensitivity", "1 to 5"},
      {Memo1, "Received text", "The main pane: text decoded from the other station"},
      {Memo2, "Received text, other alphabet", "The same symbols read in the alternative alphabet"},
      {Memo4, "Type-ahead", "Text waiting to be sent"},
      {Memo5, "Sent text", "The echo of what was taken for sending; grey characters were not sent"},
  };
  for (const Name& n : names) {
    n.w->setAccessibleName(n.name);
    n.w->setAccessibleDescription(n.description);
  }
}

// Qt moves focus only between widgets that take it: a panel or a radio group
// stands in the order for the controls inside it.
void TForm1::SetTabOrder() {
  auto radios = [](QGroupBox* g) { return g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly); };
  std::vector<QWidget*> tabs{Memo1, Memo2, BitBtn1, BitBtn2, Memo3};
  for (QGroupBox* g : {RadioGroup1, RadioGroup2}) {
    const QList<QWidget*> r = radios(g);
    tabs.insert(tabs.end(), r.begin(), r.end());
  }
  tabs.insert(tabs.end(), {Memo4, Button1, Button3, Button2, Button4, Button5, TrackBar1, Button6});
  const QList<QWidget*> speeds = radios(RadioGroup3);
  tabs.insert(tabs.end(), speeds.begin(), speeds.end());
  tabs.insert(tabs.end(), {Button7, Button8, Button9, Memo5, Memo6, Button10, Button11, Button12, Button13, Button14});
  for (size_t i = 1; i < tabs.size(); ++i) setTabOrder(tabs[i - 1], tabs[i]);
}

void TForm1::BindEvents() {
  auto click = [this](QPushButton* b, void (*handler)()) { connect(b, &QPushButton::clicked, this, handler); };
  click(Button1, Button1Click);
  click(Button2, Button2Click);
  click(Button3, Button3Click);
  click(Button4, Button4Click);
  click(Button5, Button5Click);
  click(Button6, Button6Click);
  click(Button7, Button7Click);
  click(Button8, Button8Click);
  click(Button9, Button9Click);
  click(Button10, Button10Click);
  click(Button11, Button11Click);
  click(Button12, [] { InsertTextFile("1.TXT"); });
  click(Button13, [] { InsertTextFile("2.TXT"); });
  click(Button14, [] { InsertTextFile("3.TXT"); });
  click(BitBtn1, BitBtn1Click);
  click(BitBtn2, BitBtn2Click);
  // The panel's default and cancel buttons: Escape cancels while it is open,
  // Enter on the radio groups confirms (in the call box it is a line break,
  // on a focused button that button's click). With the panel closed, Escape
  // ends a transmission as Tx OFF does.
  new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] {
    if (!Panel1->isHidden()) BitBtn2Click();
    else if (station_.Transmitting()) Button1->click();
  });
  for (QWidget* group : {RadioGroup1, RadioGroup2})
    for (int key : {Qt::Key_Return, Qt::Key_Enter})
      (new QShortcut(QKeySequence(key), group, BitBtn1Click))->setContext(Qt::WidgetWithChildrenShortcut);
  connect(TrackBar1, &QSlider::valueChanged, this, TrackBar1Change);
  // A new selection, not a click on the item already chosen, changes the speed.
  connect(static_cast<QtRadioGroup*>(Ui.RadioGroup3)->Group(), &QButtonGroup::idToggled, this, [](int, bool on) {
    if (on) RadioGroup3Click();
  });
  connect(Exit1, &QAction::triggered, this, &QWidget::close);
  connect(SetUp1, &QAction::triggered, this, SetUp1Click);
  connect(Help1, &QAction::triggered, this, &TForm1::Help1Click);
  connect(About1, &QAction::triggered, this, &TForm1::About1Click);
  connect(DeepReceiver1, &QAction::triggered, this, &TForm1::DeepReceiver1Click);

  Image1->OnMouseMove = [](int x, int) { Image1MouseMove(x); };
  Image1->OnMouseUp = [](int x, int, Qt::MouseButton) { Image1MouseUp(x); };  // any button
  Image2->OnMouseUp = [](int x, int, Qt::MouseButton b) {
    Image2MouseUp(b == Qt::LeftButton ? MouseButton::Left : b == Qt::RightButton ? MouseButton::Right : MouseButton::Middle,
                  x);
  };
  for (QPlainTextEdit* m : {Memo1, Memo2}) m->viewport()->installEventFilter(this);
  for (QPlainTextEdit* m : {Memo3, Memo4, Memo6}) m->installEventFilter(this);

  // Receiving wakes the process only when there is work: Timer3 sleeps while
  // the ready queue is empty and the capture notification wakes it; Timer1
  // sleeps while too few blocks wait and each block Timer3 moves wakes it.
  // Awake, both tick every 2 ms as the engine set them.
  Timer1.OnTimer = [this] {
    if (!station_.Road.RunReceivers()) Timer1.Sleep();
  };
  Timer2.OnTimer = TransmitTick;
  Timer3.OnTimer = [this] {
    if (station_.Road.TakeCaptured()) {
      ShowDeepStatus();
      Band->Refresh();
      ShowRetune();
      Timer1.Wake();
    } else {
      Timer3.Sleep();
    }
  };
  CaptureWake = [this] { Timer3.Wake(); };
  // An input that stops calling back wakes nothing: Timer3 is also woken
  // twice a second, so that a lost device is noticed and an awaited one is
  // tried again on time.
  auto* deviceWatch = new QTimer(this);
  connect(deviceWatch, &QTimer::timeout, this, [this] { Timer3.Wake(); });
  deviceWatch->start(500);
  // Whatever drew on a canvas (the receiver, a click, a switch), its view
  // converts and repaints it before the loop waits again; an unchanged
  // canvas costs a comparison.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
    for (CanvasView* v : {Image1, Image2, Image3}) v->Refresh();
  });
  Timer1.SetEnabled(true);
  Timer3.SetEnabled(true);

  ShowInformation = [](const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    box.exec();
  };
}

void TForm1::FormActivate() {
  if (activated_) return;
  activated_ = true;
  LoadExtendedSettings();  // no file: nothing shown, nothing changed
  LoadStationDevices();
  Operating->Start();
  Qso->Start();
  const bool firstStart = !LoadStationSettings();  // its box says so; the set-up guide follows
  const int item = Ui.RadioGroup3->ItemIndex();  // -1 when none is checked: no speed
  StartModem(item < 0 ? SpeedCount : static_cast<size_t>(item));
  station_.Road.StartReceiving();
  if (DeepPaneRemembered()) ShowDeepPane(true);
  if (ExtendedSettings.GetBool(BandViewKey, false)) {
    BandActivity1->setChecked(true);
    Band->Switch(true);
  }
  ReportSettingsProblems();  // the bad values the steps above met, each once
  if (firstStart) QTimer::singleShot(0, this, [this] { Qso->FirstStart(); });
}

void TForm1::DeepReceiver1Click(bool on) {
  ShowDeepPane(on);
  RememberDeepPane(on);
}

// The deep receiver runs only while its pane shows.
void TForm1::ShowDeepPane(bool on) {
  if (DeepMemo->isHidden() != on) return;
  DeepReceiver1->setChecked(on);
  for (QWidget* w : {static_cast<QWidget*>(DeepCaption), static_cast<QWidget*>(DeepStatus), static_cast<QWidget*>(DeepMemo)})
    w->setVisible(on);
  resize(width(), height() + (on ? DeepPaneHeight : -DeepPaneHeight));
  station_.Deep.Set(on, {deepPane_, nullptr, nullptr});
  ShowDeepStatus();
}

QString TForm1::AnswerBand(double centre, int speed) {
  const int item = SpeedIndex(static_cast<unsigned>(speed));
  const long hz = std::lround(centre);
  if (station_.Transmitting()) return "Transmitting: Tx OFF first, then answer.";
  if (item >= 0 && (hz < static_cast<long>(LowestCentre) || hz > static_cast<long>(HighestCentre)))
    return RetuneToBand(centre, speed);
  if (item < 0) return QString("Speed %1 is not one this program sends.").arg(speed);
  if (Ui.RadioGroup3->ItemIndex() != item) Ui.RadioGroup3->SetItemIndex(item);  // applies the speed
  SetCentreFrequency(static_cast<unsigned>(hz));
  return QString("Receiving and sending at %1 Hz, speed %2.").arg(hz).arg(speed);
}

// A signal outside the centre's range: a rig's dial moves it onto the
// current centre (USB: the audio offset rises with the dial's frequency).
QString TForm1::RetuneToBand(double centre, int speed) {
  const QString outside = QString("%1 Hz is outside %2..%3 Hz, where this program receives and sends")
                              .arg(centre, 0, 'f', 1)
                              .arg(LowestCentre)
                              .arg(HighestCentre);
  if (!RowOf(station_.Keying.Method().Kind).Slow) {
    // The receiver can go where the transmitter cannot: the deep pane copies the signal meanwhile.
    ShowDeepPane(true);
    station_.Deep.Follow(centre, SpeedProfiles[SpeedIndex(static_cast<unsigned>(speed))]);
    ShowDeepStatus();
    return outside + ": without rig control the transmitter cannot follow it; tune the radio so that the signal lands "
                     "inside to answer. The deep pane copies it meanwhile.";
  }
  const int64_t dial = DialFrequencyHz.load();
  if (dial <= 0) return outside + ", and the rig has not reported its dial yet: try again once it has.";
  const int64_t to = dial + std::llround(centre - station_.Centre());
  if (const std::string why = station_.Keying.SetDial(to); !why.empty())
    return outside + ": the dial cannot be set (" + QString::fromStdString(why) + ").";
  const int item = SpeedIndex(static_cast<unsigned>(speed));
  if (Ui.RadioGroup3->ItemIndex() != item) Ui.RadioGroup3->SetItemIndex(item);
  askedDial_ = to;
  askedSignal_ = centre;
  askedAt_ = std::chrono::steady_clock::now();
  return QString("Dial asked to %1 kHz, speed %2: the signal at %3 Hz lands on %4 Hz once the rig has moved.")
      .arg(to / 1000.0, 0, 'f', 3)
      .arg(speed)
      .arg(centre, 0, 'f', 1)
      .arg(station_.Centre());
}

void TForm1::ShowRetune() {
  if (askedDial_ == 0) return;
  // The rig reads the new dial after the call; a call that fails or finds no
  // answer ends within the rig's time limit (3 s) and a check or two after.
  constexpr auto Verdict = std::chrono::seconds(6);
  const int64_t dial = DialFrequencyHz.load();
  if (dial == askedDial_) {
    Band->Status->setText(QString("Dial at %1 kHz: the signal at %2 Hz is on %3 Hz.")
                              .arg(dial / 1000.0, 0, 'f', 3)
                              .arg(askedSignal_, 0, 'f', 1)
                              .arg(station_.Centre()));
  } else if (dial == 0 || std::chrono::steady_clock::now() - askedAt_ > Verdict) {
    Band->Status->setText(QString("The dial did not move to %1 kHz: %2")
                              .arg(askedDial_ / 1000.0, 0, 'f', 3)
                              .arg(dial == 0 ? QString("the rig does not answer.")
                                             : QString("the rig reads %1 kHz.").arg(dial / 1000.0, 0, 'f', 3)));
  } else {
    return;
  }
  askedDial_ = 0;
}

void TForm1::ShowDeepStatus() {
  const DeepReceiver* rx = station_.Deep.Receiver();
  if (!rx) return;
  QString text = rx->Locked() ? QString("SNR %1 dB   offset %2 Hz").arg(rx->Snr(), 0, 'f', 1).arg(rx->Offset(), 0, 'f', 1)
                              : QString("no signal");
  if (const double hz = station_.Deep.Following(); hz > 0) text = QString("at %1 Hz: ").arg(hz, 0, 'f', 1) + text;
  if (DeepStatus->text() != text) DeepStatus->setText(text);
}

// The first showing activates the window; the start-up sequence runs once
// the window is on screen (also where no window manager hands out focus).
void TForm1::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  QTimer::singleShot(0, this, &TForm1::FormActivate);
}

// The transmitter never outlives the window: playback stopped, PTT dropped,
// devices closed.
void TForm1::closeEvent(QCloseEvent* e) {
  ShutDownStation();
  QMainWindow::closeEvent(e);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseMove && watched == centralWidget()) {
    FormMouseMove();
  } else if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
             (watched == Memo1->viewport() || watched == Memo2->viewport())) {
    if (watched == Memo1->viewport()) Memo1Click();
    else Memo2Click();
  } else if (e->type() == QEvent::KeyPress) {
    // Memo3KeyPress, Memo4KeyPress, Memo6KeyPress: typed letters go in upper case.
    auto* k = static_cast<QKeyEvent*>(e);
    const QString text = k->text();
    if (text.size() == 1 && text[0].unicode() < 256) {
      const char typed = static_cast<char>(text[0].unicode());
      char key = typed;
      UpperCaseKey(key);
      if (key != typed) {
        QKeyEvent upper(QEvent::KeyPress, k->key(), k->modifiers(), QString(QChar(static_cast<uchar>(key))),
                        k->isAutoRepeat(), static_cast<ushort>(k->count()));
        QApplication::sendEvent(watched, &upper);
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

// A click in a receive pane widens it and brings its caret back to the end,
// where the receiver inserts.
namespace {
// Puts the pane's text back through the clipboard, leaving the caret at the
// end and the end in view.
void RewriteThroughClipboard(TextBox& pane) {
  pane.SelectAll();
  pane.CutToClipboard(*Ui.SystemClipboard);
  pane.Clear();
  pane.PasteFromClipboard(*Ui.SystemClipboard);
}
}  // namespace

void TForm1::Memo1Click() {
  Memo2->setGeometry(407, Memo2->y(), 58, Memo2->height());
  Memo1->setGeometry(Memo1->x(), Memo1->y(), 406, Memo1->height());
  RewriteThroughClipboard(*Ui.Memo1);
}

void TForm1::Memo2Click() {
  Memo1->setGeometry(Memo1->x(), Memo1->y(), 58, Memo1->height());
  Memo2->setGeometry(59, Memo2->y(), 406, Memo2->height());
  RewriteThroughClipboard(*Ui.Memo2);
}

void TForm1::Help1Click() {
  const QString page = QDir::current().absoluteFilePath(HelpPageName);
  const auto fail = [page] {
    ShowAlert("Kemro help", "Cannot open the help page " + FromQt(page) +
                                "\nOpen it in a web browser, for example with: xdg-open " + FromQt(page));
  };
  if (!QFileInfo(page).isFile()) return fail();
  const auto openUrl = [page, fail] {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page))) fail();
  };
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  // xdg-open's exit status says whether a browser took the page (it fails
  // when there is none); Qt's own opening hands it over unwatched. Without
  // xdg-open, Qt tries the openers it knows. Unowned, so that closing the
  // window never ends a browser that xdg-open waits for.
  auto* opener = new QProcess;
  connect(opener, &QProcess::finished, [opener, fail](int status, QProcess::ExitStatus how) {
    if (how != QProcess::NormalExit || status != 0) fail();
    opener->deleteLater();
  });
  connect(opener, &QProcess::errorOccurred, [opener, openUrl](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;
    opener->deleteLater();
    openUrl();
  });
  opener->start("xdg-open", {page});
#else
  openUrl();
#endif
}

void TForm1::About1Click() {
  // The described text, then this program's version and licence.
  ShowInformation("Information",
                  QString::fromStdString("Kemro2.6  A 9 Tone Transmission Program\nby QQ0QQ\nSeptember 2000\n\n" +
                                          VersionNotice("Kemro")));
}
