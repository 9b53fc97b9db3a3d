#include "platform/logic/LocaleFormats.h"

#include <langinfo.h>
#include <locale.h>
#include <QStringDecoder>

namespace platform {

namespace {

// A locale object of its own, so that reading never depends on (or changes) the locale the process
// has set with setlocale.
class TimeLocale {
public:
    explicit TimeLocale(const QByteArray& name)
        : locale_(newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.constData(), locale_t(nullptr))) {
        if (!locale_)
            locale_ = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", locale_t(nullptr));
        const QByteArray codeset = locale_ ? nl_langinfo_l(CODESET, locale_) : "UTF-8";
        utf8_ = codeset.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
                codeset.compare("ANSI_X3.4-1968", Qt::CaseInsensitive) == 0;
        if (!utf8_)
            codeset_ = codeset;
    }
    ~TimeLocale() {
        if (locale_)
            freelocale(locale_);
    }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    QString item(nl_item what) const {
        if (!locale_)
            return {};
        const char* raw = nl_langinfo_l(what, locale_);
        if (utf8_)
            return QString::fromUtf8(raw);
        QStringDecoder decoder(codeset_.constData());
        return decoder.isValid() ? decoder.decode(QByteArray(raw)) : QString::fromLatin1(raw);
    }

private:
    locale_t locale_;
    bool utf8_ = true;
    QByteArray codeset_;
};

DateTimeFormats readFrom(const TimeLocale& locale) {
    DateTimeFormats formats;
    const nl_item months[] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                              ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    formats.shortMonthNames.clear();
    for (const nl_item month : months)
        formats.shortMonthNames << locale.item(month);
    formats.dateSeparator = dateSeparatorOf(locale.item(D_FMT));

    QString ampm = locale.item(T_FMT_AMPM);
    if (ampm.isEmpty())
        ampm = QStringLiteral("%I:%M:%S %p");
    QString time = locale.item(T_FMT);
    if (time.isEmpty())
        time = QStringLiteral("%H:%M:%S");
    formats.longTimeFormat = time.replace(QStringLiteral("%r"), ampm);
    formats.amText = locale.item(AM_STR);
    formats.pmText = locale.item(PM_STR);
    return formats;
}

bool isFlag(QChar c) {
    return c == u'_' || c == u'-' || c == u'0' || c == u'^' || c == u'#';
}

// Skips the flags, width and E/O modifier of a strftime field whose '%' is at format[i - 1];
// returns the index of the conversion character (or format.size()).
qsizetype conversionIndex(const QString& format, qsizetype i, QChar* padFlag) {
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

QString number(int value, int width, QChar pad, QChar flag) {
    if (flag == u'-')
        return QString::number(value);
    if (flag == u'_')
        pad = u' ';
    else if (flag == u'0')
        pad = u'0';
    return QStringLiteral("%1").arg(value, width, 10, pad);
}

void appendTime(QString& out, const DateTimeFormats& formats, const QString& format,
                const QTime& time, int depth) {
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    const QString& designator = time.hour() < 12 ? formats.amText : formats.pmText;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) != u'%') {
            out += format.at(i);
            continue;
        }
        QChar flag;
        i = conversionIndex(format, i + 1, &flag);
        if (i >= format.size()) {
            out += u'%';
            break;
        }
        switch (format.at(i).unicode()) {
        case u'H':
            out += number(time.hour(), 2, u'0', flag);
            break;
        case u'k':
            out += number(time.hour(), 2, u' ', flag);
            break;
        case u'I':
            out += number(hour12, 2, u'0', flag);
            break;
        case u'l':
            out += number(hour12, 2, u' ', flag);
            break;
        case u'M':
            out += number(time.minute(), 2, u'0', flag);
            break;
        case u'S':
            out += number(time.second(), 2, u'0', flag);
            break;
        case u'p':
            out += flag == u'#' ? designator.toLower() : designator;
            break;
        case u'P':
            out += designator.toLower();
            break;
        case u'T':
            if (depth < 2)
                appendTime(out, formats, QStringLiteral("%H:%M:%S"), time, depth + 1);
            break;
        case u'R':
            if (depth < 2)
                appendTime(out, formats, QStringLiteral("%H:%M"), time, depth + 1);
            break;
        case u'r':
            if (depth < 2)
                appendTime(out, formats, QStringLiteral("%I:%M:%S %p"), time, depth + 1);
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'%':
            out += u'%';
            break;
        default:
            break; // a field a time of day has nothing for, such as a time zone
        }
    }
}

} // namespace

DateTimeFormats readLocaleFormats() {
    // "" asks for the locale the environment names, as setlocale(LC_TIME, "") would.
    return readFrom(TimeLocale(QByteArray("")));
}

DateTimeFormats readLocaleFormats(const QString& localeName) {
    return readFrom(TimeLocale(localeName.toLocal8Bit()));
}

QString dateSeparatorOf(const QString& dateFormat) {
    for (qsizetype i = 0; i < dateFormat.size(); ++i) {
        const QChar c = dateFormat.at(i);
        if (c == u'%') {
            i = conversionIndex(dateFormat, i + 1, nullptr);
            continue;
        }
        if (!c.isLetterOrNumber())
            return QString(c);
    }
    return QStringLiteral("/");
}

QString formatShortDate(const DateTimeFormats& formats, const QDate& date) {
    const qsizetype month = date.month() - 1;
    const QString name = month >= 0 && month < formats.shortMonthNames.size()
                             ? formats.shortMonthNames.at(month)
                             : QString::number(date.month());
    const QString& separator = formats.dateSeparator;
    return QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')) + separator + name +
           separator + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString formatLongTime(const DateTimeFormats& formats, const QTime& time) {
    QString out;
    appendTime(out, formats, formats.longTimeFormat, time, 0);
    return out;
}

} // namespace platform
