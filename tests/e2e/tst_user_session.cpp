// The built program, started and driven from outside as a user would: through its windows,
// the keyboard and the close requests of a window manager, on a private X server.
#include "DesignedSize.h"
#include "Pixels.h"
#include "VideoFixtures.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

Q_DECLARE_METATYPE(VideoFixtures::Format)

namespace {

constexpr int kWindowTimeoutMs = 10000;
const QString kMainTitle = QStringLiteral("Orvane");

} // namespace

class UserSessionTest : public QObject {
    Q_OBJECT
public:
    UserSessionTest(QString program, QPoint expectedPlace)
        : program_(std::move(program))
        , expectedPlace_(expectedPlace) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensCentredAtItsDesignedSize();
    void qtsOwnOptionsChangeNothing_data();
    void qtsOwnOptionsChangeNothing();
    void menuLettersOpenTheFileDialogs_data();
    void menuLettersOpenTheFileDialogs();
    void closingTheAboutWindowKeepsTheProgramRunning();
    void altF4ClosesTheWindowWithTheKeyboard();
    void menuLettersWorkAfterAModalWindow_data();
    void menuLettersWorkAfterAModalWindow();
    void keyboardComesBackAfterEachModalWindow_data();
    void keyboardComesBackAfterEachModalWindow();
    void closingTheMainWindowEndsTheProgram_data();
    void closingTheMainWindowEndsTheProgram();
    void leavesNoProcessOrFileBehindWithoutASessionBus();
    void talksToTheSessionBusThatRuns();
    void closingWhileAVideoPlaysEndsTheProgram_data();
    void closingWhileAVideoPlaysEndsTheProgram();
    void playsAVideoAndFlashesThePicture();
    void closingWhileAnOpenWaitsEndsTheProgramAfterItsBox();
    void losingTheDisplayEndsTheProgramWithZero_data();
    void losingTheDisplayEndsTheProgramWithZero();

private:
    void start(const QStringList& arguments);
    std::optional<XServer::Window> waitForWindow(const QString& title);
    // A window of the program's own, framed (not a menu), other than the main window.
    std::optional<XServer::Window> otherWindow() const;
    bool focusOn(std::uint32_t id);
    bool chooseFromMenu(const QString& menuKey, const QString& itemKey);
    // The file typed into the dialog that the menu's item opens, and the dialog closed.
    bool chooseFile(const QString& itemKey, const QString& path);
    bool menuOpensOnItsLetter(const QString& menuKey, int timeoutMs = kWindowTimeoutMs);
    // The menu's letter pressed on the window that has the keyboard, without moving it first.
    bool menuOpensOnItsLetterWhereTheKeyboardIs(const QString& menuKey,
                                                int timeoutMs = kWindowTimeoutMs);
    bool popupShown() const;
    // The main window has the X input focus, and is the active one where a window manager runs.
    bool mainHasTheKeyboard();
    // The window over the main one once it has taken the keyboard.
    std::optional<XServer::Window> windowWithTheKeyboard();
    bool endsWithExitCodeZero();

    const QString program_;
    const QPoint expectedPlace_;
    XServer server_;
    QTemporaryDir runtimeDir_;
    QTemporaryDir home_;
    QProcess process_;
    XServer::Window main_;
};

void UserSessionTest::initTestCase() {
    QVERIFY2(server_.connected(), "no X server on $DISPLAY");
    QProcess probe;
    probe.start(QStringLiteral("xdotool"), {QStringLiteral("version")});
    QVERIFY2(probe.waitForFinished(10000) && probe.exitCode() == 0,
             "the xdotool command is needed to type keys");
}

void UserSessionTest::init() {
    start({});
}

