// The progress dialog in which a long engine operation runs on a worker thread: heading,
// path, progress bars, event list and result, the timer that shows the engine's progress,
// the engine's notifications and questions during the run, cancelling with its question,
// and the error report; and the functions through which the operations reach the dialog
// that runs them.
#include "gui/src/app/dialogs/EngineDialog.h"

#include "gui/src/app/controls/FileDialogEx.h"
#include "gui/src/app/dialogs/OperationDocument.h"
#include "gui/src/app/foundation/ErrorText.h"
#include "gui/src/app/foundation/SingleInstance.h"
#include "gui/src/app/resources/Commands.h"
#include "gui/src/app/resources/OperationHelpers.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/DiskIdentity.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <mutex>

namespace gui {

// Builds all controls at once and hides the ones whose use depends on the mode. OnInitDialog,
// StartOperation and OnTimer later show the set that fits each phase, so a new control needs a
// place in all of them.
CDlgProcess::CDlgProcess(
    const QString& title, image::CImageEngine* engine, COperationDocument* document, QWidget* parent)
    : CDlgEngineCom(137, engine, parent)
    , title_(title)
    , document_(document)
    , timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("CDlgProcess"));
    // The lock service is optional. Without one lock_ stays null, and StartOperation then runs
    // even an exclusive operation without locking.
    if (const ProgramServices& services = Services(); services.singleInstance)
        lock_ = services.singleInstance();

    headingLabel_ = new QLabel(this);
    pathLabel_ = new QLabel(this);
    statusLabel_ = new QLabel(this);
    subLabel_ = new QLabel(this);
    subLineLabel_ = new QLabel(this);
    mainLineLabel_ = new QLabel(this);
    pathEdit_ = new QLineEdit(this);
    reportEdit_ = new QPlainTextEdit(this);
    logEdit_ = new QPlainTextEdit(this);
    subBar_ = new QProgressBar(this);
    mainBar_ = new QProgressBar(this);
    browse_ = new QPushButton(QStringLiteral("..."), this);
    start_ = new QPushButton(QStringLiteral("Start"), this);
    cancel_ = new QPushButton(ui::buttonCaption(ui::Cancel), this);
    QFont bold = headingLabel_->font();
    bold.setBold(true);
    headingLabel_->setFont(bold);
    pathLabel_->setFont(bold);
    for (QLabel* l : { headingLabel_, statusLabel_, subLineLabel_, mainLineLabel_ })
        l->setWordWrap(true);
    subLabel_->setText(MakeResString(kStrPleaseWait).isEmpty() ? QString() : QStringLiteral(" "));
    reportEdit_->setReadOnly(true);
    logEdit_->setReadOnly(true);
    pathEdit_->setMaxLength(260);
    headingLabel_->setObjectName(QStringLiteral("heading"));
    pathLabel_->setObjectName(QStringLiteral("pathDisplay"));
    statusLabel_->setObjectName(QStringLiteral("status"));
    subLineLabel_->setObjectName(QStringLiteral("subLine"));
    mainLineLabel_->setObjectName(QStringLiteral("mainLine"));
    pathEdit_->setObjectName(QStringLiteral("pathEdit"));
    reportEdit_->setObjectName(QStringLiteral("report"));
    logEdit_->setObjectName(QStringLiteral("log"));
    start_->setObjectName(QStringLiteral("start"));
    cancel_->setObjectName(QStringLiteral("cancel"));
    browse_->setObjectName(QStringLiteral("browse"));
    // Enter starts (or, at the end, closes); the browse button opens only when pressed
    start_->setDefault(true);
    browse_->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel_);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pathLabel_, 1);
    pathRow->addWidget(pathEdit_, 1);
    pathRow->addWidget(browse_);
    layout->addLayout(pathRow);
    layout->addWidget(statusLabel_);
    layout->addWidget(subLineLabel_);
    layout->addWidget(subBar_);
    layout->addWidget(mainLineLabel_);
    layout->addWidget(mainBar_);
    layout->addWidget(logEdit_, 1);
    layout->addWidget(reportEdit_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    subLabel_->hide();
    for (QWidget* w : std::initializer_list<QWidget*> {
             subLineLabel_, subBar_, mainLineLabel_, mainBar_, logEdit_, reportEdit_, pathEdit_, browse_ })
        w->hide();
    resize(480, 300);

    // While a worker runs, reject does not close the dialog but asks the cancel question; the same
    // button closes it before and after a run.
    connect(cancel_, &QPushButton::clicked, this, &CDlgProcess::reject);
    connect(start_, &QPushButton::clicked, this, [this] { StartOperation(); });
    connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // Runs for typed text and for text set by SetPath alike. The inner block gives up texts_
    // before RefreshControls, which locks it itself.
    connect(pathEdit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        {
            std::lock_guard guard(texts_);
            path_ = text;
        }
        pathLabel_->setText(text);
        // A path needs at least four characters: "C:\" has three and leaves Start disabled, "C:\a"
        // enables it.
        startEnabled_ = text.size() > 3;
        RefreshControls();
    });
    connect(timer_, &QTimer::timeout, this, &CDlgProcess::OnTimer);
}

