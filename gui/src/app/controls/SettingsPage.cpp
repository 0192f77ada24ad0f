/*
 * Shows records as a two-column tree whose rows edit bound fields in place, and keeps the pages in
 * step with a list of profiles. A row's editor writes its value straight into the field, then the
 * row marks itself changed and tells the page. A profile page binds its rows to a working copy,
 * and the first real edit of a preset makes the user-defined profile current. LoadValues then
 * carries the edits over, and Apply stores them. The values have to be loaded before the rows are
 * added, because adding a row reads its field.
 */
#include "gui/src/app/controls/SettingsPage.h"

#include "gui/src/app/controls/FileDialogEx.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "platform/rtl/Endian.h"
#include "platform/ui/core/StdDialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QToolButton>
#include <cstring>

namespace gui {

namespace {

// Column 0 holds the caption and column 1 the value. Several calls below write the 1 out, so
// moving the value column means changing those too.
constexpr int kValueColumn = 1;

// The in-place controls of the grid: each item makes and reads its own.
class CPropertyGridDelegate : public QStyledItemDelegate
{
public:
    explicit CPropertyGridDelegate(QTreeWidget* grid)
        : QStyledItemDelegate(grid)
        , grid_(grid)
    {
    }

    // Returning no widget makes Qt open no editor. That covers the caption column, the category
    // rows (ItemOf gives null for both) and read-only items.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        CPropertyGridItem* item = ItemOf(index);
        return item && !item->IsReadOnly() ? item->CreateEditor(parent) : nullptr;
    }
    // Left empty on purpose: CreateEditor already fills the control, and Qt calls this again
    // whenever the row's text changes. The default would put the stored value over what the user
    // is still typing, for example after a number was clamped.
    void setEditorData(QWidget*, const QModelIndex&) const override { }
    // The model is bypassed: the item writes its bound field and then sets the column text itself
    // through ValueSet.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        if (CPropertyGridItem* item = ItemOf(index))
            item->TakeEditor(editor);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }

private:
    // Category rows are plain tree items, so the dynamic_cast gives null for them and callers have
    // to check the result.
    CPropertyGridItem* ItemOf(const QModelIndex& index) const
    {
        if (index.column() != kValueColumn)
            return nullptr;
        auto* tree = static_cast<QTreeWidget*>(grid_);
        return dynamic_cast<CPropertyGridItem*>(tree->itemFromIndex(index));
    }
    QTreeWidget* grid_;
};

// an in-place edit with a button at its right end
class CEditWithButton : public QWidget
{
public:
    // Takes over the edit by making it a child, so it is deleted together with this widget. The
    // edit may be null; then only the button is shown, pushed to the right by the stretch.
    CEditWithButton(CPropertyGridInplaceEdit* edit, const std::function<void()>& onButton, QWidget* parent)
        : QWidget(parent)
        , edit_(edit)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (edit) {
            edit->setParent(this);
            layout->addWidget(edit, 1);
        } else {
            layout->addStretch(1);
        }
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("ItemButton"));
        button->setText(QStringLiteral("..."));
        layout->addWidget(button);
        QObject::connect(button, &QToolButton::clicked, this, onButton);
        // The view gives focus to the editor widget as a whole; the proxy passes it on to the
        // edit, so typing works at once.
        setFocusProxy(edit ? static_cast<QWidget*>(edit) : button);
        // Without a filled background the cell's own text would show through around the controls.
        setAutoFillBackground(true);
    }
    CPropertyGridInplaceEdit* edit() const { return edit_; }

private:
    CPropertyGridInplaceEdit* edit_;
};

} // namespace

// ---- items

CPropertyGridItem::CPropertyGridItem(uint32_t id, uint32_t captionId, uint32_t descriptionId)
    : id_(id)
    , descriptionId_(descriptionId)
{
    setText(0, MakeResString(captionId));
    setToolTip(0, descriptionId ? MakeResString(descriptionId) : QString());
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
}

// Null until the item has been put into a page's tree, which is why ValueSet checks it before
// notifying.
CSettingsPage* CPropertyGridItem::Page() const
{
    return qobject_cast<CSettingsPage*>(treeWidget());
}

