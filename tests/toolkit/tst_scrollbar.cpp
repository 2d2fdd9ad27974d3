/*
 * Drives a TScrollBar with mouse, keyboard, accessibility calls and code, and compares the exact
 * sequence of notifications it sends. A Rig shows the bar in a window, and its OnScroll handler
 * records each call as a Note before an optional second function may change the offered position
 * or throw. Errors that leave the handler reach a reporter, installed once, which collects them in
 * `reported`; that list is emptied before each test. The usual pattern is one note per step while
 * something is held, then an EndScroll note at the release, while an error ends the action without
 * one.
 */
#include "HandlerBoundary.h"
#include "TScrollBar.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <stdexcept>

namespace {

// The application's error report shows a box; here it only notes the message.
QStringList reported;

// Taken on entry to the handler, so newPosition is the bar's offer and not what the handler makes
// of it. oldPosition is what is stored at that moment: the bar stores the new one only after the
// handler returns.
struct Note {
    TScrollCode code;
    int oldPosition; // Position() as the handler saw it
    int newPosition; // the position the handler was offered
    bool operator==(const Note&) const = default;
};

const char* codeName(TScrollCode code) {
    // Indexed by the enum's numeric value, so the names must stay in the order in which
    // TScrollCode declares its codes.
    static const char* const names[] = {"scLineUp",   "scLineDown", "scPageUp",
                                        "scPageDown", "scPosition", "scTrack",
                                        "scTop",      "scBottom",   "scEndScroll"};
    return names[static_cast<int>(code)];
}

// QCOMPARE finds this by argument lookup and prints notes with it when they differ. It frees the
// returned string itself, which is why the string comes from QTest::toString.
char* toString(const Note& note) {
    return QTest::toString(QStringLiteral("%1(old %2, new %3)")
                               .arg(QLatin1String(codeName(note.code)))
                               .arg(note.oldPosition)
                               .arg(note.newPosition));
}

using Notes = QList<Note>;
constexpr TScrollCode LineUp = TScrollCode::scLineUp;
constexpr TScrollCode LineDown = TScrollCode::scLineDown;
constexpr TScrollCode PageUp = TScrollCode::scPageUp;
constexpr TScrollCode PageDown = TScrollCode::scPageDown;
constexpr TScrollCode Position = TScrollCode::scPosition;
constexpr TScrollCode Track = TScrollCode::scTrack;
constexpr TScrollCode Top = TScrollCode::scTop;
constexpr TScrollCode Bottom = TScrollCode::scBottom;
constexpr TScrollCode EndScroll = TScrollCode::scEndScroll;

// The control itself, with a look at where the style draws its parts and at Qt's repeat.
class ProbedScrollBar : public TScrollBar {
public:
    using TScrollBar::repeatAction;
    using TScrollBar::TScrollBar;
    QRect part(QStyle::SubControl control) const {
        QStyleOptionSlider option;
        // Takes the bar's present state, so the rectangles follow the thumb. A rectangle kept from
        // before a scroll may no longer fit.
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
    }
};

// The order matters: isKey takes KeyLeft and whatever follows it for keys, so a new mouse gesture
// belongs before KeyLeft.
enum class Gesture {
    LeftArrow,
    RightArrow,
    TrackLeft,
    TrackRight,
    KeyLeft,
    KeyUp,
    KeyRight,
    KeyDown,
    KeyPageUp,
    KeyPageDown,
    KeyHome,
    KeyEnd
};

bool isKey(Gesture gesture) {
    return gesture >= Gesture::KeyLeft;
}

// For key gestures only: whatever has no case of its own, mouse gestures included, comes out as
// the End key.
Qt::Key keyOf(Gesture gesture) {
    switch (gesture) {
    case Gesture::KeyLeft:
        return Qt::Key_Left;
    case Gesture::KeyUp:
        return Qt::Key_Up;
    case Gesture::KeyRight:
        return Qt::Key_Right;
    case Gesture::KeyDown:
        return Qt::Key_Down;
    case Gesture::KeyPageUp:
        return Qt::Key_PageUp;
    case Gesture::KeyPageDown:
        return Qt::Key_PageDown;
    case Gesture::KeyHome:
        return Qt::Key_Home;
    default:
        return Qt::Key_End;
    }
}

// The counterpart for the mouse. TrackRight is the default, so isKey has to be asked first, as
// press and release do.
QStyle::SubControl partOf(Gesture gesture) {
    switch (gesture) {
    case Gesture::LeftArrow:
        return QStyle::SC_ScrollBarSubLine;
    case Gesture::RightArrow:
        return QStyle::SC_ScrollBarAddLine;
    case Gesture::TrackLeft:
        return QStyle::SC_ScrollBarSubPage;
    default:
        return QStyle::SC_ScrollBarAddPage;
    }
}

// A window with a line edit and the bar, whose handler notes every notification.
struct Rig {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    ProbedScrollBar* bar = new ProbedScrollBar(&window);
    Notes notes;
    // Runs after the note is taken; may change the position or throw.
    std::function<void(TScrollCode, int&)> then;

    Rig() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(bar);
        window.resize(400, 80);
        bar->OnScroll = [this](TScrollCode code, int& position) {
            // Recorded before `then` runs, so a step whose handler throws still leaves its note.
            // Tests count on this to see which step failed.
            notes.append({code, bar->Position(), position});
            if (then)
                then(code, position);
        };
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Focus is set at the start so that a key press acts on the bar, and so that a test can
        // take the focus away.
        bar->setFocus();
    }
    // A test that failed with a press held ends it as the window goes, after `notes` is gone.
    ~Rig() { bar->OnScroll = nullptr; }