CDlgProcess::~CDlgProcess()
{
    // the worker is joined, never left behind; a cancel makes the engine stop soon
    if (worker_.joinable()) {
        // OnEngineNotify answers 1 from now on, which asks the engine to stop; the join then waits
        // until the work function has returned.
        cancelRequested_ = true;
        worker_.join();
    }
    // Comes after the join, so that the lock covers the worker to its very end. After a normal end
    // OnTimer has already released it and cleared lockHeld_.
    if (lockHeld_ && lock_)
        lock_->LockExclusive(false);
}

void CDlgProcess::OnInitDialog()
{
    CDlgEngineCom::OnInitDialog();
    // baseCaption_ must be set before this runs; CDlgRestoreImage does so before it calls the base
    // method.
    setWindowTitle(baseCaption_);
    // Kept so that OnTimer can put the title back after showing percentages in it during the run.
    if (document_)
        savedTitle_ = document_->GetTitle();
    if (modes_ & kModePathEntry) {
        pathEdit_->show();
        browse_->show();
        pathLabel_->hide();
    } else {
        pathLabel_->show();
    }
    {
        // Defaults for an operation that never calls SetOperationStep, which replaces the status
        // and, if given one, the question.
        std::lock_guard guard(texts_);
        status_ = MakeResString(kStrRunning);
        cancelQuestion_ = MakeResString(kStrCancelQuestion);
    }
    subBar_->setRange(0, 100);
    mainBar_->setRange(0, 100);
    RefreshControls();
}

void CDlgProcess::SetHeading(const QString& heading)
{
    // Only stores the text; it appears with the next RefreshControls.
    std::lock_guard guard(texts_);
    heading_ = heading;
}

// Stores the full path at once, so that path() returns it immediately, and leaves the widgets to
// the GUI thread, since OnEngineRequest calls this during a run.
void CDlgProcess::SetPath(const QString& path)
{
    {
        std::lock_guard guard(texts_);
        path_ = path;
    }
    RunOnGuiThread([this, path] {
        const QFontMetrics metrics(pathLabel_->font());
        // Elides to at least 300 pixels, because a label not yet laid out may report a much
        // smaller width: at 100 the text is still cut for 300, at 450 for 450.
        pathLabel_->setText(metrics.elidedText(path, Qt::ElideMiddle, qMax(pathLabel_->width(), 300)));
        // setText fires textChanged, whose handler stores the path and decides whether Start is
        // enabled; an equal text is left alone to spare that round.
        if (pathEdit_->text() != path)
            pathEdit_->setText(path);
        return 0;
    });
}

QString CDlgProcess::path() const
{
    std::lock_guard guard(texts_);
    return path_;
}

