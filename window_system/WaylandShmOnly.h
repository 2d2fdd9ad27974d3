#pragma once

// Qt's Wayland platform loads its EGL client buffer integration for every program, and with it
// Mesa's GL driver (on a machine without a GPU swrast_dri and libLLVM, some 50 MiB), though only
// its software path ever draws here. Without any integration Qt leaves its window frame off.
// This gives Qt one of the program's own instead: it draws nothing by GL and lets Qt frame the
// windows, so they are drawn into shared memory alone.
//
// Before the QApplication is made; asks nothing of a platform other than Wayland, and leaves a
// choice already made in QT_WAYLAND_CLIENT_BUFFER_INTEGRATION alone.
void useShmOnlyOnWayland();

// The key Qt loads it by.
inline constexpr char kShmOnlyIntegration[] = "orvane-shm-only";
