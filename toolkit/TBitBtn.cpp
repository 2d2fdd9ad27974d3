#include "TBitBtn.h"

#include "ReadableColour.h"
#include "TBitBtnAccessible.h"

#include <QAccessible>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>

TBitBtn::TBitBtn(QWidget* parent)
    : QPushButton(parent) {
    TBitBtnAccessible::install();
}

void TBitBtn::setFontColor(const QColor& color) {
    fontColor_ = color;
    showFontColor();
}

void TBitBtn::resetFontColor() {
    fontColor_.reset();
    // The caption colour is the only role the button ever sets: an empty palette drops it, and
    // the button takes its parent's palette again.
    setPalette(QPalette());
}

void TBitBtn::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // The desktop's palette or style changed under a set colour (a dark theme chosen): the face
    // behind the caption is another, and so is its shade.
    const bool faceChanged = (event->type() == QEvent::PaletteChange && !showingFontColor_) ||
                             event->type() == QEvent::StyleChange;
    if (faceChanged && fontColor_)
        showFontColor();
}

void TBitBtn::showFontColor() {
    showingFontColor_ = true;
    QPalette p = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::ButtonText,
                   readableOn(*fontColor_, faceBehindCaption(p, group)));
    setPalette(p);
    showingFontColor_ = false;
}

namespace {

// The colours the style paints behind `caption` on a button drawn as `drawn`, added to `faces`
// (a face holds few colours, each once).
void addFaceBehind(const QWidget* button, const QStyleOptionButton& drawn, const QRect& caption,
                   const QColor& window, QSet<QRgb>& faces) {
    const qreal ratio = button->devicePixelRatioF();
    QImage face((QSizeF(button->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(ratio);
    face.fill(window);
    {
        QPainter painter(&face);
        button->style()->drawControl(QStyle::CE_PushButtonBevel, &drawn, &painter, button);
    }
    // Held down, some styles move the caption.
    QPoint shift;
    if (drawn.state & QStyle::State_Sunken)
        shift = {button->style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &drawn, button),
                 button->style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &drawn, button)};
    const QRectF behind = caption.translated(shift);
    const QRect pixels =
        QRectF(behind.topLeft() * ratio, behind.size() * ratio).toAlignedRect() & face.rect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            faces.insert(face.pixel(x, y));
}

} // namespace

QList<QColor> TBitBtn::faceBehindCaption(const QPalette& palette,
                                         QPalette::ColorGroup group) const {
    // Styles paint the face in shades of their own, lighter or darker than the palette's button
    // colour, and differently under the pointer, held down, focused or as the default button:
    // the colour must read on each of them, as the style paints them, behind the caption.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.palette = palette;
    option.palette.setCurrentColorGroup(group);
    option.state &= ~(QStyle::State_Enabled | QStyle::State_Active | QStyle::State_MouseOver |
                      QStyle::State_Sunken | QStyle::State_Raised | QStyle::State_HasFocus);
    if (group != QPalette::Disabled)
        option.state |= QStyle::State_Enabled;
    if (group == QPalette::Active)
        option.state |= QStyle::State_Active;
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QRect caption =
        style()->itemTextRect(option.fontMetrics, contents, Qt::AlignCenter | Qt::TextShowMnemonic,
                              group != QPalette::Disabled, option.text);
    // A focused button that takes the default's place is painted as the default.
    const bool canBeDefault = autoDefault() || isDefault();

    QSet<QRgb> faces;
    for (const bool over : {false, true})
        for (const bool down : {false, true})
            for (const bool focused : {false, true})
                for (const bool asDefault : {false, canBeDefault}) {
                    QStyleOptionButton drawn = option;
                    drawn.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
                    drawn.state.setFlag(QStyle::State_MouseOver, over);
                    drawn.state.setFlag(QStyle::State_HasFocus, focused);
                    drawn.features.setFlag(QStyleOptionButton::DefaultButton, asDefault);
                    addFaceBehind(this, drawn, caption, palette.color(group, QPalette::Window),
                                  faces);
                }
    QList<QColor> colours;
    colours.reserve(faces.size());
    for (const QRgb face : std::as_const(faces))
        colours.append(QColor::fromRgba(face));
    return colours;
}

void TBitBtn::setPressedIn(bool pressedIn) {
    if (pressedIn_ == pressedIn)
        return;
    const bool wasToggle = pressedIn_.has_value();
    pressedIn_ = pressedIn;
    QAccessible::State changed;
    changed.checked = true;
    changed.pressed = true;
    changed.checkable = !wasToggle;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}
