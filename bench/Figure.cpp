/*
 * Builds the homes that the figures start from and hands each round a copy of its own.
 * makeFixtures writes one master home per Data value under dataDir/masters; master() merely names
 * such a folder, and Rounds::fresh copies it, so makeFixtures must have run before. A Rounds
 * object owns dataDir/work/<name> from its constructor to its destructor, so two living objects
 * must not share a name.
 */
#include "Figure.h"

#include <map>
#include <QDir>

namespace bench {

namespace {

// Looked up with at(), which throws std::out_of_range for a value without an entry. A new Data
// value needs a line here and a makeHome call in makeFixtures.
const std::map<Data, const char*> kDataNames = {
    {Data::Big, "big"},
    {Data::One, "one"},
    {Data::Small, "small"},
    {Data::Empty, "empty"},
    {Data::Unbroken1, "unbroken1"},
    {Data::Unbroken10, "unbroken10"},
    {Data::Words1, "words1"},
    {Data::Words10, "words10"},
    {Data::Paragraph1, "paragraph1"},
    {Data::Paragraph10, "paragraph10"},
    {Data::Lines10, "lines10"},
    {Data::ShortLines, "shortlines"},
};

// The same words with every line break a pair of spaces: one paragraph of the same size, as a
// pasted log or dump without line breaks gives.
QString paragraph(qint64 bytes) {
    return memoText(bytes, 63).replace(QStringLiteral("\r\n"), QStringLiteral("  "));
}

} // namespace

QString mastersDir(const Settings& s) {
    return s.dataDir + QStringLiteral("/masters");
}

Home master(const Settings& s, Data data) {
    return Home{mastersDir(s) + QLatin1Char('/') + QLatin1String(kDataNames.at(data))};
}

void makeFixtures(const Settings& s) {
    // Everything from an earlier run goes first, so no file of an old layout stays among the new
    // ones.
    QDir(mastersDir(s)).removeRecursively();
    QList<QByteArray> big, small, one, lines;
    for (int k = 1; k <= 8; ++k) {
        // The encoding goes to both memoText and encode: memoText measures its progress in encoded
        // bytes, and a different encoding there would miss the intended size.
        const Encoding encoding = k == 2 ? Encoding::Windows1252 : Encoding::Utf8;
        big << encode(memoText(10 * kMiB, unsigned(k), encoding), encoding);
        small << encode(memoText(kMiB, unsigned(100 + k)), Encoding::Utf8);
        lines << shortLines(10 * kMiB, unsigned(200 + k)).toUtf8();
    }
    // The stall figure in CountFigures.cpp relies on this being the very content of Big's first
    // memo.
    one << big[0];
    const auto unbroken = [](qint64 bytes) {
        // A list of one fills memo 1, and makeHome leaves the other seven empty.
        return QList<QByteArray>{unbrokenLine(bytes, 61).toUtf8()};
    };
    // The same kind of text as everywhere else, for the same size.
    const auto words = [](qint64 bytes) { return QList<QByteArray>{memoText(bytes, 62).toUtf8()}; };
    makeHome(master(s, Data::Big).path, big);
    makeHome(master(s, Data::One).path, one);
    makeHome(master(s, Data::Small).path, small);
    makeHome(master(s, Data::Empty).path, {});
    makeHome(master(s, Data::Unbroken1).path, unbroken(kMiB));
    makeHome(master(s, Data::Unbroken10).path, unbroken(10 * kMiB));
    makeHome(master(s, Data::Words1).path, words(kMiB));
    makeHome(master(s, Data::Words10).path, words(10 * kMiB));
    makeHome(master(s, Data::Paragraph1).path, {paragraph(kMiB).toUtf8()});
    makeHome(master(s, Data::Paragraph10).path, {paragraph(10 * kMiB).toUtf8()});
    // paragraph() has a fixed seed, so these are the words of Paragraph10. Each break turns one
    // space into two characters, which makes this memo slightly larger.
    makeHome(master(s, Data::Lines10).path, {inShortLines(paragraph(10 * kMiB), 70).toUtf8()});
    makeHome(master(s, Data::ShortLines).path, lines);
}

Rounds::Rounds(const Settings& settings, const std::string& name)
    : settings_(settings)
    , workDir_(settings.dataDir + QStringLiteral("/work/") + QString::fromStdString(name)) {
    // A run that was killed never reached the destructor, so its leftovers are cleared before the
    // folder is made anew.
    QDir(workDir_).removeRecursively();
    QDir().mkpath(workDir_);
}

Rounds::~Rounds() {
    QDir(workDir_).removeRecursively();
}

QString Rounds::freshDir() {
    // The number is raised before use, so the folders are 1, 2, 3 and so on, and none is handed
    // out twice by the same object.
    const QString dir = workDir_ + QStringLiteral("/%1").arg(++made_);
    QDir().mkpath(dir);
    return dir;
}

Home Rounds::fresh(Data data) {
    return copyHome(master(settings_, data), freshDir() + QStringLiteral("/home"));
}

} // namespace bench
