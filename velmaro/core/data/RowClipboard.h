#pragma once
// The program's copy of grid rows between windows: the form and grid the rows came from and
// their ids, in one file in the settings folder that each copy replaces whole. A window
// pastes only rows copied from the same form and grid.
#include <QList>
#include <QString>

#include <optional>

struct RowClipboardContent
{
    QString FormName;
    QString GridName;
    QList<int> Ids;
};

class RowClipboard
{
public:
    // the file in folder (the settings folder of the paths when empty)
    explicit RowClipboard(QString folder = {});

    const QString& path() const { return path_; }
    // replaces the copy; false when the file cannot be written (the old copy then stays)
    bool copy(const RowClipboardContent& content) const;
    // the copy; nothing when there is none or it cannot be read
    std::optional<RowClipboardContent> read() const;
    // the ids of the copy when it came from form and grid; nothing otherwise
    std::optional<QList<int>> idsFor(const QString& formName, const QString& gridName) const;

private:
    QString path_;
};
