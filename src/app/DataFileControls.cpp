/*
 * Carries text between the data files and the memos and combo boxes that show it, and words the
 * notices about saves that went elsewhere. The load functions read through the store and put the
 * result in a control, handing long memo texts to a queue. For saving, termsAtEnd and memoAtEnd
 * each build an EndFile from a control, and a list of these goes to saveAllAtEnd or
 * saveEachWhileRunning. Both of those rely on the store filling its result list in the order of
 * the saves, so that result i belongs to save i.
 */
#include "app/DataFileControls.h"

#include "base/TError.h"
#include "platform/widgets/PendingTexts.h"
#include "platform/widgets/TMemo.h"
#include "store/SearchTerms.h"

#include <QComboBox>
#include <QTextDocument>

namespace app {

namespace {

// Adds at most one notice; an outcome other than SetAside or SetAsideFailed adds none.
void noteEndSave(const store::DataFiles& files, const store::DataFiles::EndSave& save,
                 const QString& windowsPath, QStringList& notices) {
    using Outcome = store::DataFiles::Outcome;
    const QString stored = files.mappedPath(windowsPath);
    if (save.again && save.outcome == Outcome::SetAside)
        return; // told when this run first set its text aside there
    // The two changedElsewhere cases come first because the later branches test the outcome alone
    // and would report such a file as not loaded.
    if (save.changedElsewhere && save.outcome == Outcome::SetAside)
        notices << QStringLiteral("%1 was changed by another program, so it was left as it was; "
                                  "the new text was saved to %2")
                       .arg(stored, save.asidePath);
    else if (save.changedElsewhere && save.outcome == Outcome::SetAsideFailed)
        notices << QStringLiteral("%1 was changed by another program, so it was left as it was; "
                                  "the new text could not be saved: Cannot create file %2")
                       .arg(stored, save.asidePath);
    else if (save.outcome == Outcome::SetAside)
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
    const QString text = files.readCrLf(windowsPath);
    if (memo.text() != text)
        memo.setText(text);
}

void loadMemos(store::DataFiles& files, const std::vector<TMemo*>& memos,
               const QStringList& windowsPaths, platform::PendingTexts& pending) {
    // k picks the memo for the k-th path, so memos needs at least as many entries as windowsPaths,
    // in the same order.
    files.readCrLfAll(windowsPaths, [&](qsizetype k, QString text) {
        TMemo& memo = *memos[std::size_t(k)];
        if (text.size() > kLongMemoChars)
            pending.add(memo, std::move(text), platform::PendingTexts::Source::File);
        else if (memo.text() != text)
            memo.setText(text);
    });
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
    // Splitting and joining may give a text other than the file's own; this joined form is what
    // termsAtEnd produces from an unedited list.
    files.alsoHolds(windowsPath, store::joinTerms(terms));
    setTerms(combo, terms);
}

void setTerms(QComboBox& combo, const QStringList& terms) {
    // Emptying the list leaves the edit text alone, as the term box keeps what was typed.
    const QString typed = combo.currentText();
    combo.clear();
    combo.addItems(terms);
    // Filling an empty combo box selects its first item, and changing the index rewrites the edit
    // text, so the typed text is put back last.
    combo.setCurrentIndex(-1);
    if (combo.isEditable())
        combo.setEditText(typed);
}

store::DataFiles::EndFile termsAtEnd(const QComboBox& combo, const QString& windowsPath) {
    const QString text = store::joinTerms(comboItems(combo));
    // The list is joined now and captured by value, so later edits to the combo box don't reach
    // this save. An empty list counts as unchanged.
    return {windowsPath, [text] { return [text] { return text; }; }, combo.count() > 0};
}

store::DataFiles::EndFile memoAtEnd(const TMemo& memo, const QString& windowsPath,
                                    const QString& textAtCreation) {
    // A memo empty at creation changed when it holds anything: no text need be made to tell.
    const bool changed = textAtCreation.isEmpty() ? !memo.isEmpty() : memo.text() != textAtCreation;
    // Captures the memo by reference and asks for its reader only when called, so the memo must
    // outlive the EndFile.
    return {windowsPath, [&memo] { return memo.textReader(); }, changed};
}

void saveAllAtEnd(store::DataFiles& files, const std::vector<store::DataFiles::EndFile>& saves,
                  QStringList& notices) {
    std::vector<store::DataFiles::EndSave> done;
    const auto note = [&] {
        for (std::size_t i = 0; i < done.size(); ++i)
            noteEndSave(files, done[i], saves[i].windowsPath, notices);
    };
    try {
        files.saveAllAtEnd(saves, done);
    } catch (...) {
        // done keeps the saves finished before the throw, so their notices still reach the user.
        note();
        throw;
    }
    note();
}

std::vector<SaveFailure> saveEachWhileRunning(store::DataFiles& files,
                                              const std::vector<store::DataFiles::EndFile>& saves,
                                              QStringList& notices) {
    std::vector<SaveFailure> failures;
    // The end's saves stop at the first file that fails; the ones after it are saved again from
    // there, until every file has been tried.
    auto next = saves.begin();
    while (next != saves.end()) {
        const std::vector<store::DataFiles::EndFile> rest(next, saves.end());
        std::vector<store::DataFiles::EndSave> done;
        QString message;
        try {
            files.saveAllAtEnd(rest, done);
        } catch (const base::TError& error) {
            message = error.message();
        } catch (const std::exception& error) {
            message = QString::fromLocal8Bit(error.what());
        }
        for (std::size_t i = 0; i < done.size(); ++i)
            noteEndSave(files, done[i], rest[i].windowsPath, notices);
        // Past this check done.size() is a valid index into rest: that of the file that failed.
        if (done.size() >= rest.size())
            break;
        failures.push_back({rest[done.size()].windowsPath, message});
        // With five saves and the third failing, done holds 2, rest[2] is recorded and next moves
        // on 3, to the fourth. A failure of the last file brings next to the end.
        next += qsizetype(done.size()) + 1;
    }
    return failures;
}

} // namespace app
