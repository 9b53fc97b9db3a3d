#include "store/Journal.h"

#include "base/LineEnds.h"
#include "store/SearchTerms.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace store {

namespace {

// Each part file starts with one line naming what it is, how long its content is and the content's
// checksum, so that a torn or foreign file is told from a part.
constexpr char kMagic[] = "Tarvoner journal 1";
constexpr auto kHash = QCryptographicHash::Sha1;

QByteArray header(int part, const QByteArray& bytes) {
    return QByteArray(kMagic) + ' ' + journalPartName(part).toLatin1() + ' ' +
           QByteArray::number(bytes.size()) + ' ' + QCryptographicHash::hash(bytes, kHash).toHex() +
           '\n';
}

// The content of a part file, or nothing when it is not a whole part of this kind.
std::optional<QByteArray> contentOf(int part, const QByteArray& file) {
    const qsizetype end = file.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> fields = file.left(end).split(' ');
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

// A write cut short (a disk with a little room left) reports no error; writing on until a write
// fails gives the reason ("No space left on device").
bool writeWhole(QFileDevice& file, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0)
            return false;
        bytes = bytes.sliced(qsizetype(written));
    }
    return true;
}

// ---- a memo's log ----

// Each record: one line "Tarvoner journal 2 <part> <number> <kind> <position> <removed>
// <length after> <bytes>" and the checksum of that line's fields and the text, then the text.
// The number runs from 0 (the snapshot) on, so that a record from another place or out of order
// is told from one of this part; the lengths let a change be checked against the text it changes.
constexpr char kLogMagic[] = "Tarvoner journal 2";
constexpr int kLogFields = 11; // the three words of kLogMagic, seven fields, the checksum

// The kinds: a snapshot and a change whose text has CR LF line breaks, the same for a text that
// holds a CR or LF of its own (the editor never makes one, but a text so made is kept exactly),
// and a text kept as given.
constexpr char kSnapshot[] = "text";
constexpr char kRawSnapshot[] = "rawtext";
constexpr char kExact[] = "exact";
constexpr char kChange[] = "change";
// The data file's bytes stand for the text: the position is their count, the text their checksum.
constexpr char kFileBase[] = "file";
constexpr char kRawChange[] = "rawchange";

bool holdsCrOrLf(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

QString fromDocumentForm(const QString& documentText) {
    return base::crLfText(documentText, kDocumentBreak);
}

QString toDocumentForm(QString crLfText) {
    return crLfText.replace(QStringLiteral("\r\n"), QString(QChar(kDocumentBreak)));
}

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

struct LogRecord {
    qint64 sequence = 0;
    QByteArray kind;
    qsizetype position = 0, removed = 0, lengthAfter = 0;
    QByteArrayView text;
    qsizetype end = 0; // where the next record starts
};

// The whole record at `from`, or nothing when the bytes there are not one (cut off, damaged,
// another part's).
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
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }) || length < 0 ||
        r.position < 0 || r.removed < 0 || r.lengthAfter < 0 || length > bytes.size() - textStart)
        return std::nullopt;
    r.text = bytes.sliced(textStart, length);
    QCryptographicHash sum(kHash);
    sum.addData(line.first(line.lastIndexOf(' ')));
    sum.addData(r.text);
    if (sum.result().toHex() != f[10])
        return std::nullopt;
    r.end = textStart + length;
    return r;
}

// The text a replay works on, with a gap where the last change was: a change next to the one
// before it (as typing goes) moves only what lies between them. Replaying thousands of changes
// into one QString of a long memo would move the rest of the memo at each of them.
class GapText {
public:
    explicit GapText(const QString& text)
        : chars_(text.cbegin(), text.cend())
        , gapStart_(chars_.size())
        , gapEnd_(chars_.size()) {}

    qsizetype size() const { return qsizetype(chars_.size()) - (gapEnd_ - gapStart_); }

    void replace(qsizetype position, qsizetype removed, QStringView inserted) {
        moveGap(position);
        gapEnd_ += removed;
        if (gapEnd_ - gapStart_ < inserted.size()) {
            // Room for this and for more after it.
            const qsizetype grow = inserted.size() + qsizetype(chars_.size()) / 8 + 4096;
            chars_.insert(chars_.begin() + gapEnd_, std::size_t(grow), QChar());
            gapEnd_ += grow;
        }
        std::copy(inserted.begin(), inserted.end(), chars_.begin() + gapStart_);
        gapStart_ += inserted.size();
    }

