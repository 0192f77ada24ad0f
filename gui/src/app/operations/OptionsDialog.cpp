/*
 * Shows a set of option or settings pages in one dialog, with a tree to choose the page, and
 * supplies the pages for creating, restoring and the general settings. CreateItems ties a page's
 * grid items to its edit copy, Apply checks the input where needed and passes it on, and Store
 * copies values into the bound profile. The dialog drives its pages together: OK applies them and
 * closes when they are still valid, Apply commits them and stays open, Cancel resets them. Pages
 * answer through notify, which makes the dialog recompute the Apply button, redraw the shown page
 * or have its pages load a profile.
 */
#include "gui/src/app/operations/OptionsDialog.h"

#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageInformation.h"
#include "platform/ui/core/Message.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace gui {

namespace {

// item ids of the pages
enum BasicItem : uint32_t { kItemKind = 1, kItemBase = 2, kItemCompression = 3, kItemEncryption = 4 };
// The numbers go on from BasicItem because both sets are ids on the same page, where FindItem
// looks items up by number; a new item needs an unused one.
enum BasicItem2 : uint32_t { kItemSplit = 5, kItemCustomSize = 6, kItemComment = 7, kItemChecksum = 8 };

constexpr uint32_t kStrChecksumLabel = 326;
constexpr uint32_t kStrChecksumDescription = 402;
constexpr uint32_t kStrNoChecksum = 267;

constexpr uint32_t kImageDeviceKind = 2;
constexpr int kDialogWidth = 640;
constexpr int kDialogHeight = 430;

// The text an item shows for its value, used for the profile summaries. A page without the item
// gives an empty string instead of a null access.
QString ComboText(CSettingsPage* page, uint32_t id)
{
    CPropertyGridItem* item = page->FindItem(id);
    return item ? item->ValueText() : QString();
}

} // namespace

// ---- the dialog

CDlgOptions::CDlgOptions(uint32_t titleFormatId, std::vector<CSettingsPage*> pages, uint32_t helpContext, int startPage,
    uint32_t templateId, QWidget* parent)
    : CColoredDialog(templateId, Plain, parent)
    , titleFormatId_(titleFormatId)
    , pages_(std::move(pages))
{
    setObjectName(templateId == kTemplateSettings ? QStringLiteral("DlgSettings") : QStringLiteral("DlgOptions"));
    SetHelpContext(helpContext);
    EnableHelp(helpContext != 0);
    // No profile name is known yet, so the placeholder and its dash are cut off. SetProfileTitle
    // loads the text again, since the window title no longer has a place for the name.
    setWindowTitle(MakeResString(titleFormatId).remove(QStringLiteral(" - %s")));
    resize(kDialogWidth, kDialogHeight);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("TreePages"));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("ButtonOK"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel_->setObjectName(QStringLiteral("ButtonCancel"));
    apply_ = new QPushButton(QStringLiteral("Übernehmen"), this);
    apply_->setObjectName(QStringLiteral("ButtonApply"));
    help_ = new QPushButton(QStringLiteral("Hilfe"), this);
    help_->setObjectName(QStringLiteral("ButtonHelp"));
    help_->setEnabled(helpContext != 0);
    connect(ok_, &QPushButton::clicked, this, &CDlgOptions::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &CDlgOptions::OnCancel);
    connect(apply_, &QPushButton::clicked, this, &CDlgOptions::OnApply);
    connect(help_, &QPushButton::clicked, this, &CDlgOptions::OnHelp);

    // the pages: the start page shown, each with a tree item
    const int count = static_cast<int>(pages_.size());
    // startPage counts from 1, and a number out of range falls back to the first page. With three
    // pages, 2 gives index 1, while 0 and 4 both give index 0.
    const int start = startPage >= 1 && startPage <= count ? startPage - 1 : 0;
    for (int i = 0; i < count; ++i) {
        CSettingsPage* page = pages_[static_cast<size_t>(i)];
        // The dialog becomes the Qt parent of the page and deletes it with itself, so pages must
        // be created with new and not be deleted by the caller.
        page->setParent(this);
        page->CreatePage();
        auto* item = new QTreeWidgetItem(tree_, QStringList { page->Title() });
        // The pointer is stored as void* made from CSettingsPage*, so it must be cast back to
        // exactly that type; SelectPage also compares it to find the item of a page.
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(page)));
        connect(page, &CSettingsPage::notify, this, &CDlgOptions::OnPageNotify);
        connect(page, &CSettingsPage::okPressed, this, &CDlgOptions::OnOK);
        connect(page, &CSettingsPage::cancelPressed, this, &CDlgOptions::OnCancel);
        // An explicitly hidden child stays hidden when the dialog is shown; without this the pages
        // would lie on top of each other.
        page->setVisible(false);
    }
    if (count > 0)
        SelectPage(pages_[static_cast<size_t>(start)]);
    // Connected after the first page is selected. Later SelectPage itself sets the current item,
    // which calls it again through this signal; that inner call ends at once because the page is
    // already current_.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            SelectPage(static_cast<CSettingsPage*>(item->data(0, Qt::UserRole).value<void*>()));
    });
    UpdateApply();
}

