/*
 * Stands in for the main window that list frames talk to, and reads grids back for a test to
 * check. Frames fill the public record lists, and fireEvent plays an event back through the newest
 * published list, so a frame must have registered the name and published first. The free functions
 * see a grid as the view presents it.
 */
#include "platform/ui/testing/FakeFrameHost.h"

#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/GridSnapshot.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/grid/LayoutStore.h"

#include <QVBoxLayout>

namespace ui::test {

FakeFrameHost::FakeFrameHost(const QString& settingsFolder)
    : folder_(settingsFolder)
{
    panel_.setObjectName(QStringLiteral("PanelMain"));
    new QVBoxLayout(&panel_);
    panel_.resize(800, 500);
}

void FakeFrameHost::storeGridView(GridView& view, const QString& iniFile)
{
    StoreOptions o;
    o.gridModeReset = view.gridMode();
    LayoutStore::store(view, iniFile, o);
}

void FakeFrameHost::fireEvent(const QString& name)
{
    // An unregistered name does nothing; otherwise the last published list alone is refreshed,
    // even when earlier ones are still recorded.
    if (!events.contains(name) || published.empty())
        return;
    if (DataSource* ds = published.back().dataSet; ds && ds->source())
        ds->source()->refresh();
}

int rowCount(GridView* view)
{
    return view ? view->viewRowCount() : 0;
}

QString cell(GridView* view, int row, const QString& field)
{
    return view ? view->cellText(row, field) : QString();
}

bool focusRowWhere(GridView* view, const QString& field, const QString& text)
{
    if (!view)
        return false;
    // The whole cell text must be equal, including case, so "Ann" does not find "Anna".
    for (int r = 0; r < view->viewRowCount(); ++r)
        if (view->cellText(r, field) == text)
            return view->focusRow(r);
    ADD_FAILURE() << "no row with " << field.toStdString() << " = " << text.toStdString();
    return false;
}

QStringList groupTexts(GridView& view)
{
    QStringList out;
    for (const auto& r : snapshot(view, { false, true }).rows)
        if (r.kind == GridSnapshot::Row::Group)
            out << r.groupText;
    return out;
}

QString footerText(GridView* view, const QString& field)
{
    return view ? view->footerText(field) : QString();
}

} // namespace ui::test