// Clearing the editable flag stops the view from starting an edit, and the delegate checks
// IsReadOnly as well. Only the value column turns grey.
void CPropertyGridItem::SetReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    setFlags(readOnly ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable)
                      : (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable));
    setForeground(1, readOnly ? QColor(128, 128, 128) : QColor(Qt::black));
}

QWidget* CPropertyGridItem::CreateEditor(QWidget*)
{
    return nullptr;
}

void CPropertyGridItem::TakeEditor(QWidget*) { }

// The flag and the text are set before the page is told, so whatever runs on the notification
// finds the item up to date. Refresh, by contrast, only redraws the text: it neither marks the
// item nor notifies.
void CPropertyGridItem::ValueSet()
{
    changed_ = true;
    setText(1, ValueText());
    if (CSettingsPage* page = Page()) {
        page->viewport()->update();
        page->OnItemNotify(kCodeValueChanged, this);
    }
}

// A size outside 1 to 4 drops the field pointer. Such an item reads as 0, and Choose writes
// nothing, though it still notifies.
CPropertyGridItemCombo::CPropertyGridItemCombo(
    uint32_t id, uint32_t captionId, void* field, int fieldSize, uint32_t descriptionId)
    : CPropertyGridItem(id, captionId, descriptionId)
    , field_(fieldSize >= 1 && fieldSize <= 4 ? field : nullptr)
    , fieldSize_(fieldSize)
{
}

int32_t CPropertyGridItemCombo::FieldValue() const
{
    if (!field_)
        return 0;
    switch (fieldSize_) {
    case 1:
        return *static_cast<const int8_t*>(field_);
    case 2:
        return *static_cast<const int16_t*>(field_);
    case 3: {
        // Sign extension by hand, as there is no 3-byte integer type: bytes FE FF FF give
        // 0xFFFFFE, bit 23 is set, and 0xFFFFFE - 0x1000000 is -2.
        const auto v = int32_t(rtl::GetLe24(static_cast<const uint8_t*>(field_)));
        return (v & 0x800000) ? v - 0x1000000 : v;
    }
    default:
        return *static_cast<const int32_t*>(field_);
    }
}

void CPropertyGridItemCombo::Choose(int entryIndex)
{
    if (entryIndex < 0 || entryIndex >= EntryCount())
        return;
    if (field_) {
        // Only the low fieldSize_ bytes are kept, lowest first: data 0x12345 in a 2-byte field is
        // stored as 45 23. Writing byte by byte also puts no alignment demand on the field.
        const auto v = static_cast<uint32_t>(entries_[static_cast<size_t>(entryIndex)].data);
        auto* b = static_cast<uint8_t*>(field_);
        for (int i = 0; i < fieldSize_; ++i)
            b[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    ValueSet();
}

// The first entry that matches wins; a field value that no entry has gives an empty text.
QString CPropertyGridItemCombo::ValueText() const
{
    const int32_t v = FieldValue();
    // A 1-byte field holding 200 reads back as -56, yet both sides become 200 under the mask 0xFF.
    // Size 4 has its own case because shifting a 32-bit value by 32 is undefined.
    for (const Entry& e : entries_) {
        // compare in the field's width (data -1 matches 0xFFFF of a 2-byte field)
        const uint32_t mask = fieldSize_ >= 4 ? 0xFFFFFFFFu : ((1u << (8 * fieldSize_)) - 1);
        if ((static_cast<uint32_t>(e.data) & mask) == (static_cast<uint32_t>(v) & mask))
            return e.text;
    }
    return QString();
}

QWidget* CPropertyGridItemCombo::CreateEditor(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("InplaceList"));
    for (const Entry& e : entries_)
        box->addItem(e.text, e.data);
    // With no matching entry this is normally index -1, which clears the selection that adding the
    // first entry made.
    box->setCurrentIndex(box->findText(ValueText()));
    // The choice is written as soon as the user picks it, without waiting for the editor to close.
    // Qt also sends activated when the same entry is picked again, so that counts as an edit too.
    QObject::connect(box, &QComboBox::activated, box, [this](int index) { Choose(index); });
    return box;
}

void CPropertyGridItemCombo::TakeEditor(QWidget* editor)
{
    auto* box = qobject_cast<QComboBox*>(editor);
    // The comparison avoids a second notification after activated has already stored the choice.
    // It also leaves a field that matches no entry as it was when the list is just opened and
    // closed.
    if (box && box->currentText() != ValueText())
        Choose(box->currentIndex());
}

CPropertyGridItemBool::CPropertyGridItemBool(uint32_t id, uint32_t captionId, int* field, uint32_t descriptionId)
    : CPropertyGridItemCombo(id, captionId, field, sizeof(int), descriptionId)
{
    AddEntry(MakeResString(kStrTrue), 1);
    AddEntry(MakeResString(kStrFalse), 0);
}

CPropertyGridItemLong::CPropertyGridItemLong(
    uint32_t id, uint32_t captionId, int* field, uint32_t descriptionId, int minimum, int maximum)
    : CPropertyGridItem(id, captionId, descriptionId)
    , field_(field)
    , minimum_(minimum)
    , maximum_(maximum)
{
}

// Text that is no number counts as 0 before clamping, so an empty edit gives the minimum if that
// is above 0. The minimum must not exceed the maximum, as std::clamp requires.
void CPropertyGridItemLong::SetValue(const QString& text)
{
    bool ok = false;
    qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok)
        v = 0;
    // Clamping in 64 bits lets a number beyond int range, such as 5000000000, end at the maximum.
    // With limits 1 to 100, typing 250 stores 2, then 25, then 100, while the edit still shows
    // 250.
    if (!readOnly_)
        v = std::clamp<qlonglong>(v, minimum_, maximum_);
    *field_ = static_cast<int>(v);
    ValueSet();
}

