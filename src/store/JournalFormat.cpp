/*
 * Builds and reads back the bytes of the journal's parts, in two layouts. partHeader and contentOf
 * handle a part in one piece, a header line over its content; logRecord writes the records of a
 * memo's log, which recordAt takes apart one at a time. Each pair must agree on field order,
 * single spaces and the bytes under the checksum. Nothing here touches the disk or keeps state;
 * damage comes back as an empty optional.
 */
#include "store/JournalFormat.h"

#include "base/LineEnds.h"
#include "store/SearchTerms.h"

#include <algorithm>
#include <QCryptographicHash>

namespace store {

namespace journalformat {

namespace {

// Each part file starts with one line naming what it is, how long its content is and the content's
// checksum, so that a torn or foreign file is told from a part.
constexpr char kMagic[] = "Tarvoner journal 1";
// Both layouts use it, so another algorithm would make journals already on disk read as damaged.
// Its hex form holds no space, which splitting the headers at spaces relies on.
constexpr auto kHash = QCryptographicHash::Sha1;
constexpr int kLogFields = 11; // the three words of kLogMagic, seven fields, the checksum

} // namespace

QByteArray partHeader(int part, const QByteArray& content) {
    return QByteArray(kMagic) + ' ' + journalPartName(part).toLatin1() + ' ' +
           QByteArray::number(content.size()) + ' ' +
           QCryptographicHash::hash(content, kHash).toHex() + '\n';
}

std::optional<QByteArray> contentOf(int part, const QByteArray& file) {
    const qsizetype end = file.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> fields = file.left(end).split(' ');
    // Three words of magic, the name, the length and the checksum make six. The name check refuses
    // one part's file standing in another's place.
    if (fields.size() != 6 || fields[0] + ' ' + fields[1] + ' ' + fields[2] != kMagic ||
        fields[3] != journalPartName(part).toLatin1())
        return std::nullopt;
    bool ok = false;
    const qsizetype length = fields[4].toLongLong(&ok);
    QByteArray content = file.mid(end + 1);
    if (!ok || length != content.size() ||
        QCryptographicHash::hash(content, kHash).toHex() != fields[5])
        return std::nullopt;
    return content;
}

// Checks one record on its own; whether its number and kind fit the log is left to readMemoLog.
// `from` must lie within `bytes`, which must outlive the record, as its text is a view into them.
std::optional<LogRecord> recordAt(int part, QByteArrayView bytes, qsizetype from) {
    // A header line is short; a longer run without a line end is no header.
    const qsizetype lineEnd =
        bytes.sliced(from, std::min<qsizetype>(bytes.size() - from, 512)).indexOf('\n');
    if (lineEnd < 0)
        return std::nullopt;
    const QByteArrayView line = bytes.sliced(from, lineEnd);
    const QList<QByteArray> f = line.toByteArray().split(' ');
    if (f.size() != kLogFields || f[0] + ' ' + f[1] + ' ' + f[2] != kLogMagic ||
        f[3] != journalPartName(part).toLatin1())
        return std::nullopt;
    LogRecord r;
    bool ok[5] = {};
    r.sequence = f[4].toLongLong(&ok[0]);
    r.kind = f[5];
    r.position = f[6].toLongLong(&ok[1]);
    r.removed = f[7].toLongLong(&ok[2]);
    r.lengthAfter = f[8].toLongLong(&ok[3]);
    const qsizetype length = f[9].toLongLong(&ok[4]);
    const qsizetype textStart = from + lineEnd + 1;
    // The length is compared with what remains, not added to textStart, so a huge number in a
    // damaged header cannot overflow.
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || length < 0 ||
        r.position < 0 || r.removed < 0 || r.lengthAfter < 0 || length > bytes.size() - textStart)
        return std::nullopt;
    r.text = bytes.sliced(textStart, length);
    QCryptographicHash sum(kHash);
    // The same bytes logRecord summed: the line up to the space before the checksum, then the
    // text. A change in the header alone is caught too.
    sum.addData(line.first(line.lastIndexOf(' ')));
    sum.addData(r.text);
    if (sum.result().toHex() != f[10])
        return std::nullopt;
    r.end = textStart + length;
    return r;
}

QByteArray checksumOf(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, kHash).toHex();
}

QString fromDocumentForm(const QString& documentText) {
    return base::crLfText(documentText, kDocumentBreak);
}

QString toDocumentForm(QString crLfText) {
    return crLfText.replace(QStringLiteral("\r\n"), QString(QChar(kDocumentBreak)));
}

