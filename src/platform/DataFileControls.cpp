#include "platform/DataFileControls.h"

#include "platform/TMemo.h"
#include "store/LineEnds.h"
#include "store/SearchTerms.h"
#include "store/SettingsLines.h"

#include <algorithm>
#include <QComboBox>
#include <QTextDocument>

namespace platform {

namespace {

void noteEndSave(const store::DataFiles& files, const store::DataFiles::EndSave& save,
                 const QString& windowsPath, QStringList& notices) {
    using Outcome = store::DataFiles::Outcome;
    const QString stored = files.mappedPath(windowsPath);
    if (save.outcome == Outcome::SetAside)
        notices << QStringLiteral("%1 was not loaded, so it was left as it was; the new text was "
                                  "saved to %2")
                       .arg(stored, save.asidePath);
    else if (save.outcome == Outcome::SetAsideFailed)
        notices << QStringLiteral("%1 was not loaded, so it was left as it was; the new text could "
                                  "not be saved: Cannot create file %2")
                       .arg(stored, save.asidePath);
}

// The document keeps a paragraph separator for each line break; TMemo::text() gives each as CR LF.
// Taking the document's text as it is and making the CR LF form later, on another thread, keeps
// the part of a save that must run here as short as it can be.
constexpr QChar kParagraphSeparator(0x2029);

QString crLfText(const QString& raw) {
    const auto breaks = std::count(raw.cbegin(), raw.cend(), kParagraphSeparator);
    if (breaks == 0)
        return raw;
    QString out(raw.size() + breaks, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (const QChar c : raw) {
        if (c == kParagraphSeparator) {
            *to++ = u'\r';
            *to++ = u'\n';
        } else {
            *to++ = c.unicode();
        }
    }
    return out;
}

// crLfText(raw) == text, without making it.
bool sameText(QStringView raw, QStringView text) {
    qsizetype at = 0;
    for (const QChar c : raw) {
        if (c == kParagraphSeparator) {
            if (!text.sliced(std::min(at, text.size())).startsWith(u"\r\n"))
                return false;
            at += 2;
        } else {
            if (at >= text.size() || text[at] != c)
                return false;
            ++at;
        }
    }
    return at == text.size();
}

} // namespace

void loadMemo(store::DataFiles& files, TMemo& memo, const QString& windowsPath) {
    const QString text = store::toCrLf(files.read(windowsPath));
    if (memo.text() != text)
        memo.setText(text);
}

void saveMemo(store::DataFiles& files, const TMemo& memo, const QString& windowsPath) {
    files.write(windowsPath, memo.text());
}

QStringList comboItems(const QComboBox& combo) {
    QStringList items;
    items.reserve(combo.count());
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

void loadTerms(store::DataFiles& files, QComboBox& combo, const QString& windowsPath) {
    const QStringList terms = store::splitTerms(files.read(windowsPath));
    // Emptying the list leaves the edit text alone, as the term box keeps what was typed.
    const QString typed = combo.currentText();
    combo.clear();
    combo.addItems(terms);
    combo.setCurrentIndex(-1);
    if (combo.isEditable())
        combo.setEditText(typed);
}

void saveTerms(store::DataFiles& files, const QComboBox& combo, const QString& windowsPath) {
    files.write(windowsPath, store::joinTerms(comboItems(combo)));
}

QString readSettingsLine(const TMemo& settings, int index) {
    return store::settingsLine(settings.text(), index);
}

void writeSettingsLine(TMemo& settings, int index, const QString& text) {
    const QString before = settings.text();
    const QString after = store::withSettingsLine(before, index, text);
    if (after != before)
        settings.setText(after);
}

void saveMemoAtEnd(store::DataFiles& files, const TMemo& memo, const QString& windowsPath,
                   const QString& textAtCreation, QStringList& notices) {
    const QString text = memo.text();
    noteEndSave(files, files.saveAtEnd(windowsPath, text, text != textAtCreation), windowsPath,
                notices);
}

void saveMemosAtEnd(store::DataFiles& files, const std::vector<MemoAtEnd>& memos,
                    QStringList& notices) {
    store::DataFiles::EndSaves saves(files);
    for (const MemoAtEnd& m : memos) {
        QString raw = m.memo->document()->toRawText();
        const bool changed = !sameText(raw, m.textAtCreation);
        const auto save = saves.save(
            m.windowsPath, [raw = std::move(raw)] { return crLfText(raw); }, changed);
        noteEndSave(files, save, m.windowsPath, notices);
    }
    saves.finish();
}

void saveTermsAtEnd(store::DataFiles& files, const QComboBox& combo, const QString& windowsPath,
                    QStringList& notices) {
    const QStringList terms = comboItems(combo);
    noteEndSave(files, files.saveAtEnd(windowsPath, store::joinTerms(terms), !terms.isEmpty()),
                windowsPath, notices);
}

} // namespace platform
