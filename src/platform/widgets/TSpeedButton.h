#pragma once

#include <QToolButton>

namespace platform {

// A flat speed button without an action of its own.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent = nullptr);
};

} // namespace platform
