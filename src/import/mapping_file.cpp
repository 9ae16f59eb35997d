/*
 * Reads and writes mapping files, and works out a mapping from a row of column titles. Reader and
 * writer share the section and option names, and both index the boxes by catalogue number - 1, so
 * what one writes the other finds in the same place. Title matching is separate from the files:
 * names are reduced to keys, each title is compared with the keys of every field, and namesRowOf()
 * runs that match row by row until one row fills two fields.
 */
#include "mapping_file.h"

#include "source/line_reader.h"
#include "values/error.h"

#include <QFile>
#include <QSaveFile>

namespace agi {
namespace {

// Line numbers count from 1 and include blank and comment lines, so the number is the one an
// editor shows.
[[noreturn]] void refuse(const QString &path, qsizetype line, const QString &why)
{
    throw Error(ErrorKind::InvalidUse, QStringLiteral("Koppelingsbestand %1, regel %2: %3").arg(path).arg(line).arg(why));
}

// The reader lowers section and option names before comparing them with these, so they must stay
// in lower case.
const QString kColumns = QStringLiteral("kolommen");
const QString kOptions = QStringLiteral("opties");
const QString kReplaceDescription = QStringLiteral("omschrijving-vervangen");
const QString kReplaceCodes = QStringLiteral("codes-vervangen");

} // namespace

Mapping readMappingFile(const QString &path)
{
    QStringList lines;
    try {
        lines = readAllLines(path, "UTF-8");
    } catch (const Error &) {
        throw Error(ErrorKind::InvalidUse, QStringLiteral("Het koppelingsbestand kan niet worden gelezen: %1").arg(path));
    }
    Mapping mapping;
    QString section;
    // Unset means not given yet, which a plain bool could not tell from "nee"; the check for an
    // option given twice rests on it.
    std::optional<bool> description, codes;
    for (qsizetype n = 1; n <= lines.size(); ++n) {
        const QString line = lines[n - 1].trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // Tested before the "=" is looked for, so a bracketed line that holds a "=" is still taken
        // as a section. A section may come back later in the file; its keys are then added to
        // those read before.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            if (section != kColumns && section != kOptions)
                refuse(path, n, QStringLiteral("onbekende sectie [%1]").arg(section));
            continue;
        }
        // Only the first "=" splits the line, so a value may hold more of them. Position 0 means
        // an empty name and is refused like a missing "=".
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            refuse(path, n, QStringLiteral("geen \"naam = waarde\""));
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (section == kColumns) {
            const CatalogueEntry *entry = entryNamed(key);
            if (!entry)
                refuse(path, n, QStringLiteral("onbekend veld \"%1\"").arg(key));
            // A field named with nothing after the "=" still sets its box, to an empty text, so
            // naming it again is refused too.
            auto &box = mapping.boxes[size_t(entry->number - 1)];
            if (box)
                refuse(path, n, QStringLiteral("het veld %1 staat er twee keer in").arg(fieldName(*entry)));
            box = value;
        } else if (section == kOptions) {
            const QString name = key.toLower();
            std::optional<bool> *option = name == kReplaceDescription ? &description : name == kReplaceCodes ? &codes : nullptr;
            if (!option)
                refuse(path, n, QStringLiteral("onbekende optie \"%1\"").arg(key));
            if (option->has_value())
                refuse(path, n, QStringLiteral("de optie %1 staat er twee keer in").arg(name));
            const QString answer = value.toLower();
            if (answer != u"ja" && answer != u"nee")
                refuse(path, n, QStringLiteral("%1 moet ja of nee zijn, niet \"%2\"").arg(name, value));
            *option = answer == u"ja";
        } else {
            // Also reached by a setting above the first section header, as section is still empty
            // there.
            refuse(path, n, QStringLiteral("een regel buiten [kolommen] en [opties]"));
        }
    }
    mapping.replaceDescription = description.value_or(false);
    mapping.replaceCodes = codes.value_or(false);
    return mapping;
}

