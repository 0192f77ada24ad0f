/*
 * Starts the program, holds what lives as long as it does, and ends it. InitInstance goes through
 * the steps in a fixed order: arguments, texts, instance lock, administrator test, engine names,
 * and then either one mount or unmount dialog or the document with its main frame. A false result
 * means there is no main frame, and exitCode_ holds the process result. ExitInstance takes the
 * parts down again, the frame before the document it points to. Other units reach the object
 * through GetApp and the engine through the callbacks placed in Services().
 */
#include "gui/src/app/program/GuiApp.h"
#include "gui/src/app/dialogs/MountDialog.h"

#include "gui/src/app/foundation/CheckAdminRights.h"
#include "gui/src/app/foundation/ErrorText.h"
#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/program/GuiView.h"
#include "gui/src/app/program/MainFrame.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/storage/storage/CStorage.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace gui {

namespace {

// Set by the constructor and cleared by the destructor, there just if it still names the object
// being destroyed.
CGuiApp* g_app = nullptr;

// the display names the engine shows for the image kinds and compressions
struct EngineName
{
    const basement::RegistryGuid* guid;
    uint16_t id;
    uint32_t stringId;
};
// Each row ties an id within one registry to the string that names it. The rows hold string ids
// because the texts can be read only after the string file is loaded.
const EngineName kEngineNames[] = {
    { &basement::kImageRegistryGuid, 2, 257 },
    { &basement::kImageRegistryGuid, 3, 258 },
    { &basement::kImageRegistryGuid, 1, 259 },
    { &basement::kCompressionRegistryGuid, 1, 263 },
    { &basement::kCompressionRegistryGuid, 2, 264 },
    { &basement::kEncryptionRegistryGuid, 0xAE51, 253 },
    { &basement::kEncryptionRegistryGuid, 0xAE52, 254 },
    { &basement::kEncryptionRegistryGuid, 0xAE53, 255 },
};

basement::CUString ToUString(const QString& s)
{
    // The size counts UTF-16 units, not characters, which matches the buffer utf16() returns.
    return basement::CUString(reinterpret_cast<const basement::WCHAR*>(s.utf16()), static_cast<size_t>(s.size()));
}

// the splash: product name, version and string 510, drawn by the program
class CSplashWindow : public QWidget
{
public:
    explicit CSplashWindow(const QString& text)
        : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , text_(text)
    {
        setObjectName(QStringLiteral("SplashWindow"));
        // Closing the splash also deletes it; the application therefore keeps it in a QPointer,
        // which turns null by itself.
        setAttribute(Qt::WA_DeleteOnClose);
        resize(420, 150);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x1f, 0x3a, 0x5f));
        p.setPen(Qt::white);
        QFont f = font();
        f.setPointSize(18);
        f.setBold(true);
        p.setFont(f);
        p.drawText(
            QRect(20, 16, width() - 40, 40), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kProductName));
        f.setPointSize(9);
        f.setBold(false);
        p.setFont(f);
        p.drawText(QRect(20, 58, width() - 40, 20), Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("Version %1").arg(QLatin1String(kProgramVersion)));
        p.drawText(QRect(20, 88, width() - 40, 40), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text_);
    }

private:
    QString text_;
};

} // namespace

// ---- command line

void CGuiCommandLineInfo::ParseParam(const QString& param, bool isSwitch, bool)
{
    // A later mode switch replaces an earlier one, so "-m -u" ends in unmount mode, while for
    // plain arguments the first one stays.
    if (isSwitch) {
        if (param.size() == 1) {
            if (param == QLatin1String("m"))
                mode = Mount;
            else if (param == QLatin1String("u"))
                mode = Unmount;
        }
        // longer switches: nothing of the program's
        return;
    }
    if (fileName.isEmpty())
        fileName = param;
}

void CGuiCommandLineInfo::Parse(const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const QString rest = a.mid(1);
        // A lone "-" fails the size test and is passed on as a plain argument.
        const bool isSwitch = (a.startsWith(u'-') && a.size() > 1)
            || (a.startsWith(u'/') && !rest.isEmpty() && !rest.contains(u'/') && !rest.contains(u'.'));
        ParseParam(isSwitch ? rest : a, isSwitch, i + 1 == arguments.size());
    }
}

// ---- application

