/*
 * Fetches Qt's Wayland handles by name from the platform's native interface. Both lookups pass
 * through one platform check first, so on any other platform they return null without asking.
 */
#include "Wayland.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

namespace {

// Qt 6.4 names its Wayland handles only through the platform's native interface.
QPlatformNativeInterface* waylandInterface() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
    return QGuiApplication::platformNativeInterface();
}

} // namespace

wl_display* qtWaylandDisplay() {
    QPlatformNativeInterface* native = waylandInterface();
    // The interface returns an untyped pointer, so the cast has to match the resource name.
    return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
                  : nullptr;
}

wl_surface* qtWaylandSurface(QWindow* window) {
    QPlatformNativeInterface* native = waylandInterface();
    if (!native || !window || !window->handle())
        return nullptr;
    return static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
}
