#include "velmaro/dbadmin/uFormUpdateVerarbeitung.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Script.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/Shape.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace dbadmin {

namespace {

const QString ZweiZeilen = QStringLiteral("\r\n\r\n");

// MyCleanS without the dots, then the number; anything else counts as 0
qint64 versionsNummer(const QString& v)
{
    QString s = v;
    s.remove('.');
    bool ok = false;
    const qint64 n = s.toLongLong(&ok);
    return ok ? n : 0;
}

QString fehlerText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// the generators and the column whose maximum sets them
struct GeneratorZeile
{
    const char* generator;
    const char* tabelle;
    const char* spalte;
};
const GeneratorZeile GeneratorGruppe1[] = {
    { "BAS_CUST_PRIMARYKEY", "BAS_CUSTOMERS", "ID" },
    { "BAS_CUST_CONT_PRIMARYKEY", "BAS_CUSTOMERS_CONTACTS", "ID" },
    { "BAS_EMPL_PRIMARYKEY", "BAS_EMPLOYEES", "ID" },
    { "BAS_ART_PRIMARYKEY", "BAS_ARTICLES", "ID" },
    { "BAS_ART_PR_PRIMARYKEY", "BAS_ARTICLES_PRICES", "ID" },
    { "BAS_ART_MAT_PRIMARYKEY", "BAS_ARTICLES_MATERIAL", "ID" },
    { "BAS_ART_PROD_PRIMARYKEY", "BAS_ARTICLES_PRODUCTION", "ID" },
    { "MOV_ORD_PRIMARYKEY", "MOV_ORDERS", "ID" },
    { "MOV_ORDP_PRIMARYKEY", "MOV_ORDERS_POSITIONS", "ID" },
    { "MOV_DEL_PRIMARYKEY", "MOV_DELIVERIES", "ID" },
    { "MOV_DELP_PRIMARYKEY", "MOV_DELIVERIES_POSITIONS", "ID" },
    { "MOV_INV_PRIMARYKEY", "MOV_INVOICES", "ID" },
    { "MOV_INVP_PRIMARYKEY", "MOV_INVOICES_POSITIONS", "ID" },
    { "MOV_PUR_PRIMARYKEY", "MOV_PURCHASE", "ID" },
    { "MOV_PURP_PRIMARYKEY", "MOV_PURCHASE_POSITIONS", "ID" },
    { "MOV_PAYM_PRIMARYKEY", "MOV_PAYMENTS", "ID" },
    { "MOV_PAYM_MAINPAYMENT", "MOV_PAYMENTS", "ID" },
    { "MOV_CBOOK_PRIMARYKEY", "MOV_CASHBOOK", "ID" },
    { "MOV_CALITEMS_PRIMARYKEY", "MOV_CALENDARITEMS", "ID" },
    { "MOV_LETTERS_PRIMARYKEY", "MOV_LETTERS", "ID" },
    { "SUP_DCOND_PRIMARYKEY", "SUP_DELCONDITIONS", "ID" },
    { "SUP_PCOND_PRIMARYKEY", "SUP_PAYCONDITIONS", "ID" },
    { "SUP_ARTC_PRIMARYKEY", "SUP_ARTCATEGORIES", "ID" },
    { "SUP_ORDC_PRIMARYKEY", "SUP_ORDERCATEGORIES", "ID" },
    { "SUP_ARTUN_PRIMARYKEY", "SUP_ARTICLES_UNITS", "ID" },
    { "SUP_ADDR_PRIMARYKEY", "SUP_ADDRESSES", "ID" },
    { "SUP_TITL_PRIMARYKEY", "SUP_TITLES", "ID" },
    { "SUP_CUSTC_PRIMARYKEY", "SUP_CUSTCATEGORIES", "ID" },
    { "SUP_PRST_PRIMARYKEY", "SUP_PRODSTEPS", "ID" },
    { "SUP_MACH_PRIMARYKEY", "SUP_MACHINES", "ID" },
    { "SUP_CNTR_PRIMARYKEY", "SUP_COUNTRIES", "ID" },
    { "SYS_TXT_PRIMARYKEY", "SYS_TEXTMODULES", "ID" },
};
const GeneratorZeile GeneratorGruppe2[] = {
    { "BAS_CUSTACC_PRIMARY", "BAS_CUSTOMERS_BANKACCOUNTS", "ID" },
    { "MOV_BANKREC_PRIMARY", "MOV_BANKINGRECORDS", "ID" },
    { "MOV_BANKREC_JOBID", "MOV_BANKINGRECORDS", "JOBID" },
};

} // namespace

// ------------------------------------------------------------------------------------
// window

TFormUpdateVerarbeitung::TFormUpdateVerarbeitung(UpdateKontext& kontext, const UpdateKette& kette, QWidget* parent)
    : QWidget(parent)
    , kontext_(kontext)
    , kette_(kette)
{
    if (!kontext_.verbindung)
        throw std::logic_error("update without a connection");
    transaktion_ = std::make_unique<fb::Transaction>(*kontext_.verbindung);
    transaktion_->setIsolation(fb::Isolation::Concurrency);
    transaktion_->setRecVersion(false);
    aufbauen();
    FormCreate();
    layoutAnwenden();
}

TFormUpdateVerarbeitung::~TFormUpdateVerarbeitung()
{
    Timer1->stop();
    scrollTimer_->stop();
    if (transaktion_ && transaktion_->started()) {
        try {
            transaktion_->rollback();
        } catch (...) {
        }
    }
}

