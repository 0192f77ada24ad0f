#pragma once
// The main window as a list frame sees it: the panel frames are shown in, the published
// list (for the window's print, export and search commands), the title, the grid switches
// of the view menu, settings folder and database events.
#include <QString>

class QWidget;

namespace ui {

class DataGrid;
class DataSource;
class GridView;

struct GridSwitches
{
    bool groupBox = false;
    bool autoWidth = false;
    bool filterRow = false;
    bool footer = false;
};

struct PublishedList
{
    DataGrid* grid = nullptr;
    GridView* view = nullptr;
    DataSource* dataSet = nullptr;
    QString title;
};

class FrameHost
{
public:
    virtual ~FrameHost() = default;
    virtual QWidget* mainPanel() = 0;
    virtual void publish(const PublishedList& list) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual GridSwitches gridSwitches() const = 0;
    virtual bool archiveMode() const = 0;
    // lists with more rows than this run in grid mode (0: never)
    virtual int optimizeRecordCount() const = 0;
    virtual void refreshEvents() = 0; // registers the events frames asked for
    virtual void registerEvent(const QString& name) = 0;
    virtual void storeGridView(GridView& view, const QString& iniFile) = 0;
    virtual QString settingsFolder() const = 0;
    virtual void brand(QWidget* widget, bool active) = 0;
};

} // namespace ui
