#pragma once
// The application object of the disk-imaging program: the start-up in its fixed order,
// the single-instance rules, the command line with its mount and unmount modes, the
// splash, the engine's display names and the access to the engine for every other unit.
#include "gui/src/app/foundation/SingleInstance.h"
#include "gui/src/app/program/MainFrame.h"
#include "gui/src/image/CImageEngine.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace gui {

class CGuiDoc;

class CResourceModule;

// messages of the start-up
inline constexpr uint32_t kMsgNoAdminRights = 579;
inline constexpr uint32_t kMsgExclusiveRunning = 580;
inline constexpr uint32_t kStrSplashText = 510;
inline constexpr const char* kProgramVersion = "1.0.524";
inline constexpr int kSplashMs = 2000;
// the offset of engine message ids in the string file
inline constexpr int32_t kEngineMessageOffset = 329;

// The command line: the first plain argument is the file name; the one-character switches
// "m" (mount mode) and "u" (unmount mode), written with "/" or "-", are compared
// case-sensitively; other switches are ignored.
class CGuiCommandLineInfo
{
public:
    enum Mode : uint16_t { Normal = 0, Mount = 1, Unmount = 2 };

    // one argument after the split: switch text without its "/" or "-"
    void ParseParam(const QString& param, bool isSwitch, bool isLast);
    // Splits the arguments (without the program name). "-x" is a switch; "/x" is one when
    // the rest holds neither "/" nor "." (so "/home/a.kzi" stays a path).
    void Parse(const QStringList& arguments);

    uint16_t mode = Normal;
    QString fileName;
};

class CGuiApp
{
public:
    CGuiApp();
    ~CGuiApp();
    CGuiApp(const CGuiApp&) = delete;
    CGuiApp& operator=(const CGuiApp&) = delete;

    // the application object while one lives, else null
    static CGuiApp* GetApp();

    // The start-up; true only when the main frame is up. On false, exitCode() tells what
    // the process ends with: 0 after the mount or unmount mode and after handing over to a
    // running instance, 1 after a refusal.
    bool InitInstance(const QStringList& arguments);
    int ExitInstance();
    int exitCode() const { return exitCode_; }

    int LoadResourceLibrary();
    int LoadErrorTextLibrary();
    const QString& ResourceLibraryPath() const { return resourceLibraryPath_; }

    int ActivateRunningInstance();
    int TestSingleInstanceLock();
    int LockSingleInstance(bool take);
    void StartSplashThread();
    int RegisterEngineNames();
    // the engine every unit of the program works with, initialised with the display names
    // and set to take its messages from the string file; null when none can be made
    image::CImageEngine* CreateEngine();

    const CGuiCommandLineInfo& commandLine() const { return commandLine_; }
    CMainFrame* mainFrame() const { return mainFrame_.data(); }
    CGuiDoc* document() const { return document_.get(); }
    CSingleInstance* singleInstance() const { return instance_.get(); }
    QWidget* splash() const { return splash_.data(); }
    const image::CImageEngineParameter& engineParameter() const { return engineParameter_; }

    // seams: the administrator test and the dialogs of the mount and unmount modes (their
    // results are the dialogs' modal results)
    std::function<bool()> isAdministrator;
    std::function<int(const QString& imagePath)> runMountDialog;
    std::function<int(QChar driveLetter)> runUnmountDialog;

private:
    void ShowError(uint32_t id);

    CGuiCommandLineInfo commandLine_;
    std::unique_ptr<CSingleInstance> instance_;
    std::shared_ptr<const CResourceModule> resourceModule_;
    QString resourceLibraryPath_;
    bool errorTextLoaded_ = false;
    basement::_InterfaceType engineInterfaceType_ = basement::InterfaceTypeLocal;
    image::CImageEngineParameter engineParameter_;
    std::unique_ptr<CGuiDoc> document_;
    QPointer<CMainFrame> mainFrame_;
    QPointer<QWidget> splash_;
    int exitCode_ = 0;
};

} // namespace gui
