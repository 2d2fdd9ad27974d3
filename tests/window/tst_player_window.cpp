// The main window with the real media engine in a real X window, used as a user would: the
// menu through its file dialogs, the buttons, the slider, the window's size.
#include "Application.h"
#include "BadInputs.h"
#include "BoundaryMediaHost.h"
#include "DesignedSize.h"
#include "DialogDriver.h"
#include "DisplayPathExpected.h"
#include "EngineOptions.h"
#include "ErrorBoxWatcher.h"
#include "GlContextLoss.h"
#include "HandlerBoundary.h"
#include "MpvDevice.h"
#include "PanelImage.h"
#include "PixelWatch.h"
#include "Pixels.h"
#include "TBitBtn.h"
#include "TScrollBar.h"
#include "Unit1.h"
#include "UserPermissions.h"
#include "VideoFixtures.h"
#include "VideoPanel.h"
#include "WaylandShmOnly.h"
#include "WindowProbe.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <iterator>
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
// The longest the screen may show a flash's picture over a 25 fps video: its one frame, and two
// more for a busy machine; one never taken away stays until the next reload, a second after its
// own. A picture kept one frame too long (80 ms) looks on the screen like one frame late on a
// busy machine: the panel's record of its paints tells that one.
constexpr milliseconds kPictureLeavesTheScreenWithin{3 * kFrameMs};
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

// The first share of a file's bytes, as a copy cut short in writing leaves it.
bool writeFirstBytes(const QString& whole, const QString& path, double share) {
    QFile source(whole);
    QFile target(path);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = source.read(qint64(double(source.size()) * share));
    return target.write(bytes) == bytes.size();
}

// The inodes of this process's internet sockets: those its descriptors hold that the kernel's
// tables of UDP and TCP sockets list, listening or not.
QSet<QByteArray> internetSockets() {
    QSet<QByteArray> held;
    const QString fds = QStringLiteral("/proc/self/fd");
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
        char target[64] = {};
        const ssize_t length =
            ::readlink(QFile::encodeName(fds + '/' + fd).constData(), target, sizeof target - 1);
        const QByteArray link(target, length > 0 ? length : 0);
        if (link.startsWith("socket:["))
            held.insert(link.mid(8, link.size() - 9));
    }
    QSet<QByteArray> internet;
    for (const char* table : {"udp", "udp6", "tcp", "tcp6"}) {
        QFile file(QStringLiteral("/proc/self/net/") + table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the column names
        while (!file.atEnd()) {
            const QList<QByteArray> columns = file.readLine().simplified().split(' ');
            if (columns.size() > 9 && held.contains(columns[9]))
                internet.insert(columns[9]);
        }
    }
    return internet;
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
    void aFileWhoseDataStopsEarlyEndsWhereItStops();
    void secondOpenReplacesTheFirst();
    void soundOnlyFilePlaysOverThePanelFace();
    void badInputFailsOnceOrPlays_data();
    void badInputFailsOnceOrPlays();
    void aFolderChosenInTheDialogIsEnteredNotOpened();
    void aSessionDescriptionOpensNoSocket();
    void awkwardNamesPlay_data();
    void awkwardNamesPlay();
    void errorBoxShowsThePictureNameAsTyped_data();
    void errorBoxShowsThePictureNameAsTyped();

    void videoFillsTheResizedPanel_data();
    void videoFillsTheResizedPanel();
    void aWindowLargerThanTheScreenCostsNoMoreThanTheScreen();

    void flashShowsForOneFrameOverAPlayingVideo();
    void pictureStaysOverAPausedVideo();
    void flashShowsOnItsTickOverAStillOrASlowVideo_data();
    void flashShowsOnItsTickOverAStillOrASlowVideo();
    void flashTakesOneFramesPlaceOverA25FpsVideo();
    void atTheStartThePictureWaitsForTheVideosFirstFrames();
    void pictureWithoutVideoStaysAndFollowsAResize_data();
    void pictureWithoutVideoStaysAndFollowsAResize();
    void pictureOverAPausedVideoFollowsAResize();
    void aFailedOpenGlPathLeavesTheVideoToTheSoftwarePath();
    void aLostGlContextLeavesTheVideoToTheSoftwarePath_data();
    void aLostGlContextLeavesTheVideoToTheSoftwarePath();

    void thumbLetGoAfterARestSeeksWhereItWasLetGo();
    void heldTrackPagesUpToThePointerAndStops();
    void errorBoxEndsTheHeldPress_data();
    void errorBoxEndsTheHeldPress();
    void endKeySeeksToTheLastStep_data();
    void endKeySeeksToTheLastStep();
    void keysEndWhereTheyMovedTheThumb();
    void scrollOnAPausedVideoPlaysAgain_data();
    void scrollOnAPausedVideoPlaysAgain();

    void seekInAGrowingFileKeepsTheWindowAnswering();
    void dragHeldThroughAWaitGoesOnceToThePointer();
    void openThatDoesNotAnswerKeepsTheWindowAnswering_data();
    void openThatDoesNotAnswerKeepsTheWindowAnswering();

private:
    // What the panel showed on top and when, with the picture's reloads and the video's new
    // frames in between, in the order they came.
    struct Happening {
        enum Kind { Reload, NewFrame, PictureShown, OtherShown } kind;
        std::chrono::steady_clock::time_point at;
    };
    // Until the guard goes.
    [[nodiscard]] QScopeGuard<std::function<void()>> record(QList<Happening>& log);
    void openVideo(const QString& path);
    void choosePicture(const QString& path);
    // Records the layer each paint shows on top, in order, while the form lives.
    void recordLayers(QList<Layer>& painted);
    // Chooses the picture over a playing video and follows that many of its reloads: each shows
    // the picture in place of one frame and the video's next frame covers it, as the panel
    // records its paints and as it draws again, and on X11 as the screen shows. False, saying
    // why, when one did not.
    bool pictureFlashesOverTheVideo(int flashes = 1);
    void resizeOuter(QSize outer);
    QImage panelImage() const { return ::panelImage(*form_->Panel1); }
    // The caption as the window system shows it.
    QString caption() const { return form_->windowHandle()->title(); }
    Mode mode() const { return form_->MediaPlayer1.device().mode(); }
    std::int32_t position() const { return form_->MediaPlayer1.Position(); }
    bool focusTheSlider();
    // A recording of that many seconds opened while it was being written, played up to where
    // it ended.
    void openGrowingRecording(double seconds = 2.0);
    // Waits until the slider's timer has ticked `ticks` more times.
    bool waitForSliderTicks(int ticks);

    // The clips the functions share, each made on its first use: a run of one function makes
    // only the clips it plays.
    QString clip(QString& made, const char* name, Format format, QSize size, double seconds,
                 const QList<QColor>& colours);
    // 3 s, red then blue, 4:3
    QString redBlue() {
        return clip(redBlue_, "red-blue.avi", Format::AviMjpeg, {160, 120}, 3.0, {kRed, kBlue});
    }
    // 3 s, red only
    QString red() { return clip(red_, "red.avi", Format::AviMjpeg, {160, 120}, 3.0, {kRed}); }
    // 2 s, green then yellow, another size
    QString greenThen() {
        return clip(greenThen_, "green.avi", Format::AviMjpeg, {96, 64}, 2.0, {kGreen, kYellow});
    }
    // 2 s of a tone
    QString sound() { return clip(sound_, "tone.wav", Format::Wav, {}, 2.0, {}); }
    // 120 s, red, small: long enough for the slider's percent to count
    QString longClip() {
        return clip(long_, "long.avi", Format::AviMjpeg, {64, 48}, 120.0, {kRed});
    }

    QTemporaryDir dir_;
    QString redBlue_;
    QString red_;
    QString greenThen_;
    QString sound_;
    QString long_;
    QString picture_; // a small magenta BMP
    TForm1* form_ = nullptr;
    ErrorBoxWatcher* boxes_ = nullptr;
    int sliderTicks_ = 0;
};

