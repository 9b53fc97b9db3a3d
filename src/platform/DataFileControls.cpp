/*
 * Moves text between memos, combo boxes and data files, with store::DataFiles doing the reading
 * and writing under Windows paths. Plain loads and saves pass the content straight through. The
 * saves at the end also tell the store whether the content counts as changed, and noteEndSave
 * turns the outcome into a notice for the caller. Settings lines are read and replaced within a
 * memo's text, without going to a file.
 */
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

// Only the two set-aside outcomes add a notice; any other leaves the list as it was. The notice
// names the mapped path, not the Windows one.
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

} // namespace

void loadMemo(store::DataFiles& files, TMemo& memo, const QString& windowsPath) {
    const QString text = store::toCrLf(files.read(windowsPath));
    // A memo that already holds the file's text is not set again.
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
    // Adding items to an empty combo box makes the first one current. Going back to -1 undoes that
    // but also blanks the edit text, so the typed text has to be put back after this line.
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
        // A memo created empty is changed as soon as it holds anything, which isEmpty() answers
        // without building its text. Otherwise the texts are compared, so a memo created with
        // "abc" and since emptied counts as changed.
        const bool changed =
            m.textAtCreation.isEmpty() ? !m.memo->isEmpty() : m.memo->text() != m.textAtCreation;
        // The text is made on the save's own thread: nothing here touches this memo again until
        // every save is done, and its text is the larger part of the work.
        const auto save = saves.save(m.windowsPath, m.memo->deferredText(), changed);
        // The notice rests on what save() returned, before finish() has run.
        noteEndSave(files, save, m.windowsPath, notices);
    }
    saves.finish();
}

void saveTermsAtEnd(store::DataFiles& files, const QComboBox& combo, const QString& windowsPath,
                    QStringList& notices) {
    const QStringList terms = comboItems(combo);
    // With no earlier list to compare, one term is enough to count as changed; an empty list is
    // passed as unchanged.
    noteEndSave(files, files.saveAtEnd(windowsPath, store::joinTerms(terms), !terms.isEmpty()),
                windowsPath, notices);
}

} // namespace platform