    QPoint centreOf(QStyle::SubControl control) const { return bar->part(control).center(); }

    void press(Gesture gesture) {
        if (isKey(gesture))
            QTest::keyPress(bar, keyOf(gesture));
        else
            QTest::mousePress(bar, Qt::LeftButton, {}, centreOf(partOf(gesture)));
    }
    void release(Gesture gesture) {
        // The release must name the same key or button as the press. For the mouse the point is
        // worked out anew, as the track's parts change size when the thumb has moved.
        if (isKey(gesture))
            QTest::keyRelease(bar, keyOf(gesture));
        else
            QTest::mouseRelease(bar, Qt::LeftButton, {}, centreOf(partOf(gesture)));
    }
    // A key repeats when the keyboard sends it again; a mouse press when Qt's timer fires.
    bool repeatUntil(Gesture gesture, qsizetype count) {
        if (isKey(gesture)) {
            while (notes.size() < count) {
                // The last argument marks the event as an auto-repeat, which sets a held key apart
                // from a new press.
                QKeyEvent repeat(QEvent::KeyPress, keyOf(gesture), Qt::NoModifier, QString(), true);
                QApplication::sendEvent(bar, &repeat);
            }
            return true;
        }
        // Returns once at least `count` notes are there, or false when Qt's default wait runs out
        // first.
        return QTest::qWaitFor([&] { return notes.size() >= count; });
    }

    // Where the pointer must be for the thumb, grabbed at its centre, to stand at `value`.
    int pointerXFor(int value) const {
        // The sum is the groove's left edge, the distance from the thumb's left edge to its
        // centre, and the thumb's travel for the value. Say the groove starts at 16 and is 368
        // wide, with a thumb 40 wide: for value 50 of 0 to 100 the travel is 164 of 328, the
        // centre lies 19 in, and the result is 16 + 19 + 164 = 199.
        const QRect groove = bar->part(QStyle::SC_ScrollBarGroove);
        const QRect thumb = bar->part(QStyle::SC_ScrollBarSlider);
        return groove.x() + (thumbCentre().x() - thumb.x()) +
               QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), value,
                                               groove.width() - thumb.width());
    }
    QPoint thumbCentre() const { return centreOf(QStyle::SC_ScrollBarSlider); }
    // Right only for a thumb grabbed at its centre; grabbed elsewhere, the same pointer place
    // would mean another value.
    void dragTo(int value) { QTest::mouseMove(bar, QPoint(pointerXFor(value), thumbCentre().y())); }
};

} // namespace

// Lets the enum types be used as columns of the test tables and be read back by QFETCH.
Q_DECLARE_METATYPE(Gesture)
Q_DECLARE_METATYPE(TScrollCode)

class ScrollBarTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void startsAsAHorizontalBarFrom0To100();
    void eachGestureNotifiesItsCodeThenEndScroll_data();
    void eachGestureNotifiesItsCodeThenEndScroll();
    void handlerDecidesTheStoredPosition_data();
    void handlerDecidesTheStoredPosition();
    void handlerErrorKeepsPositionAndIsReportedOnce_data();
    void handlerErrorKeepsPositionAndIsReportedOnce();
    void setPositionClampsRedrawsAndNeverNotifies_data();
    void setPositionClampsRedrawsAndNeverNotifies();
    void heldPressRepeatsFromTheCurrentPosition_data();
    void heldPressRepeatsFromTheCurrentPosition();
    void errorDuringAHeldArrowStopsTheRepeat();
    void dragTracksTheMouseThenReportsTheFinalPlace();
    void draggedThumbStaysUnderThePointerWhatPositionIsSet();
    void errorDuringADragCancelsIt();
    void heldTrackPagesUpToThePointer_data();
    void heldTrackPagesUpToThePointer();
    void errorOfAnotherHandlerEndsThePress_data();
    void errorOfAnotherHandlerEndsThePress();
    void keysScrollOnlyWithTheFocus();
    void focusLossOrHidingEndsTheAction();
    void qtAloneDoesNotMoveIt();
    void screenReaderSetsTheValueAsADroppedThumb_data();
    void screenReaderSetsTheValueAsADroppedThumb();
    void focusShowsAMark();
};

void ScrollBarTest::initTestCase() {
    // Replaces the error box for the whole run. A modal box would stop the tests at the first
    // error thrown on purpose.
    setErrorReporter([](const QString& message) { reported.append(message); });
}

void ScrollBarTest::init() {
    // Qt Test calls this before each test function and each of its data rows, so a message from
    // one row cannot count in the next.
    reported.clear();
}

// A plain Qt scroll bar starts vertical, from 0 to 99, with a page step of 10, so these defaults
// are the control's own. LargeChange is kept apart from Qt's pageStep: one is 1 while the other is
// 0.
void ScrollBarTest::startsAsAHorizontalBarFrom0To100() {
    const TScrollBar bar;
    QCOMPARE(bar.orientation(), Qt::Horizontal);
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), 100);
    QCOMPARE(bar.Position(), 0);
    QCOMPARE(bar.pageStep(), 0);
    QCOMPARE(bar.SmallChange(), 1);
    QCOMPARE(bar.LargeChange(), 1);
    // Strong focus takes both Tab and a click, and the keyboard test needs both ways in.
    QCOMPARE(bar.focusPolicy(), Qt::StrongFocus);
}

