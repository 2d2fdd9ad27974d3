#pragma once

#include "MpvDevice.h"
#include "Unit1.h"

#include <memory>

// The player's main window as the program builds it, over the real engine with no sound card.
struct PlayerWindow {
    MpvDevice* device = nullptr;
    std::unique_ptr<TForm1> form;
};

// Shown and exposed, at its designed size or over the whole screen; the form is null when the
// window could not be shown.
PlayerWindow showPlayerWindow(bool maximised = false);
