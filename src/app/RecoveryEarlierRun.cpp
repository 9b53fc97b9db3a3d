#include "app/Recovery.h"

#include "app/DataFileControls.h"
#include "base/TError.h"
#include "config/SettingsMemo.h"
#include "store/SearchTerms.h"
#include "ui/MWform.h"

#include <algorithm>
#include <QDateTime>

namespace app {

using namespace store;

struct Recovery::Differences {
    struct Part {
        int part;
        bool changedOnDisk; // its data file changed since the journal's run read it
    };
    std::vector<Part> parts;
};

Recovery::Differences Recovery::differencesFrom(const JournalContent& content) const {
    Differences d;
    const auto add = [&](int part) {
        const QString file = windowsPathOf(part);
        const auto stamp = content.stamps.find(file);
        const bool changedOnDisk =
            stamp == content.stamps.end() || stamp->second != form_.dataFiles().lastStamp(file);
        d.parts.push_back({part, changedOnDisk});
    };
    for (int k = 0; k < 8; ++k)
        if (content.memos[std::size_t(k)] && *content.memos[std::size_t(k)] != textOfMemo(k))
            add(kJournalMemo1 + k);
    if (content.terms && *content.terms != app::comboItems(*form_.combo))
        add(kJournalTerms);
    if (content.settings && *content.settings != config::settingsAtEnd(*form_.secret, *form_.MemA))
        add(kJournalSettings);
    return d;
}

QString Recovery::question(const Differences& d) const {
    QStringList back, beside;
    QStringList tabs;
    for (const auto& p : d.parts) {
        const QString what =
            p.part < kJournalMemo1 + 8
                ? QStringLiteral("the memo of tab %1").arg(form_.Tabber->pageCaption(p.part + 1))
            : p.part == kJournalTerms ? QStringLiteral("the search terms")
                                      : QStringLiteral("the settings (tab names, colours, size)");
        if (!p.changedOnDisk) {
            if (p.part < kJournalMemo1 + 8)
                tabs << form_.Tabber->pageCaption(p.part + 1);
            else
                back << what;
        } else {
            beside << QStringLiteral("%1: %2").arg(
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
    QString reason;
    const std::optional<JournalContent> content = journal_.read(&reason);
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
    box.escapeButton = 1;
    box.answer = [&](int index) { chosen = index; };
    form_.application().services().messageBox(box);
    if (chosen < 0 || finished_)
        return; // ended before an answer: the journal waits for the next start
    if (chosen == 0)
        restore(*content, d);
    // Restored or not, the journal is kept aside: this run's own takes its place.
    QString aside;
    if (setAsideEarlier(&aside))
        settle();
}

void Recovery::restore(const JournalContent& content, const Differences& d) {
    QStringList failed;
    for (const auto& p : d.parts) {
        const bool memo = p.part < kJournalMemo1 + 8;
        if (p.changedOnDisk) {
            const QString text = memo                      ? *content.memos[std::size_t(p.part)]
                                 : p.part == kJournalTerms ? joinTerms(*content.terms)
                                                           : *content.settings;
            QString attempted;
            if (form_.dataFiles().writeBeside(windowsPathOf(p.part), text, &attempted).isEmpty())
                failed << QStringLiteral("Cannot create file %1").arg(attempted);
        } else if (memo) {
            platform::TMemo* target = form_.memoOfPage(p.part + 1);
            const QString& text = *content.memos[std::size_t(p.part)];
            target->setText(text);
            exact_[std::size_t(p.part)] = {text, target->document()->revision()};
        } else if (p.part == kJournalTerms) {
            const QString typed = form_.combo->currentText();
            form_.combo->clear();
            form_.combo->addItems(*content.terms);
            form_.combo->setCurrentIndex(-1);
            if (form_.combo->isEditable())
                form_.combo->setEditText(typed);
        } else {
            // As start-up takes them, a number that is not one reported as start-up reports it.
            form_.secret->setText(*content.settings);
            try {
                config::takeSettings(form_);
            } catch (const base::TError& error) {
                failed << error.message();
            }
        }
    }
    if (!failed.isEmpty())
        form_.application().showError(&form_, failed.join(QStringLiteral(".\n")));
}

bool Recovery::setAsideEarlier(QString* aside) {
    QString reason;
    *aside = journal_.setAside(form_.application().services().now(), &reason);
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
