// SPDX-License-Identifier: GPL-3.0-or-later
// View > Band Activity: a window beside the described one with a waterfall
// across 300..2700 Hz, each signal marked by its speed, the signals heard
// (one row each) and the call signs in their texts. A double-click answers.
#pragma once
#include <QWidget>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rx/band_scanner.h"

class QLabel;
class QTableWidget;
class BandWaterfall;

// Keys of the extended settings file.
constexpr char BandViewKey[] = "band-view";                   // on or off (default)
constexpr char BandViewGeometryKey[] = "band-view-geometry";  // x,y,width,height in pixels

// The call signs a text names: the word after CQ or DE and the word before DE.
std::vector<std::string> CallsIn(const std::string& text);

class BandView : public QWidget {
 public:
  struct Actions {
    // A signal chosen to answer: its centre (Hz) and speed (1, 2, 4); what
    // happened, for the window's status line.
    std::function<QString(double centre, int speed)> Answer;
    // A call sign chosen: into the other station's call box.
    std::function<void(const QString& call)> Call;
    // The window was closed: the menu's switch goes off.
    std::function<void()> Closed;
  };
  explicit BandView(Actions actions, QWidget* parent = nullptr);

  // Shows the window and runs the scanner on the station's road, or hides it
  // and stops the scanner; remembered in the extended settings.
  void Switch(bool on);
  // From the scanner, after blocks came: a waterfall row per new frame, the
  // rows of the signals in progress.
  void Refresh();

  QTableWidget *Activity, *Calls;
  QLabel* Status;  // what a double-click did, or why it could not

 protected:
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // An over into its row (a new one at the top); ended: its final state.
  void Show(const BandOver& o, bool ended);
  // The call signs its text names into theirs (while it goes on, its whole words).
  void Heard(const BandOver& o, bool ended);
  void RememberGeometry();
  void AnswerRow(int row);

  Actions actions_;
  BandWaterfall* waterfall_;
  struct Row {
    double Centre;
    int Speed;
    double Start;  // s, the over's start on the scanner's clock: the row's over
  };
  std::vector<Row> rows_;  // by row of Activity
  std::set<std::pair<std::string, long>> counted_;  // a call and the start (ms) of an over it was heard in
  bool restoring_ = false;
  double lastRow_ = 0;  // s on the scanner's clock of the newest waterfall row
};
