// artikelgroep-batch: the import without a window, for scheduled and scripted runs.

#include "batch_front_end.h"
#include "batch_output.h"
#include "forced_end.h"
#include "undo_command.h"
#include "export_command.h"
#include "run_outputs.h"
#include "import/field_catalogue.h"
#include "import/import_run.h"
#include "import/mapping_file.h"
#include "import/run_columns.h"
#include "import/change_list.h"
#include "import/report_csv.h"
#include "import/run_report.h"
#include "import/start_check.h"
#include "settings/connection_settings.h"
#include "platform/process.h"
#include "platform/translations.h"
#include "source/code_page.h"
#include "source/line_reader.h"
#include "source/preview.h"
#include "source/quoted_records.h"
#include "source/read_ahead.h"
#include "text_source.h"
#include "workbook_head.h"
#include "source/file_shape.h"
#include "source/workbook.h"
#include "store/odbc_logging.h"
#include "store/statement_timer.h"
#include "store/store.h"
#include "values/error.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

using namespace agi;

namespace {

// The rows of a workbook looked at for its title rows and its names.
constexpr int kWorkbookHeadLines = 20;

// The short form, printed by usage() under the problem it names; --help prints the longer
// helpText() instead. A new option has to be added to both.
const char *kUsage =
    "Gebruik: artikelgroep-batch [--installatiemap MAP] --bestand BESTAND [--kolom VELD=TEKST]...\n"
    "                            [--omschrijving-vervangen] [--codes-vervangen] [--verslag BESTAND] [--streng]\n"
    "                            [--proef] [--wijzigingen BESTAND] [--koppeling BESTAND] [--koppel-op-kolomnamen]\n"
    "                            [--vastleggen per-regel|per-100] [--scheidingsteken TEKEN] [--aanhalingstekens]\n"
    "                            [--decimaalteken TEKEN] [--kopregels N] [--werkblad NAAM|N] [--herkennen]\n"
    "                            [--tekenset NAAM]\n"
    "       artikelgroep-batch [--installatiemap MAP] --terugdraaien LIJST [--proef] [--andere-database] [--gewijzigde-lijst]\n"
    "                            [--verslag BESTAND] [--wijzigingen BESTAND] [--streng]\n"
    "       artikelgroep-batch [--installatiemap MAP] --exporteren BESTAND [--groepen VAN-TOT]\n"
    "VELD is de naam van een kolomvak zonder 'txtKolom', bijvoorbeeld Artikelgroep, Omschrijving,\n"
    "AldocCodes, Merk, Merkcode, Assortimentsgroep; TEKST is wat u in dat vak zou typen.\n"
    "Meer uitleg: artikelgroep-batch --help\n";

QString versionLine()
{
    return QStringLiteral("artikelgroep-batch %1.%2.%3\n").arg(AGI_VERSION_MAJOR).arg(AGI_VERSION_MINOR).arg(AGI_VERSION_PATCH);
}

// The whole usage, in Dutch: every option, every field, the exit codes.
QString helpText()
{
    QString text = QStringLiteral(
        "Gebruik: artikelgroep-batch [OPTIES] --bestand BESTAND --kolom VELD=TEKST...\n"
        "\n"
        "Importeert artikelgroepen uit een tekstbestand of werkboek (.xlsx, .ods), zoals het venster dat doet, zonder venster.\n"
        "\n"
        "Opties:\n"
        "  --bestand BESTAND          het bronbestand (verplicht)\n"
        "  --kolom VELD=TEKST         de tekst van het kolomvak van VELD, gewoonlijk het kolomnummer;\n"
        "                             Artikelgroep en Omschrijving zijn verplicht\n"
        "  --omschrijving-vervangen   een bestaande omschrijving vervangen (Omschrijving vervangen aan)\n"
        "  --codes-vervangen          leverancierscodes vervangen in plaats van aanvullen\n"
        "  --installatiemap MAP       de map met iodb.sys en artikelgroep-import.ini\n"
        "                             (standaard de map van het programma)\n"
        "  --verslag BESTAND          elke overgeslagen stap en elke waarschuwing als CSV\n"
        "  --streng                   eindcode 1 als er iets is overgeslagen, of (zonder --herkennen) voor\n"
        "                             de eerste regel als het bestand een andere vorm lijkt te hebben\n"
        "  --proef                    proefimport: alles doen, niets opslaan\n"
        "  --wijzigingen BESTAND      elke aangemaakte of gewijzigde kolom, oud en nieuw, als CSV\n"
        "  --koppeling BESTAND        de kolomvakken en opties uit een koppelingsbestand (--kolom gaat voor)\n"
        "  --koppel-op-kolomnamen     kolomvakken vullen uit de kolomnamen van de eerste regel (--kolom gaat voor)\n"
        "  --verbinding-testen        alleen de verbinding met de database en de tabel controleren\n"
        "  --scheidingsteken TEKEN    ;, tab, , of |: het scheidingsteken vast in plaats van auto (een ; in de\n"
        "                             eerste regel, anders tab); standaard uit [bron] scheidingsteken\n"
        "  --aanhalingstekens         een cel die met \" begint loopt tot het sluitende \"; een scheidingsteken\n"
        "                             daarin splitst niet, \"\" is een \"\n"
        "  --decimaalteken TEKEN      , : in getalvelden is , het decimaalteken en groepeert . duizendtallen\n"
        "                             (\"1.234,5\" is 1234,5); niet in het artikelgroepnummer\n"
        "  --kopregels N              de eerste N regels zijn kopregels: gelezen en geteld, niet geïmporteerd\n"
        "  --werkblad NAAM|N          bij een werkboek (.xlsx, .ods): het werkblad met die naam of dat nummer\n"
        "                             (standaard het eerste; uit [bron] werkblad)\n"
        "  --herkennen                de vorm van een tekstbestand uit de eerste regels halen: tekenset,\n"
        "                             scheidingsteken, aanhalingstekens, decimaalteken en kopregels\n"
        "                             (opties die ook gegeven zijn gaan voor); standaard uit [bron] herkennen\n"
        "  --tekenset NAAM            de tekenset van het bestand, bijvoorbeeld windows-1252, UTF-8 of UTF-16\n"
        "                             (standaard uit [bron] tekenset)\n"
        "  --vastleggen WIJZE         per-regel (standaard): elke regel wordt meteen vastgelegd;\n"
        "                             per-100: de regels worden per 100 samen vastgelegd, wat veel sneller is;\n"
        "                             breekt de import af (stroomuitval, afgebroken proces), dan gaan de\n"
        "                             regels sinds de laatste 100 verloren, nooit een halve regel; een regel\n"
        "                             die niet kan worden opgeslagen wordt alleen teruggedraaid en geteld\n"
        "                             (standaard uit [opslag] vastleggen)\n"
        "  --terugdraaien LIJST       een import terugdraaien met haar wijzigingenlijst (van --wijzigingen):\n"
        "                             een bijgewerkte groep krijgt elke oude waarde terug waar de kolom nog\n"
        "                             de waarde van de import heeft; een aangemaakte groep wordt verwijderd\n"
        "                             als ze sindsdien niet is gewijzigd; wat sindsdien is gewijzigd blijft en\n"
        "                             wordt gemeld. Met --proef: laten zien wat er zou gebeuren. Elke groep\n"
        "                             wordt apart vastgelegd (--vastleggen geldt hier niet)\n"
        "  --exporteren BESTAND       de artikelgroepen naar BESTAND (.xlsx of .csv) schrijven, in de vorm die de import\n"
        "                             terugleest: een rij kolomnamen, dan een rij per groep (inlezen met\n"
        "                             --koppel-op-kolomnamen); schrijft alleen, importeert niets\n"
        "  --groepen VAN-TOT          met --exporteren: alleen de groepnummers VAN tot en met TOT (100-200, 100-, -200)\n"
        "  --andere-database          met --terugdraaien: ook een lijst van een andere database terugdraaien\n"
        "  --gewijzigde-lijst         met --terugdraaien: ook een lijst terugdraaien die na haar run is gewijzigd\n"
        "                             (bijvoorbeeld met groepen met de hand weggehaald); zonder deze optie wordt\n"
        "                             zo'n lijst geweigerd, want een rekenprogramma dat haar opnieuw bewaart,\n"
        "                             rondt getallen af\n"
        "  --help                     deze uitleg\n"
        "  --version                  de versie van het programma\n"
        "\n"
        "Velden (VELD, hoofdletters tellen niet):\n");
    // The fields come from the catalogue itself, so a new entry appears in the help without a
    // change here. The width of -28 pads each name on the right, which lines up the captions.
    for (const CatalogueEntry &entry : Veldcatalogus)
        text += QStringLiteral("  %1 %2\n").arg(fieldName(entry), -28).arg(entry.captionText());
    text += QStringLiteral(
        "\n"
        "Eindcodes:\n"
        "  0    Gereed! (of de proefimport is gereed)\n"
        "  1    met --streng: er is iets overgeslagen\n"
        "  2    verkeerde opties, de kolomcontrole faalde, of de instellingen zijn niet te lezen\n"
        "  3    het bronbestand kan niet worden geopend\n"
        "  4    de database is niet bereikbaar of kan niet meer schrijven\n"
        "  130  onderbroken (Ctrl-C of SIGTERM; een tweede keer stopt meteen)\n");
    return text;
}

// Does not return, so the checks in main need no return of their own after calling it. std::exit
// does not unwind main's local objects; it is called only while the options are being settled,
// before a store is opened.
[[noreturn]] void usage(const QString &problem)
{
    print(stderr, problem + u'\n');
    std::fputs(kUsage, stderr);
    std::exit(UsageError);
}

QString countersText(std::int32_t linesRead, std::int32_t created, std::int32_t updated, std::int32_t skipped)
{
    // The four numbers have the same type, so the compiler does not notice a swap: the order is
    // read, created, updated, skipped.
    return QStringLiteral("Voortgang: %1\nAangemaakt: %2\nGe\u00fcpdatet: %3\nOvergeslagen: %4\n")
        .arg(linesRead)
        .arg(created)
        .arg(updated)
        .arg(skipped);
}

// Also handed to ForcedEnd, so a run ended by force prints its last commit in the same form as a
// normal end.
void printCounters(const RunCounters &counters)
{
    print(stdout, countersText(counters.linesRead, counters.created, counters.updated, counters.skipped));
}

// Qt's drivers report failed statements on stderr as well; the run counts
// and reports them itself, so those lines would only clutter its output.
void dropLibraryMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only a fatal message gets through: it is printed and the process aborts. All the other kinds
    // are dropped without a trace.
    if (type == QtFatalMsg) {
        std::fputs(message.toUtf8().constData(), stderr);
        std::abort();
    }
}