void CDlgOptions::resizeEvent(QResizeEvent* e)
{
    CColoredDialog::resizeEvent(e);
    const int w = e->size().width();
    const int h = e->size().height();
    const int buttonsTop = h - 40;
    // Buttons take the bottom 40 pixels. At a height of 430 they start at 390, and the tree is 370
    // high from 10 on, which leaves 10 pixels above them.
    tree_->setGeometry(10, 10, 160, buttonsTop - 20);
    // the page area: right of the tree to 10 pixels from the right edge
    const QRect area(tree_->geometry().right() + 2, 10, w - tree_->geometry().right() - 12, buttonsTop - 20);
    for (CSettingsPage* page : pages_)
        page->setGeometry(area);
    int x = w - 10;
    // Placed from right to left in steps of 90 pixels, so the 84 pixel buttons have gaps of 6. At
    // a width of 640, help stands at 540, apply at 450, cancel at 360 and OK at 270.
    for (QPushButton* b : { help_, apply_, cancel_, ok_ }) {
        x -= 90;
        b->setGeometry(x, buttonsTop, 84, 26);
    }
}

void CDlgOptions::SetProfileTitle(const QString& name)
{
    setWindowTitle(MakeResString(titleFormatId_).replace(QStringLiteral("%s"), name));
}

void CDlgOptions::SelectPage(CSettingsPage* page)
{
    if (!page || page == current_)
        return;
    if (current_)
        current_->setVisible(false);
    // Must be set before the tree's current item changes below, because that signal comes back
    // into this method and relies on current_ to stop.
    current_ = page;
    page->setVisible(true);
    page->setFocus();
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree_->topLevelItem(i);
        const bool isCurrent = item->data(0, Qt::UserRole).value<void*>() == page;
        item->setIcon(0, isCurrent ? CommandIcon(33029) : QIcon());
        if (isCurrent && tree_->currentItem() != item)
            tree_->setCurrentItem(item);
    }
    update();
}

// Recomputed from the pages on each call rather than switched on by a change, so the button goes
// grey again once no page reports a change.
void CDlgOptions::UpdateApply()
{
    applyFlag_ = false;
    for (CSettingsPage* page : pages_)
        applyFlag_ = applyFlag_ || page->AnyChanged();
    apply_->setEnabled(applyFlag_);
}

