#include "Unit1.h"

#include "BitmapFile.h"
#include "CloseKey.h"
#include "DesignedSize.h"
#include "DisplayPath.h"
#include "GlVideoSurface.h"
#include "HandlerBoundary.h"
#include "MenuAccess.h"
#include "MessageBoxes.h"
#include "ProgressPercent.h"
#include "TBitBtn.h"
#include "TScrollBar.h"
#include "Unit2.h"
#include "VideoPanel.h"
#include "WindowCaption.h"
#include "ui_Unit1.h"

#include <QMenuBar>
#include <QtConcurrent>
#include <chrono>

namespace {

constexpr std::int32_t ReloadTick = 25;
constexpr std::chrono::milliseconds InsertTimerInterval{40};

QFont windowFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    return font;
}

} // namespace

TForm1::TForm1(std::unique_ptr<MediaDevice> device, QWidget* parent)
    : QMainWindow(parent)
    , device_(std::move(device))
    , ui_(std::make_unique<Ui::TForm1>())
    , MediaPlayer1(*device_)
    , Timer1(int(InsertTimerInterval.count()))
    , Timer2(100)
    // Any file the engine reads plays; "*.avi" stays the first filter and the one selected.
    , OpenDialog1(QStringLiteral("Video files|*.avi|All files|*"))
    , OpenDialog2(QStringLiteral("Bmp files|*.bmp"))
    , placement_(*this, DesignedOuterSize, [this] { deliverEvent([this] { FormResize(); }); }) {
    setFont(windowFont());
    ui_->setupUi(this);
    ScrollBar1 = ui_->ScrollBar1;
    BitBtn1 = ui_->BitBtn1;
    BitBtn3 = ui_->BitBtn3;
    BitBtn2 = ui_->BitBtn2;
    Panel1 = ui_->Panel1;
    // Screen readers tell Pause's highlight as a pressed-in toggle.
    BitBtn3->setPressedIn(PauseHighlighted);
    Panel1->setReloadTick(InsertTimerInterval);
    MediaPlayer1.setDisplay(Panel1);
    if (chooseDisplayPath() == DisplayPath::OpenGl)
        device_->setGlOutput(new GlVideoSurface(Panel1));
    setUpMenu();
    connectHandlers();
    closeOnAltF4WithoutWindowManager(this);
    Timer2.setEnabled(true);
    ScrollBar1->setFocus();
    connect(device_.get(), &MediaDevice::modeChanged, &screenSaver_,
            [this] { screenSaver_.setPlaying(device_->mode() == MediaDevice::Mode::Playing); });
}

TForm1::~TForm1() {
    // Destroyed while shown, the window hides after its members are gone; a press still held
    // on the slider would end then with a handler that uses them.
    ScrollBar1->OnScroll = nullptr;
}

void TForm1::setUpMenu() {
    QMenuBar* bar = ui_->MainMenu1;
    const QList<QMenu*> menus = {ui_->File1, ui_->About1};
    QStringList titles;
    for (const QMenu* menu : menus)
        titles.append(menu->title());
    titles = withAccessLetters(titles);
    for (qsizetype i = 0; i < menus.size(); ++i) {
        menus[i]->setTitle(titles[i]);
        QStringList items;
        const QList<QAction*> actions = menus[i]->actions();
        for (const QAction* action : actions)
            items.append(action->text());
        items = withAccessLetters(items);
        for (qsizetype j = 0; j < actions.size(); ++j)
            actions[j]->setText(items[j]);
    }
    bar->setNativeMenuBar(false);
}

