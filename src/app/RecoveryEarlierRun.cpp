#include "app/Recovery.h"

#include "app/DataFileControls.h"
#include "config/SettingsMemo.h"
#include "store/SearchTerms.h"
#include "ui/MWform.h"

#include <algorithm>
#include <QDateTime>
#include <QTimer>
#include <thread>

namespace app {

using namespace store;

struct Recovery::Differences {
    struct Part {
        int part;
        bool changedOnDisk; // its data file changed since the journal's run read it
        bool damagedTail;   // its last change could not be read
        bool unplaced;      // only what was typed is left (see JournalContent::unplaced)
    };
    std::vector<Part> parts;
};

QString Recovery::besideText(const JournalContent& content, int part, bool unplaced) {
    if (part < kJournalMemo1 + 8)
        return unplaced ? content.unplaced[std::size_t(part)].join(QStringLiteral("\r\n"))
                        : *content.memos[std::size_t(part)];
    return part == kJournalTerms ? joinTerms(*content.terms) : *content.settings;
}

Recovery::Differences Recovery::differencesFrom(const JournalContent& content) const {
    Differences d;
    const auto add = [&](int part) {
        const QString file = windowsPathOf(part);
        const auto stamp = content.stamps.find(file);
        const bool memo = part < kJournalMemo1 + 8;
        const bool unplaced = memo && !content.unplaced[std::size_t(part)].isEmpty();
        // A part placed on its file's very bytes, found by their checksum, fits the file
        // whatever its stamp says (a save of this run the stamps had not caught up with).
        const bool onFileAsItIs = memo && content.builtOnFile[std::size_t(part)];
        const bool changedOnDisk =
            unplaced || (!onFileAsItIs && (stamp == content.stamps.end() ||
                                           stamp->second != form_.dataFiles().lastStamp(file)));
        // Text to be kept beside a file that holds it already, or that a Restore before (one
        // cut off before it could set the journal aside) kept there, is not kept again.
        if (changedOnDisk) {
            const QString beside = besideText(content, part, unplaced);
            if (form_.dataFiles().holds(file, beside) ||
                !form_.dataFiles().besideHolding(file, beside).isEmpty())
                return;
        }
        const bool damaged = memo && content.damagedTails[std::size_t(part)];
        d.parts.push_back({part, changedOnDisk, damaged, unplaced});
    };
    // Eight long memos are compared at once, each on a thread of its own; the memos themselves
    // are read here, each reader holding a copy of its memo's text.
    std::array<bool, 8> differs{};
    {
        std::vector<std::jthread> comparing;
        for (int k = 0; k < 8; ++k) {
            const std::optional<QString>& journalled = content.memos[std::size_t(k)];
            if (journalled)
                comparing.emplace_back(
                    [&differs, &journalled, k, read = form_.memo(k + 1).textReader()] {
                        differs[std::size_t(k)] = *journalled != read();
                    });
        }
    }
    for (int k = 0; k < 8; ++k)
        if (differs[std::size_t(k)] || !content.unplaced[std::size_t(k)].isEmpty())
            add(kJournalMemo1 + k);
    if (content.terms && *content.terms != app::comboItems(form_.termBox()))
        add(kJournalTerms);
    if (content.settings && *content.settings != config::settingsAtEnd(form_))
        add(kJournalSettings);
    return d;
}

QString Recovery::question(const Differences& d) const {
    QStringList back, beside, typedBeside;
    QStringList tabs, damaged;
    for (const auto& p : d.parts) {
        if (p.damagedTail)
            damaged << form_.tabName(p.part + 1);
        const QString what =
            p.part < kJournalMemo1 + 8
                ? QStringLiteral("the memo of tab %1").arg(form_.tabName(p.part + 1))
            : p.part == kJournalTerms ? QStringLiteral("the search terms")
                                      : QStringLiteral("the settings (tab names, colours, size)");
        if (!p.changedOnDisk) {
            if (p.part < kJournalMemo1 + 8)
                tabs << form_.tabName(p.part + 1);
            else
                back << what;
        } else {
            (p.unplaced ? typedBeside : beside) << QStringLiteral("%1: %2").arg(
                form_.dataFiles().mappedPath(windowsPathOf(p.part)), what);
        }
    }
    if (!tabs.isEmpty())
        back.prepend((tabs.size() == 1 ? QStringLiteral("the memo of tab %1")
                                       : QStringLiteral("the memos of tabs %1"))
                         .arg(tabs.join(QStringLiteral(", "))));
    QString text = QStringLiteral("Tarvoner did not close normally last time. Its recovery journal "
                                  "holds changes that were not saved:");
    for (const QString& item : back)
        text += QStringLiteral("\n  - ") + item;
    if (!beside.isEmpty()) {
        text += back.isEmpty() ? QStringLiteral("\n") : QStringLiteral("\n\n");
        text += QStringLiteral("These files were changed since, so Restore keeps the journalled "
                               "text beside each as a new .unsaved file:");
        for (const QString& item : beside)
            text += QStringLiteral("\n  - ") + item;
    }
    if (!typedBeside.isEmpty()) {
        text += back.isEmpty() && beside.isEmpty() ? QStringLiteral("\n") : QStringLiteral("\n\n");
        text += QStringLiteral("These files were changed since, and the journal holds only the "
                               "changes made to them as they were, which no longer fit: Restore "
                               "keeps the text typed in each beside it as a new .unsaved file, "
                               "in the order it was typed:");
        for (const QString& item : typedBeside)
            text += QStringLiteral("\n  - ") + item;
    }
    if (!damaged.isEmpty())
        text += QStringLiteral("\n\nThe journal of %1 ends in a change that was cut off or is "
                               "damaged: Restore puts back the text as it was before that change.")
                    .arg((damaged.size() == 1 ? QStringLiteral("the memo of tab %1")
                                              : QStringLiteral("the memos of tabs %1"))
                             .arg(damaged.join(QStringLiteral(", "))));
    text +=
        QStringLiteral("\n\nRestore puts the changes back. Discard keeps the journal aside in %1.")
            .arg(journal_.folder());
    return text;
}

void Recovery::offerEarlierRun() {
    if (settled_ || finished_)
        return;
    if (!journal_.exists())
        return settle();
    // Compared with what start-up read, every memo holds it first.
    form_.pendingTexts().finishAll();
    // A long memo's part may start from its data file as loaded: the file's bytes as start-up read
    // them, and the memo's text loaded from them, read on the journal's own reading threads.
    std::array<MemoBase, 8> bases;
    for (int k = 0; k < 8; ++k)
        bases[std::size_t(k)] = {
            form_.dataFiles().bytesOf(windowsPathOf(kJournalMemo1 + k)),
            [document = form_.memo(k + 1).document()] { return document->toRawText(); }};
    QString reason;
    const std::optional<JournalContent> content = journal_.read(&reason, &bases);
    if (!content) {
        QString aside;
        if (!setAsideEarlier(&aside))
            return;
        tell(QStringLiteral("The recovery journal could not be read (%1); it was moved to %2")
                 .arg(reason, aside),
             false);
        return settle();
    }
    const Differences d = differencesFrom(*content);
    if (d.parts.empty()) {
        // Everything in it is in the data files already.
        journal_.remove();
        return settle();
    }
    // Start-up leaves the window on the taskbar; the question comes over the window itself.
    form_.setWindowState(form_.windowState() & ~Qt::WindowMinimized);
    form_.show();
    form_.raise();
    form_.activateWindow();

    int chosen = -1;
    platform::MessageBoxRequest box{&form_, form_.application().title(), question(d),
                                    platform::BoxIcon::None};
    box.buttons = {QStringLiteral("Restore"), QStringLiteral("Discard")};
    // Discard sets the journal aside for good: only a click on it, or a key meant for it, says
    // so; not Escape, not the window manager closing the box, not typing that went on as it
    // came up. Closed without a choice (the program ending), the journal waits for the next start.
    box.deliberate = true;
    box.answer = [&](int index) { chosen = index; };
    form_.application().services().messageBox(box);
    if (chosen < 0 || finished_)
        return; // ended before an answer: the journal waits for the next start
    if (chosen == 0)
        restore(*content, d);
    // Restored or not, the journal is kept aside: this run's own takes its place. The parts built
    // on data files take a copy of them along, written on a thread of its own: the window
    // answers without waiting for 80 MB to reach the disk.
    std::array<QByteArray, 8> fileCopies;
    qint64 copyBytes = 0;
    for (std::size_t k = 0; k < 8; ++k)
        if (content->builtOnFile[k]) {
            fileCopies[k] = std::move(bases[k].fileBytes);
            copyBytes += fileCopies[k].size();
        }
    QString aside;
    if (!setAsideEarlier(&aside, copyBytes))
        return;
    if (copyBytes > 0)
        asideCopies_ = std::thread([this, aside, fileCopies = std::move(fileCopies)] {
            QString why;
            if (!store::Journal::keepBases(aside, fileCopies, &why))
                QMetaObject::invokeMethod(
                    this,
                    [this, aside, why] {
                        tell(QStringLiteral("The copies of the data files the earlier run's "
                                            "journal starts from could not be kept in %1 (%2): "
                                            "its memos built on them can be put back only while "
                                            "those files stay as they are")
                                 .arg(aside, why),
                             true);
                    },
                    Qt::QueuedConnection);
        });
    settle();
}

void Recovery::restore(const JournalContent& content, const Differences& d) {
    QStringList failed;
    for (const auto& p : d.parts) {
        const bool memo = p.part < kJournalMemo1 + 8;
        if (p.changedOnDisk) {
            const QString text = besideText(content, p.part, p.unplaced);
            QString attempted;
            if (form_.dataFiles().writeBeside(windowsPathOf(p.part), text, &attempted).isEmpty())
                failed << QStringLiteral("Cannot create file %1").arg(attempted);
        } else if (memo) {
            const auto index = std::size_t(p.part - kJournalMemo1);
            platform::TMemo* target = &form_.memo(p.part + 1);
            form_.pendingTexts().add(
                *target, *content.memos[index], platform::PendingTexts::Source::Other,
                [this, index](platform::TMemo&, const QString& text) { restoreMemo(index, text); });
            if (p.part + 1 == form_.pageInView())
                form_.pendingTexts().finish(*target);
        } else if (p.part == kJournalTerms) {
            setTerms(form_.termBox(), *content.terms);
        } else {
            // Taken whole or not at all; a line start-up would not take reported as it reports it.
            if (const QString error = config::takeSettingsText(form_, *content.settings);
                !error.isEmpty())
                failed << error;
        }
    }
    if (!failed.isEmpty())
        form_.application().showError(&form_, failed.join(QStringLiteral(".\n")));
}

void Recovery::restoreMemo(std::size_t index, const QString& text) {
    platform::TMemo& target = form_.memo(int(index) + 1);
    target.setText(text);
    exact_[index] = {text, target.document()->revision()};
}

void Recovery::restoreAll() {
    // Start-up's texts are the data files' as read: nothing of them is journalled.
    form_.pendingTexts().finishAll(platform::PendingTexts::Source::Other);
}

bool Recovery::restoring(std::size_t index) const {
    return form_.pendingTexts().holds(form_.memo(int(index) + 1));
}

bool Recovery::setAsideEarlier(QString* aside, qint64 comingBytes) {
    QString reason;
    *aside = journal_.setAside(form_.application().services().now(), &reason, comingBytes);
    if (!aside->isEmpty())
        return true;
    // Left where it is, it would be mixed with this run's journal: this run keeps none.
    tell(QStringLiteral("The recovery journal %1 could not be moved aside (%2); this run keeps no "
                        "journal, so changes are kept only in memory until Tarvoner closes")
             .arg(journal_.path(), reason),
         false);
    return false;
}

void Recovery::settle() {
    settled_ = true;
    if (std::any_of(dirty_.begin(), dirty_.end(), [](bool d) { return d; }))
        writeLater();
}

} // namespace app
