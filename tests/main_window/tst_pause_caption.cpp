// The "Pause" caption's colours as a real X window shows them, on a light and a dark palette.
#include "FakeMediaDevice.h"
#include "ReadableColour.h"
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
QPalette darkPalette(const QColor& face) {
    QPalette palette(face);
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

// What the X server shows inside the button's frame, where only its face and its caption are.
QImage insideFrame(TBitBtn* button) {
    const QRect face = button->rect().adjusted(6, 6, -6, -6);
    const QPoint origin = button->mapTo(button->window(), face.topLeft());
    return button->screen()
        ->grabWindow(button->window()->winId(), origin.x(), origin.y(), face.width(), face.height())
        .toImage();
}

bool captionShows(TBitBtn* button, const QColor& colour) {
    const QImage shot = insideFrame(button);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (near(shot.pixel(x, y), colour))
                return true;
    return false;
}

// The face's colour as drawn: the commonest pixel inside the frame.
QColor faceShown(TBitBtn* button) {
    const QImage shot = insideFrame(button);
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y)];
    QRgb commonest = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(commonest))
            commonest = it.key();
    return QColor(commonest);
}

// The caption's pixel that stands out most from the face: its strokes' cores.
double strongestContrast(TBitBtn* button, const QColor& face) {
    const QImage shot = insideFrame(button);
    double strongest = 1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            strongest = std::max(strongest, contrastRatio(QColor(shot.pixel(x, y)), face));
    return strongest;
}

} // namespace

class PauseCaptionTest : public QObject {
    Q_OBJECT
private slots:
    void captionColoursFollowThePalette_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QColor>("normal");
        QTest::newRow("light") << QApplication::style()->standardPalette() << QColor(0, 0, 0);
        QTest::newRow("dark") << darkPalette(QColor(53, 53, 53)) << QColor(214, 208, 196);
        QTest::newRow("darker") << darkPalette(QColor(36, 31, 49)) << QColor(214, 208, 196);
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
        const QColor face = pause->palette().color(QPalette::Button);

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
            // Red is shown in a shade that reads on the face, still red.
            const QColor shown = pause->palette().color(QPalette::ButtonText);
            if (state.shown == red) {
                QCOMPARE(shown.hue(), 0);
                QVERIFY2(shown.hsvSaturation() >= 100, qPrintable(shown.name()));
            } else {
                QCOMPARE(shown, state.shown);
            }
            QVERIFY2(QTest::qWaitFor([&] { return captionShows(pause, shown); }), state.state);
            if (state.other != red)
                QVERIFY2(!captionShows(pause, state.other), state.state);
            else
                QVERIFY2(!captionShows(pause, red) && !captionShows(pause, readableOn(red, face)),
                         state.state);
            const double contrast = strongestContrast(pause, faceShown(pause));
            qInfo("%s: %s on the face, %.2f:1 as drawn", state.state, qPrintable(shown.name()),
                  contrast);
            QVERIFY2(contrast >= 3,
                     qPrintable(QStringLiteral("%1: %2:1").arg(state.state).arg(contrast)));
            QTest::mouseClick(pause, Qt::LeftButton);
        }
    }
};

QTEST_MAIN(PauseCaptionTest)
#include "tst_pause_caption.moc"
