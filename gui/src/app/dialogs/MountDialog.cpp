/*
 * Mounts the drives and volumes held in a disk image and unmounts virtual disks again, through two
 * dialogs that share one layout of tree, action button and four detail rows. Tree items carry raw
 * pointers into the dialog's device list, and the selection decides both the details and whether
 * the button is enabled. RunMountDialog and RunUnmountDialog are the entry points: they build the
 * dialog, call OnInitDialog to register with the engine and fill the tree, and then run it
 * modally. Unmounting by drive letter is finished inside OnInitDialog, without showing the dialog.
 */
#include "gui/src/app/dialogs/MountDialog.h"
#include "gui/src/app/controls/PasswordDialog.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/CSectorImageParameter.h"
#include "gui/src/image/FailureSentences.h"
#include "platform/native/LetterTable.h"
#include "platform/native/MountTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"

#include <QChar>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace gui {

namespace {

// Whole mebibytes, rounded down: 1,572,864 bytes (1.5 MiB) gives "1", and anything below 1,048,576
// gives "0". The shift comes before the cast, so sizes beyond 4 GiB keep their upper bits.
QString MiB(uint64_t bytes)
{
    return QString::number(static_cast<uint32_t>(bytes >> 20));
}

// the tree, the two buttons and the detail pane both dialogs share
QTreeWidget* BuildLayout(QDialog* dialog, const QString& action, const QString& actionName, QPushButton** button,
    std::array<QLabel*, 4>& labels, std::array<QLabel*, 4>& values)
{
    // Every widget gets the dialog or the group box as its parent, directly or through the
    // layouts, so Qt deletes them with the dialog. The action button is handed back unconnected;
    // the calling constructor connects it.
    auto* layout = new QVBoxLayout(dialog);
    auto* top = new QHBoxLayout;
    auto* tree = new QTreeWidget(dialog);
    tree->setObjectName(QStringLiteral("Tree1153"));
    tree->setHeaderHidden(true);
    tree->setMinimumSize(300, 180);
    top->addWidget(tree, 1);
    auto* buttons = new QVBoxLayout;
    *button = new QPushButton(action, dialog);
    (*button)->setObjectName(actionName);
    auto* close = new QPushButton(QStringLiteral("Schließen"), dialog);
    close->setObjectName(QStringLiteral("Button2"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(*button);
    buttons->addWidget(close);
    buttons->addStretch(1);
    top->addLayout(buttons);
    layout->addLayout(top);
    auto* group = new QGroupBox(QStringLiteral("Details"), dialog);
    group->setObjectName(QStringLiteral("Group1128"));
    auto* grid = new QGridLayout(group);
    // The object names interleave over the rows: labels get 1051, 1053, 1055 and 1057, values
    // 1052, 1054, 1056 and 1058.
    for (int i = 0; i < 4; ++i) {
        labels[i] = new QLabel(group);
        labels[i]->setMinimumWidth(140);
        labels[i]->setObjectName(QStringLiteral("Label%1").arg(1051 + 2 * i));
        values[i] = new QLabel(group);
        values[i]->setObjectName(QStringLiteral("Value%1").arg(1052 + 2 * i));
        grid->addWidget(labels[i], i, 0);
        grid->addWidget(values[i], i, 1);
    }
    grid->setColumnStretch(1, 1);
    layout->addWidget(group);
    return tree;
}

} // namespace

// Number of the virtual disk behind a letter, or 0 when the letter table's identity does not start
// with "VDISK=".
uint32_t VirtualDiskOfLetter(char16_t letter)
{
    const std::string identity = native::LetterTable().IdentityOf(letter);
    const std::string prefix = "VDISK=";
    if (identity.rfind(prefix, 0) != 0)
        return 0;
    // strtoul stops at the first character that is no digit, so "VDISK=3" and "VDISK=3/1" both
    // give 3. Without digits the result is 0, which callers read as no virtual disk.
    return uint32_t(std::strtoul(identity.c_str() + prefix.size(), nullptr, 10));
}

namespace {

// a device name as a path: without the "\\??\\" in front
QString DevicePath(const basement::CUString& name)
{
    // A name without a buffer becomes an empty path, which MountedUnderLetter answers with false.
    QString path = name.c_str() ? QString::fromUtf16(name.c_str()) : QString();
    if (path.startsWith(QLatin1String("\\??\\")))
        path.remove(0, 4);
    return path;
}

} // namespace

// True when the block device is mounted at a folder whose last path component is just this letter,
// in either case. For 'F', a folder ".../f" matches and ".../Files" does not. An empty path, a
// failed stat or a node that is no block device gives false.
bool MountedUnderLetter(const QString& device, QChar letter)
{
    struct stat st
    {
    };
    if (device.isEmpty() || stat(QFile::encodeName(device).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    // st_rdev is the number of the device the node stands for; st_dev would be the file system
    // that holds the node.
    const QString folder = QString::fromStdString(native::MountPointOfDevice(st.st_rdev));
    const QString name = QFileInfo(folder).fileName();
    return name.size() == 1 && name.at(0).toUpper() == letter.toUpper();
}

// Picks the letter for a volume about to be mounted: the one it had when imaged if that is free,
// else the first entry of the free list from C to Z, else kNoLetterLeft. With B, D and E free, an
// imaged 'e' gives E, while a volume without a letter gives D.
uint16_t ChooseMountLetter(const storage::LetterList& free, uint16_t imagedLetter)
{
    // a volume that had no letter gets one too: without it the mounted volume is nowhere
    // to be reached
    const char16_t wanted = imagedLetter ? QChar(imagedLetter).toUpper().unicode() : 0;
    for (uint16_t c : free)
        if (wanted && QChar(c).toUpper().unicode() == wanted)
            return wanted;
    // A and B are passed over here, so they can be given only to a volume that was imaged with
    // them. The list's own order decides, not the alphabet.
    for (uint16_t c : free) {
        const char16_t upper = QChar(c).toUpper().unicode();
        if (upper > u'B' && upper <= u'Z')
            return upper;
    }
    return kNoLetterLeft;
}

// Fills the four detail rows for an entry of an image. Both arrays are emptied first, so an entry
// with neither drive nor volume leaves the pane blank.
void ImageDeviceDetails(const CImageDevice& device, std::array<QString, 4>& labels, std::array<QString, 4>& values)
{
    labels = {};
    values = {};
    if (device.drive) {
        const image::CImageDrive& d = *device.drive;
        labels = { MakeResString(kStrDetailModel), MakeResString(kStrDetailSizeMiB), MakeResString(kStrDetailSectors),
            MakeResString(kStrDetailBytesPerSector) };
        values = { device.name, MiB(d.size), QString::number(d.sectorCount), QString::number(d.bytesPerSector) };
    } else if (device.volume) {
        const image::CImageVolume& v = *device.volume;
        if (v.fileSystem != 0) {
            labels = { MakeResString(kStrDetailVolume), MakeResString(kStrDetailFileSystem),
                MakeResString(kStrDetailSizeMiB), MakeResString(kStrDetailUsedMiB) };
            const QString fs = FileSystemName(v.fileSystem);
            values = { device.DisplayText(), fs.isEmpty() ? MakeResString(kStrDetailUnknown) : fs, MiB(v.size),
                MiB(v.usedBytes) };
        } else {
            // Without a known file system there is no used size to show: the size appears in bytes
            // and in MiB, and the fourth row stays empty.
            labels = { MakeResString(kStrDetailVolume), MakeResString(kStrDetailSizeBytes),
                MakeResString(kStrDetailSizeMiB), QString() };
            values = { device.DisplayText(), QString::number(v.size), MiB(v.size), QString() };
        }
    }
}

// Builds the text under the heading of a failure box: the engine's sentence, then the mount
// service's reason if it refused the image, then the raw error string. With fromRecord false, the
// subject and missing bytes of the engine's error record are ignored, so they cannot colour a
// failure they do not belong to.
QString MountFailureText(
    const QString& imagePath, native::NTSTATUS status, int32_t code, const QString& errorString, bool fromRecord)
{
    const basement::CErrorInformation& record = basement::CErrorInformation::GetInstance();
    // the status the engine failed with, from its error string when there is one
    bool ok = false;
    const uint32_t recorded = errorString.left(8).toUInt(&ok, 16);
    // The length is checked as well because left(8) also accepts shorter strings: "C0000022"
    // replaces the status with 0xC0000022, while "5" parses but leaves the caller's status in
    // place.
    const native::NTSTATUS failed = ok && errorString.size() >= 8 ? recorded : status;
    // the file the record names (a part or another file of the chain), else the image's own
    std::u16string subject = fromRecord ? record.GetSubject() : std::u16string();
    if (subject.empty())
        subject = QFileInfo(imagePath).fileName().toStdU16String();
    QString text = QString::fromStdString(
        image::FailureSentence(failed, code, subject, fromRecord ? record.GetMissingBytes() : 0));
    // what the mount service said when it refused the image
    if (code == kCodeMountServiceRefused) {
        // STATUS_UNSUCCESSFUL is passed as the code because it makes ErrorMessageId look at the
        // status in the error string; "C0000022" then leads to message 584. A status it does not
        // know adds no line, as the general unknown-error text would say nothing more.
        const uint32_t id = ErrorMessageId(native::STATUS_UNSUCCESSFUL, errorString);
        if (id != kStrEngineUnknownError)
            text += QLatin1Char('\n') + MakeResString(id);
    }
    if (!errorString.isEmpty())
        text += QStringLiteral("\n%1: 0x%2").arg(MakeResString(kStrErrorCode), errorString);
    return text;
}

// ---- the mount dialog

CDlgKelvoMount::CDlgKelvoMount(const QString& imagePath, image::CImageEngine* engine, QWidget* parent)
    : CDlgEngineCom(kTplMount, engine, parent)
    , imagePath_(imagePath)
    , information_(std::make_unique<image::CImageInformation>())
{
    // The tree is still empty here, so the button starts disabled. The content comes with
    // OnInitDialog, which has to be called before the dialog is run.
    setObjectName(QStringLiteral("CDlgKelvoMount"));
    tree_ = BuildLayout(this, QStringLiteral("Einbinden"), QStringLiteral("Button1154"), &mount_, labels_, values_);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
        OnSelectionChanged();
        UpdateMountButton();
    });
    connect(mount_, &QPushButton::clicked, this, [this] { OnMount(); });
    UpdateMountButton();
}

CDlgKelvoMount::~CDlgKelvoMount()
{
    WipePassword();
}

void CDlgKelvoMount::WipePassword()
{
    // The characters are overwritten before the string is cleared, since clearing alone does not
    // zero them.
    password_.fill(QChar(0));
    password_.clear();
}

// Reads the image's drive list into devices_ and shows it as a tree of drives with their volumes.
// If the image cannot be read the tree stays empty, and with nothing selected the mount button
// stays disabled.
void CDlgKelvoMount::OnInitDialog()
{
    // Registers this dialog with the engine before the calls below, so that questions the engine
    // raises during them can reach it.
    CDlgEngineCom::OnInitDialog();
    setWindowTitle(QFileInfo(imagePath_).fileName());
    // The items point into devices_, so they go before the entries they refer to.
    tree_->clear();
    devices_.Clear();
    std::vector<image::CImageDrive*> drives;
    // Each step answers 0 on success and the next runs only then. The Clear below belongs to a
    // failed Build and drops whatever it had already added.
    if (engine_ && engine_->GetImageInformation(2, Wide(imagePath_), information_.get()) == 0
        && information_->GetDriveList(drives) == 0 && devices_.Build(drives) != 0)
        devices_.Clear();
    // Relies on each drive coming before its own volumes in devices_: a volume is hung under the
    // drive seen last, and one that comes before any drive is left out.
    QTreeWidgetItem* parent = nullptr;
    for (const auto& d : devices_) {
        if (d->drive) {
            parent = new QTreeWidgetItem(tree_, QStringList { d->DisplayText() });
            parent->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(d.get())));
        } else if (d->volume && parent) {
            auto* item = new QTreeWidgetItem(parent, QStringList { d->DisplayText() });
            item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(d.get())));
            parent->setExpanded(true);
        }
    }
    // When the query fails, encrypted_ keeps its value. A missed encryption still shows up later,
    // as ShowMountFailure sets the flag on a wrong-password error.
    int32_t encrypted = 0;
    if (engine_ && engine_->IsImageEncrypted(2, Wide(imagePath_), &encrypted) == 0)
        encrypted_ = encrypted ? 1 : 0;
    OnSelectionChanged();
    UpdateMountButton();
}