// Works in separate passes: snapshots of the pages are taken before the first Apply, and validity
// is checked after the last. If the second of three pages refuses, the first and third have been
// applied too, so the three are rolled back, the second is shown and the dialog stays open.
void CDlgOptions::OnOK()
{
    for (CSettingsPage* page : pages_)
        page->Snapshot();
    for (CSettingsPage* page : pages_) {
        // Clears a refusal left from an earlier try. A page may set the flag only to false in its
        // Apply, as the basic create page does, and would otherwise stay refused after the input
        // was corrected.
        page->SetValid(true);
        page->Apply();
    }
    for (CSettingsPage* page : pages_) {
        if (!page->IsValid()) {
            // a refused OK leaves the profiles as they were
            for (CSettingsPage* p : pages_)
                p->Rollback();
            SelectPage(page);
            return;
        }
    }
    accept();
}

void CDlgOptions::OnCancel()
{
    for (CSettingsPage* page : pages_)
        page->Reset();
    reject();
}

// Unlike OnOK this takes no snapshot and rolls nothing back: pages that accept stay committed even
// when another refuses. The first refusing page is brought to the front, and the button is
// recomputed at the end in either case.
void CDlgOptions::OnApply()
{
    for (CSettingsPage* page : pages_) {
        page->SetValid(true);
        page->Commit();
    }
    for (CSettingsPage* page : pages_) {
        if (!page->IsValid()) {
            SelectPage(page);
            break;
        }
    }
    UpdateApply();
}

void CDlgOptions::OnPageNotify(int code, void* argument)
{
    switch (code) {
    case kCodeValueChanged:
    case kCodeValueChanged2:
        UpdateApply();
        break;
    case kCodeRedraw:
        if (current_)
            current_->RefreshAll();
        break;
    case kCodeProfileToUserDefined:
    case kCodeProfileChosen: {
        // the profile's name in the title; every page loads the profile
        QString name;
        // The argument is an untyped pointer, so the class of the sending page decides which
        // profile record it is read as. sender() is valid only while the slot runs for a signal. A
        // null argument leaves the name in the title empty.
        if (argument) {
            auto* sender = qobject_cast<CSettingsPage*>(QObject::sender());
            if (dynamic_cast<COptionsPageRestoreImage*>(sender))
                name = static_cast<_OPTIONS_RESTOREIMAGE*>(argument)->name;
            else
                name = static_cast<_OPTIONS_CREATEIMAGE*>(argument)->name;
        }
        SetProfileTitle(name);
        // The flag is true for a chosen profile and false for the change to the user-defined one;
        // in the latter case the basic page leaves its custom size and its display alone.
        for (CSettingsPage* page : pages_)
            page->LoadValues(code == kCodeProfileChosen);
        UpdateApply();
        break;
    }
    default:
        break;
    }
}

CDlgSettings::CDlgSettings(uint32_t titleId, std::vector<CSettingsPage*> pages, int startPage, QWidget* parent)
    : CDlgOptions(titleId, std::move(pages), kTemplateSettings, startPage, kTemplateSettings, parent)
{
    // Replaces the title the base constructor made from the same id, as settings have no profile
    // name to show.
    setWindowTitle(LoadStringTitle(titleId));
}

// ---- create-image basic page

COptionsCreateImageBasic::COptionsCreateImageBasic(CCreateImageOptionsList* list, CGuiDoc* document, QWidget* parent)
    : COptionsPageCreateImage(1, 374, list, parent)
    , document_(document)
{
}

