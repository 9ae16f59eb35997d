#include "front_end.h"

namespace agi {

QString labelName(Counter counter)
{
    switch (counter) {
    case Counter::LinesRead:
        return QStringLiteral("lblProgress");
    case Counter::Created:
        return QStringLiteral("lblAangemaakt");
    case Counter::Updated:
        return QStringLiteral("lblGeupdate");
    case Counter::Skipped:
        return QStringLiteral("lblAfgekeurd");
    }
    return {};
}

QString checkBoxName(Option option)
{
    switch (option) {
    case Option::OmschrijvingOverschrijven:
        return QStringLiteral("CheckOmschrijvingOverschrijven");
    case Option::AldoccodesVervangen:
        return QStringLiteral("CheckAldoccodesVervangen");
    }
    return {};
}

} // namespace agi
