#pragma once

class QWidget;

// Alt+F4 closes the window, as its window menu's key does, where no window manager runs to do
// it (a kiosk, a bare X server): there a window has no frame, and a modal one could not be
// closed at all. Where one runs, the key is its to handle; on Wayland, the compositor's.
void closeOnAltF4WithoutWindowManager(QWidget* window);
