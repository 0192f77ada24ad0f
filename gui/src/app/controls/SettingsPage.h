#pragma once
// The property grid of the options and settings pages: its six item kinds bound directly
// to fields of a working record, the in-place edit filter, the page base with its
// load/apply/commit/reset protocol, and the two bases that bind a page to a profile list.
#include "gui/src/app/foundation/FilterList.h"
#include "gui/src/app/resources/OptionsList.h"

#include <QLineEdit>
#include <QString>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace gui {

class CGuiDoc;

// codes of the page notification (the item-changed message)
inline constexpr int kCodeValueChanged = 3;
inline constexpr int kCodeValueChanged2 = 4;
inline constexpr int kCodeRedraw = 7;
inline constexpr int kCodeProfileToUserDefined = 0x8067;
inline constexpr int kCodeProfileChosen = 0x8068;

inline constexpr uint32_t kStrTrue = 224;
inline constexpr uint32_t kStrFalse = 225;
inline constexpr uint32_t kStrNoMasks = 339;
inline constexpr uint32_t kStrMaskCount = 340;

class CSettingsPage;

// One grid item: an id, a bound field, a description. Setting a value redraws the grid and
// notifies the page with code 3.
class CPropertyGridItem : public QTreeWidgetItem
{
public:
    CPropertyGridItem(uint32_t id, uint32_t captionId, uint32_t descriptionId);
    uint32_t Id() const { return id_; }
    CSettingsPage* Page() const;
    bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    // an edit made since the last load, commit or reset
    bool IsChanged() const { return changed_; }
    void ClearChanged() { changed_ = false; }

    // the value shown
    virtual QString ValueText() const = 0;
    // shows the bound field again
    virtual void Refresh() { setText(1, ValueText()); }
    // the in-place control, or none
    virtual QWidget* CreateEditor(QWidget* parent);
    // the control's value into the field
    virtual void TakeEditor(QWidget* editor);
    // the item's button (Browse, Filter)
    virtual void OnButton() { }
    virtual bool HasButton() const { return false; }

protected:
    // redraws and tells the page (code 3)
    void ValueSet();

    uint32_t id_;
    uint32_t descriptionId_;
    bool readOnly_ = false;
    bool changed_ = false;
};

// A drop-down of entries (text, data) bound to an integer field of 1 to 4 bytes.
class CPropertyGridItemCombo : public CPropertyGridItem
{
public:
    CPropertyGridItemCombo(uint32_t id, uint32_t captionId, void* field, int fieldSize, uint32_t descriptionId);
    void AddEntry(const QString& text, int32_t data) { entries_.push_back({ text, data }); }
    // the entry's data into the field (low bytes, little-endian), then code 3
    void Choose(int entryIndex);
    // the field as a signed value of its size
    int32_t FieldValue() const;
    int EntryCount() const { return static_cast<int>(entries_.size()); }
    QString ValueText() const override;
    QWidget* CreateEditor(QWidget* parent) override;
    void TakeEditor(QWidget* editor) override;

protected:
    struct Entry
    {
        QString text;
        int32_t data;
    };
    std::vector<Entry> entries_;
    void* field_;
    int fieldSize_;
};

// Yes/no over an int: strings 224 and 225.
class CPropertyGridItemBool : public CPropertyGridItemCombo
{
public:
    CPropertyGridItemBool(uint32_t id, uint32_t captionId, int* field, uint32_t descriptionId);
};

// A number in [minimum, maximum], edited with digits only.
class CPropertyGridItemLong : public CPropertyGridItem
{
public:
    CPropertyGridItemLong(
        uint32_t id, uint32_t captionId, int* field, uint32_t descriptionId, int minimum, int maximum);
    // read-only items take the value as given, others clamp it
    void SetValue(const QString& text);
    QString ValueText() const override { return QString::number(*field_); }
    QWidget* CreateEditor(QWidget* parent) override;
    void TakeEditor(QWidget* editor) override;

private:
    int* field_;
    int minimum_, maximum_;
};

// A path: an in-place edit and a button (mode 0 image file, 1 folder).
class CPropertyGridItemBrowse : public CPropertyGridItem
{
public:
    CPropertyGridItemBrowse(uint32_t id, uint32_t captionId, QString* field, uint32_t descriptionId, int mode);
    void SetValue(const QString& text);
    QString ValueText() const override { return *field_; }
    QWidget* CreateEditor(QWidget* parent) override;
    void TakeEditor(QWidget* editor) override;
    bool HasButton() const override { return true; }
    void OnButton() override;

private:
    QString* field_;
    int mode_;
};

// A text of several lines.
class CPropertyGridItemMultiline : public CPropertyGridItem
{
public:
    CPropertyGridItemMultiline(uint32_t id, uint32_t captionId, int lines, QString* field, uint32_t descriptionId);
    QString ValueText() const override { return QString(*field_).replace(u'\n', u' '); }
    QWidget* CreateEditor(QWidget* parent) override;
    void TakeEditor(QWidget* editor) override;

private:
    int lines_;
    QString* field_;
};