    QString text() const {
        QString out;
        out.reserve(size());
        out.append(chars_.data(), gapStart_);
        out.append(chars_.data() + gapEnd_, qsizetype(chars_.size()) - gapEnd_);
        return out;
    }

private:
    void moveGap(qsizetype position) {
        if (position < gapStart_) {
            std::copy_backward(chars_.begin() + position, chars_.begin() + gapStart_,
                               chars_.begin() + gapEnd_);
        } else if (position > gapStart_) {
            std::copy(chars_.begin() + gapEnd_, chars_.begin() + gapEnd_ + (position - gapStart_),
                      chars_.begin() + gapStart_);
        }
        gapEnd_ += position - gapStart_;
        gapStart_ = position;
    }

    std::vector<QChar> chars_;
    qsizetype gapStart_, gapEnd_;
};

QByteArray checksumOf(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, kHash).toHex();
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A folder of ours: made readable by this user only, or left as the user has it.
bool makeFolder(const QString& path, QString* reason) {
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (!QDir().mkpath(info.absolutePath())) {
        *reason = QStringLiteral("cannot make the folder %1").arg(info.absolutePath());
        return false;
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        *reason = errnoText();
        return false;
    }
    return true;
}

// What the files in a folder take.
qint64 bytesIn(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        total += it.nextFileInfo().size();
    return total;
}

// A rename is on disk once the folder holding it is flushed.
void flushFolder(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

QString fromUtf8(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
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
        if ((f[0] != "0" && f[0] != "1") ||
            !std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
            return std::nullopt;
        stamps[fromUtf8(line.mid(from))] = s;
    }
    return stamps;
}

} // namespace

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

bool JournalContent::isEmpty() const {
    return std::none_of(memos.begin(), memos.end(), [](const auto& m) { return m.has_value(); }) &&
           std::all_of(unplaced.begin(), unplaced.end(),
                       [](const QStringList& u) { return u.isEmpty(); }) &&
           !terms && !settings;
}

QByteArray memoPart(const QString& text, char16_t breakMark) {
    return utf8(base::crLfText(text, breakMark));
}

QByteArray termsPart(const QStringList& terms) {
    return utf8(joinTerms(terms));
}

QByteArray settingsPart(const QString& settingsText) {
    return utf8(settingsText);
}

QByteArray stampsPart(const std::map<QString, FileStamp>& stamps) {
    QByteArray out;
    for (const auto& [name, s] : stamps)
        out += QByteArray(s.exists ? "1" : "0") + ' ' + QByteArray::number(s.size) + ' ' +
               QByteArray::number(s.modifiedNs) + ' ' + QByteArray::number(s.changedNs) + ' ' +
               QByteArray::number(s.inode) + ' ' + QByteArray::number(s.device) + ' ' + utf8(name) +
               '\n';
    return out;
}

void EditSpan::note(qsizetype journalled, qsizetype from, qsizetype added, qsizetype lengthNow) {
    // Counts beyond the text (the editor may count its closing line break) only widen the span.
    const qsizetype untouchedEnd = std::max<qsizetype>(0, lengthNow - (from + added));
    if (isEmpty()) {
        before = journalled;
        head = from;
        tail = untouchedEnd;
    } else {
        head = std::min(head, from);
        tail = std::min(tail, untouchedEnd);
    }
    head = std::clamp<qsizetype>(head, 0, std::min(before, lengthNow));
}

void EditSpan::widen(const EditSpan& later) {
    if (later.isEmpty())
        return;
    if (isEmpty()) {
        *this = later;
        return;
    }
    head = std::min(head, later.head);
    tail = std::min(tail, later.tail);
}

qsizetype EditSpan::removed(qsizetype lengthNow) const {
    return before - head - std::min(tail, std::min(before, lengthNow) - head);
}

qsizetype EditSpan::insertedEnd(qsizetype lengthNow) const {
    return lengthNow - std::min(tail, std::min(before, lengthNow) - head);
}

