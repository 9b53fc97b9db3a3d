#pragma once

#include <functional>
#include <QByteArrayView>

namespace store {

// Takes bytes a piece at a time, in order, as they are made: a long file can go to disk while
// the rest of it is still being made.
using ByteSink = std::function<void(QByteArrayView piece)>;

} // namespace store
