/*
 * Runs service functions whose names the user types into a small modal dialog. FunktionsEingabe
 * checks the settings right and shows the dialog; Button1Click compares the lower-cased name with
 * its list of functions and runs the one that matches. Repairs of other subsystems are reached
 * through the slots of ServiceDienste, while scripts and the default prices run in the form's own
 * transaction, which is committed on success and rolled back on an exception. A function that ran
 * clears the edit, and a name still standing there afterwards is reported as unknown, except for a
 * cancelled script.
 */
#include "velmaro/core/commands/uFormMorvikService.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uArbeitsplatzEinstellungen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/login/uFormLogin.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uAnwendungStarten.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kFehler = QStringLiteral("Fehler ...");

void fehlerBox(const QString& text, const QString& caption = kFehler)
{
    ui::showMessage({ ui::Icon::Error, caption, text, ui::buttons(ui::Ok) });
}

void infoBox(const QString& text, const QString& caption)
{
    ui::showMessage({ ui::Icon::Information, caption, text, ui::buttons(ui::Ok) });
}

// Turns the three ways a repair can fail, an empty slot, a result of false and an exception, into
// one false, so the callers need just one failure message.
bool dienst(const std::function<bool()>& f)
{
    try {
        return f && f();
    } catch (...) {
        return false; // the repair rolled its own work back
    }
}

} // namespace

// Made at the first call, so a subsystem can fill its slots at any time before the function is
// used; the slots are read at the click.
TServiceDienste& ServiceDienste()
{
    static TServiceDienste dienste;
    return dienste;
}
VELMARO_DIENSTE_VERZEICHNEN(ServiceDienste)

QString ServiceEditor()
{
    // The settings file may name an editor; without an entry the desktop's opener is used, which
    // picks the program by the kind of file.
    const QString e = ReadINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, QStringLiteral("Editor"));
    return e.isEmpty() ? QStringLiteral("xdg-open") : e;
}

// Builds the controls, the footer with its close button on F12 and, when there is a data module,
// the transaction. The transaction is only prepared here; the functions that need it start it
// themselves.
TFormMorvikService::TFormMorvikService(QWidget* parent)
    : TFussDialog(parent)
{
    setObjectName(QStringLiteral("FormMorvikService"));
    setWindowTitle(QStringLiteral("Service"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::WindowContextHelpButtonHint);
    QWidget* client = clientArea();
    client->setFixedSize(380, 110);

    Label1 = ui::make<QLabel>(client, QStringLiteral("Label1"),
        QStringLiteral("Diese Funktion ist ausschließlich für Servicearbeiten\r\ndes Herstellers bestimmt!"));
    Label1->setWordWrap(true);
    Label1->setGeometry(12, 10, 356, 40);
    QFont fett = Label1->font();
    fett.setBold(true);
    Label1->setFont(fett);
    Label2 = ui::make<QLabel>(client, QStringLiteral("Label2"), QStringLiteral("Funktion:"));
    Label2->setGeometry(12, 64, 60, 22);
    Edit1 = ui::make<QLineEdit>(client, QStringLiteral("Edit1"));
    Edit1->setGeometry(76, 64, 210, 22);
    // The typed name is masked, so the function's name cannot be read from the screen.
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setToolTip(QStringLiteral("Geben Sie hier bei Störungen den\rFunktionsnamen ein, der Ihnen\rzur "
                                     "Störungsbeseitigung von Ihrem\rFachhändler mitgeteilt wurde."));
    Button1 = ui::make<QPushButton>(client, QStringLiteral("Button1"), QStringLiteral("Go..."));
    Button1->setGeometry(294, 63, 74, 24);
    // As the default button it is also pressed by Enter in the edit.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    QAction* schliessen = actions().add(QStringLiteral("ActionSchliessen"), QStringLiteral("Schließen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(schliessen, QStringLiteral("RzBitBtn2"));
    RzBitBtn2 = findChild<QPushButton*>(QStringLiteral("RzBitBtn2"));
    // Of the 154 pixels in height the client area takes 110, which leaves 44 for the rest of the
    // dialog. A change to one of the sizes has to be carried over to the other.
    setFixedSize(380, 154);

    // Without a data module the pointer stays empty, and that is what the functions test. A set
    // pointer therefore also stands for a data module that was there when the form was made, which
    // is why they use its connection without a further check.
    if (DataModuleMain) {
        IB_Transaction1 = std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain);
        IB_Transaction1->setIsolation(fb::Isolation::Concurrency);
    }
}

TFormMorvikService::~TFormMorvikService() = default;

