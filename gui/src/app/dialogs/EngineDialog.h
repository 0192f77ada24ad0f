#pragma once
// The application's side of the engine relay: the client object, the base of every dialog
// that runs engine calls (it answers the engine's questions with dialogs and boxes), and
// the progress dialog in which long operations run on a worker thread.
//
// Engine callbacks arrive on worker and pipeline threads. A dialog or box they need is
// opened on the user-interface thread by a blocking queued call and the answer handed
// back; on the user-interface thread it is opened directly. Texts shared between the
// callbacks, the workers and the timer are guarded by one mutex.
#include "gui/src/app/controls/ColoredDialog.h"
#include "gui/src/basement/CCommuncation.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace image {
class CImageEngine;
}

namespace gui {

class CDlgEngineCom;
class COperationDocument;
class CSingleInstance;

// runs fn on the user-interface thread and hands its answer back (directly when called there)
int RunOnGuiThread(const std::function<int()>& fn);
// an engine message's text (its number when the resources lack it); engine threads never
// open the box of a missing string
QString EngineText(int32_t id);

// The relay's client: forwards every call to its dialog.
class CEngineCom : public basement::CCommunicate
{
public:
    void SetDialog(CDlgEngineCom* dialog) { dialog_ = dialog; }
    int32_t Notify(int32_t messageId, int32_t percent, int32_t subMessageId, int32_t subPercent,
        const basement::WCHAR* text) override;
    int32_t Request(int32_t type, const basement::WCHAR* text, basement::WCHAR* buffer, uint32_t* size) override;

private:
    CDlgEngineCom* dialog_ = nullptr;
};

// message boxes and dialog templates of the requests
inline constexpr uint32_t kMsgTargetFull = 872;
inline constexpr uint32_t kMsgConfirmCreate = 874;
inline constexpr uint32_t kMsgConfirmRestore = 875;
inline constexpr uint32_t kMsgQuestionItem = 876;
inline constexpr uint32_t kMsgQuestionItem2 = 877;
inline constexpr uint32_t kMsgPasswordPrompt = 353;
inline constexpr uint32_t kStrItemDefault = 201;
inline constexpr uint32_t kStrItemDefault2 = 438;
inline constexpr uint32_t kTplFileTaken = 870;
inline constexpr uint32_t kTplPartMissing = 871;
inline constexpr uint32_t kTplNextPartFolder = 873;
inline constexpr uint32_t kStrPartMissingChoices = 878;
inline constexpr uint32_t kStrPartMissingGoOn = 879;

// the sentence a file dialog of a request shows above its path: the template's text, for a
// missing part file with the file named and what the buttons do (flags: the dialog's mode)
QString RequestPrompt(uint32_t templateId, const QString& engineText, uint32_t flags);

// Base of the dialogs that run engine calls: registers the client while it is open.
class CDlgEngineCom : public CColoredDialog
{
    Q_OBJECT

public:
    CDlgEngineCom(uint32_t templateId, image::CImageEngine* engine, QWidget* parent = nullptr);
    ~CDlgEngineCom() override;

    // registers the client and becomes the current engine dialog
    virtual void OnInitDialog();
    virtual int32_t OnEngineNotify(
        int32_t messageId, int32_t percent, int32_t subMessageId, int32_t subPercent, const QString& text);
    // the request table; buffer/size as the relay passes them
    virtual int32_t OnEngineRequest(int32_t type, const basement::WCHAR* text, basement::WCHAR* buffer, uint32_t* size);

