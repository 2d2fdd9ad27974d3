/*
 * Tests the application object and the rules for running handlers: texts made for titles, boxes
 * and menus, errors that end in one box, and handlers held back while another one waits. The text
 * tests are tables of input and expected result. The others run real widgets and timers, with an
 * ErrorBoxWatcher recording the message boxes or a HandlerWait standing for a handler that waits.
 * main creates the QApplication first, widens Qt's thread pool, and only then creates the
 * TApplication that the tests run under.
 */
#include "Application.h"
#include "ErrorBoxWatcher.h"
#include "Errors.h"
#include "HandlerBoundary.h"
#include "HandlerWait.h"
#include "MenuAccess.h"
#include "MessageBoxes.h"
#include "TTimer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <chrono>

namespace {

// The threads of Qt's pools alive in this process, by the name Qt gives them.
int pooledThreads() {
    // Linux lists each thread of the process as a directory here, with the thread's name in its
    // comm file.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    int count = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        // The kernel keeps 15 characters of a thread's name, and this one has just 15, so it is
        // compared whole. trimmed() takes off the newline that ends the file.
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)")
            ++count;
    }
    return count;
}

using Clock = std::chrono::steady_clock;

// A handler's wait of this long, the event loop running for all but the user's input.
void waitAnswering(std::chrono::milliseconds span) {
    // While this object lives, handlers given to deliverOrHold are held. The loop asks again
    // whenever answerUntil returns early, so the wait lasts the full span.
    HandlerWait wait;
    const Clock::time_point deadline = Clock::now() + span;
    while (Clock::now() < deadline)
        wait.answerUntil(deadline);
}

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void titleFromExecutable_data();
    void titleFromExecutable();
    void errorBoxText_data();
    void errorBoxText();
    void accessLetters_data();
    void accessLetters();
    void buttonHandlerErrorShowsOneBoxAndWindowGoesOn();
    void timerHandlerErrorShowsOneBoxAndTimerKeepsTicking();
    void boxesShowTheirTextAsWritten_data();
    void boxesShowTheirTextAsWritten();
    void enablingARunningTimerKeepsItsRhythm();
    void paintingKeepsItsThreadsBounded();
    void handlersThatComeWhileOneWaitsRunAfterItInOrder();
    void ticksOfAWaitComeAsOneAfterIt();
    void heldHandlerOfAGoneObjectDoesNotRun();
    void windowAskedToCloseWhileAHandlerWaitsClosesAfterIt_data();
    void windowAskedToCloseWhileAHandlerWaitsClosesAfterIt();
};

// The title is the file name up to its first full stop, with the first letter in upper case and
// the rest in lower case. "my.video.exe" therefore gives "My", and ".hidden", with nothing before
// its full stop, gives an empty title.
void ApplicationTest::titleFromExecutable_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("upper case with extension") << "C:/Programs/VIEWER.EXE"
                                               << "Viewer";
    QTest::newRow("cut before the first full stop") << "/opt/my.video.exe"
                                                    << "My";
    QTest::newRow("plain linux name") << "/usr/bin/orvane"
                                      << "Orvane";
    QTest::newRow("mixed case") << "/usr/bin/OrVaNe"
                                << "Orvane";
    QTest::newRow("one letter") << "x"
                                << "X";
    QTest::newRow("leading full stop") << "/tmp/.hidden"
                                       << "";
}

void ApplicationTest::titleFromExecutable() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(TApplication::titleFromExecutable(path), title);
}

// The rows pin one rule: a full stop is added when the last character's code is above that of the
// full stop, 0x2E. The slash is 0x2F and gains one; the hyphen (0x2D), comma (0x2C), closing
// parenthesis (0x29) and quote mark (0x22) do not. Cyrillic letters lie far above it. An empty
// message has no last character and stays empty.
void ApplicationTest::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("gains a full stop") << "Bitmap image is not valid"
                                       << "Bitmap image is not valid.";
    QTest::newRow("full stop") << "Stream read error."
                               << "Stream read error.";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("blank") << "a "
                           << "a ";
    QTest::newRow("closing parenthesis") << "(a)"
                                         << "(a)";
    QTest::newRow("exclamation mark") << "a!"
                                      << "a!";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("slash is above the full stop") << "a/"
                                                  << "a/.";
    QTest::newRow("quote mark is below") << "Cannot open file \"x\""
                                         << "Cannot open file \"x\"";
    QTest::newRow("non-Latin letter") << "Нет файла"
                                      << "Нет файла.";
    QTest::newRow("empty stays empty") << ""
                                       << "";
}