std::optional<std::map<QString, FileStamp>> readStamps(const QByteArray& bytes) {
    std::map<QString, FileStamp> stamps;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        // Six numbers, then the file's name: the rest of the line, spaces and all.
        QList<QByteArray> f;
        qsizetype from = 0;
        for (int k = 0; k < 6; ++k) {
            const qsizetype space = line.indexOf(' ', from);
            if (space < 0)
                return std::nullopt;
            f << line.mid(from, space - from);
            from = space + 1;
        }
        bool ok[5] = {};
        const FileStamp s{f[0] == "1",
                          f[1].toLongLong(&ok[0]),
                          f[2].toLongLong(&ok[1]),
                          f[3].toLongLong(&ok[2]),
                          f[4].toULongLong(&ok[3]),
                          f[5].toULongLong(&ok[4])};
        // One bad number voids the whole part, not just its line. Empty content gives an empty
        // map, which Journal::read refuses once a memo, terms or settings part is there.
        if ((f[0] != "0" && f[0] != "1") ||
            !std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
            return std::nullopt;
        stamps[QString::fromUtf8(line.mid(from))] = s;
    }
    return stamps;
}

} // namespace journalformat

using namespace journalformat;

namespace {

// `lengthAfter` counts characters of the text, the last number the UTF-8 bytes stored after the
// line. A snapshot of "a", a break and "b" in memo1 gives "memo1 0 text 0 0 3 4": the break is one
// character in the editor, two bytes here.
QByteArray logRecord(int part, qint64 sequence, const char* kind, qsizetype position,
                     qsizetype removed, qsizetype lengthAfter, const QByteArray& text) {
    QByteArray fields = QByteArray(kLogMagic) + ' ' + journalPartName(part).toLatin1() + ' ' +
                        QByteArray::number(sequence) + ' ' + kind + ' ' +
                        QByteArray::number(position) + ' ' + QByteArray::number(removed) + ' ' +
                        QByteArray::number(lengthAfter) + ' ' + QByteArray::number(text.size());
    QCryptographicHash sum(kHash);
    sum.addData(fields);
    sum.addData(text);
    return fields + ' ' + sum.result().toHex() + '\n' + text;
}

bool holdsCrOrLf(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace

// Serves as the part's file name and as a field of its headers, so it must hold no space and stay
// the same between runs.
QString journalPartName(int part) {
    if (part >= kJournalMemo1 && part < kJournalMemo1 + 8)
        return QStringLiteral("memo%1").arg(part - kJournalMemo1 + 1);
    switch (part) {
    case kJournalTerms:
        return QStringLiteral("terms");
    case kJournalSettings:
        return QStringLiteral("settings");
    case kJournalStamps:
        return QStringLiteral("stamps");
    default:
        return QString();
    }
}

QByteArray memoPart(const QString& text, char16_t breakMark) {
    return base::crLfText(text, breakMark).toUtf8();
}

QByteArray termsPart(const QStringList& terms) {
    return joinTerms(terms).toUtf8();
}

QByteArray settingsPart(const QString& settingsText) {
    return settingsText.toUtf8();
}

QByteArray stampsPart(const std::map<QString, FileStamp>& stamps) {
    QByteArray out;
    for (const auto& [name, s] : stamps)
        out += QByteArray(s.exists ? "1" : "0") + ' ' + QByteArray::number(s.size) + ' ' +
               QByteArray::number(s.modifiedNs) + ' ' + QByteArray::number(s.changedNs) + ' ' +
               QByteArray::number(s.inode) + ' ' + QByteArray::number(s.device) + ' ' +
               name.toUtf8() + '\n';
    return out;
}

QByteArray memoSnapshotRecord(int part, const QString& documentText) {
    // Reading a plain snapshot turns each CR LF into one break mark, so a CR LF of the text's own
    // would come back a character shorter and fail the length check; the raw kind skips that
    // conversion.
    if (holdsCrOrLf(documentText))
        return logRecord(part, 0, kRawSnapshot, 0, 0, documentText.size(), documentText.toUtf8());
    return logRecord(part, 0, kSnapshot, 0, 0, documentText.size(),
                     fromDocumentForm(documentText).toUtf8());
}

QByteArray memoFileBaseRecord(int part, QByteArrayView fileBytes, qsizetype documentLength) {
    return logRecord(part, 0, kFileBase, fileBytes.size(), 0, documentLength,
                     checksumOf(fileBytes));
}

QByteArray memoFileMarkRecord(int part, qint64 sequence, QByteArrayView fileBytes,
                              qsizetype documentLength) {
    // Takes the log's running number, where the base record has 0: replay treats a record out of
    // turn as a damaged tail.
    return logRecord(part, sequence, kFileBase, fileBytes.size(), 0, documentLength,
                     checksumOf(fileBytes));
}

QByteArray memoExactRecord(int part, const QString& crLfText) {
    return logRecord(part, 0, kExact, 0, 0, crLfText.size(), crLfText.toUtf8());
}

// Replay checks `lengthAfter` before applying the change: 10 characters less 2 removed plus 3
// inserted must give 11, or the log ends there. Raw or not is settled by the inserted text alone,
// so one log may mix both kinds.
QByteArray memoChangeRecord(int part, qint64 sequence, const MemoChange& change,
                            qsizetype lengthAfter) {
    const bool raw = holdsCrOrLf(change.inserted);
    return logRecord(part, sequence, raw ? kRawChange : kChange, change.position, change.removed,
                     lengthAfter,
                     (raw ? change.inserted : fromDocumentForm(change.inserted)).toUtf8());
}

} // namespace store
