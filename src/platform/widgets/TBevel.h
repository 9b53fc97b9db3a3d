#pragma once

#include <QFrame>

namespace platform {

// A raised bevel frame.
class TBevel : public QFrame {
    Q_OBJECT
public:
    explicit TBevel(QWidget* parent = nullptr);
};

} // namespace platform