QWidget* CPropertyGridItemLong::CreateEditor(QWidget* parent)
{
    auto* edit = new CPropertyGridInplaceEdit(1, parent);
    // Filling the edit by setText does not send textEdited, so opening the editor is not taken for
    // a change.
    edit->setText(ValueText());
    // the bound field follows every change; the edit keeps what was typed until it closes
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this](const QString& text) { SetValue(text); });
    return edit;
}

void CPropertyGridItemLong::TakeEditor(QWidget* editor)
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        SetValue(edit->text());
}

CPropertyGridItemBrowse::CPropertyGridItemBrowse(
    uint32_t id, uint32_t captionId, QString* field, uint32_t descriptionId, int mode)
    : CPropertyGridItem(id, captionId, descriptionId)
    , field_(field)
    , mode_(mode)
{
}

// Blanks at both ends are dropped before storing, so comparisons with the field have to use
// trimmed text as well.
void CPropertyGridItemBrowse::SetValue(const QString& text)
{
    *field_ = text.trimmed();
    ValueSet();
}

QWidget* CPropertyGridItemBrowse::CreateEditor(QWidget* parent)
{
    // Created without a parent because CEditWithButton adopts it.
    auto* edit = new CPropertyGridInplaceEdit(0, nullptr);
    edit->setText(*field_);
    return new CEditWithButton(
        edit, [this] { OnButton(); }, parent);
}

void CPropertyGridItemBrowse::TakeEditor(QWidget* editor)
{
    // CEditWithButton has no Q_OBJECT macro, so qobject_cast cannot be used for it. An unchanged
    // path is not written back, and so opening and closing the editor leaves the item unmarked.
    auto* holder = dynamic_cast<CEditWithButton*>(editor);
    if (holder && holder->edit() && holder->edit()->text().trimmed() != *field_)
        SetValue(holder->edit()->text());
}

void CPropertyGridItemBrowse::OnButton()
{
    QString chosen;
    if (mode_ == 0) {
        CFileDialogEx dialog(
            true, QStringLiteral("kzi"), *field_, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, BuildImageFileFilter(true));
        if (dialog.DoModal() == 1)
            chosen = dialog.GetPathName();
    } else {
        chosen = ui::folderName({ .caption = text(0), .folder = *field_, .parent = treeWidget() });
    }
    // An empty result leaves the field and its changed flag alone.
    if (!chosen.isEmpty()) {
        // The open editor still holds the old path. It is closed first so that a later TakeEditor
        // does not write that path over the chosen one.
        if (treeWidget())
            treeWidget()->closePersistentEditor(this, 1);
        SetValue(chosen);
    }
}