    image::CImageEngine* engine() const { return engine_; }
    void SetFileRequestFlag(bool on) { fileRequest_ = on; }
    void SetPasswordRequestFlag(bool on) { passwordRequest_ = on; }
    // what the confirmation of a restore (request 6) names above its question: the targets
    void SetConfirmationDetail(const QString& detail) { confirmationDetail_ = detail; }
    // how the question before a disk is cleared (request 12) names it: the engine's drive
    // name -> "Festplatte 2 (d1.img, 512 MiB)"
    void SetDriveDescriptions(const QHash<QString, QString>& descriptions) { driveDescriptions_ = descriptions; }
    // what the user declined so far: the disks not cleared (as the questions named them)
    // and the volumes not made active
    QStringList DeclinedClears() const;
    QStringList DeclinedActive() const;
    // how long a request waits for the dialog to become visible (3 × 500 ms)
    void SetVisibleWait(int stepMs) { visibleWaitMs_ = stepMs; }

protected:
    void showEvent(QShowEvent* e) override;

    CEngineCom com_;
    image::CImageEngine* engine_;
    std::thread::id workerId_;
    std::atomic<bool> visible_ { false };
    bool fileRequest_ = false;
    bool passwordRequest_ = false;
    QString confirmationDetail_;
    QHash<QString, QString> driveDescriptions_;
    mutable std::mutex answersLock_;
    QStringList declinedClears_;
    QStringList declinedActive_;
    bool initialised_ = false;
    int visibleWaitMs_ = 500;
};

// the engine dialog that is open (null when none)
extern std::atomic<CDlgEngineCom*> g_pCurrentEngineDialog;

// progress dialog modes
inline constexpr uint16_t kModeNoSubLine = 0x01;
inline constexpr uint16_t kModeLog = 0x02;
inline constexpr uint16_t kModeOemText = 0x04;
inline constexpr uint16_t kModeExclusive = 0x08;
inline constexpr uint16_t kModePathEntry = 0x10;
inline constexpr uint16_t kModeImageExtension = 0x20;

inline constexpr int kProcessTimerMs = 295;
inline constexpr int32_t kStillActive = 259;
inline constexpr int32_t kStatusCancelled = 1223;

// strings of the progress dialog
inline constexpr uint32_t kStrRunning = 203;
inline constexpr uint32_t kStrFinished = 252;
inline constexpr uint32_t kStrOperationCancelled = 279;
inline constexpr uint32_t kStrFailed = 280;
inline constexpr uint32_t kStrErrorCode = 281;
inline constexpr uint32_t kStrCancelling = 331;
inline constexpr uint32_t kStrPleaseWait = 416;
inline constexpr uint32_t kStrEvents = 439;
inline constexpr uint32_t kStrUnknownError = 506;
inline constexpr uint32_t kStrCancelQuestion = 607;
inline constexpr uint32_t kStrNotContinued = 720;
inline constexpr uint32_t kStrFileNotFound = 585;
inline constexpr uint32_t kStrExclusiveRunning = 580;
// after the engine's sentence on a restored disk's new identity
inline constexpr uint32_t kStrNewDiskIdentityMeans = 883;
// "Ein unbekannter Fehler ist aufgetreten.": the message of an engine error of no known status
inline constexpr uint32_t kStrEngineUnknownError = 700;

// the message of an engine error code (the error string's first eight digits stand for
// 0xC0000001 when given)
uint32_t ErrorMessageId(int64_t code, const QString& errorString);
// The sentence a window shows for an engine failure, with the code after it: the engine's
// sentence of the code, naming the file or disk when the error record names one; the
// program's own text only for a code the engine's table lacks and for a failed system call
// that names nothing (the words of its status).
QString FailureText(int64_t code, const QString& errorString);

// The dialog in which a long engine operation runs on a worker thread.
class CDlgProcess : public CDlgEngineCom
{
    Q_OBJECT

public:
    CDlgProcess(
        const QString& title, image::CImageEngine* engine, COperationDocument* document, QWidget* parent = nullptr);
    ~CDlgProcess() override;

    void OnInitDialog() override;
    int32_t OnEngineNotify(
        int32_t messageId, int32_t percent, int32_t subMessageId, int32_t subPercent, const QString& text) override;
    int32_t OnEngineRequest(
        int32_t type, const basement::WCHAR* text, basement::WCHAR* buffer, uint32_t* size) override;

