#include "platform/logic/LocaleFormats.h"

namespace platform {

DateTimeFormats readLocaleFormats() {
    return {};
}

QString formatShortDate(const DateTimeFormats&, const QDate& date) {
    return date.toString(QStringLiteral("dd/MMM/yyyy"));
}

QString formatLongTime(const DateTimeFormats&, const QTime& time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}

} // namespace platform