// At least one line is assumed, so a count of 0 or less still gives an editor of usable height.
CPropertyGridItemMultiline::CPropertyGridItemMultiline(
    uint32_t id, uint32_t captionId, int lines, QString* field, uint32_t descriptionId)
    : CPropertyGridItem(id, captionId, descriptionId)
    , lines_(std::max(lines, 1))
    , field_(field)
{
}

QWidget* CPropertyGridItemMultiline::CreateEditor(QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QStringLiteral("InplaceEdit"));
    edit->setPlainText(*field_);
    // Room for the wished number of lines plus 6 pixels: with a line spacing of 16 and 3 lines
    // this is 54.
    edit->setMinimumHeight(edit->fontMetrics().lineSpacing() * lines_ + 6);
    return edit;
}

void CPropertyGridItemMultiline::TakeEditor(QWidget* editor)
{
    auto* edit = qobject_cast<QPlainTextEdit*>(editor);
    // Compares with the field itself and not with ValueText, which shows line breaks as spaces.
    if (edit && edit->toPlainText() != *field_) {
        *field_ = edit->toPlainText();
        ValueSet();
    }
}

// Shared by all filter items and empty until someone sets it; until then the button does nothing.
std::function<bool(CFilterList*, uint32_t, uint32_t, uint32_t)> CPropertyGridItemFilter::filterDialog;

CPropertyGridItemFilter::CPropertyGridItemFilter(uint32_t id, uint32_t captionId, CFilterList* field,
    uint32_t dialogId1, uint32_t dialogId2, uint32_t descriptionId, uint32_t commandId)
    : CPropertyGridItem(id, captionId, descriptionId)
    , field_(field)
    , dialogId1_(dialogId1)
    , dialogId2_(dialogId2)
    , commandId_(commandId)
{
}

QString CPropertyGridItemFilter::ValueText() const
{
    if (field_->isEmpty())
        return MakeResString(kStrNoMasks);
    return MakeResString(kStrMaskCount).replace(QStringLiteral("%u"), QString::number(field_->size()));
}

// The dialog gets the bound list itself to edit. A false result is treated as no change, so
// neither the text nor the page is updated then.
void CPropertyGridItemFilter::OnButton()
{
    if (filterDialog && filterDialog(field_, dialogId1_, dialogId2_, commandId_))
        ValueSet();
}

// ---- in-place edit

CPropertyGridInplaceEdit::CPropertyGridInplaceEdit(int filter, QWidget* parent)
    : QLineEdit(parent)
    , filter_(filter)
{
    setObjectName(QStringLiteral("InplaceEdit"));
}

void CPropertyGridInplaceEdit::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    const bool control = key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter
        || key == Qt::Key_Escape || key == Qt::Key_Delete || key == Qt::Key_Left || key == Qt::Key_Right
        || key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Tab;
    // the edit's own commands (select all, copy, paste, undo) stay; a paste is read as a number
    const bool command = e->matches(QKeySequence::SelectAll) || e->matches(QKeySequence::Copy)
        || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Undo)
        || e->matches(QKeySequence::Redo);
    // With filter 1 a key that gives no digit is dropped here and does not reach the edit. Other
    // filter values restrict nothing. Pasted text is not checked at this point; the item turns it
    // into a number afterwards.
    if (!control && !command && filter_ == 1) {
        const QString t = e->text();
        if (t.isEmpty() || !t.at(0).isDigit())
            return;
    }
    QLineEdit::keyPressEvent(e);
}

// ---- page base

CSettingsPage::CSettingsPage(int pageIndex, uint32_t titleId, QWidget* parent)
    : QTreeWidget(parent)
    , pageIndex_(pageIndex)
    , title_(LoadStringTitle(titleId))
{
    setObjectName(QStringLiteral("SettingsPage%1").arg(pageIndex));
    setColumnCount(2);
    setHeaderHidden(true);
    // A view does not own its delegate, so the page is passed as parent to have it deleted with
    // the page.
    setItemDelegate(new CPropertyGridDelegate(this));
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
        | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setAlternatingRowColors(false);
    setRootIsDecorated(true);
    setIndentation(12);
    header()->setStretchLastSection(true);
    setColumnWidth(0, 200);
    // Hidden explicitly, so showing the parent does not bring up the page; whoever owns it has to
    // show it.
    setVisible(false);
}

