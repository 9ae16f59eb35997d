/*
 * Counts the steps of a line that fail, shows that count and turns each error into a reason for
 * the report. startLine() and at() record where the run stands; a failing step goes through
 * failed() and countSkipped() to report(), which uses that place to name the field and find the
 * cell. Entries wait in pending_ until endLine() hands them to the sink. Errors that leave the
 * database unusable are counted like the others and then end the run with RunAborted.
 */
#include "step_guard.h"

#include "field_values.h"
#include "values/cleaners.h"

#include <limits>

namespace agi {

void StepGuard::countSkipped(Reason reason, const QString &detail)
{
    // The skipped count itself has nowhere to report an overflow; it stays at its limit.
    if (counters_.skipped < std::numeric_limits<std::int32_t>::max())
        ++counters_.skipped;
    frontEnd_.setCaption(Counter::Skipped, QString::number(counters_.skipped));
    if (report_)
        report(reason, detail);
}

void StepGuard::failed(const Error &e)
{
    Reason reason = Reason::OtherFailure;
    // The error's message is the detail, except where the reason already says it all and the
    // detail is cleared.
    QString detail = e.message();
    switch (e.kind()) {
    case ErrorKind::SubscriptOutOfRange:
        reason = Reason::NoCell;
        detail.clear();
        break;
    case ErrorKind::TypeMismatch:
        reason = Reason::NotConvertible;
        break;
    case ErrorKind::Overflow:
        // Overflow covers two cases, told apart by the length of the cell at the current place.
        reason = rawCell().size() > kLongestCleanableCell ? Reason::TextTooLong : Reason::OutOfRange;
        break;
    case ErrorKind::RowNotLocated:
        reason = Reason::RowChanged;
        detail.clear();
        break;
    case ErrorKind::LineTooLong:
        reason = Reason::LineTooLong;
        detail.clear();
        break;
    case ErrorKind::File:
    case ErrorKind::SourceUnreadable:
        reason = line_ == 0 ? Reason::FileNotOpened : Reason::LineUnreadable;
        break;
    case ErrorKind::Busy:
        reason = Reason::DatabaseBusy;
        break;
    case ErrorKind::FileSwapped:
        reason = Reason::DatabaseSwapped;
        break;
    case ErrorKind::InvalidUse:
    case ErrorKind::Database:
    case ErrorKind::Conflict:
    case ErrorKind::DatabaseNotFound:
    case ErrorKind::DatabaseUnreachable:
    case ErrorKind::StorageFailed:
        // The same database error is told as a refused row while the new row is being stored.
        reason = place_ == StepPlace::Insert ? Reason::RowRefused : Reason::DatabaseError;
        break;
    }
    // Comes before the throws below, so that the failure that ends the run is counted and has its
    // entry too.
    countSkipped(reason, detail);
    if (e.kind() == ErrorKind::DatabaseUnreachable || e.kind() == ErrorKind::DatabaseNotFound || e.kind() == ErrorKind::FileSwapped)
        throw RunAborted{QStringLiteral("De database is niet bereikbaar: %1").arg(e.message())};
    if (e.kind() == ErrorKind::StorageFailed)
        throw RunAborted{QStringLiteral("De database kan niet meer schrijven: %1").arg(e.message())};
}

// Text and cells are kept as pointers, not copied, so both must live as long as the steps of this
// line. The place goes back to Line, so a failure before the first at() is told as "Regel".
void StepGuard::startLine(std::int32_t line, const QString *text, const Cells *cells)
{
    line_ = line;
    text_ = text;
    cells_ = cells;
    group_ = 0;
    place_ = StepPlace::Line;
    entry_ = nullptr;
    column_ = nullptr;
}

// Leaves the skipped count alone; without a report a warning has no effect.
void StepGuard::warn(Reason reason, const QString &detail)
{
    if (report_)
        report(reason, detail);
}

QString StepGuard::fieldName() const
{
    switch (place_) {
    case StepPlace::Line:
    case StepPlace::Insert:
    case StepPlace::Update:
        return QStringLiteral("Regel");
    case StepPlace::Group:
        return QStringLiteral("Artikelgroep");
    case StepPlace::Field:
        return entry_ ? entry_->captionText() : QStringLiteral("Regel");
    case StepPlace::RunColumn:
        return column_ ? QString::fromLatin1(column_) : QStringLiteral("Regel");
    }
    return {};
}

QStringView StepGuard::rawCell() const
{
    // Steps that concern the whole line are told with its full text instead of one cell.
    if (place_ == StepPlace::Line || place_ == StepPlace::Insert || place_ == StepPlace::Update)
        return text_ ? QStringView(*text_) : QStringView();
    const CatalogueEntry *entry = place_ == StepPlace::Group ? &catalogueEntry(kGroupNumberField) : entry_;
    // A column the run fills by itself has no cell in the source, so it gives an empty view.
    if (!entry || !cells_ || (place_ != StepPlace::Field && place_ != StepPlace::Group))
        return {};
    // This runs while a failure is being handled, so an error let out here would escape step() and
    // replace the one being told.
    try {
        return mapping_.cellOf(*entry, *cells_);
    } catch (const Error &) {
        return {}; // no such cell
    }
}

void StepGuard::report(Reason reason, const QString &detail)
{
    // The entry is still passed on without its texts, because the sink goes on counting reasons
    // and fields.
    if (!report_->keepsEntries()) {
        pending_.push_back(ReportEntry{line_, fieldName(), QString(), reason, QString(), group_});
        return;
    }
    pending_.push_back(ReportEntry{line_, fieldName(), reportedCell(rawCell()), reason, detail, group_});
}

void StepGuard::endLine()
{
    if (report_) {
        for (const ReportEntry &entry : pending_)
            report_->add(entry);
    }
    // Marks taken with mark() are positions in this list, so they hold only within one line.
    pending_.clear();
}

} // namespace agi