CGuiApp::CGuiApp()
{
    g_app = this;
    // the services of the layers below, theirs while this object lives
    Services().engine = [this] { return CreateEngine(); };
    Services().singleInstance = [this] { return singleInstance(); };
    isAdministrator = [] { return CheckAdminRights(); };
    runMountDialog = &RunMountDialog;
    runUnmountDialog = &RunUnmountDialog;
}

CGuiApp::~CGuiApp()
{
    // The lock is given back first, while instance_ still exists. The frame must go before the
    // members are destroyed, since its destructor still calls the document.
    if (instance_)
        instance_->LockExclusive(false);
    if (mainFrame_)
        delete mainFrame_.data();
    if (splash_)
        delete splash_.data();
    if (g_app == this) {
        g_app = nullptr;
        Services() = {};
    }
}

CGuiApp* CGuiApp::GetApp()
{
    return g_app;
}

void CGuiApp::ShowError(uint32_t id)
{
    ShowProductMessage(ui::Icon::Error, MakeResString(id));
}

int CGuiApp::LoadResourceLibrary()
{
    QString path;
    std::unique_ptr<CResourceModule> module
        = LoadResourceDll(QString::fromLatin1(kResourceLibraryName), QString::fromLatin1(kProgramFileName),
            kResourceLibraryVersion, QString(), QString::fromLatin1(kProductName), nullptr, &path);
    if (!module)
        return 0;
    // The path is read before the module is moved from; CreateEngine needs it later to point the
    // engine at its messages.
    resourceLibraryPath_ = module->path();
    resourceModule_ = std::shared_ptr<const CResourceModule>(std::move(module));
    SetResourceModule(resourceModule_);
    return 1;
}

int CGuiApp::LoadErrorTextLibrary()
{
    // The gui:: prefix is needed: without it the name would find this member function, which takes
    // no arguments either, and call itself without end.
    errorTextLoaded_ = gui::LoadErrorTextLibrary();
    return errorTextLoaded_ ? 1 : 0;
}

int CGuiApp::ActivateRunningInstance()
{
    // Without an instance object the answer is 1, which InitInstance reads as "no other instance,
    // go on"; 0 means the start was handed over.
    return instance_ ? instance_->ActivateRunningInstance() : 1;
}

int CGuiApp::TestSingleInstanceLock()
{
    // Here 0 is the refusing answer: the mount and unmount modes stop on it.
    return instance_ ? instance_->TestExclusiveLock() : 0;
}

int CGuiApp::LockSingleInstance(bool take)
{
    if (!instance_)
        return 0;
    return instance_->LockExclusive(take) ? 1 : 0;
}

void CGuiApp::StartSplashThread()
{
    // the splash lives on the user-interface thread, as every window; it closes itself
    // after its time and then brings the main window to the front
    QString text = MakeResString(kStrSplashText).left(255);
    auto* splash = new CSplashWindow(text);
    splash_ = splash;
    ui::centreOnMainWindow(*splash);
    splash->show();
    // The splash is the timer's context object, so if it is destroyed early the callback is
    // dropped and its captured pointers are not used.
    QTimer::singleShot(kSplashMs, splash, [this, splash] {
        splash->close();
        if (mainFrame_) {
            mainFrame_->raise();
            mainFrame_->activateWindow();
        }
    });
}

int CGuiApp::RegisterEngineNames()
{
    basement::ResourceDefinitionList definitions;
    // The names come from the string file, so LoadResourceLibrary has to succeed before this runs.
    for (const EngineName& n : kEngineNames)
        definitions.emplace_back(n.id, *n.guid, ToUString(MakeResString(n.stringId)));
    engineParameter_.SetResourceDefinitions(&definitions);
    image::RegisterLocalEngine();
    storage::RegisterLocalStorage();
    return 1;
}

image::CImageEngine* CGuiApp::CreateEngine()
{
    image::CImageEngine* engine = nullptr;
    // If the wanted interface type is already the current one, the instance is fetched without
    // another Initialize; otherwise it is requested by type and given the display names. The
    // message source is set on both paths, on each call.
    if (image::CImageEngine::GetCurrentInterfaceType() == engineInterfaceType_) {
        engine = image::CImageEngine::GetInstance(static_cast<basement::_InterfaceType>(0));
    } else {
        engine = image::CImageEngine::GetInstance(engineInterfaceType_);
        if (engine)
            engine->Initialize(&engineParameter_);
    }
    if (engine)
        basement::SetMessageResource(engine, ToUString(resourceLibraryPath_), kEngineMessageOffset);
    return engine;
}