// The entry behind the selected item, or null without a selection. It belongs to devices_ and must
// not be used after that list is cleared.
CImageDevice* CDlgKelvoMount::SelectedDevice() const
{
    const QList<QTreeWidgetItem*> items = tree_->selectedItems();
    if (items.isEmpty())
        return nullptr;
    // The pointer was stored as void*, so it has to be read as void* and cast back to exactly the
    // type that OnInitDialog put in.
    return static_cast<CImageDevice*>(items.front()->data(0, Qt::UserRole).value<void*>());
}

void CDlgKelvoMount::UpdateMountButton()
{
    const CImageDevice* d = SelectedDevice();
    // A whole drive can be mounted, a volume only when its file system is known (not 0).
    mount_->setEnabled(d && (d->drive || (d->volume && d->volume->fileSystem != 0)));
}

void CDlgKelvoMount::OnSelectionChanged()
{
    // The arrays start out empty, so losing the selection blanks all four rows.
    std::array<QString, 4> labels, values;
    if (const CImageDevice* d = SelectedDevice())
        ImageDeviceDetails(*d, labels, values);
    for (int i = 0; i < 4; ++i) {
        labels_[i]->setText(labels[i]);
        values_[i]->setText(values[i]);
    }
}

// at() checks the index: anything outside 0 to 3 throws std::out_of_range.
QString CDlgKelvoMount::detailLabel(int i) const
{
    return labels_.at(i)->text();
}

