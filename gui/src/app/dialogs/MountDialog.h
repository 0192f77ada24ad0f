#pragma once
// The mount dialog: the drives and volumes stored in one image file, mounted one at a time
// as virtual disks through the engine and the mount service, with the letter each volume
// gets and the image's password asked once.
#include "gui/src/app/dialogs/EngineDialog.h"
#include "gui/src/app/resources/DeviceList.h"
#include "gui/src/storage/storage/CStorage.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace image {
class CImageInformation;
}

namespace gui {

inline constexpr uint32_t kTplMount = 152;
inline constexpr uint32_t kMsgMountedDrive = 654;
inline constexpr uint32_t kMsgMountedVolume = 655;
inline constexpr uint32_t kMsgMountedNoLetter = 656;
inline constexpr uint32_t kMsgMountFailed = 566;
inline constexpr uint32_t kMsgNoFreeLetter = 568;
inline constexpr uint32_t kMsgMountWrongPassword = 704;
inline constexpr uint32_t kStrErrorLine = 550;
inline constexpr uint32_t kStrMountPasswordPrompt = 353;
inline constexpr int32_t kEngineWrongPassword = 115;
// the mount service refused a registration; its status tells why
inline constexpr int32_t kCodeMountServiceRefused = 126;
inline constexpr native::NTSTATUS kStatusNoMountService = native::STATUS_OBJECT_NAME_NOT_FOUND;

// detail pane labels
inline constexpr uint32_t kStrDetailModel = 301;
inline constexpr uint32_t kStrDetailSizeMiB = 303;
inline constexpr uint32_t kStrDetailSectors = 304;
inline constexpr uint32_t kStrDetailVolume = 305;
inline constexpr uint32_t kStrDetailFileSystem = 308;
inline constexpr uint32_t kStrDetailUsedMiB = 309;
inline constexpr uint32_t kStrDetailBytesPerSector = 316;
inline constexpr uint32_t kStrDetailSizeBytes = 319;
inline constexpr uint32_t kStrDetailUnknown = 210;

// the service's virtual disk that a drive letter names in the letter table; 0 for none
uint32_t VirtualDiskOfLetter(char16_t letter);

// whether the block device is mounted at a folder named by the letter (any case): the
// mount service mounts a volume with letter F at <media folder>/F
bool MountedUnderLetter(const QString& device, QChar letter);

// The letter a volume of an image gets: the letter it had when it was imaged when that one
// is free, else (also for a volume that had none) the first free letter after B.
// kNoLetterLeft when none fits.
inline constexpr uint16_t kNoLetterLeft = 0xFFFF;
uint16_t ChooseMountLetter(const storage::LetterList& free, uint16_t imagedLetter);

// The sentence of a failed mount, with the code (or the status) after it: it names the file
// the error record names when it is taken from the record (a part of a split image, a file
// of the chain), else the image's file; the mount service's words when it refused; then the
// engine's error string when there is one.
QString MountFailureText(
    const QString& imagePath, native::NTSTATUS status, int32_t code, const QString& errorString, bool fromRecord);

class CDlgKelvoMount : public CDlgEngineCom
{
    Q_OBJECT

public:
    CDlgKelvoMount(const QString& imagePath, image::CImageEngine* engine, QWidget* parent = nullptr);
    ~CDlgKelvoMount() override;

    void OnInitDialog() override;
    // mounts the selected drive or volume; the engine status (1223 after a cancelled password)
    native::NTSTATUS OnMount();

    int mounted() const { return mounted_; }
    int encrypted() const { return encrypted_; }
    QTreeWidget* tree() const { return tree_; }
    QPushButton* mountButton() const { return mount_; }
    // the four label and value texts of the detail pane
    QString detailLabel(int i) const;
    QString detailValue(int i) const;

private:
    void OnSelectionChanged();
    void UpdateMountButton();
    CImageDevice* SelectedDevice() const;
    void WipePassword();
    // the box of a failed mount, while the engine's error record still tells the failure
    void ShowMountFailure(native::NTSTATUS status, bool wrongPassword);

    QString imagePath_;
    QString password_;
    std::unique_ptr<image::CImageInformation> information_;
    CImageDeviceList devices_;
    int encrypted_ = 0;
    int mounted_ = 0;
    QTreeWidget* tree_ = nullptr;
    QPushButton* mount_ = nullptr;
    std::array<QLabel*, 4> labels_ {};
    std::array<QLabel*, 4> values_ {};
};

inline constexpr uint32_t kTplUnmount = 153;
inline constexpr uint32_t kMsgNoImageDrive = 508;
inline constexpr uint32_t kMsgUnmountFailed = 567;
inline constexpr uint32_t kMsgUnmounted = 657;
inline constexpr uint32_t kStrNoDrives = 273;
inline constexpr native::NTSTATUS kStatusEmptyTree = 259;

// The unmount dialog: the virtual disks of mounted images with their volumes. With a letter
// (the command line) it never shows itself: it unmounts the image drive that carries the
// letter during its start and ends with the status.
class CDlgKelvoUnmount : public CDlgEngineCom
{
    Q_OBJECT

public:
    CDlgKelvoUnmount(QChar driveLetter, image::CImageEngine* engine, QWidget* parent = nullptr);

    void OnInitDialog() override;
    // unmounts the selected virtual disk; the engine status
    native::NTSTATUS OnUnmount();

    // the status the start ended the dialog with (-1 while it stays open)
    native::NTSTATUS initStatus() const { return initStatus_; }
    int unmounted() const { return unmounted_; }
    QTreeWidget* tree() const { return tree_; }
    QPushButton* unmountButton() const { return unmount_; }
    QString detailLabel(int i) const;
    QString detailValue(int i) const;

private:
    // the tree of mounted images; 0, 259 when it stays empty
    native::NTSTATUS FillTree();
    native::NTSTATUS UnmountCollection(const std::vector<storage::CDrive*>& drives);
    void OnSelectionChanged();
    CDevice* SelectedDevice() const;

    QChar driveLetter_;
    CDeviceList devices_;
    int unmounted_ = 0;
    native::NTSTATUS initStatus_ = native::NTSTATUS(-1);
    QTreeWidget* tree_ = nullptr;
    QPushButton* unmount_ = nullptr;
    std::array<QLabel*, 4> labels_ {};
    std::array<QLabel*, 4> values_ {};
};

// The unmount dialog alone. With a letter: 0 after success, else the status; without: 1 when
// something was unmounted, for the caller to refresh its drive lists.
int RunUnmountDialog(QChar driveLetter);

// The detail texts of an image drive or volume (labels and values, four each).
void ImageDeviceDetails(const CImageDevice& device, std::array<QString, 4>& labels, std::array<QString, 4>& values);

// The mount dialog of the command line: the dialog alone, titled with the file's name.
int RunMountDialog(const QString& imagePath);

} // namespace gui
