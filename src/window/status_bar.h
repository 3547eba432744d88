// SPDX-License-Identifier: GPL-3.0-or-later
// The window's status bar under the described layout: receive or ON AIR,
// the tuned centre, the speed, the squelch (off, or its level, lit while
// open) and the receive log. Other parts of the window add their own labels
// with AddLabel and keep them up to date themselves.
#pragma once
#include <QColor>
#include <QLabel>
#include <QTimer>

class QMainWindow;
class QStatusBar;

// A status bar label that gives up its width before the others do: its text
// is cut with an ellipsis where the bar is too narrow for all of them (the
// whole text stays its text, for screen readers and a tooltip).
class ElidedLabel : public QLabel {
 public:
  ElidedLabel();
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

class StatusBar {
 public:
  explicit StatusBar(QMainWindow& window);
  // A new label at the bar's right end, named and described for screen
  // readers, as wide as its text.
  QLabel* AddLabel(const char* name, const char* description);
  // The labels from the engine's state; runs every RefreshMs.
  void Refresh();

  QLabel *Air, *Centre, *Speed, *Squelch, *Log;
  bool LogOn = false;

  static constexpr int RefreshMs = 100;
  static inline const QColor ReceiveColour{0, 128, 0}, OnAirColour{208, 0, 0}, SquelchOpenColour{64, 255, 64};

 private:
  QStatusBar* bar_;
  QTimer timer_;
};
