// SPDX-License-Identifier: GPL-3.0-or-later
// What the window adds for day-to-day operating, around the described
// layout: the status bar, the View and Options menus (window size, pane
// text size, receive log, squelch and its level), Ctrl+T for Tx ON/OFF, the
// echo's colours, the pointer readout hiding, and the receive log.
// Everything it remembers lives in the extended settings.
#pragma once
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "station/operating_settings.h"
#include "window/status_bar.h"

class QAction;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class ReceiveLog;

// The described controls the aids work with.
struct OperatedControls {
  QPushButton* TxButton;      // Tx ON/OFF
  QWidget* Waterfall;         // the pointer readout hides when the pointer leaves it
  QPlainTextEdit* Echo;       // the sent text, coloured by what went on the air
  QPlainTextEdit* Panes[4];   // receive, other alphabet, type-ahead, echo: the text size applies
  // An information box, as the window shows it.
  const std::function<void(const QString& title, const QString& text)>* Inform;
};

// Qt's own scale factor (QT_SCALE_FACTOR) for the View size remembered in
// the station directory's extended settings; Qt takes it only at start, so
// this runs before the application is made. A scale already set in the
// environment wins.
void ApplyViewSize();

class OperatingAids : public QObject {
 public:
  OperatingAids(QMainWindow& window, const OperatedControls& controls);
  ~OperatingAids() override;

  // Start-up, after the extended settings are read: their keys applied.
  void Start();
  // The Tx ON/OFF key; Escape ends a transmission when Set Up is closed.
  static constexpr const char* TxShortcut = "Ctrl+T";
  // Grey for characters taken from the type-ahead but not sent.
  static constexpr const char* NotSentColour = "#909090";

  StatusBar Bar;
  QMenu *View, *Options;  // the window adds its own items at the end
  QAction *ReceiveLogItem, *SquelchItem, *TxItem;
  std::vector<QAction*> ViewSize;      // by ViewSizes
  std::vector<QAction*> PaneFont;      // by PaneFontSizes
  std::vector<QAction*> SquelchLevel;  // by SquelchLevels
  ReceiveLog* Log() const { return log_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildMenus();
  // An exclusive group of checkable items in `menu`, one per label; the
  // item of label i calls chosen(i).
  std::vector<QAction*> AddChoices(QMenu* menu, const QStringList& labels,
                                   const std::function<void(std::size_t)>& chosen);
  void ColourEcho(int position, int added);
  void SetPaneFont(int points);
  void SetLog(bool on);
  void SetSquelch(bool on, int level);
  void TransmitSwitched();

  QMainWindow& window_;
  OperatedControls controls_;
  std::unique_ptr<ReceiveLog> log_;
  bool colouring_ = false;
};