void UserSessionTest::start(const QStringList& arguments) {
    QVERIFY(runtimeDir_.isValid());
    QVERIFY(home_.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A session has one; without it Qt warns on every start.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    // Its own home, so that what the program leaves there and the processes that carry it in
    // their environment are known to be its own.
    environment.insert(QStringLiteral("HOME"), home_.path());
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(program_, arguments);
    QVERIFY2(process_.waitForStarted(), qPrintable(process_.errorString()));
    const std::optional<XServer::Window> window = waitForWindow(kMainTitle);
    QVERIFY2(window, "the main window did not appear");
    main_ = *window;
}

void UserSessionTest::cleanup() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

std::optional<XServer::Window> UserSessionTest::waitForWindow(const QString& title) {
    std::optional<XServer::Window> found;
    if (!QTest::qWaitFor([&] { return (found = server_.windowTitled(title)).has_value(); },
                         kWindowTimeoutMs))
        return std::nullopt;
    return found;
}

std::optional<XServer::Window> UserSessionTest::otherWindow() const {
    return server_.windowOtherThan(main_.id);
}

bool UserSessionTest::focusOn(std::uint32_t id) {
    return server_.focusAndWait(id, kWindowTimeoutMs);
}

bool UserSessionTest::chooseFromMenu(const QString& menuKey, const QString& itemKey) {
    if (!focusOn(main_.id) || !pressKeys({QStringLiteral("alt+") + menuKey}))
        return false;
    // The item's letter is pressed once the menu is on the screen, as a user sees it first.
    return QTest::qWaitFor([&] { return popupShown(); }, kWindowTimeoutMs) && pressKeys({itemKey});
}

bool UserSessionTest::chooseFile(const QString& itemKey, const QString& path) {
    std::optional<XServer::Window> dialog;
    return chooseFromMenu(QStringLiteral("f"), itemKey) &&
           QTest::qWaitFor([&] { return (dialog = otherWindow()).has_value(); },
                           kWindowTimeoutMs) &&
           focusOn(dialog->id) && typeText(path) && pressKeys({QStringLiteral("Return")}) &&
           QTest::qWaitFor([&] { return !otherWindow(); }, kWindowTimeoutMs);
}

bool UserSessionTest::popupShown() const {
    const QList<XServer::Window> windows = server_.windows();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [](const XServer::Window& w) { return w.popup; });
}

bool UserSessionTest::menuOpensOnItsLetter(const QString& menuKey, int timeoutMs) {
    return focusOn(main_.id) && menuOpensOnItsLetterWhereTheKeyboardIs(menuKey, timeoutMs);
}

bool UserSessionTest::menuOpensOnItsLetterWhereTheKeyboardIs(const QString& menuKey,
                                                             int timeoutMs) {
    if (!pressKeys({QStringLiteral("alt+") + menuKey}))
        return false;
    if (!QTest::qWaitFor([&] { return popupShown(); }, timeoutMs))
        return false;
    // The next check starts from a closed menu.
    return pressKeys({QStringLiteral("Escape")}) &&
           QTest::qWaitFor([&] { return !popupShown(); }, kWindowTimeoutMs);
}

bool UserSessionTest::mainHasTheKeyboard() {
    return QTest::qWaitFor(
        [&] {
            return server_.focusedWindow() == main_.id &&
                   (!server_.managed() || server_.activeWindow() == main_.id);
        },
        kWindowTimeoutMs);
}

std::optional<XServer::Window> UserSessionTest::windowWithTheKeyboard() {
    std::optional<XServer::Window> window;
    if (!QTest::qWaitFor(
            [&] {
                window = otherWindow();
                return window && server_.focusedWindow() == window->id;
            },
            kWindowTimeoutMs))
        return std::nullopt;
    return window;
}

bool UserSessionTest::endsWithExitCodeZero() {
    if (!process_.waitForFinished(kWindowTimeoutMs)) {
        qWarning("the program is still running");
        return false;
    }
    if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
        qWarning("the program ended with status %d, exit code %d", int(process_.exitStatus()),
                 process_.exitCode());
        return false;
    }
    return true;
}