void PlayerWindowTest::initTestCase() {
    QVERIFY(meetFilePermissionsAsAUser());
    REQUIRE_FFMPEG();
    QVERIFY(dir_.isValid());
    picture_ = writePicture(dir_.filePath("picture.bmp"), kMagenta);
    QVERIFY(!picture_.isEmpty());
}

QString PlayerWindowTest::clip(QString& made, const char* name, Format format, QSize size,
                               double seconds, const QList<QColor>& colours) {
    if (made.isEmpty()) {
        made = VideoFixtures::makeVideo(dir_.path(), QString::fromLatin1(name), format, size,
                                        seconds, 25, colours);
        if (made.isEmpty())
            QTest::qFail(qPrintable(QStringLiteral("no clip %1 made").arg(name)), __FILE__,
                         __LINE__);
    }
    return made;
}

void PlayerWindowTest::init() {
    form_ = new TForm1(std::make_unique<MpvDevice>(boundaryMediaHost(), testEngineOptions()));
    // Each tick of the slider's timer is counted on its way to the form's own handler.
    sliderTicks_ = 0;
    form_->Timer2.OnTimer = [this, handler = form_->Timer2.OnTimer] {
        ++sliderTicks_;
        handler();
    };
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    QVERIFY(onTheExpectedDisplayPath(*form_->Panel1));
    boxes_ = new ErrorBoxWatcher;
}

void PlayerWindowTest::cleanup() {
    delete boxes_;
    boxes_ = nullptr;
    delete form_;
    form_ = nullptr;
}

QScopeGuard<std::function<void()>> PlayerWindowTest::record(QList<Happening>& log) {
    using Clock = std::chrono::steady_clock;
    // Where frames are presented at the refresh, the panel hears of one after the screen showed
    // it, at the refresh's time: it goes where it showed, before the new frames that came since.
    form_->Panel1->setPresentObserver([&log](Layer layer, Clock::time_point at) {
        const auto later =
            std::find_if(log.begin(), log.end(), [at](const Happening& h) { return h.at > at; });
        log.insert(later,
                   {layer == Layer::Picture ? Happening::PictureShown : Happening::OtherShown, at});
    });
    // A reload's tick brings the counter to 25, where it stays while the picture is decoded;
    // its tick's start is the reload's moment.
    const std::function<void()> tick = form_->Timer1.OnTimer;
    form_->Timer1.OnTimer = [this, tick, &log] {
        const Clock::time_point at = Clock::now();
        tick();
        if (form_->FrameCounter == 25)
            log.append({Happening::Reload, at});
    };
    auto* frames = new QObject(form_);
    connect(&form_->MediaPlayer1.device(), &MediaDevice::frameRendered, frames,
            [&log](bool newFrame) {
                if (newFrame)
                    log.append({Happening::NewFrame, Clock::now()});
            });
    return QScopeGuard<std::function<void()>>([this, tick, frames] {
        form_->Panel1->setPresentObserver(nullptr);
        form_->Timer1.OnTimer = tick;
        delete frames;
    });
}

void PlayerWindowTest::openVideo(const QString& path) {
    acceptNextFileDialog(path);
    form_->findChild<QAction*>("Openvideofile1")->trigger();
}

void PlayerWindowTest::choosePicture(const QString& path) {
    acceptNextFileDialog(path);
    form_->findChild<QAction*>("Open25image1")->trigger();
}

void PlayerWindowTest::recordLayers(QList<Layer>& painted) {
    form_->Panel1->setPresentObserver(
        [&painted](Layer layer, std::chrono::steady_clock::time_point) { painted.append(layer); });
}