// The whole text is built before the file is opened, so a box that is refused leaves an existing
// file as it was.
void writeMappingFile(const QString &path, const Mapping &mapping)
{
    QString text = QStringLiteral("; Koppeling van artikelgroep-import: veld = kolomnummer (de tekst van het kolomvak).\r\n"
                                  "[kolommen]\r\n");
    for (const CatalogueEntry &entry : Veldcatalogus) {
        const auto &box = mapping.boxes[size_t(entry.number - 1)];
        // An unset box and an empty one are both left out, so both come back from the file as
        // unset.
        if (!box || box->isEmpty())
            continue;
        if (box->contains(u'\r') || box->contains(u'\n'))
            throw Error(ErrorKind::InvalidUse,
                        QStringLiteral("Het kolomvak %1 bevat een regeleinde en kan niet worden opgeslagen").arg(fieldName(entry)));
        // Both texts go into one arg() call: a "%1" or "%2" inside the box text is then not taken
        // for a place to fill.
        text += QStringLiteral("%1 = %2\r\n").arg(fieldName(entry), *box);
    }
    text += QStringLiteral("[opties]\r\n%1 = %2\r\n%3 = %4\r\n")
                .arg(kReplaceDescription, mapping.replaceDescription ? QStringLiteral("ja") : QStringLiteral("nee"), kReplaceCodes,
                     mapping.replaceCodes ? QStringLiteral("ja") : QStringLiteral("nee"));
    // QSaveFile writes beside the target and replaces it only in commit(), which is reached only
    // when every byte was accepted. Any earlier failure keeps the old file.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(ErrorKind::File, QStringLiteral("Het koppelingsbestand kan niet worden opgeslagen: %1 (%2)").arg(path, file.errorString()));
}

namespace {

// A name as headers write it, reduced to what tells it apart: without case,
// "Kolom " in front, dots and blanks, and with a letter typed twice once
// ("Grootb.Voorraad", "grootb voorraad" and "Kolom Grootb. Voorrraad" are
// one name).
QString nameKey(QStringView name)
{
    // "Kolom Grootb. Voorrraad" loses its first six characters, then its dot, blank and repeated
    // letters, and becomes "grotbvorad", as "grootb voorraad" does.
    name = name.trimmed();
    if (name.startsWith(u"kolom ", Qt::CaseInsensitive))
        name = name.mid(6);
    QString key;
    key.reserve(name.size());
    for (QChar c : name) {
        // Skipped before the comparison with the last letter, so equal letters on both sides of a
        // dot or blank also become one: "Art. tekst" gives "artekst".
        if (c == u'.' || c.isSpace())
            continue;
        c = c.toLower();
        if (key.isEmpty() || key.back() != c)
            key.append(c);
    }
    return key;
}

} // namespace

TitleMatch matchTitleNames(const Cells &titles)
{
    // Each field by its caption, its batch name and its column.
    std::array<QStringList, kFieldCount> keys;
    for (const CatalogueEntry &entry : Veldcatalogus)
        keys[size_t(entry.number - 1)] = {nameKey(entry.captionText()), nameKey(fieldName(entry)), nameKey(entry.columnName())};
    TitleMatch match;
    for (qsizetype column = 0; column < titles.size(); ++column) {
        // An empty title is passed over but keeps its place in the count, so the columns after it
        // keep their true numbers.
        const QString title = trimBlanks(titles[column]).toString().trimmed();
        if (title.isEmpty())
            continue;
        const QString key = nameKey(title);
        std::vector<const CatalogueEntry *> fits;
        for (const CatalogueEntry &entry : Veldcatalogus) {
            // A field is added once however many of its three keys fit, so more than one fit means
            // different fields.
            if (keys[size_t(entry.number - 1)].contains(key))
                fits.push_back(&entry);
        }
        // When the titles of columns 2 and 5 both fit one field alone, the field keeps 2 and the
        // title of column 5 goes to unused.
        if (fits.size() == 1 && match.columns[size_t(fits.front()->number - 1)] == 0)
            match.columns[size_t(fits.front()->number - 1)] = int(column + 1);
        else if (fits.size() > 1)
            match.ambiguous.append(title);
        else
            match.unused.append(title);
    }
    return match;
}

int namesRowOf(const QList<QStringList> &rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        Cells titles;
        for (const QString &text : rows[i])
            titles.append(QStringView(text));
        const TitleMatch match = matchTitleNames(titles);
        // Counts filled fields, not matching cells: a row with the same title twice fills one
        // field and is passed over.
        if (std::count_if(match.columns.begin(), match.columns.end(), [](int column) { return column > 0; }) >= 2)
            return i + 1;
    }
    return 0;
}

} // namespace agi
