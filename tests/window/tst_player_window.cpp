// The main window with the real media engine in a real X window, used as a user would: the
// menu through its file dialogs, the buttons, the slider, the window's size.
#include "Application.h"
#include "DialogDriver.h"
#include "EngineOptions.h"
#include "ErrorBoxWatcher.h"
#include "MpvDevice.h"
#include "Pixels.h"
#include "TBitBtn.h"
#include "TScrollBar.h"
#include "Unit1.h"
#include "UserPermissions.h"
#include "VideoFixtures.h"
#include "VideoPanel.h"
#include "WindowProbe.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using Format = VideoFixtures::Format;
using Mode = MediaDevice::Mode;
using Layer = VideoPanel::Layer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kMagenta(255, 0, 255);
constexpr int kWaitMs = 5000;
// One frame of the 25 fps fixtures: what a position may be off after an exact seek.
constexpr int kFrameMs = 40;
// How long the window may take to answer while a handler waits: far below the seconds a slow
// file holds the engine for, well above a busy machine's turn of the event loop.
constexpr milliseconds kAnswerBound{500};

// The area inside the one-pixel bevel, from its first pixel to its last; the bevel is not it.
bool fillsInsideTheBevel(const QImage& image, const QColor& colour) {
    const int w = image.width();
    const int h = image.height();
    for (const QPoint p : {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2),
                           QPoint(w / 2, h / 2)}) {
        if (!colourAt(image, p, colour))
            return false;
    }
    for (const QPoint p :
         {QPoint(0, 0), QPoint(w - 1, h - 1), QPoint(0, h / 2), QPoint(w / 2, 0)}) {
        if (nearColour(image.pixelColor(p), colour)) {
            qWarning("bevel pixel at %d,%d shows the picture", p.x(), p.y());
            return false;
        }
    }
    return true;
}

// Where the style draws a part of the slider: its arrows, track and thumb.
QRect partOf(const TScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = Qt::Horizontal;
    option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// Where the pointer, holding the thumb by its centre, puts the thumb at `value`.
QPoint pointerFor(const TScrollBar* bar, int value) {
    const QRect groove = partOf(bar, QStyle::SC_ScrollBarGroove);
    const QRect thumb = partOf(bar, QStyle::SC_ScrollBarSlider);
    return {groove.x() + thumb.width() / 2 +
                QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), value,
                                                groove.width() - thumb.width()),
            thumb.center().y()};
}

// Keys and clicks as the X server takes them from a keyboard and a mouse, from any thread.
bool xdotool(const QString& arguments) {
    return std::system(qPrintable(QStringLiteral("xdotool ") + arguments)) == 0;
}

QString scrollName(TScrollCode code) {
    switch (code) {
    case TScrollCode::scTop:
        return QStringLiteral("scroll to the top");
    case TScrollCode::scBottom:
        return QStringLiteral("scroll to the bottom");
    case TScrollCode::scEndScroll:
        return QStringLiteral("end of scroll");
    case TScrollCode::scTrack:
        return QStringLiteral("thumb dragged");
    case TScrollCode::scPosition:
        return QStringLiteral("thumb let go");
    default:
        return QStringLiteral("scroll %1").arg(int(code));
    }
}

// The form's handlers as the events reach them, each noted as it starts: what ran, in order,
// and what started while another handler was still running.
struct HandlerLog {
    QStringList ran;
    QStringList nested;
    int running = 0;
    // For a thread that acts while a slider notification's handler runs.
    std::atomic<bool> scrolling{false};
    std::atomic<Clock::rep> scrollStarted{0};
    QList<qint64> scrollMs;

    void begin(const QString& name) {
        if (running > 0)
            nested.append(name);
        ran.append(name);
        ++running;
    }
    QString whatNested() const {
        QStringList kinds = nested;
        kinds.removeDuplicates();
        return QStringLiteral("%1 ran inside another handler: %2")
            .arg(nested.size())
            .arg(kinds.join(QStringLiteral(", ")));
    }
    // The names that ran, ticks left out.
    QStringList actions() const {
        QStringList found = ran;
        found.removeAll(QStringLiteral("tick"));
        return found;
    }
};

// Each handler is wrapped so that it tells the log; Pause's click is noted once its handler
// has run, and counts as nested if another handler is running then.
void watchHandlers(TForm1& form, HandlerLog& log) {
    struct Running {
        HandlerLog& log;
        ~Running() { --log.running; }
    };
    auto scroll = form.ScrollBar1->OnScroll;
    form.ScrollBar1->OnScroll = [&log, scroll](TScrollCode code, int& position) {
        log.begin(scrollName(code));
        const Running running{log};
        const Clock::time_point start = Clock::now();
        log.scrollStarted = start.time_since_epoch().count();
        log.scrolling = true;
        scroll(code, position);
        log.scrolling = false;
        log.scrollMs.append(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
    };
    for (TTimer* timer : {&form.Timer1, &form.Timer2}) {
        auto tick = timer->OnTimer;
        timer->OnTimer = [&log, tick] {
            log.begin(QStringLiteral("tick"));
            const Running running{log};
            tick();
        };
    }
    QObject::connect(form.BitBtn3, &QPushButton::clicked, &form, [&log] {
        log.begin(QStringLiteral("pause"));
        --log.running;
    });
}

// A slider notification's handler has been running for longer than the bound: it waits.
bool waitedFor(const HandlerLog& log, milliseconds bound) {
    return log.scrolling && Clock::now().time_since_epoch().count() - log.scrollStarted >
                                Clock::duration(bound).count();
}

// Where a widget's middle is on the screen, for the pointer.
QString screenPoint(const QWidget* widget) {
    const QPoint p = widget->mapToGlobal(widget->rect().center());
    return QStringLiteral("%1 %2").arg(p.x()).arg(p.y());
}

} // namespace

class PlayerWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openShowsTheFirstFrameOverTheWholePanel_data();
    void openShowsTheFirstFrameOverTheWholePanel();
    void pauseStopsAndResumes();
    void playAtTheEndStartsAgain();
    void secondOpenReplacesTheFirst();
    void soundOnlyFilePlaysOverThePanelFace();
    void badInputFailsOnceOrPlays_data();
    void badInputFailsOnceOrPlays();
    void aFolderChosenInTheDialogIsEnteredNotOpened();
    void awkwardNamesPlay_data();
    void awkwardNamesPlay();
    void errorBoxShowsThePictureNameAsTyped_data();
    void errorBoxShowsThePictureNameAsTyped();

    void videoFillsTheResizedPanel_data();
    void videoFillsTheResizedPanel();
    void aWindowLargerThanTheScreenCostsNoMoreThanTheScreen();

    void flashShowsForOneFrameOverAPlayingVideo();
    void pictureStaysOverAPausedVideo();
    void pictureWithoutVideoStaysAndFollowsAResize_data();
    void pictureWithoutVideoStaysAndFollowsAResize();

    void thumbLetGoAfterARestSeeksWhereItWasLetGo();
    void heldTrackPagesUpToThePointerAndStops();
    void errorBoxEndsTheHeldPress_data();
    void errorBoxEndsTheHeldPress();
    void endKeySeeksToTheLastStep_data();
    void endKeySeeksToTheLastStep();
    void scrollOnAPausedVideoPlaysAgain_data();
    void scrollOnAPausedVideoPlaysAgain();

    void seekInAGrowingFileKeepsTheWindowAnswering();
    void dragHeldThroughAWaitGoesOnceToThePointer();
    void openThatDoesNotAnswerKeepsTheWindowAnswering_data();
    void openThatDoesNotAnswerKeepsTheWindowAnswering();

private:
    void openVideo(const QString& path);
    void choosePicture(const QString& path);
    void resizeOuter(QSize outer);
    QImage panelImage() const { return form_->Panel1->grab().toImage(); }
    // The caption as the window system shows it.
    QString caption() const { return form_->windowHandle()->title(); }
    Mode mode() const { return form_->MediaPlayer1.device().mode(); }
    std::int32_t position() const { return form_->MediaPlayer1.Position(); }
    bool focusTheSlider();
    // A recording opened while it was being written, played up to where it ended.
    void openGrowingRecording();

    QTemporaryDir dir_;
    QString redBlue_;   // 3 s, red then blue, 4:3
    QString red_;       // 3 s, red only
    QString greenThen_; // 2 s, green then yellow, another size
    QString sound_;     // 2 s of a tone
    QString long_;      // 120 s, red, small: long enough for the slider's percent to count
    QString picture_;   // a small magenta BMP
    TForm1* form_ = nullptr;
    ErrorBoxWatcher* boxes_ = nullptr;
};

void PlayerWindowTest::initTestCase() {
    QVERIFY(meetFilePermissionsAsAUser());
    REQUIRE_FFMPEG();
    QVERIFY(dir_.isValid());
    const QSize size(160, 120);
    redBlue_ = VideoFixtures::makeVideo(dir_.path(), "red-blue.avi", Format::AviMjpeg, size, 3.0,
                                        25, {kRed, kBlue});
    red_ =
        VideoFixtures::makeVideo(dir_.path(), "red.avi", Format::AviMjpeg, size, 3.0, 25, {kRed});
    greenThen_ = VideoFixtures::makeVideo(dir_.path(), "green.avi", Format::AviMjpeg, QSize(96, 64),
                                          2.0, 25, {kGreen, kYellow});
    sound_ = VideoFixtures::makeSound(dir_.path(), "tone.wav", Format::Wav, 2.0);
    long_ = VideoFixtures::makeVideo(dir_.path(), "long.avi", Format::AviMjpeg, QSize(64, 48),
                                     120.0, 25, {kRed});
    picture_ = writePicture(dir_.filePath("picture.bmp"), kMagenta);
    for (const QString& path : {redBlue_, red_, greenThen_, sound_, long_, picture_})
        QVERIFY(!path.isEmpty());
}

void PlayerWindowTest::init() {
    form_ = new TForm1(std::make_unique<MpvDevice>(testEngineOptions()));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    boxes_ = new ErrorBoxWatcher;
}

void PlayerWindowTest::cleanup() {
    delete boxes_;
    boxes_ = nullptr;
    delete form_;
    form_ = nullptr;
}

void PlayerWindowTest::openVideo(const QString& path) {
    acceptNextFileDialog(path);
    form_->findChild<QAction*>("Openvideofile1")->trigger();
}

void PlayerWindowTest::choosePicture(const QString& path) {
    acceptNextFileDialog(path);
    form_->findChild<QAction*>("Open25image1")->trigger();
}

void PlayerWindowTest::resizeOuter(QSize outer) {
    // No window manager draws a frame here, so the outer size is the window's own.
    form_->resize(outer - (form_->frameGeometry().size() - form_->size()));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return form_->frameGeometry().size() == outer &&
                   form_->Panel1->size() ==
                       QSize(form_->centralWidget()->width(), outer.height() - 150);
        },
        kWaitMs));
}

bool PlayerWindowTest::focusTheSlider() {
    form_->activateWindow();
    if (!QTest::qWaitForWindowActive(form_))
        return false;
    form_->ScrollBar1->setFocus(Qt::TabFocusReason);
    return QTest::qWaitFor([&] { return QApplication::focusWidget() == form_->ScrollBar1; });
}

// Playback

void PlayerWindowTest::openShowsTheFirstFrameOverTheWholePanel_data() {
    QTest::addColumn<QSize>("videoSize");
    // The panel at its first layout is 697 x 433, neither of these proportions.
    QTest::newRow("4:3") << QSize(160, 120);
    QTest::newRow("tall") << QSize(48, 128);
}

