// The main window as the window manager of the display frames it (openbox and xfwm4 answer the
// frame request before mapping, fluxbox only after, fvwm is not asked; or none; on Wayland Qt
// draws the frame): its outer size and place at the first showing and after its frame changes,
// the first layout against a resize to the same size, the layout when maximised, and on X the
// focus coming back after each window opened over it.
#include "Application.h"
#include "BoundaryMediaHost.h"
#include "DesignedSize.h"
#include "DialogDriver.h"
#include "EngineOptions.h"
#include "ErrorBoxWatcher.h"
#include "MpvDevice.h"
#include "TBitBtn.h"
#include "TScrollBar.h"
#include "Unit1.h"
#include "Unit2.h"
#include "VideoFixtures.h"
#include "VideoPanel.h"
#include "WaylandShmOnly.h"
#include "Xcb.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

namespace {

constexpr int kWaitMs = 5000;
// The designed outer size, centred on the 1024 x 768 screen the test runs on.
const QRect kDesignedOuter(QPoint(163, 92), DesignedOuterSize);

xcb_connection_t* x() {
    return qtXConnection();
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

bool managed() {
    return windowManagerRuns(x(), xcb_setup_roots_iterator(xcb_get_setup(x())).data->root);
}

// The frame's extents as the window manager set them last; empty when it has set none.
std::vector<std::uint32_t> frameExtents(const QWidget* window) {
    return property32(x(), xcb_window_t(window->winId()), internAtom(x(), "_NET_FRAME_EXTENTS"),
                      XCB_ATOM_CARDINAL, 4);
}

QString standing(QRect outer) {
    return QStringLiteral("the window stands at %1,%2 %3x%4")
        .arg(outer.x())
        .arg(outer.y())
        .arg(outer.width())
        .arg(outer.height());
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

// The layout the main window's rule gives for an outer size: the panel, the slider and the
// buttons kept to the client's bottom and right edges, where the rest of it stays.
Layout byTheRule(const TForm1& form, QSize outer) {
    Layout layout = layoutOf(form);
    const int width = outer.width();
    const int height = outer.height();
    layout.panel.setSize(QSize(form.centralWidget()->width(), height - BelowThePanel));
    layout.slider.moveTop(height - 140);
    layout.slider.setWidth(width - 18);
    layout.close.moveTopLeft(QPoint(width - 90, height - 100));
    layout.play.moveTopLeft(QPoint(4, height - 100));
    layout.pause.moveTopLeft(QPoint(88, height - 100));
    return layout;
}

QString described(const Layout& layout) {
    const auto text = [](QRect r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    return QStringLiteral("panel %1, slider %2, Play %3, Pause %4, Close %5")
        .arg(text(layout.panel), text(layout.slider), text(layout.play), text(layout.pause),
             text(layout.close));
}

char* toString(const Layout& layout) {
    return qstrdup(qPrintable(described(layout)));
}

// The GL drivers mapped into this process, as /proc names their files: Mesa's (swrast, the DRI
// drivers, its EGL) and the LLVM they load for software GL.
QStringList glDriversMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString file = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        for (const char* driver : {"_dri.so", "/dri/", "swrast", "libLLVM", "libEGL_mesa"})
            if (line.contains('/') && file.contains(QLatin1String(driver)) && !found.contains(file))
                found << file;
    }
    return found;
}

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstShowingHasTheDesignedOuterSizeAndPlace();
    void firstLayoutIsTheOneAResizeGives();
    void aFrameChangedLaterKeepsTheDesignedOuterSize();
    void maximisedLayoutIsTheRulesForTheSizeItHasNow_data();
    void maximisedLayoutIsTheRulesForTheSizeItHasNow();
    void focusComesBackAfterAWindowOverIt_data();
    void focusComesBackAfterAWindowOverIt();
    void waylandFramesTheWindowWithoutAGlDriver();

private:
    // On Wayland a client has no place of its own, and the frame is the one Qt draws.
    // On X the size alone asked of the server, as a window manager's edge drag changes it: a
    // resize through Qt asks for the place too, which a window manager that learnt of the
    // frame late (fluxbox) may take for the client's.
    void resizeAsTheUserDoes(QSize client) {
        if (!x()) {
            form_->resize(client);
            return;
        }
        const std::uint32_t size[2] = {std::uint32_t(client.width()),
                                       std::uint32_t(client.height())};
        xcb_configure_window(x(), xcb_window_t(form_->winId()),
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_flush(x());
    }
    // Where the window stands, on the server and as Qt has it.
    QString now() {
        const QRect frame = form_->frameGeometry();
        return (x() ? standing(outerOnTheServer(form_.get())) : QString()) +
               QStringLiteral("; Qt has %1,%2 %3x%4")
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(frame.width())
                   .arg(frame.height());
    }
    bool settledAt(QRect outer) {
        return QTest::qWaitFor(
            [&] {
                // On X, Qt too has the place the server has: a resize made before Qt has
                // heard of a move would send the window back to where Qt thinks it is.
                return (!x() || (outerOnTheServer(form_.get()) == outer &&
                                 form_->frameGeometry() == outer)) &&
                       form_->frameGeometry().size() == outer.size();
            },
            kWaitMs);
    }

    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TForm2> about_;
};

void WindowManagerTest::init() {
    form_ = std::make_unique<TForm1>(
        std::make_unique<MpvDevice>(boundaryMediaHost(), testEngineOptions()));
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
    QVERIFY2(settledAt(kDesignedOuter), qPrintable(standing(outer)));
    if (x())
        QCOMPARE(form_->frameGeometry(), kDesignedOuter);
}

void WindowManagerTest::firstLayoutIsTheOneAResizeGives() {
    QVERIFY(settledAt(kDesignedOuter));
    const Layout first = layoutOf(*form_);
    const QSize client = form_->size();
    // One pixel taller and back, as a user dragging the edge would.
    resizeAsTheUserDoes(client + QSize(0, 1));
    QVERIFY2(settledAt(kDesignedOuter.adjusted(0, 0, 0, 1)), qPrintable(now()));
    resizeAsTheUserDoes(client);
    QVERIFY2(settledAt(kDesignedOuter), qPrintable(now()));
    QCOMPARE(layoutOf(*form_), first);
}

// The window manager takes the decorations away, as when told to by its menu or the program's
// hints: the frame changes once the window is shown, and the window keeps its designed outer
// size, where the window manager keeps it, laid out by the rule.
void WindowManagerTest::aFrameChangedLaterKeepsTheDesignedOuterSize() {
    if (!x() || !managed())
        QSKIP("only a window manager frames the window");
    QVERIFY(settledAt(kDesignedOuter));
    const std::vector<std::uint32_t> framed = frameExtents(form_.get());
    const xcb_atom_t hints = internAtom(x(), "_MOTIF_WM_HINTS");
    // flags: decorations given; decorations: none
    const std::uint32_t undecorated[5] = {2, 0, 0, 0, 0};
    xcb_change_property(x(), XCB_PROP_MODE_REPLACE, xcb_window_t(form_->winId()), hints, hints, 32,
                        5, undecorated);
    xcb_flush(x());
    if (!QTest::qWaitFor([&] { return frameExtents(form_.get()) != framed; }, kWaitMs))
        QSKIP("this window manager keeps its frame when the hints change (fvwm)");
    QRect outer;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     outer = outerOnTheServer(form_.get());
                     return outer.size() == kDesignedOuter.size() &&
                            form_->frameGeometry().size() == outer.size();
                 },
                 kWaitMs),
             qPrintable(standing(outer)));
    QCOMPARE(layoutOf(*form_), byTheRule(*form_, kDesignedOuter.size()));
}

