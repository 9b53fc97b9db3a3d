#pragma once

#include <map>
#include <QString>

namespace store {

// The data files of one run. Remembers how each file was read (its encoding, a byte-order mark),
// so that it is written back the same way, and which files were read at all, so that a file this
// run never read is not written over with content that never came from it.
class DataFiles {
public:
    // Reads a data file whole, named as the program names it ("c:\tarvon\Tarvon.rb1", "com.tvn").
    // Returns the decoded text; no line-end rule is applied. Throws "Cannot open file %s".
    QString read(const QString& windowsPath);

    // Writes a data file whole, safely, in the encoding it was read in. Throws
    // "Cannot create file %s", also for an existing file that this run did not read.
    void write(const QString& windowsPath, const QString& text);

    // The file a Windows name stands for here.
    QString mappedPath(const QString& windowsPath) const;
};

} // namespace store