void UserSessionTest::opensCentredAtItsDesignedSize() {
    // A window manager that tells the frame only once the window is mapped (fluxbox, fvwm)
    // sees the window placed once more.
    const QRect designed(expectedPlace_, DesignedOuterSize);
    QRect outer = main_.geometry;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     if (const std::optional<XServer::Window> window = server_.window(main_.id))
                         outer = window->geometry;
                     return outer == designed;
                 },
                 kWindowTimeoutMs),
             qPrintable(QStringLiteral("the window stands at %1,%2 %3x%4")
                            .arg(outer.x())
                            .arg(outer.y())
                            .arg(outer.width())
                            .arg(outer.height())));
}

void UserSessionTest::qtsOwnOptionsChangeNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("caption") << QStringList{"-title", "Hello"};
    QTest::newRow("mirrored layout") << QStringList{"-reverse"};
    QTest::newRow("size and place") << QStringList{"-geometry", "300x200+5+5"};
    QTest::newRow("another platform") << QStringList{"-platform", "offscreen"};
    QTest::newRow("all at once") << QStringList{"-title",      "Hello",  "-reverse", "-geometry",
                                                "300x200+5+5", "-style", "windows"};
}

void UserSessionTest::qtsOwnOptionsChangeNothing() {
    QFETCH(QStringList, arguments);
    cleanup();
    start(arguments);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(main_.title, kMainTitle);
    QCOMPARE(main_.geometry.size(), DesignedOuterSize);
    QCOMPARE(main_.geometry.topLeft(), expectedPlace_);
    // The menu bar reads from the left: the File menu opens at the window's left edge.
    QVERIFY(focusOn(main_.id));
    QVERIFY(pressKeys({QStringLiteral("alt+f")}));
    std::optional<XServer::Window> menu;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QList<XServer::Window> windows = server_.windows();
            const auto popup = std::find_if(windows.cbegin(), windows.cend(),
                                            [](const XServer::Window& w) { return w.popup; });
            if (popup != windows.cend())
                menu = *popup;
            return menu.has_value();
        },
        kWindowTimeoutMs));
    QVERIFY2(menu->geometry.left() - main_.geometry.left() < 50,
             qPrintable(QStringLiteral("the File menu opened at x %1").arg(menu->geometry.left())));
    QVERIFY(pressKeys({QStringLiteral("Escape")}));
}

void UserSessionTest::menuLettersOpenTheFileDialogs_data() {
    QTest::addColumn<QString>("item");
    QTest::newRow("File, Open video file") << "o";
    QTest::newRow("File, Open 25 image") << "p";
}

void UserSessionTest::menuLettersOpenTheFileDialogs() {
    QFETCH(QString, item);
    QVERIFY(!otherWindow());
    QVERIFY(chooseFromMenu(QStringLiteral("f"), item));
    std::optional<XServer::Window> dialog;
    QVERIFY2(
        QTest::qWaitFor([&] { return (dialog = otherWindow()).has_value(); }, kWindowTimeoutMs),
        "no dialog appeared");
    QVERIFY(focusOn(dialog->id));
    QVERIFY(pressKeys({QStringLiteral("Escape")}));
    QVERIFY2(QTest::qWaitFor([&] { return !server_.window(dialog->id); }, kWindowTimeoutMs),
             "Escape did not close the dialog");
    QCOMPARE(process_.state(), QProcess::Running);
    QVERIFY(server_.windowTitled(kMainTitle));
}

void UserSessionTest::closingTheAboutWindowKeepsTheProgramRunning() {
    QVERIFY(chooseFromMenu(QStringLiteral("h"), QStringLiteral("a")));
    std::optional<XServer::Window> about = waitForWindow(QStringLiteral("About"));
    QVERIFY2(about, "the About window did not appear");
    const QPoint place = about->geometry.topLeft();
    server_.requestClose(about->id);
    QVERIFY2(QTest::qWaitFor([&] { return !server_.window(about->id); }, kWindowTimeoutMs),
             "the About window did not close");

    // The program lives on and answers: the same window comes back where it was.
    QCOMPARE(process_.state(), QProcess::Running);
    QVERIFY(server_.windowTitled(kMainTitle));
    QVERIFY(chooseFromMenu(QStringLiteral("h"), QStringLiteral("a")));
    about = waitForWindow(QStringLiteral("About"));
    QVERIFY2(about, "the About window did not appear again");
    QCOMPARE(about->geometry.topLeft(), place);
    server_.requestClose(about->id);
    QVERIFY(QTest::qWaitFor([&] { return !server_.window(about->id); }, kWindowTimeoutMs));
    QCOMPARE(process_.state(), QProcess::Running);
}

