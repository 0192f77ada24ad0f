#pragma once
// What a grid view shows, taken out for printing and export: captions, display texts and
// values in view order, group rows with their counts, group footers and the footer.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace ui {

class GridView;

struct GridSnapshot
{
    struct Column
    {
        QString field;
        QString caption;
        int width = 100;
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    struct Row
    {
        enum Kind { Data, Group, GroupFooter };
        Kind kind = Data;
        int level = 0; // group depth (0 outermost)
        QString groupText; // group rows: "Ort: München (3)"
        QStringList texts; // data rows and group footers: one per column
        QVariantList values;
    };
    QString title;
    std::vector<Column> columns;
    std::vector<Row> rows;
    QStringList footer; // one per column, empty where there is no summary
    bool hasFooter() const;
};

struct SnapshotOptions
{
    bool allRows = true; // leaves grid mode and takes every row (else the fetched ones)
    bool expandGroups = true;
};

// the view's visible columns in visual order and its rows after sorting and filters;
// grouped columns (groupIndex) form group rows and drop out of the columns
GridSnapshot snapshot(GridView& view, SnapshotOptions options = {});

} // namespace ui