QString CDlgKelvoMount::detailValue(int i) const
{
    return values_.at(i)->text();
}

// Mounts the selected drive or volume: asks for the password if needed, describes the selection in
// an engine parameter, checks the password and then mounts. It returns 0 once mounted,
// kStatusCancelled when there is no selection or engine, no password was given or no letter is
// free, and otherwise the failing status. The dialog stays open in each case, so the user can try
// again.
native::NTSTATUS CDlgKelvoMount::OnMount()
{
    CImageDevice* device = SelectedDevice();
    if (!device || !engine_)
        return kStatusCancelled;
    bool askedPassword = false;
    bool wrongPassword = false;
    if (encrypted_) {
        askedPassword = true;
        CDlgPassword dialog(0, MakeResString(kStrMountPasswordPrompt).replace(QLatin1String("%s"), imagePath_),
            kPasswordSingleButton, this);
        const int answer = ui::execModal(dialog);
        if (answer != QDialog::Accepted) {
            dialog.Wipe();
            return kStatusCancelled;
        }
        // The earlier password is overwritten first; plain assignment would let go of its
        // characters without zeroing them.
        WipePassword();
        password_ = dialog.password();
        dialog.Wipe();
    }

    native::NTSTATUS status = 0;
    {
        // An optional, so that reset() can end the wait cursor ahead of a message box while the
        // parameter is still alive in the same block.
        std::optional<ui::WaitCursor> wait;
        wait.emplace();
        const uint16_t kind = information_ && information_->kind != 0 ? information_->kind : 0;
        image::CBaseImageParameter* parameter = nullptr;
        status = engine_->CreateImageParameter(kind, &parameter);
        // Gives the parameter back on every way out of this block, including the returns in the
        // middle. It holds a reference to the pointer, so it acts on the value current at that
        // moment and skips a null one.
        struct Release
        {
            image::CImageEngine* engine;
            image::CBaseImageParameter*& parameter;
            ~Release()
            {
                if (parameter)
                    engine->ReleaseImageParameter(&parameter);
            }
        } release { engine_, parameter };
        // The cast yields null for a null parameter or one of another type. In that case, or with
        // a kind outside 1 to 3, no object is added and letter stays 0.
        auto* sector = dynamic_cast<image::CSectorImageParameter*>(parameter);
        uint16_t letter = 0;
        if (status == 0 && sector && kind >= 1 && kind <= 3) {
            if (device->drive) {
                sector->AddObject(*device->drive);
            } else if (device->volume) {
                storage::LetterList free;
                engine_->GetFreeDriveLetters(free);
                // An empty free list and a list without a usable letter both end as kNoLetterLeft,
                // which stops the mount before the engine is asked.
                letter = free.empty() ? kNoLetterLeft : ChooseMountLetter(free, device->volume->driveLetter);
                if (letter == kNoLetterLeft) {
                    ShowProductMessage(ui::Icon::Error, MakeResString(kMsgNoFreeLetter), this);
                    return kStatusCancelled;
                }
                sector->AddObjectWithDriveLetter(*device->volume, letter);
            }
        }
        // the engine's mount answers a wrong password with a bare failure: the password is
        // checked first so that the user is told and asked again
        // (a file that cannot be read is told as what it is, not as a wrong password)
        if (status == 0 && askedPassword) {
            status = engine_->CheckImagePassword(2, Wide(imagePath_), Wide(password_));
            // A failed check counts as a wrong password if the engine recorded that code or
            // recorded no error at all. With any other recorded code the status is kept, and the
            // failure is reported under that code.
            wrongPassword = status != 0 && (!engine_->HasError() || engine_->GetErrorCode() == kEngineWrongPassword);
            if (wrongPassword)
                status = native::STATUS_UNSUCCESSFUL;
        }
        // Reached with a nonzero status after a failed parameter or password check; the mount is
        // then skipped and the failure is shown below.
        if (status == 0)
            status = engine_->MountImage(2, Wide(imagePath_), Wide(password_), parameter);
        if (status == 0) {
            // RunMountDialog returns this flag, so it stays set even if a later attempt in the
            // same dialog fails.
            mounted_ = 1;
            // The password has proved right and password_ is kept, so another mount from this
            // dialog uses it without asking again.
            encrypted_ = 0;
            QString text;
            if (device->drive)
                text = MakeResString(kMsgMountedDrive);
            else if (letter != 0)
                text = MakeResString(kMsgMountedVolume).replace(QLatin1String("%c"), QString(QChar(letter)));
            else
                text = MakeResString(kMsgMountedNoLetter);
            wait.reset();
            ShowProductMessage(ui::Icon::Information, text, this);
            return 0;
        }
        // the failure, after the wait cursor and before the parameter is given back (which
        // clears the engine's error record)
        wait.reset();
        ShowMountFailure(status, wrongPassword);
    }
    return status;
}