void PlayerWindowTest::openShowsTheFirstFrameOverTheWholePanel() {
    QFETCH(QSize, videoSize);
    const QString path = VideoFixtures::makeVideo(
        dir_.path(),
        QStringLiteral("first-%1x%2.avi").arg(videoSize.width()).arg(videoSize.height()),
        Format::AviMjpeg, videoSize, 2.0, 25, {kBlue, kRed});
    QVERIFY(!path.isEmpty());
    openVideo(path);
    QCOMPARE(caption(), QStringLiteral("Orvane  ") + path);
    QCOMPARE(form_->Panel1->topLayer(), Layer::Video);
    const QImage image = panelImage();
    QCOMPARE(image.size(), QSize(697, 433));
    QVERIFY(fills(image, kBlue));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::pauseStopsAndResumes() {
    openVideo(redBlue_);
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(QTest::qWaitFor([&] { return position() > 200; }, kWaitMs));

    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    QCOMPARE(mode(), Mode::Paused);
    QVERIFY(form_->PauseHighlighted);
    QCOMPARE(form_->BitBtn3->FontColor(), kRed);
    const std::int32_t paused = position();
    QTest::qWait(300); // several frame intervals, in which a playing video would move
    QCOMPARE(position(), paused);

    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(!form_->PauseHighlighted);
    QCOMPARE(form_->BitBtn3->FontColor(), QColor(0, 0, 0));
    QVERIFY(QTest::qWaitFor([&] { return position() > paused + 100; }, kWaitMs));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::playAtTheEndStartsAgain() {
    openVideo(greenThen_);
    const std::int32_t length = form_->MediaPlayer1.Length();
    QVERIFY(QTest::qWaitFor([&] { return mode() == Mode::Stopped; }, kWaitMs));
    QCOMPARE(position(), length);
    QVERIFY(QTest::qWaitFor([&] { return form_->ScrollBar1->Position() == 100; }, kWaitMs));
    QVERIFY(nearColour(panelImage().pixelColor(10, 10), kYellow));

    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY2(position() < length / 2, qPrintable(QString::number(position())));
    QVERIFY(nearColour(panelImage().pixelColor(10, 10), kGreen));
    QVERIFY(QTest::qWaitFor([&] { return form_->ScrollBar1->Position() < 100; }, kWaitMs));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::secondOpenReplacesTheFirst() {
    openVideo(redBlue_);
    QVERIFY(QTest::qWaitFor([&] { return position() > 200; }, kWaitMs));
    openVideo(greenThen_);
    QCOMPARE(caption(), QStringLiteral("Orvane  ") + greenThen_);
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY2(position() < 500, qPrintable(QString::number(position())));
    QVERIFY(qAbs(form_->MediaPlayer1.Length() - 2000) <= 2 * kFrameMs);
    QVERIFY(fills(panelImage(), kGreen));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::soundOnlyFilePlaysOverThePanelFace() {
    openVideo(redBlue_);
    QCOMPARE(form_->Panel1->topLayer(), Layer::Video);
    openVideo(sound_);
    QCOMPARE(caption(), QStringLiteral("Orvane  ") + sound_);
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(QTest::qWaitFor([&] { return position() > 200; }, kWaitMs));
    QCOMPARE(form_->Panel1->topLayer(), Layer::Face);
    const QImage image = panelImage();
    const QColor face = form_->Panel1->palette().color(QPalette::Button);
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), face);
    QVERIFY(image.pixelColor(0, 0) != face); // the raised bevel
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::badInputFailsOnceOrPlays_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("plays");
    QTest::newRow("missing file") << "missing" << false;
    QTest::newRow("random bytes") << "random" << false;
    QTest::newRow("zero bytes") << "empty" << false;
    // An MP4 keeps its index at the end; an AVI's frames can be read up to the cut.
    QTest::newRow("truncated MP4") << "truncated mp4" << false;
    QTest::newRow("truncated AVI") << "truncated avi" << true;
    QTest::newRow("FIFO that nobody writes") << "fifo" << false;
    QTest::newRow("unreadable file") << "unreadable" << false;
}

void PlayerWindowTest::badInputFailsOnceOrPlays() {
    QFETCH(QString, kind);
    QFETCH(bool, plays);
    const QString path = dir_.filePath(QStringLiteral("bad ") + kind + QStringLiteral(".avi"));
    QFile::remove(path);
    if (kind == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind != "missing") {
        QByteArray bytes;
        if (kind == "random") {
            bytes.resize(4096);
            for (qsizetype i = 0; i < bytes.size(); ++i)
                bytes[i] = char((i * 7919 + 13) % 251);
        } else if (kind.startsWith("truncated")) {
            const QString whole =
                kind.endsWith("mp4")
                    ? VideoFixtures::makeVideo(dir_.path(), "whole.mp4", Format::Mp4H264,
                                               QSize(160, 120), 2.0, 25, {kRed, kBlue})
                    : redBlue_;
            QFile source(whole);
            QVERIFY(source.open(QIODevice::ReadOnly));
            bytes = source.read(source.size() / 2);
        } else if (kind == "unreadable") {
            bytes = "x";
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        if (kind == "unreadable")
            file.setPermissions(QFileDevice::WriteOwner);
    }

    openVideo(path);
    if (plays) {
        QCOMPARE(caption(), QStringLiteral("Orvane  ") + path);
        QCOMPARE(mode(), Mode::Playing);
        QVERIFY(fills(panelImage(), kRed));
        QCOMPARE(boxes_->boxes().size(), 0);
    } else {
        QVERIFY(boxes_->waitForBoxes(1));
        QTest::qWait(200); // room for a second box, which must not come
        QCOMPARE(boxes_->boxes().size(), 1);
        QCOMPARE(boxes_->boxes().first().icon, QMessageBox::Critical);
        QVERIFY(!boxes_->boxes().first().text.isEmpty());
        QCOMPARE(caption(), QStringLiteral("Orvane"));
        QVERIFY(!form_->MediaPlayer1.isOpen());
    }
    const qsizetype shown = boxes_->boxes().size();

    openVideo(greenThen_);
    QCOMPARE(caption(), QStringLiteral("Orvane  ") + greenThen_);
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(fills(panelImage(), kGreen));
    QCOMPARE(boxes_->boxes().size(), shown);

    if (kind == "fifo") {
        // Lets the abandoned engine finish its read, so that it can end.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
}

void PlayerWindowTest::aFolderChosenInTheDialogIsEnteredNotOpened() {
    const QString folder = dir_.filePath("folder.avi");
    QVERIFY(QDir().mkpath(folder));
    // Confirms the folder's name once; sees where the dialog stands then, and cancels.
    bool confirmed = false;
    QString entered;
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (!confirmed) {
            confirmed = true;
            dialog->selectFile(folder);
            static_cast<QDialog*>(dialog)->accept();
            return;
        }
        entered = dialog->directory().absolutePath();
        dialog->reject();
    });
    poll.start();
    form_->findChild<QAction*>("Openvideofile1")->trigger();
    poll.stop();
    QCOMPARE(entered, folder);
    QCOMPARE(caption(), QStringLiteral("Orvane"));
    QVERIFY(form_->VideoFileName.isEmpty());
    QCOMPARE(boxes_->boxes().size(), 0);

    openVideo(redBlue_);
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(fills(panelImage(), kRed));
}

void PlayerWindowTest::awkwardNamesPlay_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks") << "a clip with  blanks.avi";
    QTest::newRow("non-Latin") << "видео 動画 ΒΙΝΤΕΟ.avi";
    QTest::newRow("leading dash") << "-clip.avi";
    QTest::newRow("colon") << "clip:1.avi";
    QTest::newRow("protocol-like") << "http:/x/clip.avi";
    // Qt's placeholder for a modified window, and markup: both shown as typed.
    QTest::newRow("modified placeholder") << "clip[*]x.avi";
    QTest::newRow("two placeholders") << "[*][*] and [*].avi";
    QTest::newRow("markup") << "<b>big</b> &amp;.avi";
}

void PlayerWindowTest::awkwardNamesPlay() {
    QFETCH(QString, name);
    const QString chosen = dir_.path() + QLatin1Char('/') + name;
    const QFileInfo info(chosen);
    QVERIFY(QDir().mkpath(info.absolutePath()));
    const QString path = VideoFixtures::makeVideo(
        info.absolutePath(), info.fileName(), Format::AviMjpeg, QSize(48, 32), 2.0, 25, {kGreen});
    QVERIFY(!path.isEmpty());
    // The name the user typed, with "://" in it for the protocol-like name.
    const QString typed = QString(chosen).replace("http:/", "http://");
    openVideo(typed);
    QCOMPARE(boxes_->boxes().size(), 0);
    QCOMPARE(QFileInfo(form_->VideoFileName).canonicalFilePath(), info.canonicalFilePath());
    QCOMPARE(caption(), QStringLiteral("Orvane  ") + form_->VideoFileName);
    QVERIFY(fills(panelImage(), kGreen));
    QVERIFY(QTest::qWaitFor([&] { return position() > 200; }, kWaitMs));
}

void PlayerWindowTest::errorBoxShowsThePictureNameAsTyped_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("tags") << "<b>big</b>.bmp";
    QTest::newRow("entity") << "a &amp; b.bmp";
}