void WindowManagerTest::maximisedLayoutIsTheRulesForTheSizeItHasNow_data() {
    // A new window each time: the frame before maximising and the one after race the resize.
    QTest::addColumn<int>("showing");
    for (int showing = 1; showing <= 8; ++showing)
        QTest::addRow("showing %d", showing) << showing;
}

void WindowManagerTest::maximisedLayoutIsTheRulesForTheSizeItHasNow() {
    if (!x() || !managed())
        QSKIP("only a window manager maximises the window");
    QVERIFY(settledAt(kDesignedOuter));
    form_->showMaximized();
    QVERIFY(QTest::qWaitFor(
        [&] {
            return form_->isMaximized() &&
                   outerOnTheServer(form_.get()).size() != kDesignedOuter.size();
        },
        kWaitMs));
    QSize outer;
    const bool ruled = QTest::qWaitFor(
        [&] {
            outer = outerOnTheServer(form_.get()).size();
            return layoutOf(*form_) == byTheRule(*form_, outer);
        },
        kWaitMs);
    QVERIFY2(ruled, qPrintable(QStringLiteral("maximised to %1x%2: %3; the rule: %4")
                                   .arg(outer.width())
                                   .arg(outer.height())
                                   .arg(described(layoutOf(*form_)),
                                        described(byTheRule(*form_, outer)))));
    // Back to the designed outer size, laid out as at the first showing; the place is the
    // window manager's to restore (fvwm's is a pixel lower).
    form_->showNormal();
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return !form_->isMaximized() &&
                            outerOnTheServer(form_.get()).size() == kDesignedOuter.size();
                 },
                 kWaitMs),
             qPrintable(standing(outerOnTheServer(form_.get()))));
    QVERIFY(QTest::qWaitFor(
        [&] { return layoutOf(*form_) == byTheRule(*form_, kDesignedOuter.size()); }, kWaitMs));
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

// On Wayland only the software path draws: no GL driver is loaded for it, while a video plays
// either, and Qt still draws the window's frame.
void WindowManagerTest::waylandFramesTheWindowWithoutAGlDriver() {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        QSKIP("Qt draws the frame only on Wayland");
    REQUIRE_FFMPEG();
    QVERIFY(settledAt(kDesignedOuter));
    const QMargins frame = form_->windowHandle()->frameMargins();
    QVERIFY2(frame.top() > 0 && frame.left() > 0,
             qPrintable(QStringLiteral("frame margins %1 %2 %3 %4")
                            .arg(frame.left())
                            .arg(frame.top())
                            .arg(frame.right())
                            .arg(frame.bottom())));
    QTemporaryDir dir;
    const QString clip =
        VideoFixtures::makeVideo(dir.path(), QStringLiteral("clip.mp4"),
                                 VideoFixtures::Format::Mp4H264, {320, 180}, 2, 25, {Qt::blue});
    QVERIFY(!clip.isEmpty());
    int frames = 0;
    connect(&form_->MediaPlayer1.device(), &MediaDevice::frameRendered, form_.get(),
            [&frames](bool newFrame) { frames += newFrame ? 1 : 0; });
    acceptNextFileDialog(clip);
    form_->findChild<QAction*>("Openvideofile1")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return frames >= 5; }, kWaitMs));
    QCOMPARE(form_->Panel1->topLayer(), VideoPanel::Layer::Video);
    const QStringList drivers = glDriversMapped();
    QVERIFY2(drivers.isEmpty(), qPrintable(drivers.join(QLatin1Char(' '))));
}

int main(int argc, char* argv[]) {
    // As the program starts.
    useShmOnlyOnWayland();
    QApplication app(argc, argv);
    TApplication application(app);
    WindowManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_manager.moc"