void TFormMorvikService::FormShow()
{
    TFussDialog::FormShow();
    Edit1->setFocus();
}

void TFormMorvikService::erfolg(const QString& text)
{
    infoBox(text, QStringLiteral("Funktion erfolgreich..."));
}

void TFormMorvikService::misserfolg()
{
    fehlerBox(QStringLiteral("Funktion konnte nicht ausgeführt werden!"));
}

// Runs a chosen SQL file as one unit of work: commit after the last statement, rollback on any
// exception, an unreadable file included. The return value tells whether the name is used up and
// not whether the script succeeded; a failed script has had its message and also returns true.
bool TFormMorvikService::skript()
{
    ui::FileRequest r;
    r.filters = { QStringLiteral("SQL-Skript (*.SQL)") };
    r.defaultSuffix = QStringLiteral("SQL");
    const QString datei = ui::openFileName(r);
    if (datei.isEmpty())
        return false; // nothing chosen: the name stays in the edit
    if (!IB_Transaction1)
        return true;
    try {
        QFile f(datei);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable");
        fb::Script s(DataModuleMain->IB_ConnectionMain, IB_Transaction1.get());
        // The file is read as UTF-8; a script saved in another encoding would bring damaged
        // umlauts into the data.
        s.setSql(QString::fromUtf8(f.readAll()));
        if (!IB_Transaction1->started())
            IB_Transaction1->start();
        s.execute();
        // The state is asked again before the commit, and likewise before the rollback, because
        // neither may be assumed to have an open transaction at that point.
        if (IB_Transaction1->started())
            IB_Transaction1->commit();
        infoBox(QStringLiteral("Skript wurde erfolgreich ausgeführt."), QStringLiteral("Skript verarbeiten..."));
    } catch (const std::exception&) {
        if (IB_Transaction1->started())
            IB_Transaction1->rollback();
        fehlerBox(
            QStringLiteral("Skript konnte nicht ausgeführt werden!"), QStringLiteral("Fehler Skript verarbeiten..."));
    }
    return true;
}

