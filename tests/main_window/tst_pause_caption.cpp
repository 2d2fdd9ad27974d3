// The "Pause" caption's colours as a real X window shows them, under the style's own palette,
// dark palettes and a desktop's dark theme.
#include "CaptionContrast.h"
#include "FakeMediaDevice.h"
#include "ReadableColour.h"
#include "TBitBtn.h"
#include "Unit1.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <optional>

namespace {

// A dark desktop palette whose button text is no stock colour, so the caption can only get it
// from the palette.
QPalette darkPalette(const QColor& face) {
    QPalette palette(face);
    palette.setColor(QPalette::ButtonText, QColor(214, 208, 196));
    palette.setColor(QPalette::WindowText, QColor(214, 208, 196));
    return palette;
}

bool dark(const QColor& colour) {
    // Where white stands out more than black does.
    return contrastRatio(colour, Qt::white) > contrastRatio(colour, Qt::black);
}

// Each setting the caption is drawn under, with the platform theme its entry runs with: one
// theme a process.
struct Setting {
    const char* name;
    const char* platformTheme;
    // Set by the test; none: the theme's own.
    const char* style;
    // A dark palette on this face; none: the style's or the theme's own palette.
    std::optional<QColor> face;
    bool darkFace;
};
const Setting kSettings[] = {
    {"Fusion, its own palette", "generic", "Fusion", std::nullopt, false},
    {"Fusion, dark palette", "generic", "Fusion", QColor(53, 53, 53), true},
    {"Fusion, darker palette", "generic", "Fusion", QColor(36, 31, 49), true},
    {"GTK Adwaita dark", "gtk3", nullptr, std::nullopt, true},
};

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

} // namespace

class PauseCaptionTest : public QObject {
    Q_OBJECT
private slots:
    void captionReadsOnTheFaceAsDrawn_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<std::optional<QColor>>("face");
        QTest::addColumn<bool>("darkFace");
        const QString theme = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
        for (const Setting& setting : kSettings)
            if (theme == QLatin1String(setting.platformTheme))
                QTest::newRow(setting.name)
                    << QString::fromLatin1(setting.style) << setting.face << setting.darkFace;
    }
    void captionReadsOnTheFaceAsDrawn() {
        QFETCH(QString, style);
        QFETCH(std::optional<QColor>, face);
        QFETCH(bool, darkFace);
        if (!style.isEmpty())
            QVERIFY(QApplication::setStyle(style));
        if (face)
            QApplication::setPalette(darkPalette(*face));
        else if (!style.isEmpty())
            QApplication::setPalette(QApplication::style()->standardPalette());
        // The theme's own palette is the one it gave: a dark one for a dark theme.
        const QColor normal = QApplication::palette().color(QPalette::ButtonText);
        QCOMPARE(dark(QApplication::palette().color(QPalette::Button)), darkFace);

        TForm1 form(std::make_unique<FakeMediaDevice>());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TBitBtn* pause = form.BitBtn3;
        const QColor red(255, 0, 0);
        const QPoint over = pause->rect().center();
        const QPoint away(pause->width() + 40, pause->height() / 2);
        std::optional<QColor> redShown;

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
            // Red is shown in a shade that reads on the face, still red: on a face as light as
            // Fusion's dark one under the pointer, 4.5:1 leaves red a third of its saturation.
            const QColor shown = pause->palette().color(QPalette::ButtonText);
            if (state.shown == red) {
                QCOMPARE(shown.hue(), 0);
                QVERIFY2(shown.hsvSaturation() >= 64, qPrintable(shown.name()));
                redShown = shown;
            } else {
                QCOMPARE(shown, state.shown);
            }
            // The face as the style paints it under the pointer, away from it, and held down
            // (the press that ends in the next click).
            const struct {
                const char* look;
                QPoint pointer;
                bool down;
            } looks[] = {
                {"pointer away", away, false},
                {"pointer over", over, false},
                {"held down", over, true},
            };
            for (const auto& look : looks) {
                const QString where = QStringLiteral("%1, %2").arg(state.state, look.look);
                QTest::mouseMove(pause, look.pointer);
                QTRY_COMPARE(pause->underMouse(), look.pointer == over);
                if (look.down)
                    QTest::mousePress(pause, Qt::LeftButton, {}, over);
                QCOMPARE(pause->isDown(), look.down);
                // Painted and put on the X server before its picture is asked for.
                pause->repaint();
                QVERIFY2(QTest::qWaitFor([&] { return captionShows(pause, shown); }),
                         qPrintable(where));
                if (state.other != red)
                    QVERIFY2(!captionShows(pause, state.other), qPrintable(where));
                else
                    QVERIFY2(!captionShows(pause, red) &&
                                 !(redShown && captionShows(pause, *redShown)),
                             qPrintable(where));
                const double contrast = captionContrast(insideFrame(pause), state.shown == red);
                qInfo("%s: %s, %.2f:1 as drawn", qPrintable(where), qPrintable(shown.name()),
                      contrast);
                QVERIFY2(
                    contrast >= 4.5,
                    qPrintable(
                        QStringLiteral("%1: %2:1 as drawn").arg(where).arg(contrast, 0, 'f', 2)));
            }
            QTest::mouseRelease(pause, Qt::LeftButton, {}, over);
        }
    }
};

QTEST_MAIN(PauseCaptionTest)
#include "tst_pause_caption.moc"
