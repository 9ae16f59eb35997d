// Fuzzes the line reader and the splitter: any bytes must read without a
// crash, the line count must equal the lines read, and the cells of a line
// joined with their separator must give the line back. A reader with a
// small line limit must skip each longer line whole and still come out at
// the same count and at the end of the file.

#include "source/line_reader.h"
#include "values/error.h"
#include "values/text.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    static const QString path = QStringLiteral("/tmp/agi-fuzz-lines-%1.txt").arg(::getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    for (const char *encoding : {"windows-1252", "UTF-8"}) {
        agi::LineReader reader(encoding);
        reader.open(path);
        qint64 lines = 0;
        while (!reader.atEnd()) {
            const QString line = reader.readLine();
            ++lines;
            for (const QString &separator : {QStringLiteral(";"), QStringLiteral("\t"), QString()}) {
                const agi::Cells cells = agi::splitCells(line, separator);
                if (line.isEmpty() != cells.isEmpty())
                    std::abort();
                if (!separator.isEmpty() && agi::cellTexts(cells).join(separator) != line)
                    std::abort();
            }
        }
        if (lines != agi::countLines(path) || reader.bytesConsumed() != qint64(size))
            std::abort();
    }
    agi::LineReader bounded("windows-1252", 8);
    bounded.open(path);
    qint64 lines = 0;
    while (!bounded.atEnd()) {
        ++lines;
        try {
            if (bounded.readLine().size() > 8)
                std::abort();
        } catch (const agi::Error &e) {
            if (e.kind() != agi::ErrorKind::LineTooLong)
                std::abort();
        }
    }
    if (lines != agi::countLines(path) || bounded.bytesConsumed() != qint64(size))
        std::abort();
    return 0;
}