void TFormMorvikService::Button1Click()
{
    if (Edit1->text().isEmpty()) {
        fehlerBox(QStringLiteral("Keine Funktion eingegeben!"));
        return;
    }
    bool gelaufen = false;
    {
        ui::WaitCursor sanduhr;
        // Lower case makes the input independent of its spelling, so "Generator" finds
        // "generator". The names in the list below must therefore be written in lower case
        // themselves. The copy also stays valid after the edit has been cleared.
        const QString name = Edit1->text().toLower();
        // each function that ran clears the edit
        auto lauf = [&](const char* funktion, const std::function<bool()>& tun) {
            if (gelaufen || name != QLatin1String(funktion))
                return;
            gelaufen = tun();
            if (gelaufen)
                Edit1->clear();
        };
        lauf("skript", [this] { return skript(); });
        lauf("generator", [this] {
            dienst(ServiceDienste().GeneratorsAktualisieren)
                ? erfolg(QStringLiteral("Generator wurden erfolgreich aktualisiert."))
                : misserfolg();
            return true;
        });
        lauf("nextreminddate", [this] {
            dienst(ServiceDienste().NextRemindDateAktualisieren)
                ? erfolg(QStringLiteral("NextRemindDates wurden erfolgreich aktualisiert."))
                : misserfolg();
            return true;
        });
        lauf("logs", [this] {
            DataModuleMain && DataModuleMain->ErrorLogAktivieren() ? erfolg(QStringLiteral("ErrorLog ist aktiv."))
                                                                   : misserfolg();
            return true;
        });
        lauf("setcustpaykind", [this] {
            try {
                if (!ServiceDienste().ZuletztVerwendeteZahlungsartSetzen || !DataModuleMain)
                    throw std::runtime_error("not available");
                fb::Query q(DataModuleMain->IB_ConnectionMain);
                q.setSql(QStringLiteral("SELECT ID FROM BAS_CUSTOMERS"));
                q.open();
                // The ids are collected and the query closed before the first service call, so the
                // calls do not work while the customers are still being read. An exception in one
                // call ends the loop, and the customers after it are not treated.
                std::vector<int> ids;
                for (int i = 0, n = q.recordCount(); i < n; ++i)
                    ids.push_back(q.value(i, 0).toInt());
                q.close();
                for (int id : ids)
                    ServiceDienste().ZuletztVerwendeteZahlungsartSetzen(id);
                erfolg(QStringLiteral("Payconditions gesetzt."));
            } catch (const std::exception&) {
                misserfolg();
            }
            return true;
        });
        lauf("setartdefprices", [this] {
            if (!IB_Transaction1) {
                misserfolg();
                return true;
            }
            try {
                if (!IB_Transaction1->started())
                    IB_Transaction1->start();
                fb::Statement u(DataModuleMain->IB_ConnectionMain, IB_Transaction1.get());
                // Each article takes the price of its row with CUSTID -100 and amount 1. An
                // article without such a row gets NULL, as an empty subselect yields in SQL, and
                // any price it had before is replaced.
                u.setSql(QStringLiteral(
                    "UPDATE BAS_ARTICLES SET DEFAULTPRICE=(SELECT PRICE FROM BAS_ARTICLES_PRICES WHERE (CUSTID=-100 "
                    "and AMOUNT=1 and ARTID=BAS_ARTICLES.ID))"));
                u.execute();
                IB_Transaction1->commit();
                erfolg(QStringLiteral("Standardpreise gesetzt."));
            } catch (const std::exception&) {
                if (IB_Transaction1->started())
                    IB_Transaction1->rollback();
                misserfolg();
            }
            return true;
        });
        // The form waits until the started program ends. There is no message in either case, and
        // the name counts as run.
        lauf("qvint", [] {
            try {
                StarteAnwendungUndWarte(ServiceEditor(), { rtl::programFile(QStringLiteral("qvint.dll")) });
            } catch (const std::exception&) {
                // no editor: nothing opened, nothing changed
            }
            return true;
        });
        lauf("ls_date", [this] {
            const ui::Button antwort = ui::showMessage({ ui::Icon::Question, QStringLiteral("Bestätigung..."),
                QStringLiteral("Handelt es sich bei dem Nummernkreis für Lieferscheine um die fortlaufende "
                               "Nummerierung innerhalb des aktuellen Tages?\n\rNur in so einem Fall kann die "
                               "Aktualisierung korrekt durchgeführt werden!"),
                ui::buttons(ui::Yes, ui::No) });
            // Any answer other than Yes, closing the box included, leaves the data alone and says
            // so. The name still counts as run and is cleared.
            if (antwort != ui::Yes) {
                infoBox(QStringLiteral("Funktion wurde nicht ausgeführt."),
                    QStringLiteral("Aktualisierung nicht durchgeführt..."));
            } else if (dienst(ServiceDienste().LieferscheindatumAktualisieren)) {
                erfolg(QStringLiteral("Das Datum der Lieferscheine wurde erfolgreich aktualisiert."));
            } else {
                misserfolg();
            }
            return true;
        });
        lauf("re_pos_deldate", [this] {
            dienst(ServiceDienste().DELDATEinRechnungspositionenAktualisieren)
                ? erfolg(QStringLiteral("Das Lieferdatum in den Rechnungspositionen wurde erfolgreich aktualisiert."))
                : misserfolg();
            return true;
        });
        lauf("fibu", [] {
            if (Global && Global->Anwendungsparameter)
                Global->Anwendungsparameter->SetFibukonten(true);
            return true;
        });
        lauf("paylog", [this] {
            if (!Global || !Global->PaydrelParameter) {
                misserfolg();
                return true;
            }
            // Each call switches to the opposite state: with logging off, the new value is true,
            // it is stored, and the message says that logging was activated. Entering the name a
            // second time turns it off again.
            const bool an = !Global->PaydrelParameter->GetLoggingAktiv();
            Global->PaydrelParameter->SetLoggingAktiv(an);
            erfolg(an ? QStringLiteral("Die Logging-Funktion von Paydrel wurde aktiviert.")
                      : QStringLiteral("Die Logging-Funktion von Paydrel wurde deaktiviert."));
            return true;
        });
    }
    // An unknown name such as "abc" matched nothing and still stands in the edit, so it is
    // reported. "skript" is left out because a cancelled file dialog also leaves the name there,
    // ready for another try. The check lies outside the block above so that the wait cursor is
    // gone before the message.
    if (!gelaufen && !Edit1->text().isEmpty() && Edit1->text().toLower() != QLatin1String("skript"))
        fehlerBox(QStringLiteral("Fehlerhafter Funktionsaufruf!"));
}

// Returns 0 when the right is missing and no dialog was shown, otherwise 1, whatever was done or
// cancelled in the dialog.
int FunktionsEingabe()
{
    // for the supplier's service staff: only with the settings right
    if (!BenutzerRecht03)
        return 0;
    TFormMorvikService form(ui::mainWindow());
    ui::execModal(form);
    return 1;
}