void TFormUpdateVerarbeitung::aufbauen()
{
    setObjectName("FormUpdateVerarbeitung");
    setWindowTitle(QStringLiteral("Notwendige Update's an der Datenbank durchführen..."));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(431, 319);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(QFont("Tahoma", 8));

    auto shape = [this](const char* name, QRect r) {
        auto* s = new ui::Shape(this);
        s->setObjectName(name);
        s->setGeometry(r);
        s->setPen(kontext_.layout.rahmenFarbe, 3);
        s->setBrush(kontext_.layout.rahmenFarbe);
        return s;
    };
    Shape1 = shape("Shape1", QRect(0, 0, 431, 6));
    Shape3 = shape("Shape3", QRect(0, 313, 431, 6));
    Shape4 = shape("Shape4", QRect(425, 0, 6, 319));
    Shape5 = shape("Shape5", QRect(0, 0, 6, 319));

    ImageTop = new QLabel(this);
    ImageTop->setObjectName("ImageTop");
    ImageTop->setGeometry(6, 6, 419, 50);
    ImageTop->setScaledContents(true);

    ImageLogo = new QLabel(this);
    ImageLogo->setObjectName("ImageLogo");
    ImageLogo->setGeometry(372, 8, 45, 45);
    ImageLogo->setAttribute(Qt::WA_TranslucentBackground);

    Label1 = new QLabel(QStringLiteral("Durchführen von System-Updates"), this);
    Label1->setObjectName("Label1");
    QFont f1 = font();
    f1.setBold(true);
    f1.setPixelSize(19);
    Label1->setFont(f1);
    Label1->setGeometry(16, 62, 399, 28);

    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Label2->setText(
        QStringLiteral(
            "Die Durchführung der Update's kann - je nach Größe der Datenbank bzw. der Geschwindigkeit Ihres "
            "Computers - mehrere Minuten in Anspruch nehmen!!!")
        + "\n\n"
        + QStringLiteral("Brechen Sie die Update-Verarbeitung daher auf keinen Fall ab, da sonst Schäden an "
                         "Ihrem Datenbestand auftreten können!!!"));
    QFont f2 = font();
    f2.setBold(true);
    Label2->setFont(f2);
    QPalette p2 = Label2->palette();
    p2.setColor(QPalette::WindowText, Qt::red);
    Label2->setPalette(p2);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    Label2->setGeometry(16, 94, 399, 96);

    JvSpecialProgress1 = new QProgressBar(this);
    JvSpecialProgress1->setObjectName("JvSpecialProgress1");
    JvSpecialProgress1->setGeometry(39, 198, 353, 24);
    JvSpecialProgress1->setRange(0, 300);
    JvSpecialProgress1->setValue(0);
    JvSpecialProgress1->setAlignment(Qt::AlignCenter);
    JvSpecialProgress1->setTextVisible(false);
    QFont fb = font();
    fb.setBold(true);
    JvSpecialProgress1->setFont(fb);
    JvSpecialProgress1->setStyleSheet(
        "QProgressBar { border: 1px solid #808080; background: white; color: black; text-align: center; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #d8d8d8, stop:1 #a0a0a0); }");

    JvScrollTextUpdate = new QLabel(this);
    JvScrollTextUpdate->setObjectName("JvScrollTextUpdate");
    JvScrollTextUpdate->setGeometry(16, 232, 399, 18);
    scrollText_ = QStringLiteral("Update's werden verarbeitet, bitte einen Moment Geduld...");
    JvScrollTextUpdate->setText(scrollText_);
    scrollTimer_ = new QTimer(this);
    scrollTimer_->setInterval(15);
    connect(scrollTimer_, &QTimer::timeout, this, [this] {
        // the text enters from the left and runs to the right
        const int breite = JvScrollTextUpdate->width();
        scrollPos_
            = scrollPos_ >= breite ? -JvScrollTextUpdate->fontMetrics().horizontalAdvance(scrollText_) : scrollPos_ + 1;
        JvScrollTextUpdate->setIndent(std::max(0, scrollPos_));
    });

    pnlStatus = new QWidget(this);
    pnlStatus->setObjectName("pnlStatus");
    pnlStatus->setGeometry(6, 268, 419, 45);
    QPalette ps = pnlStatus->palette();
    ps.setColor(QPalette::Window, Qt::black);
    pnlStatus->setPalette(ps);
    pnlStatus->setAutoFillBackground(true);

    RzBackgroundFrameFooter = new ui::GradientPanel(pnlStatus);
    RzBackgroundFrameFooter->setObjectName("RzBackgroundFrameFooter");
    RzBackgroundFrameFooter->setGeometry(0, 0, 419, 45);

    LabelMeldung = new QLabel(QStringLiteral("Programm wird gestartet..."), RzBackgroundFrameFooter);
    LabelMeldung->setObjectName("LabelMeldung");
    LabelMeldung->setGeometry(0, 0, 419, 45);
    LabelMeldung->setAlignment(Qt::AlignCenter);
    LabelMeldung->setAttribute(Qt::WA_TranslucentBackground);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TFormUpdateVerarbeitung::Timer1Timer);
}

void TFormUpdateVerarbeitung::FormCreate()
{
    const UpdateLayout& l = kontext_.layout;
    if (!l.fileTopImage.isEmpty() && QFile::exists(l.fileTopImage))
        ImageTop->setPixmap(QPixmap(l.fileTopImage));
    ImageLogo->setVisible(l.zeigeParvelinLogo);
}

