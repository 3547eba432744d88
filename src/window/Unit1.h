// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the operator's window. It lays out the controls, adapts them to the
// engine's contracts and binds their events to short handlers that call the
// engine's named operations.
#pragma once
#include <QMainWindow>
#include <chrono>
#include <functional>
#include <memory>

#include "ui/canvas.h"
#include "ui/form.h"
#include "window/qt/adapters.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QFrame;
class OperatingAids;
class BandView;
class Station;
class QsoAids;
class StationControls;

class TForm1 : public QMainWindow {
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The controls, by their designer names.
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11,
      *Label12;
  CanvasView *Image1, *Image2, *Image3;
  QPlainTextEdit *Memo1, *Memo2, *Memo3, *Memo4, *Memo5, *Memo6;
  QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8, *Button9, *Button10,
      *Button11, *Button12, *Button13, *Button14, *BitBtn1, *BitBtn2;
  QFrame *Panel1, *Panel2;
  QGroupBox *RadioGroup1, *RadioGroup2, *RadioGroup3;
  QSlider* TrackBar1;
  QAction *File1, *Exit1, *SetUp1, *Help1, *About1;
  // Beside the described layout: the Options menu's switch for the deep
  // receiver's pane (its last item), the pane under the described controls and
  // its caption, and its estimates of the signal in the status bar.
  QAction* DeepReceiver1;
  QLabel *DeepCaption, *DeepStatus;
  QPlainTextEdit* DeepMemo;
  static constexpr int DeepPaneHeight = 113;  // pixels the window grows by
  // View > Band Activity, and its window beside this one.
  QAction* BandActivity1;
  BandView* Band = nullptr;
  // A signal the band view chose: receive and send there when the centre
  // can go there, else retune the rig's dial to bring it to the centre;
  // what was done, or why not.
  QString AnswerBand(double centre, int speed);
  QString RetuneToBand(double centre, int speed);
  QtTimer Timer1{this}, Timer2{this}, Timer3{this};
  StationControls* Station = nullptr;  // the Station menu item, dialog and status label

  // The start-up sequence; runs once, on the first activation (later calls do nothing).
  void FormActivate();
  // The About box; tests replace it so that nothing modal blocks them.
  std::function<void(const QString& title, const QString& text)> ShowInformation;
  // The status bar, menus and keys added for day-to-day operating.
  std::unique_ptr<OperatingAids> Operating;
  // Macros, the QSO log and the other aids of a contact; owned by the window.
  QsoAids* Qso = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The described controls in their places, creation order being stacking
  // order; then the engine's contracts over them.
  void LayOut();
  void LayOutSetUpPanel(QWidget* client);
  void LayOutMenus(QWidget* client);
  void MakeContracts();
  void BindEvents();
  void SetTabOrder();
  void Describe();
  void Memo1Click();
  void Memo2Click();
  void About1Click();
  void Help1Click();
  void DeepReceiver1Click(bool on);
  void ShowDeepPane(bool on);
  void ShowDeepStatus();
  // What came of the dial the band view asked the rig for, on the band view's status line.
  void ShowRetune();

  ::Station& station_;  // what the window operates (the member Station is its dialog)
  Canvas canvas1_{320, 20}, canvas2_{128, 64}, canvas3_{80, 64};
  struct Adapters;  // the contracts over this window's widgets
  std::unique_ptr<Adapters> owned_;
  bool activated_ = false;
  TextBox* deepPane_ = nullptr;
  int64_t askedDial_ = 0;  // Hz the band view asked the rig's dial to; 0: none waits
  double askedSignal_ = 0;  // Hz: the signal it is for
  std::chrono::steady_clock::time_point askedAt_;
};
