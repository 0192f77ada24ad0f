#pragma once
// The navigation of a main window, in two forms:
// - SideBar: groups (collapsible sections) of buttons for actions; in the Outlook style one
//   group is open at a time, in the explorer style any number; large or small symbols.
// - NavigationBar: pages of buttons for actions, one shown at a time, with a caption bar
//   that repeats the page's caption and a button per page at the bottom.
// The buttons follow their action's caption, symbol, state and tick and trigger it when
// clicked. Neither bar scrolls by the mouse wheel.
#include "platform/ui/widgets/GradientPanel.h"

#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QAction;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace ui {

class CollapsibleSection;

// a button of a side or navigation bar for one action; `caption` replaces the action's own
class SideBarButton : public QToolButton
{
    Q_OBJECT
public:
    SideBarButton(QAction* action, const QString& caption, QWidget* parent = nullptr);
    QAction* action() const { return action_; }
    void sync();
    // as narrow as the caption on two lines allows
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // the caption on one line, or on two when one line is wider than the button
    void beschriften();
    // the caption broken at the space or hyphen that halves it best (one line without one)
    QString zweiZeilig() const;
    // what the button needs beside its text
    int rand() const;

    QPointer<QAction> action_;
    QString caption_;
    QString text_; // the caption as one line
};

// colours of a side bar (invalid colours keep the platform's)
struct SideBarLook
{
    QColor background;
    QPixmap backgroundPicture;
    bool greyScale = false; // the background picture in grey
    QColor headerStart, headerEnd, headerFont;
    bool headerBold = true;
    QColor buttonHot, buttonPressed, buttonFont;
};

class SideBar : public QWidget
{
    Q_OBJECT
public:
    explicit SideBar(QWidget* parent = nullptr);

    // a group named `name` (its object name) with its header caption
    CollapsibleSection* addGroup(const QString& name, const QString& caption);
    CollapsibleSection* group(const QString& name) const;
    const QList<CollapsibleSection*>& groups() const { return groups_; }
    // wide enough for every group's header and every shown item's caption (on two lines),
    // also in the groups that are closed
    QSize minimumSizeHint() const override;
    SideBarButton* addItem(const QString& groupName, QAction* action, const QString& caption = {});

    // opens the group (in the Outlook style it closes the others); an unknown name does nothing
    void openGroup(const QString& name);
    // the first open group's name, empty when none is open
    QString openGroupName() const;

    void setExplorerStyle(bool on);
    bool explorerStyle() const { return explorer_; }
    void setLargeSymbols(bool on);
    bool largeSymbols() const { return large_; }

    void setLook(const SideBarLook& look);
    const SideBarLook& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void sectionToggled(CollapsibleSection* s, bool open);
    void styleButton(SideBarButton* b) const;
    QVBoxLayout* column_;
    QList<CollapsibleSection*> groups_;
    QList<SideBarButton*> buttons_;
    bool explorer_ = false;
    bool large_ = true;
    bool opening_ = false;
    SideBarLook look_;
    QPixmap shownPicture_;
};

// the caption bar of a navigation bar: the active page's caption on a gradient
class NavBarCaption : public GradientPanel
{
    Q_OBJECT
public:
    explicit NavBarCaption(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    void setFontColor(const QColor& c);
    QColor fontColor() const;

private:
    QLabel* label_;
};

class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kButtonHeight = 32;

    explicit NavigationBar(QWidget* parent = nullptr);

    // a page named `name` (its object name) with its caption; returns the page
    QWidget* addPage(const QString& name, const QString& caption);
    SideBarButton* addButton(const QString& pageName, QAction* action, const QString& caption = {});
    // an unknown name does nothing
    void setActivePage(const QString& name);
    QString activePageName() const;
    QWidget* page(const QString& name) const;
    NavBarCaption* captionBar() const { return caption_; }

protected:
    void wheelEvent(QWheelEvent* e) override;

private:
    NavBarCaption* caption_;
    QStackedWidget* stack_;
    QVBoxLayout* selectors_;
    QList<QToolButton*> selectorButtons_;
    QStringList captions_;
};

} // namespace ui
