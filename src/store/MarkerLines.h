#pragma once

#include <QStringView>

namespace store {

// Two texts that differ in nothing but what their conflict marker lines say after the marks
// ("<<<<<<< tab C, as typed on laptop" in one where the other has "<<<<<<< tab C, as typed on
// another machine"): two machines that merged the same conflict, each naming the machines as it
// knows them. Taken for different, they would be one conflict more, and so on without end.
bool sameButMarkerLabels(QStringView a, QStringView b);

} // namespace store
