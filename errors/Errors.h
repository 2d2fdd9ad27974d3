#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The errors that handlers raise and the application's error report shows. Every handler
// runs inside the exception boundary (HandlerBoundary.h), so these never cross a Qt frame.
class Exception : public std::exception {
public:
    explicit Exception(QString message)
        : message_(std::move(message))
        , utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
};

class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

class EReadError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

class EOSError : public Exception {
public:
    EOSError(int code, QString message)
        : Exception(std::move(message))
        , code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};