// The combos mix two sources: entries from the engine's registries, and fixed ones from the text
// resources. Key 0 of compression, encryption and checksum is such a fixed entry and comes first;
// the incremental kind is added after the registered kinds.
void COptionsCreateImageBasic::CreateItems()
{
    QTreeWidgetItem* cat = AddCategory(375);
    auto* kind = new CPropertyGridItemCombo(kItemKind, 376, &working_.imageKind, 2, 377);
    for (const auto& [key, name] : EngineImplementations(basement::kImageRegistryGuid))
        kind->AddEntry(name, key);
    kind->AddEntry(MakeResString(228), kImageKindIncremental);
    AddItem(cat, kind);
    AddItem(cat, new CPropertyGridItemBrowse(kItemBase, 386, &working_.baseImagePath, 387, 0));
    auto* compression = new CPropertyGridItemCombo(kItemCompression, 378, &working_.compression, 2, 379);
    compression->AddEntry(MakeResString(262), 0);
    for (const auto& [key, name] : EngineImplementations(basement::kCompressionRegistryGuid))
        compression->AddEntry(name, key);
    AddItem(cat, compression);
    auto* encryption = new CPropertyGridItemCombo(kItemEncryption, 380, &working_.encryption, 2, 381);
    encryption->AddEntry(MakeResString(266), 0);
    for (const auto& [key, name] : EngineImplementations(basement::kEncryptionRegistryGuid))
        encryption->AddEntry(name, key);
    AddItem(cat, encryption);
    auto* checksum
        = new CPropertyGridItemCombo(kItemChecksum, kStrChecksumLabel, &working_.checksum, 2, kStrChecksumDescription);
    checksum->AddEntry(MakeResString(kStrNoChecksum), 0);
    for (const auto& [key, name] : EngineImplementations(basement::kCheckSumRegistryGuid))
        checksum->AddEntry(name, key);
    AddItem(cat, checksum);
    auto* split = new CPropertyGridItemCombo(kItemSplit, 382, &working_.splitIndex, 2, 383);
    for (const SplitEntry& e : SplitTable())
        split->AddEntry(MakeResString(e.labelId), e.index);
    AddItem(cat, split);
    // Edits the page's own int and not working_.splitSize. ShowCustomSizeOfIndex and Store carry
    // the value between the two, and both must be kept in step with the range given here.
    AddItem(cat, new CPropertyGridItemLong(kItemCustomSize, 384, &customSize_, 385, 1, 2147483647));
    QTreeWidgetItem* comment = AddCategory(399);
    AddItem(comment, new CPropertyGridItemMultiline(kItemComment, 400, 5, &working_.comment, 401));
}

// Brings the size shown in line with the profile: a preset index shows the size from the split
// table, the custom index shows the profile's own size, cut to kSplitCustomMax before it is
// narrowed to int.
void COptionsCreateImageBasic::ShowCustomSizeOfIndex()
{
    if (working_.splitIndex < kSplitCustom)
        customSize_ = static_cast<int>(SplitSizeOfIndex(working_.splitIndex));
    else
        customSize_ = static_cast<int>(std::min<int64_t>(working_.splitSize, kSplitCustomMax));
}

void COptionsCreateImageBasic::LoadValues(bool force)
{
    COptionsPageCreateImage::LoadValues(force);
    if (force) {
        ShowCustomSizeOfIndex();
        // A profile can be loaded before CreatePage has run, when there are no items to redraw.
        if (created_)
            RefreshAll();
    }
}

// customSize_ lies outside working_, so it has to be derived again, and only after the base has
// reset the values it is derived from.
void COptionsCreateImageBasic::Reset()
{
    COptionsPageCreateImage::Reset();
    ShowCustomSizeOfIndex();
    RefreshAll();
}

// Locks the items that the current choices make meaningless. A null item means both groups of
// rules are applied; otherwise just the group of the changed item. An incremental image opens the
// base path and locks compression, encryption and checksum; other kinds do the reverse.
void COptionsCreateImageBasic::Refresh(CPropertyGridItem* changed)
{
    const uint32_t id = changed ? changed->Id() : 0;
    if (!changed || id == kItemKind) {
        const bool incremental = working_.imageKind == kImageKindIncremental;
        if (auto* i = FindItem(kItemBase))
            i->SetReadOnly(!incremental);
        if (auto* i = FindItem(kItemCompression))
            i->SetReadOnly(incremental);
        if (auto* i = FindItem(kItemEncryption))
            i->SetReadOnly(incremental);
        // an incremental image takes the digests of its base
        if (auto* i = FindItem(kItemChecksum))
            i->SetReadOnly(incremental);
    }
    if (!changed || id == kItemSplit) {
        if (auto* i = FindItem(kItemCustomSize))
            i->SetReadOnly(working_.splitIndex != kSplitCustom);
        // A preset overwrites the custom size, so changing from a preset to custom starts with the
        // preset's size. The default steps in only when that size is 0 or less.
        if (working_.splitIndex < kSplitCustom)
            customSize_ = static_cast<int>(SplitSizeOfIndex(working_.splitIndex));
        else if (customSize_ <= 0)
            customSize_ = static_cast<int>(kSplitCustomDefault);
    }
    CSettingsPage::Refresh(changed);
    if (changed)
        RefreshAll();
}

