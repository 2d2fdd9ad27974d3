#pragma once

class QWindow;
struct wl_display;
struct wl_surface;

// Qt's own connection to the Wayland compositor, and a window's surface on it; null on a
// display that is not Wayland, or for a window not created yet. Requests on them keep their
// order with Qt's own.
wl_display* qtWaylandDisplay();
wl_surface* qtWaylandSurface(QWindow* window);
