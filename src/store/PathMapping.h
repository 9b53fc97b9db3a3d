#pragma once

#include <QString>

namespace store {

// The entry of `folder` named `name` regardless of letter case, under the spelling it has on
// disk: the exact spelling first, else the first of the others in sorted order. `name` itself
// when there is none. An empty folder is the current working directory.
QString matchName(const QString& folder, const QString& name);

// Where a Windows file name lies here: a path on drive C: lies under `home`
// ("c:\tarvon\Tarvon.rb1" is home/tarvon/Tarvon.rb1), a bare file name in the current working
// directory (and stays relative). Each folder and file name is matched without regard to case.
QString mapWindowsPath(const QString& windowsPath, const QString& home);

} // namespace store