// Shows one box for a failed mount, chosen from three cases: the mount service is not running, the
// engine recorded an error or the password was wrong, or there is nothing but the status. It must
// run while the engine's error record still stands, so before the parameter is released.
void CDlgKelvoMount::ShowMountFailure(native::NTSTATUS status, bool wrongPassword)
{
    if (status == kStatusNoMountService && !wrongPassword && engine_->HasError()
        && engine_->GetErrorCode() == kCodeMountServiceRefused) {
        // the control device of the mount service is missing: the service is not running
        // (an image file that is missing fails with the same status, and another code)
        ShowProductMessage(ui::Icon::Error,
            QStringLiteral("%1\n\n%2")
                .arg(MakeResString(kMsgMountFailed), QStringLiteral("Der Einbindedienst läuft nicht (0xC0000034).")),
            this);
    } else if (wrongPassword || engine_->HasError()) {
        // A wrong password found by the check may have no record behind it, so its code is set
        // here and neither the error string nor the record is used for the text.
        const int32_t code = wrongPassword ? kEngineWrongPassword : engine_->GetErrorCode();
        if (code == kEngineWrongPassword) {
            // Makes the next OnMount ask for a password, even if the image was not reported as
            // encrypted when the dialog opened.
            encrypted_ = 1;
            WipePassword();
        }
        basement::WCHAR buffer[256] = {};
        // Goes in as the buffer's capacity and is read afterwards as the length of the text.
        uint32_t size = 256;
        const QString errorString = !wrongPassword && engine_->GetErrorString(buffer, &size)
            ? QString::fromUtf16(buffer, size).toUpper()
            : QString();
        ShowProductMessage(ui::Icon::Error,
            QStringLiteral("%1\n\n%2")
                .arg(MakeResString(kMsgMountFailed),
                    MountFailureText(imagePath_, status, code, errorString, !wrongPassword)),
            this);
    } else {
        // No recorded error: the code is -1 and the error string empty, so the sentence rests on
        // the status and the file name, and no error code line follows.
        ShowProductMessage(ui::Icon::Error,
            QStringLiteral("%1\n\n%2")
                .arg(MakeResString(kMsgMountFailed), MountFailureText(imagePath_, status, -1, QString(), false)),
            this);
    }
}

