#pragma once
// The one document of the program: the operation models of the pages, the current page,
// the recent image files, the last-backup dates of the devices, the six general settings
// stored under the program's settings key, the log of the current run and a status that
// blocks all further work after a fatal error.
#include "gui/src/app/dialogs/OperationDocument.h"
#include "gui/src/app/foundation/WindowLists.h"
#include "gui/src/app/resources/Commands.h"
#include "gui/src/app/resources/DeviceList.h"
#include "gui/src/app/resources/OperationHelpers.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace gui {

class CImageOperation;

// The main window as the document sees it: it rebuilds itself for the current page and takes
// the commands the document posts to it (the program's main frame).
class CDocumentFrame : public QMainWindow
{
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;
    // 0 when done
    virtual uint64_t RebuildForPage() = 0;
    virtual void OnCommand(uint32_t id) = 0;
};

// messages and log lines
inline constexpr uint32_t kMsgOutOfMemory = 558;
inline constexpr uint32_t kMsgInvalidChoice = 559;
inline constexpr uint32_t kMsgDevicesFailed = 552;
inline constexpr uint32_t kMsgDevicesRead = 650;
inline constexpr uint32_t kStrError = 550;
inline constexpr uint32_t kStrNote = 600;
inline constexpr uint32_t kStrGeneralSettingsPage = 218;

// the number of recent files the load takes
inline constexpr int kRecentFilesStored = 20;

// the six general settings, stored as Settings\General (REG_BINARY, 24 bytes)
struct GeneralSettings
{
    std::array<uint32_t, 6> values { 0, kPageStart, 0, 1, 1, 10 };
    uint32_t& operator[](size_t i) { return values[i]; }
    uint32_t operator[](size_t i) const { return values[i]; }
};

class CGuiDoc : public QObject, public COperationDocument
{
    Q_OBJECT

public:
    using ModelFactory = std::function<std::vector<std::unique_ptr<CImageOperation>>(CGuiDoc*)>;

    explicit CGuiDoc(QObject* parent = nullptr);
    // saves the settings, ends and deletes the models
    ~CGuiDoc() override;

    // The construction: the models (the factory's, else start, create and restore), their
    // initialisation, the stored settings and the general settings page. A failed step
    // leaves a non-zero status.
    void OnNewDocument(const ModelFactory& factory = {});
    // adds a model with a unique non-zero page id; false otherwise (null: status 8)
    bool AddOperation(std::unique_ptr<CImageOperation> model);
    const std::vector<std::unique_ptr<CImageOperation>>& operations() const { return operations_; }
    CImageOperation* FindOperation(uint32_t pageId) const;
    CImageOperation* GetCurrentOperation() const { return FindOperation(currentPage_); }

    uint64_t status() const { return status_; }
    void SetStatus(uint64_t status) { status_ = status; }

    // Settings\General when it is 24 bytes with a format marker 0, else the defaults
    void LoadGeneralSettings();
    const GeneralSettings& generalSettings() const { return general_; }
    void SetGeneralSettings(const GeneralSettings& g) { general_ = g; }
    void LoadSettings();
    void SaveSettings();

    // the stored start command, else the page open at the last exit
    uint32_t GetStartCommand() const;
    uint32_t GetCurrentPage() const { return currentPage_; }
    // stores the page; the page-changed flag is set when it differs
    void SetCurrentPage(uint32_t page);
    bool pageChanged() const { return pageChanged_; }
    void ClearPageChanged() { pageChanged_ = false; }

    void SetTitle(const QString& title) override;
    const QString& GetTitle() const override { return title_; }

    // the single entry of page and model commands; 0 when done
    uint64_t ExecuteCommand(uint32_t id, uint64_t argument);
    // the fatal status: 1 ends the program, 8 and 87 show their message and exit
    void ReportFatalStatus();
    // asks the main frame to rebuild for the current page; 1 without a main frame
    uint64_t UpdateMainFrame();
    void SetMainFrame(CDocumentFrame* frame);
    CDocumentFrame* mainFrame() const;
    QMainWindow* FrameWindow() const override;
    // posts a command to the main window (the frame's command handling)
    void PostFrameCommand(uint32_t id);
    // The settings dialog on the page of the current model (else the first); after OK the
    // six general values come back and the models apply their settings.
    void ShowSettings();

    // a line "[hh:mm:ss] text" of the log of this run, some with a message box (see .cpp)
    void AddLogLine(uint32_t id, const QString& text = QString()) override;
    const QString& LogText() const { return logText_; }

    // recent image files, newest first; an empty date becomes now
    void AddRecentFile(std::unique_ptr<_IMGFILE_PROPERTIES> entry);
    const CImageFileList& recentFiles() const { return recentFiles_; }
    // value 5 while value 4 is set, else 0
    uint32_t GetRecentFileLimit() const;

    // The machine's drives anew from the engine's storage; the result becomes the status, the
    // other pages hear of it (32792) and the log notes it (552 or 650). Without an engine
    // (no application object) the list stays empty.
    void RefreshDevices();
    // the live device list, read anew first when asked
    CDeviceList& GetDeviceList(bool refresh = false);
    // the stored last-backup dates into the devices of the list
    void AttachLastBackups();

    // the date text of a device's last image ("YYYYMMDDhhmmss")
    void SetLastBackup(const QString& device, const QString& date);
    QString LastBackup(const QString& device) const;
    const std::map<QString, QString>& lastBackups() const { return lastBackup_; }

    // the program's absolute path (the App Paths registration)
    static QString ProgramPath();

signals:
    void commandExecuted(uint32_t id, uint64_t argument);
    void titleChanged(const QString& title);
    // all views: the document changed (hint: the current page)
    void updateAllViews(uint32_t hint);

private:
    // the rebuild command: the main frame for the current page, then every view
    uint64_t Rebuild();
    void RegisterProgram();

    uint64_t status_ = 0;
    std::vector<std::unique_ptr<CImageOperation>> operations_;
    // the general page's copy of the settings (none after a failed construction)
    std::optional<GeneralSettings> generalPage_;
    GeneralSettings general_;
    CImageFileList recentFiles_;
    std::map<QString, QString> lastBackup_;
    CDeviceList devices_;
    uint32_t currentPage_ = 0;
    bool pageChanged_ = false;
    QString title_;
    QString logText_;
    QPointer<CDocumentFrame> mainFrame_;
};

} // namespace gui