// `stored` is the position after the step, already held within 0 and 100, and also the one the
// handler is offered.
void ScrollBarTest::eachGestureNotifiesItsCodeThenEndScroll_data() {
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("small");
    QTest::addColumn<int>("large");
    QTest::addColumn<TScrollCode>("code");
    QTest::addColumn<int>("stored");

    QTest::newRow("right arrow from 0") << Gesture::RightArrow << 0 << 1 << 1 << LineDown << 1;
    QTest::newRow("right arrow by 7") << Gesture::RightArrow << 40 << 7 << 20 << LineDown << 47;
    // At the end of the range the step still notifies, with equal old and new positions.
    QTest::newRow("right arrow at 100") << Gesture::RightArrow << 100 << 1 << 1 << LineDown << 100;
    QTest::newRow("left arrow by 5") << Gesture::LeftArrow << 50 << 5 << 20 << LineUp << 45;
    QTest::newRow("left arrow at 0") << Gesture::LeftArrow << 0 << 1 << 1 << LineUp << 0;
    // 3 - 5 would be -2, so the step stops at 0.
    QTest::newRow("left arrow near 0") << Gesture::LeftArrow << 3 << 5 << 1 << LineUp << 0;
    QTest::newRow("track right by 10") << Gesture::TrackRight << 0 << 1 << 10 << PageDown << 10;
    // 95 + 10 would be 105, so the page stops at 100.
    QTest::newRow("track right near 100")
        << Gesture::TrackRight << 95 << 1 << 10 << PageDown << 100;
    QTest::newRow("track left by 10") << Gesture::TrackLeft << 50 << 1 << 10 << PageUp << 40;
    QTest::newRow("track left near 0") << Gesture::TrackLeft << 5 << 1 << 10 << PageUp << 0;
    QTest::newRow("Left key") << Gesture::KeyLeft << 50 << 3 << 20 << LineUp << 47;
    QTest::newRow("Up key") << Gesture::KeyUp << 50 << 3 << 20 << LineUp << 47;
    QTest::newRow("Up key at 0") << Gesture::KeyUp << 0 << 3 << 20 << LineUp << 0;
    QTest::newRow("Right key") << Gesture::KeyRight << 50 << 3 << 20 << LineDown << 53;
    QTest::newRow("Down key") << Gesture::KeyDown << 50 << 3 << 20 << LineDown << 53;
    QTest::newRow("Down key near 100") << Gesture::KeyDown << 99 << 3 << 20 << LineDown << 100;
    QTest::newRow("Page Up") << Gesture::KeyPageUp << 50 << 3 << 20 << PageUp << 30;
    QTest::newRow("Page Up near 0") << Gesture::KeyPageUp << 10 << 3 << 20 << PageUp << 0;
    QTest::newRow("Page Down") << Gesture::KeyPageDown << 50 << 3 << 20 << PageDown << 70;
    QTest::newRow("Page Down near 100") << Gesture::KeyPageDown << 90 << 3 << 20 << PageDown << 100;
    // Home and End go straight to the ends of the range, whatever the step sizes are.
    QTest::newRow("Home") << Gesture::KeyHome << 50 << 1 << 1 << Top << 0;
    QTest::newRow("Home at 0") << Gesture::KeyHome << 0 << 1 << 1 << Top << 0;
    QTest::newRow("End") << Gesture::KeyEnd << 50 << 1 << 1 << Bottom << 100;
    QTest::newRow("End at 100") << Gesture::KeyEnd << 100 << 1 << 1 << Bottom << 100;
}

void ScrollBarTest::eachGestureNotifiesItsCodeThenEndScroll() {
    QFETCH(Gesture, gesture);
    QFETCH(int, start);
    QFETCH(int, small);
    QFETCH(int, large);
    QFETCH(TScrollCode, code);
    QFETCH(int, stored);

    Rig rig;
    // Setting the position from code sends no notification, so the notes below hold the gesture
    // alone.
    rig.bar->setPosition(start);
    rig.bar->setSmallChange(small);
    rig.bar->setLargeChange(large);
    rig.press(gesture);
    QCOMPARE(rig.notes, Notes({{code, start, stored}}));
    QCOMPARE(rig.bar->Position(), stored);
    // Qt keeps the thumb's place apart from the stored Position. Outside a drag the two must
    // agree, or the picture would be wrong.
    QCOMPARE(rig.bar->sliderPosition(), stored);
    rig.release(gesture);
    // EndScroll comes with the release and not with the press. It offers the position already
    // stored, so both of its numbers are the same.
    QCOMPARE(rig.notes, Notes({{code, start, stored}, {EndScroll, stored, stored}}));
    QCOMPARE(rig.bar->Position(), stored);
    QVERIFY(reported.isEmpty());
}

// What the handler leaves in its position argument is stored, held within the range: 500 becomes
// 100 and -3 becomes 0.
void ScrollBarTest::handlerDecidesTheStoredPosition_data() {
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<TScrollCode>("rewritten");
    QTest::addColumn<int>("rewrite");
    QTest::addColumn<int>("stored");

    QTest::newRow("arrow step moved elsewhere") << Gesture::RightArrow << LineDown << 77 << 77;
    QTest::newRow("key step beyond Max") << Gesture::KeyLeft << LineUp << 500 << 100;
    QTest::newRow("Home below Min") << Gesture::KeyHome << Top << -3 << 0;
    // The page click from 20 first stores 21, and the rewrite at EndScroll then moves it to 64, so
    // the last notification can still change the position.
    QTest::newRow("end of a page click") << Gesture::TrackRight << EndScroll << 64 << 64;
}

