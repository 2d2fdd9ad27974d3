#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TForm2;
}

// The About window: four lines of text, shown modally; closing only hides it, so it comes
// back where the user left it.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Shown modally; the keyboard goes back to the window it was over once it closes.
    int exec() override;

protected:
    // Only the close box, the window menu's Close and Alt+F4 close it, not Escape.
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TForm2> ui_;
};