// Numbers events from 1 and begins each with a line break, so the third event "x" adds "\r\n3) x".
// Takes texts_ itself, so the caller must not hold it. The text is inserted last, so a "%1" inside
// it is not taken for a placeholder.
void CDlgProcess::AddEventLine(const QString& text)
{
    std::lock_guard guard(texts_);
    ++eventCount_;
    eventList_ += QStringLiteral("\r\n%1) %2").arg(eventCount_).arg(text);
}

// Maps an engine message number to its text by one of two offsets: 507 gives text 836, 12 gives
// text 811. Numbers from 500 up are events and are also added to the event list, so call this once
// per notification and without holding texts_.
QString CDlgProcess::GetMessageText(int32_t messageId)
{
    if (messageId >= 500) {
        const QString text = EngineText(messageId + 329);
        AddEventLine(text);
        return text;
    }
    return EngineText(messageId + 799);
}

// Begins a new step of a running operation. It only stores texts and percentages, which the next
// timer tick shows, so the worker can call it. A null caption or a question id of 0 keeps the
// value of the step before.
void CDlgProcess::SetOperationStep(uint32_t commandId, const QString* cancelCaption, uint32_t questionId)
{
    {
        std::lock_guard guard(texts_);
        status_ = LoadStringTitle(commandId) + QStringLiteral("...");
        if (cancelCaption)
            cancelCaption_ = *cancelCaption;
        if (questionId)
            cancelQuestion_ = MakeResString(questionId);
        subLine_ = MakeResString(kStrPleaseWait);
        mainLine_.clear();
    }
    // Each step counts from zero again; otherwise the bars would keep the last step's values until
    // its first notification.
    mainPercent_ = 0;
    subPercent_ = 0;
}

QString CDlgProcess::resultText() const
{
    std::lock_guard guard(texts_);
    return resultText_;
}

QString CDlgProcess::resultPath() const
{
    std::lock_guard guard(texts_);
    return resultPath_;
}

void CDlgProcess::SetResultPath(const QString& path)
{
    std::lock_guard guard(texts_);
    resultPath_ = path;
}

QString CDlgProcess::statusText() const
{
    std::lock_guard guard(texts_);
    return status_;
}

QString CDlgProcess::reportText() const
{
    std::lock_guard guard(texts_);
    return report_;
}

QString CDlgProcess::eventList() const
{
    std::lock_guard guard(texts_);
    return eventList_;
}

int CDlgProcess::eventCount() const
{
    std::lock_guard guard(texts_);
    return eventCount_;
}

void CDlgProcess::ConsumeCancel()
{
    // Set before the request is cleared: if the cancel question is still open, reject sees this
    // flag when the answer comes and drops a late "Yes".
    cancelConsumed_ = true;
    cancelRequested_ = false;
}

// Copies the shared texts, percentages and enabled states into the widgets. Must run on the GUI
// thread; the worker changes only the stored values, and the timer brings them here.
void CDlgProcess::RefreshControls()
{
    std::lock_guard guard(texts_);
    headingLabel_->setText(heading_);
    statusLabel_->setText(status_);
    subLineLabel_->setText(subLine_);
    mainLineLabel_->setText(mainLine_);
    if (reportEdit_->toPlainText() != report_)
        reportEdit_->setPlainText(report_);
    // An empty caption means that no step has set one, and the button keeps its initial text.
    if (!cancelCaption_.isEmpty())
        cancel_->setText(cancelCaption_);
    subBar_->setValue(subPercent_);
    mainBar_->setValue(mainPercent_);
    start_->setEnabled(startEnabled_);
    // Greyed only while a worker exists and either a cancel is already under way or the dialog
    // closes by itself. Once OnTimer has joined the worker the button works again and closes the
    // dialog.
    cancel_->setEnabled(!((cancelRequested_ && worker_.joinable()) || (autoClose_ && worker_.joinable())));
}

void CDlgProcess::OnBrowse()
{
    // a path that gets the image extension names a file still to be written: the save
    // dialog, which lets a new name be typed
    const bool newFile = (modes_ & kModeImageExtension) != 0;
    CFileDialogEx dialog(!newFile, QString::fromLatin1(kImageExtension), path(), OFN_HIDEREADONLY,
        BuildImageFileFilter(true), QString(), this);
    // Any result but 1 leaves the path as it was.
    if (dialog.DoModal() == 1)
        SetPath(dialog.GetPathName());
    RefreshControls();
}