void ScrollBarTest::handlerDecidesTheStoredPosition() {
    QFETCH(Gesture, gesture);
    QFETCH(TScrollCode, rewritten);
    QFETCH(int, rewrite);
    QFETCH(int, stored);

    Rig rig;
    rig.bar->setPosition(20);
    rig.then = [&](TScrollCode code, int& position) {
        if (code == rewritten)
            position = rewrite;
    };
    rig.press(gesture);
    rig.release(gesture);
    QCOMPARE(rig.notes.size(), 2);
    QCOMPARE(rig.bar->Position(), stored);
    QCOMPARE(rig.bar->sliderPosition(), stored);
    // The closing note shows that the rewritten and clamped value was stored before EndScroll.
    // When EndScroll is itself the one rewritten, its note was taken before the change and holds
    // the older 21, so that row is left out.
    if (rewritten != EndScroll)
        QCOMPARE(rig.notes.last(), (Note{EndScroll, stored, stored}));
}

// The bar starts at 30. An error in the step keeps 30 and ends the action, leaving one note and no
// EndScroll. An error in EndScroll comes after the step was stored, which leaves two notes and 31
// or 29.
void ScrollBarTest::handlerErrorKeepsPositionAndIsReportedOnce_data() {
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<TScrollCode>("failing");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("noteCount");

    // kind 0: one of the project's errors, 1: a standard exception, 2: anything else
    QTest::newRow("arrow click") << Gesture::RightArrow << LineDown << 0 << "Stream read error"
                                 << 30 << 1;
    QTest::newRow("track click") << Gesture::TrackLeft << PageUp << 1 << "bad step" << 30 << 1;
    QTest::newRow("Right key") << Gesture::KeyRight << LineDown << 2 << "Unknown error" << 30 << 1;
    QTest::newRow("Home") << Gesture::KeyHome << Top << 0 << "Stream read error" << 30 << 1;
    QTest::newRow("End") << Gesture::KeyEnd << Bottom << 1 << "bad step" << 30 << 1;
    QTest::newRow("end of a key action")
        << Gesture::KeyPageDown << EndScroll << 0 << "Stream read error" << 31 << 2;
    QTest::newRow("end of a click")
        << Gesture::LeftArrow << EndScroll << 1 << "bad step" << 29 << 2;
}

void ScrollBarTest::handlerErrorKeepsPositionAndIsReportedOnce() {
    QFETCH(Gesture, gesture);
    QFETCH(TScrollCode, failing);
    QFETCH(int, kind);
    QFETCH(QString, report);
    QFETCH(int, position);
    QFETCH(int, noteCount);

    Rig rig;
    rig.bar->setPosition(30);
    rig.then = [&](TScrollCode code, int& offered) {
        if (code != failing)
            return;
        // A change made before the error must not be stored.
        offered = 90;
        if (kind == 0)
            throw EReadError(QStringLiteral("Stream read error"));
        if (kind == 1)
            throw std::runtime_error("bad step");
        // Not derived from std::exception, so it carries no message and is reported as "Unknown
        // error".
        throw 42;
    };
    rig.press(gesture);
    rig.release(gesture);
    // Comparing the whole list also proves that the release after the error reported nothing more.
    QCOMPARE(reported, QStringList{report});
    QCOMPARE(rig.notes.size(), noteCount);
    QCOMPARE(rig.notes.last().code, failing);
    QCOMPARE(rig.bar->Position(), position);
    QCOMPARE(rig.bar->sliderPosition(), position);
    // Qt's own repeat must be off too, or its timer would go on stepping after the failed step.
    QCOMPARE(rig.bar->repeatAction(), QAbstractSlider::SliderNoAction);

    // The bar goes on working after the error.
    rig.then = nullptr;
    rig.press(Gesture::KeyRight);
    rig.release(Gesture::KeyRight);
    // One key press and release adds two notes, the step and its end, so the error left no
    // half-finished action behind.
    QCOMPARE(rig.notes.size(), noteCount + 2);
    QCOMPARE(rig.bar->Position(), position + 1);
    QCOMPARE(reported.size(), 1);
}

void ScrollBarTest::setPositionClampsRedrawsAndNeverNotifies_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("stored");

    QTest::newRow("inside") << 10 << 42 << 42;
    QTest::newRow("to Min") << 10 << 0 << 0;
    QTest::newRow("to Max") << 10 << 100 << 100;
    QTest::newRow("below Min") << 10 << -5 << 0;
    QTest::newRow("above Max") << 10 << 150 << 100;
    QTest::newRow("equal") << 10 << 10 << 10;
    // 1000 is held to 100, where the bar already stands, so this counts as no change and must
    // cause no paint.
    QTest::newRow("equal after clamping") << 100 << 1000 << 100;
}

void ScrollBarTest::setPositionClampsRedrawsAndNeverNotifies() {
    QFETCH(int, start);
    QFETCH(int, set);
    QFETCH(int, stored);

    // Paints are counted on the bar itself, as they happen.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;

    Rig rig;
    rig.bar->setPosition(start);
    // Lets the paints of showing the window and of the first setPosition finish before the counter
    // is attached.
    QCoreApplication::processEvents();
    // The counter is declared before the rig, so it outlives the bar it watches.
    rig.bar->installEventFilter(&counter);
    rig.bar->setPosition(set);
    QCOMPARE(rig.bar->Position(), stored);
    QCOMPARE(rig.bar->sliderPosition(), stored);
    // Taken before the event loop runs. A change must have been painted inside setPosition itself,
    // not merely scheduled, so that the thumb also moves while the program is busy.
    const int paintedAtOnce = counter.paints;
    QCoreApplication::processEvents();
    // An unchanged position must cause no paint at all, not even a later one, hence the count
    // after processEvents.
    if (stored == start) {
        QCOMPARE(counter.paints, 0);
    } else {
        QVERIFY(paintedAtOnce > 0);
        // The thumb stands where the position says.
        QCOMPARE(rig.bar->part(QStyle::SC_ScrollBarSlider).center().x(), rig.pointerXFor(stored));
    }
    QVERIFY(rig.notes.isEmpty());
}