// An incremental profile is accepted only with a base image that can be read and that shares at
// least one device with this machine. Each refusal shows its message, marks the page invalid and
// returns before the summary and the base's Apply, so this call passes nothing on.
void COptionsCreateImageBasic::Apply()
{
    if (working_.imageKind == kImageKindIncremental) {
        if (working_.baseImagePath.trimmed().isEmpty()) {
            ShowError(kMsgNoBaseImage);
            SetValid(false);
            return;
        }
        image::CImageEngine* engine = Engine();
        image::CImageInformation info;
        std::vector<image::CImageDrive*> drives;
        // A local copy, so the pointer from utf16() stays valid while the engine call runs.
        // Trimming serves the empty check only; the path is used as entered.
        const QString path = working_.baseImagePath;
        const basement::CUString upath(reinterpret_cast<const basement::WCHAR*>(path.utf16()), size_t(path.size()));
        // The order matters: the engine pointer is tested before it is used, and the drives are
        // read only from information that was filled successfully. The three failures share one
        // message.
        if (!engine || engine->GetImageInformation(kImageDeviceKind, upath, &info) != 0
            || info.GetDriveList(drives) != 0) {
            ShowError(kMsgBaseImageUnreadable);
            SetValid(false);
            return;
        }
        CImageDeviceList image;
        CDeviceList live;
        // Without a document the live list stays empty, nothing can be marked, and the base image
        // is refused as having no matching devices.
        if (document_)
            live.CopyFrom(document_->GetDeviceList());
        // The count below must include only marks set by MarkMatches, so the list starts without
        // any.
        live.ClearMarks();
        image.Build(drives);
        live.MarkMatches(image);
        if (live.CountMarked() == 0) {
            ShowError(kMsgBaseImageNoDevices);
            SetValid(false);
            return;
        }
    }
    // Four lines of the form label: value, taken from the texts the combos show, so the summary
    // has the readable names and not the stored keys.
    list_->summary = QStringLiteral("%1: %2").arg(MakeResString(376), ComboText(this, kItemKind))
        + QStringLiteral("\n%1: %2").arg(MakeResString(378), ComboText(this, kItemCompression))
        + QStringLiteral("\n%1: %2").arg(MakeResString(380), ComboText(this, kItemEncryption))
        + QStringLiteral("\n%1: %2").arg(MakeResString(kStrChecksumLabel), ComboText(this, kItemChecksum));
    COptionsPageCreateImage::Apply();
}

// Copies the edit values into the bound profile; without one there is nowhere to store and nothing
// happens.
void COptionsCreateImageBasic::Store()
{
    if (!bound_)
        return;
    bound_->imageKind = working_.imageKind;
    bound_->compression = working_.compression;
    bound_->encryption = working_.encryption;
    bound_->checksum = working_.checksum;
    bound_->splitIndex = working_.splitIndex;
    // The size is derived from the index again so that the stored pair agrees. For the custom
    // index customSize_ counts, as the grid item edits that; 0 or less becomes the default.
    if (working_.splitIndex < kSplitCustom)
        bound_->splitSize = SplitSizeOfIndex(working_.splitIndex);
    else
        bound_->splitSize = customSize_ > 0 ? customSize_ : kSplitCustomDefault; // the size the user sees
    bound_->baseImagePath = working_.baseImagePath;
    bound_->comment = working_.comment;
}

// ---- create-image advanced page

