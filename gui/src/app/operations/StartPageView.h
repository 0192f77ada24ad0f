#pragma once
// The start page: a title band and a list of large entries, one per page of the program
// and two for the mount dialog and the helper program; a click runs the entry's command.
#include "gui/src/app/controls/ColoredDialog.h"
#include "gui/src/app/controls/CustomControls.h"
#include "gui/src/app/operations/OperationView.h"

#include <QFont>

namespace gui {

inline constexpr int kEntryListId = 1013;
inline constexpr uint32_t kStrStartTitle = 344;

class CStartPageMainWnd : public CImageOperationWnd
{
    Q_OBJECT

public:
    CStartPageMainWnd(CGuiDoc* document, QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void DrawBackground(QPainter& p) override;
    CTreeCtrlEx* EntryList() const { return list_; }
    const QString& TitleText() const { return title_; }
    // the entry under a point of the list, or null
    QTreeWidgetItem* EntryAt(const QPoint& listPos) const;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Layout();
    void FitWindowToEntries();
    void OnClick(const QPoint& listPos);
    void OnActivate();

    CGuiDoc* document_;
    CTreeCtrlEx* list_;
    QString title_;
    QFont titleFont_;
    bool fitted_ = false;
};

class CStartPageMainView : public CImageOperationView
{
    Q_OBJECT

public:
    explicit CStartPageMainView(CGuiDoc* document, QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    CStartPageMainWnd* MainWnd() const { return wnd_; }

private:
    CStartPageMainWnd* wnd_;
};

} // namespace gui
