#pragma once

#include <chrono>
#include <QString>

namespace store {

// A sync tool brings a file in by writing it beside, under a temporary name of its own, then
// renaming that over the file (Syncthing: ".syncthing.<name>.tmp"). A save meanwhile would race
// it: one of the two would be lost to the other, or make a conflict copy.
QString syncTempName(const QString& fileName);

// The tool is bringing in the file at `path` now: its temporary file is there and was written to
// within kSyncTempFresh (one left behind by a tool that was stopped holds nothing up for long).
bool syncToolWriting(const QString& path);
inline constexpr std::chrono::seconds kSyncTempFresh{30};

} // namespace store
