/*
 * Times a seek from the form's scroll handler to the panel's next video paint. The observer set on
 * the panel captures this object, so the destructor removes it, and the form must outlive both.
 */
#include "FormSeek.h"

#include "TScrollBar.h"
#include "Unit1.h"
#include "VideoPanel.h"

#include <QTimer>

using Clock = std::chrono::steady_clock;

FormSeek::FormSeek(TForm1& form)
    : form_(form) {
    form_.Panel1->setPresentObserver([this](VideoPanel::Layer top, Clock::time_point at) {
        if (!armed_ || painted_ || top != VideoPanel::Layer::Video)
            return;
        painted_ = at;
        if (waiting_)
            waiting_->quit();
    });
}

FormSeek::~FormSeek() {
    form_.Panel1->setPresentObserver({});
}

double FormSeek::scrollTo(int position) {
    // The slider has moved before it notifies.
    form_.ScrollBar1->setPosition(position);
    int scrollPos = position;
    painted_.reset();
    // Armed before the handler runs, because a paint may arrive inside it; the wait below is then
    // skipped.
    armed_ = true;
    const Clock::time_point start = Clock::now();
    form_.ScrollBar1Scroll(TScrollCode::scTrack, scrollPos);
    if (!painted_) {
        QEventLoop loop;
        waiting_ = &loop;
        // Ends the wait after five seconds without a paint, which yields -1.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        waiting_ = nullptr;
    }
    armed_ = false;
    return painted_ ? std::chrono::duration<double, std::milli>(*painted_ - start).count() : -1.0;
}
