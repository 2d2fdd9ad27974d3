#pragma once

#include "MediaDevice.h"
#include "OuterPlacement.h"
#include "ScreenSaverInhibitor.h"
#include "TMediaPlayer.h"
#include "TOpenDialog.h"
#include "TScrollBar.h"
#include "TTimer.h"

#include <QFutureWatcher>
#include <QImage>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <exception>
#include <memory>

namespace Ui {
class TForm1;
}
class TForm2;
class TBitBtn;
class VideoPanel;

// The main window: the video screen, the progress slider, the three buttons and the menu.
class TForm1 : public QMainWindow {
    Q_OBJECT
    // Declared first: the player below is built over this device.
    std::unique_ptr<MediaDevice> device_;
    std::unique_ptr<Ui::TForm1> ui_;
    // Told whether the device plays; goes before the device.
    ScreenSaverInhibitor screenSaver_;

public:
    // The window owns its media device for as long as it lives.
    explicit TForm1(std::unique_ptr<MediaDevice> device, QWidget* parent = nullptr);
    ~TForm1() override;

    void setAboutWindow(TForm2* about) { Form2 = about; }

    // Handlers, connected through the exception boundary.
    void Openvideofile1Click();
    void Open25image1Click();
    void About2Click();
    void BitBtn1Click();
    void BitBtn3Click();
    void BitBtn2Click();
    void ScrollBar1Scroll(TScrollCode ScrollCode, int& ScrollPos);
    void Timer1Timer();
    void Timer2Timer();
    void FormResize();

    // The program's own state.
    std::int32_t FrameCounter = 0;
    QString VideoFileName;
    QString InsertImageFileName;
    bool PauseHighlighted = false;

    // The controls, named as the window describes them.
    TScrollBar* ScrollBar1;
    TBitBtn* BitBtn1;
    TBitBtn* BitBtn3;
    TBitBtn* BitBtn2;
    VideoPanel* Panel1;
    TMediaPlayer MediaPlayer1;
    TTimer Timer1;
    TTimer Timer2;
    TOpenDialog OpenDialog1;
    TOpenDialog OpenDialog2;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void setUpMenu();
    void connectHandlers();
    // The insert schedule stops after a failed reload: its count has passed the reload tick.
    // While a reload's picture is decoded the count passes it too, and the schedule goes on.
    bool insertScheduleStopped() const {
        return !decoding_ && (FrameCounter < 0 || FrameCounter >= 25);
    }
    // A reloaded picture's pixels, decoded and scaled off the UI thread, or why they could
    // not be.
    struct DecodedPicture {
        QImage picture;
        QImage scaled;
        std::exception_ptr error;
    };
    void pictureDecoded();
    QFutureWatcher<DecodedPicture> decoder_;
    // What the panel shows, held here too so that it is let go of off the UI thread.
    DecodedPicture shownPicture_;
    bool decoding_ = false;

    TForm2* Form2 = nullptr;
    // The designed size is the outer one, frame included; the layout follows the outer size.
    OuterPlacement placement_;
};