void ApplicationTest::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(TApplication::errorBoxText(message), shown);
}

// Each caption takes its first letter or digit that no earlier caption in the list has taken.
void ApplicationTest::accessLetters_data() {
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("main menu") << QStringList{"File", "Help"} << QStringList{"&File", "&Help"};
    QTest::newRow("file menu") << QStringList{"Open video file", "Open 25 image"}
                               << QStringList{"&Open video file", "O&pen 25 image"};
    QTest::newRow("help menu") << QStringList{"About"} << QStringList{"&About"};
    // "Save" takes S, so "save as" moves on to its a. "SA" then finds both of its letters taken
    // and stays unmarked, while "Exit" still gets its E.
    QTest::newRow("collisions, case ignored") << QStringList{"Save", "save as", "SA", "Exit"}
                                              << QStringList{"&Save", "s&ave as", "SA", "&Exit"};
    QTest::newRow("digits count, blanks do not")
        << QStringList{"1 one", "1 two", " -"} << QStringList{"&1 one", "1 &two", " -"};
    // A doubled ampersand is how Qt shows one as text. The caption's own is doubled, and the
    // access mark for R follows it.
    QTest::newRow("ampersand is text") << QStringList{"&R"} << QStringList{"&&&R"};
}

void ApplicationTest::accessLetters() {
    QFETCH(QStringList, captions);
    QFETCH(QStringList, marked);
    QCOMPARE(withAccessLetters(captions), marked);
}

// An error thrown in a click handler must stop at boundarySlot, become one box, and leave both
// buttons usable.
void ApplicationTest::buttonHandlerErrorShowsOneBoxAndWindowGoesOn() {
    ErrorBoxWatcher watcher;
    QPushButton failing(QStringLiteral("fail"));
    QPushButton working(QStringLiteral("work"));
    int reachedAfterThrow = 0;
    int worked = 0;
    QObject::connect(&failing, &QPushButton::clicked, &failing, boundarySlot(&failing, [&] {
        throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
        // Counts only if the throw did not leave the handler; the test expects it to stay 0.
        ++reachedAfterThrow;
    }));
    QObject::connect(&working, &QPushButton::clicked, &working,
                     boundarySlot(&working, [&] { ++worked; }));
    failing.show();
    working.show();

    QTest::mouseClick(&failing, Qt::LeftButton);
    QVERIFY(watcher.waitForBoxes(1));
    // Time for a second box to turn up, so that the count below means one box and not just the
    // first.
    QTest::qWait(50);
    QCOMPARE(watcher.boxes().size(), 1);
    const ErrorBoxWatcher::Box& box = watcher.boxes().first();
    QCOMPARE(box.title, TApplication::instance()->Title());
    QCOMPARE(box.text, QStringLiteral("Bitmap image is not valid."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, 1);
    QCOMPARE(reachedAfterThrow, 0);

    QTest::mouseClick(&working, Qt::LeftButton);
    QCOMPARE(worked, 1);
    // The same handler fails again and gets a box of its own: one error does not silence the next.
    QTest::mouseClick(&failing, Qt::LeftButton);
    QVERIFY(watcher.waitForBoxes(2));
}

void ApplicationTest::timerHandlerErrorShowsOneBoxAndTimerKeepsTicking() {
    ErrorBoxWatcher watcher;
    TTimer timer(10);
    int ticks = 0;
    timer.OnTimer = [&] {
        // True on the third tick alone, so a single error is thrown. Reaching ten ticks then shows
        // that the timer outlived it.
        if (++ticks == 3)
            throw EMCIDeviceError(QStringLiteral("No MCI device open"));
    };
    timer.setEnabled(true);
    QVERIFY(QTest::qWaitFor([&] { return ticks >= 10; }, 5000));
    QCOMPARE(watcher.boxes().size(), 1);
    QCOMPARE(watcher.boxes().first().text, QStringLiteral("No MCI device open."));
    QCOMPARE(watcher.boxes().first().icon, QMessageBox::Critical);
}

// Message boxes can take text for rich text, so these rows hold tags and entities that must come
// out letter by letter. The error rows also gain their full stop; the information row does not.
void ApplicationTest::boxesShowTheirTextAsWritten_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("file name with tags in the error box")
        << true << "Cannot open file \"/tmp/<b>big</b>.bmp\". No such file or directory"
        << "Cannot open file \"/tmp/<b>big</b>.bmp\". No such file or directory.";
    QTest::newRow("entity in the error box") << true << "a &amp; b"
                                             << "a &amp; b.";
    QTest::newRow("tags in the information box") << false << "<i>Нет</i> файла"
                                                 << "<i>Нет</i> файла";
}