void TFormUpdateVerarbeitung::FormShow()
{
    Timer1->stop();
}

void TFormUpdateVerarbeitung::layoutAnwenden()
{
    const UpdateLayout& l = kontext_.layout;
    RzBackgroundFrameFooter->setGradient(l.footerStart, l.footerEnde, l.footerRichtung);
    QPalette p = LabelMeldung->palette();
    p.setColor(QPalette::WindowText, l.fontFooter);
    LabelMeldung->setPalette(p);
    ImageLogo->setVisible(l.zeigeParvelinLogo);
    if (!l.fileTopImage.isEmpty() && QFile::exists(l.fileTopImage))
        ImageTop->setPixmap(QPixmap(l.fileTopImage));
    for (ui::Shape* s : { Shape1, Shape3, Shape4, Shape5 }) {
        s->setPen(l.rahmenFarbe, 3);
        s->setBrush(l.rahmenFarbe);
    }
}

void TFormUpdateVerarbeitung::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
}

fb::Connection& TFormUpdateVerarbeitung::verbindung()
{
    return *kontext_.verbindung;
}

fb::Transaction& TFormUpdateVerarbeitung::IB_TransactionUpdate()
{
    return *transaktion_;
}

void TFormUpdateVerarbeitung::Pumpen()
{
    QCoreApplication::processEvents();
}

void TFormUpdateVerarbeitung::FortschrittSetzen(
    int maximum, int position, FortschrittText modus, const QString& caption)
{
    JvSpecialProgress1->setMaximum(std::max(1, maximum));
    JvSpecialProgress1->setValue(std::clamp(position, 0, JvSpecialProgress1->maximum()));
    JvSpecialProgress1->setFormat(caption);
    JvSpecialProgress1->setTextVisible(modus == FortschrittText::Caption);
    JvSpecialProgress1->repaint();
}

void TFormUpdateVerarbeitung::Timer1Timer()
{
    if (laufendesSkript_) {
        JvSpecialProgress1->setValue(std::clamp(laufendesSkript_(), 0, JvSpecialProgress1->maximum()));
    } else {
        JvSpecialProgress1->setMaximum(300);
        int pos = JvSpecialProgress1->value();
        if (pos + 20 >= JvSpecialProgress1->maximum())
            pos = 0;
        JvSpecialProgress1->setValue(pos + 20);
    }
    JvSpecialProgress1->repaint();
}

void TFormUpdateVerarbeitung::IB_Import1NotifyCount(int anzahl)
{
    JvSpecialProgress1->setValue(std::clamp(anzahl, 0, JvSpecialProgress1->maximum()));
    JvSpecialProgress1->repaint();
}

void TFormUpdateVerarbeitung::nachricht(const QString& text, const QString& caption, int icon)
{
    ui::MessageRequest r;
    r.icon = static_cast<ui::Icon>(icon);
    r.caption = caption;
    r.text = text;
    r.parent = this;
    ui::showMessage(r);
}

// ------------------------------------------------------------------------------------
// the step frame and the shared routines

bool TFormUpdateVerarbeitung::SchrittRahmen(const QString& version, const std::function<void()>& arbeit)
{
    LabelMeldung->setText("Updates durchführen für Version: " + version);
    LabelMeldung->repaint();
    Pumpen();
    try {
        arbeit();
        fb::Statement q(verbindung(), transaktion_.get());
        q.setSql("update SYS_OPTIONS set OPTIONVALUE = :VERSION where ID = 17");
        q.paramByName("VERSION").setString(version);
        q.execute();
        Pumpen();
        transaktion_->commit();
    } catch (const std::exception& e) {
        laufendesSkript_ = nullptr;
        Timer1->stop();
        try {
            if (transaktion_->started())
                transaktion_->rollback();
        } catch (...) {
        }
        nachricht(fehlerText(e), QGuiApplication::applicationDisplayName(), int(ui::Icon::None));
        return false;
    }
    return true;
}

void TFormUpdateVerarbeitung::EinzelStatement(const QString& sql)
{
    fb::Statement q(verbindung(), transaktion_.get());
    q.setSql(sql);
    q.execute();
    Pumpen();
}

qint64 TFormUpdateVerarbeitung::LeseInteger(const QString& sql, const QString& spalte)
{
    fb::Statement q(verbindung(), transaktion_.get());
    q.setSql(sql);
    q.execute();
    if (!q.hasRow())
        return 0;
    fb::Field f = q.fieldByName(spalte);
    return f.isNull() ? 0 : f.asInt64();
}

void TFormUpdateVerarbeitung::SkriptTextAusfuehren(const QString& text, const QString& caption)
{
    fb::Script s(verbindung(), transaktion_.get());
    s.setSql(text);
    FortschrittSetzen(int(text.size()), 0, FortschrittText::Caption, caption);
    laufendesSkript_ = [&s] { return s.position(); };
    s.onProgress = [this](int) { Pumpen(); };
    Timer1->start();
    try {
        s.execute();
    } catch (...) {
        Timer1->stop();
        laufendesSkript_ = nullptr;
        throw;
    }
    Timer1->stop();
    laufendesSkript_ = nullptr;
}

void TFormUpdateVerarbeitung::SkriptAusfuehren(const QString& skriptDatei, const QString& caption)
{
    SkriptTextAusfuehren(sqlSkriptLesen(kontext_, skriptDatei), caption);
}

