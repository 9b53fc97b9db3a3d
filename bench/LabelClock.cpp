// The least a Qt program can do to show the time to the second: a window whose one label is
// given the time each second. The bench measures it beside Tarvoner's shown memo page, whose idle
// work is its date label's clock.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(832, 466);
    auto* label = new QLabel(&window);
    label->setGeometry(259, 429, 300, 27);
    QFont font(QStringLiteral("Arial Black"));
    font.setPixelSize(19);
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [label] {
        label->setText(
            QDateTime::currentDateTime().toString(QStringLiteral("<dd/MMM/yyyy hh:mm:ss>")));
    });
    clock.start(1000);
    window.show();
    return application.exec();
}
