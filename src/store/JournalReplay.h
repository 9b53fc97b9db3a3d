#pragma once

#include "store/JournalFormat.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace store {

// What a journal holds, read back and replayed (Journal::read).
struct JournalContent {
    std::array<std::optional<QString>, 8> memos; // the texts, line breaks CR LF
    // The memo's part ended in bytes that are not a whole change (a write cut off by a kill, or
    // damage): its text is the one the whole changes before them give.
    std::array<bool, 8> damagedTails{};
    // A memo's part built on its data file (see MemoBase) whose file no longer holds the bytes
    // it was built on: its changes cannot be placed, so only the text they inserted is here, in
    // the order it was typed (CR LF); the memo's own entry is empty.
    std::array<QStringList, 8> unplaced;
    // The memo's part is built on its data file, as that file is now.
    std::array<bool, 8> builtOnFile{};
    std::optional<QStringList> terms;
    std::optional<QString> settings; // the settings lines as shut-down writes them, CR LF
    // Each data file (as the program names it) as that run last read or wrote it.
    std::map<QString, FileStamp> stamps;

    bool isEmpty() const;
};

// What a part built on its data file starts from, in the run that reads it: the file's bytes as
// that run read them, and the editor's text as loaded from them (line breaks kDocumentBreak),
// asked for only when the bytes are the ones the part was built on. Used on the reading thread.
struct MemoBase {
    QByteArray fileBytes;
    std::function<QString()> documentText;
};

struct MemoLogText {
    QString text;         // CR LF
    qsizetype records;    // the whole records it was made of
    qsizetype wholeBytes; // the bytes they take, from the start of the part
    bool damagedTail;     // bytes after them that are not a whole record that fits
    // Its text stands on the data file's bytes in `base`: the part starts from them, or its
    // text before a mark of them (memoFileMarkRecord) was not known without them.
    bool builtOnFile = false;
    // Built on a file that holds none of the bytes it names: no text, only what each of its
    // changes inserted.
    bool baseMissing = false;
    QStringList unplaced; // CR LF
};
// The text a memo part gives: its snapshot (or its data file's text, from `base`) with every
// whole change after it applied; where that is not known, from a mark of the bytes `base`
// holds on, their text with the changes after it. Nothing when not even the first record is
// whole.
std::optional<MemoLogText> readMemoLog(int part, QByteArrayView bytes,
                                       const MemoBase* base = nullptr);

} // namespace store