QByteArray memoSnapshotRecord(int part, const QString& documentText) {
    if (holdsCrOrLf(documentText))
        return logRecord(part, 0, kRawSnapshot, 0, 0, documentText.size(), utf8(documentText));
    return logRecord(part, 0, kSnapshot, 0, 0, documentText.size(),
                     utf8(fromDocumentForm(documentText)));
}

QByteArray memoFileBaseRecord(int part, QByteArrayView fileBytes, qsizetype documentLength) {
    return logRecord(part, 0, kFileBase, fileBytes.size(), 0, documentLength,
                     checksumOf(fileBytes));
}

QByteArray memoFileMarkRecord(int part, qint64 sequence, QByteArrayView fileBytes,
                              qsizetype documentLength) {
    return logRecord(part, sequence, kFileBase, fileBytes.size(), 0, documentLength,
                     checksumOf(fileBytes));
}

QByteArray memoExactRecord(int part, const QString& crLfText) {
    return logRecord(part, 0, kExact, 0, 0, crLfText.size(), utf8(crLfText));
}

QByteArray memoChangeRecord(int part, qint64 sequence, const MemoChange& change,
                            qsizetype lengthAfter) {
    const bool raw = holdsCrOrLf(change.inserted);
    return logRecord(part, sequence, raw ? kRawChange : kChange, change.position, change.removed,
                     lengthAfter, utf8(raw ? change.inserted : fromDocumentForm(change.inserted)));
}

std::optional<MemoLogText> readMemoLog(int part, QByteArrayView bytes, const MemoBase* base) {
    const std::optional<LogRecord> first = recordAt(part, bytes, 0);
    if (!first || first->sequence != 0)
        return std::nullopt;
    MemoLogText out{QString(), 1, first->end, false, false, false, {}};
    if (first->kind == kExact) {
        const QString firstText = fromUtf8(first->text.toByteArray());
        if (firstText.size() != first->lengthAfter)
            return std::nullopt;
        out.text = firstText;
        out.damagedTail = out.wholeBytes < bytes.size();
        return out;
    }
    // The file's text as loaded is the one the changes after a record naming its bytes were
    // counted in only while the file holds the same bytes. Its checksum is taken once.
    std::optional<QByteArray> baseSum;
    const auto fileHolds = [&](const LogRecord& r) {
        if (!base || base->fileBytes.size() != r.position)
            return false;
        if (!baseSum)
            baseSum = checksumOf(base->fileBytes);
        return *baseSum == r.text.toByteArray();
    };
    // The file's text, when it is the one a record names.
    const auto fileText = [&](const LogRecord& r) -> std::optional<QString> {
        if (!fileHolds(r))
            return std::nullopt;
        QString loaded = base->documentText();
        if (loaded.size() != r.lengthAfter)
            return std::nullopt;
        return loaded;
    };
    std::optional<GapText> text;
    if (first->kind == kFileBase) {
        if (std::optional<QString> loaded = fileText(*first)) {
            text.emplace(*loaded);
            out.builtOnFile = true;
        }
    } else {
        const bool raw = first->kind == kRawSnapshot;
        if (!raw && first->kind != kSnapshot)
            return std::nullopt;
        const QString firstText = fromUtf8(first->text.toByteArray());
        text.emplace(raw ? firstText : toDocumentForm(firstText));
        if (text->size() != first->lengthAfter)
            return std::nullopt;
    }
    for (qsizetype at = first->end; at < bytes.size();) {
        const std::optional<LogRecord> r = recordAt(part, bytes, at);
        if (!r || r->sequence != out.records ||
            (r->kind != kChange && r->kind != kRawChange && r->kind != kFileBase)) {
            out.damagedTail = true;
            break;
        }
        if (r->kind == kFileBase) {
            // A mark of the file's bytes: the text before it, where known, is already what they
            // give; where it is not, the file that holds them gives it, and everything typed
            // before the mark is in there.
            if (text) {
                if (text->size() != r->lengthAfter) {
                    out.damagedTail = true;
                    break;
                }
            } else if (std::optional<QString> loaded = fileText(*r)) {
                text.emplace(*loaded);
                out.unplaced.clear();
                out.builtOnFile = true;
            }
        } else {
            const QString insertedText = fromUtf8(r->text.toByteArray());
            if (!text) {
                // Without the text they changed, what they inserted is all there is to keep.
                if (!insertedText.isEmpty())
                    out.unplaced << (r->kind == kRawChange ? fromDocumentForm(insertedText)
                                                           : insertedText);
            } else {
                const QString inserted =
                    r->kind == kRawChange ? insertedText : toDocumentForm(insertedText);
                // A change that does not fit the text before it cannot be the one that was made.
                if (r->position > text->size() || r->removed > text->size() - r->position ||
                    text->size() - r->removed + inserted.size() != r->lengthAfter) {
                    out.damagedTail = true;
                    break;
                }
                text->replace(r->position, r->removed, inserted);
            }
        }
        ++out.records;
        out.wholeBytes = at = r->end;
    }
    out.baseMissing = !text;
    if (text)
        out.text = fromDocumentForm(text->text());
    return out;
}

