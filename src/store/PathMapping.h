#pragma once

#include <QString>

namespace store {

// The entry of `folder` named `name` regardless of letter case, under the spelling it has on
// disk: the exact spelling first, else the first of the others in sorted order. `name` itself
// when there is none. An empty folder is the current working directory.
QString matchName(const QString& folder, const QString& name);

// Where a Windows file name lies here: a path on drive C: lies under `home`
// ("c:\tarvon\Tarvon.rb1" is home/tarvon/Tarvon.rb1), a bare file name in the working folder.
// Each folder and file name is matched without regard to case. The working folder is the current
// working directory, and the name stays relative, while that is still the folder `workingFolder`
// names (the path it had at start; empty: always). Once it is not (the folder was removed, or
// moved, and one made again under its name: the process stays in the old one), the name lies
// under `workingFolder`, so that the file is the one in the folder that now has that path.
QString mapWindowsPath(const QString& windowsPath, const QString& home,
                       const QString& workingFolder = QString());

} // namespace store
