#pragma once

#include <QString>

class TForm1;

namespace app {

// Text set aside beside a data file in a folder a sync tool shares (a close that met another
// machine's save it could not merge, an older version's close): the sync tool carries it to
// every machine, where nothing merges it. At start each one whose base the records tell and
// this machine keeps is merged into its memo (the term list, the settings) from that base, as
// a conflict copy is, and moved to `asideFolder`; one another machine set aside, and whose base
// only that machine keeps, is left to it; any other is moved there unmerged. A notice names the
// tab and where the file went.
void takeInSetAside(TForm1& form, const QString& asideFolder);

} // namespace app