// ---- the unmount dialog

namespace {

// the details of a drive or volume of the system
void SystemDeviceDetails(const CDevice& device, std::array<QString, 4>& labels, std::array<QString, 4>& values)
{
    labels = {};
    values = {};
    // The volume is tested first because an entry with both pointers set counts as a volume, as it
    // does in FillTree; the other way round it would show the details of its drive.
    if (device.volume) {
        const storage::CVolume& v = *device.volume;
        const QString fs = FileSystemName(v.fileSystem);
        labels = { MakeResString(kStrDetailVolume), MakeResString(kStrDetailFileSystem),
            MakeResString(kStrDetailSizeMiB), MakeResString(kStrDetailUsedMiB) };
        values = { device.DisplayText(), fs.isEmpty() ? MakeResString(kStrDetailUnknown) : fs, MiB(v.size),
            MiB(v.usedBytes) };
    } else if (device.drive) {
        const storage::CDrive& d = *device.drive;
        labels = { MakeResString(kStrDetailModel), MakeResString(kStrDetailSizeMiB), MakeResString(kStrDetailSectors),
            MakeResString(kStrDetailBytesPerSector) };
        values = { device.name, MiB(d.size), QString::number(d.sectorCount), QString::number(d.bytesPerSector) };
    }
}

} // namespace