// Prepares a run: completes the path, takes the lock, shows the progress controls and starts the
// timer. It starts no worker; an override calls this first and calls StartWorker only if it
// returns true, as CDlgRestoreImage does.
bool CDlgProcess::StartOperation()
{
    if (modes_ & kModeImageExtension) {
        const QString current = path();
        const QString extended = EnsureImageExtension(current);
        // Compared without regard to case, so a path that differs from the extended one only in
        // upper and lower case is kept as typed.
        if (extended.compare(current, Qt::CaseInsensitive) != 0)
            SetPath(extended);
    }
    if (modes_ & kModeExclusive) {
        // two instances must never write the same disk: no lock, no start
        if (lock_ && !lock_->LockExclusive(true)) {
            ShowProductMessage(ui::Icon::Warning, MakeResString(kStrExclusiveRunning), this);
            // The refusal is kept as the dialog's status; a later run that ends sets it back to 0
            // in OnTimer.
            guiStatus_ = kStatusCancelled;
            return false;
        }
        // Stays false when there is no lock object, so neither OnTimer nor the destructor tries to
        // release one.
        lockHeld_ = lock_ != nullptr;
    }
    if (!(modes_ & kModeNoSubLine)) {
        subLineLabel_->show();
        subBar_->show();
    }
    // In the log modes the tool's output takes the place of the main line and its bar.
    // OnEngineNotify splits by the same two modes, so both tests must change together.
    if (modes_ & (kModeLog | kModeOemText))
        logEdit_->show();
    else {
        mainLineLabel_->show();
        mainBar_->show();
    }
    pathLabel_->show();
    pathEdit_->hide();
    reportEdit_->hide();
    browse_->hide();
    startEnabled_ = false;
    {
        std::lock_guard guard(texts_);
        subLine_ = MakeResString(kStrPleaseWait);
    }
    // OnTimer takes a tick without a worker for the end of the run. The first tick can come only
    // when control is back in the event loop, so the override must start its worker before it
    // returns.
    timer_->start(kProcessTimerMs);
    // Measures the run; CDlgRestoreImage puts the elapsed time into its summary.
    clock_.start();
    RefreshControls();
    return true;
}

// Runs work on a new thread and leaves its result in exitCode_ for OnTimer. An earlier worker must
// have been joined, because assigning to a joinable std::thread ends the program.
void CDlgProcess::StartWorker(std::function<int32_t()> work)
{
    // Set before the thread exists; a fast worker's result would otherwise be overwritten, and
    // OnTimer would wait for ever.
    exitCode_ = kStillActive;
    worker_ = std::thread([this, work = std::move(work)] {
        const int32_t code = work();
        // A result equal to kStillActive would look like a worker that still runs, so it is turned
        // into the failure 1.
        exitCode_ = code == kStillActive ? 1 : code;
    });
    workerId_ = worker_.get_id();
    RefreshControls();
}