COptionsCreateImageAdvanced::COptionsCreateImageAdvanced(CCreateImageOptionsList* list, QWidget* parent)
    : COptionsPageCreateImage(2, 388, list, parent)
{
}

// The two masks are edited in working_, but the two switches in int members of the page, because
// the bool items take an int pointer. Store brings them back to the profile as 0 or 1.
void COptionsCreateImageAdvanced::CreateItems()
{
    QTreeWidgetItem* cat = AddCategory(389);
    AddItem(cat, new CPropertyGridItemFilter(1, 390, &working_.excludeMasks, 233, 229, 392, 33520));
    AddItem(cat, new CPropertyGridItemFilter(2, 391, &working_.noCompressMasks, 234, 230, 393, 33521));
    QTreeWidgetItem* engine = AddCategory(394);
    AddItem(engine, new CPropertyGridItemBool(3, 395, &engineSwitch_, 396));
    AddItem(engine, new CPropertyGridItemBool(4, 397, &parameterFlag_, 398));
}

void COptionsCreateImageAdvanced::Store()
{
    if (!bound_)
        return;
    bound_->excludeMasks.Assign(working_.excludeMasks);
    bound_->noCompressMasks.Assign(working_.noCompressMasks);
    bound_->engineSwitch = engineSwitch_ ? 1 : 0;
    bound_->parameterFlag = parameterFlag_ ? 1 : 0;
}

// ---- create-image profile page

COptionsCreateImageProfils::COptionsCreateImageProfils(CCreateImageOptionsList* list, QWidget* parent)
    : CProfileChoicePage(3, 411, list, parent)
{
}

// ---- restore-image pages

COptionsRestoreImageAdvanced::COptionsRestoreImageAdvanced(CRestoreImageOptionsList* list, QWidget* parent)
    : COptionsPageRestoreImage(1, 388, list, parent)
{
}

// The ids run against the names: item 1 edits option2 and item 2 edits option1. Apply finds them
// by these ids. Option1 has three states, with -1 as a choice of its own beside false and true.
void COptionsRestoreImageAdvanced::CreateItems()
{
    QTreeWidgetItem* cat = AddCategory(389);
    AddItem(cat, new CPropertyGridItemBool(1, 403, &option2_, 404));
    auto* option1 = new CPropertyGridItemCombo(2, 405, &working_.option1, 2, 406);
    option1->AddEntry(MakeResString(407), -1);
    option1->AddEntry(MakeResString(kStrFalse), 0);
    option1->AddEntry(MakeResString(kStrTrue), 1);
    AddItem(cat, option1);
}

// Checks nothing and so refuses nothing here; it builds the two summary lines from the shown texts
// before the base applies the values.
void COptionsRestoreImageAdvanced::Apply()
{
    list_->summary = QStringLiteral("%1: %2").arg(MakeResString(403), ComboText(this, 1))
        + QStringLiteral("\n%1: %2").arg(MakeResString(405), ComboText(this, 2));
    COptionsPageRestoreImage::Apply();
}

void COptionsRestoreImageAdvanced::Store()
{
    if (!bound_)
        return;
    // Option2 is reduced to 0 or 1, while option1 is copied as it is, since its -1 would be lost
    // in such a reduction.
    bound_->option2 = option2_ ? 1 : 0;
    bound_->option1 = working_.option1;
}

COptionsRestoreImageProfils::COptionsRestoreImageProfils(CRestoreImageOptionsList* list, QWidget* parent)
    : CProfileChoicePage(2, 411, list, parent)
{
}

// ---- settings pages

CSettingsGeneral::CSettingsGeneral(
    const std::vector<CImageOperation*>& models, const GeneralSettings& values, uint32_t titleId, QWidget* parent)
    : CSettingsPage(0, titleId, parent)
    , models_(models)
    , committed_(values)
    , edited_(values)
{
}