void ApplicationTest::boxesShowTheirTextAsWritten() {
    QFETCH(bool, error);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    ErrorBoxWatcher watcher;
    // Both ways of showing a box must have finished with it when they return, as the count below
    // is taken without a wait.
    if (error)
        deliverEvent([&] { throw EFOpenError(text); });
    else
        showInformation(text);
    QCOMPARE(watcher.boxes().size(), 1);
    QCOMPARE(watcher.boxes().first().text, shown);
}

void ApplicationTest::enablingARunningTimerKeepsItsRhythm() {
    TTimer timer(1000);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.setEnabled(true);
    QTest::qWait(600);
    timer.setEnabled(true); // must not restart the 1000 ms wait
    // The first tick is due at 1000 ms and this wait ends at about 1300 ms. Had the second
    // setEnabled(true) started the interval again, the tick would come at about 1600 ms and be
    // missed.
    QVERIFY(QTest::qWaitFor([&] { return ticks == 1; }, 700));
}

// A picture many of Qt's 64-line strips tall is filled on as many pool threads as the pool
// allows at once: without the application's bound, one per core.
void ApplicationTest::paintingKeepsItsThreadsBounded() {
    // 8192 lines make 128 strips of 64 lines, far more than the bound under test, so the height
    // does not limit the thread count.
    QImage canvas(256, 8192, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    // Each round covers about half of the white that is left, so after twenty the canvas is plain
    // red. The rounds also give the pool repeated chances to start threads.
    for (int round = 0; round < 20; ++round) {
        QPainter painter(&canvas);
        painter.fillRect(canvas.rect(), QColor(255, 0, 0, 128));
    }
    QCOMPARE(canvas.pixelColor(128, 8000), QColor(255, 0, 0));
    const int pooled = pooledThreads();
    // The lower bound shows that the painting did use the pool; without it the test would also
    // pass when nothing ran there.
    QVERIFY2(pooled >= 1 && pooled <= TApplication::kPaintThreads,
             qPrintable(QStringLiteral("%1 pooled threads").arg(pooled)));
}

void ApplicationTest::handlersThatComeWhileOneWaitsRunAfterItInOrder() {
    QObject context;
    QStringList ran;
    int cameDuringTheWait = 0;
    bool waitOver = false;
    const auto come = [&](const QString& name) {
        ++cameDuringTheWait;
        // The name is captured by value because the held handler runs after this call has
        // returned. A handler that ran too early would add " inside" to its entry and fail the
        // comparison.
        deliverOrHold(&context, [&, name] { ran.append(waitOver ? name : name + " inside"); });
    };
    // Both timers fire within the 200 ms wait, at 20 and 40 ms, while this outer handler is still
    // running.
    deliverEvent([&] {
        QTimer::singleShot(20, &context, [&] { come(QStringLiteral("first")); });
        QTimer::singleShot(40, &context, [&] { come(QStringLiteral("second")); });
        waitAnswering(std::chrono::milliseconds(200));
    });
    waitOver = true;
    QCOMPARE(cameDuringTheWait, 2);
    // Both have arrived and neither has run, even though the outer handler is over: held handlers
    // need a turn of the event loop.
    QVERIFY(ran.isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return ran.size() == 2; }));
    QCOMPARE(ran, (QStringList{"first", "second"}));
    // Once the held ones have run, the next one runs at once.
    deliverOrHold(&context, [&] { ran.append(QStringLiteral("third")); });
    // Checked without a wait, so the third handler must have run inside the deliverOrHold call.
    QCOMPARE(ran.size(), 3);
}

