#include "AppIcon.h"
#include "Application.h"
#include "BoundaryMediaHost.h"
#include "MpvDevice.h"
#include "SessionBusEnvironment.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WaylandShmOnly.h"
#include "ZeroExit.h"

#include <QApplication>
#include <memory>

int main(int argc, char* argv[]) {
    useOnlyARunningSessionBus();
    useShmOnlyOnWayland();
    // The program reads no command line, Qt's own options included (-title, -reverse, -style,
    // -platform...): the application gets the program's name alone, also when started
    // without one.
    char unnamed[] = "orvane";
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : unnamed, nullptr};
    QApplication app(qtArgc, qtArgv);
    // Until main returns, the display going away ends the program with 0 too.
    const ZeroExitGuard zeroExit;
    MpvDevice::prepareProcess();
    TApplication application(app);
    app.setWindowIcon(appIcon());
    // Lets the desktop match the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.orvane.Orvane"));

    TForm1 Form1(std::make_unique<MpvDevice>(boundaryMediaHost()));
    // Owned by the main window, so it has no taskbar entry of its own.
    TForm2 Form2(&Form1);
    Form1.setAboutWindow(&Form2);

    Form1.show();
    app.exec();
    // Form2 goes before Form1, which closes the media device it still has open.
    return 0;
}