// A null driveLetter means that the user chooses from the tree; any other value makes OnInitDialog
// unmount the matching disks by itself.
CDlgKelvoUnmount::CDlgKelvoUnmount(QChar driveLetter, image::CImageEngine* engine, QWidget* parent)
    : CDlgEngineCom(kTplUnmount, engine, parent)
    , driveLetter_(driveLetter)
{
    setObjectName(QStringLiteral("CDlgKelvoUnmount"));
    setWindowTitle(QString::fromLatin1(kProductName));
    tree_ = BuildLayout(this, QStringLiteral("Trennen"), QStringLiteral("Button1155"), &unmount_, labels_, values_);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    connect(unmount_, &QPushButton::clicked, this, [this] { OnUnmount(); });
    unmount_->setEnabled(false);
}

// With a letter, finds the virtual disks behind it, unmounts them and ends the dialog before it is
// shown. Without one, fills the tree. initStatus_ tells RunUnmountDialog what happened: it is left
// untouched only when there is a tree for the user to work with.
void CDlgKelvoUnmount::OnInitDialog()
{
    CDlgEngineCom::OnInitDialog();
    if (!driveLetter_.isNull()) {
        // the command line: the image drives whose volume carries the letter, any case
        std::vector<storage::CDrive*> drives;
        // Three lookups, each tried only if those before it found nothing: the letters of the
        // volumes, the letter table, and the folders where the devices are mounted. Without an
        // engine the list stays empty and is reported like an unknown letter.
        if (engine_) {
            const QChar wanted = driveLetter_.toUpper();
            for (storage::CDrive* d : engine_->GetDrives(true)) {
                if (!d || !d->virtualDisk)
                    continue;
                // The same drive can match through several regions; the search in drives keeps it
                // from being handed to the engine twice.
                for (storage::CRegion* r : d->GetRegionList()) {
                    const storage::CVolume* v = r->GetVolume();
                    if (v && v->driveLetter && QChar(v->driveLetter).toUpper() == wanted
                        && std::find(drives.begin(), drives.end(), d) == drives.end())
                        drives.push_back(d);
                }
            }
            // The service gives its letters to the virtual disk ("VDISK=<n>" or
            // "VDISK=<n>/<partition>"), while the volume inside may carry the partition id
            // of the disk it was imaged from: the letter table names the disk.
            if (drives.empty())
                if (const uint32_t number = VirtualDiskOfLetter(wanted.unicode()))
                    for (storage::CDrive* d : engine_->GetDrives(false))
                        if (d && d->virtualDisk && d->virtualDiskNumber == number)
                            drives.push_back(d);
            // what is mounted decides last: the service mounts a volume with letter F at a
            // folder named F, whatever the table says of F now
            if (drives.empty())
                for (storage::CDrive* d : engine_->GetDrives(false)) {
                    if (!d || !d->virtualDisk)
                        continue;
                    // the disk itself (an image of one volume) or a partition of it
                    bool mounted = MountedUnderLetter(DevicePath(d->GetDeviceName()), wanted);
                    // Once one device has matched, the remaining volumes are no longer looked up,
                    // and a later one cannot undo the match.
                    for (storage::CVolume* v : d->GetVolumeList())
                        mounted = mounted || (v && MountedUnderLetter(DevicePath(v->GetDeviceName()), wanted));
                    if (mounted && std::find(drives.begin(), drives.end(), d) == drives.end())
                        drives.push_back(d);
                }
        }
        if (drives.empty()) {
            // nothing of that letter is an image drive: told, and a failure for the caller
            ShowProductMessage(ui::Icon::Information, MakeResString(kMsgNoImageDrive), this);
            initStatus_ = native::STATUS_UNSUCCESSFUL;
        } else {
            initStatus_ = UnmountCollection(drives);
            if (initStatus_ == 0)
                unmounted_ = 1;
        }
        // The dialog is not running yet, so the caller gets the outcome from initStatus_ and not
        // from a modal result.
        done(int(initStatus_));
        return;
    }
    const native::NTSTATUS status = FillTree();
    if (status == kStatusEmptyTree) {
        ShowProductMessage(ui::Icon::Information, MakeResString(kMsgNoImageDrive), this);
        // Having no virtual disk is no failure. The 0 also keeps RunUnmountDialog from opening an
        // empty dialog.
        initStatus_ = 0;
        done(0);
    } else if (status != 0) {
        initStatus_ = status;
        done(int(status));
    }
}

