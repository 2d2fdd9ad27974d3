// The About window as the user meets it: its lines, its size and place, and how it closes.
#include "Unit2.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Runs the window modally, as the Help menu does, and does `whileShown` inside its loop.
int showModally(TForm2& about, const std::function<void()>& whileShown) {
    QTimer::singleShot(0, &about, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        whileShown();
        if (about.isVisible())
            about.close();
    });
    return about.exec();
}

} // namespace

class AboutWindowTest : public QObject {
    Q_OBJECT
private slots:
    void showsItsFourLines_data();
    void showsItsFourLines();
    void isAFixedDialogFirstShownAtItsDesignedPlace();
    void escapeDoesNotCloseIt();
    void closingHidesItAndItComesBackWhereItWasLeft();
};

void AboutWindowTest::showsItsFourLines_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QString>("text");
    QTest::newRow("description") << "Label1" << QPoint(8, 8)
                                 << "Плейер для просмотра файлов с 25 -м кадром";
    QTest::newRow("credit") << "Label2" << QPoint(8, 28) << "Orvane, made by the Orvane project";
    QTest::newRow("remark") << "Label3" << QPoint(8, 48)
                            << "Программа убогая - делалась для прикола за полчаса";
    QTest::newRow("contact") << "Label4" << QPoint(8, 68)
                             << "Issues: github.com/orvane/orvane/issues";
}

void AboutWindowTest::showsItsFourLines() {
    QFETCH(QString, name);
    QFETCH(QPoint, place);
    QFETCH(QString, text);
    TForm2 about;
    about.show();
    const auto* label = about.findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    // Shown as it is written: never read as markup.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->pos(), place);
    QVERIFY(!label->wordWrap());
    // Sized to its text: the whole line is seen, inside the window.
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    QVERIFY(about.rect().contains(label->geometry()));
}

void AboutWindowTest::isAFixedDialogFirstShownAtItsDesignedPlace() {
    TForm2 about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    showModally(about, [&] {
        // Wider only where the face's longest line needs it.
        QCOMPARE(about.height(), 90);
        QVERIFY(about.width() >= 297);
        QCOMPARE(about.minimumSize(), about.maximumSize());
        QCOMPARE(about.frameGeometry().topLeft(), QPoint(384, 185));
        QVERIFY(!(about.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(QApplication::activeModalWidget(), &about);
    });
}

void AboutWindowTest::escapeDoesNotCloseIt() {
    TForm2 about;
    bool stillShown = false;
    const int result = showModally(about, [&] {
        QTest::keyClick(&about, Qt::Key_Escape);
        QApplication::processEvents();
        stillShown = about.isVisible();
    });
    QVERIFY(stillShown);
    QCOMPARE(result, int(QDialog::Rejected));
}

void AboutWindowTest::closingHidesItAndItComesBackWhereItWasLeft() {
    TForm2 about;
    QPointer<TForm2> alive(&about);
    showModally(about, [&] { about.move(500, 300); });
    QVERIFY(alive);
    QVERIFY(!about.isVisible());
    showModally(about, [&] { QCOMPARE(about.frameGeometry().topLeft(), QPoint(500, 300)); });
}

QTEST_MAIN(AboutWindowTest)
#include "tst_about_window.moc"
