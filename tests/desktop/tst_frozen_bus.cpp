// The built program on a private session bus whose daemon stops answering (SIGSTOP: a wedged
// or overloaded bus looks the same to its clients). The window shows in its usual time, the
// video plays and pauses, the program ends at once with 0; and once the bus answers again,
// the screen saver services hold nothing for the program: what it took it gave back, or the
// service let go when the program left the bus.
#include "InhibitStandIns.h"
#include "VideoFixtures.h"
#include "XScreen.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/types.h>

namespace {

// Bounds each wait for a window, for the focus and for the program's end, so a program that hangs
// gives -1 or false instead of stalling the run.
constexpr int kWindowTimeoutMs = 10000;
// How much later than with a running bus the window may show and the program end.
constexpr qint64 kLeewayMs = 1500;
// start() waits for this title alone; openTheVideo() waits for it followed by two spaces and the
// video's path.
const QString kMainTitle = QStringLiteral("Orvane");
// The whole log of a service after one inhibition and no release.
const QStringList kTaken{"take"};

} // namespace

// Runs the program as a child process and drives it through the X server with typed keys. The test
// functions share one bus daemon and one set of usual times, while each registers services of its
// own, so every log starts empty.
class FrozenBusTest : public QObject {
    Q_OBJECT
public:
    explicit FrozenBusTest(QString program)
        : program_(std::move(program)) {}

private slots:
    void initTestCase();
    void cleanup();

    void showsAndPlaysOnABusFrozenFromTheStart();
    void holdsOnceTheBusAnswersAgain();
    void endsAtOnceWhenTheBusFreezesWhilePlaying_data();
    void endsAtOnceWhenTheBusFreezesWhilePlaying();

private:
    void freeze();
    void thaw();
    // The time until the main window showed, or -1.
    qint64 start();
    // The time from the close request until the program ended with 0, or -1.
    qint64 closeAndWaitForTheEnd();
    bool openTheVideo();
    bool pressPause();
    std::optional<XServer::Window> otherWindow() const;
    bool focusOn(std::uint32_t id);
    bool saverHeldOff();
    bool saverComesOn();
    static bool logReads(const InhibitLog& log, const QStringList& expected);

    const QString program_;
    XServer server_;
    XScreen screen_;
    // Must be above 0 before it reaches kill(): a pid of 0 would signal this test's whole process
    // group.
    pid_t bus_ = 0;
    // Set only while the daemon is stopped by freeze(), so that cleanup() can call thaw() again
    // after a test that has already done so.
    bool frozen_ = false;
    // These two stand in for the user's runtime and home directories, so that the program neither
    // finds nor leaves anything in the real ones.
    QTemporaryDir runtimeDir_;
    QTemporaryDir home_;
    QTemporaryDir videoDir_;
    QString video_;
    QProcess process_;
    // The window the latest start() found; closing, focusing and telling the dialog apart all go
    // by its id.
    XServer::Window main_;
    // Whether Pause still has the keyboard focus from an earlier pressPause() on the same process.
    bool pauseFocused_ = false;
    // Measured once by initTestCase(). The frozen runs may take this long plus kLeewayMs: a usual
    // 400 ms allows 1900 ms.
    qint64 usualStartMs_ = 0;
    qint64 usualEndMs_ = 0;
};

// When a check fails here Qt Test runs none of the test functions, so they can rely on the tools,
// the video and the usual times being there.
void FrozenBusTest::initTestCase() {
    QVERIFY2(server_.connected() && screen_.connected(), "no X server on $DISPLAY");
    bus_ = qEnvironmentVariableIntValue("ORVANE_SESSION_BUS_PID");
    QVERIFY2(bus_ > 0, "run on a private session bus (tests/with-session-bus.sh)");
    QProcess probe;
    probe.start(QStringLiteral("xdotool"), {QStringLiteral("version")});
    QVERIFY2(probe.waitForFinished(10000) && probe.exitCode() == 0,
             "the xdotool command is needed to type keys");
    REQUIRE_FFMPEG();
    QVERIFY(runtimeDir_.isValid() && home_.isValid() && videoDir_.isValid());
    video_ = VideoFixtures::makeVideo(videoDir_.path(), "clip.avi", VideoFixtures::Format::AviMjpeg,
                                      QSize(160, 120), 60, 10, {Qt::red, Qt::blue});
    QVERIFY(!video_.isEmpty());

    // The usual times, measured here with the bus running and its services on it.
    InhibitServices services(InhibitServices::ScreenSaver | InhibitServices::Portal);
    QVERIFY(services.registered());
    usualStartMs_ = start();
    QVERIFY2(usualStartMs_ >= 0, "the main window did not appear");
    // No video is open in this run, so the later ends with a video playing have to fit a plain
    // close plus the leeway.
    usualEndMs_ = closeAndWaitForTheEnd();
    QVERIFY(usualEndMs_ >= 0);
    qInfo("with the bus running: window after %lld ms, end after %lld ms", usualStartMs_,
          usualEndMs_);
}