MemoLog::MemoLog(const Journal& journal, int part)
    : folder_(journal.folder_)
    , journalPath_(journal.path())
    , path_(journal.path() + QLatin1Char('/') + journalPartName(part))
    , part_(part) {}

bool MemoLog::wantsSnapshot() const {
    // A short memo's snapshot is cheap, but not worth writing after every few changes.
    constexpr qint64 kLeast = 64 * 1024;
    constexpr qint64 kMostRecords = 100'000;
    return started() &&
           (size_ - firstSize_ > std::max(textSize_, kLeast) || sequence_ > kMostRecords);
}

bool MemoLog::writeSnapshot(const QString& documentText, QString* reason) {
    const QByteArray record = memoSnapshotRecord(part_, documentText);
    if (!replaceWith(record, 1, reason))
        return false;
    firstSize_ = textSize_ = record.size();
    return true;
}

bool MemoLog::writeExact(const QString& crLfText, QString* reason) {
    const QByteArray record = memoExactRecord(part_, crLfText);
    if (!replaceWith(record, 1, reason))
        return false;
    firstSize_ = textSize_ = record.size();
    exact_ = true;
    return true;
}

bool MemoLog::writeOnFile(const QByteArray& fileBytes, qsizetype documentLength,
                          const MemoChange& change, qsizetype lengthAfter, QString* reason) {
    const QByteArray first = memoFileBaseRecord(part_, fileBytes, documentLength);
    if (!replaceWith(first + memoChangeRecord(part_, 1, change, lengthAfter), 2, reason))
        return false;
    firstSize_ = first.size();
    textSize_ = fileBytes.size();
    onFile_ = true;
    return true;
}

bool MemoLog::replaceWith(const QByteArray& records, qint64 count, QString* reason) {
    QString why;
    if (!makeFolder(folder_, &why) || !makeFolder(journalPath_, &why)) {
        *reason = why;
        return false;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!writeWhole(file, records)) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    flushFolder(journalPath_);
    forget();
    sequence_ = count;
    size_ = records.size();
    return true;
}

bool MemoLog::append(const MemoChange& change, qsizetype lengthAfter, QString* reason) {
    if (!started()) {
        *reason = QStringLiteral("%1 holds no snapshot to change").arg(path_);
        return false;
    }
    return appendRecord(memoChangeRecord(part_, sequence_, change, lengthAfter), reason);
}

bool MemoLog::appendFileMark(QByteArrayView fileBytes, qsizetype documentLength, QString* reason) {
    if (!started()) {
        *reason = QStringLiteral("%1 holds no snapshot to mark").arg(path_);
        return false;
    }
    return appendRecord(memoFileMarkRecord(part_, sequence_, fileBytes, documentLength), reason);
}

bool MemoLog::remove(QString* reason) {
    QFile file(path_);
    if (file.exists() && !file.remove()) {
        *reason = file.errorString();
        return false;
    }
    flushFolder(journalPath_);
    forget();
    return true;
}

