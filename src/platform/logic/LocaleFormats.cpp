/*
 * Reads date and time conventions from the C library's locale data and formats dates and times
 * with them. readLocaleFormats() opens a TimeLocale, takes the month names, date separator and
 * time pattern from it, and stores the locale beside them. formatShortDate() then needs those
 * copied fields alone, whereas formatLongTime() goes back to the locale for strftime, or to a C
 * locale when the formats carry none.
 */
#include "platform/logic/LocaleFormats.h"

#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

// A locale object of its own, so that reading never depends on (or changes) the locale the process
// has set with setlocale.
class TimeLocale {
public:
    explicit TimeLocale(const QByteArray& name)
        : locale_(newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.constData(), locale_t(nullptr))) {
        // newlocale returns null for a name the system does not know. Should the C locale fail as
        // well, item() and format() return empty strings.
        if (!locale_)
            locale_ = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", locale_t(nullptr));
        const QByteArray codeset = locale_ ? nl_langinfo_l(CODESET, locale_) : "UTF-8";
        // The second name is plain ASCII, as the C locale reports it; its bytes mean the same in
        // UTF-8, so no converter is needed.
        utf8_ = codeset.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
                codeset.compare("ANSI_X3.4-1968", Qt::CaseInsensitive) == 0;
        if (!utf8_)
            codeset_ = codeset;
    }
    ~TimeLocale() {
        if (locale_)
            freelocale(locale_);
    }
    // A copy would free the same locale handle twice.
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    QString item(nl_item what) const {
        if (!locale_)
            return {};
        return decode(nl_langinfo_l(what, locale_));
    }

    // A time of day as strftime shows it in this locale.
    QString format(const QString& pattern, const QTime& time) const {
        if (!locale_ || pattern.isEmpty())
            return {};
        struct tm when{};
        when.tm_hour = time.hour();
        when.tm_min = time.minute();
        when.tm_sec = time.second();
        // Days count from 1, unlike the other zeroed fields, so this makes the date a real one, 1
        // January 1900.
        when.tm_mday = 1;
        const QByteArray encoded = encode(pattern);
        // strftime says 0 both for a result too long for the buffer and for an empty one.
        for (std::size_t size = 256; size <= 64 * 1024; size *= 4) {
            QByteArray out(qsizetype(size), Qt::Uninitialized);
            const std::size_t n = strftime_l(out.data(), size, encoded.constData(), &when, locale_);
            if (n > 0)
                return decode(out.first(qsizetype(n)));
        }
        // Reached after buffers of 256, 1024, 4096, 16384 and 65536 bytes, also when the pattern
        // simply yields no text, such as "%p" in a locale without AM/PM names.
        return {};
    }

private:
    QString decode(QByteArrayView raw) const {
        if (utf8_)
            return QString::fromUtf8(raw);
        QStringDecoder decoder(codeset_.constData());
        // Latin-1 maps every byte to a character, so an unknown codeset still gives some text.
        return decoder.isValid() ? decoder.decode(raw) : QString::fromLatin1(raw);
    }
    QByteArray encode(const QString& text) const {
        if (utf8_)
            return text.toUtf8();
        QStringEncoder encoder(codeset_.constData());
        return encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toLatin1();
    }

    locale_t locale_;
    bool utf8_ = true;
    // Stays empty while utf8_ is true.
    QByteArray codeset_;
};

namespace {

DateTimeFormats readFrom(std::shared_ptr<const TimeLocale> locale) {
    DateTimeFormats formats;
    // The time pattern alone is not enough: text such as that of "%p" is looked up in this locale
    // at formatting time.
    formats.locale = locale;
    const nl_item months[] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                              ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    // formatShortDate() indexes by month - 1, so the list must hold just the twelve names, January
    // first.
    formats.shortMonthNames.clear();
    for (const nl_item month : months)
        formats.shortMonthNames << locale->item(month);
    formats.dateSeparator = dateSeparatorOf(locale->item(D_FMT));

    QString ampm = locale->item(T_FMT_AMPM);
    if (ampm.isEmpty())
        ampm = QStringLiteral("%I:%M:%S %p");
    QString time = locale->item(T_FMT);
    if (time.isEmpty())
        time = QStringLiteral("%H:%M:%S");
    // With "%r" as the locale's time format and no 12-hour format given, the result is "%I:%M:%S
    // %p".
    formats.longTimeFormat = time.replace(QStringLiteral("%r"), ampm);
    return formats;
}

bool isFlag(QChar c) {
    return c == u'_' || c == u'-' || c == u'0' || c == u'^' || c == u'#';
}

// Skips the flags, width and E/O modifier of a strftime field whose '%' is at format[i - 1];
// returns the index of the conversion character (or format.size()).
qsizetype conversionIndex(const QString& format, qsizetype i, QChar* padFlag) {
    // "0" counts as a flag, so for "%05d" this loop takes the 0 and the next one the width 5. Of
    // several flags, padFlag receives the last.
    while (i < format.size() && isFlag(format.at(i))) {
        if (padFlag)
            *padFlag = format.at(i);
        ++i;
    }
    while (i < format.size() && format.at(i).isDigit())
        ++i;
    if (i < format.size() && (format.at(i) == u'E' || format.at(i) == u'O'))
        ++i;
    return i;
}

} // namespace

DateTimeFormats readLocaleFormats() {
    // "" asks for the locale the environment names, as setlocale(LC_TIME, "") would.
    return readFrom(std::make_shared<const TimeLocale>(QByteArray("")));
}

DateTimeFormats readLocaleFormats(const QString& localeName) {
    return readFrom(std::make_shared<const TimeLocale>(localeName.toLocal8Bit()));
}

QString dateSeparatorOf(const QString& dateFormat) {
    for (qsizetype i = 0; i < dateFormat.size(); ++i) {
        const QChar c = dateFormat.at(i);
        if (c == u'%') {
            // Leaves i on the conversion character, which the loop's own increment then passes. In
            // "%d.%m.%Y" i goes from 0 to 1, then to 2, where "." is returned.
            i = conversionIndex(dateFormat, i + 1, nullptr);
            continue;
        }
        if (!c.isLetterOrNumber())
            return QString(c);
    }
    return QStringLiteral("/");
}

QString formatShortDate(const DateTimeFormats& formats, const QDate& date) {
    // An invalid date has month 0 and so index -1, which the range check turns into the plain
    // number. 5 March 2024 with "Mar" and "/" gives "05/Mar/2024".
    const qsizetype month = date.month() - 1;
    const QString name = month >= 0 && month < formats.shortMonthNames.size()
                             ? formats.shortMonthNames.at(month)
                             : QString::number(date.month());
    const QString& separator = formats.dateSeparator;
    return QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')) + separator + name +
           separator + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString formatLongTime(const DateTimeFormats& formats, const QTime& time) {
    // Built on the first call and shared by later ones.
    static const TimeLocale c(QByteArray("C"));
    return (formats.locale ? *formats.locale : c).format(formats.longTimeFormat, time);
}

} // namespace platform