// Qt Test calls this after each test function, a failed one included. The daemon is set going
// first, since the next test has to register its services on it.
void FrozenBusTest::cleanup() {
    thaw();
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// SIGSTOP cannot be caught or ignored. The daemon's sockets stay open, so its clients see no
// error, only silence.
void FrozenBusTest::freeze() {
    QVERIFY(::kill(bus_, SIGSTOP) == 0);
    frozen_ = true;
}

void FrozenBusTest::thaw() {
    // A failed signal leaves the flag set, so a later call tries again.
    if (frozen_ && ::kill(bus_, SIGCONT) == 0)
        frozen_ = false;
}

qint64 FrozenBusTest::start() {
    // Starts from this test's own environment, so that the program gets the same display and
    // session bus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
    environment.insert(QStringLiteral("HOME"), home_.path());
    process_.setProcessEnvironment(environment);
    // The program's messages go straight to the test's output, with no pipe that someone has to
    // empty.
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    // Started before the process, so that launching it counts towards the time.
    clock.start();
    process_.start(program_, {});
    if (!process_.waitForStarted())
        return -1;
    std::optional<XServer::Window> window;
    // The lambda stores each lookup before testing it, so window holds the match once the wait
    // succeeds.
    if (!QTest::qWaitFor([&] { return (window = server_.windowTitled(kMainTitle)).has_value(); },
                         kWindowTimeoutMs))
        return -1;
    main_ = *window;
    // A new process starts with the focus elsewhere, so the next pressPause() has to tab to the
    // button again.
    pauseFocused_ = false;
    return clock.elapsed();
}

qint64 FrozenBusTest::closeAndWaitForTheEnd() {
    QElapsedTimer clock;
    clock.start();
    server_.requestClose(main_.id);
    if (!process_.waitForFinished(kWindowTimeoutMs)) {
        qWarning("the program is still running");
        return -1;
    }
    const qint64 elapsed = clock.elapsed();
    // An exit code means something only after a normal exit, so a crash counts as a failure
    // whatever the code says.
    if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
        qWarning("the program ended with status %d, exit code %d", int(process_.exitStatus()),
                 process_.exitCode());
        return -1;
    }
    return elapsed;
}

std::optional<XServer::Window> FrozenBusTest::otherWindow() const {
    // The file dialog is found this way, by not being the main window, so its title need not be
    // known.
    return server_.windowOtherThan(main_.id);
}

bool FrozenBusTest::focusOn(std::uint32_t id) {
    return server_.focusAndWait(id, kWindowTimeoutMs);
}

// File, Open video file, its name typed into the dialog: the video plays at once.
bool FrozenBusTest::openTheVideo() {
    // Typed keys go to the window with the focus, so the focus has to be settled before each
    // batch.
    if (!focusOn(main_.id) || !pressKeys({QStringLiteral("alt+f")}))
        return false;
    // Waits for the menu to be up, because an "o" typed too early would not reach it.
    const bool menuShown = QTest::qWaitFor(
        [&] {
            const QList<XServer::Window> windows = server_.windows();
            return std::any_of(windows.cbegin(), windows.cend(),
                               [](const XServer::Window& w) { return w.popup; });
        },
        kWindowTimeoutMs);
    std::optional<XServer::Window> dialog;
    if (!menuShown || !pressKeys({QStringLiteral("o")}) ||
        !QTest::qWaitFor([&] { return (dialog = otherWindow()).has_value(); }, kWindowTimeoutMs))
        return false;
    if (!focusOn(dialog->id) || !typeText(video_) || !pressKeys({QStringLiteral("Return")}))
        return false;
    // The caption with the path is the sign that the program took the file.
    const QString caption = kMainTitle + QStringLiteral("  ") + video_;
    return QTest::qWaitFor([&] { return server_.windowTitled(caption).has_value(); },
                           kWindowTimeoutMs);
}