// Builds once; later calls return at once. created_ is set only after CreateItems, so the
// LoadValues call here does not yet try to refresh rows. The flags are cleared last, so the page
// starts with no edits.
void CSettingsPage::CreatePage()
{
    if (created_)
        return;
    LoadValues(true);
    CreateItems();
    created_ = true;
    expandAll();
    Refresh(nullptr);
    ClearAllChanged();
}

// The base reacts only to null, meaning everything may have changed. With a single item there is
// nothing to do, as ValueSet has already updated its text.
void CSettingsPage::Refresh(CPropertyGridItem* changed)
{
    if (!changed)
        RefreshAll();
}

void CSettingsPage::RefreshAll()
{
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (auto* item = dynamic_cast<CPropertyGridItem*>(*it))
            item->Refresh();
    viewport()->update();
}

// The open control is read but not closed. Its TakeEditor can run the whole chain of ValueSet and
// OnItemNotify, so a commit may itself switch the profile.
int CSettingsPage::Commit()
{
    // an open in-place control gives its text to its item
    if (QTreeWidgetItem* item = currentItem())
        if (isPersistentEditorOpen(item, kValueColumn) || state() == QAbstractItemView::EditingState)
            if (QWidget* editor = indexWidget(currentIndex().siblingAtColumn(kValueColumn)))
                if (auto* grid = dynamic_cast<CPropertyGridItem*>(item))
                    grid->TakeEditor(editor);
    Refresh(nullptr);
    return 1;
}

bool CSettingsPage::AnyChanged() const
{
    // The iterator takes only a non-const tree, hence the cast; nothing is modified here.
    for (QTreeWidgetItemIterator it(const_cast<CSettingsPage*>(this)); *it; ++it)
        if (auto* item = dynamic_cast<CPropertyGridItem*>(*it); item && item->IsChanged())
            return true;
    return false;
}

void CSettingsPage::ClearAllChanged()
{
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (auto* item = dynamic_cast<CPropertyGridItem*>(*it))
            item->ClearChanged();
}

// Gives the first match in tree order, or null. Before CreatePage has run there are no items to
// find.
CPropertyGridItem* CSettingsPage::FindItem(uint32_t id) const
{
    for (QTreeWidgetItemIterator it(const_cast<CSettingsPage*>(this)); *it; ++it)
        if (auto* item = dynamic_cast<CPropertyGridItem*>(*it); item && item->Id() == id)
            return item;
    return nullptr;
}

QTreeWidgetItem* CSettingsPage::AddCategory(uint32_t captionId)
{
    // The row is created inside the tree because spanning and expansion are states kept by the
    // view; set on a loose item they would have no effect.
    auto* category = new QTreeWidgetItem(this);
    category->setText(0, MakeResString(captionId));
    QFont bold = font();
    bold.setBold(true);
    category->setFont(0, bold);
    category->setFirstColumnSpanned(true);
    category->setFlags(Qt::ItemIsEnabled);
    category->setBackground(0, QColor(225, 232, 245));
    category->setExpanded(true);
    return category;
}

// The category takes ownership of the item. The bound field must be readable already, since
// ValueText is called at once.
CPropertyGridItem* CSettingsPage::AddItem(QTreeWidgetItem* category, CPropertyGridItem* item)
{
    category->addChild(item);
    item->setText(1, item->ValueText());
    return item;
}

// For the edit that causes the switch, listeners get the profile code instead of the item's code.
// Later edits find the user-defined profile current and are passed on as ordinary changes. Refresh
// comes after the signal, so it sees what the listeners did.
void CSettingsPage::OnItemNotify(int code, CPropertyGridItem* item)
{
    if (code == kCodeValueChanged || code == kCodeValueChanged2) {
        // an edit of a profile that is not the user-defined one goes into that one
        if (void* profile = SwitchToUserDefined()) {
            emit notify(kCodeProfileToUserDefined, profile);
            Refresh(item);
            return;
        }
    }
    emit notify(code, item);
    if (code == kCodeValueChanged || code == kCodeValueChanged2)
        Refresh(item);
}

