#pragma once

#include "store/DataFiles.h"

#include <QString>

namespace store {

// The bytes a user may still write on the file system that holds `path` (a file or a folder,
// which need not exist yet: its nearest folder that does is asked); 0 when it cannot be told.
qint64 freeBytes(const QString& path);

// The least room left on any of the file systems the ten data files are saved on: a save that
// failed for want of room may work once this has grown.
qint64 roomFor(const DataFiles& files);

} // namespace store
