#pragma once
// The operation models of the three pages: the start page, create image and restore image.
// A model holds the command states of its page, its task-panel groups, its tabs and its
// stored settings, and answers the commands of its page.
#include "gui/src/app/controls/CommandIcon.h"
#include "gui/src/app/controls/TaskPanel.h"
#include "gui/src/app/dialogs/CreateImageDialog.h"
#include "gui/src/app/foundation/WindowLists.h"
#include "gui/src/app/resources/Commands.h"
#include "gui/src/app/resources/DeviceList.h"
#include "gui/src/app/resources/OptionsList.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sys/types.h>
#include <vector>

class QWidget;

namespace image {
class CImageInformation;
}

namespace gui {

class CGuiDoc;
class CImageOperationView;
class CSettingsPage;

// the checksum new images get: every block's SHA2-256 digest, which validation and restore check
inline constexpr uint16_t kDefaultChecksum = 3;

// task-panel groups by caption id
inline constexpr uint32_t kGroupPages = 33505;
inline constexpr uint32_t kGroupTasks = 33506;
inline constexpr uint32_t kGroupHelp = 33507;
inline constexpr uint32_t kGroupDetails = 33508;
inline constexpr uint32_t kGroupImage = 33509;
inline constexpr uint32_t kGroupOptions = 33510;

// command state bits
inline constexpr uint8_t kStateEnabled = 0x01;
inline constexpr uint8_t kStateChecked = 0x02;
inline constexpr uint8_t kStateThird = 0x04;

// results
inline constexpr uint64_t kResultInvalid = 87;
inline constexpr uint64_t kResultCancelled = 1223;

class CImageOperation
{
public:
    struct PageInfo
    {
        uint32_t pageId;
        uint32_t textId; // the page's description
        uint32_t tipId;
        uint32_t summaryId;
        QColor colour1, colour2;
    };

    CImageOperation(CGuiDoc* document, const PageInfo& info);
    virtual ~CImageOperation();
    CImageOperation(const CImageOperation&) = delete;
    CImageOperation& operator=(const CImageOperation&) = delete;

    uint32_t PageId() const { return info_.pageId; }
    // the page id's string, its name (title line without "&"), description and tip
    QString Caption() const;
    QString Name() const;
    QString Description() const;
    QString Tip() const;
    uint32_t SummaryId() const { return info_.summaryId; }
    QColor Colour1() const { return info_.colour1; }
    QColor Colour2() const { return info_.colour2; }
    CGuiDoc* document() const { return document_; }

    // command states
    bool HasCommand(uint32_t id) const { return states_.count(id) != 0; }
    uint8_t CommandState(uint32_t id) const;
    void SetCommandState(uint32_t id, uint8_t state) { states_[id] = state; }
    void EnableCommand(uint32_t id, bool enable);
    void CheckCommand(uint32_t id, bool check);

    // task-panel groups, in order
    const CTaskList& Groups() const { return groupList_; }
    CTaskPanelGroup* AddGroup(uint32_t captionId, bool expanded = true);
    // a link of a group with the command's own caption, or the caption of the text resource
    // (kind 2) when the style asks for it
    CTaskPanelGroupItem* AddLink(CTaskPanelGroup* group, uint32_t commandId, uint32_t style, uint32_t textId = 0);
    std::vector<QIcon> Icons() const;

    // tabs
    const CTabList& Tabs() const { return tabs_; }
    bool TabShown(uint32_t id) const { return hiddenTabs_.count(id) == 0; }
    void ShowTab(uint32_t id, bool show);
    uint32_t CurrentTab() const { return currentTab_; }
    void SetCurrentTab(uint32_t id) { currentTab_ = id; }
    // the window shown under a tab (made once by the main frame)
    virtual QWidget* CreateTabWindow(uint32_t tabId, QWidget* parent);

    // the tool-bar commands of the page (0 = separator)
    virtual std::vector<uint32_t> ToolBarCommands() const;
    // the main view of the page
    virtual CImageOperationView* CreateView(QWidget* parent);

