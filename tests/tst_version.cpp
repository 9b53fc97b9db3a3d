// One version number everywhere a user or a package tool reads it: the Help page's credits, the
// Debian package, the manual page, the changelog and the AppStream data.
#include "ui/Credits.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Gives the first captured group of the first match. A file that cannot be read or does not match
// yields a text in angle brackets, so the comparison in the test fails and its message names the
// path.
QString firstMatch(const QString& path, const QString& pattern) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<cannot read %1>").arg(path);
    // With the multiline option ^ matches at every line start, so the wanted line may stand
    // anywhere in the file.
    const QRegularExpressionMatch match =
        QRegularExpression(pattern, QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("<no version in %1>").arg(path);
}

} // namespace

class TestVersion : public QObject {
    Q_OBJECT

private slots:
    void oneVersionEverywhere_data() {
        const QString build = qEnvironmentVariable("TARVONER_BUILD_DIR");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("pattern");
        // Each pattern captures only the version: a line set(CPACK_PACKAGE_VERSION "1.2") gives
        // 1.2.
        QTest::newRow("package") << build + QStringLiteral("/CPackConfig.cmake")
                                 << "^set\\(CPACK_PACKAGE_VERSION \"([^\"]*)\"\\)";
        QTest::newRow("manual page") << build + QStringLiteral("/packaging/tarvoner.1")
                                     << "^\\.TH TARVONER 1 \"[^\"]*\" \"Tarvoner ([^\"]*)\"";
        QTest::newRow("changelog")
            << build + QStringLiteral("/packaging/changelog") << "^tarvoner \\(([^)]*)\\)";
        QTest::newRow("AppStream")
            << build + QStringLiteral("/packaging/org.example.tarvoner.metainfo.xml")
            << "<release version=\"([^\"]*)\"";
    }
    void oneVersionEverywhere() {
        QFETCH(QString, path);
        QFETCH(QString, pattern);
        const QStringList credits = creditLines();
        // Guards the fixed index below: the number is read two lines after this heading.
        QCOMPARE(credits.at(2).trimmed(), QStringLiteral("Version"));
        const QString shown = credits.at(4).trimmed();
        // The patterns accept an empty version, so two empty texts would otherwise compare as
        // equal.
        QVERIFY(!shown.isEmpty());
        QCOMPARE(firstMatch(path, pattern), shown);
    }
};

QTEST_MAIN(TestVersion)
#include "tst_version.moc"
