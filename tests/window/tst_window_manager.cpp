// The main window as the window manager of the display frames it (openbox, or none; on Wayland
// Qt draws the frame): its outer size and place at the first showing, the first layout against
// a resize to the same size, and on X the focus coming back after each window opened over it.
#include "Application.h"
#include "DialogDriver.h"
#include "ErrorBoxWatcher.h"
#include "MpvDevice.h"
#include "TBitBtn.h"
#include "TScrollBar.h"
#include "Unit1.h"
#include "Unit2.h"
#include "VideoPanel.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

constexpr int kWaitMs = 5000;
// The designed outer size, centred on the 1024 x 768 screen the test runs on.
const QRect kDesignedOuter(163, 92, 697, 583);

template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <class T> Reply<T> reply(T* raw) {
    return Reply<T>(raw, &std::free);
}

xcb_connection_t* x() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The window's outermost ancestor below the root: the window manager's frame, or the window
// itself where none frames it. As the X server has it, not as Qt believes.
QRect outerOnTheServer(const QWidget* window) {
    auto id = xcb_window_t(window->winId());
    while (true) {
        auto tree = reply(xcb_query_tree_reply(x(), xcb_query_tree(x(), id), nullptr));
        if (!tree)
            return {};
        if (tree->parent == tree->root)
            break;
        id = tree->parent;
    }
    auto geometry = reply(xcb_get_geometry_reply(x(), xcb_get_geometry(x(), id), nullptr));
    if (!geometry)
        return {};
    const int border = 2 * geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border);
}

// The X input focus is in the window or one of its children.
bool hasTheXFocus(const QWidget* window) {
    auto focus = reply(xcb_get_input_focus_reply(x(), xcb_get_input_focus(x()), nullptr));
    if (!focus)
        return false;
    for (xcb_window_t id = focus->focus; id != XCB_NONE;) {
        if (id == xcb_window_t(window->winId()))
            return true;
        auto tree = reply(xcb_query_tree_reply(x(), xcb_query_tree(x(), id), nullptr));
        if (!tree || tree->parent == tree->root)
            return false;
        id = tree->parent;
    }
    return false;
}

struct Layout {
    QRect panel, slider, play, pause, close;
    bool operator==(const Layout&) const = default;
};

Layout layoutOf(const TForm1& form) {
    return {form.Panel1->geometry(), form.ScrollBar1->geometry(), form.BitBtn1->geometry(),
            form.BitBtn3->geometry(), form.BitBtn2->geometry()};
}

char* toString(const Layout& layout) {
    const auto text = [](QRect r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    return qstrdup(qPrintable(QStringLiteral("panel %1, slider %2, Play %3, Pause %4, Close %5")
                                  .arg(text(layout.panel), text(layout.slider), text(layout.play),
                                       text(layout.pause), text(layout.close))));
}

MpvDevice::Options testOptions() {
    MpvDevice::Options options;
    options.nullAudio = true;
    return options;
}

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstShowingHasTheDesignedOuterSizeAndPlace();
    void firstLayoutIsTheOneAResizeGives();
    void focusComesBackAfterAWindowOverIt_data();
    void focusComesBackAfterAWindowOverIt();

private:
    // On Wayland a client has no place of its own, and the frame is the one Qt draws.
    bool settledAt(QRect outer) {
        return QTest::qWaitFor(
            [&] {
                return (!x() || outerOnTheServer(form_.get()) == outer) &&
                       form_->frameGeometry().size() == outer.size();
            },
            kWaitMs);
    }

    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TForm2> about_;
};

void WindowManagerTest::init() {
    form_ = std::make_unique<TForm1>(std::make_unique<MpvDevice>(testOptions()));
    about_ = std::make_unique<TForm2>(form_.get());
    form_->setAboutWindow(about_.get());
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void WindowManagerTest::cleanup() {
    about_.reset();
    form_.reset();
}

void WindowManagerTest::firstShowingHasTheDesignedOuterSizeAndPlace() {
    const QRect outer = x() ? outerOnTheServer(form_.get()) : form_->frameGeometry();
    QVERIFY2(settledAt(kDesignedOuter),
             qPrintable(QStringLiteral("the window stands at %1,%2 %3x%4")
                            .arg(outer.x())
                            .arg(outer.y())
                            .arg(outer.width())
                            .arg(outer.height())));
    if (x())
        QCOMPARE(form_->frameGeometry(), kDesignedOuter);
}

void WindowManagerTest::firstLayoutIsTheOneAResizeGives() {
    QVERIFY(settledAt(kDesignedOuter));
    const Layout first = layoutOf(*form_);
    const QSize client = form_->size();
    // One pixel taller and back, as a user dragging the edge would.
    form_->resize(client + QSize(0, 1));
    QVERIFY(settledAt(kDesignedOuter.adjusted(0, 0, 0, 1)));
    form_->resize(client);
    QVERIFY(settledAt(kDesignedOuter));
    QCOMPARE(layoutOf(*form_), first);
}

void WindowManagerTest::focusComesBackAfterAWindowOverIt_data() {
    QTest::addColumn<QString>("over");
    QTest::newRow("file dialog") << "dialog";
    QTest::newRow("About window") << "about";
    QTest::newRow("error box") << "error";
}

void WindowManagerTest::focusComesBackAfterAWindowOverIt() {
    QFETCH(QString, over);
    form_->activateWindow();
    QVERIFY(QTest::qWaitFor([&] { return hasTheXFocus(form_.get()); }, kWaitMs));

    // Closes the window over the main one once it has taken the keyboard, as a user would.
    QString closed;
    QTimer user;
    user.setInterval(20);
    connect(&user, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !hasTheXFocus(modal))
            return;
        closed = modal->metaObject()->className();
        user.stop();
        modal->close();
    });
    user.start();
    QTemporaryDir dir;
    if (over == "dialog")
        form_->findChild<QAction*>("Openvideofile1")->trigger();
    else if (over == "about")
        form_->findChild<QAction*>("About2")->trigger();
    else
        acceptNextFileDialog(dir.filePath(QStringLiteral("missing.avi")));
    if (over == "error") {
        form_->findChild<QAction*>("Openvideofile1")->trigger();
        // The dialog answered, the error box comes and is closed by the user.
        QVERIFY(QTest::qWaitFor([&] { return !closed.isEmpty(); }, kWaitMs));
    }
    QCOMPARE(closed, over == "dialog" ? "QFileDialog" : over == "about" ? "TForm2" : "QMessageBox");
    QVERIFY2(QTest::qWaitFor([&] { return hasTheXFocus(form_.get()); }, kWaitMs),
             "the keyboard focus did not come back to the main window");
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == form_.get(); }, kWaitMs));
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TApplication application(app);
    WindowManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_manager.moc"