void UserSessionTest::menuLettersWorkAfterAModalWindow_data() {
    QTest::addColumn<QString>("menuKey");
    QTest::addColumn<QString>("itemKey");
    // A file name typed into the dialog; an error box follows when it names no file.
    QTest::addColumn<QString>("typed");
    QTest::newRow("About window") << "h"
                                  << "a"
                                  << "";
    QTest::newRow("video file dialog") << "f"
                                       << "o"
                                       << "";
    QTest::newRow("picture file dialog") << "f"
                                         << "p"
                                         << "";
    QTest::newRow("error box") << "f"
                               << "o"
                               << "/nonexistent/clip.avi";
}

// The user presses a menu letter on the main window while the modal window is up: it does
// nothing then, and the letters must work again once the modal window is gone.
void UserSessionTest::menuLettersWorkAfterAModalWindow() {
    QFETCH(QString, menuKey);
    QFETCH(QString, itemKey);
    QFETCH(QString, typed);
    QVERIFY(chooseFromMenu(menuKey, itemKey));
    std::optional<XServer::Window> modal;
    QVERIFY2(QTest::qWaitFor([&] { return (modal = otherWindow()).has_value(); }, kWindowTimeoutMs),
             "no window appeared");
    if (!typed.isEmpty()) {
        QVERIFY(focusOn(modal->id));
        QVERIFY(typeText(typed));
        QVERIFY(pressKeys({QStringLiteral("Return")}));
        QVERIFY(QTest::qWaitFor([&] { return !server_.window(modal->id); }, kWindowTimeoutMs));
        QVERIFY2(
            QTest::qWaitFor([&] { return (modal = otherWindow()).has_value(); }, kWindowTimeoutMs),
            "no error box appeared");
    }
    for (const QString& key : {QStringLiteral("f"), QStringLiteral("h")}) {
        QVERIFY(focusOn(main_.id));
        QVERIFY(pressKeys({QStringLiteral("alt+") + key}));
    }
    server_.requestClose(modal->id);
    QVERIFY2(QTest::qWaitFor([&] { return !otherWindow(); }, kWindowTimeoutMs),
             "the modal window did not close");

    // Once the window has gone the program gives the keyboard back: the X focus stayed on the
    // blocked main window, so it is moved away and back for Qt to hear of it, and a key pressed
    // at that moment goes to no window. The first letter is pressed again once if no menu came
    // within a few seconds; a menu that never opens fails.
    const bool fileMenu = menuOpensOnItsLetter(QStringLiteral("f"), 3000) ||
                          menuOpensOnItsLetter(QStringLiteral("f"));
    QVERIFY2(fileMenu, "Alt+F did not open the File menu");
    QVERIFY2(menuOpensOnItsLetter(QStringLiteral("h")), "Alt+H did not open the Help menu");
    QCOMPARE(process_.state(), QProcess::Running);
}

void UserSessionTest::keyboardComesBackAfterEachModalWindow_data() {
    QTest::addColumn<QString>("menuKey");
    QTest::addColumn<QString>("itemKey");
    // A file name typed into the dialog; an error box follows when it names no file.
    QTest::addColumn<QString>("typed");
    QTest::newRow("About window") << "h"
                                  << "a"
                                  << "";
    QTest::newRow("video file dialog") << "f"
                                       << "o"
                                       << "";
    QTest::newRow("picture file dialog") << "f"
                                         << "p"
                                         << "";
    QTest::newRow("error box") << "f"
                               << "o"
                               << "/nonexistent/clip.avi";
}

