#pragma once

#include <QLineEdit>

namespace platform {

// A one-line edit box: a line break never gets into its text. Text that arrives with line breaks
// (pasted, dropped or set by the program) keeps only what comes before its first break, as a
// one-line box on Windows does.
class TEditLine : public QLineEdit {
    Q_OBJECT
public:
    explicit TEditLine(QWidget* parent = nullptr);
};

} // namespace platform
