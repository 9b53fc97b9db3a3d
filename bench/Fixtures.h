#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace bench {

constexpr qint64 kMiB = 1024 * 1024;

enum class Encoding { Utf8, Windows1252 };

// Text such as people keep: short lines, blank lines, long wrapped paragraphs, log lines without
// blanks, a few accented letters and dashes. Lines are joined with CR LF; the text grows until its
// encoded form holds `bytes` bytes. The same seed gives the same text.
QString memoText(qint64 bytes, unsigned seed, Encoding encoding = Encoding::Utf8);
QByteArray encode(const QString& text, Encoding encoding);

// Ordinary words in short lines only (3 to 16 words, now and then a blank line), as people paste
// text from a mail or a page: many more lines per MB than memoText's mix. Joined with CR LF.
QString shortLines(qint64 bytes, unsigned seed);
// The text with a line break (CR LF) in place of the first space after every `width`
// characters of a line: the same words in short lines.
QString inShortLines(const QString& text, int width);

// The text with `marker` put between words at `count` places spread evenly over it.
QString withMarkers(const QString& text, const QString& marker, int count);

// One line of `bytes` letters and digits without a space or any other break point, such as a
// pasted key or encoded block: a line that can only wrap anywhere.
QString unbrokenLine(qint64 bytes, unsigned seed);

// One home folder holding a data folder with eight memo files, the settings file and the term
// file, as the program finds them at start-up.
struct Home {
    QString path;
    QString memoPath(int k) const;         // ~/tarvon/Tarvon.rbk
    static QString memoWindowsPath(int k); // c:\tarvon\Tarvon.rbk
};

// Writes the files of a home; memoBytes[k-1] is the content of memo file k.
Home makeHome(const QString& path, const QList<QByteArray>& memoBytes);
// A new copy of a home's folder, every file copied.
Home copyHome(const Home& from, const QString& path);

// What a folder holds, file by file (name, size, modification time, inode): two snapshots
// differ when anything in it was written, replaced, added or removed.
QStringList snapshot(const QString& folder);

void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// HOME and the working directory point at a home for the lifetime of the object.
class InHome {
public:
    explicit InHome(const Home& home);
    ~InHome();
    InHome(const InHome&) = delete;
    InHome& operator=(const InHome&) = delete;

private:
    QByteArray oldHome_;
    QString oldCwd_;
};

} // namespace bench