// Ten times over, the window over the main one is closed as a user closes it: the About window
// with the close box of its frame, a file dialog with Escape, the error box with Return. Each
// time the main window has the keyboard again without a click: it is the active window and its
// menu letters work. Nothing moves the focus but the program and the window manager.
void UserSessionTest::keyboardComesBackAfterEachModalWindow() {
    QFETCH(QString, menuKey);
    QFETCH(QString, itemKey);
    QFETCH(QString, typed);
    // Without a window manager nothing gives a new window the keyboard: a click would.
    if (!server_.managed())
        QVERIFY(focusOn(main_.id));
    for (int round = 1; round <= 10; ++round) {
        const QByteArray when = "round " + QByteArray::number(round) + ": ";
        QVERIFY2(mainHasTheKeyboard(), when + "the main window does not have the keyboard");
        QVERIFY2(menuOpensOnItsLetterWhereTheKeyboardIs(QStringLiteral("f")),
                 when + "Alt+F did not open the File menu");
        QVERIFY(pressKeys({QStringLiteral("alt+") + menuKey}));
        QVERIFY(QTest::qWaitFor([&] { return popupShown(); }, kWindowTimeoutMs));
        QVERIFY(pressKeys({itemKey}));
        std::optional<XServer::Window> modal = windowWithTheKeyboard();
        QVERIFY2(modal, when + "no window took the keyboard");
        if (!typed.isEmpty()) {
            // The dialog shows the name chosen last: the typed one replaces it.
            QVERIFY(pressKeys({QStringLiteral("ctrl+a")}));
            QVERIFY(typeText(typed));
            QVERIFY(pressKeys({QStringLiteral("Return")}));
            QVERIFY(QTest::qWaitFor([&] { return !server_.window(modal->id); }, kWindowTimeoutMs));
            modal = windowWithTheKeyboard();
            QVERIFY2(modal, when + "no error box took the keyboard");
            QVERIFY(pressKeys({QStringLiteral("Return")}));
        } else if (menuKey == QLatin1String("h")) {
            // Without a window manager, no close box: the request it would send.
            if (server_.managed()) {
                const std::optional<QPoint> closeBox = server_.closeBox(modal->id);
                QVERIFY2(closeBox, "the About window's frame has no close box");
                QVERIFY(clickAt(*closeBox));
            } else {
                server_.requestClose(modal->id);
            }
        } else {
            QVERIFY(pressKeys({QStringLiteral("Escape")}));
        }
        QVERIFY2(QTest::qWaitFor([&] { return !otherWindow(); }, kWindowTimeoutMs),
                 when + "the window over the main one did not close");
    }
    QVERIFY2(mainHasTheKeyboard(), "the main window does not have the keyboard at the end");
    QVERIFY2(menuOpensOnItsLetterWhereTheKeyboardIs(QStringLiteral("f")),
             "Alt+F did not open the File menu at the end");
    QCOMPARE(process_.state(), QProcess::Running);
}

void UserSessionTest::closingTheMainWindowEndsTheProgram_data() {
    QTest::addColumn<QString>("key");
    // The slider holds the focus at start; three Tabs pass Play and Pause to Close.
    QTest::newRow("Close button, Space") << "space";
    QTest::newRow("Close button, Return") << "Return";
    // Empty: the close box or Alt+F4, as the window manager reports them.
    QTest::newRow("close request of the frame") << "";
}

void UserSessionTest::closingTheMainWindowEndsTheProgram() {
    QFETCH(QString, key);
    if (key.isEmpty()) {
        server_.requestClose(main_.id);
    } else {
        QVERIFY(focusOn(main_.id));
        QVERIFY(pressKeys({"Tab", "Tab", "Tab", key}));
    }
    QVERIFY(endsWithExitCodeZero());
}