// Follows the run in three stages. While the worker runs, each tick refreshes the display; the
// first tick after it has finished joins it and takes its result; a later tick, once no question
// is open, releases the lock and shows the report or closes.
void CDlgProcess::OnTimer()
{
    if (worker_.joinable()) {
        if (exitCode_ == kStillActive) {
            // At 42 percent the caption reads "42% - " followed by the base caption; the document
            // gets the same text as its title.
            const QString caption = QStringLiteral("%1% - %2").arg(mainPercent_.load()).arg(baseCaption_);
            setWindowTitle(caption);
            if (document_)
                document_->SetTitle(caption);
            RefreshControls();
            return;
        }
        // Hardly waits, since storing the exit code is the last thing the worker does. From here
        // on joinable() is false, which moves later ticks and reject to their closing branches.
        worker_.join();
        workerId_ = {};
        result_ = exitCode_;
        // 0 says that the operation ran to its end; whether it succeeded is in result_.
        guiStatus_ = 0;
        {
            std::lock_guard guard(texts_);
            cancelCaption_ = MakeResString(kStrFinished);
        }
        if (document_)
            document_->SetTitle(savedTitle_);
        RefreshControls();
        return;
    }
    // The message box of reject lets ticks through while it is open. The timer keeps running, so
    // the closing work is tried again at each tick until the question is answered.
    if (questionShowing_)
        return;
    timer_->stop();
    if (lockHeld_ && lock_) {
        lock_->LockExclusive(false);
        lockHeld_ = false;
    }
    // An operation that closes by itself skips the report; reject still supplies a general error
    // text if the run failed without one.
    if (autoClose_) {
        reject();
        return;
    }
    setWindowTitle(baseCaption_);
    // Must come before RefreshControls, which carries the status and report composed here into the
    // widgets.
    ShowErrorReport();
    subLineLabel_->hide();
    subBar_->hide();
    logEdit_->hide();
    mainLineLabel_->hide();
    mainBar_->hide();
    reportEdit_->show();
    RefreshControls();
}

// Turns one engine notification into stored texts and percentages for the next timer tick, and
// returns 1 to ask the engine to stop or 0 to go on. A value of -1 for percent or subMessageId
// means that this part is absent.
int32_t CDlgProcess::OnEngineNotify(
    int32_t messageId, int32_t percent, int32_t subMessageId, int32_t subPercent, const QString& text)
{
    const bool logMode = modes_ & (kModeLog | kModeOemText);
    if (messageId == image::kMessageNewDiskIdentity && !text.isEmpty()) {
        // the engine's own sentence: a restored disk got a new identity; what that means for
        // the names a system finds its volumes by follows it
        AddEventLine(text + u' ' + MakeResString(kStrNewDiskIdentityMeans));
        return cancelRequested_ ? 1 : 0;
    }
    QString message;
    // Message 507 without any percentage is not looked up at all, because GetMessageText would add
    // it to the event list.
    if (!(percent == -1 && subMessageId == -1 && messageId == 507)) {
        message = GetMessageText(messageId);
        // A plain message below 500 without progress becomes the sub line; those from 500 up are
        // already in the event list.
        if (percent == -1 && subMessageId == -1 && messageId < 500) {
            std::lock_guard guard(texts_);
            subLine_ = message;
        }
    }
    if (logMode) {
        std::lock_guard guard(texts_);
        if (percent != -1) {
            // A message "Copy" at 40 percent gives "Copy (40%)". This mode has a single progress
            // value, so both bars get it.
            subLine_ = QStringLiteral("%1 (%2%)").arg(message).arg(percent);
            mainPercent_ = percent;
            subPercent_ = percent;
        }
        if (!text.isEmpty()) {
            // tool output is UTF-8 here: the code-page step of the OEM mode is the identity
            report_ += text;
            // the tool's lines come one by one, without their line ends
            if (!text.endsWith(QLatin1Char('\n')))
                report_ += QStringLiteral("\r\n");
            // Widgets belong to the GUI thread: a call from the worker is queued to the thread of
            // logEdit_, and the lambda carries its own copies of the pointer and the text.
            QMetaObject::invokeMethod(logEdit_, [edit = logEdit_, text] { edit->appendPlainText(text); });
        }
    } else {
        std::lock_guard guard(texts_);
        if (percent != -1) {
            mainLine_ = QStringLiteral("%1 (%2%)").arg(message).arg(percent);
            mainPercent_ = percent;
        }
        if (subMessageId != -1) {
            // Uses the offset of the plain messages directly, so a sub message never becomes an
            // event, whatever its number.
            subLine_ = QStringLiteral("%1 (%2%)").arg(EngineText(subMessageId + 799)).arg(subPercent);
            subPercent_ = subPercent;
        }
    }
    if (cancelRequested_) {
        std::lock_guard guard(texts_);
        status_ = MakeResString(kStrCancelling);
        if (logMode)
            report_ += QStringLiteral("\r\n\r\n%1").arg(MakeResString(kStrOperationCancelled).replace(':', '.'));
    }
    return cancelRequested_ ? 1 : 0;
}