bool TFormUpdateVerarbeitung::SkriptSchritt(const QString& version, const QString& skriptDatei)
{
    return SchrittRahmen(version, [&] {
        SkriptAusfuehren(skriptDatei);
        FortschrittSetzen(300, 300, FortschrittText::Keiner);
    });
}

bool TFormUpdateVerarbeitung::NurVersionsnummerHochsetzen(const QString& version)
{
    if (version.isEmpty())
        return false;
    LabelMeldung->setText("Updates durchführen für Version: " + version);
    LabelMeldung->repaint();
    FortschrittSetzen(300, 250, FortschrittText::Keiner);
    Pumpen();
    try {
        fb::Statement q(verbindung(), transaktion_.get());
        q.setSql("update SYS_OPTIONS set OPTIONVALUE = :VERSION where ID = 17");
        q.paramByName("VERSION").setString(version);
        q.execute();
        transaktion_->commit();
    } catch (const std::exception& e) {
        try {
            if (transaktion_->started())
                transaktion_->rollback();
        } catch (...) {
        }
        nachricht(fehlerText(e), QGuiApplication::applicationDisplayName(), int(ui::Icon::None));
        return false;
    }
    return true;
}

void TFormUpdateVerarbeitung::SettingsINILoeschen(const QString& dateiName)
{
    const QString pfad = kontext_.ordner() + "Settings/" + dateiName;
    if (QFile::exists(pfad))
        QFile::remove(pfad);
}

bool TFormUpdateVerarbeitung::DeleteFiles(const QString& ordner, const QString& maske, bool rekursiv)
{
    bool ergebnis = false;
    QDir dir(ordner);
    if (!dir.exists())
        return false;
    const QFileInfoList dateien
        = dir.entryInfoList(QStringList { maske }, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : dateien) {
        QFile f(fi.absoluteFilePath());
        ergebnis = f.remove();
        if (!ergebnis) {
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::setPermissions(fi.absolutePath(), QFile::permissions(fi.absolutePath()) | QFileDevice::WriteOwner);
            ergebnis = f.remove();
        }
    }
    if (rekursiv) {
        const QFileInfoList unter = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& fi : unter) {
            if (fi.isSymLink())
                continue; // a link is not followed
            DeleteFiles(fi.absoluteFilePath() + "/", maske, true);
            ergebnis = dir.rmdir(fi.fileName());
        }
    }
    return ergebnis;
}

