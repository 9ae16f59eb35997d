#pragma once

#include "import/field_catalogue.h"
#include "import/front_end.h"

#include <QHash>
#include <QString>

#include <functional>

// A front end without a window: the mapping, the options and the path are
// set by the test, captions are recorded, and a "Stop click" can be planned
// for the moment the run lets its front end handle events.
class FakeFrontEnd : public agi::FrontEnd {
public:
    // Maps catalogue entry n to the text of its box.
    void map(int entry, const QString &text) { boxes[agi::catalogueEntry(entry).boxName()] = text; }

    QString mappingText(const agi::CatalogueEntry &entry) const override { return boxes.value(entry.boxName()); }
    int checkBoxValue(agi::Option option) const override { return checks.value(option); }
    QString sourcePath() const override { return path; }
    QString separator() const override { return separatorText; }
    // Asked once before each line is read (and at the end).
    std::int16_t stopRequested() const override
    {
        if (onStopAsked)
            onStopAsked();
        return stop;
    }
    void setCaption(agi::Counter counter, const QString &text) override
    {
        captions[counter] = text;
        ++captionWrites;
    }
    void processEvents() override
    {
        ++eventRounds;
        if (onEvents)
            onEvents();
    }
    void repaint() override { ++repaints; }

    QHash<QString, QString> boxes;
    QHash<agi::Option, int> checks;
    QString path;
    QString separatorText = QStringLiteral(";");
    std::int16_t stop = 0;
    QHash<agi::Counter, QString> captions;
    int captionWrites = 0;
    int eventRounds = 0;
    int repaints = 0;
    std::function<void()> onEvents;
    std::function<void()> onStopAsked;
};
