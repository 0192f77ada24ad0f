#pragma once
// Small typed lists of the document, the main frame and the operation models: their
// dialogs, panes, tabs and known image files.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

namespace gui {

struct _DIALOG_PROPERTIES
{
    uint32_t key = 0;
    std::unique_ptr<QWidget> dialog; // owned
};

class CDialogList : public std::vector<std::unique_ptr<_DIALOG_PROPERTIES>>
{
public:
    // destroys every dialog and empties the list
    void DeleteAll();
};

struct _PANE_PROPERTIES
{
    uint32_t id = 0;
    QString text;
};

struct _TAB_PROPERTIES
{
    uint32_t id = 0; // the command id of the tab
    QString text;
};

class CPaneList : public std::vector<std::unique_ptr<_PANE_PROPERTIES>>
{
public:
    void DeleteAll() { clear(); }
};

class CTabList : public std::vector<std::unique_ptr<_TAB_PROPERTIES>>
{
public:
    // the first record with that id, or null
    _TAB_PROPERTIES* Find(uint32_t id) const;
    void DeleteAll() { clear(); }
};

// an image file and when it was last used: 14 digits "YYYYMMDDhhmmss", or empty
struct _IMGFILE_PROPERTIES
{
    QString path;
    QString date;
};

class CImageFileList : public std::vector<std::unique_ptr<_IMGFILE_PROPERTIES>>
{
public:
    // removes every record of the same path (exact comparison), appends, then sorts
    void AddOrReplace(std::unique_ptr<_IMGFILE_PROPERTIES> record);
    // newest first: the 8 date digits as a number, then the 6 time digits; an empty stamp
    // is older than every other
    void Sort();
    void DeleteAll() { clear(); }
};

} // namespace gui
