// The login before the first run, on a thread of its own: a server that
// takes its time (or never answers) leaves the window painting, Stop
// usable, and says what is going on.
#include "main_window.h"
#include "window_layout.h"

#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <mutex>
#include <optional>
#include <thread>

namespace agi {
namespace {

// What the login thread and the window share; the thread may outlive the
// window's interest in it (Stop), and then closes what it opened itself.
struct LoginAttempt {
    std::mutex mutex;
    bool done = false;
    bool abandoned = false;
    std::unique_ptr<Database> database;
    std::optional<Error> failure;
};

} // namespace

void MainWindow::buildConnectingLabel()
{
    // Over the counters, which say nothing until the run has begun.
    lblVerbinden_ = new QLabel(this);
    lblVerbinden_->setObjectName(QStringLiteral("lblVerbinden"));
    lblVerbinden_->setGeometry(twips(11280, 3720, 2070, 1800));
    lblVerbinden_->setWordWrap(true);
    lblVerbinden_->setAlignment(Qt::AlignCenter);
    lblVerbinden_->setAutoFillBackground(true);
    lblVerbinden_->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblVerbinden_->setAccessibleName(QStringLiteral("Verbinden"));
    lblVerbinden_->hide();
}

bool MainWindow::connectFirst()
{
    if (store_->openDatabase() || installation_.storeKind != StoreKind::Odbc)
        return true;
    auto attempt = std::make_shared<LoginAttempt>();
    std::thread([attempt, installation = installation_, settings = settings_] {
        std::unique_ptr<Database> database;
        std::optional<Error> failure;
        try {
            database = Store::connect(installation, settings);
        } catch (const Error &e) {
            failure = e;
        } catch (const std::exception &e) {
            failure = Error(ErrorKind::DatabaseUnreachable, QString::fromLocal8Bit(e.what()));
        }
        const std::lock_guard lock(attempt->mutex);
        if (!attempt->abandoned) {
            attempt->database = std::move(database);
            attempt->failure = std::move(failure);
        }
        attempt->done = true;
        // An abandoned connection closes here, on this thread.
    }).detach();

    lblVerbinden_->setText(QStringLiteral("Verbinden met %1\\%2\u2026").arg(settings_.Servernaam, settings_.Databasenaam));
    lblVerbinden_->show();
    lblVerbinden_->raise();
    QEventLoop wait;
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, &wait, [&] {
        const std::lock_guard lock(attempt->mutex);
        if (attempt->done || StopGevraagd == kStopAsked)
            wait.quit();
    });
    poll.start();
    wait.exec();
    lblVerbinden_->hide();

    const std::lock_guard lock(attempt->mutex);
    if (!attempt->done) {
        attempt->abandoned = true;
        return false;
    }
    if (attempt->database)
        store_->adopt(std::move(attempt->database));
    else if (attempt->failure)
        store_->adoptFailure(*attempt->failure);
    return true;
}

} // namespace agi
