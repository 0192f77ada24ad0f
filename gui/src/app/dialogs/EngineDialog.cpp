#include "gui/src/app/dialogs/EngineDialog.h"

#include "gui/src/app/controls/PasswordDialog.h"
#include "gui/src/app/foundation/SingleInstance.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/basement/CErrorInformation.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/FailureSentences.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace gui {

std::atomic<CDlgEngineCom*> g_pCurrentEngineDialog { nullptr };

namespace {

QString FromWide(const basement::WCHAR* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

// copies an answer into the engine's buffer; a text as long as the capacity or longer is
// refused (size 0, answer 0), never cut
int32_t CopyAnswer(const QString& answer, basement::WCHAR* buffer, uint32_t* size)
{
    const auto length = static_cast<uint32_t>(answer.size());
    if (!buffer || length >= *size) {
        *size = 0;
        return 0;
    }
    std::copy(answer.utf16(), answer.utf16() + length, buffer);
    buffer[length] = 0;
    *size = length;
    return 1;
}

QString Format(uint32_t id, const QString& insert)
{
    QString text = MakeResString(id);
    text.replace(QLatin1String("%s"), insert);
    return text;
}

ui::Button Ask(uint32_t id, const QString& insert, unsigned buttons, ui::Icon icon)
{
    return ShowProductMessage(icon, Format(id, insert), nullptr, buttons);
}

// the path shortened to at most max characters with an ellipsis in the middle
QString CompactPath(const QString& path, int max)
{
    if (path.size() <= max)
        return path;
    const int keepEnd = qMin<int>(path.size() - path.lastIndexOf(QLatin1Char('/')), max - 3);
    const int keepStart = max - 3 - keepEnd;
    return path.left(keepStart) + QLatin1String("...") + path.right(keepEnd);
}

} // namespace

QString RequestPrompt(uint32_t templateId, const QString& engineText, uint32_t flags)
{
    if (templateId != kTplPartMissing)
        return MakeResString(templateId);
    // the missing file by its name, and what each button does with it
    const QString name = engineText.startsWith(QLatin1String("\\??\\")) ? engineText.mid(4) : engineText;
    QString text = Format(kTplPartMissing, name.trimmed());
    text += QStringLiteral("\n\n")
        + MakeResString((flags & kFileOpenSingleAccept) ? kStrPartMissingGoOn : kStrPartMissingChoices);
    return text;
}

QString EngineText(int32_t id)
{
    QString text;
    if (auto module = ResourceModule(); !module || !module->find(static_cast<uint32_t>(id), &text))
        text = QStringLiteral("%1").arg(id);
    return text;
}

namespace {

// A call of an engine thread waiting for the user-interface thread.
struct GuiCall
{
    const std::function<int()>* fn = nullptr;
    int answer = 0;
    bool done = false;
};

// Hands the engine threads' calls to the user-interface thread. The calls and their answers
// pass under one mutex of ours; Qt's event only wakes that thread. (Qt's own queue would
// carry them as well, but its locks are invisible to the thread checkers, which then see
// every hand-over as a race.)
class GuiCallPump : public QObject
{
public:
    // the pump of the application's thread, made on first use
    static GuiCallPump& instance(QCoreApplication& app)
    {
        static GuiCallPump pump(app);
        return pump;
    }

    int run(const std::function<int()>& fn)
    {
        GuiCall call;
        call.fn = &fn;
        {
            std::lock_guard guard(lock_);
            pending_.push_back(&call);
        }
        QCoreApplication::postEvent(this, new QEvent(kWake));
        std::unique_lock wait(lock_);
        answered_.wait(wait, [&] { return call.done; });
        return call.answer;
    }

protected:
    // every event of the pump runs the waiting calls; the event itself is not read (it was made
    // on the waiting thread and came through Qt's queue, whose locks the checkers do not see)
    bool event(QEvent* e) override
    {
        for (;;) {
            GuiCall* call = nullptr;
            {
                std::lock_guard guard(lock_);
                if (pending_.empty())
                    break;
                call = pending_.front();
                pending_.pop_front();
            }
            const int answer = (*call->fn)();
            std::lock_guard guard(lock_);
            call->answer = answer;
            call->done = true;
            answered_.notify_all();
        }
        return QObject::event(e);
    }

private:
    static constexpr QEvent::Type kWake = QEvent::User;

    explicit GuiCallPump(QCoreApplication& app) { moveToThread(app.thread()); }

