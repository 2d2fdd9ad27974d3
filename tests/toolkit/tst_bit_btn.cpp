// A button's caption colour in the shade that reads on its face as the style paints it, chosen
// again when the style or the palette changes.
#include "CaptionContrast.h"
#include "TBitBtn.h"

#include <QApplication>
#include <QStyle>
#include <QTest>

Q_DECLARE_METATYPE(QPalette)

namespace {

QPalette darkPalette(const QColor& face) {
    QPalette palette(face);
    palette.setColor(QPalette::ButtonText, QColor(214, 208, 196));
    return palette;
}

QPalette standardPalette(const QString& style) {
    QApplication::setStyle(style);
    return QApplication::style()->standardPalette();
}

// The button as it paints itself, inside its frame.
double redCaptionContrast(TBitBtn& button) {
    return captionContrast(button.grab(button.rect().adjusted(6, 6, -6, -6)).toImage(), true);
}

} // namespace

class BitBtnTest : public QObject {
    Q_OBJECT
private slots:
    void shadeFollowsTheFace_data() {
        QTest::addColumn<QString>("styleBefore");
        QTest::addColumn<QPalette>("paletteBefore");
        QTest::addColumn<QString>("styleAfter");
        QTest::addColumn<QPalette>("paletteAfter");
        const QPalette dark = darkPalette(QColor(53, 53, 53));
        QTest::newRow("Windows to Fusion, dark palette") << "Windows" << dark << "Fusion" << dark;
        QTest::newRow("Fusion to Windows, dark palette") << "Fusion" << dark << "Windows" << dark;
        QTest::newRow("Fusion, dark to darker palette")
            << "Fusion" << dark << "Fusion" << darkPalette(QColor(36, 31, 49));
        QTest::newRow("Fusion, its own to a dark palette")
            << "Fusion" << standardPalette("Fusion") << "Fusion" << dark;
    }
    void shadeFollowsTheFace() {
        QFETCH(QString, styleBefore);
        QFETCH(QPalette, paletteBefore);
        QFETCH(QString, styleAfter);
        QFETCH(QPalette, paletteAfter);
        QVERIFY(QApplication::setStyle(styleBefore));
        QApplication::setPalette(paletteBefore);
        // In a window, as buttons are: a window takes the desktop's palette for its children.
        QWidget window;
        TBitBtn button(&window);
        button.setText(QStringLiteral("Pause"));
        button.setGeometry(10, 10, 77, 33);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button.setFontColor(Qt::red);
        const QColor before = button.palette().color(QPalette::ButtonText);
        QVERIFY2(redCaptionContrast(button) >= 4.5, qPrintable(before.name()));

        QVERIFY(QApplication::setStyle(styleAfter));
        QApplication::setPalette(paletteAfter);
        // The application's palette reaches its widgets through posted events.
        QCoreApplication::processEvents();
        const QColor after = button.palette().color(QPalette::ButtonText);
        const double contrast = redCaptionContrast(button);
        QVERIFY2(contrast >= 4.5,
                 qPrintable(QStringLiteral("%1, %2:1").arg(after.name()).arg(contrast)));
        QCOMPARE(after.hue(), 0);
        // Another face, another shade: the one chosen for the face before would not do.
        QVERIFY2(after != before, qPrintable(after.name()));
        QCOMPARE(button.FontColor(), QColor(Qt::red));
    }
};

QTEST_MAIN(BitBtnTest)
#include "tst_bit_btn.moc"
