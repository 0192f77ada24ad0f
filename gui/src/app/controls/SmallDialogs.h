#pragma once
// Small dialogs that get one answer: a list of file masks, a comment, a folder, and the
// tabbed window around details pages.
#include "gui/src/app/controls/ColoredDialog.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace gui {

class CDevice;
class CDeviceList;

inline constexpr int kFolderStatusLength = 35;

// The mask list editor: masks typed or picked from the folder tree are added to the list
// (each text once); OK hands the list back in its order.
class CDlgFilter : public CColoredDialog
{
    Q_OBJECT

public:
    CDlgFilter(uint32_t promptId, QStringList* masks, uint32_t titleId, uint32_t helpContext, QWidget* parent = nullptr,
        const QString& treeRoot = QStringLiteral("/"));

    QLineEdit* maskEdit() const { return edit_; }
    QListWidget* list() const { return list_; }
    QTreeWidget* tree() const { return tree_; }
    QPushButton* button(int id) const;
    int addedCount() const { return addedCount_; }
    bool modified() const { return modified_; }

    // the typed mask into the list (nothing when it is listed already)
    void AddMask();
    void accept() override;

private:
    void UpdateButtons();
    void Expand(QTreeWidgetItem* item);
    QString ItemPath(QTreeWidgetItem* item) const;

    QStringList* masks_;
    QStringList start_;
    QString treeRoot_;
    int addedCount_ = 0;
    bool modified_ = false;
    QLineEdit* edit_;
    QListWidget* list_;
    QTreeWidget* tree_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* removeAll_;
    QPushButton* reset_;
};

// The comment of a new image; button 1028 empties it.
class CDlgComment : public CColoredDialog
{
    Q_OBJECT

public:
    explicit CDlgComment(const QString& comment, QWidget* parent = nullptr);
    QString comment() const { return comment_; }
    QPlainTextEdit* edit() const { return edit_; }
    void accept() override;

private:
    QString comment_;
    QPlainTextEdit* edit_;
};

// A tabbed window around several details pages; the first page shows at first.
class CDlgDetails : public CColoredDialog
{
    Q_OBJECT

public:
    struct Page
    {
        QString title;
        // makes the page window (null: the start fails)
        std::function<QWidget*(QWidget* parent)> create;
        QWidget* window = nullptr;
    };

    CDlgDetails(std::vector<Page> pages, const QString& title, uint32_t helpContext, QWidget* parent = nullptr);

    // creates the pages and their tabs; false when a page cannot be made
    bool OnInitDialog();
    void ShowPage(int index);
    int currentPage() const { return current_; }
    const std::vector<Page>& pages() const { return pages_; }
    QTabBar* tabs() const;

private:
    std::vector<Page> pages_;
    int current_ = 0;
    class CTabCtrlEx* tabs_;
    QWidget* area_;
};

// The volume chooser: the lettered volumes of the machine (CD/DVD drives left out) with
// name, file system, capacity and used space of the selected one.
class CDlgBrowseDevices : public CColoredDialog
{
    Q_OBJECT

public:
    explicit CDlgBrowseDevices(const CDeviceList* devices, QWidget* parent = nullptr);
    CDevice* GetSelectedDevice() const { return selected_; }
    QTreeWidget* tree() const { return tree_; }
    QPushButton* okButton() const { return ok_; }
    // the four values of the pane: name, file system, capacity and used space in MiB
    QStringList paneValues() const;

private:
    void OnSelection();

    CDevice* selected_ = nullptr;
    QTreeWidget* tree_;
    QPushButton* ok_;
    QLabel* values_[4];
};

// A folder chosen in the folder dialog; the selected folder shows as status text.
class CDlgBrowseFolder
{
public:
    explicit CDlgBrowseFolder(const QString& initialFolder = QString(), QWidget* owner = nullptr);
    virtual ~CDlgBrowseFolder() = default;

    // 1 with the folder, else 2
    virtual int DoModal();
    const QString& GetFolder() const { return folder_; }
    // the status text of a folder: more than 35 characters become 35 and "..."
    static QString StatusText(const QString& folder);

private:
    QString initial_;
    QString folder_;
    QWidget* owner_;
};

} // namespace gui
