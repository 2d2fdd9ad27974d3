#include "DisplayPath.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

// GL_RENDERER of the GL context Qt makes here; empty without one.
QByteArray glRenderer() {
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.create() || !surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray renderer(name ? name : "");
    context.doneCurrent();
    return renderer;
}

// A GPU's kernel driver shows as a render node (or NVIDIA's own device); without one no GL is
// hardware, and the software path goes without loading a GL driver at all.
bool hasGpuDevice() {
    return !QDir(QStringLiteral("/dev/dri"))
                .entryList({QStringLiteral("renderD*")}, QDir::System)
                .isEmpty() ||
           QFile::exists(QStringLiteral("/dev/nvidia0"));
}

} // namespace

bool isSoftwareRenderer(const QByteArray& renderer) {
    const QByteArray name = renderer.toLower();
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software"})
        if (name.contains(software))
            return true;
    return false;
}

// Only on X11. On Wayland a GL window inside the main window was never shown by the compositor
// (weston: never exposed, so no frame was ever drawn), and Qt 6.4 gives the render API no
// Wayland display for hardware decoding; Qt's own path shows the software frames there.
bool glWindowsShow() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

DisplayPath chooseDisplayPath() {
    const QByteArray forced = qgetenv("ORVANE_DISPLAY_PATH");
    if (forced == "software" || !glWindowsShow() || (forced != "gl" && !hasGpuDevice()))
        return DisplayPath::Software;
    const QByteArray renderer = glRenderer();
    if (renderer.isEmpty())
        return DisplayPath::Software;
    return forced == "gl" || !isSoftwareRenderer(renderer) ? DisplayPath::OpenGl
                                                           : DisplayPath::Software;
}
