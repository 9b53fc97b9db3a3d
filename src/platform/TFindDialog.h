#pragma once

#include <QDialog>

class QLineEdit;

namespace platform {

// The modeless Find dialog: one find-text field, Find Next and close; always forward, exact case.
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* owner);

    QString findText() const;
    void setFindText(const QString& text);
    // Opens the dialog, or brings it to the front if it is open.
    void execute();

signals:
    void find();

private:
    QString findText_;
    QLineEdit* field_;
};

} // namespace platform