// A mask list edited in the filter dialog.
class CPropertyGridItemFilter : public CPropertyGridItem
{
public:
    CPropertyGridItemFilter(uint32_t id, uint32_t captionId, CFilterList* field, uint32_t dialogId1, uint32_t dialogId2,
        uint32_t descriptionId, uint32_t commandId);
    QString ValueText() const override;
    bool HasButton() const override { return true; }
    void OnButton() override;
    // the filter dialog: the list to edit, its two texts and the command; true on OK
    static std::function<bool(CFilterList* list, uint32_t textId1, uint32_t textId2, uint32_t commandId)> filterDialog;

private:
    CFilterList* field_;
    uint32_t dialogId1_, dialogId2_, commandId_;
};

// The in-place edit: filter -1 none set, 0 any character, 1 digits only. Backspace, Enter
// and Escape always pass.
class CPropertyGridInplaceEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CPropertyGridInplaceEdit(int filter, QWidget* parent = nullptr);
    int Filter() const { return filter_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int filter_;
};

// The base of every page of the options and settings dialogs.
class CSettingsPage : public QTreeWidget
{
    Q_OBJECT
public:
    CSettingsPage(int pageIndex, uint32_t titleId, QWidget* parent = nullptr);

    int PageIndex() const { return pageIndex_; }
    const QString& Title() const { return title_; }
    bool IsValid() const { return valid_ != 0; }
    void SetValid(bool valid) { valid_ = valid ? 1 : 0; }

    // builds the items once, after loading the values (force)
    void CreatePage();
    virtual void LoadValues(bool force) { (void)force; }
    virtual void Refresh(CPropertyGridItem* changed);
    virtual void Apply() { }
    // every open in-place edit takes its text; 1
    virtual int Commit();
    virtual void Reset() { }
    virtual void Store() { }
    // what a refused OK puts back: the bound records as they were before the pages applied
    virtual void Snapshot() { }
    virtual void Rollback() { }
    // some item holds an edit since the last load
    bool AnyChanged() const;
    // every item shows its field again
    void RefreshAll();

    CPropertyGridItem* FindItem(uint32_t id) const;
    QTreeWidgetItem* AddCategory(uint32_t captionId);
    CPropertyGridItem* AddItem(QTreeWidgetItem* category, CPropertyGridItem* item);
    // an item told of a change (the item-changed message)
    virtual void OnItemNotify(int code, CPropertyGridItem* item);
    // when the page edits a profile other than the user-defined one: makes that one current
    // and gives it; otherwise none
    virtual void* SwitchToUserDefined() { return nullptr; }

signals:
    // passed to the dialog: a code and its argument (an item or a profile record)
    void notify(int code, void* argument);
    // Enter and Escape outside an in-place control: the dialog's OK and Cancel
    void okPressed();
    void cancelPressed();

protected:
    virtual void CreateItems() = 0;
    void ClearAllChanged();
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

    int pageIndex_;
    QString title_;
    int valid_ = 1;
    bool created_ = false;
};

// A page bound to the create profile list: the current profile and a working copy.
class COptionsPageCreateImage : public CSettingsPage
{
    Q_OBJECT
public:
    COptionsPageCreateImage(int pageIndex, uint32_t titleId, CCreateImageOptionsList* list, QWidget* parent = nullptr);
    void LoadValues(bool force) override;
    void Apply() override;
    int Commit() override;
    void Reset() override;
    void* SwitchToUserDefined() override;
    // the working values differ from the bound profile's
    virtual bool HasChangedValues() const;
    _OPTIONS_CREATEIMAGE& Working() { return working_; }
    void Snapshot() override;
    void Rollback() override;

protected:
    // the profile's values into the working copy
    virtual void CopyIn(const _OPTIONS_CREATEIMAGE& profile);

    CCreateImageOptionsList* list_;
    std::vector<std::unique_ptr<_OPTIONS_CREATEIMAGE>> saved_;
    uint32_t savedCurrent_ = 0;
    _OPTIONS_CREATEIMAGE* bound_ = nullptr;
    _OPTIONS_CREATEIMAGE working_;
    // working ints of the yes/no and number items
    int customSize_ = 0;
    int engineSwitch_ = 0, parameterFlag_ = 1;
};

// A page bound to the restore profile list.
class COptionsPageRestoreImage : public CSettingsPage
{
    Q_OBJECT
public:
    COptionsPageRestoreImage(
        int pageIndex, uint32_t titleId, CRestoreImageOptionsList* list, QWidget* parent = nullptr);
    void LoadValues(bool force) override;
    void Apply() override;
    int Commit() override;
    void Reset() override;
    void* SwitchToUserDefined() override;
    virtual bool HasChangedValues() const;
    void Snapshot() override;
    void Rollback() override;

protected:
    CRestoreImageOptionsList* list_;
    std::vector<_OPTIONS_RESTOREIMAGE> saved_;
    uint32_t savedCurrent_ = 0;
    _OPTIONS_RESTOREIMAGE* bound_ = nullptr;
    _OPTIONS_RESTOREIMAGE working_;
    int option2_ = 0;
};

} // namespace gui
