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

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Format = VideoFixtures::Format;
using Mode = MediaDevice::Mode;
using Layer = VideoPanel::Layer;

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kMagenta(255, 0, 255);
constexpr int kWaitMs = 5000;
// One frame of the 25 fps fixtures: what a position may be off after an exact seek.
constexpr int kFrameMs = 40;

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
    form_ = new TForm1(std::make_unique<MpvDevice>(testEngineOptions()));
    // Each tick of the slider's timer is counted on its way to the form's own handler.
    sliderTicks_ = 0;
    form_->Timer2.OnTimer = [this, handler = form_->Timer2.OnTimer] {
        ++sliderTicks_;
        handler();
    };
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
                    : redBlue();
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

    openVideo(greenThen());
    QCOMPARE(caption(), QStringLiteral("Orvane  ") + greenThen());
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

    openVideo(redBlue());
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
    QTest::newRow("width only") << QSize(1000, 583);
    // Without a window manager to maximise it, the whole screen by hand.
    QTest::newRow("whole screen") << QSize(1024, 768);
}

void PlayerWindowTest::videoFillsTheResizedPanel() {
    QFETCH(QSize, outer);
    openVideo(red());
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
    openVideo(red());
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
    openVideo(red());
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
    openVideo(red());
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

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    MpvDevice::prepareProcess();
    TApplication application(app);
    PlayerWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_player_window.moc"