// The track and page rows step by 2 because the test sets LargeChange to 2; arrows and arrow keys
// keep the default step of 1.
void ScrollBarTest::heldPressRepeatsFromTheCurrentPosition_data() {
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<TScrollCode>("code");
    QTest::addColumn<int>("step");

    QTest::newRow("right arrow") << Gesture::RightArrow << LineDown << 1;
    QTest::newRow("left arrow") << Gesture::LeftArrow << LineUp << -1;
    QTest::newRow("track right") << Gesture::TrackRight << PageDown << 2;
    QTest::newRow("track left") << Gesture::TrackLeft << PageUp << -2;
    QTest::newRow("Right key") << Gesture::KeyRight << LineDown << 1;
    QTest::newRow("Page Up key") << Gesture::KeyPageUp << PageUp << -2;
}

void ScrollBarTest::heldPressRepeatsFromTheCurrentPosition() {
    QFETCH(Gesture, gesture);
    QFETCH(TScrollCode, code);
    QFETCH(int, step);

    Rig rig;
    rig.bar->setLargeChange(2);
    rig.bar->setPosition(20);
    rig.press(gesture);
    QVERIFY(rig.repeatUntil(gesture, 3));
    // The app's timer sets the position while the press is held.
    rig.bar->setPosition(60);
    // No events run between setting the position and this count, so `before` splits the notes
    // exactly: those up to it count from 20, the next from 60.
    const qsizetype before = rig.notes.size();
    QVERIFY(rig.repeatUntil(gesture, before + 1));
    rig.release(gesture);

    Notes expected;
    // For the right arrow the expected notes are 20 to 21, 21 to 22, 22 to 23 and so on, then 60
    // to 61 and EndScroll at 61. A repeat that kept a position of its own would go on from 23 and
    // fail here.
    int position = 20;
    for (qsizetype i = 0; i < before; ++i, position += step)
        expected.append({code, position, position + step});
    expected.append({code, 60, 60 + step});
    expected.append({EndScroll, 60 + step, 60 + step});
    QCOMPARE(rig.notes, expected);
    QCOMPARE(rig.bar->Position(), 60 + step);
}

void ScrollBarTest::errorDuringAHeldArrowStopsTheRepeat() {
    Rig rig;
    // The steps to 1 and 2 are stored. The third is noted and then thrown out of, so Position()
    // stays at 2 while the third note still appears.
    rig.then = [&](TScrollCode, int& position) {
        if (position == 3)
            throw EReadError(QStringLiteral("no third step"));
    };
    rig.press(Gesture::RightArrow);
    QVERIFY(rig.repeatUntil(Gesture::RightArrow, 3));
    QCOMPARE(reported, QStringList{"no third step"});
    QCOMPARE(rig.bar->repeatAction(), QAbstractSlider::SliderNoAction);
    // Long past Qt's repeat interval: no further step, and the release is no action end.
    QTest::qWait(600);
    rig.release(Gesture::RightArrow);
    QCOMPARE(rig.notes, Notes({{LineDown, 0, 1}, {LineDown, 1, 2}, {LineDown, 2, 3}}));
    QCOMPARE(rig.bar->Position(), 2);
    QCOMPARE(reported.size(), 1);
}

// The thumb is followed through a whole drag, there and back.
void ScrollBarTest::dragTracksTheMouseThenReportsTheFinalPlace() {
    Rig rig;
    rig.bar->setPosition(5);
    const QPoint grab = rig.thumbCentre();
    QTest::mousePress(rig.bar, Qt::LeftButton, {}, grab);
    // Grabbing the thumb is no scroll yet: the first notification comes with the first move.
    QVERIFY(rig.notes.isEmpty());
    QVERIFY(rig.bar->isSliderDown());
    rig.dragTo(10);
    rig.dragTo(25);
    rig.dragTo(60);
    QCOMPARE(rig.bar->Position(), 60);
    QCOMPARE(rig.thumbCentre().x(), rig.pointerXFor(60));
    rig.dragTo(3);
    // Released at the place of the last move, so no further Track step is due.
    QTest::mouseRelease(rig.bar, Qt::LeftButton, {}, QPoint(rig.pointerXFor(3), grab.y()));
    // Each Track starts from the position the one before it stored. The release then sends
    // Position and EndScroll, both at the final 3.
    QCOMPARE(rig.notes, Notes({{Track, 5, 10},
                               {Track, 10, 25},
                               {Track, 25, 60},
                               {Track, 60, 3},
                               {Position, 3, 3},
                               {EndScroll, 3, 3}}));
    QCOMPARE(rig.bar->Position(), 3);
    QVERIFY(!rig.bar->isSliderDown());
    QVERIFY(reported.isEmpty());
}

