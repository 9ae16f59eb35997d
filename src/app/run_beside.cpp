/*
 * Runs an import or undo on a detached thread while the window's thread waits in a nested event
 * loop. RunFrontEnd stands between the two: it copies the window's fields beforehand, posts
 * captions back as queued calls, and takes stop and pause requests at processEvents. runBeside
 * shares a small block with the thread, which outlives the call if the window gives up first.
 */
#include "run_beside.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <thread>

namespace agi {
namespace {

// Nothing sets this back to false: one run given up counts until the program ends.
std::atomic<bool> abandoned{false};
std::atomic<int> alive{0};

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

RunFrontEnd::RunFrontEnd(const FrontEnd &window, QObject *receiver, std::function<void(Counter, const QString &)> show)
    : receiver_(receiver), show_(std::move(show)), sourcePath_(window.sourcePath()), separator_(window.separator()),
      lastSign_(now())
{
    for (const CatalogueEntry &entry : Veldcatalogus)
        boxes_[size_t(entry.number - 1)] = window.mappingText(entry);
    for (size_t i = 0; i < kOptionCount; ++i)
        checks_[i] = window.checkBoxValue(Option(i));
}

void RunFrontEnd::setCaption(Counter counter, const QString &text)
{
    lastSign_ = now();
    QPointer<QObject> receiver(receiver_);
    // Queued, so show runs on the receiver's thread and the run does not wait for it. Everything
    // needed is copied into the call, which may be delivered after this object is gone.
    QMetaObject::invokeMethod(
        receiver_,
        [receiver, show = show_, counter, text] {
            if (receiver)
                show(counter, text);
        },
        Qt::QueuedConnection);
}

void RunFrontEnd::processEvents()
{
    lastSign_ = now();
    {
        std::unique_lock lock(mutex_);
        if (pauseAsked_) {
            waiting_ = true;
            // The condition is tested again at every wake-up, so a stray one does not let the run
            // go on.
            resumed_.wait(lock, [this] { return !pauseAsked_; });
            waiting_ = false;
            lastSign_ = now();
        }
    }
    // Read after the pause, so a Stop given while the run waited is seen at once.
    seenStop_ = stop_.load();
}

void RunFrontEnd::requestPause()
{
    const std::lock_guard lock(mutex_);
    pauseAsked_ = true;
}

bool RunFrontEnd::paused() const
{
    const std::lock_guard lock(mutex_);
    return waiting_;
}

void RunFrontEnd::resume()
{
    {
        const std::lock_guard lock(mutex_);
        pauseAsked_ = false;
    }
    resumed_.notify_all();
}

BesideEnd runBeside(std::function<void()> work, const std::function<bool()> &giveUp, bool ownsItsData)
{
    struct Shared {
        std::atomic<bool> done{false};
        QEventLoop *loop = nullptr; // the window's wait, touched on the window's thread only
    };
    auto shared = std::make_shared<Shared>();
    QEventLoop wait;
    shared->loop = &wait;
    ++alive;
    std::thread([shared, work = std::move(work)] {
        work();
        shared->done = true;
        --alive;
        // The wait ends at once, on the window's thread, if it still waits.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shared] {
                if (shared->loop)
                    shared->loop->quit();
            },
            Qt::QueuedConnection);
    }).detach();

    QTimer poll;
    poll.setInterval(100);
    bool gaveUp = false;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (!shared->done && giveUp()) {
            gaveUp = true;
            wait.quit();
        }
    });
    poll.start();
    // (Done before the wait began: the queued quit ends it at its start.)
    if (!shared->done)
        wait.exec();
    // The loop is about to leave the stack; a quit still queued finds null here and does nothing.
    shared->loop = nullptr;
    // Work that ended just after the window gave up still counts as finished.
    if (gaveUp && !shared->done) {
        if (!ownsItsData)
            abandoned = true;
        return BesideEnd::Abandoned;
    }
    // The captions the run set last are handed over before the window goes on.
    QCoreApplication::sendPostedEvents();
    return BesideEnd::Finished;
}

bool runThreadAbandoned()
{
    return abandoned.load();
}

int runThreadsAlive()
{
    return alive.load();
}

} // namespace agi
