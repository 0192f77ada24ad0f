#pragma once
// The grid: one or more views (one shown at a time, e.g. main and client view) and the
// footer bar with the shown view's summaries.
#include "platform/ui/grid/GridView.h"

#include <QWidget>

class QStackedWidget;

namespace ui {

class GroupByBox;

// the summaries of a view, each under its column
class FooterBar : public QWidget
{
    Q_OBJECT
public:
    explicit FooterBar(QWidget* parent = nullptr);
    void setView(GridView* view);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    GridView* view_ = nullptr;
};

class DataGrid : public QWidget
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    // a new view named name (its layout section), owned by the grid
    GridView* addView(const QString& name);
    void setActiveView(GridView* view);
    GridView* activeView() const { return active_; }
    const std::vector<GridView*>& views() const { return views_; }
    FooterBar* footerBar() const { return footer_; }
    GroupByBox* groupByBox() const { return groupBox_; }
    // the group-by box above the views ("Gruppierungsbereich anzeigen")
    void setGroupByBoxVisible(bool on);
    bool groupByBoxVisible() const;
    // shows or hides the footer bar as the active view wants it
    void updateFooter();

private:
    GroupByBox* groupBox_;
    QStackedWidget* stack_;
    FooterBar* footer_;
    std::vector<GridView*> views_;
    GridView* active_ = nullptr;
};

} // namespace ui