// The D-Bus daemons started for the program: they carry its home in their environment.
static QStringList busDaemonsOfHome(const QString& home) {
    QStringList found;
    const QByteArray mark = "HOME=" + QFile::encodeName(home);
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if ((name == "dbus-launch" || name == "dbus-daemon") &&
            environ.readAll().split('\0').contains(mark))
            found.append(pid + QLatin1Char(' ') + QString::fromLocal8Bit(name));
    }
    return found;
}

void UserSessionTest::leavesNoProcessOrFileBehindWithoutASessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("run without a session bus (DBUS_SESSION_BUS_ADDRESS set)");
    // A window of its own opened and closed, then the program ended: the bus is asked for
    // at start.
    QVERIFY(chooseFromMenu(QStringLiteral("h"), QStringLiteral("a")));
    const std::optional<XServer::Window> about = waitForWindow(QStringLiteral("About"));
    QVERIFY(about);
    server_.requestClose(about->id);
    QVERIFY(QTest::qWaitFor([&] { return !server_.window(about->id); }, kWindowTimeoutMs));
    server_.requestClose(main_.id);
    QVERIFY(endsWithExitCodeZero());

    const QStringList daemons = busDaemonsOfHome(home_.path());
    // Ended here, so that a failing run leaves none behind either.
    for (const QString& pid : daemons)
        ::kill(pid.section(QLatin1Char(' '), 0, 0).toInt(), SIGTERM);
    QVERIFY2(daemons.isEmpty(), qPrintable(daemons.join(QStringLiteral(", "))));
    QVERIFY2(!QFileInfo::exists(home_.filePath(QStringLiteral(".dbus"))),
             "the program made ~/.dbus");
}

void UserSessionTest::talksToTheSessionBusThatRuns() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("run with a session bus (dbus-run-session)");
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QVERIFY2(bus, "the test reaches no session bus");
    const auto programIsOnTheBus = [&] {
        const QStringList names = bus->registeredServiceNames().value();
        return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) {
            return bus->servicePid(name).value() == process_.processId();
        });
    };
    QVERIFY2(QTest::qWaitFor(programIsOnTheBus, kWindowTimeoutMs),
             "the program did not connect to the session bus");
    server_.requestClose(main_.id);
    QVERIFY(endsWithExitCodeZero());
}

void UserSessionTest::closingWhileAVideoPlaysEndsTheProgram_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<VideoFixtures::Format>("format");
    QTest::newRow("video") << "clip.avi" << VideoFixtures::Format::AviMjpeg;
    // Sound goes to the default output, as in a user's session; on a machine without a sound
    // device the engine probes every output before it falls back to none.
    QTest::newRow("sound") << "tone.wav" << VideoFixtures::Format::Wav;
}

void UserSessionTest::closingWhileAVideoPlaysEndsTheProgram() {
    QFETCH(QString, name);
    QFETCH(VideoFixtures::Format, format);
    REQUIRE_FFMPEG();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString video = VideoFixtures::makeVideo(dir.path(), name, format, QSize(160, 120), 3.0,
                                                   25, {QColor(255, 0, 0), QColor(0, 0, 255)});
    QVERIFY(!video.isEmpty());

    QVERIFY(chooseFromMenu(QStringLiteral("f"), QStringLiteral("o")));
    std::optional<XServer::Window> dialog;
    QVERIFY(
        QTest::qWaitFor([&] { return (dialog = otherWindow()).has_value(); }, kWindowTimeoutMs));
    QVERIFY(focusOn(dialog->id));
    QVERIFY(typeText(video));
    QVERIFY(pressKeys({QStringLiteral("Return")}));
    QVERIFY2(waitForWindow(kMainTitle + QStringLiteral("  ") + video),
             "the caption does not show the opened video");

    server_.requestClose(main_.id);
    QVERIFY(endsWithExitCodeZero());
}

