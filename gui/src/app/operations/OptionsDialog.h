#pragma once
// The page dialog of the options and settings: a tree of pages on the left, the chosen
// page beside it, OK, Cancel, Apply and Help for all pages at once; and the pages of the
// create-image and restore-image options and of the program's settings.
#include "gui/src/app/controls/ColoredDialog.h"
#include "gui/src/app/controls/SettingsPage.h"
#include "gui/src/app/operations/GuiDoc.h"

#include <QPushButton>
#include <QTreeWidget>
#include <vector>

namespace gui {

class CImageOperation;

// dialog templates, titles and help contexts
inline constexpr uint32_t kTemplateOptions = 163;
inline constexpr uint32_t kTemplateSettings = 154;
inline constexpr uint32_t kStrCreateOptionsTitle = 408;
inline constexpr uint32_t kStrRestoreOptionsTitle = 409;
inline constexpr uint32_t kStrSettingsTitle = 410;
inline constexpr uint32_t kHelpCreateOptions = 33518;
inline constexpr uint32_t kHelpRestoreOptions = 33519;

// messages of the basic page
inline constexpr uint32_t kMsgNoBaseImage = 570;
inline constexpr uint32_t kMsgBaseImageUnreadable = 575;
inline constexpr uint32_t kMsgBaseImageNoDevices = 574;

class CDlgOptions : public CColoredDialog
{
    Q_OBJECT
public:
    // the start page by its 1-based number; out of range: the first
    CDlgOptions(uint32_t titleFormatId, std::vector<CSettingsPage*> pages, uint32_t helpContext, int startPage,
        uint32_t templateId = kTemplateOptions, QWidget* parent = nullptr);

    CSettingsPage* CurrentPage() const { return current_; }
    // the title format with the profile's name
    void SetProfileTitle(const QString& name);
    void SelectPage(CSettingsPage* page);
    bool ApplyEnabled() const { return applyFlag_; }
    QTreeWidget* tree() const { return tree_; }

    // OK: every page applies; the first invalid page is shown and the dialog stays open
    void OnOK();
    void OnCancel();
    void OnApply();

protected:
    void OnPageNotify(int code, void* argument);
    void UpdateApply();
    void resizeEvent(QResizeEvent* e) override;