void PlayerWindowTest::errorBoxShowsThePictureNameAsTyped() {
    QFETCH(QString, name);
    // No such file: its reload fails with its name in the message.
    const QString path = dir_.filePath(name);
    choosePicture(path);
    QVERIFY(boxes_->waitForBoxes(1));
    const QString text = boxes_->boxes().first().text;
    QVERIFY2(text.contains(QLatin1Char('"') + path + QLatin1Char('"')), qPrintable(text));
}

// Resize

void PlayerWindowTest::videoFillsTheResizedPanel_data() {
    QTest::addColumn<QSize>("outer");
    QTest::newRow("larger") << QSize(900, 700);
    QTest::newRow("smaller") << QSize(400, 300);
    QTest::newRow("width only") << QSize(1000, 583);
    // Without a window manager to maximise it, the whole screen by hand.
    QTest::newRow("whole screen") << QSize(1024, 768);
}

void PlayerWindowTest::videoFillsTheResizedPanel() {
    QFETCH(QSize, outer);
    openVideo(red_);
    resizeOuter(outer);
    QVERIFY(fills(panelImage(), kRed));
    QCOMPARE(panelImage().size(), QSize(outer.width(), outer.height() - 150));
    // Scaled to the panel, not cut off by it: a larger frame would fill it as well.
    QCOMPARE(form_->MediaPlayer1.displayRect(), form_->Panel1->rect());
    QCOMPARE(form_->MediaPlayer1.device().frame().size(), form_->Panel1->size());
    // And it plays on at that size.
    QVERIFY(QTest::qWaitFor([&] { return position() > 300; }, kWaitMs));
    QVERIFY(fills(panelImage(), kRed));
}

