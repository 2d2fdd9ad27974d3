#include "Unit2.h"

#include "ui_Unit2.h"

#include <QKeyEvent>
#include <QLabel>

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
    , ui_(std::make_unique<Ui::TForm2>()) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    ui_->setupUi(this);
    for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4})
        label->adjustSize();
    setFixedSize(297, 90);
    // Its first showing puts its outer top-left corner here; later ones where it was left.
    move(384, 185);
}

TForm2::~TForm2() = default;

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