QDate TFormUpdateVerarbeitung::DatumAusVorgangsnummerErmitteln(qint32 nummer)
{
    const QString s = QString::number(nummer);
    if (s.size() != 10)
        return {};
    const QDate d(s.left(4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt());
    return d.isValid() ? d : QDate();
}

void TFormUpdateVerarbeitung::StarteAnwendungUndWarte(const QString& programm, const QStringList& argumente)
{
    QProcess p;
    p.setProgram(programm);
    p.setArguments(argumente);
    p.setWorkingDirectory(kontext_.ordner());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    Pumpen();
    if (!p.waitForStarted(30000))
        throw std::runtime_error(
            QString("Das Programm %1 konnte nicht gestartet werden: %2").arg(programm, p.errorString()).toStdString());
    // wait for this very process; messages are handled meanwhile
    QEventLoop warten;
    QObject::connect(&p, &QProcess::finished, &warten, &QEventLoop::quit);
    if (p.state() != QProcess::NotRunning)
        warten.exec();
    Pumpen();
}

qint64 TFormUpdateVerarbeitung::GetProcessID(const QString& name)
{
    const QDir proc("/proc");
    for (const QString& eintrag : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = eintrag.toLongLong(&ok);
        if (!ok)
            continue;
        QString exe = QFileInfo("/proc/" + eintrag + "/exe").symLinkTarget();
        if (exe.isEmpty()) {
            QFile comm("/proc/" + eintrag + "/comm");
            if (comm.open(QIODevice::ReadOnly))
                exe = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        if (!exe.isEmpty() && QFileInfo(exe).fileName().compare(name, Qt::CaseInsensitive) == 0)
            return pid;
    }
    return 0;
}

// ------------------------------------------------------------------------------------
// repairs

int TFormUpdateVerarbeitung::SetzeGenerator(const QString& generator, const QString& tabelle, const QString& spalte)
{
    qint64 maximum = 0;
    try {
        maximum = LeseInteger("select max(" + spalte + ") as MAXID from " + tabelle, "MAXID");
    } catch (const std::exception&) {
        return -2;
    }
    try {
        EinzelStatement("set generator " + generator + " to " + QString::number(maximum > 0 ? maximum : 0));
    } catch (const std::exception&) {
        return -3;
    }
    return 1;
}

int TFormUpdateVerarbeitung::AktualisiereGeneratoren(int modus, bool fehlendeUeberspringen)
{
    int ergebnis = 1;
    auto vorhanden = [this](const GeneratorZeile& z) {
        try {
            const qint64 g = LeseInteger(
                QString("select count(*) as N from RDB$GENERATORS where RDB$GENERATOR_NAME = '%1'").arg(z.generator),
                "N");
            const qint64 s = LeseInteger(QString("select count(*) as N from RDB$RELATION_FIELDS where "
                                                 "RDB$RELATION_NAME = '%1' and RDB$FIELD_NAME = '%2'")
                                             .arg(z.tabelle, z.spalte),
                "N");
            return g > 0 && s > 0;
        } catch (const std::exception&) {
            return true; // let SetzeGenerator report it
        }
    };
    auto setzen = [&](const GeneratorZeile& z) {
        if (fehlendeUeberspringen && !vorhanden(z))
            return;
        if (SetzeGenerator(z.generator, z.tabelle, z.spalte) < 0)
            ergebnis = -1;
    };
    if (modus == 0 || modus == 1)
        for (const GeneratorZeile& z : GeneratorGruppe1)
            setzen(z);
    if (modus == 0 || modus > 1)
        for (const GeneratorZeile& z : GeneratorGruppe2)
            setzen(z);
    return ergebnis;
}

int TFormUpdateVerarbeitung::AktualisiereNEXTREMINDDATE()
{
    try {
        EinzelStatement("UPDATE MOV_INVOICES SET NEXTREMINDDATE=REMINDDATE3 + REMINDDAYS4 - REMINDDAYS3"
                        " where (REMINDDATE3 is not null) and (REMINDDATE4 is null) and (PAYSTATE<30)");
        EinzelStatement("UPDATE MOV_INVOICES SET NEXTREMINDDATE=REMINDDATE4 + REMINDDAYS4 - REMINDDAYS3"
                        " where (REMINDDATE4 is not null) and (PAYSTATE<30)");
        EinzelStatement("UPDATE MOV_INVOICES SET NEXTREMINDDATE=REMINDDATE2 + REMINDDAYS3 - REMINDDAYS2"
                        " where (REMINDDATE2 is not null) and (REMINDDATE3 is null) and (PAYSTATE<30)");
        EinzelStatement("UPDATE MOV_INVOICES SET NEXTREMINDDATE=REMINDDATE1 + REMINDDAYS2 - REMINDDAYS1"
                        " where (REMINDDATE1 is not null) and (REMINDDATE2 is null) and (PAYSTATE<30)");
        EinzelStatement("UPDATE MOV_INVOICES SET NEXTREMINDDATE=INVDATE + PAYDAYS + REMINDDAYS1"
                        " where (REMINDDATE1 is null) and (PAYSTATE<30)");
    } catch (const std::exception&) {
        return -1;
    }
    return 1;
}

int TFormUpdateVerarbeitung::LieferscheindatumNeuSetzen()
{
    try {
        struct Zeile
        {
            qint64 id;
            qint64 nummer;
        };
        std::vector<Zeile> zeilen;
        {
            fb::Cursor lesen(verbindung(), transaktion_.get());
            lesen.setSql("select ID, DELDATE, DELNO from MOV_DELIVERIES");
            lesen.open();
            while (!lesen.eof()) {
                fb::Field nr = lesen.fieldByName("DELNO");
                zeilen.push_back({ lesen.fieldByName("ID").asInt64(), nr.isNull() ? 0 : nr.asInt64() });
                lesen.next();
            }
            lesen.close();
        }
        if (zeilen.size() > 1) {
            fb::Statement schreiben(verbindung(), transaktion_.get());
            schreiben.setSql("update MOV_DELIVERIES set DELDATE = :DELDATE where (ID = :ID)");
            schreiben.prepare();
            for (const Zeile& z : zeilen) {
                if (z.nummer < INT32_MIN || z.nummer > INT32_MAX)
                    continue;
                const QDate d = DatumAusVorgangsnummerErmitteln(qint32(z.nummer));
                if (!d.isValid())
                    continue;
                schreiben.paramByName("DELDATE").setDateTime(QDateTime(d, QTime(0, 0)));
                schreiben.paramByName("ID").setInt64(z.id);
                schreiben.execute();
                Pumpen();
            }
            schreiben.unprepare();
        }
    } catch (const std::exception&) {
        return -1;
    }
    return 1;
}

int TFormUpdateVerarbeitung::DELDATEinRechnungspositionenNeuSetzen()
{
    try {
        EinzelStatement(
            "UPDATE MOV_INVOICES_POSITIONS SET MOV_INVOICES_POSITIONS.DELDATE=(SELECT MOV_DELIVERIES.DELDATE\n"
            " FROM MOV_DELIVERIES_POSITIONS INNER JOIN MOV_DELIVERIES ON "
            "(MOV_DELIVERIES_POSITIONS.DELID=MOV_DELIVERIES.ID)\n"
            " WHERE MOV_DELIVERIES_POSITIONS.ID=MOV_INVOICES_POSITIONS.DELPOSID)");
    } catch (const std::exception&) {
        return -1;
    }
    return 1;
}

int TFormUpdateVerarbeitung::DatenIntegritaetPruefen()
{
    try {
        for (const char* t : { "MOV_INVOICES", "MOV_DELIVERIES", "MOV_ORDERS", "MOV_LETTERS" })
            EinzelStatement(QString("update %1 set CUSTID = -1000, CONTACTID=NULL where CUSTID not in (select ID from "
                                    "BAS_CUSTOMERS)")
                                .arg(t));
        for (const char* t : { "MOV_INVOICES", "MOV_DELIVERIES", "MOV_ORDERS", "MOV_LETTERS" })
            EinzelStatement(
                QString("update %1 set EMPLID = -100 where EMPLID not in (select ID from BAS_EMPLOYEES)").arg(t));
    } catch (const std::exception&) {
        return -1;
    }
    return 1;
}

// ------------------------------------------------------------------------------------
// the driver

QString TFormUpdateVerarbeitung::versionLesen()
{
    fb::Statement q(verbindung());
    q.setSql("select ID, OPTIONVALUE from SYS_OPTIONS where ID = 17");
    q.execute();
    QString v;
    if (q.hasRow()) {
        fb::Field f = q.fieldByName("OPTIONVALUE");
        v = f.isNull() ? QString() : f.asString();
    }
    if (verbindung().defaultTransaction().started())
        verbindung().defaultTransaction().commit();
    return v;
}

void TFormUpdateVerarbeitung::versionLinkSchreiben(const QString& version)
{
    if (kontext_.versionSchreiben) {
        kontext_.versionSchreiben(version);
        return;
    }
    // like the option writer: update the row, insert it when missing, commit at once
    fb::Transaction t(verbindung());
    fb::Statement q(verbindung(), &t);
    q.setSql("update SYS_OPTIONS set OPTIONVALUE = :V where ID = 17");
    q.paramByName("V").setString(version);
    q.execute();
    if (q.rowsAffected() == 0) {
        fb::Statement ins(verbindung(), &t);
        ins.setSql("insert into SYS_OPTIONS (ID, LOCATION, OPTIONVALUE, GROUPID, GROUPNAME, DATATYPE, EDITUSER, "
                   "EDITDATE) values (17, 1000, :V, 100, 'Systemeinstellungen', 1, -100, CURRENT_TIMESTAMP)");
        ins.paramByName("V").setString(version);
        ins.execute();
    }
    t.commit();
}

void TFormUpdateVerarbeitung::verbindungSchliessen()
{
    verbindung().disconnect();
}

void TFormUpdateVerarbeitung::verbindungOeffnen()
{
    datenbankVerbinden(verbindung());
}

QString TFormUpdateVerarbeitung::sicherungsDatei()
{
    // the database file name with the extension "bak"
    QString name = datenbankDateiName(verbindung().connectString());
    const qsizetype punkt = name.lastIndexOf('.');
    if (punkt > 0)
        name.truncate(punkt);
    return kontext_.ordner() + "UPDBCK/" + name + ".bak";
}

void TFormUpdateVerarbeitung::sicherungPruefen(const QDateTime& beginn)
{
    const QString datei = sicherungsDatei();
    const QFileInfo fi(datei);
    if (!fi.exists())
        throw std::runtime_error(
            QString("Die Sicherungsdatei %1 wurde nicht erstellt.").arg(QDir::toNativeSeparators(datei)).toStdString());
    if (fi.size() <= 0)
        throw std::runtime_error(
            QString("Die Sicherungsdatei %1 ist leer.").arg(QDir::toNativeSeparators(datei)).toStdString());
    // the file system keeps whole seconds on some volumes
    if (fi.lastModified() < beginn.addSecs(-2))
        throw std::runtime_error(
            QString("Die Sicherungsdatei %1 ist nicht aktuell.").arg(QDir::toNativeSeparators(datei)).toStdString());
}

void TFormUpdateVerarbeitung::schrittFehlerMeldung(const QString& version)
{
    const QString kurz = kontext_.anwendungsnameKurz;
    nachricht("Das Update Ihrer " + kurz + schrittFehlerMitte(version) + ZweiZeilen + "Wenden Sie sich bitte an Ihren "
            + kurz + "-Partner.",
        QStringLiteral("Update nicht erfolgreich"), int(ui::Icon::Error));
}

bool TFormUpdateVerarbeitung::kette(bool& schrittGelaufen, bool& fehlgeschlagen)
{
    const std::vector<UpdateSchritt>& schritte = kette_.schritte();
    bool ergebnis = false;
    for (size_t i = 0; i < schritte.size(); ++i) {
        const UpdateSchritt& s = schritte[i];
        const bool dran = i == 0 ? istErsteGeneration(aktuelleVersion_) : aktuelleVersion_ == schritte[i - 1].version;
        if (!dran)
            continue;
        bool ok = false;
        if (s.art == SchrittArt::NurVersion) {
            try {
                versionLinkSchreiben(s.version);
                ok = true;
            } catch (const std::exception& e) {
                nachricht(fehlerText(e), QGuiApplication::applicationDisplayName(), int(ui::Icon::None));
            }
        } else if (!s.routine) {
            nachricht("Für die Version " + s.version + " ist kein Update-Schritt vorhanden.",
                QGuiApplication::applicationDisplayName(), int(ui::Icon::None));
        } else {
            try {
                ok = s.routine(*this);
            } catch (const std::exception& e) {
                // a step that lets an error escape has failed like any other
                try {
                    if (transaktion_->started())
                        transaktion_->rollback();
                } catch (...) {
                }
                nachricht(fehlerText(e), QGuiApplication::applicationDisplayName(), int(ui::Icon::None));
                ok = false;
            }
        }
        if (!ok) {
            schrittFehlerMeldung(s.version);
            fehlgeschlagen = true;
            return false;
        }
        ergebnis = true;
        aktuelleVersion_ = s.version;
        schrittGelaufen = true;
        if (s.version == "2.00.007")
            hinweis_ = QStringLiteral(
                "Die Angaben der Zahlungsarten haben sich geändert und sollten zunächst überprüft werden!");
    }
    return ergebnis;
}

bool TFormUpdateVerarbeitung::Ausfuehren()
{
    bool ergebnis = false;
    bool sicherungGemacht = false;
    QString gesicherteVersion;
    const QString kurz = kontext_.anwendungsnameKurz;

    auto ablauf = [&]() -> bool {
        hinweis_.clear();
        show();
        raise();
        FormShow();
        scrollTimer_->start();
        Pumpen();

        // the steps write DDL: the connection speaks the database's dialect
        dialektAngleichen(verbindung());
        // 3. the stored version
        aktuelleVersion_ = versionLesen();
        const QString gespeichert = aktuelleVersion_;

        // 4. a database newer than the program
        const qint64 programmNr = versionsNummer(ProgrammVersion);
        const qint64 gespeichertNr = versionsNummer(gespeichert);
        if (programmNr > 0 && gespeichertNr > 0 && gespeichertNr > programmNr && !gespeichert.startsWith('1')
            && gespeichert != "2.00.000.0" && gespeichert != "2.00.000.1") {
            nachricht("Die Datenbank benötigt eine neuere Anwendung als die installierte." + ZweiZeilen
                    + "Wenden Sie sich bitte an Ihren " + kurz + " - Partner.",
                QStringLiteral("Zugang nicht möglich.."), int(ui::Icon::Error));
            return false;
        }
        // 5. no version at all
        if (gespeichert.isEmpty()) {
            nachricht("Die Anmeldung an der Datenbank war nicht erfolgreich, weil die Datenbank keine Versionsnummer "
                      "enthält!"
                    + ZweiZeilen + "Wenden Sie sich bitte an Ihren " + kurz + " - Partner.",
                QStringLiteral("Anmeldung nicht erfolgreich"), int(ui::Icon::Error));
            return false;
        }
        repaint();
        bool schrittGelaufen = false;
        bool res = false;
        // 6. a database of the first generation is converted first
        if (istErsteGeneration(gespeichert)) {
            ui::MessageRequest frage;
            frage.icon = ui::Icon::Question;
            frage.caption = QStringLiteral("Datenbank-Update");
            frage.text
                = QStringLiteral("Ein Datenbank-Update ist erforderlich. Soll das Update jetzt ausgeführt werden?");
            frage.buttons = ui::buttons(ui::Yes, ui::No);
            frage.parent = this;
            if (ui::showMessage(frage) != ui::Yes)
                return false;
            LabelMeldung->setText(QStringLiteral("Updates durchführen für Version: 2.00.000"));
            LabelMeldung->repaint();
            const UpdateSchritt* erster = kette_.finde("2.00.000.0");
            bool ok = false;
            if (erster && erster->routine) {
                try {
                    ok = erster->routine(*this);
                } catch (const std::exception& e) {
                    nachricht(fehlerText(e), QGuiApplication::applicationDisplayName(), int(ui::Icon::None));
                }
            }
            if (!ok) {
                schrittFehlerMeldung("2.00.000.0");
                return false;
            }
            res = true;
            aktuelleVersion_ = "2.00.000.0";
            schrittGelaufen = true;
        }

        // 7. consent
        {
            ui::MessageRequest frage;
            frage.icon = ui::Icon::Question;
            frage.caption = QStringLiteral("Bestätigen");
            frage.text = "Ein Datenbank-Update von Version " + aktuelleVersion_ + " auf Version "
                + QString(ProgrammVersion) + " ist erforderlich." + ZweiZeilen
                + "Stellen Sie sicher, dass die Datenbank zuvor gesichert wurde \r\n"
                + "und kein weiterer Benutzer an der Datenbank angemeldet ist." + ZweiZeilen
                + "Soll das Update jetzt ausgeführt werden?";
            frage.buttons = ui::buttons(ui::Yes, ui::Cancel);
            frage.parent = this;
            if (ui::showMessage(frage) != ui::Yes)
                return false;
        }

        // 8. nobody else may be attached
        if (verbindung().attachmentCount() >= 2) {
            verbindungSchliessen();
            nachricht("Das Update Ihrer " + kurz + "-Version kann nicht durchgeführt werden." + ZweiZeilen
                    + "Es sind noch Benutzer an der Datenbank angemeldet.",
                QStringLiteral("Update nicht möglich"), int(ui::Icon::Error));
            return false;
        }

        // 9. backup
        if (kontext_.sicherungVorUpdate) {
            try {
                gesicherteVersion = aktuelleVersion_;
                verbindungSchliessen();
                FortschrittSetzen(300, 0, FortschrittText::Caption, QStringLiteral("Datenbank wird gesichert..."));
                Timer1->start();
                repaint();
                const QDateTime beginn = QDateTime::currentDateTime();
                StarteAnwendungUndWarte(
                    kontext_.sicherungsWerkzeug(), { QStringLiteral("U"), QString::number(kontext_.datenbankNummer) });
                FortschrittSetzen(300, JvSpecialProgress1->value(), FortschrittText::Keiner);
                verbindungOeffnen();
                Timer1->stop();
                // the update starts only from a backup that was just written
                sicherungPruefen(beginn);
                sicherungGemacht = true;
            } catch (const std::exception& e) {
                Timer1->stop();
                sicherungGemacht = false;
                hinweis_
                    = "Bei der internen Datensicherung ist folgender Fehler aufgetreten:" + ZweiZeilen + fehlerText(e);
                return false;
            }
        } else {
            FortschrittSetzen(300, 0, FortschrittText::Keiner);
        }

        // 10. the chain
        bool fehlgeschlagen = false;
        if (kette(schrittGelaufen, fehlgeschlagen))
            res = true;
        if (fehlgeschlagen)
            return false;
        // 11. nothing ran: the stored version is not in the chain
        if (!schrittGelaufen)
            return false;
        // 12. generators up to the table maxima
        if (AktualisiereGeneratoren(0) < 0) {
            nachricht(QStringLiteral("Fehler beim Aktualisieren der Generators!"), QStringLiteral("Fehler..."),
                int(ui::Icon::Error));
            if (transaktion_->started())
                transaktion_->rollback();
            return false;
        }
        transaktion_->commit();
        // done only when the chain has really reached the program's version
        return res && aktuelleVersion_ == QLatin1String(ProgrammVersion);
    };

    try {
        ergebnis = ablauf();
    } catch (...) {
        ergebnis = false;
        abschluss(ergebnis, sicherungGemacht, gesicherteVersion);
        throw;
    }
    abschluss(ergebnis, sicherungGemacht, gesicherteVersion);
    return ergebnis;
}

void TFormUpdateVerarbeitung::abschluss(bool& ergebnis, bool sicherungGemacht, const QString& gesicherteVersion)
{
    const QString kurz = kontext_.anwendungsnameKurz;
    // 13.1 restore after a failure
    if (!ergebnis && sicherungGemacht) {
        try {
            if (transaktion_->started())
                transaktion_->rollback();
            verbindungSchliessen();
            QThread::msleep(kontext_.wartezeitVorWiederherstellungMs);
            FortschrittSetzen(300, 0, FortschrittText::Caption, QStringLiteral("Datenbank wird wiederhergestellt..."));
            QThread::msleep(kontext_.wartezeitVorWiederherstellungMs);
            FortschrittSetzen(300, 0, FortschrittText::Caption, QStringLiteral("Datenbank wird wiederhergestellt..."));
            repaint();
            Timer1->start();
            StarteAnwendungUndWarte(kontext_.wiederherstellungsWerkzeug(),
                { QStringLiteral("U"), QString::number(kontext_.datenbankNummer) });
            FortschrittSetzen(300, JvSpecialProgress1->value(), FortschrittText::Keiner);
            verbindungOeffnen();
            Timer1->stop();
            // the database must be back at the version it had when it was saved
            const QString jetzt = versionLesen();
            if (jetzt != gesicherteVersion)
                hinweis_ = "Die Datenbank konnte nach dem fehlgeschlagenen Update nicht auf den gesicherten Stand "
                           "zurückgesetzt werden."
                    + ZweiZeilen + "Erwartete Version: " + gesicherteVersion
                    + ", gefundene Version: " + (jetzt.isEmpty() ? QStringLiteral("(keine)") : jetzt) + "." + ZweiZeilen
                    + "Die Sicherung liegt in " + QDir::toNativeSeparators(sicherungsDatei()) + "." + ZweiZeilen
                    + "Wenden Sie sich bitte an Ihren " + kurz + " - Partner.";
        } catch (const std::exception& e) {
            Timer1->stop();
            hinweis_ = "Bei der internen Datenwiederherstellung ist folgender Fehler aufgetreten:" + ZweiZeilen
                + fehlerText(e);
        }
    }
    // 13.2 the backup is not needed any more
    if (ergebnis && sicherungGemacht) {
        const QString ordner = kontext_.ordner() + "UPDBCK/";
        DeleteFiles(ordner, QStringLiteral("*.bak"), true);
        QDir().rmdir(ordner);
    }
    // 13.3
    scrollTimer_->stop();
    JvScrollTextUpdate->hide();
    if (!hinweis_.isEmpty())
        nachricht(hinweis_, QStringLiteral("Update-Hinweise"), int(ui::Icon::Information));
}

// ------------------------------------------------------------------------------------

namespace {
QString einstellungShowLogin()
{
    return rtl::IniFile::read(programmEinstellungsDatei(), "Login Settings", "ShowLogin");
}

// the stand-alone repairs: one repair in its own window, committed when it succeeded
bool reparaturAusfuehren(UpdateKontext& kontext, const std::function<int(TFormUpdateVerarbeitung&)>& reparatur)
{
    ui::WaitCursor sanduhr;
    TFormUpdateVerarbeitung form(kontext, updateKette());
    form.show();
    QCoreApplication::processEvents();
    const int r = reparatur(form);
    try {
        if (r <= 0) {
            if (form.IB_TransactionUpdate().started())
                form.IB_TransactionUpdate().rollback();
            return false;
        }
        form.IB_TransactionUpdate().commit();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
} // namespace

bool VersionPruefen(UpdateKontext& kontext, const UpdateKette& kette)
{
    ui::WaitCursor sanduhr;
    TFormUpdateVerarbeitung form(kontext, kette);
    // stays on top unless the login dialog is shown
    if (einstellungShowLogin() == QLatin1String("false"))
        form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ui::centreOnMainWindow(form);
    return form.Ausfuehren();
}

bool VersionPruefen(UpdateKontext& kontext)
{
    return VersionPruefen(kontext, updateKette());
}

bool GeneratorsAktualisieren(UpdateKontext& kontext)
{
    return reparaturAusfuehren(kontext, [](TFormUpdateVerarbeitung& f) { return f.AktualisiereGeneratoren(0); });
}

bool NextRemindDateAktualisieren(UpdateKontext& kontext)
{
    return reparaturAusfuehren(kontext, [](TFormUpdateVerarbeitung& f) { return f.AktualisiereNEXTREMINDDATE(); });
}

bool LieferscheindatumAktualisieren(UpdateKontext& kontext)
{
    return reparaturAusfuehren(kontext, [](TFormUpdateVerarbeitung& f) { return f.LieferscheindatumNeuSetzen(); });
}

bool DELDATEinRechnungspositionenAktualisieren(UpdateKontext& kontext)
{
    return reparaturAusfuehren(
        kontext, [](TFormUpdateVerarbeitung& f) { return f.DELDATEinRechnungspositionenNeuSetzen(); });
}

} // namespace dbadmin