// Rendering the video at the size of a 8000 x 6000 panel would take 190 MB a frame for
// pixels no screen shows; it is rendered at the screen's size and drawn over the panel.
void PlayerWindowTest::aWindowLargerThanTheScreenCostsNoMoreThanTheScreen() {
    openVideo(red_);
    resizeOuter(QSize(8000, 6000));
    const QSize screen = form_->screen()->virtualSize();
    QVERIFY(QTest::qWaitFor([&] { return position() > 300; }, kWaitMs));
    const QImage frame = form_->MediaPlayer1.device().frame();
    QVERIFY2(frame.width() <= screen.width() && frame.height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
    QVERIFY(fills(frame, kRed));
    QCOMPARE(form_->MediaPlayer1.displayRect(), form_->Panel1->rect());
    // The visible corner of the panel shows the video, stretched over the whole panel.
    const QImage corner = form_->Panel1->grab(QRect(0, 0, 200, 200)).toImage();
    QVERIFY(fills(corner, kRed));
    QCOMPARE(mode(), Mode::Playing);
    QCOMPARE(boxes_->boxes().size(), 0);
}

// Insert picture

void PlayerWindowTest::flashShowsForOneFrameOverAPlayingVideo() {
    QList<Layer> painted;
    form_->Panel1->setPresentObserver(
        [&](Layer layer, std::chrono::steady_clock::time_point) { painted.append(layer); });
    openVideo(red_);
    choosePicture(picture_);
    QVERIFY(form_->Timer1.Enabled());
    QVERIFY(!form_->Panel1->hasPicture());

    QVERIFY(QTest::qWaitFor([&] { return form_->Panel1->topLayer() == Layer::Picture; }, 3000));
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(fillsInsideTheBevel(panelImage(), kMagenta));
    // The video's next frame covers it again.
    QVERIFY(QTest::qWaitFor([&] { return form_->Panel1->topLayer() == Layer::Video; }, 1000));
    QVERIFY(fills(panelImage(), kRed));
    const qsizetype flash = painted.indexOf(Layer::Picture);
    QVERIFY(flash >= 0);
    QVERIFY(painted.indexOf(Layer::Video, flash) > flash);

    // Every 25th tick brings it again.
    const qsizetype seen = painted.count(Layer::Picture);
    QVERIFY(QTest::qWaitFor([&] { return painted.count(Layer::Picture) > seen; }, 3000));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::pictureStaysOverAPausedVideo() {
    QList<Layer> painted;
    form_->Panel1->setPresentObserver(
        [&](Layer layer, std::chrono::steady_clock::time_point) { painted.append(layer); });
    openVideo(red_);
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    QCOMPARE(mode(), Mode::Paused);
    choosePicture(picture_);
    QVERIFY(QTest::qWaitFor([&] { return form_->Panel1->topLayer() == Layer::Picture; }, 3000));
    QVERIFY(fillsInsideTheBevel(panelImage(), kMagenta));

    // Through the next reload nothing paints the video over it.
    const qsizetype flash = painted.indexOf(Layer::Picture);
    QVERIFY(QTest::qWaitFor([&] { return form_->FrameCounter >= 20; }, 3000));
    QVERIFY(QTest::qWaitFor([&] { return form_->FrameCounter < 20; }, 3000));
    QVERIFY(!painted.mid(flash).contains(Layer::Video));
    QCOMPARE(form_->Panel1->topLayer(), Layer::Picture);
    QVERIFY(fillsInsideTheBevel(panelImage(), kMagenta));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::pictureWithoutVideoStaysAndFollowsAResize_data() {
    QTest::addColumn<QSize>("outer");
    QTest::newRow("larger") << QSize(900, 700);
    QTest::newRow("smaller") << QSize(300, 250);
}

void PlayerWindowTest::pictureWithoutVideoStaysAndFollowsAResize() {
    QFETCH(QSize, outer);
    choosePicture(picture_);
    QCOMPARE(form_->Panel1->topLayer(), Layer::Face);
    QVERIFY(QTest::qWaitFor([&] { return form_->Panel1->hasPicture(); }, 3000));
    QCOMPARE(form_->Panel1->topLayer(), Layer::Picture);
    QVERIFY(fillsInsideTheBevel(panelImage(), kMagenta));

    resizeOuter(outer);
    const QImage image = panelImage();
    QCOMPARE(image.size(), QSize(outer.width(), outer.height() - 150));
    QVERIFY(fillsInsideTheBevel(image, kMagenta));
    QCOMPARE(form_->Panel1->topLayer(), Layer::Picture);
    QCOMPARE(boxes_->boxes().size(), 0);
}

// Slider

void PlayerWindowTest::thumbLetGoAfterARestSeeksWhereItWasLetGo() {
    openVideo(long_);
    TScrollBar* bar = form_->ScrollBar1;
    const QPoint from = partOf(bar, QStyle::SC_ScrollBarSlider).center();
    const QPoint to = pointerFor(bar, 80);
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(bar, to);
    // The pointer rests for five ticks of the slider's timer, which goes on storing the
    // video's percentage; the thumb stays under the pointer.
    QTest::qWait(500);
    QCOMPARE(bar->sliderPosition(), 80);
    QVERIFY(partOf(bar, QStyle::SC_ScrollBarSlider).contains(to));
    QVERIFY2(bar->Position() < 10, qPrintable(QString::number(bar->Position())));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, to);

    QCOMPARE(bar->Position(), 80);
    const std::int32_t length = form_->MediaPlayer1.Length();
    const std::int32_t target = length / 100 * 80;
    QVERIFY2(qAbs(position() - target) <= kFrameMs,
             qPrintable(QStringLiteral("at %1, sought %2").arg(position()).arg(target)));
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(QTest::qWaitFor([&] { return position() > target + 300; }, kWaitMs));

    // Paused, the video stands still, and the next tick shows where in whole percent.
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    const int percent = int(std::nearbyint(position() * 100.0 / length));
    QVERIFY(QTest::qWaitFor([&] { return bar->Position() == percent; }, kWaitMs));
    QTest::qWait(300);
    QCOMPARE(bar->Position(), percent);
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::heldTrackPagesUpToThePointerAndStops() {
    openVideo(long_);
    TScrollBar* bar = form_->ScrollBar1;
    const QPoint held = pointerFor(bar, 30);
    const auto thumbUnderPointer = [&] {
        return partOf(bar, QStyle::SC_ScrollBarSlider).contains(held);
    };
    QTest::mousePress(bar, Qt::LeftButton, {}, held);
    QVERIFY(QTest::qWaitFor(thumbUnderPointer, 20000));
    // Held on for thirty of Qt's repeat intervals, with the slider's timer ticking: the thumb
    // rests under the pointer, and the video plays on from there.
    QTest::qWait(1500);
    QVERIFY2(bar->Position() >= 26 && bar->Position() <= 34,
             qPrintable(QString::number(bar->Position())));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, held);
    const std::int32_t length = form_->MediaPlayer1.Length();
    QVERIFY2(position() >= length / 100 * 26 && position() <= length / 100 * 36,
             qPrintable(QString::number(position())));
    QCOMPARE(mode(), Mode::Playing);
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::errorBoxEndsTheHeldPress_data() {
    QTest::addColumn<int>("part");
    QTest::newRow("held right arrow") << int(QStyle::SC_ScrollBarAddLine);
    QTest::newRow("held track") << int(QStyle::SC_ScrollBarAddPage);
    QTest::newRow("dragged thumb") << int(QStyle::SC_ScrollBarSlider);
}

void PlayerWindowTest::errorBoxEndsTheHeldPress() {
    QFETCH(int, part);
    openVideo(long_);
    // A picture that does not exist: its first reload, within a second, brings an error box.
    choosePicture(dir_.filePath("missing.bmp"));
    TScrollBar* bar = form_->ScrollBar1;
    const bool drag = part == QStyle::SC_ScrollBarSlider;
    const QPoint pressed = part == QStyle::SC_ScrollBarAddPage
                               ? pointerFor(bar, 95)
                               : partOf(bar, QStyle::SubControl(part)).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, pressed);
    if (drag)
        QTest::mouseMove(bar, pointerFor(bar, 30));
    QVERIFY(boxes_->waitForBoxes(1));

    // After OK the button is still down, and the pointer moves on: nothing scrolls any more.
    const std::int32_t afterBox = position();
    if (drag) {
        QTest::mouseMove(bar, pointerFor(bar, 70));
        QVERIFY(!partOf(bar, QStyle::SC_ScrollBarSlider).contains(pointerFor(bar, 70)));
    }
    QTest::qWait(1000);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, drag ? pointerFor(bar, 70) : pressed);
    // A second of plain playing; the press would have sought on by many seconds.
    const std::int32_t moved = position() - afterBox;
    QVERIFY2(moved >= 0 && moved < 2500,
             qPrintable(QStringLiteral("from %1 to %2").arg(afterBox).arg(position())));
    QCOMPARE(mode(), Mode::Playing);
    QCOMPARE(boxes_->boxes().size(), 1);
}

void PlayerWindowTest::endKeySeeksToTheLastStep_data() {
    QTest::addColumn<double>("seconds");
    // 50 frames at 25 fps: a length the engine reports in whole hundreds of milliseconds.
    QTest::newRow("length a multiple of 100") << 2.0;
    QTest::newRow("length off the hundreds") << 1.96;
}

void PlayerWindowTest::endKeySeeksToTheLastStep() {
    QFETCH(double, seconds);
    const QString path =
        VideoFixtures::makeVideo(dir_.path(), QStringLiteral("end-%1.avi").arg(seconds),
                                 Format::AviMjpeg, QSize(64, 48), seconds, 25, {kRed});
    QVERIFY(!path.isEmpty());
    openVideo(path);
    QVERIFY(focusTheSlider());
    const std::int32_t length = form_->MediaPlayer1.Length();
    qInfo("length %d", length);
    const std::int32_t lastStep = length / 100 * 100;

    // Straight to the slider that has the focus, the key's press and release and the look at
    // the slider come in one turn of the event loop: the running tick cannot come in between.
    QTest::keyClick(form_->ScrollBar1, Qt::Key_End);
    QCOMPARE(form_->ScrollBar1->Position(), 100);
    QCOMPARE(mode(), Mode::Playing);
    if (lastStep == length) {
        // The seek reaches the very end, so play starts the video again.
        QVERIFY2(position() < 300, qPrintable(QString::number(position())));
        QVERIFY(QTest::qWaitFor([&] { return form_->ScrollBar1->Position() < 50; }, kWaitMs));
    } else {
        // The last length - 100 x step units are played.
        QVERIFY2(position() >= lastStep - kFrameMs && position() <= length,
                 qPrintable(QString::number(position())));
        QVERIFY(QTest::qWaitFor([&] { return mode() == Mode::Stopped; }, kWaitMs));
        QCOMPARE(position(), length);
    }
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::scrollOnAPausedVideoPlaysAgain_data() {
    // A key, or 0 for a click on the part of the slider.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("part");
    QTest::newRow("Right") << int(Qt::Key_Right) << 0;
    QTest::newRow("Left") << int(Qt::Key_Left) << 0;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0;
    QTest::newRow("Home") << int(Qt::Key_Home) << 0;
    QTest::newRow("click on the right arrow") << 0 << int(QStyle::SC_ScrollBarAddLine);
    QTest::newRow("click in the track") << 0 << int(QStyle::SC_ScrollBarAddPage);
}

void PlayerWindowTest::scrollOnAPausedVideoPlaysAgain() {
    QFETCH(int, key);
    QFETCH(int, part);
    openVideo(red_);
    QVERIFY(QTest::qWaitFor([&] { return position() > 200; }, kWaitMs));
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    QCOMPARE(mode(), Mode::Paused);

    if (key != 0) {
        QVERIFY(focusTheSlider());
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(key));
    } else {
        const QRect area = partOf(form_->ScrollBar1, QStyle::SubControl(part));
        QVERIFY(area.isValid());
        QTest::mouseClick(form_->ScrollBar1, Qt::LeftButton, {}, area.center());
    }
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(form_->PauseHighlighted);
    QCOMPARE(form_->BitBtn3->FontColor(), kRed);
    const std::int32_t from = position();
    QVERIFY(QTest::qWaitFor([&] { return position() > from + 100; }, kWaitMs));
    QCOMPARE(boxes_->boxes().size(), 0);
}

// Waits

// A recording still being written when it is opened: the engine, having seen the file grow,
// waits at its end for more, so a seek there keeps the engine for seconds. The window answers
// the window manager and repaints meanwhile; the keys and the click that come are held and
// handled afterwards, one handler after the other, in the order they came.
void PlayerWindowTest::openGrowingRecording() {
    const QString path = dir_.filePath(QStringLiteral("recording.avi"));
    QFile::remove(path);
    const std::unique_ptr<QProcess> recorder =
        VideoFixtures::startRecording(path, QSize(160, 120), 2.0);
    QVERIFY(recorder);
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(path).size() > 32 * 1024; }, 10000));
    openVideo(path);
    QCOMPARE(boxes_->boxes().size(), 0);
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(QTest::qWaitFor([&] { return recorder->state() == QProcess::NotRunning; }, 20000));
    // The engine has seen the file grow and waits at its end for more before it stops.
    QVERIFY(QTest::qWaitFor([&] { return mode() == Mode::Stopped; }, 20000));
}

