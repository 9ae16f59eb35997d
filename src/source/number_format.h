#pragma once

#include <QString>

#include <vector>

namespace agi {

// A workbook number as its number format shows it to a Dutch user: the
// decimal comma, the full stop grouping thousands, Dutch month and day
// names. Covered: the first section of a format code (the second for a
// negative number when there is one), leading zeros ("000"), fixed and
// optional decimals ("0.00", "0.0#"), grouping ("#,##0"), percent ("0.0%"),
// literal text ("0 \"dagen\"", "\\-", "_)"), and dates and times ("d-m-yyyy",
// "dd-mm-yy", "d mmmm yyyy", "ddd", "hh:mm:ss", "[h]:mm", "AM/PM").
// Not covered, and null so that the value is read as it stands: General,
// "@", scientific ("0.00E+00"), fractions ("# ?/?"), conditions ("[>100]"),
// and anything else this reading cannot be sure of.
QString shownNumberText(double value, const QString &code, bool date1904);

// The same with the code read once, for the many cells of one cell format.
class NumberFormat {
public:
    explicit NumberFormat(const QString &code = {});
    ~NumberFormat();
    NumberFormat(NumberFormat &&) noexcept;
    NumberFormat &operator=(NumberFormat &&) noexcept;
    // Whether the code shows anything other than the value itself.
    bool showsOtherwise() const { return !sections_.empty(); }
    QString shown(double value, bool date1904) const;

private:
    struct Section;
    std::vector<Section> sections_;
};

// The code of a built-in number format, by its id, as a Dutch installation
// of the spreadsheet program shows it (id 14 is "d-m-yyyy"); empty for
// General and for ids that have no fixed code.
QString builtInFormatCode(int id);

// A Dutch number typed as text ("12,5", "1.234,5", "-3,25", "17,5%"): its
// plain decimal as the value rules read a workbook's numbers ("12.5",
// "1234.5", "17.5" for a percent, as a percent cell gives it); null when the
// text is no number in that form. Only forms that cannot be read otherwise
// are taken: a comma or a percent sign is needed ("1.234" stays as it is).
QString dutchNumberText(const QString &text);

} // namespace agi
