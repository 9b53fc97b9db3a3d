#include "store/DataFiles.h"

#include "base/TError.h"
#include "store/LineEnds.h"
#include "store/PathMapping.h"
#include "store/SafeSave.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace store {

namespace {

base::TError cannotCreate(const QString& path) {
    return base::TError(QStringLiteral("Cannot create file %1").arg(path));
}

} // namespace

QString DataFiles::key(const QString& mapped) {
    return QFileInfo(resolveLinks(mapped)).absoluteFilePath();
}

QString DataFiles::mappedPath(const QString& windowsPath) const {
    return mapWindowsPath(windowsPath, QDir::homePath());
}

bool DataFiles::isKnown(const QString& windowsPath) const {
    return known_.contains(key(mappedPath(windowsPath)));
}

FileStamp DataFiles::lastStamp(const QString& windowsPath) const {
    const auto found = known_.find(key(mappedPath(windowsPath)));
    return found == known_.end() ? FileStamp{} : found->second.stamp;
}

bool DataFiles::exists(const QString& windowsPath) const {
    return QFileInfo::exists(mappedPath(windowsPath));
}

QString DataFiles::read(const QString& windowsPath) {
    const QString path = mappedPath(windowsPath);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || QFileInfo(path).isDir())
        throw base::TError(QStringLiteral("Cannot open file %1").arg(path));
    // A UTF-8 character takes at most three bytes per character of text; anything larger than
    // that cannot fit and is not read at all.
    const qint64 size = file.size();
    if (size > 3 * capacity_ + 3)
        throw base::TError(QStringLiteral("Text exceeds memo capacity"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw base::TError(QStringLiteral("Cannot open file %1").arg(path));
    DecodedText decoded = decodeText(bytes);
    if (crLfLength(decoded.text) > capacity_)
        throw base::TError(QStringLiteral("Text exceeds memo capacity"));
    known_[key(path)] = Known{decoded.encoding, decoded.byteOrderMark, stampOf(path)};
    return std::move(decoded.text);
}

void DataFiles::write(const QString& windowsPath, const QString& text) {
    const QString path = mappedPath(windowsPath);
    const QString k = key(path);
    const auto found = known_.find(k);
    if (found == known_.end() && QFileInfo::exists(path))
        throw cannotCreate(path);
    const Known was = found == known_.end() ? Known{} : found->second;
    const EncodedText encoded = encodeText(text, was.encoding, was.byteOrderMark);
    if (!saveFile(path, encoded.bytes))
        throw cannotCreate(path);
    known_[k] = Known{encoded.encoding, was.byteOrderMark && encoded.encoding == TextEncoding::Utf8,
                      stampOf(path)};
}

QString DataFiles::writeBeside(const QString& windowsPath, const QString& text,
                               QString* attempted) {
    const QString path = mappedPath(windowsPath);
    const QByteArray bytes = encodeText(text, TextEncoding::Utf8, false).bytes;
    const QString first = path + QStringLiteral(".unsaved");
    if (attempted)
        *attempted = first;
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = n == 1 ? first : path + QStringLiteral(".%1.unsaved").arg(n);
        if (QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink())
            continue;
        if (createNewFile(candidate, bytes))
            return candidate;
        if (QFileInfo(candidate).exists())
            continue; // created by someone else meanwhile
        return QString();
    }
    return QString();
}

DataFiles::EndSave DataFiles::saveAtEnd(const QString& windowsPath, const QString& text,
                                        bool changed) {
    if (isKnown(windowsPath) || !exists(windowsPath)) {
        write(windowsPath, text);
        return {Outcome::Written, QString()};
    }
    if (!changed)
        return {Outcome::LeftAsItWas, QString()};
    QString attempted;
    const QString aside = writeBeside(windowsPath, text, &attempted);
    if (aside.isEmpty())
        return {Outcome::SetAsideFailed, attempted};
    return {Outcome::SetAside, aside};
}

DataFiles::EndSave DataFiles::EndSaves::save(const QString& windowsPath, MarkedText text,
                                             bool changed) {
    const QString path = files_.mappedPath(windowsPath);
    const QString k = key(path);
    if (!files_.known_.contains(k) && QFileInfo::exists(path)) {
        finish();
        if (!changed)
            return {Outcome::LeftAsItWas, QString()};
        QString attempted;
        const QString aside = files_.writeBeside(windowsPath, crLfText(text), &attempted);
        if (aside.isEmpty())
            return {Outcome::SetAsideFailed, attempted};
        return {Outcome::SetAside, aside};
    }
    // Two names for one file: the second save starts from what the first one left.
    if (std::any_of(pending_.cbegin(), pending_.cend(),
                    [&](const Pending& p) { return p.key == k; }))
        finish();
    const auto found = files_.known_.find(k);
    const Known was = found == files_.known_.end() ? Known{} : found->second;
    auto encoding = std::make_shared<TextEncoding>(was.encoding);
    sequence_.begin(path, [text = std::move(text), was, encoding](const ByteSink& put) {
        *encoding = encodeText(text, was.encoding, was.byteOrderMark, put);
    });
    pending_.push_back(Pending{path, k, was.byteOrderMark, std::move(encoding)});
    return {Outcome::Written, QString()};
}

void DataFiles::EndSaves::finish() {
    while (!pending_.empty()) {
        const Pending done = std::move(pending_.front());
        pending_.pop_front();
        if (!sequence_.finishNext())
            throw cannotCreate(done.path);
        files_.known_[done.key] =
            Known{*done.encoding, done.byteOrderMark && *done.encoding == TextEncoding::Utf8,
                  stampOf(done.path)};
    }
}

} // namespace store