// Alt+F4 closes the About window, and then the main window, also where no window manager
// runs to give them a frame and a close box.
void UserSessionTest::altF4ClosesTheWindowWithTheKeyboard() {
    for (int round = 0; round < 10; ++round) {
        QVERIFY(chooseFromMenu(QStringLiteral("h"), QStringLiteral("a")));
        const std::optional<XServer::Window> about = windowWithTheKeyboard();
        QVERIFY2(about && about->title == QStringLiteral("About"),
                 "the About window did not take the keyboard");
        QVERIFY(pressKeys({QStringLiteral("alt+F4")}));
        QVERIFY2(QTest::qWaitFor([&] { return !server_.window(about->id); }, kWindowTimeoutMs),
                 qPrintable(QStringLiteral("Alt+F4 did not close the About window in round %1")
                                .arg(round + 1)));
        QVERIFY(mainHasTheKeyboard());
    }
    QVERIFY(pressKeys({QStringLiteral("alt+F4")}));
    QVERIFY(endsWithExitCodeZero());
}

// The whole road as a user takes it: the video chosen plays over the panel, and the picture
// chosen after it flashes over the video about once a second. Run also on X servers that lack
// an optional extension each, as Xwayland lacks the screen saver's.
void UserSessionTest::playsAVideoAndFlashesThePicture() {
    REQUIRE_FFMPEG();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QColor red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0);
    const QString video = VideoFixtures::makeVideo(dir.path(), QStringLiteral("clip.avi"),
                                                   VideoFixtures::Format::AviMjpeg, QSize(160, 120),
                                                   8.0, 25, {red, blue});
    QVERIFY(!video.isEmpty());
    const QString picture = writePicture(dir.filePath(QStringLiteral("flash.bmp")), green);
    QVERIFY(!picture.isEmpty());

    QVERIFY(chooseFile(QStringLiteral("o"), video));
    QVERIFY2(waitForWindow(kMainTitle + QStringLiteral("  ") + video),
             "the caption does not show the opened video");
    QVERIFY(chooseFile(QStringLiteral("p"), picture));
    // The middle of the main window is inside the panel, with or without a frame around it.
    const std::optional<XServer::Window> window = server_.window(main_.id);
    QVERIFY(window);
    const QPoint middle = window->geometry.center();
    const auto seen = [&](const QColor& colour) {
        return nearColour(QColor::fromRgb(server_.pixel(middle)), colour);
    };
    // Red turns blue halfway: the video plays. The picture comes at the 25th tick of its timer,
    // and a video frame covers it again.
    QVERIFY2(QTest::qWaitFor([&] { return seen(green); }, kWindowTimeoutMs),
             "the picture never showed over the video");
    QVERIFY2(QTest::qWaitFor([&] { return !seen(green); }, kWindowTimeoutMs),
             "the picture stayed over the playing video");
    QVERIFY2(QTest::qWaitFor([&] { return seen(blue); }, kWindowTimeoutMs),
             "the video did not play on to its second colour");
    QVERIFY2(QTest::qWaitFor([&] { return seen(green); }, kWindowTimeoutMs),
             "the picture did not flash again");
    server_.requestClose(main_.id);
    QVERIFY(endsWithExitCodeZero());
}

// The open holds the window for as long as the file does not answer; a close asked for
// meanwhile is carried out once the open has failed and its box is closed.
void UserSessionTest::closingWhileAnOpenWaitsEndsTheProgramAfterItsBox() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("nobody-writes.avi"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QVERIFY(chooseFromMenu(QStringLiteral("f"), QStringLiteral("o")));
    std::optional<XServer::Window> dialog;
    QVERIFY(
        QTest::qWaitFor([&] { return (dialog = otherWindow()).has_value(); }, kWindowTimeoutMs));
    QVERIFY(focusOn(dialog->id));
    QVERIFY(typeText(fifo));
    QVERIFY(pressKeys({QStringLiteral("Return")}));
    QVERIFY(QTest::qWaitFor([&] { return !otherWindow().has_value(); }, kWindowTimeoutMs));
    QTest::qWait(500);
    server_.requestClose(main_.id);

    std::optional<XServer::Window> box;
    QVERIFY2(QTest::qWaitFor([&] { return (box = otherWindow()).has_value(); }, kWindowTimeoutMs),
             "no error box for the open that did not end");
    QCOMPARE(process_.state(), QProcess::Running);
    QVERIFY(focusOn(box->id));
    QVERIFY(pressKeys({QStringLiteral("Return")}));
    QVERIFY(endsWithExitCodeZero());
}

