#pragma once
// Tray mode of the guardian ("brenlow A"): a hidden window with a tray icon that starts the
// database server program and starts it again when it has ended.
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;

namespace guardian {

class TFormMain : public QWidget
{
    Q_OBJECT
public:
    // arguments: the program's arguments without the program name
    explicit TFormMain(const QStringList& arguments, QWidget* parent = nullptr);
    ~TFormMain() override;

    // False when the program must end at once (it was not started with "A").
    bool started() const { return started_; }

    void LoadSettings();
    void TimerMainTimer();
    void AddLogRow(const QString& text);
    void ShowInfo();
    void Quit();

    int keepAliveInterval() const { return keepAliveInterval_; }
    int restartCount() const { return restarts_; }
    int tickCounter() const { return ticks_; }

    QLabel* LabelDirectory = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelRestarts = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QPushButton* Button1 = nullptr;
    QSystemTrayIcon* RzTrayIconMain = nullptr;
    QMenu* PopupMenuMain = nullptr;
    QTimer* TimerMain = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const QStringList& arguments);
    bool serverRunning() const;

    bool started_ = false;
    bool quitting_ = false;
    QString programFolder_;
    QString serverProgram_;
    int keepAliveInterval_ = 3;
    int ticks_ = 0;
    int restarts_ = 0;
};

// The single-instance lock of the tray mode (a lock file in the program folder, held while
// the program runs). False when another tray guardian holds it.
class TrayInstanceLock
{
public:
    TrayInstanceLock();
    ~TrayInstanceLock();
    bool acquired() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// "brenlow A" and the refusal of other arguments; needs a QApplication.
int RunGuardianTray(const QStringList& arguments);

} // namespace guardian
