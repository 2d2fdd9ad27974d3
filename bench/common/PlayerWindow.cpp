#include "PlayerWindow.h"

#include "EngineOptions.h"

#include <QTest>

PlayerWindow showPlayerWindow() {
    auto device = std::make_unique<MpvDevice>(testEngineOptions());
    PlayerWindow window{device.get(), std::make_unique<TForm1>(std::move(device))};
    window.form->show();
    if (!QTest::qWaitForWindowExposed(window.form.get()))
        window.form.reset();
    return window;
}