    // the model's page of the settings dialog (owned by the caller), or none
    virtual CSettingsPage* CreateSettingsPage(QWidget* parent);
    // stored options
    virtual int LoadSettings(uint32_t flag);
    virtual void ApplySettings();
    virtual int SaveSettings(uint32_t flag);
    // a command of the page; 87 for commands the model does not know
    virtual uint64_t Execute(uint32_t id, uint64_t argument);
    virtual void Reset();
    // set when the machine's devices changed since the page was last shown
    bool refreshNeeded() const { return refreshNeeded_ != 0; }

protected:
    // on the page's activation after the machine's devices changed: `forget` drops what the
    // page points at, the refresh command is checked and the document rebuilt; 0 or the failure
    uint64_t RefreshIfDevicesChanged(const std::function<void()>& forget);
    // group 33505: one link per model of the document
    void FillPagesGroup();
    // group 33510: its links stay, the profile's summary follows them (`line` in bold,
    // then `text` line by line)
    void ShowProfileSummary(const QString& line, const QString& text);

    CGuiDoc* document_;
    PageInfo info_;
    std::map<uint32_t, uint8_t> states_;
    std::vector<std::unique_ptr<CTaskPanelGroup>> groups_;
    CTaskList groupList_;
    std::vector<uint32_t> iconCommands_;
    CTabList tabs_;
    std::set<uint32_t> hiddenTabs_;
    uint32_t currentTab_ = 0;
    uint32_t refreshNeeded_ = 0;
};

// The lines of a page's details group for its chosen device (a drive, volume or area of
// the machine or of an image), the group cleared first: text 330 without one; else its
// display text in bold and, for a drive, its name, model and size, for a volume with a
// letter its label, file system, size and used space, else its size in bytes and in MiB.
template<class Device> void FillDeviceDetails(CTaskPanelGroup* group, const Device* device, bool letteredVolume);

// The start page: the pages and tools of the program.
class CStartPage : public CImageOperation
{
public:
    explicit CStartPage(CGuiDoc* document);
    std::vector<uint32_t> ToolBarCommands() const override;
    CImageOperationView* CreateView(QWidget* parent) override;
    uint64_t Execute(uint32_t id, uint64_t argument) override;
};

// The create-image page: the machine's drives to choose from, the profile of the new
// image and the creation itself.
class CCreateImage : public CImageOperation
{
public:
    explicit CCreateImage(CGuiDoc* document);
    ~CCreateImage() override;
    uint64_t Execute(uint32_t id, uint64_t argument) override;
    CImageOperationView* CreateView(QWidget* parent) override;
    CSettingsPage* CreateSettingsPage(QWidget* parent) override;
    // the profiles under Templates (the user-defined one when the flag is set) and the
    // 536-byte "CreateImage" record of the page
    int LoadSettings(uint32_t flag) override;
    int SaveSettings(uint32_t flag) override;
    void Reset() override;
    // the options dialog on the current profile, again until the chosen profile is usable;
    // 0 after OK, 1223 after Cancel
    uint64_t ShowOptions();
    // message 431 with the profile's name, and the kind, compression and encryption lines
    void GetProfileSummary(QString* line, QString* text) const;
    CCreateImageOptionsList& options() { return options_; }
    CreateImageSettings& settings() { return settings_; }

    // the option fields taken from the current profile
    uint16_t imageKind() const { return kind_; }
    uint16_t compression() const { return compression_; }
    uint16_t encryption() const { return encryption_; }
    // the device the page's focus is on (details group), or none
    CDevice* currentDevice() const { return currentDevice_; }
    void SetCurrentDevice(CDevice* device) { currentDevice_ = device; }
    // the devices of the base image of an incremental profile
    const CImageDeviceList& baseDevices() const { return baseDevices_; }
    // the image written by the last creation, its sources text and its outcome
    const QString& targetPath() const { return targetPath_; }
    const QString& lastSources() const { return lastSources_; }

    // What a creation takes from the device list: drives, volumes and areas, the sources
    // text, the volumes the image may go to and those it must not go to.
    struct Sources
    {
        std::vector<storage::CDrive*> drives;
        std::vector<storage::CVolume*> volumes;
        std::vector<storage::CRegion*> regions;
        std::vector<CDevice*> devices; // every entry taken, with the volumes of taken drives
        QString text;
        std::vector<CreateTargetDrive> targets;
        std::vector<dev_t> imagedVolumes;
        uint16_t singleLetter = 0; // the letter when one lettered volume is all
    };
    static Sources WalkSources(const CDeviceList& list);
    // the default target folder: the documents folder and "Kelvo Kastervol"
    static QString DefaultTargetFolder();

private:
    // the eight steps of a creation; the option fields from the profile when asked
    uint64_t StartCreate(bool takeProfile);
    // 32800: the current profile into the option fields, the options dialog when unusable
    uint64_t TakeProfile(bool openOptions);
    // 0 when the profile can be used; else its message shown and the result
    uint64_t CheckProfile(const _OPTIONS_CREATEIMAGE& profile, bool showMessage);
    void UpdateStates();
    void FillDetails();
    void FillOptionsGroup();
    void BuildSummary();
    void SaveFields();
    void RestoreFields();