// The connection settings from the installation's files; false (said on
// stderr) when they cannot be read.
bool settle(const Installation &installation, ConnectionSettings &settings)
{
    // Turns the exception into a result, as main answers each failure here with the same exit
    // code, UsageError.
    try {
        BepaalInstellingen(installation, settings);
        return true;
    } catch (const Error &e) {
        print(stderr, e.message() + u'\n');
        return false;
    }
}

// Connects with the installation's settings and checks that the table and
// every column the import writes are there; says where it connected, never
// the password.
int testConnection(const Installation &installation, const ConnectionSettings &settings)
{
    // Printed before connecting, so that a failed attempt also shows which server and database
    // were meant.
    print(stdout, QStringLiteral("Server: %1\nDatabase: %2\n").arg(visibleControls(settings.Servernaam), visibleControls(settings.Databasenaam)));
    try {
        Store store(installation, settings);
        const QString query = QStringLiteral("Select * from ArtikelGroepstam \r\nwhere artg_artikelgroep=?\r\n");
        const auto table = store.table(settings.ConnectieString);
        RunColumns columns;
        // The columns are checked by name first, so a missing one is listed by its name rather
        // than surfacing as a failed statement.
        if (const QStringList missing = columns.resolve(table->info()); !missing.isEmpty()) {
            print(stderr, QStringLiteral("De tabel ArtikelGroepstam mist de kolommen: %1\n").arg(missing.join(QStringLiteral(", "))));
            return DatabaseError;
        }
        std::vector<RowValues> rows;
        // Runs a real select for group 0. The rows are not looked at: whether that group exists
        // makes no difference, only that the statement goes through without an Error.
        table->select(query, {0}, rows);
    } catch (const Error &e) {
        print(stderr, QStringLiteral("De verbinding werkt niet: %1\n").arg(e.message()));
        return DatabaseError;
    }
    print(stdout, QStringLiteral("Verbinding in orde.\n"));
    return Success;
}

} // namespace