// Lets the base class get the answer, then notes what it means for this dialog: a new path, a
// declined file or an event line. The answer itself goes back to the engine unchanged.
int32_t CDlgProcess::OnEngineRequest(int32_t type, const basement::WCHAR* text, basement::WCHAR* buffer, uint32_t* size)
{
    const int32_t answer = CDlgEngineCom::OnEngineRequest(type, text, buffer, size);
    switch (type) {
    case 1:
        // The length is taken from *size, so the buffer need not end in a null character.
        if (answer && size && *size > 0 && buffer && buffer[0])
            SetPath(QString::fromUtf16(buffer, *size));
        break;
    case 2:
        // "No": the operation goes on without the file, and a failure names it
        if (answer && size && *size == 0 && text) {
            std::lock_guard guard(texts_);
            // Remembered for ShowErrorReport, which names this file as the cause if the operation
            // later fails with an engine error.
            declinedPart_ = QString::fromUtf16(text).trimmed();
        }
        break;
    case 3:
        if (!answer)
            AddEventLine(MakeResString(kStrNotContinued));
        break;
    case 4:
        if (answer && size && *size > 0 && buffer) {
            QString folder = QString::fromUtf16(buffer, *size);
            // The answer is a folder, and the file name comes from the path asked for: folder
            // "/media/b" and text "/mnt/a/x.img" give "/media/b/x.img".
            QString shown = QDir(folder).filePath(QFileInfo(text ? QString::fromUtf16(text) : QString()).fileName());
            // A path with a drive letter is shown with it in upper case: "d:/x" becomes "D:/x".
            if (shown.size() > 1 && shown.at(1) == QLatin1Char(':'))
                shown[0] = shown.at(0).toUpper();
            SetPath(shown);
        }
        break;
    case 5:
        AddEventLine(MakeResString(705));
        break;
    case 6:
        AddEventLine(MakeResString(706));
        break;
    default:
        break;
    }
    return answer;
}

// Serves the Cancel button and closing alike. With a worker it only asks and, on "Yes", sets the
// cancel flag, and the dialog stays open until the worker has ended; without one it settles the
// final status and closes.
void CDlgProcess::reject()
{
    if (worker_.joinable()) {
        // Reset before the question opens, so that only a ConsumeCancel made while this question
        // is showing can void its answer.
        cancelConsumed_ = false;
        // Makes OnTimer hold back the end of the run, and lets the worker wait through
        // IsCancelQuestionShowing.
        questionShowing_ = true;
        QString question;
        {
            std::lock_guard guard(texts_);
            question = cancelQuestion_;
        }
        ui::MessageRequest r;
        r.icon = ui::Icon::Question;
        r.caption = baseCaption_;
        r.text = question;
        r.buttons = ui::buttons(ui::Yes, ui::No);
        r.parent = this;
        const bool yes = ui::showMessage(r) == ui::Yes;
        questionShowing_ = false;
        // The run may have ended, or its cancellable step passed, while the question was open; a
        // "Yes" then comes too late and is ignored.
        if (yes && worker_.joinable() && !cancelConsumed_)
            cancelRequested_ = true;
        RefreshControls();
        return;
    }
    // Both still -1: no run has ended, and the dialog is being closed without one.
    if (guiStatus_ == -1 && result_ == -1) {
        guiStatus_ = kStatusCancelled;
        result_ = 0;
    } else if (cancelRequested_) {
        // The status becomes "cancelled", and an earlier non-zero status moves to result_ so that
        // it is not lost. After a finished run the status was 0, so result_ keeps the worker's
        // code.
        const int32_t previous = guiStatus_;
        guiStatus_ = kStatusCancelled;
        result_ = previous != 0 ? previous : result_;
    }
    {
        std::lock_guard guard(texts_);
        // A failure never leaves without a text: if the report set none, the general one is used.
        if ((guiStatus_ != 0 || result_ != 0) && resultText_.isEmpty())
            resultText_ = MakeResString(kStrUnknownError);
    }
    timer_->stop();
    QDialog::reject();
}

