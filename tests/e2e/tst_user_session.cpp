// The built program, started and driven from outside as a user would: through its windows,
// the keyboard and the close requests of a window manager, on a private X server.
#include "VideoFixtures.h"
#include "XServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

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
    void closingTheMainWindowEndsTheProgram_data();
    void closingTheMainWindowEndsTheProgram();
    void closingWhileAVideoPlaysEndsTheProgram();
    void closingWhileAnOpenWaitsEndsTheProgramAfterItsBox();

private:
    void start(const QStringList& arguments);
    std::optional<XServer::Window> waitForWindow(const QString& title);
    // A window of the program's own, framed (not a menu), other than the main window.
    std::optional<XServer::Window> otherWindow() const;
    bool focusOn(std::uint32_t id);
    bool chooseFromMenu(const QString& menuKey, const QString& itemKey);
    bool endsWithExitCodeZero();

    const QString program_;
    const QPoint expectedPlace_;
    XServer server_;
    QTemporaryDir runtimeDir_;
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A session has one; without it Qt warns on every start.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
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
    const QList<XServer::Window> windows = server_.windows();
    for (const XServer::Window& window : windows) {
        if (!window.popup && window.id != main_.id)
            return window;
    }
    return std::nullopt;
}

bool UserSessionTest::focusOn(std::uint32_t id) {
    server_.focus(id);
    return QTest::qWaitFor([&] { return server_.focusedWindow() == id; }, kWindowTimeoutMs);
}

bool UserSessionTest::chooseFromMenu(const QString& menuKey, const QString& itemKey) {
    if (!focusOn(main_.id) || !pressKeys({QStringLiteral("alt+") + menuKey}))
        return false;
    // The item's letter is pressed once the menu is on the screen, as a user sees it first.
    const bool menuShown = QTest::qWaitFor(
        [&] {
            const QList<XServer::Window> windows = server_.windows();
            return std::any_of(windows.cbegin(), windows.cend(),
                               [](const XServer::Window& w) { return w.popup; });
        },
        kWindowTimeoutMs);
    return menuShown && pressKeys({itemKey});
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
    QCOMPARE(main_.geometry.size(), QSize(697, 583));
    QCOMPARE(main_.geometry.topLeft(), expectedPlace_);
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
    QCOMPARE(main_.geometry.size(), QSize(697, 583));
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

void UserSessionTest::closingWhileAVideoPlaysEndsTheProgram() {
    REQUIRE_FFMPEG();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString video = VideoFixtures::makeVideo(dir.path(), QStringLiteral("clip.avi"),
                                                   VideoFixtures::Format::AviMjpeg, QSize(160, 120),
                                                   3.0, 25, {QColor(255, 0, 0), QColor(0, 0, 255)});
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