void PlayerWindowTest::seekInAGrowingFileKeepsTheWindowAnswering() {
    choosePicture(picture_);
    openGrowingRecording();
    if (QTest::currentTestFailed())
        return;

    HandlerLog log;
    watchHandlers(*form_, log);
    QVERIFY(focusTheSlider());
    WindowProbe probe(std::uint32_t(form_->winId()));
    QVERIFY(probe.connected());
    QVERIFY2(QTest::qWaitFor([&] { return probe.answered() > 0; }), "no ping was answered");
    probe.restart();

    const QRect panel(form_->Panel1->mapToGlobal(QPoint(0, 0)), form_->Panel1->size());
    const QString pause = screenPoint(form_->BitBtn3);
    std::atomic<bool> acted{false};
    std::atomic<bool> inputSent{false};
    std::atomic<bool> uncoveredWhileWaiting{false};
    std::atomic<Clock::rep> repaintMs{0};
    std::thread user([&] {
        if (!xdotool(QStringLiteral("key End"))) {
            acted = true;
            return;
        }
        // The key's handler has been waiting for a while: a seek at the file's end.
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < giveUp && !waitedFor(log, milliseconds(300)))
            std::this_thread::sleep_for(milliseconds(5));
        repaintMs = probe.timeToRepaint(panel, std::chrono::seconds(10)).count();
        uncoveredWhileWaiting = log.scrolling.load();
        inputSent = xdotool(QStringLiteral("key Home")) &&
                    xdotool(QStringLiteral("mousemove %1 click 1").arg(pause));
        acted = true;
    });
    const QStringList expected = {scrollName(TScrollCode::scBottom),
                                  scrollName(TScrollCode::scEndScroll),
                                  scrollName(TScrollCode::scTop),
                                  scrollName(TScrollCode::scEndScroll), QStringLiteral("pause")};
    const bool done = QTest::qWaitFor(
        [&] { return acted && log.running == 0 && log.actions().size() >= expected.size(); },
        60000);
    const milliseconds unanswered = probe.longestUnanswered();
    user.join();
    QVERIFY2(done, qPrintable(log.actions().join(QStringLiteral(", "))));
    QVERIFY(inputSent);

    QStringList took;
    for (const qint64 ms : std::as_const(log.scrollMs))
        took.append(QString::number(ms));
    qInfo("the slider's handlers took %s ms; longest unanswered ping %lld ms; the uncovered "
          "panel drawn again after %lld ms",
          qPrintable(took.join(QStringLiteral(", "))), static_cast<long long>(unanswered.count()),
          static_cast<long long>(repaintMs.load()));
    // The engine held a seek long enough for a user to see the window hang.
    QVERIFY2(std::any_of(log.scrollMs.cbegin(), log.scrollMs.cend(),
                         [](qint64 ms) { return ms >= 1000; }),
             "no seek in the growing file waited");
    QVERIFY2(unanswered <= kAnswerBound,
             qPrintable(QStringLiteral("a ping waited %1 ms").arg(unanswered.count())));
    QVERIFY2(uncoveredWhileWaiting, "the wait was over before the panel had been drawn again");
    QVERIFY(milliseconds(repaintMs.load()) <= kAnswerBound);

    QVERIFY2(log.nested.isEmpty(), qPrintable(log.whatNested()));
    QCOMPARE(log.actions(), expected);
    // Home played from the start, then Pause paused it.
    QCOMPARE(mode(), Mode::Paused);
    QVERIFY(form_->PauseHighlighted);
    QVERIFY2(position() < form_->MediaPlayer1.Length() / 2,
             qPrintable(QString::number(position())));
    QCOMPARE(boxes_->boxes().size(), 0);
}

