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
#include <cstddef>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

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

// The bytes the program has allocated and not freed, from the allocator in use.
std::size_t liveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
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

    // Each opening of the dialog is a dialog of its own, with icons of its own drawn on it:
    // none of it may stay behind once the dialog has closed.
    void dialogsOneAfterAnotherHoldNoMemory() {
        TForm1 form(std::make_unique<FakeMediaDevice>());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const auto openAndCancel = [&] {
            bool drawn = false;
            answerNextFileDialog([&](QFileDialog* dialog) {
                // Drawn whole, every icon on it, as the screen shows it.
                drawn = !dialog->grab().isNull();
                dialog->reject();
            });
            form.Openvideofile1Click();
            return drawn;
        };
        // The first ones fill what Qt keeps once for any dialog (the file types, the fonts).
        for (int i = 0; i < 10; ++i)
            QVERIFY(openAndCancel());
        constexpr int kDialogs = 20;
        const std::size_t before = liveHeapBytes();
        for (int i = 0; i < kDialogs; ++i)
            QVERIFY(openAndCancel());
        const double perDialog = (double(liveHeapBytes()) - double(before)) / kDialogs;
        QVERIFY2(perDialog < 10 * 1024,
                 qPrintable(QStringLiteral("%1 bytes held per dialog").arg(perDialog, 0, 'f', 0)));
    }
};

QTEST_MAIN(VideoDialogTest)
#include "tst_video_dialog.moc"
