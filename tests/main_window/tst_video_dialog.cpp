// File › "Open video file" in a real X window: the filters its dialog offers and what each
// lets the user pick.
#include "DialogDriver.h"
#include "FakeMediaDevice.h"
#include "Unit1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The file names the dialog's list shows, once it has read the folder (or what it shows
// when the expected count never comes).
QStringList listedFiles(QFileDialog* dialog, int expected) {
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    QStringList names;
    (void)QTest::qWaitFor([&] {
        names.clear();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            names.append(view->model()->index(row, 0, root).data().toString());
        return names.size() == expected;
    });
    names.sort();
    return names;
}

} // namespace

class VideoDialogTest : public QObject {
    Q_OBJECT
private slots:
    void offersAllFilesAfterTheSelectedVideoFilter() {
        QTemporaryDir dir;
        for (const char* name : {"clip.avi", "clip.mp4", "clip.webm"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        auto fake = std::make_unique<FakeMediaDevice>();
        FakeMediaDevice* device = fake.get();
        TForm1 form(std::move(fake));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QStringList filters, shownFilters, videoFiles, allFiles;
        QString selected;
        int shownIndex = -1;
        answerNextFileDialog([&](QFileDialog* dialog) {
            filters = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            const auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; combo && combo->isVisible() && i < combo->count(); ++i)
                shownFilters.append(combo->itemText(i));
            shownIndex = combo ? combo->currentIndex() : -1;
            dialog->setDirectory(dir.path());
            videoFiles = listedFiles(dialog, 1);
            dialog->selectNameFilter(filters.value(1));
            allFiles = listedFiles(dialog, 3);
            // Typed as a user does: the dialog keeps a name it is given while its name field
            // has the focus.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name->clear();
            QTest::keyClicks(name, QStringLiteral("clip.mp4"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        form.Openvideofile1Click();

        const QStringList expected = {QStringLiteral("Video files (*.avi)"),
                                      QStringLiteral("All files (*)")};
        QCOMPARE(filters, expected);
        QCOMPARE(shownFilters, expected);
        QCOMPARE(selected, expected.first());
        QCOMPARE(shownIndex, 0);
        QCOMPARE(videoFiles, QStringList{QStringLiteral("clip.avi")});
        QCOMPARE(allFiles, (QStringList{QStringLiteral("clip.avi"), QStringLiteral("clip.mp4"),
                                        QStringLiteral("clip.webm")}));
        // A file picked through "All files" opens like any other.
        QCOMPARE(device->commands().value(0),
                 QStringLiteral("open ") + dir.filePath(QStringLiteral("clip.mp4")));
    }
};

QTEST_MAIN(VideoDialogTest)
#include "tst_video_dialog.moc"