// Composes the final status, result text and report from the two codes and the engine's error.
// Called by OnTimer after the join, when the worker can no longer change them. On success the
// report is kept and only the events are added; on failure it is replaced.
void CDlgProcess::ShowErrorReport()
{
    const bool engineError = engine_ && engine_->HasError();
    const int32_t engineCode = engine_ ? engine_->GetErrorCode() : -1;
    if (guiStatus_ != 0 || result_ != 0) {
        const int32_t shown = guiStatus_ != 0 ? guiStatus_ : result_;
        // Code 6 is the engine's answer to a cancel, the one WasCancelledByUser tests too. It gets
        // a short status, with no error report and no event list.
        if (engineError && engineCode == 6) {
            std::lock_guard guard(texts_);
            status_ = MakeResString(kStrOperationCancelled);
            resultText_ = MakeResString(kStrUnknownError);
            return;
        }
        QString report;
        QString resultText;
        if (engineError) {
            basement::WCHAR buffer[256] = {};
            // Goes in as the capacity of the buffer and comes back as the length of the string.
            uint32_t size = 256;
            QString errorString;
            if (engine_->GetErrorString(buffer, &size))
                errorString = QString::fromUtf16(buffer, size).toUpper();
            resultText = FailureText(engineCode, errorString);
            {
                // A file the user declined to supply explains the failure better than the engine's
                // code, so its name replaces the engine's text.
                std::lock_guard guard(texts_);
                if (!declinedPart_.isEmpty())
                    resultText = QStringLiteral("%1\r\n%2").arg(MakeResString(kStrFileNotFound), declinedPart_);
            }
            if (!errorString.isEmpty())
                report
                    = QStringLiteral("%1\r\n\r\n%2: 0x%3").arg(resultText, MakeResString(kStrErrorCode), errorString);
            else
                report = QStringLiteral("%1\r\n\r\n%2: 0x%3")
                             .arg(resultText, MakeResString(kStrErrorCode))
                             .arg(static_cast<uint32_t>(shown), 8, 16, QLatin1Char('0'))
                             .toUpper()
                             .replace(QLatin1String("0X"), QLatin1String("0x"));
            const ErrorTextFunctions& fns = ErrorText();
            // The error string is taken apart into status, module, source file, line and error
            // code, in this order. If a part's text function is absent or fails, its line is left
            // out.
            uint32_t record[5] = {};
            if (!errorString.isEmpty() && fns.BuildErrorInformationFromErrorString
                && fns.BuildErrorInformationFromErrorString(
                       basement::CUString(reinterpret_cast<const basement::WCHAR*>(errorString.utf16())), record)
                    == 0) {
                // toUpper also turns the prefix into "0X", so that is put back: 255 gives
                // "0x000000FF".
                auto hex = [](uint32_t v) {
                    return QStringLiteral("0x%1")
                        .arg(v, 8, 16, QLatin1Char('0'))
                        .toUpper()
                        .replace(QLatin1String("0X"), QLatin1String("0x"));
                };
                auto name = [](ErrorNumberAsStringFn fn, uint32_t v, QString* out) {
                    basement::CUString text;
                    if (!fn || fn(v, &text) != 0)
                        return false;
                    *out = text.c_str() ? QString::fromUtf16(text.c_str()) : QString();
                    return true;
                };
                report += QStringLiteral("\r\n\r\nErweiterte Fehlerbeschreibung:");
                report += QStringLiteral("\r\nGUI-Status: %1").arg(hex(static_cast<uint32_t>(shown)));
                QString t;
                if (name(fns.GetNTSTATUSAsString, record[0], &t))
                    report += QStringLiteral("\r\nENGINE-Status: %1\r\n%2").arg(hex(record[0]), t);
                if (name(fns.GetModuleIDAsString, record[1], &t))
                    report += QStringLiteral("\r\nModul: %1").arg(t);
                if (name(fns.GetFileIDAsString, record[2], &t))
                    report += QStringLiteral("\r\nDatei: %1").arg(t);
                report += QStringLiteral("\r\nZeile: %1").arg(static_cast<int32_t>(record[3]));
                if (name(fns.GetErrorCodeAsString, record[4], &t))
                    report += QStringLiteral("\r\nFehler: %1").arg(t);
            }
        } else {
            // Without an engine error there is nothing to look up, and the code stands alone: 1 is
            // shown as 0x00000001.
            report = QStringLiteral("%1: 0x%2")
                         .arg(MakeResString(kStrErrorCode),
                             QStringLiteral("%1").arg(static_cast<uint32_t>(shown), 8, 16, QLatin1Char('0')).toUpper());
        }
        std::lock_guard guard(texts_);
        status_ = MakeResString(kStrFailed);
        // An empty text leaves resultText_ as it is, and reject fills it if needed.
        if (!resultText.isEmpty())
            resultText_ = resultText;
        report_ = report;
    }
    std::lock_guard guard(texts_);
    if (eventCount_ > 0) {
        // The count joins the status only after a success; the list itself is added to the report
        // in both cases.
        if (guiStatus_ == 0 && result_ == 0)
            status_ += QStringLiteral(" (%1 %2)").arg(eventCount_).arg(MakeResString(kStrEvents));
        report_ += QStringLiteral("\r\n\r\n") + QString(80, QLatin1Char('-'))
            + QStringLiteral("\r\n\r\n%1:%2").arg(MakeResString(kStrEvents), eventList_);
    }
}