    std::mutex lock_;
    std::condition_variable answered_;
    std::deque<GuiCall*> pending_;
};

} // namespace

int RunOnGuiThread(const std::function<int()>& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return fn();
    return GuiCallPump::instance(*app).run(fn);
}

int32_t CEngineCom::Notify(
    int32_t messageId, int32_t percent, int32_t subMessageId, int32_t subPercent, const basement::WCHAR* text)
{
    return dialog_ ? dialog_->OnEngineNotify(messageId, percent, subMessageId, subPercent, FromWide(text)) : 1;
}

int32_t CEngineCom::Request(int32_t type, const basement::WCHAR* text, basement::WCHAR* buffer, uint32_t* size)
{
    return dialog_ ? dialog_->OnEngineRequest(type, text, buffer, size) : 0;
}

CDlgEngineCom::CDlgEngineCom(uint32_t templateId, image::CImageEngine* engine, QWidget* parent)
    : CColoredDialog(templateId, Plain, parent)
    , engine_(engine)
{
    g_pCurrentEngineDialog = nullptr;
}

CDlgEngineCom::~CDlgEngineCom()
{
    g_pCurrentEngineDialog = nullptr;
    if (engine_ && initialised_)
        engine_->SetCommunicate(nullptr, true);
}

void CDlgEngineCom::OnInitDialog()
{
    g_pCurrentEngineDialog = this;
    com_.SetDialog(this);
    if (engine_)
        engine_->SetCommunicate(&com_, true);
    initialised_ = true;
}

void CDlgEngineCom::showEvent(QShowEvent* e)
{
    CColoredDialog::showEvent(e);
    visible_ = true;
}

QStringList CDlgEngineCom::DeclinedClears() const
{
    std::lock_guard guard(answersLock_);
    return declinedClears_;
}

QStringList CDlgEngineCom::DeclinedActive() const
{
    std::lock_guard guard(answersLock_);
    return declinedActive_;
}

int32_t CDlgEngineCom::OnEngineNotify(int32_t, int32_t, int32_t, int32_t, const QString&)
{
    return 1;
}

int32_t CDlgEngineCom::OnEngineRequest(
    int32_t type, const basement::WCHAR* text, basement::WCHAR* buffer, uint32_t* size)
{
    for (int i = 0; i < 3 && !visible_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(visibleWaitMs_));

    const QString engineText = FromWide(text);
    const bool haveAnswerBuffer = text && (buffer || size);
    auto fileDialog = [&](uint32_t templateId, const QString& initial, uint32_t flags, QString* chosen) {
        return RunOnGuiThread([&] {
            CDlgFileOpen dialog(0, initial, flags, this);
            dialog.setObjectName(QStringLiteral("CDlgFileOpen%1").arg(templateId));
            dialog.SetPrompt(RequestPrompt(templateId, engineText, flags));
            const int r = ui::execModal(dialog);
            *chosen = dialog.path().trimmed();
            return r;
        });
    };

    switch (type) {
    case 1: {
        if (!haveAnswerBuffer || !size)
            return 0;
        const QString existing = engineText.trimmed();
        QString chosen;
        if (fileDialog(kTplFileTaken, existing, 17, &chosen) != 1) {
            *size = 0;
            return 0;
        }
        if (chosen == existing) {
            if (buffer && *size > 0)
                buffer[0] = 0;
            *size = 0;
            return 1;
        }
        return CopyAnswer(chosen, buffer, size);
    }
    case 2:
    case 4: {
        if (!haveAnswerBuffer || !size)
            return 0;
        QString chosen;
        const int r = type == 2 ? fileDialog(kTplPartMissing, engineText, fileRequest_ ? 0x141 : 0x111, &chosen)
                                : fileDialog(kTplNextPartFolder, QString(), 530, &chosen);
        if (r == 1)
            return CopyAnswer(chosen, buffer, size);
        *size = 0;
        return type == 2 && r == 7 ? 1 : 0;
    }
    case 3:
        return RunOnGuiThread([] {
            return Ask(kMsgTargetFull, QString(), ui::buttons(ui::Ok, ui::Cancel), ui::Icon::Warning) == ui::Ok;
        });
    case 5:
    case 6: {
        // a restore's question names what it overwrites, when the dialog knows it
        const bool detailed = type == 6 && !confirmationDetail_.isEmpty();
        const uint32_t id = detailed ? kMsgQuestionItem : type == 5 ? kMsgConfirmCreate : kMsgConfirmRestore;
        const QString detail = detailed ? confirmationDetail_ : QString();
        return RunOnGuiThread(
            [id, detail] { return Ask(id, detail, ui::buttons(ui::Yes, ui::No), ui::Icon::Question) == ui::Yes; });
    }
    case 7: {
        if (!haveAnswerBuffer || !size)
            return 0;
        const uint32_t mode = passwordRequest_ ? kPasswordMaySkip : kPasswordSingleButton;
        QString password;
        const int r = RunOnGuiThread([&] {
            CDlgPassword dialog(0, Format(kMsgPasswordPrompt, CompactPath(engineText, 30)), mode, this);
            const int answer = ui::execModal(dialog);
            if (answer == 1)
                password = dialog.password();
            dialog.Wipe();
            return answer;
        });
        int32_t answer = 0;
        if (r == 1)
            answer = CopyAnswer(password, buffer, size);
        else {
            *size = 0;
            answer = r == 7 ? 1 : 0;
        }
        password.fill(QChar(0));
        return answer;
    }
    case 11: {
        // the active flag the image gives a volume: "Nein" leaves the target inactive
        QString label = engineText;
        if (label.isEmpty())
            label = MakeResString(kStrItemDefault);
        const bool yes = RunOnGuiThread(
            [&] { return Ask(kMsgQuestionItem, label, ui::buttons(ui::Yes, ui::No), ui::Icon::Question) == ui::Yes; });
        if (!yes) {
            std::lock_guard guard(answersLock_);
            declinedActive_ << label;
        }
        return yes ? 1 : 0;
    }
    case 12: {
        // a whole disk to be cleared, by its number, name and size where the dialog knows them
        QString disk = driveDescriptions_.value(engineText);
        if (disk.isEmpty())
            disk = engineText;
        if (disk.isEmpty() && !confirmationDetail_.isEmpty())
            disk = confirmationDetail_;
        if (disk.isEmpty())
            disk = MakeResString(kStrItemDefault2);
        const bool yes = RunOnGuiThread(
            [&] { return Ask(kMsgQuestionItem2, disk, ui::buttons(ui::Yes, ui::No), ui::Icon::Question) == ui::Yes; });
        if (!yes) {
            std::lock_guard guard(answersLock_);
            declinedClears_ << disk;
        }
        return yes ? 1 : 0;
    }
    default:
        return 0;
    }
}

uint32_t ErrorMessageId(int64_t code, const QString& errorString)
{
    switch (code) {
    case 3:
        return 702;
    case 4:
    case 5:
    case 100:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 111:
    case 112:
    case 113:
    case 114:
    case 116:
    case 117:
    case 118:
    case 119:
    case 121:
    case 127:
    case 128:
    case 129:
    case 130:
    case 131:
    case 132:
    case 133:
    case 134:
    case 135:
    case 136:
    case 137:
    case 140:
    case 141:
        return 701;
    case 101:
        return 709;
    case 107:
        return 710;
    case 108:
    case 109:
    case 120:
    case 122:
    case 123:
    case 138:
        return 703;
    case 110:
        return 708;
    case 115:
        return 704;
    case 124:
        return 705;
    case 125:
        return 706;
    case 126:
        return 707;
    case 139:
        return 711;
    case 142:
        return 712;
    case 144:
        return 713;
    case 145:
        return 714;
    case 146:
        return 715;
    case 147:
        return 716;
    case 148:
        return 717;
    case 149:
        return 718;
    case 150: // an object of the base image that this machine does not have
        return 723;
    default:
        break;
    }
    auto v = static_cast<uint32_t>(code);
    // a failed system call is told by the status it failed with
    if ((v == 0xC0000001u || code == basement::ErrorSystemCall) && errorString.size() >= 8) {
        bool ok = false;
        const uint32_t status = errorString.left(8).toUInt(&ok, 16);
        if (ok)
            v = status;
    }
    switch (v) {
    case 0xC0000022u:
        return 584;
    case 0xC0000033u:
    case 0xC0000034u:
        return 585;
    case 0xC0000039u:
    case 0xC000003Au:
        return 586;
    case 0xC0000035u:
    case 0x40000000u:
        return 587;
    case 0xC000007Fu:
        return 588;
    default:
        return kStrEngineUnknownError;
    }
}

QString FailureText(int64_t code, const QString& errorString)
{
    const basement::CErrorInformation& record = basement::CErrorInformation::GetInstance();
    const uint32_t id = ErrorMessageId(code, errorString);
    // A code of the engine's table is told by its sentence, which says what failed; a failed
    // system call that names nothing by the program's words for its status.
    const auto narrow = static_cast<int32_t>(code);
    const bool tableSentence = code > 0 && code == narrow && image::FindFailureText(narrow)
        && (code != basement::ErrorSystemCall || id == kStrEngineUnknownError);
    if (!record.GetSubject().empty() || tableSentence || id == kStrEngineUnknownError)
        return QString::fromStdString(image::FailureSentenceOfRecord());
    return QStringLiteral("%1 (Code %2)").arg(MakeResString(id)).arg(code);
}

} // namespace gui
