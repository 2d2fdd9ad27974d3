#include "PlayerWindow.h"

#include <QTest>

PlayerWindow showPlayerWindow() {
    MpvDeviceOptions options;
    options.nullAudio = true;
    auto device = std::make_unique<MpvDevice>(options);
    PlayerWindow window{device.get(), std::make_unique<TForm1>(std::move(device))};
    window.form->show();
    if (!QTest::qWaitForWindowExposed(window.form.get()))
        window.form.reset();
    return window;
}
