#pragma once

#include <QLineEdit>

namespace platform {

// A one-line edit box: a line break never gets into its text.
class TEditLine : public QLineEdit {
    Q_OBJECT
public:
    explicit TEditLine(QWidget* parent = nullptr);
};

} // namespace platform
