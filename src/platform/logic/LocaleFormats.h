#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace platform {

// The date and time formats of the regional settings, read once at start-up; later changes of
// the locale do not reach a running program.
struct DateTimeFormats {
    QStringList shortMonthNames; // 12 abbreviated month names
    QString dateSeparator = QStringLiteral("/");
    QString longTimeFormat = QStringLiteral("%H:%M:%S"); // the locale's T_FMT
    QString amText;
    QString pmText;
};

// Reads LC_TIME of the POSIX locale in force.
DateTimeFormats readLocaleFormats();

// "dd/mmm/yyyy" with the locale's month abbreviation and date separator.
QString formatShortDate(const DateTimeFormats& formats, const QDate& date);
// The locale's long time format.
QString formatLongTime(const DateTimeFormats& formats, const QTime& time);

} // namespace platform
