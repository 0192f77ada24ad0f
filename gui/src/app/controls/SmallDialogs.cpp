/*
 * Builds small modal dialogs on CColoredDialog, plus a wrapper around QFileDialog. The
 * constructors lay out the widgets, connect the signals and give the buttons numeric ids, with 1
 * for OK and 2 for Cancel. Edits stay in the widgets until accept() copies them out, so Cancel
 * leaves the caller's list or the stored comment as it was. The details window needs a second
 * step: OnInitDialog() has to run after construction to create its pages. The volume chooser keeps
 * raw pointers into the device list, which must therefore outlive it.
 */
#include "gui/src/app/controls/SmallDialogs.h"

#include "gui/src/app/controls/CustomControls.h"
#include "gui/src/app/resources/DeviceList.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace gui {

namespace {

// What a folder tree item stands for, kept under kKindRole. An item without that data reads as 0,
// the same as KindVolume, because an unset role converts to 0.
enum ItemKind { KindVolume = 0, KindFolder = 1, KindFile = 2, KindPlaceholder = 3 };
constexpr int kKindRole = Qt::UserRole;
// On mask list items: 1 when the mask was not in the list the dialog started with, else 0.
// addedCount_ is the sum of these marks and has to change together with them.
constexpr int kAddedRole = Qt::UserRole + 1;

// The id ends up in the object name, so id 1092 gives "button1092". Auto-default is turned off
// because a QDialog would otherwise let Enter press whichever push button has the focus; this way
// Enter goes to the one button marked with setDefault(true).
QPushButton* MakeButton(const QString& text, int id, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    b->setAutoDefault(false);
    return b;
}

// Gives an unread folder a dummy child so that the tree draws an expand arrow. Expand() recognises
// the dummy by its kind and swaps it for the real entries.
void AddPlaceholder(QTreeWidgetItem* item)
{
    auto* child = new QTreeWidgetItem(item);
    child->setData(0, kKindRole, KindPlaceholder);
}

} // namespace

// masks must not be null and must stay valid until the dialog closes: it is copied into start_
// here and written again in accept(). start_ keeps the original masks for the reset button and for
// telling whether the list has changed.
CDlgFilter::CDlgFilter(uint32_t promptId, QStringList* masks, uint32_t titleId, uint32_t helpContext, QWidget* parent,
    const QString& treeRoot)
    : CColoredDialog(145, Plain, parent)
    , masks_(masks)
    , start_(*masks)
    , treeRoot_(treeRoot)
{
    setObjectName(QStringLiteral("CDlgFilter"));
    SetHelpContext(helpContext);
    setWindowTitle(titleId ? MakeResString(titleId) : QString::fromLatin1(kProductName));
    auto* prompt = new QLabel(promptId ? MakeResString(promptId) : QString(), this);
    prompt->setWordWrap(true);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("mask"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("masks"));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("folders"));
    tree_->setHeaderHidden(true);
    add_ = MakeButton(QStringLiteral("Hinzufügen"), 1092, this);
    remove_ = MakeButton(QStringLiteral("Entfernen"), 1028, this);
    removeAll_ = MakeButton(QStringLiteral("Alle entfernen"), 1093, this);
    reset_ = MakeButton(QStringLiteral("Zurücksetzen"), 1023, this);
    auto* ok = MakeButton(ui::buttonCaption(ui::Ok), 1, this);
    ok->setDefault(true);
    auto* cancel = MakeButton(ui::buttonCaption(ui::Cancel), 2, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    auto* middle = new QHBoxLayout;
    middle->addWidget(tree_, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(edit_);
    auto* editButtons = new QHBoxLayout;
    for (QPushButton* b : { add_, remove_, removeAll_, reset_ })
        editButtons->addWidget(b);
    right->addLayout(editButtons);
    right->addWidget(list_, 1);
    middle->addLayout(right, 1);
    layout->addLayout(middle, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    resize(620, 360);

    for (const QString& mask : start_) {
        auto* item = new QListWidgetItem(mask, list_);
        item->setData(kAddedRole, 0);
    }
    QString computer = QSysInfo::machineHostName();
    // Resource text 200 names the root node when the system reports no host name.
    if (computer.isEmpty())
        computer = MakeResString(200);
    auto* top = new QTreeWidgetItem(tree_, { computer });
    top->setData(0, kKindRole, KindVolume);
    auto* volume = new QTreeWidgetItem(top, { treeRoot_ });
    volume->setData(0, kKindRole, KindVolume);
    AddPlaceholder(volume);
    // The root holds a real child and no placeholder, so opening it before the signal is connected
    // skips nothing that Expand() would have to do.
    top->setExpanded(true);

    connect(tree_, &QTreeWidget::itemExpanded, this, &CDlgFilter::Expand);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The signal also comes with null, when no item is current any more.
        if (!item)
            return;
        // The computer node stands for no path, so the field is emptied, which in turn disables
        // the add button through textChanged.
        if (!item->parent()) {
            edit_->clear();
            return;
        }
        const QString path = ItemPath(item);
        const int kind = item->data(0, kKindRole).toInt();
        edit_->setText(kind == KindFile ? path : QDir(path).filePath(QStringLiteral("*.*")));
    });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Becoming the current item has put the file's path into edit_, which is where AddMask()
        // reads from. Folders are left to the tree's own expanding on double click.
        if (item->data(0, kKindRole).toInt() == KindFile)
            AddMask();
    });
    connect(edit_, &QLineEdit::textChanged, this, &CDlgFilter::UpdateButtons);
    connect(list_, &QListWidget::currentRowChanged, this, &CDlgFilter::UpdateButtons);
    connect(add_, &QPushButton::clicked, this, &CDlgFilter::AddMask);
    connect(remove_, &QPushButton::clicked, this, [this] {
        QListWidgetItem* item = list_->currentItem();
        if (!item)
            return;
        // The mark has to be read before the item is deleted.
        if (item->data(kAddedRole).toInt() == 1)
            --addedCount_;
        delete item;
        UpdateButtons();
    });
    connect(removeAll_, &QPushButton::clicked, this, [this] {
        list_->clear();
        addedCount_ = 0;
        UpdateButtons();
    });
    connect(reset_, &QPushButton::clicked, this, [this] {
        list_->clear();
        for (const QString& mask : start_)
            (new QListWidgetItem(mask, list_))->setData(kAddedRole, 0);
        addedCount_ = 0;
        UpdateButtons();
    });
    connect(ok, &QPushButton::clicked, this, &CDlgFilter::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgFilter::reject);
    // Sets the first button states. The list still equals start_ here, so modified_ stays false.
    UpdateButtons();
}

