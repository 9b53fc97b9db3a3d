#pragma once

#include <QValidator>

namespace platform {

// Keeps an edit box to one line of text. QLineEdit keeps line breaks in its text and only shows
// them as blanks; a break in a tab name or a search term would shift every later line of the file
// it is stored in. Text that arrives with breaks (pasted, dropped or set by the program) keeps only
// what comes before its first break, as a one-line box on Windows does. A NUL character is dropped
// too: in the search-term file it would end the text, losing every later term.
class FirstLineOnly : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override;
};

} // namespace platform
