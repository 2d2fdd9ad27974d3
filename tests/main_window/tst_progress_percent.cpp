// The slider's percentage of the video played.
#include "ProgressPercent.h"

#include <QTest>
#include <cstdint>
#include <limits>

// Checks progressPercent() against a table of positions, lengths and expected whole percentages.
// Qt Test runs the data slot first, then the test slot once per row, so a new case needs only a
// new row.
class ProgressPercentTest : public QObject {
    Q_OBJECT
private slots:
    void percentage_data();
    void percentage();
};

void ProgressPercentTest::percentage_data() {
    QTest::addColumn<std::int32_t>("position");
    QTest::addColumn<std::int32_t>("length");
    QTest::addColumn<int>("percent");
    QTest::newRow("start") << 0 << 5000 << 0;
    QTest::newRow("end") << 5000 << 5000 << 100;
    // 12.5 goes to the even 12, where rounding halves up would give 13; the next row's 13.5 goes
    // up to 14, which rules out rounding halves down.
    QTest::newRow("half to even, down") << 125 << 1000 << 12;
    QTest::newRow("half to even, up") << 135 << 1000 << 14;
    QTest::newRow("37.5") << 375 << 1000 << 38;
    QTest::newRow("rounded, not truncated") << 2 << 3 << 67;
    QTest::newRow("just below a half") << 1249 << 10000 << 12;
    // A zero length must give 0 instead of dividing by it, whatever the position.
    QTest::newRow("length 0") << 0 << 0 << 0;
    QTest::newRow("length 0, position past it") << 700 << 0 << 0;
    // Past 21,474,836 units the product no longer fits 32 bits.
    QTest::newRow("past the 32-bit product") << 21474837 << 42949674 << 50;
    QTest::newRow("largest position") << std::numeric_limits<std::int32_t>::max()
                                      << std::numeric_limits<std::int32_t>::max() << 100;
    // 715827882 of 2147483647 is just under 33.34 percent.
    QTest::newRow("a third of the largest length")
        << std::numeric_limits<std::int32_t>::max() / 3 << std::numeric_limits<std::int32_t>::max()
        << 33;
}

void ProgressPercentTest::percentage() {
    QFETCH(std::int32_t, position);
    QFETCH(std::int32_t, length);
    QFETCH(int, percent);
    QCOMPARE(progressPercent(position, length), percent);
}

QTEST_APPLESS_MAIN(ProgressPercentTest)
#include "tst_progress_percent.moc"
