#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

namespace platform {

class TMemo;

// Long texts handed to memos one at each turn of the event loop, so that the window answers
// between them: start-up's memos once the window is up, Restore's after its question. A memo
// waiting for its text is read-only, so that it takes no typing before it holds it.
class PendingTexts : public QObject {
    Q_OBJECT
public:
    // What a text is: its memo's data file as read, or a text put back from elsewhere.
    enum class Source { File, Other };
    // Puts the text into the memo; what setText does, unless the memo's owner does more.
    using Put = std::function<void(TMemo&, const QString&)>;

    // The memo gets this text at a later turn of the event loop. Given again while it waits, the
    // newer text takes the place of the older one.
    void add(TMemo& memo, QString text, Source source, Put put = {});
    bool holds(const TMemo& memo) const;
    // The memo waits for (or is being given) a text of this source.
    bool holds(const TMemo& memo, Source source) const;
    bool empty() const { return items_.empty(); }
    // The memo's text is put in next (a memo shown).
    void putFirst(const TMemo& memo);
    // The memo gets its text now, if it waits for one.
    void finish(const TMemo& memo);
    // Every memo gets its text now; or every one whose text is of this source.
    void finishAll();
    void finishAll(Source source);

signals:
    // The memo holds its text; `source` says what it is.
    void handedOver(platform::TMemo* memo, platform::PendingTexts::Source source);

private:
    struct Item {
        QPointer<TMemo> memo;
        QString text;
        Source source;
        Put put;
        bool wasReadOnly;
    };
    void schedule();
    void next();
    void handOver(std::size_t index);

    std::vector<Item> items_;
    bool scheduled_ = false;
};

} // namespace platform
