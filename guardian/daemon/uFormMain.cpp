/*
 * Takes the instance lock, builds the window and runs the event loop for the tray mode. The
 * constructor lays out the widgets and ends in FormCreate, which checks the argument, reads the
 * settings, starts the server if it is not running and then starts the timer. From there
 * TimerMainTimer counts timeouts and looks after the server, logging successful starts in the
 * grid. The window stays hidden until the tray icon or its menu asks for it.
 */
#include "guardian/daemon/uFormMain.h"

#include "guardian/daemon/uServerFunktionen.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/Message.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace guardian {

namespace {
constexpr int TimerIntervalMs = 10000;
}

TFormMain::TFormMain(const QStringList& arguments, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Morvik Database Guardian"));

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Database Guardian für Windows"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);

    auto* facts = new QGridLayout;
    facts->addWidget(new QLabel(QStringLiteral("Verzeichnis:"), this), 0, 0);
    LabelDirectory = new QLabel(this);
    LabelDirectory->setObjectName(QStringLiteral("LabelDirectory"));
    facts->addWidget(LabelDirectory, 0, 1);
    facts->addWidget(new QLabel(QStringLiteral("Version:"), this), 1, 0);
    LabelVersion = new QLabel(QStringLiteral("1.0.0.1"), this);
    LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    facts->addWidget(LabelVersion, 1, 1);
    facts->addWidget(new QLabel(QStringLiteral("Anzahl Neustarts:"), this), 2, 0);
    LabelRestarts = new QLabel(this);
    LabelRestarts->setObjectName(QStringLiteral("LabelRestarts"));
    facts->addWidget(LabelRestarts, 2, 1);
    facts->setColumnStretch(1, 1);
    layout->addLayout(facts);

    StringGrid1 = new QTableWidget(1, 3, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(15);
    StringGrid1->horizontalHeader()->setDefaultSectionSize(96);
    StringGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    StringGrid1->setMinimumWidth(3 * 96 + 24);
    layout->addWidget(StringGrid1);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(Button1, 0, Qt::AlignRight);
    connect(Button1, &QPushButton::clicked, this, [this] {
        showMinimized();
        hide();
    });

    PopupMenuMain = new QMenu(this);
    PopupMenuMain->setObjectName(QStringLiteral("PopupMenuMain"));
    connect(PopupMenuMain->addAction(QStringLiteral("Info")), &QAction::triggered, this, &TFormMain::ShowInfo);
    connect(PopupMenuMain->addAction(QStringLiteral("Beenden")), &QAction::triggered, this, &TFormMain::Quit);

    RzTrayIconMain = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_DriveNetIcon), this);
    RzTrayIconMain->setObjectName(QStringLiteral("RzTrayIconMain"));
    RzTrayIconMain->setToolTip(QStringLiteral("Morvik Software Database Guardian"));
    RzTrayIconMain->setContextMenu(PopupMenuMain);
    connect(RzTrayIconMain, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            ShowInfo();
    });

    TimerMain = new QTimer(this);
    TimerMain->setObjectName(QStringLiteral("TimerMain"));
    TimerMain->setInterval(TimerIntervalMs);
    connect(TimerMain, &QTimer::timeout, this, &TFormMain::TimerMainTimer);

    FormCreate(arguments);
}

// A refused start also ends here, but with started_ false, so a server that belongs to another
// running guardian is left alone. KillProcess is called even for a server that was already up when
// the form was created.
TFormMain::~TFormMain()
{
    // the database server lives as long as the tray guardian
    if (started_ && !serverProgram_.isEmpty())
        KillProcess(serverProgram_);
}

void TFormMain::FormCreate(const QStringList& arguments)
{
    if (arguments.isEmpty() || arguments.first().toUpper() != QLatin1String("A")) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("Diese Anwendung kann nicht direkt gestartet werden.") });
        return;
    }
    started_ = true;
    LoadSettings();
    restarts_ = 0;
    ticks_ = 0;

    const QString path = QApplication::applicationFilePath();
    LabelDirectory->setText(LabelDirectory->fontMetrics().elidedText(path, Qt::ElideMiddle, 249));
    LabelDirectory->setToolTip(path);
    LabelRestarts->setText(QStringLiteral("0"));
    StringGrid1->setHorizontalHeaderLabels(
        { QStringLiteral("Aktion"), QStringLiteral("Datum"), QStringLiteral("Zeit") });

    // Needs serverProgram_ from LoadSettings. This first start is logged but not counted as a
    // restart; if it fails, the timer tries again later, and a success there does count.
    if (!serverRunning() && StartService98() == 0)
        AddLogRow(QStringLiteral("Server gestartet"));
    RzTrayIconMain->show();
    TimerMain->start();
}

