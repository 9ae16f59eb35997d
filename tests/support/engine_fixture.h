#pragma once

#include "import/import_run.h"
#include "import/run_report.h"
#include "store/store.h"
#include "support/fake_front_end.h"
#include "support/test_database.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// A run of the import engine on a throw-away SQLite installation, with a
// front end, counters, clock and report the test sets and reads. A suite
// derives from it, calls setUpEngine() in init() and tearDownEngine() in
// cleanup().
class EngineFixture {
protected:
    // The installation in a new temporary folder (in its subfolder, if named).
    void setUpEngine(const QString &subfolder = QString())
    {
        dir_ = std::make_unique<QTemporaryDir>();
        db_ = std::make_unique<TestDatabase>(TestDatabase::Backend::Sqlite,
                                             subfolder.isEmpty() ? dir_->path() : dir_->filePath(subfolder));
        store_ = std::make_unique<agi::Store>(db_->installation(), db_->settings());
        frontEnd_ = FakeFrontEnd();
        counters_ = agi::RunCounters();
        clock_ = nullptr;
        report_.clear();
        mode_ = agi::CommitMode::PerLine;
    }

    // Whatever a test did: every step counted as skipped is one entry of the report.
    void tearDownEngine(bool checkReport = true)
    {
        if (checkReport)
            QCOMPARE(report_.failures(), qint64(counters_.skipped));
        store_.reset();
        db_.reset();
        dir_.reset();
    }

    // Runs the engine with the front end as the test left it; without a
    // report, the run keeps nothing per line.
    agi::RunOutcome runEngineWith(const agi::SourceFormat &format = {}, bool withReport = true)
    {
        agi::ImportContext context{frontEnd_, *store_, db_->settings(), counters_};
        if (clock_)
            context.clock = clock_;
        if (withReport)
            context.report = &report_;
        context.format = format;
        context.commitMode = mode_;
        return agi::ImporteerBestand(context);
    }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<agi::Store> store_;
    FakeFrontEnd frontEnd_;
    agi::RunCounters counters_;
    std::function<QDateTime()> clock_;
    agi::ReportCollector report_;
    agi::CommitMode mode_ = agi::CommitMode::PerLine;
};
