#pragma once

#include <QString>

class QTextDocument;

namespace platform {

// A copy of a document's own text (a paragraph separator for each line break) kept up to date a
// slice at a time: a change only cuts the copy back to where the change began, and copying on
// from there can be spread over several turns of the event loop. Taking the whole text of a long
// memo at once would hold the event loop for longer than a frame; handing on a finished copy
// costs nothing, as the text is shared.
// The document's own text from `from` to `to` (a paragraph separator for each line break), the
// two moved outward where they would fall inside a character of two UTF-16 units.
QString documentText(const QTextDocument* document, int* from, int* to);

class DocumentCopy {
public:
    explicit DocumentCopy(const QTextDocument* document)
        : document_(document) {}

    // The document changed from this position on.
    void changedFrom(int position);
    // Copies on until the copy is whole or the time is up (a negative budget: until whole).
    // True when it is whole.
    bool copy(qint64 budgetNs);
    bool isWhole() const;
    // The copy; the document's text once isWhole().
    const QString& text() const { return copied_; }
    // Forgets the copy, giving its memory back.
    void clear() { copied_ = QString(); }

private:
    const QTextDocument* document_;
    QString copied_;
};

} // namespace platform