bool PlayerWindowTest::pictureFlashesOverTheVideo(int flashes) {
    const VideoPanel* panel = form_->Panel1;
    PixelWatch screen(panel->mapToGlobal(panel->rect().center()));
    QList<Happening> log;
    const auto recording = record(log);
    choosePicture(picture_);
    // Every judgement is made and told; a wait that ends without what it waits for ends it.
    bool judged = true;
    const auto failed = [&judged](int flash, const QString& what) {
        qWarning("flash %d: %s", flash, qPrintable(what));
        judged = false;
        return false;
    };
    // Loaded on the reload's tick, not before; drawn while it is on top.
    if (panel->hasPicture())
        return failed(1, QStringLiteral("the picture loaded before its tick"));
    if (!QTest::qWaitFor([&] { return panel->topLayer() == Layer::Picture; }, 3000))
        return failed(1, QStringLiteral("the picture never came on top"));
    if (!fillsInsideTheBevel(panelImage(), kMagenta))
        return failed(1, QStringLiteral("the picture on top is not drawn"));
    const auto next = [&](qsizetype from, std::initializer_list<Happening::Kind> kinds) {
        while (from < log.size() &&
               std::find(kinds.begin(), kinds.end(), log[from].kind) == kinds.end())
            ++from;
        return from;
    };
    // A flash as recorded: its reload, the picture's first paint after it, the video's next new
    // frame after that and the first paint after the frame.
    struct Flash {
        qsizetype reload, shown, covering, after;
    };
    const auto flashAfter = [&](qsizetype reload) {
        Flash f{reload, next(reload + 1, {Happening::PictureShown}), 0, 0};
        f.covering = next(f.shown + 1, {Happening::NewFrame});
        f.after = next(f.covering + 1, {Happening::PictureShown, Happening::OtherShown});
        return f;
    };
    QList<Flash> seen;
    for (int flash = 1; flash <= flashes; ++flash) {
        const qsizetype from = seen.isEmpty() ? -1 : seen.last().reload;
        Flash f{};
        if (!QTest::qWaitFor(
                [&] {
                    f = flashAfter(next(from + 1, {Happening::Reload}));
                    return f.after < log.size();
                },
                3000))
            return failed(flash,
                          QStringLiteral("the picture did not show and give way to a frame"));
        // Drawn again as it is now, once the frame after the picture's has shown: the video.
        const QImage image = panelImage();
        if (image.isNull() || nearColour(image.pixelColor(image.rect().center()), kMagenta))
            failed(flash, QStringLiteral("the panel draws the picture over the next frame"));
        seen.append(f);
    }
    // Each flash is judged up to the next reload; the last over the video's next few frames,
    // which outlast the screen's bound.
    constexpr int kFramesAfterTheLast = 4;
    const auto framesSince = [&](qsizetype from) {
        return std::count_if(log.cbegin() + from, log.cend(),
                             [](const Happening& h) { return h.kind == Happening::NewFrame; });
    };
    if (!QTest::qWaitFor([&] { return framesSince(seen.last().after) >= kFramesAfterTheLast; },
                         kWaitMs))
        return failed(flashes, QStringLiteral("the video's frames stopped after it"));
    const qsizetype judgedUntil = log.size();
    const Clock::time_point judgedAt = Clock::now();

    const QList<PixelWatch::Change> shownOnScreen = screen.changes();
    for (int flash = 1; flash <= flashes; ++flash) {
        const Flash& f = seen[flash - 1];
        const qsizetype until = std::min(next(f.reload + 1, {Happening::Reload}), judgedUntil);
        const Clock::time_point untilAt = until < judgedUntil ? log[until].at : judgedAt;
        if (until < f.shown)
            failed(flash, QStringLiteral("its reload showed no picture"));
        // Exactly one frame: the paint after the frame that follows the picture's shows the
        // video, and nothing shows the picture again before the next reload.
        if (log[f.after].kind == Happening::PictureShown ||
            next(f.after, {Happening::PictureShown}) < until)
            failed(flash, QStringLiteral("the picture showed past the frame after its own"));
        if (!screen.connected())
            continue;
        // On the screen: the picture seen after the reload, and gone well before the next.
        const auto magenta = [](std::uint32_t colour) {
            return nearColour(QColor::fromRgb(colour), kMagenta);
        };
        const auto atReload = std::find_if(shownOnScreen.cbegin(), shownOnScreen.cend(),
                                           [&](const auto& c) { return c.at > log[f.reload].at; });
        if (atReload != shownOnScreen.cbegin() && magenta(std::prev(atReload)->colour)) {
            failed(flash, QStringLiteral("the picture was on the screen at its reload"));
            continue;
        }
        const auto appeared = std::find_if(atReload, shownOnScreen.cend(),
                                           [&](const auto& c) { return magenta(c.colour); });
        if (appeared == shownOnScreen.cend() || appeared->at >= untilAt) {
            failed(flash, QStringLiteral("the picture never reached the screen"));
            continue;
        }
        const auto gone = std::find_if(appeared, shownOnScreen.cend(),
                                       [&](const auto& c) { return !magenta(c.colour); });
        const auto stayed = std::chrono::duration_cast<milliseconds>(
            (gone == shownOnScreen.cend() ? judgedAt : gone->at) - appeared->at);
        if (stayed > kPictureLeavesTheScreenWithin)
            failed(flash,
                   QStringLiteral("the picture stayed on the screen %1 ms").arg(stayed.count()));
    }
    return judged;
}

