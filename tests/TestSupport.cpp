#include "TestSupport.h"

#include <QFile>
#include <QtTest>

namespace testing {

TempHome::TempHome()
    : oldHome_(qgetenv("HOME"))
    , oldCwd_(QDir::currentPath()) {
    qputenv("HOME", QFile::encodeName(dir_.path()));
    QDir::setCurrent(dir_.path());
}

TempHome::~TempHome() {
    QDir::setCurrent(oldCwd_);
    qputenv("HOME", oldHome_);
}

void TempHome::makeDataFolder() const {
    QDir(dir_.path()).mkpath(QStringLiteral("tarvon"));
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

platform::Services Recorder::services() {
    return platform::Services{
        [this](const platform::MessageBoxRequest& request) {
            boxes.push_back(request);
            if (!request.buttons.isEmpty() && request.answer && !answers.empty()) {
                const int chosen = answers.front();
                answers.erase(answers.begin());
                request.answer(chosen);
            }
        },
        [this] { ++beeps; },
        [this](const QString& program, const QStringList& arguments) {
            started.push_back(QStringList{program} + arguments);
        },
        [this](const QUrl& url) {
            urls.push_back(url);
            return urlResult;
        },
        [this] { return clock; },
    };
}

QStringList Recorder::boxTexts() const {
    QStringList texts;
    for (const auto& box : boxes)
        texts << box.text;
    return texts;
}

} // namespace testing