// The pointer drags the thumb on while a notification's seek waits: the moves held meanwhile
// come as one, so the thumb goes once to where the pointer was last, not through every place
// it passed with a wait at each.
void PlayerWindowTest::dragHeldThroughAWaitGoesOnceToThePointer() {
    openGrowingRecording();
    if (QTest::currentTestFailed())
        return;
    HandlerLog log;
    watchHandlers(*form_, log);
    QList<int> positions;
    form_->ScrollBar1->OnScroll = [&, scroll = form_->ScrollBar1->OnScroll](TScrollCode code,
                                                                            int& position) {
        positions.append(position);
        scroll(code, position);
    };
    TScrollBar* bar = form_->ScrollBar1;
    const auto screenAt = [&](int value) {
        const QPoint p = bar->mapToGlobal(pointerFor(bar, value));
        return QStringLiteral("%1 %2").arg(p.x()).arg(p.y());
    };
    // The thumb is taken where the slider's tick has put it for the end.
    QVERIFY(QTest::qWaitFor([&] { return bar->Position() == 100; }));
    const QPoint thumb = bar->mapToGlobal(partOf(bar, QStyle::SC_ScrollBarSlider).center());
    QStringList steps;
    for (int value = 10; value <= 90; value += 10)
        steps.append(screenAt(value));
    std::atomic<bool> acted{false};
    std::atomic<int> movedBeforeTheWait{0};
    std::thread user([&] {
        xdotool(QStringLiteral("mousemove %1 %2 mousedown 1").arg(thumb.x()).arg(thumb.y()));
        // One step at a time until a step's seek waits; the rest come during that wait.
        qsizetype next = 0;
        while (next < steps.size() - 2) {
            xdotool(QStringLiteral("mousemove ") + steps[next++]);
            const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(1);
            while (Clock::now() < giveUp && !waitedFor(log, milliseconds(300)))
                std::this_thread::sleep_for(milliseconds(5));
            if (waitedFor(log, milliseconds(300)))
                break;
        }
        movedBeforeTheWait = int(next);
        for (; next < steps.size(); ++next)
            xdotool(QStringLiteral("mousemove ") + steps[next]);
        xdotool(QStringLiteral("mouseup 1"));
        acted = true;
    });
    const bool done = QTest::qWaitFor(
        [&] {
            return acted && log.running == 0 &&
                   log.actions().contains(scrollName(TScrollCode::scEndScroll));
        },
        60000);
    user.join();
    QVERIFY2(done, qPrintable(log.actions().join(QStringLiteral(", "))));
    QStringList took;
    for (const qint64 ms : std::as_const(log.scrollMs))
        took.append(QString::number(ms));
    QStringList at;
    for (const int position : std::as_const(positions))
        at.append(QString::number(position));
    qInfo("%d steps before the wait; the drag's notifications: %s, at %s; they took %s ms",
          movedBeforeTheWait.load(), qPrintable(log.actions().join(QStringLiteral(", "))),
          qPrintable(at.join(QStringLiteral(", "))), qPrintable(took.join(QStringLiteral(", "))));
    QVERIFY2(std::any_of(log.scrollMs.cbegin(), log.scrollMs.cend(),
                         [](qint64 ms) { return ms >= 1000; }),
             "no seek in the growing file waited");
    // The steps before the wait, one for the moves held through it, the thumb let go there and
    // the end of the scroll.
    const qsizetype expected = movedBeforeTheWait + 3;
    QCOMPARE(log.actions().size(), expected);
    // The thumb keeps where it was taken under the pointer: the first step went to 10 of it.
    const int last = positions.first() + 80;
    QCOMPARE(log.actions().at(expected - 3), scrollName(TScrollCode::scTrack));
    QCOMPARE(positions.at(expected - 3), last);
    QCOMPARE(log.actions().at(expected - 2), scrollName(TScrollCode::scPosition));
    QCOMPARE(positions.at(expected - 2), last);
    QVERIFY2(log.nested.isEmpty(), qPrintable(log.whatNested()));
    QCOMPARE(bar->Position(), last);
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::openThatDoesNotAnswerKeepsTheWindowAnswering_data() {
    QTest::addColumn<bool>("closeBox");
    // X11's close box, and a close the window is asked for as a Wayland compositor asks.
    QTest::newRow("close box") << true;
    QTest::newRow("window asked to close") << false;
}

// A FIFO that the engine opens but nobody writes: the open waits its whole bound. The window
// answers meanwhile; no tick runs inside the open; a close asked for meanwhile closes the
// window once the open has failed and its box is gone.
void PlayerWindowTest::openThatDoesNotAnswerKeepsTheWindowAnswering() {
    QFETCH(bool, closeBox);
    const QString fifo = dir_.filePath(QStringLiteral("never written.avi"));
    QFile::remove(fifo);
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    choosePicture(picture_);
    WindowProbe probe(std::uint32_t(form_->winId()));
    QVERIFY(probe.connected());
    QVERIFY2(QTest::qWaitFor([&] { return probe.answered() > 0; }), "no ping was answered");

    // The FIFO opened to read lets the writer's open through: the handler has begun to open.
    std::atomic<bool> opening{false};
    std::atomic<bool> stop{false};
    int writer = -1;
    std::thread user([&] {
        while (!stop &&
               (writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK)) < 0 &&
               errno == ENXIO)
            std::this_thread::sleep_for(milliseconds(2));
        if (writer < 0)
            return;
        probe.restart();
        opening = true;
        if (closeBox)
            probe.requestClose();
    });
    // Inside the handler, before its box: in the open's wait.
    bool returned = false;
    const auto waiting = [&] {
        return opening && !returned && boxes_->boxes().isEmpty() &&
               !QApplication::activeModalWidget();
    };
    int ticksInTheWait = 0;
    int ticksAfter = 0;
    form_->Timer1.OnTimer = [&, tick = form_->Timer1.OnTimer] {
        if (waiting())
            ++ticksInTheWait;
        else if (opening)
            ++ticksAfter;
        tick();
    };
    bool asked = false;
    QTimer asker;
    asker.setInterval(20);
    connect(&asker, &QTimer::timeout, form_, [&] {
        if (closeBox || asked || !waiting())
            return;
        asked = true;
        form_->windowHandle()->close();
    });
    asker.start();
    struct HideWatch : QObject {
        std::function<void()> hidden;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Hide)
                hidden();
            return false;
        }
    } watch;
    qsizetype boxesAtTheClose = -1;
    watch.hidden = [&] { boxesAtTheClose = boxes_->boxes().size(); };
    form_->installEventFilter(&watch);

    const Clock::time_point start = Clock::now();
    openVideo(fifo);
    returned = true;
    const qint64 tookMs = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    const milliseconds unanswered = probe.longestUnanswered();
    stop = true;
    user.join();
    asker.stop();
    QVERIFY2(opening, "the FIFO was never opened to read");
    qInfo("the open took %lld ms; longest unanswered ping %lld ms", static_cast<long long>(tookMs),
          static_cast<long long>(unanswered.count()));
    QVERIFY2(unanswered <= kAnswerBound,
             qPrintable(QStringLiteral("a ping waited %1 ms").arg(unanswered.count())));
    QCOMPARE(boxes_->boxes().size(), 1);
    QCOMPARE(ticksInTheWait, 0);
    // The picture's timer went on: the count above could have seen a tick.
    QVERIFY(QTest::qWaitFor([&] { return ticksAfter > 0; }));
    if (!closeBox)
        QVERIFY2(asked, "the window was never asked to close while the open waited");
    QVERIFY(QTest::qWaitFor([&] { return !form_->isVisible(); }));
    QCOMPARE(boxesAtTheClose, qsizetype(1));
    form_->removeEventFilter(&watch);
    // Lets the abandoned engine finish its read, so that it can end.
    ::close(writer);
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    MpvDevice::prepareProcess();
    TApplication application(app);
    PlayerWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player_window.moc"