void ApplicationTest::ticksOfAWaitComeAsOneAfterIt() {
    TTimer timer(10);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.setEnabled(true);
    QVERIFY(QTest::qWaitFor([&] { return ticks > 0; }));
    // Ticks before the wait only prove that the timer runs. From here the count covers the wait
    // itself, in which about thirty intervals of 10 ms pass.
    ticks = 0;
    waitAnswering(std::chrono::milliseconds(300));
    QCOMPARE(ticks, 0);
    // One turn of the loop brings the held tick, and at most the one due now, not thirty.
    QCoreApplication::processEvents();
    QVERIFY2(ticks >= 1 && ticks <= 2, qPrintable(QString::number(ticks)));
    // And the timer goes on.
    const int after = ticks;
    QVERIFY(QTest::qWaitFor([&] { return ticks > after + 2; }));
}

void ApplicationTest::heldHandlerOfAGoneObjectDoesNotRun() {
    auto* gone = new QObject;
    QObject stays;
    bool goneRan = false;
    bool staysRan = false;
    {
        // The inner block ends the wait, which releases what is held. The object goes while its
        // handler is still held, so the handler must be dropped with it.
        HandlerWait wait;
        deliverOrHold(gone, [&] { goneRan = true; });
        deliverOrHold(&stays, [&] { staysRan = true; });
        delete gone;
    }
    // The handler for the gone object was held first. Once the later one has run, the earlier one
    // would have had its turn too.
    QVERIFY(QTest::qWaitFor([&] { return staysRan; }));
    QVERIFY(!goneRan);
}

void ApplicationTest::windowAskedToCloseWhileAHandlerWaitsClosesAfterIt_data() {
    QTest::addColumn<bool>("failing");
    QTest::newRow("handler that goes on") << false;
    // Its error box comes first, then the close.
    QTest::newRow("handler that fails after its wait") << true;
}

void ApplicationTest::windowAskedToCloseWhileAHandlerWaitsClosesAfterIt() {
    QFETCH(bool, failing);
    ErrorBoxWatcher watcher;
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool visibleAfterTheWait = false;
    // Stays -1 if the window is never hidden, which matches neither expected count.
    qsizetype boxesAtTheClose = -1;
    struct HideWatch : QObject {
        std::function<void()> hidden;
        bool eventFilter(QObject*, QEvent* event) override {
            // Hide is the moment the window really closes, so the boxes counted there tell whether
            // the error box came before the close.
            if (event->type() == QEvent::Hide)
                hidden();
            return false;
        }
    } watch;
    watch.hidden = [&] { boxesAtTheClose = watcher.boxes().size(); };
    window.installEventFilter(&watch);
    deliverEvent([&] {
        // Closes through the window's QWindow rather than QWidget::close(), the level at which the
        // platform's close requests arrive.
        QTimer::singleShot(20, &window, [&] { window.windowHandle()->close(); });
        waitAnswering(std::chrono::milliseconds(150));
        // Read inside the handler, after the wait: the close asked for at 20 ms must not have
        // taken effect by 150 ms.
        visibleAfterTheWait = window.isVisible();
        if (failing)
            throw EFOpenError(QStringLiteral("The file could not be opened in time"));
    });
    QVERIFY(visibleAfterTheWait);
    QVERIFY(QTest::qWaitFor([&] { return !window.isVisible(); }));
    // The failing handler's box must already be recorded when the window hides; the other handler
    // has none.
    QCOMPARE(boxesAtTheClose, qsizetype(failing ? 1 : 0));
    window.removeEventFilter(&watch);
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // As on a machine of many cores, whatever this one has.
    QThreadPool::globalInstance()->setMaxThreadCount(64);
    // Created after the pool was set to 64 threads, so the low thread count that the painting test
    // expects cannot come from a machine with few cores.
    TApplication application(app);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
