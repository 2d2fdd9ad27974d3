#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

// The measured side of a run, as a child process of the benchmark: the player's main window
// (at its designed size or over the whole screen) plays the file through its menu handler. One
// second after playing starts it writes "start"; span seconds later
// "stop SHOWN LATE DROPPED PANEL PATH UI_S", where SHOWN counts new frames painted, LATE the gaps
// between them longer than 1.5 frame intervals, DROPPED the engine's own count, PANEL the
// panel's device pixels ("WIDTHxHEIGHT"), PATH the display path that drew them ("software" or
// "gl"), UI_S the CPU seconds of the UI thread over the span. On X11 "start" names the window,
// for the sampler to ping. With no file the window stands idle.

// The command line that runs the child in the benchmark program at self.
std::vector<std::string> playChildCommand(const std::string& self, const QString& file, double fps,
                                          double span, bool maximised);
// Runs the child when the command line is one playChildCommand made, and returns its exit code.
std::optional<int> runPlayChildIfAsked(int argc, char** argv);
