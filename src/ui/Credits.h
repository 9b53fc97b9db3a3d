#pragma once

#include <QStringList>

// The 47 lines the Help page scrolls: title, version, the maker's notice and the usage notes.
QStringList creditLines();