void CSettingsPage::keyPressEvent(QKeyEvent* e)
{
    // While a value is being edited, Enter and Escape belong to the editor and must not end the
    // dialog.
    if (state() != QAbstractItemView::EditingState) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            emit okPressed();
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            emit cancelPressed();
            return;
        }
    }
    // Tested before the editing keys, so on an item that has children Space folds it, and only F2
    // opens its value.
    if (state() != QAbstractItemView::EditingState && e->key() == Qt::Key_Space && currentItem()
        && currentItem()->childCount() > 0) {
        currentItem()->setExpanded(!currentItem()->isExpanded());
        return;
    }
    // the keyboard's way into a value: F2 or Space opens the editor of the focused row
    if (state() != QAbstractItemView::EditingState && (e->key() == Qt::Key_F2 || e->key() == Qt::Key_Space)
        && dynamic_cast<CPropertyGridItem*>(currentItem())) {
        edit(indexFromItem(currentItem(), kValueColumn));
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

void CSettingsPage::focusInEvent(QFocusEvent* e)
{
    QTreeWidget::focusInEvent(e);
    // Category rows are passed over, so the keyboard starts on a row that has a value.
    if (!currentItem())
        for (QTreeWidgetItemIterator it(this); *it; ++it)
            if (dynamic_cast<CPropertyGridItem*>(*it)) {
                setCurrentItem(*it);
                break;
            }
}

// ---- pages bound to a create profile list

COptionsPageCreateImage::COptionsPageCreateImage(
    int pageIndex, uint32_t titleId, CCreateImageOptionsList* list, QWidget* parent)
    : CSettingsPage(pageIndex, titleId, parent)
    , list_(list)
{
}

// The two flags are held as int beside the working record because the grid items bind to int
// fields. customSize_ is not filled here; a page that offers a custom split size has to set it in
// its override, as HasChangedValues compares it.
void COptionsPageCreateImage::CopyIn(const _OPTIONS_CREATEIMAGE& profile)
{
    CCreateImageOptionsList::CopyValues(&working_, profile);
    working_.excludeMasks.Assign(profile.excludeMasks);
    working_.noCompressMasks.Assign(profile.noCompressMasks);
    engineSwitch_ = static_cast<int>(profile.engineSwitch);
    parameterFlag_ = static_cast<int>(profile.parameterFlag);
}

// Without force, a page bound to a preset keeps its working values and stores them into the
// current profile. That suits the moment after SwitchToUserDefined. To show a newly picked
// profile, pass force, or the old values would be stored into it. A page already bound to the
// user-defined profile reloads in both cases.
void COptionsPageCreateImage::LoadValues(bool force)
{
    _OPTIONS_CREATEIMAGE* current = list_->Find(list_->currentId);
    if (!force && bound_ && bound_->id != kProfileUserDefined && current) {
        // the edits move into the profile that is current now (the user-defined one)
        bound_ = current;
        Store();
    } else if (current) {
        bound_ = current;
        CopyIn(*current);
    }
    if (created_)
        Refresh(nullptr);
    ClearAllChanged();
}

// With a preset current nothing is stored, and neither is an invalid page.
void COptionsPageCreateImage::Apply()
{
    if (list_->currentId == kProfileUserDefined && IsValid())
        Store();
}

int COptionsPageCreateImage::Commit()
{
    Apply();
    // An invalid page answers 0 and leaves the open editor and the rows as they are.
    if (!IsValid())
        return 0;
    return CSettingsPage::Commit();
}

// Goes back to the bound record, so edits already stored there stay. RefreshAll does not notify,
// so the reset is not taken for an edit.
void COptionsPageCreateImage::Reset()
{
    if (bound_)
        CopyIn(*bound_);
    RefreshAll();
    ClearAllChanged();
}

bool COptionsPageCreateImage::HasChangedValues() const
{
    if (!bound_)
        return false;
    const _OPTIONS_CREATEIMAGE& b = *bound_;
    // The custom size counts only while the custom split is selected; otherwise a leftover number
    // would make an untouched profile look edited.
    return working_.imageKind != b.imageKind || working_.compression != b.compression
        || working_.encryption != b.encryption || working_.checksum != b.checksum || working_.splitIndex != b.splitIndex
        || working_.baseImagePath != b.baseImagePath || working_.comment != b.comment
        || static_cast<uint32_t>(engineSwitch_) != b.engineSwitch
        || static_cast<uint32_t>(parameterFlag_) != b.parameterFlag || working_.excludeMasks != b.excludeMasks
        || working_.noCompressMasks != b.noCompressMasks
        || (working_.splitIndex == kSplitCustom && customSize_ != b.splitSize);
}

// Has a side effect: it changes the list's current id. Typing a value equal to the preset's does
// not switch. bound_ still points at the preset afterwards, until LoadValues(false) moves it.
void* COptionsPageCreateImage::SwitchToUserDefined()
{
    if (list_->currentId == kProfileUserDefined || !HasChangedValues())
        return nullptr;
    list_->currentId = kProfileUserDefined;
    return list_->Find(kProfileUserDefined);
}

void COptionsPageCreateImage::Snapshot()
{
    saved_.clear();
    // These are deep copies, so later edits of the list do not reach them. As in CopyIn, the mask
    // lists are assigned separately.
    for (const auto& p : *list_) {
        auto copy = std::make_unique<_OPTIONS_CREATEIMAGE>();
        CCreateImageOptionsList::CopyValues(copy.get(), *p);
        copy->excludeMasks.Assign(p->excludeMasks);
        copy->noCompressMasks.Assign(p->noCompressMasks);
        saved_.push_back(std::move(copy));
    }
    savedCurrent_ = list_->currentId;
}

// Values are copied back into the existing records, matched by id, so pointers such as bound_ stay
// valid. A record that is no longer in the list is skipped. The working copy is not reloaded here.
void COptionsPageCreateImage::Rollback()
{
    for (const auto& s : saved_) {
        if (_OPTIONS_CREATEIMAGE* p = list_->Find(s->id)) {
            CCreateImageOptionsList::CopyValues(p, *s);
            p->excludeMasks.Assign(s->excludeMasks);
            p->noCompressMasks.Assign(s->noCompressMasks);
        }
    }
}

// ---- pages bound to a restore profile list

COptionsPageRestoreImage::COptionsPageRestoreImage(
    int pageIndex, uint32_t titleId, CRestoreImageOptionsList* list, QWidget* parent)
    : CSettingsPage(pageIndex, titleId, parent)
    , list_(list)
{
}

// Follows the same rules for force as the create page, but the record is copied whole by
// assignment.
void COptionsPageRestoreImage::LoadValues(bool force)
{
    _OPTIONS_RESTOREIMAGE* current = list_->Find(list_->currentId);
    if (!force && bound_ && bound_->id != kProfileUserDefined && current) {
        bound_ = current;
        Store();
    } else if (current) {
        bound_ = current;
        working_ = *current;
        option2_ = static_cast<int>(current->option2);
    }
    if (created_)
        Refresh(nullptr);
    ClearAllChanged();
}

// Unlike the create page there is no validity check, so Commit here gives whatever the base
// returns.
void COptionsPageRestoreImage::Apply()
{
    if (list_->currentId == kProfileUserDefined)
        Store();
}

int COptionsPageRestoreImage::Commit()
{
    Apply();
    return CSettingsPage::Commit();
}

void COptionsPageRestoreImage::Reset()
{
    if (bound_) {
        working_ = *bound_;
        option2_ = static_cast<int>(bound_->option2);
    }
    RefreshAll();
    ClearAllChanged();
}

// Only these two options decide whether an edit leaves the preset. An option added to the page has
// to be compared here too, or editing it would not switch the profile.
bool COptionsPageRestoreImage::HasChangedValues() const
{
    return bound_ && (static_cast<uint32_t>(option2_) != bound_->option2 || working_.option1 != bound_->option1);
}

void* COptionsPageRestoreImage::SwitchToUserDefined()
{
    if (list_->currentId == kProfileUserDefined || !HasChangedValues())
        return nullptr;
    list_->currentId = kProfileUserDefined;
    return list_->Find(kProfileUserDefined);
}

void COptionsPageRestoreImage::Snapshot()
{
    saved_.clear();
    for (const auto& p : *list_)
        saved_.push_back(*p);
    savedCurrent_ = list_->currentId;
}

void COptionsPageRestoreImage::Rollback()
{
    for (const auto& s : saved_)
        if (_OPTIONS_RESTOREIMAGE* p = list_->Find(s.id))
            *p = s;
}

} // namespace gui
