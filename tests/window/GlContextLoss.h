#pragma once

// A stand-in for a GPU that loses its GL contexts (a reset, a driver that restarts), which
// Mesa's software GL never does: from now until restoreGlContexts, making any context current
// fails, as it does for a lost one; letting go of one still works.
void loseGlContexts();
void restoreGlContexts();