    uint32_t titleFormatId_;
    std::vector<CSettingsPage*> pages_;
    CSettingsPage* current_ = nullptr;
    bool applyFlag_ = false;
    QTreeWidget* tree_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* apply_;
    QPushButton* help_;
};

class CDlgSettings : public CDlgOptions
{
    Q_OBJECT
public:
    CDlgSettings(uint32_t titleId, std::vector<CSettingsPage*> pages, int startPage, QWidget* parent = nullptr);
};

// The profile page of an options dialog: one choice of the list's profiles; choosing one
// makes it current and every page loads it (code 0x8068); Cancel makes the profile current
// again that was current when the page loaded.
template<class Page> class CProfileChoicePage : public Page
{
public:
    using Page::Page;
    void LoadValues(bool force) override
    {
        Page::LoadValues(force);
        remembered_ = this->bound_ ? this->bound_->id : this->list_->currentId;
        chosen_ = this->list_->currentId;
        if (this->created_)
            this->RefreshAll();
    }
    void Reset() override
    {
        this->list_->currentId = remembered_;
        chosen_ = remembered_;
        this->RefreshAll();
    }
    void Store() override { }
    bool HasChangedValues() const override { return false; }
    void OnItemNotify(int code, CPropertyGridItem* item) override
    {
        if (code != kCodeValueChanged)
            return;
        if (item && item->Id() == kProfileChoiceItem) {
            this->list_->currentId = chosen_;
            emit this->notify(kCodeProfileChosen, this->list_->Find(chosen_));
            return;
        }
        emit this->notify(code, item);
    }

protected:
    static constexpr uint32_t kProfileChoiceItem = 1;
    void AddProfileChoice(uint32_t categoryId)
    {
        QTreeWidgetItem* category = this->AddCategory(categoryId);
        auto* profile = new CPropertyGridItemCombo(kProfileChoiceItem, 413, &chosen_, 4, 414);
        for (const auto& p : *this->list_)
            profile->AddEntry(p->name, static_cast<int32_t>(p->id));
        this->AddItem(category, profile);
    }

    uint32_t chosen_ = 0;
    uint32_t remembered_ = 0;
};

// ---- create-image option pages

class COptionsCreateImageBasic : public COptionsPageCreateImage
{
    Q_OBJECT
public:
    COptionsCreateImageBasic(CCreateImageOptionsList* list, CGuiDoc* document, QWidget* parent = nullptr);
    void LoadValues(bool force) override;
    void Refresh(CPropertyGridItem* changed) override;
    void Apply() override;
    void Reset() override;
    void Store() override;
    int CustomSize() const { return customSize_; }

protected:
    void CreateItems() override;

private:
    void ShowCustomSizeOfIndex();
    CGuiDoc* document_;
};

class COptionsCreateImageAdvanced : public COptionsPageCreateImage
{
    Q_OBJECT
public:
    explicit COptionsCreateImageAdvanced(CCreateImageOptionsList* list, QWidget* parent = nullptr);
    void Store() override;

protected:
    void CreateItems() override;
};

class COptionsCreateImageProfils : public CProfileChoicePage<COptionsPageCreateImage>
{
public:
    explicit COptionsCreateImageProfils(CCreateImageOptionsList* list, QWidget* parent = nullptr);

protected:
    void CreateItems() override { AddProfileChoice(412); }
};

// ---- restore-image option pages

class COptionsRestoreImageAdvanced : public COptionsPageRestoreImage
{
    Q_OBJECT
public:
    explicit COptionsRestoreImageAdvanced(CRestoreImageOptionsList* list, QWidget* parent = nullptr);
    void Apply() override;
    void Store() override;

protected:
    void CreateItems() override;
};

class COptionsRestoreImageProfils : public CProfileChoicePage<COptionsPageRestoreImage>
{
public:
    explicit COptionsRestoreImageProfils(CRestoreImageOptionsList* list, QWidget* parent = nullptr);

protected:
    void CreateItems() override { AddProfileChoice(415); }
};

// ---- settings pages: a committed copy and the edited copy on the grid

class CSettingsGeneral : public CSettingsPage
{
    Q_OBJECT
public:
    CSettingsGeneral(const std::vector<CImageOperation*>& models, const GeneralSettings& values, uint32_t titleId,
        QWidget* parent = nullptr);
    void Apply() override { committed_ = edited_; }
    int Commit() override;
    void Reset() override;
    const GeneralSettings& Committed() const { return committed_; }

protected:
    void CreateItems() override;

private:
    std::vector<CImageOperation*> models_;
    GeneralSettings committed_, edited_;
    int startCommand_ = 0, loadFlag_ = 0;
};

class CSettingsCreateImage : public CSettingsPage
{
    Q_OBJECT
public:
    CSettingsCreateImage(CreateImageSettings* settings, uint32_t titleId, QWidget* parent = nullptr);
    // the folder test first; a refused folder shows its normalised form and keeps the page
    void Apply() override;
    void Snapshot() override { saved_ = *committed_; }
    void Rollback() override { *committed_ = saved_; }
    int Commit() override;
    void Reset() override;

protected:
    void CreateItems() override;

private:
    CreateImageSettings* committed_;
    CreateImageSettings edited_;
    CreateImageSettings saved_;
};

class CSettingsRestoreImage : public CSettingsPage
{
    Q_OBJECT
public:
    CSettingsRestoreImage(RestoreImageSettings* settings, uint32_t titleId, QWidget* parent = nullptr);
    void Apply() override;
    void Snapshot() override { saved_ = *committed_; }
    void Rollback() override { *committed_ = saved_; }
    int Commit() override;
    void Reset() override;

protected:
    void CreateItems() override;

private:
    RestoreImageSettings* committed_;
    RestoreImageSettings edited_;
    RestoreImageSettings saved_;
    int validate_ = 0;
};

} // namespace gui