void CSettingsGeneral::CreateItems()
{
    QTreeWidgetItem* cat = AddCategory(357);
    // The start page is stored as the page id of a model, not as a position in the list, so the
    // order of the models may change. The last entry stores 0 and belongs to no model.
    auto* start = new CPropertyGridItemCombo(1, 362, &edited_[1], 4, 345);
    for (CImageOperation* m : models_)
        start->AddEntry(m->Name(), static_cast<int32_t>(m->PageId()));
    start->AddEntry(MakeResString(366), 0);
    AddItem(cat, start);
    AddItem(cat, new CPropertyGridItemBool(2, 359, reinterpret_cast<int*>(&edited_[3]), 348));
}

int CSettingsGeneral::Commit()
{
    Apply();
    return CSettingsPage::Commit();
}

// RefreshAll is needed because the items still show the discarded values.
void CSettingsGeneral::Reset()
{
    edited_ = committed_;
    RefreshAll();
}

CSettingsCreateImage::CSettingsCreateImage(CreateImageSettings* settings, uint32_t titleId, QWidget* parent)
    : CSettingsPage(static_cast<int>(kPageCreateImage), titleId, parent)
    , committed_(settings)
    , edited_(*settings)
{
}

void CSettingsCreateImage::CreateItems()
{
    QTreeWidgetItem* cat = AddCategory(358);
    AddItem(cat, new CPropertyGridItemBrowse(1, 360, &edited_.targetFolder, 349, 1));
    AddItem(cat, new CPropertyGridItemBool(2, 361, &edited_.showAll, 350));
    QTreeWidgetItem* after = AddCategory(444);
    AddItem(after, new CPropertyGridItemBool(3, 446, &edited_.validateAfterCreate, 447));
}

// Takes over the whole record or none of it: with a refused folder, changes to the two switches
// stay in edited_ as well. The folder as the check left it is then put back into the item, and the
// page is marked invalid for the dialog to see.
void CSettingsCreateImage::Apply()
{
    // a folder the user left as it was is checked when an image goes there
    QString folder = edited_.targetFolder;
    // The comparison comes first, so CheckTargetFolder does not run for an unchanged folder.
    if (folder == committed_->targetFolder || CheckTargetFolder(&folder)) {
        *committed_ = edited_;
        SetValid(true);
        return;
    }
    edited_.targetFolder = folder;
    SetValid(false);
    RefreshAll();
}

int CSettingsCreateImage::Commit()
{
    // Apply may refuse the folder; the base's Commit is then skipped and 0 returned, so the page's
    // edits do not count as committed.
    Apply();
    if (!IsValid())
        return 0;
    return CSettingsPage::Commit();
}

void CSettingsCreateImage::Reset()
{
    edited_ = *committed_;
    RefreshAll();
}

CSettingsRestoreImage::CSettingsRestoreImage(RestoreImageSettings* settings, uint32_t titleId, QWidget* parent)
    : CSettingsPage(static_cast<int>(kPageRestoreImage), titleId, parent)
    , committed_(settings)
    , edited_(*settings)
    , validate_(static_cast<int>(settings->values[1]))
{
}

void CSettingsRestoreImage::CreateItems()
{
    QTreeWidgetItem* cat = AddCategory(445);
    AddItem(cat, new CPropertyGridItemBool(1, 446, &validate_, 448));
}

void CSettingsRestoreImage::Apply()
{
    // The bool item edits validate_, so the value has to be moved into the record first. The other
    // entries of values keep what the constructor or Reset copied.
    edited_.values[1] = validate_ ? 1 : 0;
    *committed_ = edited_;
}

int CSettingsRestoreImage::Commit()
{
    Apply();
    return CSettingsPage::Commit();
}

void CSettingsRestoreImage::Reset()
{
    edited_ = *committed_;
    // validate_ is a second copy of values[1] and must follow it; otherwise the old choice would
    // stay on screen and the next Apply would write it back.
    validate_ = static_cast<int>(edited_.values[1]);
    RefreshAll();
}

} // namespace gui