void PlayerWindowTest::resizeOuter(QSize outer) {
    // No window manager draws a frame here, so the outer size is the window's own.
    form_->resize(outer - (form_->frameGeometry().size() - form_->size()));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return form_->frameGeometry().size() == outer &&
                   form_->Panel1->size() ==
                       QSize(form_->centralWidget()->width(), outer.height() - BelowThePanel);
        },
        kWaitMs));
}

bool PlayerWindowTest::waitForSliderTicks(int ticks) {
    const int until = sliderTicks_ + ticks;
    return QTest::qWaitFor([&] { return sliderTicks_ >= until; }, kWaitMs);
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
    // The panel at its first layout has the designed size, neither of these proportions.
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
    QCOMPARE(image.size(), DesignedPanelSize);
    QVERIFY(fills(image, kBlue));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::pauseStopsAndResumes() {
    openVideo(redBlue());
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
    openVideo(greenThen());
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

// The engine reaches the end where the data stops, and so does the player: the file's header
// still declares its whole length.
void PlayerWindowTest::aFileWhoseDataStopsEarlyEndsWhereItStops() {
    const QString whole = dir_.filePath("whole.mkv");
    QVERIFY(VideoFixtures::makeClip(
        whole, {"testsrc2=s=320x240:r=25:d=4", "sine=frequency=440:duration=4"},
        {"-c:v", "mjpeg", "-pix_fmt", "yuv420p", "-c:a", "flac", "-f", "matroska"}));
    // About a tenth of a second of the four declared.
    const QString cut = dir_.filePath("cut short.mkv");
    QVERIFY(writeFirstBytes(whole, cut, 0.03));
    openVideo(cut);
    QCOMPARE(caption(), QStringLiteral("Orvane  ") + cut);
    QList<Mode> modes;
    const QObject watch;
    connect(&form_->MediaPlayer1.device(), &MediaDevice::modeChanged, &watch,
            [&] { modes.append(mode()); });
    const std::int32_t length = form_->MediaPlayer1.Length();
    QVERIFY2(length >= 4000 - kFrameMs, qPrintable(QString::number(length)));
    QVERIFY(QTest::qWaitFor([&] { return mode() == Mode::Stopped; }, kWaitMs));
    QCOMPARE(position(), length);
    QVERIFY(QTest::qWaitFor([&] { return form_->ScrollBar1->Position() == 100; }, kWaitMs));

    // Play starts it again from the beginning, to the same end.
    modes.clear();
    QTest::mouseClick(form_->BitBtn1, Qt::LeftButton);
    QVERIFY(modes.contains(Mode::Playing));
    QVERIFY(QTest::qWaitFor([&] { return mode() == Mode::Stopped; }, kWaitMs));
    QCOMPARE(position(), length);
    QVERIFY(QTest::qWaitFor([&] { return form_->ScrollBar1->Position() == 100; }, kWaitMs));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::secondOpenReplacesTheFirst() {
    openVideo(redBlue());
    QVERIFY(QTest::qWaitFor([&] { return position() > 200; }, kWaitMs));
    openVideo(greenThen());
    QCOMPARE(caption(), QStringLiteral("Orvane  ") + greenThen());
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY2(position() < 500, qPrintable(QString::number(position())));
    QVERIFY(qAbs(form_->MediaPlayer1.Length() - 2000) <= 2 * kFrameMs);
    QVERIFY(fills(panelImage(), kGreen));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::soundOnlyFilePlaysOverThePanelFace() {
    openVideo(redBlue());
    QCOMPARE(form_->Panel1->topLayer(), Layer::Video);
    openVideo(sound());
    QCOMPARE(caption(), QStringLiteral("Orvane  ") + sound());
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
    // A folder chosen in the dialog is entered, not opened: its own test below.
    addBadInputRows([](const BadInputCase& c) { return c.input != BadInput::Directory; });
}

void PlayerWindowTest::badInputFailsOnceOrPlays() {
    QFETCH(BadInput, input);
    QFETCH(QString, error);
    const BadInputFile bad(
        input, dir_.filePath(QStringLiteral("bad %1.avi").arg(QTest::currentDataTag())),
        [this](Format format) {
            return format == Format::Mp4H264
                       ? VideoFixtures::makeVideo(dir_.path(), "whole.mp4", Format::Mp4H264,
                                                  QSize(160, 120), 2.0, 25, {kRed, kBlue})
                       : redBlue();
        });
    QVERIFY(bad.made());
    const QString& path = bad.path();

    openVideo(path);
    if (error.isEmpty()) {
        QCOMPARE(caption(), QStringLiteral("Orvane  ") + path);
        QCOMPARE(mode(), Mode::Playing);
        QVERIFY(fills(panelImage(), kRed));
        QCOMPARE(boxes_->boxes().size(), 0);
    } else {
        QVERIFY(boxes_->waitForBoxes(1));
        // Three counted ticks of the real slider timer: room for a second box, which must not
        // come.
        QVERIFY(waitForSliderTicks(3));
        QCOMPARE(boxes_->boxes().size(), 1);
        QCOMPARE(boxes_->boxes().first().icon, QMessageBox::Critical);
        // The device's words, with the engine's reason where it gave one, as a sentence.
        const QString& text = boxes_->boxes().first().text;
        QVERIFY2(text == error + QLatin1Char('.') || text.startsWith(error + QStringLiteral(": ")),
                 qPrintable(text));
        QCOMPARE(caption(), QStringLiteral("Orvane"));
        QVERIFY(!form_->MediaPlayer1.isOpen());
    }
    const qsizetype shown = boxes_->boxes().size();

    openVideo(greenThen());
    QCOMPARE(caption(), QStringLiteral("Orvane  ") + greenThen());
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(fills(panelImage(), kGreen));
    QCOMPARE(boxes_->boxes().size(), shown);
}

void PlayerWindowTest::aFolderChosenInTheDialogIsEnteredNotOpened() {
    const QString folder = dir_.filePath("folder.avi");
    QVERIFY(QDir().mkpath(folder));
    // Confirms the folder's name; sees where the dialog stands then, and cancels.
    bool stayedOpen = false;
    QString entered;
    answerNextFileDialog([&](QFileDialog* dialog) {
        chooseFile(dialog, folder);
        stayedOpen = dialog->isVisible();
        entered = dialog->directory().absolutePath();
        dialog->reject();
    });
    form_->findChild<QAction*>("Openvideofile1")->trigger();
    QVERIFY(stayedOpen);
    QCOMPARE(entered, folder);
    QCOMPARE(caption(), QStringLiteral("Orvane"));
    QVERIFY(form_->VideoFileName.isEmpty());
    QCOMPARE(boxes_->boxes().size(), 0);

    openVideo(redBlue());
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(fills(panelImage(), kRed));
}

// A file's content may describe a network session (RTP on two ports here): the engine opens
// the file and nothing it names, so the open fails at once without a socket.
void PlayerWindowTest::aSessionDescriptionOpensNoSocket() {
    const QString path = dir_.filePath("session.avi");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=Session\r\nc=IN IP4 127.0.0.1\r\n"
               "t=0 0\r\nm=video 18766 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n");
    file.close();

    // Watched from a thread of its own while the open holds the window's.
    const QSet<QByteArray> before = internetSockets();
    QSet<QByteArray> opened;
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching) {
            opened += internetSockets() - before;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QElapsedTimer sinceChosen;
    answerNextFileDialog([&](QFileDialog* dialog) {
        dialog->selectFile(path);
        sinceChosen.start();
        static_cast<QDialog*>(dialog)->accept();
    });
    form_->findChild<QAction*>("Openvideofile1")->trigger();
    const qint64 tookMs = sinceChosen.elapsed();
    watching = false;
    watcher.join();

    QVERIFY2(opened.isEmpty(), qPrintable(QStringLiteral("%1 sockets").arg(opened.size())));
    QVERIFY(boxes_->waitForBoxes(1));
    // Three counted ticks of the real slider timer: room for a second box, which must not come.
    QVERIFY(waitForSliderTicks(3));
    QCOMPARE(boxes_->boxes().size(), 1);
    QCOMPARE(boxes_->boxes().first().icon, QMessageBox::Critical);
    // Refused, not waited for until the open gave up.
    QVERIFY2(tookMs < testEngineOptions().openTimeout.count(), qPrintable(QString::number(tookMs)));
    QVERIFY(!boxes_->boxes().first().text.contains(QStringLiteral("in time")));
    QCOMPARE(caption(), QStringLiteral("Orvane"));
    QVERIFY(!form_->MediaPlayer1.isOpen());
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
    // The folder the slash in the name makes is there: a dialog that has not been in dir_ yet
    // (this function run alone) would take a path into a missing folder as a relative one.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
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
    QTest::newRow("width only") << QSize(1000, DesignedOuterSize.height());
    // Without a window manager to maximise it, the whole screen by hand.
    QTest::newRow("whole screen") << QSize(1024, 768);
}

void PlayerWindowTest::videoFillsTheResizedPanel() {
    QFETCH(QSize, outer);
    openVideo(red());
    resizeOuter(outer);
    QVERIFY(fills(panelImage(), kRed));
    QCOMPARE(panelImage().size(), QSize(outer.width(), outer.height() - BelowThePanel));
    // Scaled to the panel, not cut off by it: a larger frame would fill it as well.
    QCOMPARE(form_->MediaPlayer1.displayRect(), form_->Panel1->rect());
    // The software path renders its frames at that size; the OpenGL one draws at the surface's.
    if (!form_->Panel1->videoDrawnBySurface())
        QCOMPARE(form_->MediaPlayer1.device().frame().size(), form_->Panel1->size());
    // And it plays on at that size.
    QVERIFY(QTest::qWaitFor([&] { return position() > 300; }, kWaitMs));
    QVERIFY(fills(panelImage(), kRed));
}

// Rendering the video at the size of a 8000 x 6000 panel would take 190 MB a frame for
// pixels no screen shows; it is rendered at the screen's size and drawn over the panel.
void PlayerWindowTest::aWindowLargerThanTheScreenCostsNoMoreThanTheScreen() {
    openVideo(red());
    resizeOuter(QSize(8000, 6000));
    const QSize screen = form_->screen()->virtualSize();
    QVERIFY(QTest::qWaitFor([&] { return position() > 300; }, kWaitMs));
    // The OpenGL path's surface, and its framebuffer with it, is no larger either.
    const bool surface = form_->Panel1->videoDrawnBySurface();
    const QImage frame = surface ? panelImage() : form_->MediaPlayer1.device().frame();
    QVERIFY2(frame.width() <= screen.width() && frame.height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
    QVERIFY(fills(frame, kRed));
    QCOMPARE(form_->MediaPlayer1.displayRect(), form_->Panel1->rect());
    // The visible corner of the panel shows the video, stretched over the whole panel (on the
    // OpenGL path, over the surface).
    const QImage corner =
        surface ? frame.copy(0, 0, 200, 200) : form_->Panel1->grab(QRect(0, 0, 200, 200)).toImage();
    QVERIFY(fills(corner, kRed));
    QCOMPARE(mode(), Mode::Playing);
    QCOMPARE(boxes_->boxes().size(), 0);
}

// Insert picture

void PlayerWindowTest::flashShowsForOneFrameOverAPlayingVideo() {
    // Long enough to play through both reloads and the one after.
    openVideo(longClip());
    QCOMPARE(mode(), Mode::Playing);
    // The second reload shows that every 25th tick brings it again.
    QVERIFY(pictureFlashesOverTheVideo(2));
    QVERIFY(form_->Timer1.Enabled());
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(fills(panelImage(), kRed));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::pictureStaysOverAPausedVideo() {
    QList<Layer> painted;
    recordLayers(painted);
    openVideo(red());
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    QCOMPARE(mode(), Mode::Paused);
    choosePicture(picture_);
    QVERIFY(QTest::qWaitFor([&] { return form_->Panel1->topLayer() == Layer::Picture; }, 3000));
    QVERIFY(fillsInsideTheBevel(panelImage(), kMagenta));

    // Through the next reload nothing paints the video over it. Where the screen tells when it
    // showed a paint, the observer hears of it then.
    QVERIFY(QTest::qWaitFor([&] { return painted.contains(Layer::Picture); }, 3000));
    const qsizetype flash = painted.indexOf(Layer::Picture);
    QVERIFY(QTest::qWaitFor([&] { return form_->FrameCounter >= 20; }, 3000));
    QVERIFY(QTest::qWaitFor([&] { return form_->FrameCounter < 20; }, 3000));
    QVERIFY(!painted.mid(flash).contains(Layer::Video));
    QCOMPARE(form_->Panel1->topLayer(), Layer::Picture);
    QVERIFY(fillsInsideTheBevel(panelImage(), kMagenta));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::flashShowsOnItsTickOverAStillOrASlowVideo_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("reloads");
    // One picture and twenty seconds of sound: the video's only frame stands all along.
    QTest::newRow("one-frame music file") << "r=25:d=0.04" << 4;
    // A new picture every five seconds; the gap between them is known from ten seconds on.
    QTest::newRow("0.2 fps slideshow") << "r=0.2:d=20" << 11;
}

// No frame due within a tick of the reload: the picture shows on the reload's tick and stays
// until the video's next frame.
void PlayerWindowTest::flashShowsOnItsTickOverAStillOrASlowVideo() {
    QFETCH(QString, source);
    QFETCH(int, reloads);
    const QString path = dir_.filePath(QStringLiteral("still %1.mp4").arg(reloads));
    QVERIFY(VideoFixtures::makeClip(
        path, {"color=c=green:s=160x120:" + source, "sine=frequency=440:duration=20"},
        {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mp4"}));
    openVideo(path);
    QCOMPARE(mode(), Mode::Playing);
    QList<Happening> log;
    const auto recording = record(log);
    choosePicture(picture_);
    const auto count = [&](Happening::Kind kind) {
        return std::count_if(log.cbegin(), log.cend(),
                             [kind](const Happening& h) { return h.kind == kind; });
    };
    QVERIFY(
        QTest::qWaitFor([&] { return count(Happening::Reload) > reloads; }, reloads * 1000 + 3000));
    QCOMPARE(mode(), Mode::Playing);

    int seen = 0;
    for (qsizetype i = 0; i < log.size() && seen < reloads; ++i) {
        if (log[i].kind != Happening::Reload)
            continue;
        ++seen;
        qsizetype shown = i + 1;
        while (shown < log.size() && log[shown].kind != Happening::PictureShown)
            ++shown;
        QVERIFY2(shown < log.size(),
                 qPrintable(QStringLiteral("reload %1 shows nothing").arg(seen)));
        const auto after =
            std::chrono::duration_cast<std::chrono::milliseconds>(log[shown].at - log[i].at);
        // Within its own tick, and one more for a busy machine.
        QVERIFY2(
            after.count() <= 2 * kFrameMs,
            qPrintable(QStringLiteral("reload %1 shown after %2 ms").arg(seen).arg(after.count())));
        // On top until the video's next frame comes.
        for (qsizetype j = shown; j < log.size() && log[j].kind != Happening::NewFrame; ++j)
            QVERIFY2(log[j].kind != Happening::OtherShown,
                     qPrintable(QStringLiteral("reload %1 covered without a frame").arg(seen)));
    }
    QCOMPARE(boxes_->boxes().size(), 0);
}

// A frame due within a tick of each reload: the picture waits for it and takes its place, for
// that one frame.
void PlayerWindowTest::flashTakesOneFramesPlaceOverA25FpsVideo() {
    openVideo(longClip());
    QList<Happening> log;
    const auto recording = record(log);
    choosePicture(picture_);
    constexpr int kReloads = 3;
    const auto next = [&](qsizetype from, Happening::Kind kind) {
        while (from < log.size() && log[from].kind != kind)
            ++from;
        return from;
    };
    const auto reloads = [&] {
        return std::count_if(log.cbegin(), log.cend(),
                             [](const Happening& h) { return h.kind == Happening::Reload; });
    };
    // The reload after the last one looked at ends its flash's time.
    QVERIFY(QTest::qWaitFor([&] { return reloads() > kReloads; }, kReloads * 1000 + 3000));

    qsizetype reload = next(0, Happening::Reload);
    for (int seen = 1; seen <= kReloads; ++seen) {
        const qsizetype replaced = next(reload + 1, Happening::NewFrame);
        const qsizetype covering = next(replaced + 1, Happening::NewFrame);
        const qsizetype following = next(reload + 1, Happening::Reload);
        QVERIFY2(covering < following, qPrintable(QStringLiteral("reload %1").arg(seen)));
        const auto shownWithin = [&](qsizetype from, qsizetype to) {
            return std::any_of(log.cbegin() + from, log.cbegin() + to, [](const Happening& h) {
                return h.kind == Happening::PictureShown;
            });
        };
        // Not over the frame on screen at the reload: in place of the next one, and gone with
        // the one after.
        QVERIFY2(!shownWithin(reload, replaced),
                 qPrintable(QStringLiteral("reload %1 shown at once").arg(seen)));
        QVERIFY2(shownWithin(replaced, covering),
                 qPrintable(QStringLiteral("reload %1 not shown").arg(seen)));
        QVERIFY2(!shownWithin(covering, following),
                 qPrintable(QStringLiteral("reload %1 shown past its frame").arg(seen)));
        reload = following;
    }
    QCOMPARE(mode(), Mode::Playing);
    QCOMPARE(boxes_->boxes().size(), 0);
}

// Chosen before the video: at each open the reload falls on another of the ticks from the
// open's start, held through the open's wait or not, before the video's first frames or among
// them. The picture never stands alone over a video that is opening: one left over the face
// goes with the video's first frame, a reload's takes the place of a frame that came after it,
// and the frame after that one covers it.
void PlayerWindowTest::atTheStartThePictureWaitsForTheVideosFirstFrames() {
    QList<Happening> log;
    const auto recording = record(log);
    choosePicture(picture_);
    // Painted over the face.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::any_of(log.cbegin(), log.cend(), [](const Happening& h) {
                return h.kind == Happening::PictureShown;
            });
        },
        3000));
    const auto next = [&](qsizetype from, Happening::Kind kind) {
        while (from < log.size() && log[from].kind != kind)
            ++from;
        return from;
    };
    const auto framesWithin = [&](qsizetype from, qsizetype to) {
        return std::count_if(log.cbegin() + from, log.cbegin() + to,
                             [](const Happening& h) { return h.kind == Happening::NewFrame; });
    };
    // The reload on the open's tick `reloadOn`: the first is the one its wait held (the ticks of
    // the wait come as one), or the first after the wait when none came during it.
    int reloadOn = 0;
    std::uint64_t waitsBeforeTheOpen = 0;
    const std::function<void()> recorded = form_->Timer1.OnTimer;
    form_->Timer1.OnTimer = [&, recorded] {
        if (reloadOn > 0 && handlerWaitsEnded() > waitsBeforeTheOpen)
            form_->FrameCounter = 25 - std::exchange(reloadOn, 0);
        recorded();
    };
    constexpr int kOpens = 20;
    for (int tick = 1; tick <= kOpens; ++tick) {
        const qsizetype from = log.size();
        // No reload while the dialog is up, however long a busy machine takes over it.
        form_->FrameCounter = -1000;
        reloadOn = tick;
        waitsBeforeTheOpen = handlerWaitsEnded();
        openVideo(longClip());
        QCOMPARE(mode(), Mode::Playing);
        QVERIFY2(
            form_->Panel1->topLayer() == Layer::Video,
            qPrintable(QStringLiteral("tick %1: the picture over the opened video").arg(tick)));
        qsizetype reload = 0;
        qsizetype shown = 0;
        qsizetype covered = 0;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         reload = next(from, Happening::Reload);
                         shown = next(reload + 1, Happening::PictureShown);
                         covered = next(shown + 1, Happening::OtherShown);
                         return covered < log.size();
                     },
                     kWaitMs),
                 qPrintable(QStringLiteral("tick %1: no flash over the video").arg(tick)));
        const auto stood =
            std::chrono::duration_cast<milliseconds>(log[covered].at - log[shown].at).count();
        QVERIFY2(framesWithin(reload, shown) > 0,
                 qPrintable(QStringLiteral("tick %1: the picture shown before a frame came, for "
                                           "%2 ms")
                                .arg(tick)
                                .arg(stood)));
        QVERIFY2(framesWithin(shown, covered) == 1,
                 qPrintable(QStringLiteral("tick %1: the picture stood over %2 frames")
                                .arg(tick)
                                .arg(framesWithin(shown, covered))));
    }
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
    QCOMPARE(image.size(), QSize(outer.width(), outer.height() - BelowThePanel));
    QVERIFY(fillsInsideTheBevel(image, kMagenta));
    QCOMPARE(form_->Panel1->topLayer(), Layer::Picture);
    QCOMPARE(boxes_->boxes().size(), 0);
}

