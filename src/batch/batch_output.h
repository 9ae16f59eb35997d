#pragma once

#include "settings/installation.h"
#include "store/odbc_logging.h"
#include "platform/console_text.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace agi {

// The batch's exit codes.
enum ExitCode { Success = 0, Skipped = 1, UsageError = 2, FileError = 3, DatabaseError = 4, Interrupted = 130 };

inline void print(std::FILE *stream, const QString &text)
{
    writeText(stream, text);
}

// An ODBC template that turns the driver's log on may put the password in it: said.
inline void warnOfDriverLogging(const Installation &installation)
{
    if (installation.storeKind != StoreKind::Odbc)
        return;
    if (const QStringList logging = driverLogging(installation.odbcTemplate); !logging.isEmpty())
        print(stderr, QStringLiteral("Let op: de ODBC-verbinding zet het logboek van de driver aan (%1); "
                                     "de driver kan daarin het wachtwoord schrijven.\n")
                          .arg(logging.join(QStringLiteral(", "))));
}

} // namespace agi
