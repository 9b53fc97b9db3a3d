// The search-term split and join, the line-end rule and the settings lines on any text.
#include "base/LineEnds.h"
#include "store/IntegerText.h"
#include "store/SearchTerms.h"
#include "store/SettingsLines.h"
#include "store/TextEncoding.h"

#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = store::decodeText(QByteArrayView(data, qsizetype(size))).text;

    const QString crlf = base::toCrLf(text);
    check(crlf.size() == base::crLfLength(text));
    check(base::toCrLf(crlf) == crlf);

    // Terms hold no line break and no NUL; saving and reading them again gives the same list.
    const QStringList terms = store::splitTerms(text);
    for (const QString& term : terms)
        check(!term.contains(u'\r') && !term.contains(u'\n') && !term.contains(QChar(0)));
    check(store::splitTerms(store::joinTerms(terms)) == terms);

    // Writing a line never adds or removes one, and changes nothing but that line.
    const int lines = crlf.isEmpty() ? 0 : int(crlf.count(u"\r\n")) + 1;
    for (int i = 0; i <= lines && i < 16; ++i) {
        const QString line = store::settingsLine(crlf, i);
        check(store::withSettingsLine(crlf, i, line) == crlf);
        const QString written = store::withSettingsLine(crlf, i, QStringLiteral("12"));
        check(written.count(u"\r\n") == crlf.count(u"\r\n"));
        check(i >= lines ? written == crlf : store::settingsLine(written, i) == u"12");
        if (i + 1 < lines)
            check(store::settingsLine(written, i + 1) == store::settingsLine(crlf, i + 1));
    }

    // The one check of the settings: either every number read and no error, or the first bad
    // line's message; the numbers read are the lines' values.
    const store::SettingsRead read = store::readSettings(crlf);
    check(read.numbersRead >= 0 && read.numbersRead <= 3);
    check(read.good() == (read.numbersRead == 3));
    check(read.good() ||
          read.error == store::notAnInteger(store::settingsLine(crlf, 8 + read.numbersRead)));
    return 0;
}
