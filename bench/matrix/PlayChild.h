#pragma once

// The measured side of one cell, run as a child process: the player's main window (at its
// designed size or over the whole screen) plays the file through its menu handler. One second
// after playing starts it writes "start"; span seconds later
// "stop SHOWN LATE DROPPED BLOCK_MS PANEL", where SHOWN counts new frames painted, LATE the
// gaps between them longer than 1.5 frame intervals, DROPPED the engine's own count, BLOCK_MS
// the longest time the event loop was kept from running. With no file the window stands idle.
int runPlayChild(int argc, char** argv, const char* file, double fps, double span, bool maximised);
