#pragma once

#include <QStringList>

namespace agi {

// Where the ODBC path would have a driver (or the driver manager) write a
// log, in which the login and so the password may stand: the connection
// template's own attributes, the data source's and the driver's settings
// (psqlODBC's CommLog and Debug, a driver's trace or log file, the driver
// manager's Trace), and FreeTDS's dump file (TDSDUMP, freetds.conf). Each
// finding names the setting and where it is set; empty when there is none.
QStringList driverLogging(const QString &odbcTemplate);

} // namespace agi
