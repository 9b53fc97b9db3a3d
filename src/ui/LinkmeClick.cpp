/*
 * Opens the link's address through the application's services and throws when that fails.
 */
#include "ui/MWform.h"

#include <QUrl>

void TForm1::LinkmeClick() {
    const QString address = Linkme->address();
    if (!app_.services().openUrl(QUrl(address)))
        throw base::TError(QStringLiteral("Can't access URL \"%1\"").arg(address));
}
