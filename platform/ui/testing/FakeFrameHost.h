#pragma once
// A main window for list frames in tests: records what frames publish, title and events,
// with switches and settings folder a test sets.
#include "platform/ui/lists/FrameHost.h"

#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace ui::test {

class FakeFrameHost : public FrameHost
{
public:
    explicit FakeFrameHost(const QString& settingsFolder);
    QWidget* mainPanel() override { return &panel_; }
    void publish(const PublishedList& list) override { published.push_back(list); }
    void setTitle(const QString& t) override { titles << t; }
    GridSwitches gridSwitches() const override { return switches; }
    bool archiveMode() const override { return archive; }
    int optimizeRecordCount() const override { return optimize; }
    void refreshEvents() override { }
    void registerEvent(const QString& name) override { events << name; }
    void storeGridView(GridView& view, const QString& iniFile) override;
    QString settingsFolder() const override { return folder_; }
    void brand(QWidget*, bool active) override { branded << active; }

    // a registered database event arrives: the published data set is refreshed
    void fireEvent(const QString& name);
    QString title() const { return titles.isEmpty() ? QString() : titles.last(); }

    std::vector<PublishedList> published;
    QStringList titles, events;
    QList<bool> branded;
    GridSwitches switches;
    bool archive = false;
    int optimize = 0;

private:
    QWidget panel_;
    QString folder_;
};

// grid contents in view order
int rowCount(GridView* view);
QString cell(GridView* view, int row, const QString& field);
// focuses the first row whose field shows text; false when there is none
bool focusRowWhere(GridView* view, const QString& field, const QString& text);
QStringList groupTexts(GridView& view);
QString footerText(GridView* view, const QString& field);

} // namespace ui::test