// During a drag the stored Position and the thumb's place may differ: code changes the first, the
// pointer holds the second.
void ScrollBarTest::draggedThumbStaysUnderThePointerWhatPositionIsSet() {
    Rig rig;
    const int y = rig.thumbCentre().y();
    QTest::mousePress(rig.bar, Qt::LeftButton, {}, rig.thumbCentre());
    rig.dragTo(30);
    // The app's timer stores its Position; the thumb stays where the pointer holds it.
    rig.bar->setPosition(70);
    QCOMPARE(rig.bar->Position(), 70);
    QCOMPARE(rig.bar->sliderPosition(), 30);
    QCOMPARE(rig.thumbCentre().x(), rig.pointerXFor(30));
    // The next move counts from the stored Position.
    rig.dragTo(40);
    QCOMPARE(rig.bar->Position(), 40);
    rig.bar->setPosition(55);
    rig.bar->setPosition(12);
    QCOMPARE(rig.thumbCentre().x(), rig.pointerXFor(40));
    // Released where it rests: the release carries that place, not the last one set.
    QTest::mouseRelease(rig.bar, Qt::LeftButton, {}, QPoint(rig.pointerXFor(40), y));
    // The old positions show what was stored each time: 0, then the 70 set from code, then the 12
    // set last. The new ones come from the pointer alone, so the release offers 40, and that is
    // what stays.
    QCOMPARE(rig.notes,
             Notes({{Track, 0, 30}, {Track, 70, 40}, {Position, 12, 40}, {EndScroll, 40, 40}}));
    QCOMPARE(rig.bar->Position(), 40);
    QCOMPARE(rig.bar->sliderPosition(), 40);
    // Once released, a position set from code moves the thumb again.
    rig.bar->setPosition(66);
    QCOMPARE(rig.thumbCentre().x(), rig.pointerXFor(66));
    QVERIFY(reported.isEmpty());
}

void ScrollBarTest::errorDuringADragCancelsIt() {
    Rig rig;
    // The step to 10 is stored and the one to 25 fails, so the bar has to fall back to 10.
    rig.then = [&](TScrollCode, int& position) {
        if (position == 25)
            throw EReadError(QStringLiteral("cannot seek there"));
    };
    const QPoint grab = rig.thumbCentre();
    QTest::mousePress(rig.bar, Qt::LeftButton, {}, grab);
    rig.dragTo(10);
    rig.dragTo(25);
    QCOMPARE(reported, QStringList{"cannot seek there"});
    // The drag ends although the button is still down, and the thumb leaves the pointer to stand
    // at the stored 10 again.
    QVERIFY(!rig.bar->isSliderDown());
    QCOMPARE(rig.bar->Position(), 10);
    QCOMPARE(rig.bar->sliderPosition(), 10);
    QCOMPARE(rig.thumbCentre().x(), rig.pointerXFor(10));
    // The rest of the drag is no longer an action.
    rig.dragTo(60);
    QTest::mouseRelease(rig.bar, Qt::LeftButton, {}, QPoint(rig.pointerXFor(60), grab.y()));
    // The failed step is in the list because it was noted before the throw. Neither Position nor
    // EndScroll follows, as the drag was cancelled and not finished.
    QCOMPARE(rig.notes, Notes({{Track, 0, 10}, {Track, 10, 25}}));
    QCOMPARE(rig.bar->Position(), 10);
    QCOMPARE(reported.size(), 1);
}

void ScrollBarTest::heldTrackPagesUpToThePointer_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("pointer"); // the value whose thumb would stand under the pointer
    QTest::addColumn<int>("further"); // where the pointer moves next, still held
    QTest::newRow("right of the thumb") << 10 << 30 << 45;
    QTest::newRow("left of the thumb") << 80 << 55 << 35;
}

void ScrollBarTest::heldTrackPagesUpToThePointer() {
    QFETCH(int, start);
    QFETCH(int, pointer);
    QFETCH(int, further);

    Rig rig;
    rig.bar->setPosition(start);
    const int y = rig.thumbCentre().y();
    // Refers to `pointer` by reference, so giving that variable a new value later also moves the
    // place being checked. The thumb only has to cover the point, not be centred on it.
    const auto thumbUnderPointer = [&] {
        return rig.bar->part(QStyle::SC_ScrollBarSlider).contains(rig.pointerXFor(pointer), y);
    };
    // Stops once the thumb is under the pointer, and stays there while held.
    QTest::mousePress(rig.bar, Qt::LeftButton, {}, QPoint(rig.pointerXFor(pointer), y));
    QVERIFY(QTest::qWaitFor(thumbUnderPointer, 5000));
    // May fall short of `pointer`: the thumb is wide, and the paging ends as soon as the thumb
    // covers the pointer.
    const int reached = rig.bar->Position();
    const qsizetype steps = rig.notes.size();
    QTest::qWait(600); // a dozen of Qt's repeat intervals
    // The button is still down, so the unchanged count shows that the paging has stopped and does
    // not swing back and forth around the pointer.
    QCOMPARE(rig.notes.size(), steps);
    QCOMPARE(rig.bar->Position(), reached);
    QVERIFY(thumbUnderPointer());
    // Every step went towards the pointer, one LargeChange each.
    const TScrollCode code = pointer > start ? PageDown : PageUp;
    const int step = pointer > start ? 1 : -1;
    // From 10 to the right the notes run 10 to 11, 11 to 12 and so on; from 80 to the left, 80 to
    // 79, 79 to 78. LargeChange has its default of 1 here.
    for (qsizetype i = 0; i < steps; ++i)
        QCOMPARE(rig.notes[i], (Note{code, start + int(i) * step, start + int(i + 1) * step}));

    // The pointer moved further on along the track: the paging follows it.
    pointer = further;
    QTest::mouseMove(rig.bar, QPoint(rig.pointerXFor(further), y));
    QVERIFY(QTest::qWaitFor(thumbUnderPointer, 5000));
    const qsizetype more = rig.notes.size();
    // New steps came without another press: the held button and the moved pointer were enough to
    // resume the paging.
    QVERIFY(more > steps);
    QTest::qWait(300);
    QCOMPARE(rig.notes.size(), more);
    QTest::mouseRelease(rig.bar, Qt::LeftButton, {}, QPoint(rig.pointerXFor(further), y));
    QCOMPARE(rig.notes.last(), (Note{EndScroll, rig.bar->Position(), rig.bar->Position()}));
    QVERIFY(reported.isEmpty());
}