bool CGuiApp::InitInstance(const QStringList& arguments)
{
    // Starts as a refusal, so the early returns below need to set a code only where they mean
    // something else.
    exitCode_ = 1;
    // the command line
    commandLine_ = CGuiCommandLineInfo {};
    commandLine_.Parse(arguments);

    // the texts; the loader has shown its own message
    if (!LoadResourceLibrary())
        return false;

    // A 32-bit process on a 64-bit system cannot occur: the program is built for the
    // machine it runs on.

    // the lock of exclusive operations
    instance_ = std::make_unique<CSingleInstance>();
    if (!instance_->OpenExclusiveLock())
        return false;

    // one normal instance; the mount and unmount modes wait for no exclusive operation
    if (commandLine_.mode != CGuiCommandLineInfo::Normal) {
        // The lock is just tested here, not taken.
        if (!TestSingleInstanceLock()) {
            ShowError(kMsgExclusiveRunning);
            return false;
        }
    } else if (ActivateRunningInstance() == 0) {
        exitCode_ = 0;
        return false;
    }

    // An empty callback counts as missing rights.
    if (!isAdministrator || !isAdministrator()) {
        ShowError(kMsgNoAdminRights);
        return false;
    }

    if (commandLine_.mode == CGuiCommandLineInfo::Normal)
        StartSplashThread();

    LoadErrorTextLibrary();

    if (!RegisterEngineNames())
        return false;

    switch (commandLine_.mode) {
    case CGuiCommandLineInfo::Mount: {
        // a missing file, a folder or one the program cannot read ends without a dialog
        const QFileInfo info(commandLine_.fileName);
        if (commandLine_.fileName.isEmpty() || !info.exists() || info.isDir() || !info.isReadable()) {
            // Code 2 sets an unusable image file apart from the refusals, which end with 1.
            exitCode_ = 2;
            return false;
        }
        // The mount dialog's result does not reach the exit code.
        exitCode_ = 0;
        if (runMountDialog)
            runMountDialog(info.absoluteFilePath());
        return false;
    }
    case CGuiCommandLineInfo::Unmount:
        exitCode_ = 0;
        // An empty name opens the dialog without a drive; "E" passes that letter, and then a
        // result other than 0 ends the process with 1.
        if (commandLine_.fileName.size() < 2 && runUnmountDialog) {
            // with a letter the dialog answers the status of the unmount
            const bool byLetter = !commandLine_.fileName.isEmpty();
            if (runUnmountDialog(byLetter ? commandLine_.fileName[0] : QChar()) != 0 && byLetter)
                exitCode_ = 1;
        }
        return false;
    default:
        break;
    }

    // the normal mode: the document, the main frame and its view
    commandLine_.fileName.clear();
    document_ = std::make_unique<CGuiDoc>();
    document_->OnNewDocument();
    auto* frame = new CMainFrame(document_.get());
    // Closing merely hides the frame, so the pointer stays valid until ExitInstance deletes it.
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    mainFrame_ = frame;
    frame->show();
    frame->update();
    if (splash_)
        splash_->raise(); // above the frame for the rest of its time
    instance_->SetMainWindow(frame);
    // Posting delays the first command until the event loop runs, with the frame complete; Qt
    // takes over and deletes the event.
    QApplication::postEvent(frame->GetActiveView(), new QEvent(kStartupEvent));
    exitCode_ = 0;
    return true;
}

int CGuiApp::ExitInstance()
{
    // the frame goes first; the document saves the settings as it goes
    if (mainFrame_)
        delete mainFrame_.data();
    // The document goes while the engine and the texts still exist; both are released after it.
    document_.reset();
    image::CImageEngine::ReleaseInstance();
    if (resourceModule_) {
        SetResourceModule(nullptr);
        resourceModule_.reset();
    }
    if (errorTextLoaded_) {
        FreeErrorTextLibrary();
        errorTextLoaded_ = false;
    }
    return exitCode_;
}

} // namespace gui
