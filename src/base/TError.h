#pragma once

#include <QString>
#include <stdexcept>

namespace base {

// The one error type of the program. A handler that cannot go on throws it; the guard that binds
// every handler catches it and shows the message in the error box.
class TError : public std::runtime_error {
public:
    explicit TError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

} // namespace base
