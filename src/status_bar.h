// The window's status bar under the described layout: receive or ON AIR,
// the tuned centre, the speed, the squelch (switch, level, open indicator)
// and the receive log. Other parts of the window add their own labels.
#pragma once
#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>

class QMainWindow;

class StatusBar {
 public:
  explicit StatusBar(QMainWindow& window);
  // The labels from the engine's state; runs every RefreshMs while shown.
  void Refresh();

  QLabel *Air, *Centre, *Speed, *SquelchIndicator, *Log;
  QCheckBox* SquelchSwitch;
  QSpinBox* SquelchLevel;  // dB
  bool LogOn = false;

  static constexpr int RefreshMs = 100;
  static inline const QColor ReceiveColour{0, 128, 0}, OnAirColour{208, 0, 0}, SquelchOpenColour{64, 255, 64};

 private:
  QTimer timer_;
};
