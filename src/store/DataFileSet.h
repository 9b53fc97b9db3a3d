#pragma once

#include <array>
#include <QString>
#include <QStringList>

namespace store {

// The ten data files, numbered once for the whole program: start-up, shut-down, the journal,
// the watcher and the sync copies all count them this way, so that handing one file's number
// to another part can never name a different file. The journal keeps its parts on disk in this
// order, so it stays as journals already written have it.
enum class DataFile : int {
    Memo1 = 0, // ... Memo1 + 7: the memos of tabs A to H
    Terms = 8,
    Settings = 9,
};
inline constexpr int kDataFileCount = 10;

constexpr DataFile memoFile(int page) {
    return DataFile(page - 1);
}
constexpr bool isMemo(DataFile file) {
    return int(file) < 8;
}
// The memo page (1-8) of a memo file.
constexpr int pageOf(DataFile file) {
    return int(file) + 1;
}
constexpr std::size_t indexOf(DataFile file) {
    return std::size_t(file);
}

inline constexpr std::array<DataFile, kDataFileCount> kDataFiles = [] {
    std::array<DataFile, kDataFileCount> all{};
    for (int i = 0; i < kDataFileCount; ++i)
        all[std::size_t(i)] = DataFile(i);
    return all;
}();

// The data files as the program names them.
inline QString memoFileName(int page) {
    return QStringLiteral("c:\\tarvon\\Tarvon.rb%1").arg(page);
}
inline QStringList memoFileNames() {
    QStringList names;
    for (int page = 1; page <= 8; ++page)
        names << memoFileName(page);
    return names;
}
inline const QString kSettingsFileName = QStringLiteral("c:\\tarvon\\tarvon.mwt");
inline const QString kTermFileName = QStringLiteral("com.tvn");

inline QString windowsPath(DataFile file) {
    if (isMemo(file))
        return memoFileName(pageOf(file));
    return file == DataFile::Terms ? kTermFileName : kSettingsFileName;
}

} // namespace store