bool MemoLog::appendRecord(const QByteArray& record, QString* reason) {
    QFile file(path_);
    // Only the part this log wrote: one removed meanwhile is not made anew from a change alone.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        *reason = file.errorString();
        forget();
        return false;
    }
    // Whatever an earlier failed append left after the whole records goes first.
    const bool written = (file.size() == size_ || file.resize(size_)) && file.seek(size_) &&
                         writeWhole(file, record) && file.flush() &&
                         ::fdatasync(file.handle()) == 0;
    if (!written) {
        *reason = file.error() != QFileDevice::NoError ? file.errorString() : errnoText();
        // Cut back to the whole records; a part that cannot be is written anew next time.
        file.unsetError();
        if (!file.resize(size_))
            forget();
        return false;
    }
    ++sequence_;
    size_ += record.size();
    return true;
}

void MemoLog::forget() {
    sequence_ = 0;
    size_ = firstSize_ = textSize_ = 0;
    exact_ = onFile_ = false;
}

QString Journal::defaultFolder() {
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    // A relative XDG path is to be ignored, as if unset.
    const QString base = !state.isEmpty() && state.startsWith('/')
                             ? QFile::decodeName(state)
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/tarvoner");
}

Journal::Journal(QString folder, QString instanceName)
    : folder_(std::move(folder))
    , instance_(std::move(instanceName)) {}

QString Journal::path() const {
    return folder_ + QLatin1Char('/') + instance_ + QStringLiteral(".journal");
}

bool Journal::exists() const {
    return QFileInfo(path()).isDir();
}

bool Journal::write(int part, const QByteArray& bytes, QString* reason) const {
    QString why;
    if (!makeFolder(folder_, &why) || !makeFolder(path(), &why)) {
        *reason = why;
        return false;
    }
    QSaveFile file(path() + QLatin1Char('/') + journalPartName(part));
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray head = header(part, bytes);
    if (!writeWhole(file, head) || !writeWhole(file, bytes)) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    flushFolder(path());
    return true;
}

namespace {

// One part as read: absent, unreadable (with the reason), or its content; a memo's as its text.
struct PartRead {
    bool present = false;
    QString reason;
    std::optional<QByteArray> bytes; // a small part's content
    std::optional<QString> text;     // a memo's
    bool damagedTail = false;
    bool builtOnFile = false;
    std::optional<QStringList> unplaced; // a memo's whose data file no longer holds its base
};

PartRead readPart(const QString& name, int part, const MemoBase* base) {
    PartRead read;
    QFile file(name);
    if (!file.exists())
        return read;
    read.present = true;
    if (!file.open(QIODevice::ReadOnly)) {
        read.reason = QStringLiteral("%1: %2").arg(name, file.errorString());
        return read;
    }
    const QByteArray all = file.readAll();
    const bool memo = part < kJournalMemo1 + 8;
    if (memo && all.startsWith(kLogMagic)) {
        if (std::optional<MemoLogText> log = readMemoLog(part, all, base)) {
            if (log->baseMissing)
                read.unplaced = std::move(log->unplaced);
            else
                read.text = std::move(log->text);
            read.damagedTail = log->damagedTail;
            read.builtOnFile = log->builtOnFile;
        }
    } else if (std::optional<QByteArray> content = contentOf(part, all)) {
        // A whole part in one piece: the small parts, and a memo journalled by an earlier
        // version.
        if (memo)
            read.text = fromUtf8(*content);
        else
            read.bytes = std::move(content);
    }
    if (!read.text && !read.bytes && !read.unplaced)
        read.reason = QStringLiteral("%1 is damaged").arg(name);
    return read;
}

} // namespace