void UserSessionTest::losingTheDisplayEndsTheProgramWithZero_data() {
    QTest::addColumn<bool>("playing");
    QTest::newRow("idle") << false;
    // The window then draws many frames, each a write to the server that is gone.
    QTest::newRow("while a video plays") << true;
}

// The display going away (its X server killed) ends the program with 0 like every other end.
// On a server of its own, which the test kills.
void UserSessionTest::losingTheDisplayEndsTheProgramWithZero() {
    QFETCH(bool, playing);
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    QVERIFY2(xvfb.waitForStarted(), qPrintable(xvfb.errorString()));
    QVERIFY(QTest::qWaitFor([&] { return xvfb.canReadLine(); }, kWindowTimeoutMs));
    const QByteArray display = ':' + xvfb.readLine().trimmed();
    XServer server(display);
    QVERIFY(server.connected());

    QProcess program;
    QProcessEnvironment environment = process_.processEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(program_, {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    std::optional<XServer::Window> window;
    QVERIFY(QTest::qWaitFor([&] { return (window = server.windowTitled(kMainTitle)).has_value(); },
                            kWindowTimeoutMs));

    if (playing) {
        REQUIRE_FFMPEG();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString video =
            VideoFixtures::makeVideo(dir.path(), "clip.avi", VideoFixtures::Format::AviMjpeg,
                                     QSize(640, 360), 20.0, 25, {Qt::red});
        QVERIFY(!video.isEmpty());
        // The keys go to the test's own server unless told otherwise.
        const QByteArray ownDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", display);
        const auto restore = qScopeGuard([&] { qputenv("DISPLAY", ownDisplay); });
        const auto focusOnWindow = [&](std::uint32_t id) {
            server.focus(id);
            return QTest::qWaitFor([&] { return server.focusedWindow() == id; }, kWindowTimeoutMs);
        };
        QVERIFY(focusOnWindow(window->id));
        QVERIFY(pressKeys({QStringLiteral("alt+f")}));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<XServer::Window> windows = server.windows();
                return std::any_of(windows.cbegin(), windows.cend(),
                                   [](const XServer::Window& w) { return w.popup; });
            },
            kWindowTimeoutMs));
        QVERIFY(pressKeys({QStringLiteral("o")}));
        std::optional<XServer::Window> dialog;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<XServer::Window> windows = server.windows();
                for (const XServer::Window& w : windows) {
                    if (!w.popup && w.id != window->id)
                        dialog = w;
                }
                return dialog.has_value();
            },
            kWindowTimeoutMs));
        QVERIFY(focusOnWindow(dialog->id));
        QVERIFY(typeText(video));
        QVERIFY(pressKeys({QStringLiteral("Return")}));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return server.windowTitled(kMainTitle + "  " + video).has_value(); },
                     kWindowTimeoutMs),
                 "the video did not open");
    }

    // At once, as when the server crashes.
    xvfb.kill();
    QVERIFY2(program.waitForFinished(kWindowTimeoutMs), "the program is still running");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(xvfb.waitForFinished(kWindowTimeoutMs));
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PROGRAM LEFT TOP [test options]\n", argv[0]);
        return 2;
    }
    // The expected place is given by the caller, who knows the screen it started.
    UserSessionTest test(QString::fromLocal8Bit(argv[1]),
                         QPoint(std::atoi(argv[2]), std::atoi(argv[3])));
    QStringList arguments = app.arguments();
    arguments.remove(1, 3);
    return QTest::qExec(&test, arguments);
}

#include "tst_user_session.moc"