void CDlgProcess::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // the main window minimises in place of the dialog
        setWindowState(windowState() & ~Qt::WindowMinimized);
        // Without a parent the dialog simply stays as it is.
        if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr)
            main->showMinimized();
    }
    CDlgEngineCom::changeEvent(e);
}

namespace {

// Null when no engine dialog is current or when it is of another type; the functions below then do
// nothing or report "no".
CDlgProcess* CurrentProcessDialog()
{
    return dynamic_cast<CDlgProcess*>(g_pCurrentEngineDialog.load());
}

} // namespace

void SetOperationStep(uint32_t commandId, const QString* cancelCaption, uint32_t questionId)
{
    if (CDlgProcess* d = CurrentProcessDialog())
        d->SetOperationStep(commandId, cancelCaption, questionId);
}

void SetOperationStepIds(uint32_t commandId, uint32_t captionId, uint32_t questionId)
{
    // Without a caption the question id is not used either, so the step keeps both the button text
    // and the question of the step before.
    if (captionId == 0) {
        SetOperationStep(commandId, nullptr, 0);
        return;
    }
    const QString caption = MakeResString(captionId);
    SetOperationStep(commandId, &caption, questionId);
}

void AddEventLineToDialog(const QString& text)
{
    if (CDlgProcess* d = CurrentProcessDialog())
        d->AddEventLine(text);
}

int WasCancelledByUser()
{
    // The base type is enough here, as only the engine is asked; this works for an engine dialog
    // that is no CDlgProcess too.
    CDlgEngineCom* d = g_pCurrentEngineDialog;
    return d && d->engine() && d->engine()->HasError() && d->engine()->GetErrorCode() == 6 ? 1 : 0;
}

int IsCancelQuestionShowing()
{
    CDlgProcess* d = CurrentProcessDialog();
    return d && d->questionShowing() ? 1 : 0;
}

void ConsumeCancelRequest()
{
    if (CDlgProcess* d = CurrentProcessDialog())
        d->ConsumeCancel();
}

// Always writes *path, with an empty string if there is no dialog, and returns whether there is a
// path to use.
bool GetResultPath(QString* path)
{
    CDlgProcess* d = CurrentProcessDialog();
    *path = d ? d->resultPath() : QString();
    return !path->isEmpty();
}

} // namespace gui
