#pragma once

#include <memory>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace platform {

class TimeLocale;

// The date and time formats of the regional settings, read once at start-up; later changes of
// the locale do not reach a running program.
struct DateTimeFormats {
    QStringList shortMonthNames{
        QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    QString dateSeparator = QStringLiteral("/");
    // The locale's T_FMT in strftime notation, with any "%r" already spelled out.
    QString longTimeFormat = QStringLiteral("%H:%M:%S");
    // The locale read, which shows the time (none: "C").
    std::shared_ptr<const TimeLocale> locale;
};

// Reads LC_TIME as the environment names it (LC_ALL, LC_TIME, LANG), whether or not the process
// has called setlocale. A locale that is not installed reads as "C".
DateTimeFormats readLocaleFormats();
// Reads LC_TIME of the named locale, such as "en_US.UTF-8".
DateTimeFormats readLocaleFormats(const QString& localeName);

// The first character of a strftime date format that is neither part of a field nor a letter
// or digit; "/" when there is none.
QString dateSeparatorOf(const QString& dateFormat);

// "dd/mmm/yyyy" with the locale's month abbreviation and date separator.
QString formatShortDate(const DateTimeFormats& formats, const QDate& date);
// The locale's long time format.
QString formatLongTime(const DateTimeFormats& formats, const QTime& time);

} // namespace platform