void ScrollBarTest::errorOfAnotherHandlerEndsThePress_data() {
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<bool>("drag");
    QTest::newRow("held right arrow") << Gesture::RightArrow << false;
    QTest::newRow("held track") << Gesture::TrackRight << false;
    QTest::newRow("held Right key") << Gesture::KeyRight << false;
    // The drag starts from the thumb, so the gesture only serves as a value that is no key. That
    // lets the later branches reach the drag.
    QTest::newRow("dragged thumb") << Gesture::RightArrow << true;
}

// An error anywhere in the application ends the bar's action, not only one from its own handler. A
// user facing an error box would otherwise leave a press that goes on scrolling.
void ScrollBarTest::errorOfAnotherHandlerEndsThePress() {
    QFETCH(Gesture, gesture);
    QFETCH(bool, drag);

    Rig rig;
    const int y = rig.thumbCentre().y();
    if (drag) {
        QTest::mousePress(rig.bar, Qt::LeftButton, {}, rig.thumbCentre());
        rig.dragTo(20);
    } else {
        rig.press(gesture);
        QVERIFY(rig.repeatUntil(gesture, 3));
    }
    // Another handler fails while the press is held, as a timer's tick would.
    deliverEvent([] { throw EReadError(QStringLiteral("Stream read error")); });
    QCOMPARE(reported, QStringList{"Stream read error"});
    // Copies the notes, to be compared after the rest of the gesture. No EndScroll is required
    // here, but none may follow later.
    const Notes before = rig.notes;
    const int position = rig.bar->Position();
    // For the drag this also says that the thumb has gone back to the stored position and is no
    // longer held by the pointer.
    QCOMPARE(rig.bar->sliderPosition(), position);
    QCOMPARE(rig.bar->repeatAction(), QAbstractSlider::SliderNoAction);
    QVERIFY(!rig.bar->isSliderDown());

    // Still held, nothing more scrolls: no repeat, no drag, and the release ends no action.
    if (isKey(gesture)) {
        QKeyEvent repeat(QEvent::KeyPress, keyOf(gesture), Qt::NoModifier, QString(), true);
        QApplication::sendEvent(rig.bar, &repeat);
    } else if (drag) {
        rig.dragTo(70);
    }
    // Long enough for a mouse repeat that was still running to show itself as an extra note.
    QTest::qWait(300);
    if (drag)
        QTest::mouseRelease(rig.bar, Qt::LeftButton, {}, QPoint(rig.pointerXFor(70), y));
    else
        rig.release(gesture);
    QCOMPARE(rig.notes, before);
    QCOMPARE(rig.bar->Position(), position);
    QCOMPARE(reported.size(), 1);
}

// Keys are sent to the window and not to the bar, so Qt passes them to whichever widget has the
// focus. Sent to the bar directly, they would reach it without the focus.
void ScrollBarTest::keysScrollOnlyWithTheFocus() {
    Rig rig;
    QWindow* window = rig.window.windowHandle();
    rig.window.activateWindow();
    // Qt hands keys to the focus widget of the active window, so the activation has to come first.
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    rig.edit->setFocus();
    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_End);
    QVERIFY(rig.notes.isEmpty());
    QCOMPARE(rig.bar->Position(), 0);

    // Tab reaches the bar, and keys then scroll it.
    QTest::keyClick(window, Qt::Key_Tab);
    QVERIFY(rig.bar->hasFocus());
    QTest::keyClick(window, Qt::Key_End);
    QTest::keyClick(window, Qt::Key_Left);
    // End goes from 0 to 100 and Left back to 99, each with its own EndScroll, as keyClick sends
    // both press and release.
    QCOMPARE(
        rig.notes,
        Notes({{Bottom, 0, 100}, {EndScroll, 100, 100}, {LineUp, 100, 99}, {EndScroll, 99, 99}}));

    // A click takes the focus too.
    rig.edit->setFocus();
    QTest::mouseClick(rig.bar, Qt::LeftButton, {}, rig.centreOf(QStyle::SC_ScrollBarAddLine));
    QVERIFY(rig.bar->hasFocus());
}

