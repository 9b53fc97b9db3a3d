#pragma once

#include "store/DataFiles.h"

#include <QString>
#include <QStringList>
#include <vector>

class QComboBox;

namespace platform {
class PendingTexts;
class TMemo;
} // namespace platform

// The glue between the data files and the controls that show them, for start-up and shut-down.
namespace app {

using platform::TMemo;

// Loads a memo (or the settings memo) from a data file: line ends become CR LF, and a memo that
// already holds exactly that text is left alone; otherwise its whole text is replaced.
void loadMemo(store::DataFiles& files, TMemo& memo, const QString& windowsPath);
// The same for start-up's memos, each from its file, in that order: the files are read now, but
// a long text is handed to its memo only at a later turn of the event loop, once the window is
// up, through `pending`.
void loadMemos(store::DataFiles& files, const std::vector<TMemo*>& memos,
               const QStringList& windowsPaths, platform::PendingTexts& pending);
// Longer than this, a memo's text waits for the window: its layout would hold up the window's
// first appearance by more than a few milliseconds.
inline constexpr qsizetype kLongMemoChars = 64 * 1024;

// The items of a combo box as a search-term file.
void loadTerms(store::DataFiles& files, QComboBox& combo, const QString& windowsPath);
QStringList comboItems(const QComboBox& combo);
// The term box's list replaced; what was typed in its edit stays.
void setTerms(QComboBox& combo, const QStringList& terms);

// The end-of-run saves of a term list and of memos, in the order given. A file that exists but
// was never read by this run is not written over; content that changed since the window was
// created goes to a new file beside it, and a notice saying so is added to `notices` (the other
// saves go on). Errors of the file itself throw, and nothing after that file is saved.
store::DataFiles::EndFile termsAtEnd(const QComboBox& combo, const QString& windowsPath);
store::DataFiles::EndFile memoAtEnd(const TMemo& memo, const QString& windowsPath,
                                    const QString& textAtCreation);
void saveAllAtEnd(store::DataFiles& files, const std::vector<store::DataFiles::EndFile>& saves,
                  QStringList& notices);

// The same saves while the program goes on running: a file that cannot be written stops none of
// the others. Returns each that failed, with the error's message.
struct SaveFailure {
    QString windowsPath;
    QString message;
};
std::vector<SaveFailure> saveEachWhileRunning(store::DataFiles& files,
                                              const std::vector<store::DataFiles::EndFile>& saves,
                                              QStringList& notices);

} // namespace app
