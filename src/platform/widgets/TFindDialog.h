#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace platform {

// The modeless Find dialog: one find-text field, Find Next and close; always forward, exact case.
// It belongs to its owner window, so it stays above it, and stays open while the user works in
// the owner.
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxFindText = 255;

    explicit TFindDialog(QWidget* owner);

    // What Find Next hands over: the field while the dialog is on screen, else the find text.
    QString findText() const;
    // The text shown the next time the dialog opens; a dialog on screen keeps its field.
    void setFindText(const QString& text);
    // Opens the dialog, or brings it to the front if it is open.
    void execute();

    QLineEdit* field() const { return field_; }
    QPushButton* findNextButton() const { return findNext_; }
    QPushButton* closeButton() const { return close_; }

signals:
    // Raised by Find Next, or Enter in the dialog.
    void find();

private:
    QString findText_;
    QLineEdit* field_;
    QPushButton* findNext_;
    QPushButton* close_;
};

} // namespace platform