    CCreateImageOptionsList options_;
    CreateImageSettings settings_;
    uint16_t kind_ = 0, compression_ = 1, encryption_ = 0, checksum_ = kDefaultChecksum, deviceKind_ = 2;
    struct Fields
    {
        uint16_t kind, compression, encryption, checksum, deviceKind;
    } saved_ {};
    QString password_;
    QString comment_;
    QString targetPath_;
    QString lastSources_;
    CDevice* currentDevice_ = nullptr;
    std::unique_ptr<image::CImageInformation> parentInfo_;
    CImageDeviceList baseDevices_;
};

// The restore-image page: an image file, its drives, volumes and areas with the targets
// chosen for them, and the start of a restore.
class CRestoreImage : public CImageOperation
{
public:
    explicit CRestoreImage(CGuiDoc* document);
    ~CRestoreImage() override;
    uint64_t Execute(uint32_t id, uint64_t argument) override;
    CImageOperationView* CreateView(QWidget* parent) override;
    CSettingsPage* CreateSettingsPage(QWidget* parent) override;
    // the profiles and the 12-byte "RestoreImage" record of the page
    int LoadSettings(uint32_t flag) override;
    int SaveSettings(uint32_t flag) override;
    void Reset() override;
    uint64_t ShowOptions();
    // message 432 with the profile's name, and the lines of its two options
    void GetProfileSummary(QString* line, QString* text) const;
    CRestoreImageOptionsList& options() { return options_; }
    RestoreImageSettings& settings() { return settings_; }

    // the image file to restore from, what it holds and the targets chosen
    const QString& imagePath() const { return imagePath_; }
    void SetImagePath(const QString& path) { imagePath_ = path; }
    CImageDeviceList& imageDevices() { return imageDevices_; }
    image::CImageInformation* information() const { return information_.get(); }
    bool imageLoaded() const { return imageLoaded_; }
    CImageDevice* currentImageDevice() const { return currentImageDevice_; }
    void SetCurrentImageDevice(CImageDevice* device) { currentImageDevice_ = device; }
    // set when the page must read the image's objects again; cleared by the caller
    bool TakeReload();
    // the texts of the last start: the objects with their targets, and the notes
    const QString& lastTargets() const { return lastTargets_; }
    const QString& lastNotes() const { return lastNotes_; }

    // 32797: the image file's information and objects; 0 or the failure
    uint64_t LoadImage();

    // The letter of a restored volume: the target's own when it has one, else the source's
    // when it is free, else the lowest free from C on (0 when none); the letter chosen
    // leaves the free list.
    static uint16_t ChooseDriveLetter(uint16_t targetLetter, uint16_t sourceLetter, storage::LetterList& free);
    // What a restore would overwrite, one entry per linkage: the block devices of its
    // targets. 706 when one holds the image (its parts or parents), 719 when one holds the
    // running system, else 0.
    static uint32_t CheckTargets(
        const std::vector<std::vector<dev_t>>& linkTargets, const std::vector<dev_t>& imageVolumes, dev_t system);
    // the block devices a target entry stands for (a drive: its volumes in the live list)
    static std::vector<dev_t> TargetDevices(const CDevice& target, const CDeviceList& live);
    // the volumes that hold the image: its parts and its parent images
    std::vector<dev_t> ImageVolumes() const;

private:
    uint64_t StartRestore();
    void UpdateStates();
    void FillImageGroup();
    void FillDetails();
    void FillOptionsGroup();
    void BuildSummary();

    CRestoreImageOptionsList options_;
    RestoreImageSettings settings_;
    uint16_t kind_ = 0, deviceKind_ = 2;
    QString imagePath_;
    QString password_;
    QString lastTargets_;
    QString lastNotes_;
    std::unique_ptr<image::CImageInformation> information_;
    CImageDeviceList imageDevices_;
    CImageDevice* currentImageDevice_ = nullptr;
    bool imageLoaded_ = false;
    bool reload_ = false;
};

} // namespace gui