std::optional<JournalContent> Journal::read(QString* reason,
                                            const std::array<MemoBase, 8>* bases) const {
    // Each memo's part on a thread of its own: eight long memos are read, checked and replayed
    // in the time of one.
    std::array<PartRead, kJournalPartCount> parts;
    {
        std::vector<std::jthread> readers;
        for (int part = 0; part < kJournalPartCount; ++part)
            readers.emplace_back([this, &parts, part, bases] {
                const MemoBase* base = bases && part < kJournalMemo1 + 8
                                           ? &(*bases)[std::size_t(part - kJournalMemo1)]
                                           : nullptr;
                parts[std::size_t(part)] =
                    readPart(path() + QLatin1Char('/') + journalPartName(part), part, base);
            });
    }
    JournalContent content;
    bool anyPart = false;
    for (int part = 0; part < kJournalPartCount; ++part) {
        PartRead& read = parts[std::size_t(part)];
        if (!read.present)
            continue;
        if (!read.reason.isEmpty()) {
            *reason = read.reason;
            return std::nullopt;
        }
        if (part < kJournalMemo1 + 8) {
            const auto k = std::size_t(part - kJournalMemo1);
            content.memos[k] = std::move(read.text);
            content.damagedTails[k] = read.damagedTail;
            content.builtOnFile[k] = read.builtOnFile && content.memos[k].has_value();
            content.unplaced[k] = read.unplaced.value_or(QStringList());
        } else if (part == kJournalTerms) {
            content.terms = splitTerms(fromUtf8(*read.bytes));
        } else if (part == kJournalSettings) {
            content.settings = fromUtf8(*read.bytes);
        } else {
            auto stamps = readStamps(*read.bytes);
            if (!stamps) {
                *reason = QStringLiteral("%1/%2 is damaged").arg(path(), journalPartName(part));
                return std::nullopt;
            }
            content.stamps = std::move(*stamps);
            continue;
        }
        anyPart = true;
    }
    // Texts without the stamps they were journalled against cannot be put back safely.
    if (anyPart && content.stamps.empty()) {
        *reason = QStringLiteral("%1 holds no record of the data files").arg(path());
        return std::nullopt;
    }
    return content;
}

bool Journal::remove() const {
    return QDir(path()).removeRecursively();
}

QString Journal::setAside(const QDateTime& when, QString* reason, qint64 comingBytes) const {
    const QString base = folder_ + QLatin1Char('/') + instance_ + QStringLiteral(".aside-") +
                         when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + QStringLiteral("-%1").arg(n);
    if (::rename(QFile::encodeName(path()).constData(), QFile::encodeName(target).constData()) !=
        0) {
        *reason = errnoText();
        return QString();
    }
    flushFolder(folder_);
    // Newest first: this one, then the others by their names, which sort by time.
    QStringList aside = setAsideFolders();
    const QString targetName = QFileInfo(target).fileName();
    aside.removeIf([&](const QString& p) { return QFileInfo(p).fileName() == targetName; });
    std::reverse(aside.begin(), aside.end());
    qint64 kept = bytesIn(target) + comingBytes;
    const qint64 room = 2 * kept;
    int count = 1;
    bool full = false;
    for (const QString& older : aside) {
        const qint64 size = bytesIn(older);
        full = full || count == kKeptAside || kept + size > room;
        if (full) {
            QDir(older).removeRecursively();
        } else {
            kept += size;
            ++count;
        }
    }
    return target;
}

void Journal::keepBases(const QString& asideFolder, const std::array<QByteArray, 8>& bases) {
    for (std::size_t k = 0; k < bases.size(); ++k) {
        if (bases[k].isEmpty())
            continue;
        // At worst the part stays as it was found, its base in the data file for as long as
        // nobody changes that.
        QSaveFile copy(asideFolder + QLatin1Char('/') + journalPartName(kJournalMemo1 + int(k)) +
                       QStringLiteral(".base"));
        if (!copy.open(QIODevice::WriteOnly))
            continue;
        copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (writeWhole(copy, bases[k]))
            copy.commit();
        else
            copy.cancelWriting();
    }
    flushFolder(asideFolder);
}

QStringList Journal::setAsideFolders() const {
    QStringList found;
    const QDir dir(folder_);
    const QStringList names = dir.entryList({instance_ + QStringLiteral(".aside-*")},
                                            QDir::Dirs | QDir::NoSymLinks, QDir::Name);
    // Only the dated ones: the folder of sync copies lies beside them.
    const qsizetype dateAt = instance_.size() + QStringLiteral(".aside-").size();
    for (const QString& name : names)
        if (name.size() > dateAt && name[dateAt].isDigit())
            found << dir.filePath(name);
    return found;
}

QString Journal::syncCopiesFolder() const {
    return folder_ + QLatin1Char('/') + instance_ + QStringLiteral(".aside-sync");
}

} // namespace store