void ScrollBarTest::focusLossOrHidingEndsTheAction() {
    Rig rig;
    QTest::keyPress(rig.bar, Qt::Key_Right);
    // Losing the focus ends the action in place of the release, which now goes to the line edit
    // and adds nothing.
    rig.edit->setFocus();
    QTest::keyRelease(rig.edit, Qt::Key_Right);
    QCOMPARE(rig.notes, Notes({{LineDown, 0, 1}, {EndScroll, 1, 1}}));

    rig.notes.clear();
    rig.press(Gesture::RightArrow);
    rig.bar->hide();
    // The same rig goes on, so this step starts from the 1 left by the key. Hiding sends the
    // EndScroll, as no release has come yet.
    QCOMPARE(rig.notes, Notes({{LineDown, 1, 2}, {EndScroll, 2, 2}}));
    QCOMPARE(rig.bar->repeatAction(), QAbstractSlider::SliderNoAction);

    rig.bar->show();
    rig.notes.clear();
    QTest::mousePress(rig.bar, Qt::LeftButton, {}, rig.thumbCentre());
    rig.dragTo(40);
    rig.bar->hide();
    // Hiding finishes a drag like a release does, with Position and EndScroll at the last place.
    // An error, by contrast, cancels it without either.
    QCOMPARE(rig.notes, Notes({{Track, 2, 40}, {Position, 40, 40}, {EndScroll, 40, 40}}));
    QVERIFY(!rig.bar->isSliderDown());
    QTest::mouseRelease(rig.bar, Qt::LeftButton);
    // The late release finds no action to end, so the three notes stay as they are.
    QCOMPARE(rig.notes.size(), 3);
}

// Qt's scroll bar has ways of moving that this control does not take part in: the wheel, the
// context menu, the middle click and triggerAction. None of them may move the bar or notify.
void ScrollBarTest::qtAloneDoesNotMoveIt() {
    Rig rig;
    rig.bar->setPosition(50);
    const QPoint track = rig.centreOf(QStyle::SC_ScrollBarAddPage);

    // -120 is one wheel notch downwards. Left unaccepted, the event stays free for the parent
    // widget.
    QWheelEvent wheel(track, rig.bar->mapToGlobal(track), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rig.bar, &wheel);
    QVERIFY(!wheel.isAccepted());

    QContextMenuEvent menu(QContextMenuEvent::Mouse, track, rig.bar->mapToGlobal(track));
    QApplication::sendEvent(rig.bar, &menu);
    QVERIFY(!menu.isAccepted());

    // Qt's absolute jump on a middle click, and its own actions triggered from code.
    QTest::mouseClick(rig.bar, Qt::MiddleButton, {}, track);
    rig.bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    rig.bar->triggerAction(QAbstractSlider::SliderToMaximum);

    QVERIFY(rig.notes.isEmpty());
    QCOMPARE(rig.bar->Position(), 50);
    QCOMPARE(rig.bar->sliderPosition(), 50);
}

// A value set this way is held within the range before the handler sees it: 250 is offered as 100
// and -4 as 0. When the handler fails, the starting 5 stays.
void ScrollBarTest::screenReaderSetsTheValueAsADroppedThumb_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("offered");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("stored");
    QTest::newRow("inside") << 50 << 50 << false << 50;
    QTest::newRow("above Max") << 250 << 100 << false << 100;
    QTest::newRow("below Min") << -4 << 0 << false << 0;
    QTest::newRow("handler fails") << 50 << 50 << true << 5;
}

// What the AT-SPI bridge calls when a screen reader sets the slider's value.
void ScrollBarTest::screenReaderSetsTheValueAsADroppedThumb() {
    QFETCH(int, asked);
    QFETCH(int, offered);
    QFETCH(bool, fails);
    QFETCH(int, stored);

    Rig rig;
    rig.bar->setPosition(5);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(rig.bar);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ScrollBar);
    QAccessibleValueInterface* value = accessible->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 5);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 100);
    if (fails)
        rig.then = [](TScrollCode, int&) { throw EReadError(QStringLiteral("Stream read error")); };

    value->setCurrentValue(asked);
    // The same two notes as at the end of a drag, with no Track before them. The failing handler
    // gets only the first, because the error ends the action.
    const Notes expected = fails ? Notes{{Position, 5, offered}}
                                 : Notes{{Position, 5, offered}, {EndScroll, stored, stored}};
    QCOMPARE(rig.notes, expected);
    QCOMPARE(rig.bar->Position(), stored);
    // The value a screen reader reads back must be the one stored, not the one it asked for.
    QCOMPARE(value->currentValue().toInt(), stored);
    QCOMPARE(accessible->text(QAccessible::Value), QString::number(stored));
    QCOMPARE(reported, fails ? QStringList{QStringLiteral("Stream read error")} : QStringList());
}

void ScrollBarTest::focusShowsAMark() {
    Rig rig;
    rig.bar->setPosition(50);
    // The focus arrives only once the window is active, so it is awaited rather than checked at
    // once.
    QTRY_VERIFY(rig.bar->hasFocus());
    // Both pictures are taken at position 50, so the focus is the only state the test changes
    // between them.
    const QImage focused = rig.bar->grab().toImage();
    rig.edit->setFocus();
    QTRY_VERIFY(!rig.bar->hasFocus());
    const QImage unfocused = rig.bar->grab().toImage();
    QCOMPARE(focused.size(), unfocused.size());
    // The mark runs along the edge, past the thumb too.
    const QPoint thumb = rig.centreOf(QStyle::SC_ScrollBarSlider);
    // One pixel in from the top and from the bottom edge, at the thumb's centre, where a mark
    // drawn only around the track would be covered.
    for (const QPoint at : {QPoint(thumb.x(), 1), QPoint(thumb.x(), focused.height() - 2)})
        QVERIFY2(focused.pixel(at) != unfocused.pixel(at),
                 qPrintable(QStringLiteral("at %1, %2").arg(at.x()).arg(at.y())));
}

QTEST_MAIN(ScrollBarTest)
#include "tst_scrollbar.moc"
