#include "store/JournalReplay.h"

#include "store/Journal.h"
#include "store/SearchTerms.h"

#include <algorithm>
#include <QFile>
#include <thread>
#include <vector>

namespace store {

using namespace journalformat;

namespace {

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

} // namespace

bool JournalContent::isEmpty() const {
    return std::none_of(memos.begin(), memos.end(), [](const auto& m) { return m.has_value(); }) &&
           std::all_of(unplaced.begin(), unplaced.end(),
                       [](const QStringList& u) { return u.isEmpty(); }) &&
           !terms && !settings;
}

std::optional<MemoLogText> readMemoLog(int part, QByteArrayView bytes, const MemoBase* base) {
    const std::optional<LogRecord> first = recordAt(part, bytes, 0);
    if (!first || first->sequence != 0)
        return std::nullopt;
    MemoLogText out{QString(), 1, first->end, false, false, false, {}};
    if (first->kind == kExact) {
        const QString firstText = QString::fromUtf8(first->text.toByteArray());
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
        const QString firstText = QString::fromUtf8(first->text.toByteArray());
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
            const QString insertedText = QString::fromUtf8(r->text.toByteArray());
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
            read.text = QString::fromUtf8(*content);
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
            content.terms = splitTerms(QString::fromUtf8(*read.bytes));
        } else if (part == kJournalSettings) {
            content.settings = QString::fromUtf8(*read.bytes);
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

} // namespace store
