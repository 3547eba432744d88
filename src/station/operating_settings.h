// SPDX-License-Identifier: GPL-3.0-or-later
// What the station remembers of day-to-day operating in the extended
// settings file: its keys and the values a face offers for them.
#pragma once
#include <string>
#include <vector>

constexpr char ViewSizeKey[] = "view-size";            // 100, 150 or 200 (%), applied at start
constexpr char PaneFontKey[] = "pane-font-size";       // points; absent: the window's own font
constexpr char ReceiveLogKey[] = "receive-log";        // on (default) or off
constexpr char SquelchKey[] = "squelch";               // off (default) or on
constexpr char SquelchLevelKey[] = "squelch-level";    // dB
inline const std::vector<std::string> ViewSizes{"100", "150", "200"};
inline const std::vector<int> PaneFontSizes{8, 10, 12, 14, 18, 24};  // points
inline const std::vector<int> SquelchLevels{3, 4, 5, 6, 8, 10, 12, 15, 20};  // dB, in the menu; the file takes any valid level
constexpr int PaneFontMin = 6, PaneFontMax = 48;                       // points, accepted in the file