QPushButton* CDlgFilter::button(int id) const
{
    switch (id) {
    case 1092:
        return add_;
    case 1028:
        return remove_;
    case 1093:
        return removeAll_;
    case 1023:
        return reset_;
    // Other ids give null, including 1 and 2, whose buttons are not kept in members.
    default:
        return nullptr;
    }
}

// Duplicates are compared by exact text with case, so *.txt and *.TXT can both be listed.
void CDlgFilter::AddMask()
{
    const QString mask = edit_->text();
    if (mask.isEmpty() || !list_->findItems(mask, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
        return;
    // A starting mask that was removed and is typed again counts as 0, so the list can go back to
    // unchanged.
    const int added = start_.contains(mask) ? 0 : 1;
    (new QListWidgetItem(mask, list_))->setData(kAddedRole, added);
    addedCount_ += added;
    UpdateButtons();
}

// Has to run after each change of the list or the field, as the button states and modified_ both
// come from here.
void CDlgFilter::UpdateButtons()
{
    add_->setEnabled(!edit_->text().isEmpty());
    remove_->setEnabled(list_->currentItem() != nullptr);
    removeAll_->setEnabled(list_->count() > 0);
    // The count alone is not enough. With 3 starting masks, removing one and adding a new one
    // leaves 3 items, but addedCount_ is 1 and shows the change.
    const bool changed = list_->count() != start_.size() || addedCount_ != 0;
    reset_->setEnabled(changed);
    // Latched: once set it stays true, even after a reset restores the starting masks.
    if (changed)
        modified_ = true;
}

// Walks up to the root and joins the names on the way back down. The computer node is left out
// because it has no parent, so with tree root "/" the items "/", "home", "a" give /home/a. The
// computer node itself gives an empty path.
QString CDlgFilter::ItemPath(QTreeWidgetItem* item) const
{
    QStringList parts;
    for (QTreeWidgetItem* i = item; i && i->parent(); i = i->parent())
        parts.prepend(i->text(0));
    QString path = parts.isEmpty() ? QString() : parts.takeFirst();
    for (const QString& part : parts)
        path = QDir(path).filePath(part);
    return path;
}

// Reads a folder from disk the first time it is opened. Later openings find no placeholder and
// keep the children already there, so changes on disk do not show up in the tree.
void CDlgFilter::Expand(QTreeWidgetItem* item)
{
    if (item->childCount() == 0 || item->child(0)->data(0, kKindRole).toInt() != KindPlaceholder)
        return;
    delete item->takeChild(0);
    const QDir dir(ItemPath(item));
    for (const QFileInfo& entry : dir.entryInfoList(
             QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::DirsFirst | QDir::Name)) {
        auto* child = new QTreeWidgetItem(item, { entry.fileName() });
        // A link to a directory is entered as a file without children, which keeps the tree from
        // descending in circles through links.
        if (entry.isDir() && !entry.isSymLink()) {
            child->setData(0, kKindRole, KindFolder);
            AddPlaceholder(child);
        } else {
            child->setData(0, kKindRole, KindFile);
        }
    }
}

// The one place that writes to the caller's list; the masks go back in display order.
void CDlgFilter::accept()
{
    masks_->clear();
    for (int i = 0; i < list_->count(); ++i)
        masks_->append(list_->item(i)->text());
    CColoredDialog::accept();
}

CDlgComment::CDlgComment(const QString& comment, QWidget* parent)
    : CColoredDialog(158, Plain, parent)
    , comment_(comment)
{
    setObjectName(QStringLiteral("CDlgComment"));
    setWindowTitle(QString::fromLatin1(kProductName));
    edit_ = new QPlainTextEdit(comment, this);
    edit_->setObjectName(QStringLiteral("comment"));
    auto* clear = MakeButton(QStringLiteral("Leeren"), 1028, this);
    auto* ok = MakeButton(ui::buttonCaption(ui::Ok), 1, this);
    ok->setDefault(true);
    auto* cancel = MakeButton(ui::buttonCaption(ui::Cancel), 2, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(clear);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    resize(420, 220);
    connect(clear, &QPushButton::clicked, edit_, &QPlainTextEdit::clear);
    connect(ok, &QPushButton::clicked, this, &CDlgComment::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgComment::reject);
}

// comment_ keeps the text passed in until OK, so comment() gives the old text after Cancel.
void CDlgComment::accept()
{
    comment_ = edit_->toPlainText();
    CColoredDialog::accept();
}

// Only takes over the page descriptions; the tab bar stays empty and no page window exists until
// OnInitDialog().
CDlgDetails::CDlgDetails(std::vector<Page> pages, const QString& title, uint32_t helpContext, QWidget* parent)
    : CColoredDialog(164, Plain, parent)
    , pages_(std::move(pages))
{
    setObjectName(QStringLiteral("CDlgDetails"));
    SetHelpContext(helpContext);
    SetBackgroundColour(palette().color(QPalette::Window));
    if (!title.isEmpty())
        setWindowTitle(title);
    tabs_ = new CTabCtrlEx(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    area_ = new QWidget(this);
    auto* close = MakeButton(ui::buttonCaption(ui::Ok), 1, this);
    close->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(area_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    resize(480, 380);
    connect(close, &QPushButton::clicked, this, &CDlgDetails::accept);
    connect(tabs_, &QTabBar::currentChanged, this, &CDlgDetails::ShowPage);
}

// Defined here and not in the header because the conversion to QTabBar* needs the full CTabCtrlEx
// class, which the header only declares.
QTabBar* CDlgDetails::tabs() const
{
    return tabs_;
}

// Call it once, as it gives area_ its layout and inserts a tab for every page. On failure it stops
// at the page that could not be made; the pages before it already have their windows and tabs.
bool CDlgDetails::OnInitDialog()
{
    auto* pageLayout = new QVBoxLayout(area_);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    // Inserting the first tab makes it current and would emit currentChanged, calling ShowPage()
    // while pages are still being made.
    const QSignalBlocker block(tabs_);
    for (size_t i = 0; i < pages_.size(); ++i) {
        Page& page = pages_[i];
        // A window supplied with the page is used as it is, and create is called just for a page
        // without one.
        if (!page.window)
            page.window = page.create ? page.create(area_) : nullptr;
        if (!page.window)
            return false;
        page.window->setParent(area_);
        pageLayout->addWidget(page.window);
        // Comes after setParent(), because changing the parent hides a widget.
        page.window->setVisible(static_cast<int>(i) == current_);
        tabs_->insertTab(static_cast<int>(i), page.title);
    }
    tabs_->setCurrentIndex(current_);
    return true;
}

void CDlgDetails::ShowPage(int index)
{
    // A tab bar reports -1 when it has no current tab. The upper bound also ends the call for an
    // empty pages_, before current_ is used as an index.
    if (index < 0 || index >= static_cast<int>(pages_.size()))
        return;
    // Windows may still be null before OnInitDialog(). The index is remembered all the same, and
    // OnInitDialog() then shows that page.
    if (QWidget* previous = pages_[static_cast<size_t>(current_)].window)
        previous->hide();
    current_ = index;
    if (QWidget* shown = pages_[static_cast<size_t>(index)].window)
        shown->show();
}

// A null device list leaves the tree empty, and OK then stays disabled.
CDlgBrowseDevices::CDlgBrowseDevices(const CDeviceList* devices, QWidget* parent)
    : CColoredDialog(155, Plain, parent)
{
    setObjectName(QStringLiteral("CDlgBrowseDevices"));
    SetHelpContext(33009);
    setWindowTitle(QString::fromLatin1(kProductName));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("volumes"));
    tree_->setHeaderHidden(true);
    auto* pane = new QGridLayout;
    // Rows 0 to 3 hold the values; the empty row 4 takes the spare height and keeps them at the
    // top.
    pane->setRowStretch(4, 1);
    // The order has to match the order in which OnSelection() fills values_.
    const uint32_t labels[4] = { 305, 308, 303, 309 };
    for (int i = 0; i < 4; ++i) {
        pane->addWidget(new QLabel(MakeResString(labels[i]), this), i, 0);
        values_[i] = new QLabel(this);
        pane->addWidget(values_[i], i, 1);
    }
    ok_ = MakeButton(ui::buttonCaption(ui::Ok), 1, this);
    ok_->setDefault(true);
    auto* cancel = MakeButton(ui::buttonCaption(ui::Cancel), 2, this);
    auto* layout = new QVBoxLayout(this);
    auto* middle = new QHBoxLayout;
    middle->addWidget(tree_, 1);
    middle->addLayout(pane, 1);
    layout->addLayout(middle, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok_);
    row->addWidget(cancel);
    layout->addLayout(row);
    resize(520, 300);

    if (devices) {
        for (const auto& entry : *devices) {
            CDevice* device = entry.get();
            const storage::CVolume* volume = device->volume;
            const CDevice* drive = device->parent;
            // The null tests come first because the later conditions read through both pointers.
            if (!volume || !drive || !volume->driveLetter || (volume->flags & 0x100) || drive->kind == kDeviceCdDvd)
                continue;
            auto* item = new QTreeWidgetItem(tree_, { device->DisplayText() });
            // The tree item carries the bare device pointer, which OnSelection() casts back to the
            // same type.
            item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(device)));
        }
    }
    connect(tree_, &QTreeWidget::currentItemChanged, this, &CDlgBrowseDevices::OnSelection);
    connect(ok_, &QPushButton::clicked, this, &CDlgBrowseDevices::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgBrowseDevices::reject);
    ok_->setEnabled(false);
}

// Keeps selected_, the OK button and the four value labels in step with the tree.
void CDlgBrowseDevices::OnSelection()
{
    QTreeWidgetItem* item = tree_->currentItem();
    selected_ = item ? static_cast<CDevice*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
    ok_->setEnabled(selected_ != nullptr);
    if (!selected_) {
        for (QLabel* v : values_)
            v->clear();
        return;
    }
    const storage::CVolume* volume = selected_->volume;
    const uint64_t mib = 1024 * 1024;
    const uint64_t capacity = volume->size;
    const uint64_t free = volume->freeClusters * volume->clusterSize;
    values_[0]->setText(selected_->DisplayText());
    values_[1]->setText(selected_->FileSystemText());
    values_[2]->setText(QString::number(capacity / mib));
    // Subtracts in bytes and then rounds down to MiB: 100 MiB with 40 MiB free shows 60. If the
    // free space exceeds the capacity, 0 is shown, as the unsigned difference would wrap to a huge
    // number.
    values_[3]->setText(QString::number((capacity > free ? capacity - free : 0) / mib));
}

QStringList CDlgBrowseDevices::paneValues() const
{
    QStringList values;
    for (QLabel* v : values_)
        values << v->text();
    return values;
}

CDlgBrowseFolder::CDlgBrowseFolder(const QString& initialFolder, QWidget* owner)
    : initial_(initialFolder)
    , owner_(owner)
{
}

// A folder of 40 characters gives its first 35 plus the dots, 38 in all; one of exactly 35 is
// unchanged.
QString CDlgBrowseFolder::StatusText(const QString& folder)
{
    return folder.size() > kFolderStatusLength ? folder.left(kFolderStatusLength) + QStringLiteral("...") : folder;
}

// Cancelling leaves folder_ from an earlier call untouched.
int CDlgBrowseFolder::DoModal()
{
    QFileDialog dialog(owner_, MakeResString(296), initial_);
    dialog.setObjectName(QStringLiteral("CDlgBrowseFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The status text sits in the "look in" label of Qt's own dialog, which a native dialog need
    // not show.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, StatusText(initial_));
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
        [&dialog](const QString& folder) { dialog.setLabelText(QFileDialog::LookIn, StatusText(folder)); });
    if (ui::execModal(dialog) != 1 || dialog.selectedFiles().isEmpty())
        return 2;
    folder_ = dialog.selectedFiles().constFirst();
    return folder_.isEmpty() ? 2 : 1;
}

} // namespace gui
