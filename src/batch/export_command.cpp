/*
 * Runs the export command: it checks the group range, lets exportGroups write the file from the
 * store and turns the outcome into an exit code. For an ODBC store a second thread watches how
 * long the current statement has been running and ends the whole process when it passes the limit.
 * That thread is told to stop and joined before the outcome is looked at.
 */
#include "export_command.h"

#include "batch_output.h"
#include "export/export_run.h"
#include "store/statement_timer.h"
#include "store/store.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace agi {

int runExportCommand(const Installation &installation, const ConnectionSettings &settings, const ExportOptions &options)
{
    ExportRequest request;
    request.path = options.path;
    request.encoding = installation.sourceEncoding;
    if (!options.groups.isEmpty()) {
        const std::optional<GroupRange> range = parseGroupRange(options.groups);
        if (!range) {
            print(stderr, QStringLiteral("--groepen verwacht VAN-TOT, bijvoorbeeld 100-200, 100- of -200, niet: %1\n").arg(options.groups));
            return UsageError;
        }
        request.groups = *range;
    }
    // A server that stops answering is not waited for longer than a
    // statement may take: the export ends, its file never put in place.
    std::atomic<bool> done{false};
    std::thread watch;
    if (installation.storeKind == StoreKind::Odbc) {
        // A wait of 30 seconds gives 35000 ms; the 5 extra seconds let the driver's own timeout
        // come first.
        const qint64 limitMs = qint64(installation.waitSeconds) * 1000 + 5000;
        // The target text is copied into the thread; done is shared by reference, which holds
        // because the thread is joined before this function returns.
        watch = std::thread([&done, limitMs, target = settings.Servernaam + u'\\' + settings.Databasenaam] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                // done is tested again after the pause, so an export that ended meanwhile is not
                // killed.
                if (!done && StatementTimer::runningMs() > limitMs) {
                    print(stderr, QStringLiteral("Het exporteren is mislukt: de database is niet bereikbaar: %1 antwoordt niet binnen %2 "
                                                 "seconden; er is niets geschreven.\n")
                                      .arg(target)
                                      .arg(limitMs / 1000));
                    // std::_Exit runs no destructors and need not flush streams, so the message is
                    // flushed by hand.
                    std::fflush(stderr);
                    std::_Exit(DatabaseError);
                }
            }
        });
    }
    Store store(installation, settings);
    const ExportOutcome outcome = exportGroups(store, request);
    // Set before the join, which would otherwise wait for ever on the loop.
    done = true;
    if (watch.joinable())
        watch.join();
    if (!outcome.written) {
        print(stderr, outcome.message + u'\n');
        return outcome.databaseFailed ? DatabaseError : FileError;
    }
    // The count goes to stdout and the message to stderr, so a script can pick up the number
    // alone.
    print(stdout, QStringLiteral("Geëxporteerd: %1\n").arg(outcome.groups));
    print(stderr, outcome.message + u'\n');
    return Success;
}

} // namespace agi
