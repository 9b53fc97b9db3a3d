/*
 * Generates the bench's texts, and writes, copies and lists the home folders that hold them. Each
 * text is drawn from a std::mt19937 seeded by the caller, so the order of the draws is part of the
 * result: one draw more or less changes all that follows. makeHome lays out a home from encoded
 * texts, copyHome duplicates it, and InHome points the process at one. A file that cannot be
 * opened, written or copied ends in std::runtime_error.
 */
#include "Fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <random>
#include <stdexcept>
#include <sys/stat.h>

namespace bench {

namespace {

// The order and number of the words decide what a seed yields, so adding or moving one changes the
// texts. A word with a new character beyond Latin-1 also needs a case in windows1252Byte.
const char* const kWords[] = {
    "the",    "of",     "and",     "memo",    "note",    "paste",   "copied",  "from",  "server",
    "error",  "retry",  "window",  "because", "will",    "café",    "über",    "naïve", "façade",
    "–",      "€12",    "Grüße",   "señor",   "a",       "to",      "in",      "is",    "that",
    "it",     "with",   "for",     "as",      "was",     "on",      "be",      "at",    "by",
    "this",   "had",    "not",     "are",     "but",     "or",      "have",    "an",    "they",
    "which",  "one",    "you",     "were",    "all",     "we",      "when",    "there", "can",
    "been",   "has",    "more",    "if",      "no",      "out",     "so",      "said",  "what",
    "up",     "its",    "about",   "into",    "than",    "them",    "only",    "other", "new",
    "some",   "could",  "time",    "these",   "two",     "may",     "first",   "then",  "do",
    "any",    "like",   "my",      "now",     "over",    "such",    "our",     "man",   "me",
    "even",   "most",   "made",    "after",   "also",    "did",     "many",    "off",   "before",
    "must",   "well",   "back",    "through", "years",   "where",   "much",    "your",  "way",
    "down",   "should", "because", "each",    "just",    "those",   "people",  "how",   "too",
    "little", "state",  "good",    "very",    "make",    "world",   "still",   "own",   "see",
    "men",    "work",   "long",    "get",     "here",    "between", "both",    "life",  "being",
    "under",  "never",  "day",     "same",    "another", "know",    "while",   "last",  "might",
    "us",     "great",  "old",     "year",    "come",    "since",   "against", "go",    "came",
    "right",  "used",   "take",    "three",   "(see",    "above)",  "done."};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

qint64 encodedSize(const QString& piece, Encoding encoding) {
    // Windows-1252 takes one byte per character: "€12" counts as 3 here but as 5 in UTF-8, where
    // the euro sign alone takes three.
    if (encoding == Encoding::Windows1252)
        return piece.size();
    return piece.toUtf8().size();
}

char windows1252Byte(QChar c) {
    // In these two ranges Windows-1252 has the same codes as Unicode, so the value passes through.
    // The codes from 0x80 to 0x9F differ and are left to the switch.
    if (c.unicode() < 0x80 || (c.unicode() >= 0xA0 && c.unicode() <= 0xFF))
        return char(c.unicode());
    switch (c.unicode()) {
    case 0x20AC:
        return char(0x80);
    case 0x2013:
        return char(0x96);
    default:
        throw std::runtime_error("character outside the bench's Windows-1252 set");
    }
}

} // namespace

QString memoText(qint64 bytes, unsigned seed, Encoding encoding) {
    std::mt19937 random(seed);
    // Gives 0 to n - 1. The remainder is used because the C++ standard fixes the generator's
    // sequence but not the results of its distributions, which vary between libraries.
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    QString text;
    // No character takes less than one byte, so the text is shorter than bytes before its last
    // line. That line has at most 499 words of 7 characters, 3993 with blanks and line break, and
    // fits the extra 4096.
    text.reserve(bytes + 4096);
    qint64 size = 0;
    QString line;
    // Only whole lines are added, so the text may pass bytes by part of its last line. For zero
    // bytes it stays empty.
    while (size < bytes) {
        line.clear();
        // Of 100 values, 12 give a blank line, 8 a log line, 10 a long paragraph and 70 a short
        // line.
        const int kind = below(100);
        if (kind < 12) {
            // a blank line
        } else if (kind < 20) {
            // a log line: one long token that only breaks anywhere
            const int length = 40 + below(120);
            // A token has 40 to 159 characters. The 20 in below(20) is the length of the literal
            // and must change with it.
            for (int i = 0; i < length; ++i)
                line += QLatin1Char(char("abcdef0123456789/._-"[below(20)]));
        } else {
            // Kinds 20 to 29 give 80 to 499 words, the rest 3 to 16.
            const int words = kind < 30 ? 80 + below(420) : 3 + below(14);
            for (int i = 0; i < words; ++i) {
                if (i)
                    line += QLatin1Char(' ');
                line += QString::fromUtf8(kWords[below(kWordCount)]);
            }
        }
        line += QStringLiteral("\r\n");
        text += line;
        size += encodedSize(line, encoding);
    }
    return text;
}

QString shortLines(qint64 bytes, unsigned seed) {
    std::mt19937 random(seed);
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    QString text;
    text.reserve(bytes + 4096);
    qint64 size = 0;
    QString line;
    while (size < bytes) {
        line.clear();
        // This draw is made for every line, and 12 values in 100 leave the line blank.
        if (below(100) >= 12) {
            const int words = 3 + below(14);
            for (int i = 0; i < words; ++i) {
                if (i)
                    line += QLatin1Char(' ');
                line += QString::fromUtf8(kWords[below(kWordCount)]);
            }
        }
        line += QStringLiteral("\r\n");
        text += line;
        size += line.toUtf8().size();
    }
    return text;
}

QString inShortLines(const QString& text, int width) {
    QString out;
    // Each break adds one character and uses up more than width characters, so this is room
    // enough. The width must be above zero, as it is a divisor.
    out.reserve(text.size() + text.size() / width + 16);
    qsizetype from = 0;
    // With width 70 and a space at 74, the next line starts at 75 and the search for its end at
    // 145, so no line but the last is shorter than 70. Line breaks already in the text do not
    // restart the count.
    for (qsizetype at = text.indexOf(QLatin1Char(' '), width); at >= 0;
         at = text.indexOf(QLatin1Char(' '), at + 1 + width)) {
        out += QStringView(text).mid(from, at - from);
        out += QStringLiteral("\r\n");
        from = at + 1;
    }
    out += QStringView(text).mid(from);
    return out;
}

QByteArray encode(const QString& text, Encoding encoding) {
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    // The bytes start uninitialized because the loop sets every one of them, one per character.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = windows1252Byte(text.at(i));
    return bytes;
}

QString withMarkers(const QString& text, const QString& marker, int count) {
    QString out;
    out.reserve(text.size() + count * (marker.size() + 2));
    qsizetype from = 0;
    for (int i = 0; i < count; ++i) {
        // Aims at the middle of each of count equal slices, then moves on to the next space: 1000
        // characters and 4 markers give 125, 375, 625 and 875. The product needs the 64 bits of
        // qsizetype, since ten million characters times 1999 is about 20 billion.
        qsizetype at = text.indexOf(QLatin1Char(' '), (text.size() * (2 * i + 1)) / (2 * count));
        if (at < 0)
            at = text.size();
        out += QStringView(text).mid(from, at - from);
        out += QLatin1Char(' ') + marker;
        // The space at this position is kept for the next piece, so it follows the marker and
        // separates it from the next word. Two markers that reach the same space stand side by
        // side, and none is lost.
        from = at;
    }
    out += QStringView(text).mid(from);
    return out;
}

QString unbrokenLine(qint64 bytes, unsigned seed) {
    // 26 + 26 + 10 + 2 characters make the 64 used below. sizeof would give 65, with the
    // terminating zero. All are ASCII, so characters and UTF-8 bytes are equal in number.
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(seed);
    QString line(bytes, Qt::Uninitialized);
    for (QChar& c : line)
        c = QLatin1Char(kChars[random() % 64]);
    return line;
}

QString Home::memoPath(int k) const {
    return path + QStringLiteral("/tarvon/Tarvon.rb%1").arg(k);
}

QString Home::memoWindowsPath(int k) {
    return QStringLiteral("c:\\tarvon\\Tarvon.rb%1").arg(k);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A write that takes fewer bytes than given counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

Home makeHome(const QString& path, const QList<QByteArray>& memoBytes) {
    Home home{path};
    QDir().mkpath(path + QStringLiteral("/tarvon"));
    // All eight files are written whatever the list holds: missing entries become empty files, and
    // entries past the eighth are ignored.
    for (int k = 1; k <= 8; ++k)
        writeFile(home.memoPath(k), k <= memoBytes.size() ? memoBytes[k - 1] : QByteArray());
    // Tab names, the memo colour (238,209,99), black text, 14 points.
    writeFile(path + QStringLiteral("/tarvon/tarvon.mwt"),
              "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\n6541806\r\n0\r\n14\r\n");
    writeFile(path + QStringLiteral("/com.tvn"), "memo\r\nserver\r\n");
    return home;
}

Home copyHome(const Home& from, const QString& path) {
    // Only files are listed, so an empty folder in the source has no counterpart in the copy.
    QDirIterator files(from.path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        // The rest of the path keeps its leading slash: "/m/one/com.tvn" under "/m/one" leaves
        // "/com.tvn". Neither folder path may therefore end in a slash.
        const QString target = path + source.mid(from.path.size());
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy does not overwrite, so the copy must go to a folder without these files.
        if (!QFile::copy(source, target))
            throw std::runtime_error("cannot copy " + source.toStdString());
    }
    return Home{path};
}

QStringList snapshot(const QString& folder) {
    QStringList entries;
    QDirIterator files(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        struct stat status{};
        // lstat describes a symbolic link itself, not what it points to. An entry that is gone by
        // now is left out.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        entries << QStringLiteral("%1 %2 bytes, changed %3.%4, inode %5")
                       .arg(path.mid(folder.size() + 1))
                       .arg(qint64(status.st_size))
                       .arg(qint64(status.st_mtim.tv_sec))
                       .arg(qint64(status.st_mtim.tv_nsec))
                       .arg(qint64(status.st_ino));
    }
    // The iterator promises no order, so without sorting two snapshots of an unchanged folder
    // could differ.
    entries.sort();
    return entries;
}

InHome::InHome(const Home& home)
    : oldHome_(qgetenv("HOME"))
    , oldCwd_(QDir::currentPath()) {
    // HOME and the working directory belong to the whole process, so nested objects must end in
    // the reverse order of their making, as locals do.
    qputenv("HOME", QFile::encodeName(home.path));
    QDir::setCurrent(home.path);
}

InHome::~InHome() {
    QDir::setCurrent(oldCwd_);
    qputenv("HOME", oldHome_);
}

} // namespace bench
