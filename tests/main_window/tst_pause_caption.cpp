// The "Pause" caption's colours as a real X window shows them, on a light and a dark palette.
#include "FakeMediaDevice.h"
#include "TBitBtn.h"
#include "Unit1.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QTest>

Q_DECLARE_METATYPE(QPalette)

namespace {

// A dark desktop palette whose button text is no stock colour, so the caption can only get it
// from the palette.
QPalette darkPalette() {
    QPalette palette(QColor(53, 53, 53));
    palette.setColor(QPalette::ButtonText, QColor(214, 208, 196));
    palette.setColor(QPalette::WindowText, QColor(214, 208, 196));
    return palette;
}

bool near(QRgb pixel, const QColor& colour) {
    constexpr int kTolerance = 24;
    return std::abs(qRed(pixel) - colour.red()) <= kTolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= kTolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= kTolerance;
}

// Whether the X server shows the colour anywhere inside the button's frame, where only its
// face and its caption are.
bool captionShows(TBitBtn* button, const QColor& colour) {
    const QRect face = button->rect().adjusted(6, 6, -6, -6);
    const QPoint origin = button->mapTo(button->window(), face.topLeft());
    const QImage shot = button->screen()
                            ->grabWindow(button->window()->winId(), origin.x(), origin.y(),
                                         face.width(), face.height())
                            .toImage();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (near(shot.pixel(x, y), colour))
                return true;
    return false;
}

} // namespace

class PauseCaptionTest : public QObject {
    Q_OBJECT
private slots:
    void captionColoursFollowThePalette_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QColor>("normal");
        QTest::newRow("light") << QApplication::style()->standardPalette() << QColor(0, 0, 0);
        QTest::newRow("dark") << darkPalette() << QColor(214, 208, 196);
    }
    void captionColoursFollowThePalette() {
        QFETCH(QPalette, palette);
        QFETCH(QColor, normal);
        QCOMPARE(palette.color(QPalette::ButtonText), normal);
        QApplication::setPalette(palette);
        TForm1 form(std::make_unique<FakeMediaDevice>());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TBitBtn* pause = form.BitBtn3;
        const QColor red(255, 0, 0);

        // Each state's caption colour; the other one of the two must not show.
        const struct {
            const char* state;
            QColor shown;
            QColor other;
        } states[] = {
            {"at start", normal, red},
            {"pressed in", red, normal},
            {"toggled off", normal, red},
            {"pressed in again", red, normal},
        };
        for (const auto& state : states) {
            QCOMPARE(pause->FontColor(), state.shown);
            QVERIFY2(QTest::qWaitFor([&] { return captionShows(pause, state.shown); }),
                     state.state);
            QVERIFY2(!captionShows(pause, state.other), state.state);
            QTest::mouseClick(pause, Qt::LeftButton);
        }
    }
};

QTEST_MAIN(PauseCaptionTest)
#include "tst_pause_caption.moc"
