/*
 * Takes the program's commands in ExecuteCommand and either switches the page, shows the settings,
 * posts the command to the main frame or hands it to the current page's model. OnNewDocument has
 * to run first: it reads the devices, adds the models, initialises them and loads the stored
 * settings, in that order. A non-zero status_ stops that chain and later makes ExecuteCommand
 * report the status instead of acting. generalPage_ gets its value as the last step, so
 * SaveSettings and ShowSettings take it as the sign of a complete construction. The last-backup
 * dates live in one map and are copied into the device list whenever either side is loaded anew.
 */
#include "gui/src/app/operations/GuiDoc.h"

#include "gui/src/app/foundation/Log.h"
#include "gui/src/app/foundation/RegistryAccess.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/operations/OptionsDialog.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/image/CImageEngine.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace gui {

namespace {

// The length of a "yyyyMMddHHmmss" stamp: 4 + 2 + 2 + 2 + 2 + 2 characters.
constexpr int kDateLength = 14;

QString SettingsKey(const char* sub = nullptr)
{
    // With sub "Settings" the result is the base key, a backslash and "Settings"; without sub it
    // is the base key alone.
    QString key = QString::fromLatin1(kSettingsKey);
    if (sub)
        key += u'\\' + QString::fromLatin1(sub);
    return key;
}

// the names of the subkeys of a key, in the registry's order
QStringList SubKeyNames(registry::HKEY root, const QString& path)
{
    // A key that cannot be opened gives an empty list, so a first start without stored entries
    // needs no special case.
    QStringList names;
    registry::HKEY key = nullptr;
    if (registry::RegOpenKeyExW(root, reinterpret_cast<const char16_t*>(path.utf16()), 0, registry::KEY_READ, &key)
        != registry::ERROR_SUCCESS)
        return names;
    for (registry::DWORD i = 0;; ++i) {
        char16_t name[261] = {};
        // The call takes the buffer's capacity in size and returns the name's length there, so
        // size has to be set again for each subkey.
        registry::DWORD size = 261;
        // Any result but success ends the loop, the normal end of the enumeration as well as an
        // error; the names read so far are kept.
        if (registry::RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != registry::ERROR_SUCCESS)
            break;
        names.append(QString::fromUtf16(name, size));
    }
    registry::RegCloseKey(key);
    return names;
}

QString NowStamp()
{
    // Local time in 24-hour form. 5 March 2024, 09:07:03 becomes 20240305090703, so comparing two
    // stamps as text also compares them by time.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

} // namespace

CGuiDoc::CGuiDoc(QObject* parent)
    : QObject(parent)
{
}

CGuiDoc::~CGuiDoc()
{
    // Saving comes first because it asks each model for its options, so the models must still
    // exist and must not have had their end command.
    SaveSettings();
    // The end command goes straight to the models and not through ExecuteCommand, which would
    // refuse it while status_ is non-zero.
    for (const auto& model : operations_)
        model->Execute(kCmdEnd, 0);
    operations_.clear();
}

// ---- construction

void CGuiDoc::OnNewDocument(const ModelFactory& factory)
{
    // Cleared before RefreshDevices, which stores its own result here; a failed device read
    // therefore carries over into the checks below.
    status_ = 0;
    currentPage_ = 0;
    pageChanged_ = false;
    logText_.clear();
    RefreshDevices();

    // the models, in the order start, create, restore
    std::vector<std::unique_ptr<CImageOperation>> models;
    if (factory) {
        models = factory(this);
    } else {
        models.push_back(std::make_unique<CStartPage>(this));
        models.push_back(std::make_unique<CCreateImage>(this));
        models.push_back(std::make_unique<CRestoreImage>(this));
    }
    // When the device read has already failed, the first check leaves the loop and no model is
    // added.
    for (auto& m : models) {
        if (status_ != 0)
            break;
        // AddOperation sets a status for a null model only. A zero or repeated page id returns
        // false with status_ still 0, and the general failure code is filled in here.
        if (!AddOperation(std::move(m))) {
            if (status_ == 0)
                status_ = kStatusModelFailed;
            break;
        }
    }
    if (status_ == 0) {
        // Initialising waits until every model is added, because a model's pages group is filled
        // from the complete list of operations. The first non-zero answer becomes the status and
        // the remaining models are skipped.
        for (const auto& model : operations_) {
            const uint64_t r = model->Execute(kCmdInitialise, 0);
            if (r != 0) {
                status_ = r;
                break;
            }
        }
    }
    if (status_ == 0)
        LoadSettings();
    // the general page works on its own copy of the six values
    if (status_ == 0)
        generalPage_ = general_;
}

bool CGuiDoc::AddOperation(std::unique_ptr<CImageOperation> model)
{
    // The document takes ownership on success; a refused model is destroyed when this call
    // returns.
    if (!model) {
        status_ = kStatusOutOfMemory;
        return false;
    }
    // Page id 0 is refused because currentPage_ uses 0 for "no page yet". Repeated ids are refused
    // because FindOperation returns the first match and would never reach the second model.
    if (model->PageId() == 0 || FindOperation(model->PageId()))
        return false;
    operations_.push_back(std::move(model));
    return true;
}

CImageOperation* CGuiDoc::FindOperation(uint32_t pageId) const
{
    // The result may be null, and the pointer remains owned by operations_.
    for (const auto& m : operations_)
        if (m->PageId() == pageId)
            return m.get();
    return nullptr;
}

// ---- devices

void CGuiDoc::RefreshDevices()
{
    image::CImageEngine* engine = Engine();
    // Without an engine the list is emptied, but status_, the models and the log are left as they
    // are, so construction can go on with no devices.
    if (!engine) {
        devices_.Clear();
        return;
    }
    if (storage::CStorage* storage = engine->GetStorage())
        storage->ClearLists();
    // The result replaces whatever status_ held before. A failure here makes the next
    // ExecuteCommand report instead of act.
    status_ = static_cast<uint64_t>(devices_.Build(engine->GetDrives(true)));
    // Needed after every build, since the dates come from lastBackup_ and not from the engine.
    AttachLastBackups();
    // The page on display is left out, so whoever asks for the refresh there has to update that
    // page itself.
    for (const auto& model : operations_)
        if (model->PageId() != currentPage_)
            model->Execute(kCmdDevicesChanged, 0);
    // The failure id also brings up a message box; the success id only adds a line.
    AddLogLine(status_ != 0 ? kMsgDevicesFailed : kMsgDevicesRead);
}

CDeviceList& CGuiDoc::GetDeviceList(bool refresh)
{
    // The reference is to the document's own list, which the next refresh fills again in place.
    if (refresh)
        RefreshDevices();
    return devices_;
}

void CGuiDoc::AttachLastBackups()
{
    for (const auto& device : devices_) {
        const QString key = device->BackupKey();
        // Devices without a key or without a stored date get an empty text, which also overwrites
        // a date left from before.
        device->lastBackup = key.isEmpty() ? QString() : LastBackup(key);
    }
}

// ---- stored settings

void CGuiDoc::LoadGeneralSettings()
{
    std::vector<uint8_t> data;
    GeneralSettings stored;
    // The size must match exactly: six values of 4 bytes make 24. Shorter or longer data falls
    // through to the defaults below.
    if (RegReadBinary(registry::HKEY_CURRENT_USER, SettingsKey("Settings"), QStringLiteral("General"), &data)
        == sizeof stored.values) {
        std::memcpy(stored.values.data(), data.data(), sizeof stored.values);
        // Value 0 is the format marker; data of the right size with another marker is not taken
        // over either.
        if (stored[0] == 0) {
            general_ = stored;
            return;
        }
    }
    general_ = GeneralSettings {};
}

void CGuiDoc::LoadSettings()
{
    // Has to come before the models load, because value 3 is passed to each of them.
    LoadGeneralSettings();
    for (const auto& model : operations_)
        model->LoadSettings(general_[3]);

    // the last image of each device
    lastBackup_.clear();
    const QString backups = SettingsKey("Last Backup");
    for (const QString& device : SubKeyNames(registry::HKEY_CURRENT_USER, backups)) {
        QString date;
        if (!device.isEmpty()
            && RegReadText(registry::HKEY_CURRENT_USER, backups + u'\\' + device, QStringLiteral("Date"), &date))
            lastBackup_[device] = date;
    }
    // The devices were read before these dates were known, so they are filled in now.
    AttachLastBackups();

    // the recent files whose image still opens
    recentFiles_.DeleteAll();
    // All numbers up to the limit are tried, so a missing File3 does not hide File4.
    for (int n = 1; n <= kRecentFilesStored; ++n) {
        const QString key = SettingsKey("Recent Files") + QStringLiteral("\\File%1").arg(n);
        QString path;
        if (!RegReadText(registry::HKEY_CURRENT_USER, key, QStringLiteral("Path"), &path))
            continue;
        QFile file(path);
        // The file is opened just to see whether it can be read. An entry that fails is left out
        // of the list, and since SaveSettings rewrites the stored list from memory, it is gone
        // from the registry after the next save.
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            continue;
        file.close();
        auto entry = std::make_unique<_IMGFILE_PROPERTIES>();
        entry->path = path;
        RegReadText(registry::HKEY_CURRENT_USER, key, QStringLiteral("Date"), &entry->date);
        // A date of the wrong length is dropped while the entry itself stays; the digits are not
        // checked.
        if (entry->date.size() != kDateLength)
            entry->date.clear();
        recentFiles_.push_back(std::move(entry));
    }
    recentFiles_.Sort();
}

QString CGuiDoc::ProgramPath()
{
    const QString path = QCoreApplication::applicationFilePath();
    // An empty path is passed on as empty, which RegisterProgram treats as unknown.
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

void CGuiDoc::RegisterProgram()
{
    // An empty value name addresses the key's default value. This write is in the user's hive and
    // so is tried without root.
    RegWriteString(registry::HKEY_CURRENT_USER, SettingsKey(), QString(), QString::fromLatin1(kProgramFileName));

    // App Paths: only a root process writes the machine hive (the registry refuses one
    // that is not root's own)
    const QString program = ProgramPath();
    QString failure;
    if (::geteuid() != 0) {
        failure = QStringLiteral("not running as root");
    } else if (program.isEmpty()) {
        failure = QStringLiteral("the program path is unknown");
    } else {
        // The file name takes the place of %s in the key. The key's default value gets the full
        // program path and "Path" its directory; the second write is tried only when the first
        // succeeded.
        const QString key
            = QString::fromLatin1(kAppPathsKey).replace(QStringLiteral("%s"), QString::fromLatin1(kProgramFileName));
        if (!RegWriteString(registry::HKEY_LOCAL_MACHINE, key, QString(), program)
            || !RegWriteString(
                registry::HKEY_LOCAL_MACHINE, key, QStringLiteral("Path"), QFileInfo(program).absolutePath()))
            failure = QStringLiteral("the machine registry cannot be written");
    }
    // A failure is logged and nothing is returned, so SaveSettings carries on with the user's
    // settings.
    if (!failure.isEmpty()) {
        const QString line = QStringLiteral("Programmregistrierung nicht geschrieben: %1").arg(failure);
        CLog::GetInstance().Write(CLog::kAlwaysLevel, "GOC", "%s", line.toUtf8().constData());
        AddLogLine(0, line);
    }
}

void CGuiDoc::SaveSettings()
{
    // Holds a value only after OnNewDocument got through every step.
    const bool constructed = generalPage_.has_value();
    const HKEY user = registry::HKEY_CURRENT_USER;
    // The old trees go first because only entries still in memory are written back. With eight
    // files stored and five left, File6 to File8 would otherwise survive and be loaded again.
    if (constructed) {
        RegDeleteKeyTree(user, SettingsKey("Templates"));
        RegDeleteKeyTree(user, SettingsKey("Recent Files"));
        RegDeleteKeyTree(user, SettingsKey("Last Backup"));
    }
    RegisterProgram();
    // a failed construction leaves every stored option set, date and recent file alone
    if (!constructed)
        return;

    // Remembers the open page, which GetStartCommand returns when no fixed start command is set.
    general_[2] = currentPage_;
    RegWriteBinary(
        user, SettingsKey("Settings"), QStringLiteral("General"), general_.values.data(), sizeof general_.values);
    for (const auto& model : operations_)
        model->SaveSettings(general_[4]);
    for (const auto& [device, date] : lastBackup_)
        if (!device.isEmpty())
            RegWriteString(user, SettingsKey("Last Backup") + u'\\' + device, QStringLiteral("Date"), date);
    // Numbering starts at File1 and follows the list's order without gaps.
    int n = 0;
    for (const auto& entry : recentFiles_) {
        const QString key = SettingsKey("Recent Files") + QStringLiteral("\\File%1").arg(++n);
        RegWriteString(user, key, QStringLiteral("Path"), entry->path);
        RegWriteString(user, key, QStringLiteral("Date"), entry->date);
    }
}

// ---- pages and commands

uint32_t CGuiDoc::GetStartCommand() const
{
    // Value 1 wins when it is set, as it is in the defaults; with 0 there, the page saved at the
    // last exit is used.
    return general_[1] != 0 ? general_[1] : general_[2];
}

void CGuiDoc::SetCurrentPage(uint32_t page)
{
    // The flag is only raised here and stays up until ClearPageChanged; choosing the same page
    // again does not lower it.
    if (page != currentPage_)
        pageChanged_ = true;
    currentPage_ = page;
}

void CGuiDoc::SetTitle(const QString& title)
{
    title_ = title;
    emit titleChanged(title);
}

void CGuiDoc::SetMainFrame(CDocumentFrame* frame)
{
    // mainFrame_ is a QPointer and turns null when the frame is destroyed, so the null checks
    // elsewhere also cover a closed window.
    mainFrame_ = frame;
}

CDocumentFrame* CGuiDoc::mainFrame() const
{
    return mainFrame_.data();
}

QMainWindow* CGuiDoc::FrameWindow() const
{
    return mainFrame_.data();
}

uint64_t CGuiDoc::UpdateMainFrame()
{
    if (!mainFrame_) {
        // The status makes the next ExecuteCommand end the program through ReportFatalStatus.
        status_ = kStatusEndAtOnce;
        return 1;
    }
    return mainFrame_->RebuildForPage();
}

uint64_t CGuiDoc::Rebuild()
{
    // The frame comes first and the views are told only when it succeeded, so no view updates
    // against a frame that failed to rebuild.
    const uint64_t r = UpdateMainFrame();
    if (r == 0)
        emit updateAllViews(currentPage_);
    return r;
}

void CGuiDoc::PostFrameCommand(uint32_t id)
{
    if (!mainFrame_)
        return;
    CDocumentFrame* frame = mainFrame_.data();
    // Queued, so the frame handles the command after the current one has returned to the event
    // loop. With the frame as context object, Qt drops the call if the frame is deleted first, and
    // the captured pointer is not used.
    QMetaObject::invokeMethod(
        frame, [frame, id] { frame->OnCommand(id); }, Qt::QueuedConnection);
}

uint64_t CGuiDoc::ExecuteCommand(uint32_t id, uint64_t argument)
{
    // Emitted before the status check, so listeners also hear of commands that are then refused.
    emit commandExecuted(id, argument);
    if (status_ != 0) {
        ReportFatalStatus();
        return kStatusModelFailed;
    }
    switch (id) {
    case kCmdRebuild:
        return Rebuild();
    case kPageStart:
    case kPageCreateImage:
    case kPageRestoreImage: {
        // A non-zero argument is meant for the named page's model and does not switch to that
        // page.
        if (argument != 0) {
            CImageOperation* model = FindOperation(id);
            return model ? model->Execute(kCmdPageArgument, argument) : kResultInvalid;
        }
        logText_.clear();
        uint64_t left = 0;
        // The old model must be told before SetCurrentPage, because GetCurrentOperation looks it
        // up by the current page.
        if (CImageOperation* current = GetCurrentOperation())
            left = current->Execute(kCmdPageLeft, 0);
        SetCurrentPage(id);
        // The page id has changed by now even when leaving gave a non-zero result; that result
        // skips the rebuild and the activation.
        if (left != 0)
            return left;
        if (const uint64_t r = Rebuild(); r != 0)
            return r;
        // Looked up again because this is now the new page's model; it is activated after frame
        // and views have been rebuilt for it.
        CImageOperation* current = GetCurrentOperation();
        return current ? current->Execute(kCmdPageActivated, 0) : 0;
    }
    case kCmdMountImage:
    case kCmdUnmountImage:
    case kCmdValidateImage:
    case kCmdImageDetails:
    case kCmdCheckDisk:
    case kCmdMerge:
    case kCmdConvert:
    case kCmdHelperProgram:
        // The frame acts later, so 0 means the command was posted and says nothing about its
        // outcome.
        PostFrameCommand(id);
        return 0;
    case kCmdHelp:
        PostFrameCommand(kCmdHelpContents);
        return 0;
    case kCmdSettings:
        ShowSettings();
        // Rebuilds after Cancel too, since ShowSettings does not tell how the dialog ended.
        return Rebuild();
    default: {
        CImageOperation* current = GetCurrentOperation();
        return current ? current->Execute(id, argument) : kResultInvalid;
    }
    }
}

void CGuiDoc::ReportFatalStatus()
{
    // The code is taken from the low 32 bits, or from the high 32 bits when those are 0:
    // 0x0000000800000000 yields 8.
    uint32_t code = static_cast<uint32_t>(status_ & 0xFFFFFFFFu);
    if (code == 0)
        code = static_cast<uint32_t>(status_ >> 32);
    // The exit is posted and not made at once, so the command that led here can return first.
    auto fatal = [this](uint32_t message) {
        ShowProductMessage(ui::Icon::Error, MakeResString(message), mainFrame_.data());
        PostFrameCommand(kCmdAppExit);
    };
    switch (code) {
    case kStatusEndAtOnce:
        QCoreApplication::exit(1);
        break;
    case kStatusOutOfMemory:
        fatal(kMsgOutOfMemory);
        break;
    case kStatusInvalid:
        fatal(kMsgInvalidChoice);
        break;
    // Other codes show nothing here, yet ExecuteCommand goes on refusing work while status_ is
    // set.
    default:
        break;
    }
}

void CGuiDoc::ShowSettings()
{
    if (!generalPage_)
        return;
    // the general page, then each model's page; the dialog owns them
    std::vector<CImageOperation*> models;
    for (const auto& model : operations_)
        models.push_back(model.get());
    auto* general = new CSettingsGeneral(models, *generalPage_, kStrGeneralSettingsPage);
    std::vector<CSettingsPage*> pages { general };
    for (const auto& model : operations_)
        if (CSettingsPage* page = model->CreateSettingsPage(nullptr))
            pages.push_back(page);
    int start = 0;
    // The dialog counts pages from 1, with 0 for no match: a page at index 1 gives 2.
    for (size_t i = 0; i < pages.size(); ++i)
        if (static_cast<uint32_t>(pages[i]->PageIndex()) == currentPage_)
            start = static_cast<int>(i) + 1;
    CDlgSettings dialog(kStrSettingsTitle, pages, start);
    if (ui::execModal(dialog) != QDialog::Accepted)
        return;
    // The dialog owns the page but lives until this function returns, so general is still valid
    // here.
    generalPage_ = general->Committed();
    general_ = *generalPage_;
    // Comes after general_ is updated, so a model that reads the general settings sees the new
    // values.
    for (const auto& model : operations_)
        model->ApplySettings();
}

// ---- log, recent files, last backups

void CGuiDoc::AddLogLine(uint32_t id, const QString& text)
{
    QString line;
    auto box = [&](const QString& boxText) { ShowProductMessage(ui::Icon::Error, boxText, mainFrame_.data()); };
    switch (id) {
    case 0:
        line = text;
        break;
    case 551:
    case 552:
    case 553:
    case 555:
    case 556:
    case 560:
    case 565:
        // These ids show their message without the caller's text; a text passed along is not used.
        box(MakeResString(id));
        line = QStringLiteral("%1: %2").arg(MakeResString(kStrError), MakeResString(id));
        break;
    case 554:
    case 557:
        // The box shows the bare message, while the log line also carries the caller's text, such
        // as a detail of the error.
        box(MakeResString(id));
        line = QStringLiteral("%1: %2 %3").arg(MakeResString(kStrError), MakeResString(id), text);
        break;
    case 601:
    case 606:
        line = QStringLiteral("%1: %2 %3").arg(MakeResString(kStrNote), MakeResString(id), text);
        break;
    default:
        line = MakeResString(id);
        if (!text.isEmpty())
            line += QStringLiteral(": %1").arg(text);
        break;
    }
    const QTime now = QTime::currentTime();
    // Each part is padded to two digits, as in [09:05:03]. The line is inserted last, so a "%1"
    // inside a path or message is not taken for a placeholder.
    logText_ += QStringLiteral("[%1:%2:%3] %4\r\n")
                    .arg(now.hour(), 2, 10, QChar(u'0'))
                    .arg(now.minute(), 2, 10, QChar(u'0'))
                    .arg(now.second(), 2, 10, QChar(u'0'))
                    .arg(line);
}

void CGuiDoc::AddRecentFile(std::unique_ptr<_IMGFILE_PROPERTIES> entry)
{
    if (!entry || entry->path.isEmpty())
        return;
    if (entry->date.isEmpty())
        entry->date = NowStamp();
    const QString path = entry->path;
    // Older entries for the path are removed before the new one is added, or it would be removed
    // with them. Paths that differ only in case count as the same file.
    std::erase_if(recentFiles_,
        [&](const std::unique_ptr<_IMGFILE_PROPERTIES>& e) { return e->path.compare(path, Qt::CaseInsensitive) == 0; });
    recentFiles_.push_back(std::move(entry));
    recentFiles_.Sort();
}

uint32_t CGuiDoc::GetRecentFileLimit() const
{
    // With the defaults, value 4 is 1 and value 5 is 10, so the limit is 10.
    return general_[4] != 0 ? general_[5] : 0;
}

void CGuiDoc::SetLastBackup(const QString& device, const QString& date)
{
    if (device.isEmpty())
        return;
    // The map is what SaveSettings stores; the loop below brings the live devices up to date
    // without reading the drives again.
    lastBackup_[device] = date;
    for (const auto& entry : devices_)
        if (entry->BackupKey() == device)
            entry->lastBackup = date;
}

QString CGuiDoc::LastBackup(const QString& device) const
{
    // Uses find because indexing the map would add an empty entry for each unknown device.
    auto it = lastBackup_.find(device);
    return it == lastBackup_.end() ? QString() : it->second;
}

} // namespace gui
