#include "CloseKey.h"

#include "Xcb.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

void closeOnAltF4WithoutWindowManager(QWidget* window) {
    auto* key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), window);
    // Asked at each press: a window manager may start or go while the program runs.
    QObject::connect(key, &QShortcut::activated, window, [window] {
        xcb_connection_t* x = qtXConnection();
        if (x && !windowManagerRuns(x, xcb_setup_roots_iterator(xcb_get_setup(x)).data->root))
            window->close();
    });
}
