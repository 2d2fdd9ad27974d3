#include "TOpenDialog.h"

#include "FocusAfterModal.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPixmapCache>

QString TOpenDialog::qtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries.append(
            QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' ')));
    return entries.join(QStringLiteral(";;"));
}

bool TOpenDialog::Execute(QWidget* parent) {
    const FocusAfterModal focus;
    const bool accepted = run(parent);
    // Qt caches the icons drawn on a dialog under its icons' own keys, which no later dialog
    // asks for: left there, every opening kept about 20 kB until the program ended.
    QPixmapCache::clear();
    return accepted;
}

bool TOpenDialog::run(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile: a typed name is returned even when no such file exists.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(qtFilter(filter_));
    // Qt's own dialog looks the same on every desktop and can be driven under Xvfb.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    fileName_ = chosen.isEmpty() ? QString() : chosen.first();
    return true;
}