    virtual void ShowErrorReport();
    virtual void OnBrowse();
    // the common part of a start; false when it must not go on (the exclusive lock is
    // taken elsewhere: box 580, GUI status 1223)
    virtual bool StartOperation();
    // starts the worker; its answer is the operation result
    void StartWorker(std::function<int32_t()> work);

    void SetPath(const QString& path);
    QString path() const;
    void AddEventLine(const QString& text);
    QString GetMessageText(int32_t messageId);
    void SetOperationStep(uint32_t commandId, const QString* cancelCaption, uint32_t questionId);

    void SetModes(uint16_t modes) { modes_ = modes; }
    uint16_t modes() const { return modes_; }
    void SetAutoClose(bool on) { autoClose_ = on; }
    void SetBaseCaption(const QString& caption) { baseCaption_ = caption; }
    void SetHeading(const QString& heading);
    void SetExclusiveLock(CSingleInstance* lock) { lock_ = lock; }

    int32_t guiStatus() const { return guiStatus_; }
    int32_t result() const { return result_; }
    QString resultText() const;
    QString resultPath() const;
    void SetResultPath(const QString& path);
    QString statusText() const;
    QString reportText() const;
    QString eventList() const;
    int eventCount() const;
    bool workerRunning() const { return worker_.joinable(); }
    bool cancelRequested() const { return cancelRequested_; }
    bool questionShowing() const { return questionShowing_; }
    void ConsumeCancel();
    const QString& title() const { return title_; }

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* startButton() const { return start_; }
    QProgressBar* mainBar() const { return mainBar_; }
    QProgressBar* subBar() const { return subBar_; }
    // pushes the texts to the controls (the tick does it too)
    void RefreshControls();

    // Cancel: asks while a worker runs, else closes with the outcome
    void reject() override;

protected:
    void OnTimer();
    void changeEvent(QEvent* e) override;

    QString title_;
    QString baseCaption_;
    COperationDocument* document_;
    QString savedTitle_;
    CSingleInstance* lock_ = nullptr;
    uint16_t modes_ = 0;
    bool autoClose_ = false;
    bool startEnabled_ = true;
    bool lockHeld_ = false;
    int32_t guiStatus_ = -1;
    int32_t result_ = -1;
    std::atomic<bool> cancelRequested_ { false };
    std::atomic<bool> questionShowing_ { false };
    std::atomic<bool> cancelConsumed_ { false };
    std::thread worker_;
    std::atomic<int32_t> exitCode_ { kStillActive };
    std::atomic<int> mainPercent_ { 0 };
    std::atomic<int> subPercent_ { 0 };
    QTimer* timer_;
    QElapsedTimer clock_; // since the start

    // guarded by texts_
    mutable std::mutex texts_;
    QString heading_;
    QString status_;
    QString subLine_;
    QString mainLine_;
    QString report_;
    QString path_;
    QString resultText_;
    QString resultPath_;
    QString eventList_;
    QString cancelQuestion_;
    QString cancelCaption_;
    QString declinedPart_; // a part file the user chose to go on without
    int eventCount_ = 0;

    QLabel* headingLabel_;
    QLabel* pathLabel_;
    QLabel* statusLabel_;
    QLabel* subLabel_;
    QLabel* subLineLabel_;
    QLabel* mainLineLabel_;
    QLineEdit* pathEdit_;
    QPlainTextEdit* reportEdit_;
    QPlainTextEdit* logEdit_;
    QProgressBar* subBar_;
    QProgressBar* mainBar_;
    QPushButton* browse_;
    QPushButton* start_;
    QPushButton* cancel_;
};

// what a worker calls on the current engine dialog
void SetOperationStep(uint32_t commandId, const QString* cancelCaption, uint32_t questionId);
void SetOperationStepIds(uint32_t commandId, uint32_t captionId, uint32_t questionId);
void AddEventLineToDialog(const QString& text);
int WasCancelledByUser();
int IsCancelQuestionShowing();
void ConsumeCancelRequest();
bool GetResultPath(QString* path);

} // namespace gui
