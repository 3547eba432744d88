// SPDX-License-Identifier: GPL-3.0-or-later
// The station settings: "QUORIVEN.INI", the call texts built from the call
// sign, the PTT port opened at start-up, and the Set Up panel's handlers.
#pragma once

// The settings step of the window's first activation, before the modem
// starts: reads "QUORIVEN.INI" (or warns and takes empty settings), composes
// CqText and QrzText and opens the PTT port unless PttPort is "NONE".
// False when there was no file to read (the warning has been shown).
bool LoadStationSettings();
// Set Up menu item: opens Panel1 showing the settings in force.
void SetUp1Click();
// OK: writes Memo3's call sign with the port and delay words to
// "QUORIVEN.INI", re-reads it and applies it at once.
void BitBtn1Click();
// Cancel: closes Panel1; nothing is saved or changed.
void BitBtn2Click();