void TFormMain::LoadSettings()
{
    programFolder_ = ProgramFolder();
    serverProgram_ = TrayServerProgram();
    bool ok = false;
    int v = ReadSetting(QStringLiteral("DatabaseServer"), QStringLiteral("KeepAliveInterval")).toInt(&ok);
    // A missing, non-numeric or negative value gives 3, while 0 is kept: "-1" becomes 3, "0" stays
    // 0.
    keepAliveInterval_ = ok && v >= 0 ? v : 3;
}

bool TFormMain::serverRunning() const
{
    return !serverProgram_.isEmpty() && IsServiceRunning98(serverProgram_);
}

// The server is checked once ticks_ exceeds keepAliveInterval_. With an interval of 3, ticks_
// climbs from 0 to 4 and the fifth timeout checks, about 50 seconds after the start. That check
// leaves ticks_ at 1, so while the server runs the later ones come at every fourth timeout.
void TFormMain::TimerMainTimer()
{
    // Stopped during the work so that the next 10 seconds count from its end, however long a start
    // takes.
    TimerMain->stop();
    if (keepAliveInterval_ < ticks_) {
        ticks_ = 0;
        if (!serverRunning()) {
            if (StartService98() == 0) {
                AddLogRow(QStringLiteral("Server gestartet"));
                ++restarts_;
                LabelRestarts->setText(QString::number(restarts_));
            } else {
                // Keeps the counter above the limit, so the next timeout tries again instead of
                // waiting a full round.
                ticks_ = keepAliveInterval_ + 1;
            }
        }
    }
    ++ticks_;
    TimerMain->start();
}

void TFormMain::AddLogRow(const QString& text)
{
    // The grid keeps one blank row at the end: the entry fills it and a new one is added, so 1 row
    // becomes 2.
    const int row = StringGrid1->rowCount() - 1;
    const QDateTime now = QDateTime::currentDateTime();
    StringGrid1->setItem(row, 0, new QTableWidgetItem(text));
    StringGrid1->setItem(row, 1, new QTableWidgetItem(rtl::DateToStr(now.date())));
    StringGrid1->setItem(row, 2, new QTableWidgetItem(rtl::TimeToStr(now.time())));
    StringGrid1->setRowCount(row + 2);
}

void TFormMain::ShowInfo()
{
    // Also undoes the minimized state that the OK button leaves behind.
    showNormal();
    raise();
    activateWindow();
}

void TFormMain::Quit()
{
    // Must be set before close(), or closeEvent would ignore the event and only hide the window.
    quitting_ = true;
    close();
    QApplication::quit();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    if (quitting_) {
        event->accept();
        return;
    }
    // closing the window only hides it; "Beenden" ends the program
    event->ignore();
    hide();
}

TrayInstanceLock::TrayInstanceLock()
{
    const QByteArray file = QFile::encodeName(ProgramFolder() + QStringLiteral("Brenlow.lock"));
    // O_CLOEXEC keeps the descriptor out of programs the guardian executes; an inherited one would
    // hold the lock after the guardian has ended.
    fd_ = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

TrayInstanceLock::~TrayInstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int RunGuardianTray(const QStringList& arguments)
{
    const bool trayMode = !arguments.isEmpty() && arguments.first().toUpper() == QLatin1String("A");
    // Declared before the form and so destroyed after it: the lock is still held while the form's
    // destructor ends the server, and no second guardian can start one in between.
    std::unique_ptr<TrayInstanceLock> lock;
    if (trayMode) {
        lock = std::make_unique<TrayInstanceLock>();
        if (!lock->acquired())
            return 0; // one tray guardian at a time
    }
    QApplication::setQuitOnLastWindowClosed(false);
    TFormMain form(arguments);
    if (!form.started())
        return 1;
    return QApplication::exec();
}

} // namespace guardian
