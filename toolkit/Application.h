#pragma once

#include "HandlerBoundary.h"
#include "HeldCloses.h"

#include <QString>

class QApplication;

// The application object: its title, taken from the executable's name, and the error report
// through which every failure of a handler reaches the user (the boundary's reporter while
// it lives). A window asked to close while a handler waits closes after the wait.
class TApplication {
public:
    explicit TApplication(QApplication& app);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    static TApplication* instance() { return instance_; }

    // Qt splits large fills and image draws across its shared thread pool, which otherwise
    // grows to one thread per core (each with a descriptor of its own) as a busy machine
    // delays the threads it already has, and keeps them all while anything is painted. The
    // program's windows paint as fast on this many.
    static constexpr int kPaintThreads = 4;

    const QString& Title() const { return title_; }

    // Shows one modal error box. The boundary has already cancelled the press in progress.
    void ShowException(const QString& message);

    // VIEWER.EXE gives "Viewer", my.video.exe "My": the name without its folder, cut before
    // its first full stop, its first letter in upper case and every other in lower case.
    static QString titleFromExecutable(const QString& path);
    // The message with a full stop added, unless it is empty or already ends in a character
    // whose code is no higher than the full stop's.
    static QString errorBoxText(const QString& message);

private:
    static TApplication* instance_;
    QString title_;
    ErrorReporter previousReporter_;
    const ClosesAfterWaits closesAfterWaits_;
};