// A resize while the picture is on top of a paused video draws it again at the new size, over
// the video drawn again beneath it, and nothing covers it without a frame.
void PlayerWindowTest::pictureOverAPausedVideoFollowsAResize() {
    QList<Layer> painted;
    recordLayers(painted);
    openVideo(red());
    QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
    QCOMPARE(mode(), Mode::Paused);
    choosePicture(picture_);
    QVERIFY(QTest::qWaitFor([&] { return painted.contains(Layer::Picture); }, 3000));
    const qsizetype flash = painted.indexOf(Layer::Picture);

    resizeOuter(QSize(900, 700));
    QVERIFY(QTest::qWaitFor([&] { return painted.size() > flash + 1; }, kWaitMs));
    const QImage image = panelImage();
    QCOMPARE(image.size(), QSize(900, 550));
    QVERIFY(fillsInsideTheBevel(image, kMagenta));
    // The bevel's ring shows the video drawn again at the new size.
    QVERIFY(nearColour(image.pixelColor(0, image.height() / 2), kRed));
    QVERIFY(!painted.mid(flash).contains(Layer::Video));
    QCOMPARE(form_->Panel1->topLayer(), Layer::Picture);
    QCOMPARE(boxes_->boxes().size(), 0);
}

// Run where the OpenGL path is forced but fails (its entries in CMakeLists.txt): the software
// path shows the video and the flash, with no box.
void PlayerWindowTest::aFailedOpenGlPathLeavesTheVideoToTheSoftwarePath() {
    openVideo(red());
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(!form_->Panel1->videoDrawnBySurface());
    QVERIFY(fills(panelImage(), kRed));
    QCOMPARE(form_->MediaPlayer1.device().frame().size(), form_->Panel1->size());
    QVERIFY(pictureFlashesOverTheVideo());
    QVERIFY(fills(panelImage(), kRed));
    // A second file plays the same way.
    openVideo(greenThen());
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(fills(panelImage(), kGreen));
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::aLostGlContextLeavesTheVideoToTheSoftwarePath_data() {
    QTest::addColumn<bool>("paused");
    QTest::newRow("while playing") << false;
    QTest::newRow("while paused") << true;
}

// The software path takes the file over where it is, playing on or standing on its frame, with
// no box, and keeps the next files even once GL would work again.
void PlayerWindowTest::aLostGlContextLeavesTheVideoToTheSoftwarePath() {
    QFETCH(bool, paused);
    const auto restore = qScopeGuard([] { restoreGlContexts(); });
    openVideo(redBlue());
    QVERIFY(form_->Panel1->videoDrawnBySurface());
    QVERIFY(fills(panelImage(), kRed));
    if (paused) {
        QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
        QCOMPARE(mode(), Mode::Paused);
    }
    const std::int32_t before = position();
    loseGlContexts();
    QVERIFY(QTest::qWaitFor([&] { return !form_->Panel1->videoDrawnBySurface(); }, kWaitMs));
    QCOMPARE(mode(), paused ? Mode::Paused : Mode::Playing);
    QVERIFY(QTest::qWaitFor([&] { return fills(panelImage(), kRed); }, kWaitMs));
    if (paused) {
        QCOMPARE(position(), before);
        QTest::mouseClick(form_->BitBtn3, Qt::LeftButton);
        QCOMPARE(mode(), Mode::Playing);
    }
    // The clip turns blue halfway.
    QVERIFY(QTest::qWaitFor([&] { return fills(panelImage(), kBlue); }, kWaitMs));
    QVERIFY(pictureFlashesOverTheVideo());
    restoreGlContexts();
    openVideo(greenThen());
    QCOMPARE(mode(), Mode::Playing);
    QVERIFY(!form_->Panel1->videoDrawnBySurface());
    QVERIFY(fills(panelImage(), kGreen));
    QCOMPARE(boxes_->boxes().size(), 0);
}

// Slider

void PlayerWindowTest::thumbLetGoAfterARestSeeksWhereItWasLetGo() {
    openVideo(longClip());
    TScrollBar* bar = form_->ScrollBar1;
    const QPoint from = partOf(bar, QStyle::SC_ScrollBarSlider).center();
    const QPoint to = pointerFor(bar, 80);
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(bar, to);
    // The pointer rests for five ticks of the slider's timer, which goes on storing the
    // video's percentage; the thumb stays under the pointer.
    QVERIFY(waitForSliderTicks(5));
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
    QVERIFY(waitForSliderTicks(3));
    QCOMPARE(bar->Position(), percent);
    QCOMPARE(boxes_->boxes().size(), 0);
}

void PlayerWindowTest::heldTrackPagesUpToThePointerAndStops() {
    openVideo(longClip());
    TScrollBar* bar = form_->ScrollBar1;
    const QPoint held = pointerFor(bar, 30);
    const auto thumbUnderPointer = [&] {
        return partOf(bar, QStyle::SC_ScrollBarSlider).contains(held);
    };
    QTest::mousePress(bar, Qt::LeftButton, {}, held);
    QVERIFY(QTest::qWaitFor(thumbUnderPointer, 20000));
    // Held on for fifteen ticks of the slider's timer, thirty of Qt's repeat intervals: the
    // thumb rests under the pointer, and the video plays on from there.
    QVERIFY(waitForSliderTicks(15));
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
    openVideo(longClip());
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

// A key held as long as a user's press lasts: the real tick that falls between the key's
// press and its release puts the thumb back at the video's place, yet the release seeks where
// the key moved it. An H.264 clip, where a seek waits long enough for a tick to fall due.
void PlayerWindowTest::keysEndWhereTheyMovedTheThumb() {
    // 113 frames: a length off the hundreds, so End's last step is short of the end.
    const QString path =
        VideoFixtures::makeVideo(dir_.path(), QStringLiteral("keys.mp4"), Format::Mp4H264,
                                 QSize(64, 48), 4.52, 25, {kRed, kBlue});
    QVERIFY(!path.isEmpty());
    openVideo(path);
    QVERIFY(focusTheSlider());
    const std::int32_t lastStep = form_->MediaPlayer1.Length() / 100 * 100;
    const auto press = [&](Qt::Key key) {
        QTest::keyPress(form_->ScrollBar1, key);
        // Two ticks of the slider's timer.
        QTest::qWait(250);
        QTest::keyRelease(form_->ScrollBar1, key);
    };
    for (int round = 1; round <= 10; ++round) {
        press(Qt::Key_End);
        QVERIFY2(position() >= lastStep - kFrameMs,
                 qPrintable(QStringLiteral("End in round %1 left the video at %2 of %3")
                                .arg(round)
                                .arg(position())
                                .arg(lastStep)));
        press(Qt::Key_Home);
        // Played on from the start since.
        QVERIFY2(position() < 1000,
                 qPrintable(QStringLiteral("Home in round %1 left the video at %2")
                                .arg(round)
                                .arg(position())));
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
    openVideo(red());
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
void PlayerWindowTest::openGrowingRecording(double seconds) {
    const QString path = dir_.filePath(QStringLiteral("recording.avi"));
    QFile::remove(path);
    const std::unique_ptr<QProcess> recorder =
        VideoFixtures::startRecording(path, QSize(160, 120), seconds);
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
    // Long enough that a slow machine's open comes while the file still grows: only then does
    // the engine take it for one being written, and its seeks wait.
    openGrowingRecording(6.0);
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
    // As the program starts.
    useShmOnlyOnWayland();
    QApplication app(argc, argv);
    MpvDevice::prepareProcess();
    TApplication application(app);
    PlayerWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player_window.moc"