void TForm1::connectHandlers() {
    connect(ui_->Openvideofile1, &QAction::triggered, this,
            boundarySlot(this, [this] { Openvideofile1Click(); }));
    connect(ui_->Open25image1, &QAction::triggered, this,
            boundarySlot(this, [this] { Open25image1Click(); }));
    connect(ui_->About2, &QAction::triggered, this, boundarySlot(this, [this] { About2Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, boundarySlot(this, [this] { BitBtn1Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, boundarySlot(this, [this] { BitBtn3Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, boundarySlot(this, [this] { BitBtn2Click(); }));
    // The slider and the timers deliver their events through the boundary themselves.
    ScrollBar1->OnScroll = [this](TScrollCode code, int& pos) { ScrollBar1Scroll(code, pos); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer2.OnTimer = [this] { Timer2Timer(); };
    connect(&decoder_, &QFutureWatcherBase::finished, this,
            [this] { deliverOrHold(this, [this] { pictureDecoded(); }); });
}

void TForm1::Openvideofile1Click() {
    if (!OpenDialog1.Execute(this))
        return;
    VideoFileName = OpenDialog1.FileName();
    if (VideoFileName.isEmpty()) {
        showInformation(QStringLiteral("Нет файла"));
        return;
    }
    MediaPlayer1.setFileName(VideoFileName);
    MediaPlayer1.Open();
    setCaption(*this, QStringLiteral("Orvane  ") + VideoFileName);
    MediaPlayer1.setDisplay(Panel1);
    MediaPlayer1.setDisplayRect(Panel1->rect());
    MediaPlayer1.Play();
}

void TForm1::BitBtn1Click() {
    if (!MediaPlayer1.FileName().isEmpty())
        MediaPlayer1.Play();
}

void TForm1::BitBtn3Click() {
    if (!MediaPlayer1.FileName().isEmpty())
        MediaPlayer1.Pause();
    if (!PauseHighlighted) {
        PauseHighlighted = true;
        BitBtn3->setFontColor(Qt::red);
    } else {
        // The caption's own colour: black on the light palette it was designed on.
        BitBtn3->resetFontColor();
        PauseHighlighted = false;
    }
    BitBtn3->setPressedIn(PauseHighlighted);
}

void TForm1::BitBtn2Click() {
    close();
}

void TForm1::About2Click() {
    if (Form2)
        Form2->exec();
}

void TForm1::Open25image1Click() {
    if (!OpenDialog2.Execute(this))
        return;
    InsertImageFileName = OpenDialog2.FileName();
    // A new choice brings a schedule that a failed reload stopped back to life; a healthy
    // schedule keeps its rhythm.
    if (insertScheduleStopped())
        FrameCounter = 0;
    Timer1.setEnabled(true);
}

void TForm1::Timer1Timer() {
    // The count wraps around at the 32-bit limit.
    FrameCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(FrameCounter) + 1u);
    if (FrameCounter != ReloadTick)
        return;
    // Opened afresh at every reload, so a picture changed on disk shows at the next one; a file
    // that cannot be opened fails on its tick. Reading the largest picture took the UI thread
    // 50-60 ms, decoding and scaling it 70-133 ms: they run on a worker, from the file as it
    // was opened, and the ticks meanwhile only count.
    const OpenBitmapFile file = OpenBitmapFile::open(InsertImageFileName);
    decoding_ = true;
    decoder_.setFuture(
        QtConcurrent::run([file, scale = Panel1->pictureScale()]() -> DecodedPicture {
            try {
                const QImage picture = decodeBitmap(file.read());
                if (picture.isNull())
                    return {};
                return {picture, VideoPanel::scalePicture(picture, scale), nullptr};
            } catch (...) {
                return {QImage(), QImage(), std::current_exception()};
            }
        }));
}

void TForm1::pictureDecoded() {
    decoding_ = false;
    const DecodedPicture decoded = decoder_.result();
    // A failure the pixels held is the reload's: one box, and the count left past the reload
    // tick stops the schedule.
    if (decoded.error)
        std::rethrow_exception(decoded.error);
    Panel1->showPicture(decoded.picture, decoded.scaled);
    // The picture shown before let go of on a worker: giving back the largest one's memory took
    // the UI thread 13-17 ms.
    QThreadPool::globalInstance()->start([previous = std::exchange(shownPicture_, decoded)] {});
    // Counted from the reload's tick, so that the reloads keep their period however long the
    // decoding took; one that would have come meanwhile is left out.
    FrameCounter = (FrameCounter - ReloadTick) % ReloadTick;
}

void TForm1::Timer2Timer() {
    if (MediaPlayer1.FileName().isEmpty() || !MediaPlayer1.isOpen())
        return;
    const std::int32_t position = MediaPlayer1.Position();
    const std::int32_t length = MediaPlayer1.Length();
    ScrollBar1->setPosition(progressPercent(position, length));
}

void TForm1::ScrollBar1Scroll([[maybe_unused]] TScrollCode ScrollCode,
                              [[maybe_unused]] int& ScrollPos) {
    if (MediaPlayer1.FileName().isEmpty())
        return;
    const std::int32_t step = MediaPlayer1.Length() / 100;
    MediaPlayer1.setPosition(step * ScrollBar1->Position());
    MediaPlayer1.Play();
}

void TForm1::FormResize() {
    const QSize outer = placement_.outerSize();
    const int H = outer.height();
    const int W = outer.width();
    MediaPlayer1.setDisplay(Panel1);
    Panel1->resize(Panel1->width(), H - BelowThePanel);
    // The display rectangle follows the panel's new height, so the video fills the panel
    // right after every resize.
    MediaPlayer1.setDisplayRect(Panel1->rect());
    ScrollBar1->move(ScrollBar1->x(), H - 140);
    ScrollBar1->resize(W - 18, ScrollBar1->height());
    BitBtn2->move(W - 90, H - 100);
    BitBtn1->move(4, H - 100);
    BitBtn3->move(88, H - 100);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The panel spans the client width at the top.
    Panel1->resize(centralWidget()->width(), Panel1->height());
    // Resizes during a handler's wait are laid out once, after it.
    deliverOrHold(
        this, [this] { FormResize(); }, this);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    placement_.shown();
}

bool TForm1::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    placement_.nativeEvent(eventType, message);
    return QMainWindow::nativeEvent(eventType, message, result);
}
