// A caption colour chosen to read on each shade of a face.
#include "ReadableColour.h"

#include <QTest>

Q_DECLARE_METATYPE(QList<QColor>)

namespace {

// The caption has to read on each shade, so the lowest contrast is the one that counts. The start
// of 21 is the ratio of black to white, the highest there is, so the first background can only
// lower it.
double weakest(const QColor& colour, const QList<QColor>& backgrounds) {
    double least = 21;
    for (const QColor& background : backgrounds)
        least = std::min(least, contrastRatio(colour, background));
    return least;
}

// Luminance's order, read from the contrast with black.
double lightness(const QColor& colour) {
    // Good for comparing two colours only: the ratio grows with luminance but is not the
    // luminance.
    return contrastRatio(colour, Qt::black);
}

} // namespace

class ReadableColourTest : public QObject {
    Q_OBJECT
private slots:
    void readsOnEveryShade_data() {
        QTest::addColumn<QColor>("wanted");
        QTest::addColumn<QList<QColor>>("backgrounds");
        // 1: lighter than wanted, -1: darker, 0: as wanted.
        QTest::addColumn<int>("moves");
        const QColor red(255, 0, 0);
        QTest::newRow("red on a dark face, lighter under the pointer")
            << red << QList<QColor>{{53, 53, 53}, {79, 79, 79}, {66, 66, 66}} << 1;
        // With the lightest shade first, a choice that looked at the last background alone would
        // fall short on the first.
        QTest::newRow("red on a dark face, the lightest shade first")
            << red << QList<QColor>{{79, 79, 79}, {53, 53, 53}} << 1;
        QTest::newRow("red on a light face, darker held down")
            << red << QList<QColor>{{239, 239, 239}, {200, 200, 200}} << -1;
        QTest::newRow("red on white") << red << QList<QColor>{Qt::white} << -1;
        QTest::newRow("black on light faces")
            << QColor(Qt::black) << QList<QColor>{Qt::white, {239, 239, 239}} << 0;
        QTest::newRow("light text on dark faces")
            << QColor(214, 208, 196) << QList<QColor>{{53, 53, 53}, {36, 31, 49}} << 0;
    }
    void readsOnEveryShade() {
        QFETCH(QColor, wanted);
        QFETCH(QList<QColor>, backgrounds);
        QFETCH(int, moves);
        const QColor shown = readableOn(wanted, backgrounds);
        const double contrast = weakest(shown, backgrounds);
        // 4.5 to 1 is the WCAG minimum for text of normal size.
        QVERIFY2(contrast >= 4.5,
                 qPrintable(QStringLiteral("%1, %2:1").arg(shown.name()).arg(contrast, 0, 'f', 2)));
        // Only the shade may change. Black has no hue and QColor reports -1 for it, so that row
        // compares -1 with -1.
        QCOMPARE(shown.hue(), wanted.hue());
        if (moves == 0) {
            QCOMPARE(shown, wanted);
        } else {
            // Both sides are true for a move of 1 and false for -1.
            QCOMPARE(lightness(shown) > lightness(wanted), moves > 0);
            // No further than it needs to: just past the level on the shade nearest it.
            QVERIFY2(contrast < 4.7, qPrintable(QString::number(contrast)));
        }
    }
};

QTEST_MAIN(ReadableColourTest)
#include "tst_readable_colour.moc"