// Lists the virtual disks with those of their volumes that have a letter. Returns 0 with the first
// disk selected, kStatusEmptyTree when there is no engine or no virtual disk, or the nonzero
// result of building the device list.
native::NTSTATUS CDlgKelvoUnmount::FillTree()
{
    tree_->clear();
    devices_.Clear();
    if (!engine_)
        return kStatusEmptyTree;
    if (const int built = devices_.Build(engine_->GetDrives(true)); built != 0)
        return native::NTSTATUS(built);
    QTreeWidgetItem* parent = nullptr;
    for (const auto& d : devices_) {
        if (d->drive && !d->volume) {
            // Reset at every drive: the volumes after a physical disk then find no parent and are
            // left out, instead of landing under the virtual disk listed before it.
            parent = nullptr;
            if (d->drive->virtualDisk) {
                parent = new QTreeWidgetItem(tree_, QStringList { d->DisplayText() });
                parent->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(d.get())));
            }
        } else if (d->volume && parent && d->volume->driveLetter) {
            // Linux shows where the volume is: the letter and its mount point
            QString text = d->DisplayText();
            const QString mountPoint = d->MountPoint();
            if (!mountPoint.isEmpty())
                text += QStringLiteral(" \u2014 ") + mountPoint;
            auto* item = new QTreeWidgetItem(parent, QStringList { text });
            item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(d.get())));
            parent->setExpanded(true);
        }
    }
    if (tree_->topLevelItemCount() == 0)
        return kStatusEmptyTree;
    // Selecting the first disk triggers OnSelectionChanged, which fills the details and enables
    // the button.
    tree_->setCurrentItem(tree_->topLevelItem(0));
    return 0;
}

