// SPDX-License-Identifier: GPL-3.0-or-later
// The first start's set-up guide.
#include "window/first_start.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "audio/capture.h"
#include "audio/playback.h"
#include "modem/speed.h"
#include "station/settings.h"
#include "station/station.h"
#include "station/station_devices.h"
#include "ui/form.h"
#include "window/input_meter.h"
#include "window/qt/adapters.h"
#include "window/station_dialog.h"

// Gathers a station's first settings in one dialog and stores them on request. The constructor
// lays the fields out around an embedded StationDialog and starts a timer that rereads the input
// level; the test tone uses that dialog's present choice, before anything is stored. Save and
// Cancel only end the dialog: Apply is a separate call that reads the fields, so the guide must
// still exist then. AudioWarningText stands apart: it extends a warning that begins with the
// tested prefix and leaves out the system's line when the reason is empty.
std::string AudioWarningText(const std::string& text, const std::string& reason) {
  if (text.rfind("Cannot Open Audio", 0) != 0) return text;
  return text + (reason.empty() ? "" : "\nThe system says: " + reason) +
         "\nAnother device can be chosen in the Station dialog (the Station menu).";
}

namespace {
void ToneDone(unsigned) {}  // the guide stops the tone on its own clock
}  // namespace

FirstStartGuide::FirstStartGuide(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Kemro set-up");
  auto* intro = new QLabel(
      "Welcome. These settings make the station ready to transmit; each can be changed later "
      "(Set Up, Station).");
  intro->setWordWrap(true);
  Call = new QLineEdit;
  Call->setAccessibleName("Call sign");
  // textEdited comes from the user's edits, not from setText, so this handler does not call
  // itself. setText moves the cursor to the end; without the saved position, typing in the middle
  // of a call would jump there.
  connect(Call, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int at = Call->cursorPosition();
    Call->setText(t.toUpper());
    Call->setCursorPosition(at);
  });
  Speed = new QComboBox;
  for (const SpeedProfile& p : SpeedProfiles) Speed->addItem(QString("%1 Kemro/sec").arg(p.SpeedFactor));
  Speed->setCurrentIndex(Ui.RadioGroup3 ? Ui.RadioGroup3->ItemIndex() : 1);
  Speed->setAccessibleName("Speed");

  Station = new StationDialog(CurrentStationDevices(), this);
  // A dialog is a window of its own even with a parent; the plain widget flag lets the layout
  // below hold it inside the guide.
  Station->setWindowFlags(Qt::Widget);
  if (auto* own = Station->findChild<QDialogButtonBox*>()) own->hide();
  InputLevel = new QLabel;
  InputLevel->setAccessibleName("Input level");
  ToneButton = new QPushButton("Test tone");
  ToneButton->setToolTip("One second of a 1000 Hz tone on the output at the transmit level");
  ToneResult = new QLabel;
  connect(ToneButton, &QPushButton::clicked, this, &FirstStartGuide::PlayTone);

  auto* form = new QFormLayout;
  form->addRow("Call sign", Call);
  // Under the devices: what the chosen input hears, and the output's tone.
  auto* tone = new QHBoxLayout;
  tone->addWidget(new QLabel("Input level"));
  tone->addWidget(InputLevel);
  tone->addSpacing(16);
  tone->addWidget(ToneButton);
  tone->addWidget(ToneResult, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
  SaveButton = buttons->addButton("&Save", QDialogButtonBox::AcceptRole);
  SaveButton->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* after = new QFormLayout;
  after->addRow("Speed", Speed);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(form);
  layout->addWidget(Station);
  layout->addLayout(tone);
  layout->addLayout(after);
  layout->addWidget(buttons);

  // Before the first captured block the label reads "IN -", apart from the -inf of digital
  // silence. A peak of 8192 is a quarter of full scale: 20 * log10(0.25) = -12.04, shown as IN -12
  // dBFS.
  const auto measure = [this] { InputLevel->setText(TheStation().Record().BlocksIn ? InputLevelText(CapturePeak(TheStation().Record(), InputMeter::Blocks)) : "IN -"); };
  connect(&meter_, &QTimer::timeout, this, measure);
  meter_.start(InputMeter::RefreshMs);
  // The timer first fires after 250 ms; this call fills the label until then.
  measure();
}

// toneSamples_ is declared after tone_ and so destroyed before it; stopping here closes the output
// while its samples still exist.
FirstStartGuide::~FirstStartGuide() { StopTone(); }

// The tune tone's 30000 peak, scaled as the transmitter scales it, on the
// output chosen in the guide (not yet saved).
void FirstStartGuide::PlayTone() {
  // Ends an earlier tone before its samples are overwritten, and leaves tone_ null, so that a
  // missing backend and a failed opening both end in the one test below.
  StopTone();
  const StationDevices d = Station->Choice();
  WaveFormat format;
  format.SamplesPerSec = TheStation().Record().SampleRate;
  AudioBackend* audio = CurrentAudioBackend();
  if (audio) tone_ = d.Output.empty() ? audio->OpenOutput(format, ToneDone) : audio->OpenNamedOutput(d.Output, format, ToneDone);
  if (!tone_) {
    ToneResult->setText(ToQt(CannotOpenText("Cannot Open Audio Output Device", d.Output)).replace('\n', ": "));
    return;
  }
  // Decibels to an amplitude factor: 0 dB gives 1 and the full 30000 peak, -6 dB gives 0.501 and a
  // peak near 15036.
  const double gain = std::pow(10.0, d.TxLevel / 20.0);
  const unsigned n = TheStation().Record().SampleRate * ToneMs / 1000;
  toneSamples_.resize(n);
  for (unsigned i = 0; i < n; ++i)
    toneSamples_[i] = static_cast<int16_t>(std::sin(2 * M_PI * ToneHz * i / TheStation().Record().SampleRate) * 30000 * gain);
  // The buffer only points into toneSamples_, which is a member so that the samples outlive this
  // call.
  toneBuffer_ = {toneSamples_.data(), n, 0};
  tone_->Write(toneBuffer_);
  ToneResult->setText(QString("Playing at %1 dB...").arg(d.TxLevel));
  QTimer::singleShot(ToneMs + 200, this, [this] {
    StopTone();
    ToneResult->setText("Played. Set the radio's drive (ALC) by it, or move the transmit level.");
  });
}

void FirstStartGuide::StopTone() {
  if (!tone_) return;
  tone_->Reset();
  tone_.reset();
}

// The tone's output is closed before the devices are applied. The call and the radio groups are
// set before BitBtn1Click, which takes the settings from them.
void FirstStartGuide::Apply() {
  StopTone();
  Ui.Memo3->Clear();
  Ui.Memo3->Insert(FromQt(Call->text().trimmed().toUpper()));
  Ui.RadioGroup1->SetItemIndex(NoPttPortItem);
  Ui.RadioGroup2->SetItemIndex(0);
  BitBtn1Click();  // QUORIVEN.INI written, read back and applied
  ApplyStationDevices(Station->Choice());
  Ui.RadioGroup3->SetItemIndex(Speed->currentIndex());
}