int main(int argc, char *argv[])
{
    // Comes first, before any setting has been read into memory.
    agi::disableCoreDumps();
    // Installed before the application object is made, so messages from its start-up go through
    // the handler too.
    qInstallMessageHandler(dropLibraryMessages);
    QCoreApplication app(argc, argv);
    loadDutchTranslations(app);
    QCoreApplication::setApplicationName(QStringLiteral("artikelgroep-batch"));

    QCommandLineParser parser;
    // The third argument names a value and thereby makes the option take one; options made without
    // it, such as --streng, are plain switches.
    const QCommandLineOption folderOption(QStringLiteral("installatiemap"), QString(), QStringLiteral("MAP"));
    const QCommandLineOption fileOption(QStringLiteral("bestand"), QString(), QStringLiteral("BESTAND"));
    const QCommandLineOption columnOption(QStringLiteral("kolom"), QString(), QStringLiteral("VELD=TEKST"));
    const QCommandLineOption descriptionOption(QStringLiteral("omschrijving-vervangen"));
    const QCommandLineOption codesOption(QStringLiteral("codes-vervangen"));
    const QCommandLineOption reportOption(QStringLiteral("verslag"), QString(), QStringLiteral("BESTAND"));
    const QCommandLineOption strictOption(QStringLiteral("streng"));
    const QCommandLineOption dryRunOption(QStringLiteral("proef"));
    const QCommandLineOption changesOption(QStringLiteral("wijzigingen"), QString(), QStringLiteral("BESTAND"));
    const QCommandLineOption mappingOption(QStringLiteral("koppeling"), QString(), QStringLiteral("BESTAND"));
    const QCommandLineOption titlesOption(QStringLiteral("koppel-op-kolomnamen"));
    const QCommandLineOption connectionTestOption(QStringLiteral("verbinding-testen"));
    const QCommandLineOption commitOption(QStringLiteral("vastleggen"), QString(), QStringLiteral("WIJZE"));
    const QCommandLineOption separatorOption(QStringLiteral("scheidingsteken"), QString(), QStringLiteral("TEKEN"));
    const QCommandLineOption quotesOption(QStringLiteral("aanhalingstekens"));
    const QCommandLineOption decimalOption(QStringLiteral("decimaalteken"), QString(), QStringLiteral("TEKEN"));
    const QCommandLineOption titleLinesOption(QStringLiteral("kopregels"), QString(), QStringLiteral("N"));
    const QCommandLineOption sheetOption(QStringLiteral("werkblad"), QString(), QStringLiteral("NAAM"));
    const QCommandLineOption recogniseOption(QStringLiteral("herkennen"));
    const QCommandLineOption encodingOption(QStringLiteral("tekenset"), QString(), QStringLiteral("NAAM"));
    const QCommandLineOption undoOption(QStringLiteral("terugdraaien"), QString(), QStringLiteral("LIJST"));
    const QCommandLineOption exportOption(QStringLiteral("exporteren"), QString(), QStringLiteral("BESTAND"));
    const QCommandLineOption groupsOption(QStringLiteral("groepen"), QString(), QStringLiteral("VAN-TOT"));
    const QCommandLineOption otherDatabaseOption(QStringLiteral("andere-database"));
    const QCommandLineOption changedListOption(QStringLiteral("gewijzigde-lijst"));
    parser.addOptions({undoOption, otherDatabaseOption, changedListOption, exportOption, groupsOption});
    parser.addOptions({folderOption, fileOption, columnOption, descriptionOption, codesOption, reportOption, strictOption,
                       dryRunOption, changesOption, mappingOption, titlesOption, connectionTestOption, commitOption,
                       separatorOption, quotesOption, decimalOption, titleLinesOption, sheetOption, recogniseOption,
                       encodingOption});
    // Makes -bestand mean the same as --bestand; by default Qt would read it as a row of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption(QStringLiteral("help"));
    const QCommandLineOption versionOption(QStringLiteral("version"));
    parser.addOptions({helpOption, versionOption});
    // parse() only reports what is wrong. process() would print its own text and exit with a code
    // of its own, while a wrong option has to give UsageError here.
    if (!parser.parse(QCoreApplication::arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        // An option without its value is not an unknown name; then the list is empty and the
        // parser's own error text is shown.
        usage(unknown.isEmpty() ? QStringLiteral("Onjuiste opties: %1").arg(parser.errorText())
                                : QStringLiteral("Onbekende optie: --%1").arg(unknown.first()));
    }
    // Help and version are answered before the checks below, so they work without --bestand and
    // without a readable installation.
    if (parser.isSet(helpOption)) {
        print(stdout, helpText());
        return Success;
    }
    if (parser.isSet(versionOption)) {
        print(stdout, versionLine());
        return Success;
    }
    // Stray words are refused rather than ignored: --bestand mijn lijst.csv without quotes would
    // otherwise go on with a file called "mijn".
    if (!parser.positionalArguments().isEmpty())
        usage(QStringLiteral("Onbekend argument: %1").arg(parser.positionalArguments().first()));
    // From here to the --bestand check the options are only compared with each other. Nothing has
    // been read yet, so a wrong combination costs nothing and ends with code 2.
    const bool undo = parser.isSet(undoOption);
    if (undo && parser.isSet(fileOption))
        usage(QStringLiteral("--terugdraaien en --bestand gaan niet samen: een terugdraaiing leest alleen de wijzigingenlijst."));
    if (parser.isSet(otherDatabaseOption) && !undo)
        usage(QStringLiteral("--andere-database hoort bij --terugdraaien."));
    if (parser.isSet(changedListOption) && !undo)
        usage(QStringLiteral("--gewijzigde-lijst hoort bij --terugdraaien."));
    const bool exporting = parser.isSet(exportOption);
    if (exporting && (parser.isSet(fileOption) || undo))
        usage(QStringLiteral("--exporteren gaat niet samen met --bestand of --terugdraaien: een export leest alleen de tabel."));
    if (parser.isSet(groupsOption) && !exporting)
        usage(QStringLiteral("--groepen hoort bij --exporteren."));
    // One of four tasks has to be named: an import, a connection test, an undo or an export.
    if (!parser.isSet(fileOption) && !parser.isSet(connectionTestOption) && !undo && !exporting)
        usage(QStringLiteral("--bestand ontbreekt."));

    Installation installation;
    try {
        // Without --installatiemap the folder is derived from where the program stands, not from
        // the current directory, so a scheduled job finds the same settings wherever it is
        // started.
        installation = readInstallation(parser.isSet(folderOption) ? parser.value(folderOption)
                                                                   : defaultInstallationFolder(QCoreApplication::applicationDirPath()));
    } catch (const Error &e) {
        print(stderr, e.message() + u'\n');
        return UsageError;
    }
    // The flags go over the installation's settings. The code page of the
    // source (--tekenset, or as recognised) is the source's alone: the
    // settings files keep the installation's.
    QByteArray sourceEncoding = installation.sourceEncoding;
    // The parse functions get the flag's name so that their Error can mention it; the catch hands
    // that text to usage(). An option that was not given leaves the installation's value as it is.
    try {
        if (parser.isSet(commitOption))
            installation.groupedCommits = parseCommitMode(parser.value(commitOption), QStringLiteral("--vastleggen"));
        SourceFormat &format = installation.sourceFormat;
        if (parser.isSet(separatorOption))
            format.separator = parseSeparatorChoice(parser.value(separatorOption), QStringLiteral("--scheidingsteken"));
        // This switch can only turn quoted cells on. When the installation already has them on,
        // leaving the option out does not turn them off; --herkennen works the same way.
        if (parser.isSet(quotesOption))
            format.quotedCells = true;
        if (parser.isSet(decimalOption))
            format.decimalComma = parseDecimalComma(parser.value(decimalOption), QStringLiteral("--decimaalteken"));
        if (parser.isSet(titleLinesOption))
            format.titleLines = parseTitleLines(parser.value(titleLinesOption), QStringLiteral("--kopregels"));
        if (parser.isSet(sheetOption))
            installation.sheet = parser.value(sheetOption).trimmed();
        if (parser.isSet(encodingOption)) {
            // Checked here, so that a misspelt name ends with code 2 before the source is opened
            // or the database is reached.
            sourceEncoding = parser.value(encodingOption).trimmed().toLatin1();
            if (!codePageKnown(sourceEncoding))
                throw Error(ErrorKind::InvalidUse, QStringLiteral("Onbekende tekenset in --tekenset: %1").arg(parser.value(encodingOption)));
        }
        if (parser.isSet(recogniseOption))
            installation.recogniseShape = true;
    } catch (const Error &e) {
        usage(e.message());
    }
    // An export leaves main here: the mapping, the stop handler and the report files set up
    // further down belong to the import alone.
    if (exporting) {
        ConnectionSettings settings;
        if (!settle(installation, settings))
            return UsageError;
        return runExportCommand(installation, settings, {parser.value(exportOption), parser.value(groupsOption)});
    }
    if (undo) {
        ConnectionSettings settings;
        if (!settle(installation, settings))
            return UsageError;
        // Options that were not given have an empty value, so an empty path means no report or no
        // change list was asked for. This too returns before the import's own stop handler and
        // files are set up.
        UndoOptions options;
        options.list = parser.value(undoOption);
        options.dryRun = parser.isSet(dryRunOption);
        options.otherDatabase = parser.isSet(otherDatabaseOption);
        options.changedList = parser.isSet(changedListOption);
        options.strict = parser.isSet(strictOption);
        options.reportPath = parser.value(reportOption);
        options.changesPath = parser.value(changesOption);
        return runUndoCommand(installation, settings, options);
    }
    // A workbook: its sheet must be there, and the text file's reading
    // options do not apply to it.
    if (const QString source = parser.value(fileOption); !source.isEmpty() && isWorkbook(sourceKindOf(source))) {
        try {
            // This reader serves only to check the sheet and to name it; it is gone at the end of
            // the block, and the head and the run open the workbook again by its path.
            WorkbookReader reader(installation.sheet);
            reader.open(source);
            // Which of several sheets a scheduled run read is not left to guess.
            if (const QStringList sheets = reader.sheetNames(); sheets.size() > 1)
                print(stderr, QStringLiteral("Werkblad: %1 (van %2 in het werkboek)\n").arg(sheets.value(reader.sheetIndex())).arg(sheets.size()));
        } catch (const Error &e) {
            print(stderr, e.message() + u'\n');
            // InvalidUse becomes code 2, as for a wrong option; any other failure counts as a file
            // that cannot be opened, code 3.
            return e.kind() == ErrorKind::InvalidUse ? UsageError : FileError;
        }
        // Given with a workbook, these three bring only a warning and the import goes on.
        // --kopregels is not among them, because title rows count in a workbook too.
        const std::pair<const QCommandLineOption *, const char *> textOnly[] = {
            {&separatorOption, "--scheidingsteken"}, {&quotesOption, "--aanhalingstekens"}, {&decimalOption, "--decimaalteken"}};
        for (const auto &[option, name] : textOnly) {
            if (parser.isSet(*option))
                print(stderr, QStringLiteral("Let op: %1 geldt niet voor een werkboek.\n").arg(QLatin1String(name)));
        }
        // Replaces the format only after the warnings, which look at the given flags and not at
        // the format.
        installation.sourceFormat = workbookFormat(installation.sourceFormat);
    }
    // A reference and not a copy: the title lines set in installation.sourceFormat further down
    // have to show through it, as the message about recognised title rows and the reading of the
    // head both use format.
    const SourceFormat &format = installation.sourceFormat;
    // The boxes: from a mapping file, then from the title line's names,
    // then single --kolom flags over both.
    std::array<QString, kFieldCount> boxes;
    // The flag and the mapping file can each switch replacing on; neither can switch off what the
    // other asks for.
    bool replaceDescription = parser.isSet(descriptionOption);
    bool replaceCodes = parser.isSet(codesOption);
    if (parser.isSet(mappingOption)) {
        try {
            const Mapping mapping = readMappingFile(parser.value(mappingOption));
            // A field the mapping file does not hold gets an empty box, the same as one left
            // blank.
            for (size_t i = 0; i < boxes.size(); ++i)
                boxes[i] = mapping.boxes[i].value_or(QString());
            replaceDescription = replaceDescription || mapping.replaceDescription;
            replaceCodes = replaceCodes || mapping.replaceCodes;
        } catch (const Error &e) {
            print(stderr, e.message() + u'\n');
            return UsageError;
        }
    }
    // Ctrl-C works from here on: the head of an endless device is read until it.
    onStopRequest(&BatchFrontEnd::requestStop);
    // A text file is opened once: its head decides how it is cut and mapped,
    // and the run reads on from there (a pipe can be read only once).
    HeadLines head;
    // Stays empty for a workbook and after a failed open; only a text file that was opened well is
    // handed on to the run.
    std::unique_ptr<ReadAheadSource> opened;
    QString shapeWarning;
    try {
        const QString source = parser.value(fileOption);
        if (isWorkbook(sourceKindOf(source))) {
            // A workbook's title rows above its names: mapped by names, the
            // names are read from the row that holds them; mapped by numbers,
            // recognition finds the title rows as it does in a text file.
            if (format.titleLines == 0 && !parser.isSet(titleLinesOption)
                && (parser.isSet(titlesOption) || installation.recogniseShape)) {
                // Looked up only when neither the installation nor --kopregels sets a number of
                // title rows, so an explicit choice is not overruled. At most the first 20 rows
                // are taken.
                const QStringList first = workbookHeadLines(source, installation.sheet, kWorkbookHeadLines);
                if (parser.isSet(titlesOption)) {
                    // Names in row 3 give 3 title lines, so the rows above them and the names row
                    // itself are not imported. Names in row 1 leave the count at 0 here; that case
                    // is settled further down, once it is known that at least one name matched a
                    // field.
                    if (const int namesLine = namesLineOf(first); namesLine > 1)
                        installation.sourceFormat.titleLines = namesLine;
                } else {
                    installation.sourceFormat.titleLines = workbookTitleLines(first);
                    // format refers to the value just set, so this prints the recognised number:
                    // "1 kopregel" or, for instance, "3 kopregels".
                    print(stderr, QStringLiteral("Herkend: %1\n")
                                      .arg(format.titleLines == 1 ? QStringLiteral("1 kopregel")
                                                                  : QStringLiteral("%1 kopregels").arg(format.titleLines)));
                }
            }
            // Read after the title rows are settled, because that number decides which line counts
            // as the header.
            head = readHeadLines(source, sourceEncoding, format.titleLines, installation.sheet);
        } else {
            // Records which aspects were given on the command line, so that recognition leaves
            // those alone and fills in the others.
            const ReadingFlags given{parser.isSet(separatorOption), parser.isSet(quotesOption), parser.isSet(decimalOption),
                                     parser.isSet(titleLinesOption), parser.isSet(encodingOption)};
            PreparedText prepared = prepareTextSource(source, sourceEncoding, installation.sourceFormat,
                                                      installation.recogniseShape, given);
            opened = std::move(prepared.source);
            // Reads from the source that is already open. The order matters: preparing the text
            // comes first, since the number of title lines used here may depend on it.
            head = readHead(*opened, format.titleLines);
            if (installation.recogniseShape)
                print(stderr, QStringLiteral("Herkend: %1\n").arg(prepared.shape.description()));
            // Kept beyond this block: it is printed now, goes into the report later and stops the
            // run under --streng.
            shapeWarning = prepared.warning;
            if (!shapeWarning.isEmpty())
                print(stderr, shapeWarning + u'\n');
        }
    } catch (const Error &) {
        // The run itself reports a file that cannot be opened.
        opened.reset();
    }
    // Both keep these values when --koppel-op-kolomnamen is not given.
    qsizetype headerCells = 0;
    bool namesMapped = false;
    if (parser.isSet(titlesOption)) {
        // The header is cut with the quoting and separator settled for the file itself; cut
        // otherwise, the column numbers found here would not be the ones the run counts.
        CellSplitter splitter(format.quotedCells);
        const Cells titles = splitter.split(head.header, separatorFor(format, head.decision));
        headerCells = titles.size();
        const TitleMatch match = matchTitleNames(titles);
        // Columns count from 1 and 0 means that no name matched. Only a match replaces the box, so
        // a field from the mapping file survives when the header does not mention it.
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (match.columns[i] > 0)
                boxes[i] = QString::number(match.columns[i]);
        }
        for (const QString &title : match.ambiguous)
            print(stderr, QStringLiteral("Let op: de kolomnaam '%1' past bij meer dan een veld en wordt niet gebruikt.\n").arg(title));
        // Which fields the names filled, and which names fed none: a header
        // spelt otherwise than expected leaves its field unmapped, not wrong.
        QStringList filled;
        // The catalogue numbers its fields from 1 and the arrays count from 0, hence the number -
        // 1 for every lookup by field.
        for (const CatalogueEntry &entry : Veldcatalogus) {
            if (const int column = match.columns[size_t(entry.number - 1)]; column > 0)
                filled.append(QStringLiteral("%1=%2").arg(fieldName(entry)).arg(column));
        }
        // One matched field is enough to take the first row for names. With none it may well be an
        // ordinary row, and it is then not turned into a title row below.
        namesMapped = !filled.isEmpty();
        print(stderr, QStringLiteral("Gekoppeld op kolomnamen: %1\n")
                          .arg(filled.isEmpty() ? QStringLiteral("geen enkel veld") : filled.join(QStringLiteral(", "))));
        if (!match.unused.isEmpty())
            print(stderr, QStringLiteral("Niet gebruikte kolomnamen: %1\n").arg(match.unused.join(QStringLiteral(", "))));
    }
    for (const QString &assignment : parser.values(columnOption)) {
        // Only the first = splits, so Merk=a=b puts "a=b" in the box of Merk. A missing = gives -1
        // and an empty name gives 0; both leave entry null and end in usage().
        const qsizetype equals = assignment.indexOf(u'=');
        const CatalogueEntry *entry = equals > 0 ? entryNamed(assignment.left(equals)) : nullptr;
        if (!entry)
            usage(QStringLiteral("Onbekend veld in --kolom %1").arg(assignment));
        // Runs after the mapping file and the names, so it wins: with 4 from the file, 6 from the
        // header and --kolom Merk=5, the box holds 5. Merk= without text empties the box, and of
        // two flags for one field the last one counts.
        boxes[size_t(entry->number - 1)] = assignment.mid(equals + 1);
    }
    // The braces set all options to 0, unchecked; the two below become 1 when asked for.
    BatchFrontEnd::Checks checks{};
    checks[size_t(Option::OmschrijvingOverschrijven)] = replaceDescription ? 1 : 0;
    checks[size_t(Option::AldoccodesVervangen)] = replaceCodes ? 1 : 0;

    ConnectionSettings settings;
    if (!settle(installation, settings))
        return UsageError;

    // Placed before the check on mandatory fields, so that testing the connection needs no
    // --bestand and no --kolom.
    if (parser.isSet(connectionTestOption))
        return testConnection(installation, settings);

    const QString path = parser.value(fileOption);
    // The separator is fixed here for the whole run, taken from the format and from what the head
    // of the file showed.
    BatchFrontEnd frontEnd(boxes, checks, path, separatorFor(format, head.decision));
    // The same check as the window's Start button.
    if (!mandatoryFieldsMapped(frontEnd)) {
        // The text is written for a message box with \r\n; on a terminal a plain \n is enough.
        print(stderr, validationMessage().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        return UsageError;
    }
    // An unusable mapping is only reported; unlike a missing mandatory field it does not stop the
    // run.
    for (const UnusableMapping &mapping : unusableMappings(frontEnd))
        print(stderr, unusableMappingWarning(mapping) + u'\n');
    // A pipe or device is not read twice to count its lines.
    if (stderrIsTerminal() && QFileInfo(path).isFile()) {
        try {
            // With quoted cells one record may run over several lines, so records are counted
            // instead of lines. A workbook does not have that setting and is counted by its sheet.
            const bool records = format.quotedCells && !isWorkbook(sourceKindOf(path));
            // When counting fails, the total stays 0 and repaint prints no progress line; the run
            // goes on without it.
            frontEnd.showProgressAgainst(records ? countQuotedRecords(path, sourceEncoding, frontEnd.separator())
                                                 : countSourceLines(path, installation.sheet, nullptr, sourceEncoding));
        } catch (const Error &) {
        }
    }

    // The report: a summary per reason always, every entry in a file when asked for.
    ReportCollector collected(0);
    // Passes each entry on to every sink added to it: the collector for the summary at the end
    // and, when asked for, the file. It is given only their addresses, so both have to live as
    // long as it is used.
    ReportFanOut report;
    report.addSink(&collected);
    RunOutputs outputs;
    // The files are opened before the database is touched, so a path that cannot be written ends
    // with code 2 and no row has been stored.
    try {
        if (parser.isSet(reportOption))
            outputs.openReport(parser.value(reportOption));
        // The list records what kind of run made it and the source it read. A regular file is
        // noted with its absolute path, which still holds from another directory; a pipe or device
        // keeps the name it was given.
        if (parser.isSet(changesOption))
            outputs.openChanges(parser.value(changesOption),
                                changeRunOf(parser.isSet(dryRunOption) ? ChangeRunKind::DryImport : ChangeRunKind::Import,
                                            QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath() : path, settings),
                                !parser.isSet(dryRunOption));
    } catch (const Error &e) {
        print(stderr, e.message() + u'\n');
        return UsageError;
    }
    // Null unless --verslag was given, in which case only the collector receives the entries.
    if (ReportSink *file = outputs.reportSink())
        report.addSink(file);
    if (!shapeWarning.isEmpty()) {
        ReportEntry entry;
        entry.field = QStringLiteral("Regel");
        entry.reason = Reason::ShapeDiffers;
        // Keeps the middle of the warning: "Let op: X; gebruik Y" becomes "X". This leans on the
        // fixed wording of the text, so a change in how the warning begins or goes on has to be
        // made here too.
        entry.detail = shapeWarning.section(QStringLiteral("; gebruik"), 0, 0).mid(QStringLiteral("Let op: ").size());
        report.add(entry);
        // For scheduled jobs: a file read in another shape than it has is
        // stopped before anything is stored.
        if (parser.isSet(strictOption)) {
            // finish() still puts the report in place, with the entry just added, so the job
            // leaves behind why it stopped. The store has not been made yet at this point.
            if (const QString failed = outputs.finish(); !failed.isEmpty())
                print(stderr, failed + u'\n');
            print(stderr, QStringLiteral("Er is niets opgeslagen (--streng).\n"));
            return Skipped;
        }
    }

    Store store(installation, settings);
    RunCounters counters;
    // The counters are read again after the run, so the import has to count in this very object
    // and not in a copy.
    ImportContext context{frontEnd, store, settings, counters, sourceEncoding};
    context.report = &report;
    context.changes = outputs.changeSink();
    context.journal = outputs.changeJournal();
    // Called with the counters at each commit. What outputs keeps of them is what ForcedEnd
    // prints, so the numbers then match what the database holds and not lines that were still
    // open.
    context.committed = [&outputs](const RunCounters &kept) { return outputs.committed(kept); };
    // --proef and the chosen way of committing come together in one mode; the closing message
    // looks at that mode again.
    context.commitMode = commitModeFor(parser.isSet(dryRunOption), installation.groupedCommits);
    context.format = format;
    context.sheet = installation.sheet;
    // Hands over the source that has already been read for its head, so a pipe goes on where it
    // was and is not opened again. opened is empty afterwards.
    context.source = std::move(opened);
    // Only without title lines: otherwise the header has already been set apart as one of those
    // lines.
    if (parser.isSet(titlesOption) && format.titleLines == 0)
        context.headerCells = headerCells;
    // A workbook mapped by the names in its first row: that row holds the
    // names, not a group, and is read as a title row (counted in Voortgang,
    // neither imported nor skipped), so a clean sheet passes --streng.
    if (parser.isSet(titlesOption) && format.titleLines == 0 && namesMapped && isWorkbook(sourceKindOf(path)))
        context.format.titleLines = 1;
    // Left empty for a store other than ODBC. ForcedEnd then works with a limit of 0 and reacts
    // only to a second Ctrl-C, not to a slow statement.
    std::optional<int> statementLimit;
    warnOfDriverLogging(installation);
    if (installation.storeKind == StoreKind::Odbc) {
        // A login to an unknown host can take many seconds: say what is going on.
        if (stderrIsTerminal())
            print(stderr, QStringLiteral("Verbinden met %1…\n").arg(settings.Servernaam));
        // A wait of 60 seconds makes ForcedEnd step in after 65000 ms, as it adds its own 5
        // seconds.
        statementLimit = installation.waitSeconds;
    }
    // From here on a second Ctrl-C goes through this object's thread instead of ending the process
    // from the handler. It is made after outputs, which it refers to, so it is also destroyed
    // before it, and its destructor joins the thread on every way out of main.
    ForcedEnd forcedEnd(outputs, statementLimit, settings.Servernaam + u'\\' + settings.Databasenaam, printCounters);
    const RunOutcome outcome = ImporteerBestand(context);
    // Joins the watching thread before main touches the outputs again; otherwise both could be
    // closing the report files at the same moment.
    forcedEnd.stop();
    // Ends the progress line with a newline, so the messages that follow do not land behind it.
    frontEnd.endProgress();

    // The files are put in place last; one that cannot be written is no success.
    bool filesFailed = false;
    // Prints the reasons for skips and for warnings apart, and closes the files last. A failure to
    // write them sets filesFailed, and its text is printed only when the run's own message does
    // not already contain it.
    auto summarize = [&] {
        if (const QString failures = collected.summary(false); !failures.isEmpty())
            print(stderr, QStringLiteral("Overgeslagen per reden: %1\n").arg(failures));
        if (const QString warnings = collected.summary(true); !warnings.isEmpty())
            print(stderr, QStringLiteral("Waarschuwingen per reden: %1\n").arg(warnings));
        if (const QString failed = outputs.finish(); !failed.isEmpty()) {
            filesFailed = true;
            if (!outcome.message.contains(failed))
                print(stderr, failed + u'\n');
        }
    };
    // Every ending but Completed returns from inside the switch, so the code after it deals only
    // with a run that came to its end, a stopped one included.
    switch (outcome.end) {
    case RunEnd::FileNotOpened:
    case RunEnd::ListRefused: // (an undo's)
        print(stderr, outcome.message + u'\n');
        // No counters or summary in this case, as no line was imported. The outputs are still
        // finished, and the code stays 3.
        outputs.finish();
        return FileError;
    // The counters come first, so it can be seen how far the run came before the database failed.
    // The code stays 4, also when the report cannot be written.
    case RunEnd::DatabaseUnreachable:
        printCounters(counters);
        print(stderr, outcome.message + u'\n');
        summarize();
        return DatabaseError;
    // The file did open but could not be read to its end. Lines handled before that count, hence
    // the counters and the summary, which an unopened file does not get.
    case RunEnd::ReadFailed:
        printCounters(counters);
        print(stderr, outcome.message + u'\n');
        summarize();
        return FileError;
    case RunEnd::Completed:
        break;
    }
    printCounters(counters);
    summarize();
    // Tested before the stop and --streng: a run that was interrupted and also could not write its
    // report gives 4, not 130.
    if (filesFailed)
        return DatabaseError;
    // A Ctrl-C that ended the reading of a line without end ended the run too.
    frontEnd.processEvents();
    // Comes before the --streng test, so an interrupted run gives 130 even when it skipped lines
    // as well.
    if (frontEnd.stopRequested() == kStopAsked) {
        print(stdout, QStringLiteral("Onderbroken!\n"));
        return Interrupted;
    }
    // Printed before the --streng test, so a run that ends with code 1 because of skipped lines
    // still says on stdout that it is done.
    print(stdout, context.commitMode == CommitMode::DryRun ? dryRunDoneText(outcome) + u'\n' : QStringLiteral("Gereed!\n"));
    // For scheduled jobs: a run that skipped anything is no success.
    if (parser.isSet(strictOption) && counters.skipped > 0)
        return Skipped;
    // Without --streng this is also reached when lines were skipped; then only the counters, the
    // summary and the report tell of them.
    return Success;
}