// Unmounts the given drives in one engine call and tells the user the outcome itself, so callers
// only act on the returned status and show no box of their own.
native::NTSTATUS CDlgKelvoUnmount::UnmountCollection(const std::vector<storage::CDrive*>& drives)
{
    native::NTSTATUS status = 0;
    if (!drives.empty() && engine_) {
        // Lives in this inner block so that the wait cursor is gone before the message box opens.
        ui::WaitCursor wait;
        status = engine_->UnmountImages(drives);
    }
    if (status == 0)
        ShowProductMessage(ui::Icon::Information, MakeResString(kMsgUnmounted), this);
    else
        ShowProductMessage(ui::Icon::Error,
            QStringLiteral("%1\n\n%2: 0x%3!")
                .arg(MakeResString(kMsgUnmountFailed), MakeResString(kStrErrorLine),
                    QString::number(uint32_t(status), 16).toUpper()),
            this);
    return status;
}

CDevice* CDlgKelvoUnmount::SelectedDevice() const
{
    const QList<QTreeWidgetItem*> items = tree_->selectedItems();
    if (items.isEmpty())
        return nullptr;
    return static_cast<CDevice*>(items.front()->data(0, Qt::UserRole).value<void*>());
}

void CDlgKelvoUnmount::OnSelectionChanged()
{
    std::array<QString, 4> labels, values;
    const CDevice* d = SelectedDevice();
    if (d)
        SystemDeviceDetails(*d, labels, values);
    for (int i = 0; i < 4; ++i) {
        labels_[i]->setText(labels[i]);
        values_[i]->setText(values[i]);
    }
    // Only a whole disk can be unmounted; selecting a volume shows its details but disables the
    // button.
    unmount_->setEnabled(d && d->drive && !d->volume);
}

QString CDlgKelvoUnmount::detailLabel(int i) const
{
    return labels_.at(i)->text();
}

QString CDlgKelvoUnmount::detailValue(int i) const
{
    return values_.at(i)->text();
}

// Unmounts the selected disk and takes it out of the tree. On failure the tree is left as it was,
// so the disk can be tried again.
native::NTSTATUS CDlgKelvoUnmount::OnUnmount()
{
    QTreeWidgetItem* item = tree_->currentItem();
    CDevice* d = SelectedDevice();
    if (!item || !d || !d->drive || d->volume)
        return kStatusCancelled;
    const native::NTSTATUS status = UnmountCollection({ d->drive });
    if (status != 0)
        return status;
    unmounted_ = 1;
    // Deleting the item also removes its volume items from the tree. The entries they pointed to
    // stay in devices_.
    delete item;
    if (tree_->topLevelItemCount() > 0) {
        tree_->setCurrentItem(tree_->topLevelItem(0));
    } else {
        // nothing left: the single text, no icons, no lines
        tree_->setIconSize(QSize());
        tree_->setRootIsDecorated(false);
        tree_->setItemsExpandable(false);
        // This item carries no device pointer, so selecting it gives a null device and the button
        // stays disabled.
        new QTreeWidgetItem(tree_, QStringList { MakeResString(kStrNoDrives) });
        tree_->clearSelection();
        // Called directly because clearSelection sends no signal when nothing was selected; the
        // details must be blanked and the button disabled in either case.
        OnSelectionChanged();
    }
    return 0;
}

// The result depends on the mode. With a letter it is the status, where 0 means success; without
// one it is the unmounted flag, which is 1 after a disk was unmounted.
int RunUnmountDialog(QChar driveLetter)
{
    CDlgKelvoUnmount dialog(driveLetter, Engine());
    dialog.OnInitDialog();
    // -1 marks an initStatus_ that OnInitDialog did not set, meaning that the tree is filled and
    // the user has to choose. Any other value means the work is already done or has failed.
    if (dialog.initStatus() == native::NTSTATUS(-1))
        ui::execModal(dialog);
    if (!driveLetter.isNull())
        return int(dialog.initStatus());
    return dialog.unmounted();
}

// Returns the mounted flag, 1 once at least one mount succeeded, however the dialog was closed.
// OnInitDialog is called by hand because the constructor leaves the tree empty.
int RunMountDialog(const QString& imagePath)
{
    CDlgKelvoMount dialog(imagePath, Engine());
    dialog.OnInitDialog();
    ui::execModal(dialog);
    return dialog.mounted();
}

} // namespace gui