// The slider has the focus after the dialog; two Tabs pass Play to Pause, which keeps it.
bool FrozenBusTest::pressPause() {
    QStringList keys{QStringLiteral("space")};
    // The first call types Tab, Tab, space; the next one only space, as two more Tabs would move
    // off Pause.
    if (!pauseFocused_)
        keys = QStringList{QStringLiteral("Tab"), QStringLiteral("Tab")} + keys;
    // Keys are typed only if the focus arrived. A failure clears the flag, so it is not assumed
    // that Pause has the focus.
    pauseFocused_ = focusOn(main_.id) && pressKeys(keys);
    return pauseFocused_;
}

bool FrozenBusTest::saverHeldOff() {
    // Asks the X server and not the bus, so it gives an answer while the bus is frozen too.
    return screen_.heldOff();
}

bool FrozenBusTest::saverComesOn() {
    // Restarts the idle time, so that a true result means the saver came on after this call: its 1
    // s timeout fits into the 2.5 s wait.
    screen_.wake();
    return QTest::qWaitFor([&] { return screen_.saverOn(); }, XScreen::kIdleMs);
}

bool FrozenBusTest::logReads(const InhibitLog& log, const QStringList& expected) {
    // Compares the whole log, so an entry too many fails as well as one missing. It returns at the
    // first match and does not see what comes after.
    if (QTest::qWaitFor([&] { return log.entries() == expected; }, 5000))
        return true;
    qWarning("the service saw \"%s\", not \"%s\"", qPrintable(log.entries().join(", ")),
             qPrintable(expected.join(", ")));
    return false;
}

void FrozenBusTest::showsAndPlaysOnABusFrozenFromTheStart() {
    InhibitServices services(InhibitServices::ScreenSaver | InhibitServices::Portal);
    QVERIFY(services.registered());
    // Only after the services are registered, since registering needs the daemon's answers.
    freeze();
    const qint64 shown = start();
    QVERIFY2(shown >= 0, "the main window did not appear");
    qInfo("with the bus frozen: window after %lld ms", shown);
    QVERIFY2(shown <= usualStartMs_ + kLeewayMs,
             qPrintable(QStringLiteral("the window showed after %1 ms, %2 ms with the bus running")
                            .arg(shown)
                            .arg(usualStartMs_)));

    QVERIFY2(openTheVideo(), "the video did not open");
    // The services cannot be reached now, so this holds only if the program keeps the X server's
    // saver off without them.
    QVERIFY2(saverHeldOff(), "the screen saver came on while the video played");
    QVERIFY(pressPause());
    QVERIFY2(saverComesOn(), "the screen saver stays off while the video is paused");
    QVERIFY(pressPause());
    QVERIFY2(saverHeldOff(), "the screen saver came on while the video played again");

    const qint64 ended = closeAndWaitForTheEnd();
    QVERIFY2(ended >= 0, "the program did not end with 0");
    qInfo("with the bus frozen: end after %lld ms", ended);
    QVERIFY2(ended <= usualEndMs_ + kLeewayMs,
             qPrintable(QStringLiteral("the program ended %1 ms after the close, %2 ms with the "
                                       "bus running")
                            .arg(ended)
                            .arg(usualEndMs_)));
    QVERIFY2(saverComesOn(), "the screen saver stays off after the program ended");

    // Nothing the program asked for while the bus was frozen reaches the services later.
    thaw();
    // An empty log proves nothing until the services have taken in everything the bus had for
    // them.
    QVERIFY(services.caughtUp());
    QCOMPARE(services.screenSaver.entries(), QStringList());
    QCOMPARE(services.portal.entries(), QStringList());
}

