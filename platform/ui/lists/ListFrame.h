#pragma once
// The base of the main window's list frames (customers, articles, documents ...): the
// steps every list runs through (create once, settings and layouts, grid mode, host
// switches, publish, database event, show and hide), its title with the number of
// entries, keeping the position across refreshes, and work on several selected rows.
#include "platform/ui/core/Frame.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/lists/FrameHost.h"

#include <QPointer>
#include <QVariant>

#include <functional>
#include <initializer_list>

class QAbstractButton;
class QAction;
class QBoxLayout;
class QEvent;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;

namespace ui {

class ActionList;

// the details below a list: a splitter the details take 40 % of when shown
class DetailsArea : public QObject
{
    Q_OBJECT
    // kept with the frame's settings ("DetailsArea.shown")
    Q_PROPERTY(bool shown READ shown WRITE setShown)
public:
    static constexpr double kShare = 0.4;
    static constexpr int kHandleWidth = 4;

    DetailsArea(QWidget* list, QWidget* details, QWidget* parent);
    QSplitter* splitter() const { return splitter_; }
    QWidget* details() const { return details_; }
    void setButton(QAbstractButton* b); // a checkable button that follows the state
    void toggle();
    void setShown(bool on);
    bool shown() const;

private:
    QSplitter* splitter_;
    QWidget* details_;
    QPointer<QAbstractButton> button_;
};

class ListFrame : public Frame
{
    Q_OBJECT
public:
    // name is the frame's short name ("Kunden": Frame Kunden, settings FrameKunden.INI)
    ListFrame(FrameHost* host, const QString& name, QWidget* parent = nullptr);
    ~ListFrame() override;

    FrameHost* host() const { return host_; }
    const QString& name() const { return name_; }
    // the title's caption where it differs from the name of the settings files
    void setCaption(const QString& caption) { caption_ = caption; }
    const QString& caption() const { return caption_.isEmpty() ? name_ : caption_; }
    // client mode: embedded in another form, never publishes
    void setEmbedded(bool on) { embedded_ = on; }
    bool embedded() const { return embedded_; }

    // the list the frame shows (its grid, the view shown, the data source)
    void setList(DataGrid* grid, GridView* view, DataSource* source);
    DataGrid* grid() const { return grid_; }
    GridView* view() const { return view_; }
    DataSource* dataSource() const { return source_; }
    ActionList& frameActions() { return *actions_; }
    // the commands most lists have, by their component names (nullptr where a list has none):
    // new, edit, delete, the menu of further functions, show all rows again
    QAction* ActionNeu = nullptr;
    QAction* ActionBearbeiten = nullptr;
    QAction* ActionLoeschen = nullptr;
    QAction* ActionWeitereFunktionen = nullptr;
    QAction* ActionAlleAnzeigen = nullptr;

    // ---- the steps
    // builds the frame on first use (createFrame); false when it was built before
    bool createOnce(QWidget* panel);
    QString settingsFile() const; // <settings>/Frame<Name>.INI
    // a property of a named child (or of the frame itself, empty name) kept in the settings
    // file, in the section of the frame's name ("CheckBoxNurOffene.checked")
    void declareSetting(const QString& objectName, const char* property);
    void restoreSettings(); // reads the declared settings present in the file
    bool storeSettings() const; // false when the file cannot be written
    QString layoutFile() const; // <settings>/GridFrame<Name>.INI
    void restoreLayouts();
    void storeLayouts(); // through the host (grid-mode views keep only tag-1 sorting)
    // grid mode when the host optimises and the list is larger than its count
    void applyGridMode(GridView& view);
    void applyHostSwitches(GridView& view);
    void publish();
    void registerEvent(const QString& name);
    void showInPanel(QWidget* panel);
    void hideFromPanel(); // suspends the frame's actions

    // ---- title and position
    QString titleText(const QString& caption) const; // "Kunden (12 Einträge)"
    void updateTitle();
    // re-reads the list keeping focused row, selection and scroll position
    void refreshKeepingPosition();
    void refreshAndLocate(const QVariant& id);
    // the list's source filtered by filter (empty: all rows), the first row focused, the title
    // with the new count
    void filterList(const QString& filter);
    // after a delete: the row after the deleted one, else the one before
    void focusAfterDelete(const QVariant& nextKey);
    // before a delete: the key of the row after the focused one, of the one before when it is
    // the last; null without a focused row or a neighbour
    QVariant neighbourKey() const;
    // The line above the list, added to layout: the bold caption "Name (n Einträge)", kept up
    // to date when source is read (by update instead where given), and on the right the
    // hidden button "Alle anzeigen" (in showAll), then the widgets of right. Returns the caption.
    QLabel* addTitleBar(QBoxLayout* layout, DataSource* source, QPushButton*& showAll,
        const std::function<void()>& update = {}, std::initializer_list<QWidget*> right = {});
    // runs fn each time source is read (opened or refreshed), while context lives
    static void whenRead(DataSource* source, QObject* context, const std::function<void()>& fn);
    // the list above its details (shown and hidden by button where given), stretching in layout
    DetailsArea* addDetailsArea(QBoxLayout* layout, QWidget* list, QWidget* details, QAbstractButton* button);
    // the context menu "PopupMenuGrid" of view with actions, opened where the view is clicked
    QMenu* addGridMenu(GridView* view, const QList<QAction*>& actions);
    // "Alle drucken..." from two selected rows on, else single
    QString selectionCaption(const QString& single, const QString& all) const;
    // runs fn per id under a progress window that is closed also when fn throws;
    // returns how many ids were done
    int batch(const QVariantList& ids, const QString& text, const std::function<void(const QVariant&)>& fn);

    // the keys of a list without modifiers: Delete runs loeschen, Enter bearbeiten, Insert
    // neu (each when enabled); true when the key was one of them
    static bool listKey(QEvent* e, QAction* loeschen, QAction* bearbeiten, QAction* neu);
    // Return or Enter in the search field runs search; true when it did
    static bool searchKey(QObject* o, QEvent* e, QObject* searchField, const std::function<void()>& search);

    // moves of the data set while locked do not reach AfterScroll (no detail reloads)
    bool scrollLocked() const { return scrollLock_ > 0; }
    void lockScroll() { ++scrollLock_; }
    void unlockScroll() { --scrollLock_; }

protected:
    virtual void createFrame() { } // builds the components (called once)
    virtual void AfterScroll() { } // the list's current row changed (not while locked)

private:
    FrameHost* host_;
    QString name_;
    QString caption_;
    bool embedded_ = false;
    bool created_ = false;
    int scrollLock_ = 0;
    QPointer<DataGrid> grid_;
    QPointer<GridView> view_;
    QPointer<DataSource> source_;
    ActionList* actions_;
    QList<QPair<QString, QByteArray>> settings_;
    QMetaObject::Connection scrollConn_;
};

// RAII: a refresh, filter or locate without detail reloads
class ScrollLock
{
public:
    explicit ScrollLock(ListFrame& f)
        : f_(f)
    {
        f_.lockScroll();
    }
    ~ScrollLock() { f_.unlockScroll(); }
    ScrollLock(const ScrollLock&) = delete;
    ScrollLock& operator=(const ScrollLock&) = delete;

private:
    ListFrame& f_;
};

} // namespace ui
