#include "PlayerWindow.h"

#include "BoundaryMediaHost.h"
#include "EngineOptions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

PlayerWindow showPlayerWindow(bool maximised) {
    auto device = std::make_unique<MpvDevice>(boundaryMediaHost(), testEngineOptions());
    PlayerWindow window{device.get(), std::make_unique<TForm1>(std::move(device))};
    window.form->show();
    if (!QTest::qWaitForWindowExposed(window.form.get())) {
        window.form.reset();
        return window;
    }
    // On Wayland the compositor maximises it, as a user does; the client cannot place itself.
    if (maximised && QGuiApplication::platformName() == QLatin1String("wayland")) {
        const QSize before = window.form->size();
        window.form->showMaximized();
        if (!QTest::qWaitFor(
                [&] { return window.form->isMaximized() && window.form->size() != before; }, 2000))
            window.form.reset();
        return window;
    }
    // No window manager maximises it under Xvfb: the whole screen by hand.
    if (maximised) {
        const QSize screen = window.form->screen()->geometry().size();
        window.form->move(0, 0);
        window.form->resize(screen);
        if (!QTest::qWaitFor([&] { return window.form->size() == screen; }, 2000))
            window.form.reset();
    }
    return window;
}