void FrozenBusTest::holdsOnceTheBusAnswersAgain() {
    InhibitServices services(InhibitServices::ScreenSaver | InhibitServices::Portal);
    QVERIFY(services.registered());
    freeze();
    QVERIFY2(start() >= 0, "the main window did not appear");
    QVERIFY2(openTheVideo(), "the video did not open");
    // No key is pressed after this: the inhibitions have to follow from the bus answering while
    // the video plays.
    thaw();
    QVERIFY(logReads(services.screenSaver, kTaken));
    QVERIFY(logReads(services.portal, kTaken));

    QVERIFY(pressPause());
    const QStringList given{"take", "give"};
    // Each change is waited for before the next press, because a quick pause and play could merge
    // into a single inhibition and change the log.
    QVERIFY(logReads(services.screenSaver, given));
    QVERIFY(logReads(services.portal, given));
    QVERIFY(pressPause());
    const QStringList takenAgain{"take", "give", "take"};
    QVERIFY(logReads(services.screenSaver, takenAgain));
    QVERIFY(logReads(services.portal, takenAgain));

    QVERIFY2(closeAndWaitForTheEnd() >= 0, "the program did not end with 0");
    const QStringList all{"take", "give", "take", "give"};
    QVERIFY(logReads(services.screenSaver, all));
    QVERIFY(logReads(services.portal, all));
    QCOMPARE(services.screenSaver.held(), 0);
    QCOMPARE(services.portal.held(), 0);
}

void FrozenBusTest::endsAtOnceWhenTheBusFreezesWhilePlaying_data() {
    QTest::addColumn<bool>("pausedFirst");
    // The full log expected of both services after the thaw.
    QTest::addColumn<QStringList>("seen");
    // The release, sent before the end, reaches the services once the bus answers.
    QTest::newRow("held") << false << QStringList{"take", "give"};
    // Taken again while the bus was frozen: the services hear of it only once the program
    // has gone, and let it go as their holder left.
    QTest::newRow("taken again while frozen")
        << true << QStringList{"take", "give", "take", "drop"};
}

void FrozenBusTest::endsAtOnceWhenTheBusFreezesWhilePlaying() {
    QFETCH(bool, pausedFirst);
    QFETCH(QStringList, seen);
    InhibitServices services(InhibitServices::ScreenSaver | InhibitServices::Portal);
    QVERIFY(services.registered());
    QVERIFY2(start() >= 0, "the main window did not appear");
    QVERIFY2(openTheVideo(), "the video did not open");
    QVERIFY(logReads(services.screenSaver, kTaken));
    QVERIFY(logReads(services.portal, kTaken));
    // Leaves nothing held when the bus stops, so that playing again has to ask for a new
    // inhibition on the frozen bus.
    if (pausedFirst) {
        QVERIFY(pressPause());
        QVERIFY(logReads(services.screenSaver, {"take", "give"}));
        QVERIFY(logReads(services.portal, {"take", "give"}));
    }
    // The services' answers are on their way to the program before the bus stops.
    QVERIFY(services.caughtUp());
    freeze();
    if (pausedFirst) {
        QVERIFY(pressPause());
        QVERIFY2(saverHeldOff(), "the screen saver came on while the video played again");
    }

    const qint64 ended = closeAndWaitForTheEnd();
    QVERIFY2(ended >= 0, "the program did not end with 0");
    qInfo("with the bus frozen while playing: end after %lld ms", ended);
    QVERIFY2(ended <= usualEndMs_ + kLeewayMs,
             qPrintable(QStringLiteral("the program ended %1 ms after the close, %2 ms with the "
                                       "bus running")
                            .arg(ended)
                            .arg(usualEndMs_)));

    thaw();
    // In the second row "drop" comes only after the daemon, going again, has noticed that the
    // program left.
    QVERIFY(logReads(services.screenSaver, seen));
    QVERIFY(logReads(services.portal, seen));
    QCOMPARE(services.screenSaver.held(), 0);
    QCOMPARE(services.portal.held(), 0);
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [test options]\n", argv[0]);
        return 2;
    }
    FrozenBusTest test(QString::fromLocal8Bit(argv[1]));
    QStringList arguments = app.arguments();
    // Takes the program's path out, or Qt Test would read it as the name of a test function: "tst
    // PROGRAM -v2" becomes "tst -v2".
    arguments.remove(1);
    return QTest::qExec(&test, arguments);
}

#include "tst_frozen_bus.moc"
