#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// artikelgroep-batch run as a process on an installation folder.
struct BatchResult {
    int exitCode = -1;
    QString out;
    QString err;
    // The number after "Label: " on the output line that starts with the label.
    int counter(const QString &label) const
    {
        for (const QString &line : out.split(u'\n')) {
            if (line.startsWith(label + QStringLiteral(": ")))
                return line.section(u' ', 1).toInt();
        }
        return -1;
    }
};

inline QStringList groupAndDescription()
{
    return {QStringLiteral("--kolom"), QStringLiteral("Artikelgroep=1"), QStringLiteral("--kolom"), QStringLiteral("Omschrijving=2")};
}

// Starts the batch command; the caller waits for it.
inline void startBatch(QProcess &process, const QString &folder, const QString &file, const QStringList &more = groupAndDescription())
{
    process.start(QStringLiteral(AGI_BATCH_PATH),
                  QStringList{QStringLiteral("--installatiemap"), folder, QStringLiteral("--bestand"), file} + more);
}

inline BatchResult finishBatch(QProcess &process)
{
    // One that already ended (its end seen by an event loop) is finished too.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(300000))
        qFatal("the batch command did not finish");
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

inline BatchResult runBatch(const QString &folder, const QString &file, const QStringList &more = groupAndDescription())
{
    QProcess process;
    startBatch(process, folder, file, more);
    return finishBatch(process);
}

// The batch command with the installation folder and the arguments given (an undo: no source file).
inline BatchResult runBatchWith(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(AGI_BATCH_PATH), QStringList{QStringLiteral("--installatiemap"), folder} + arguments);
    return finishBatch(process);
}
