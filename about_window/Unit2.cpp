#include "Unit2.h"

#include "CloseKey.h"
#include "FocusAfterModal.h"
#include "ui_Unit2.h"

#include <QKeyEvent>
#include <QLabel>
#include <algorithm>

namespace {

constexpr int DesignedWidth = 297;
constexpr int DesignedHeight = 90;

} // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
    , ui_(std::make_unique<Ui::TForm2>()) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    ui_->setupUi(this);
    // A face wider than the designed one would cut the longest line at the window's edge:
    // the window then grows to keep the lines' margin on the right as well.
    int width = DesignedWidth;
    for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4}) {
        label->adjustSize();
        width = std::max(width, label->geometry().right() + 1 + label->x());
    }
    setFixedSize(width, DesignedHeight);
    // Its first showing puts its outer top-left corner here; later ones where it was left.
    move(384, 185);
    closeOnAltF4WithoutWindowManager(this);
}

TForm2::~TForm2() = default;

int TForm2::exec() {
    const FocusAfterModal focus;
    return QDialog::exec();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
