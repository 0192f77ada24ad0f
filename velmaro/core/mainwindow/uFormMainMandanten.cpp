// The main window's client databases and users: the client menu with its tick, logging the
// same user in to another client database, the client administration and changing the user,
// each back to the database in use when the other cannot be opened.
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/login/uFormLogin.h"
#include "velmaro/core/login/uFormLoginDBWechsel.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QAction>
#include <QMenu>

namespace {

// the message when neither the chosen nor the database in use could be opened (m: the
// server's reason, if any)
void ursprungNichtErreicht(const QString& m)
{
    const QString satz = QStringLiteral(
        "Es konnte keine Verbindung zur ursprünglichen Datenbank hergestellt werden. Überprüfen Sie bitte die "
        "Einstellungen der ausgewählten Datenbank.");
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = QStringLiteral("Fehler beim Öffnen der Datenbank...");
    r.text = m.isEmpty() ? satz : m + QStringLiteral("\r\n\r\n") + satz;
    ui::showMessage(r);
}

// the client menu's entry of client database n (its tag), ticked by the caller
QAction* mandantenEintrag(QMenu* menu, int n, const QString& name)
{
    auto* e = new QAction(name, menu);
    e->setObjectName(QStringLiteral("MandantDB") + QString::number(n));
    ui::setTag(e, n);
    e->setCheckable(true);
    menu->addAction(e);
    return e;
}

} // namespace

void TFormMain::MandantHaken(QAction* gewaehlt)
{
    for (QAction* a : Menue(QStringLiteral("MenuItemDatenbankWechseln"))->actions())
        a->setChecked(false);
    for (const char* db : { "MenuItemDBDemodaten", "MenuItemDBMeineFirma" })
        Aktion(QLatin1String(db))->setChecked(false);
    if (gewaehlt) {
        gewaehlt->setCheckable(true);
        gewaehlt->setChecked(true);
    }
}

void TFormMain::DatenbankWechselDurchfuehren(QAction* Sender)
{
    if (!DataModuleMain || !Sender)
        return;
    ui::WaitCursor warten;
    // the credentials of the session: the database keeps only password hashes
    const QString login = DataModuleMain->AngemeldeterLogin();
    const QString passwort = DataModuleMain->AngemeldetesPasswort();
    const QString alt = QString::number(AktuelleDatenbankNummer);
    const QString neu = QString::number(ui::tag(Sender));
    auto zurueck = [&](bool meldenBeiErfolg) {
        // the item clicked keeps no tick of its own
        Sender->setChecked(neu == alt);
        QString m;
        if (DataModuleMain->AnmeldenAnDerDatenbank(m, alt, login, passwort)) {
            if (meldenBeiErfolg) {
                ui::MessageRequest r;
                r.icon = ui::Icon::Information;
                r.caption = QStringLiteral("Fehler beim Wechseln der Datenbank...");
                r.text = QStringLiteral("Es konnte keine Verbindung zur ausgewählten Datenbank hergestellt werden.")
                    + QStringLiteral("\r\n\r\nSie sind wieder an der ursprünglichen Datenbank angemeldet.");
                ui::showMessage(r);
            }
            StatusleisteAktualisieren();
            kopfBeschriften();
            Select(AktuelleFrameNummer);
            return;
        }
        ursprungNichtErreicht(m);
    };
    try {
        QString meldung;
        if (DataModuleMain->AnmeldenAnDerDatenbank(meldung, neu, login, passwort)) {
            StatusleisteAktualisieren();
            // the header names the firm of the client now in use
            kopfBeschriften();
            Select(AktuelleFrameNummer);
            MandantHaken(Sender);
            // a client database without company data: the set-up wizard
            const auto& assistent = HauptfensterDienste().AssistentAnzeigen;
            if (Global->FirmenDaten->Name.isEmpty() && assistent && assistent())
                einstellungenNeuLaden();
        } else if (meldung == QStringLiteral("Der eingegebene Login-Name ist ungültig!")
            || meldung == QStringLiteral("Das eingegebene Kennwort ist falsch!")) {
            // the user is known there under other credentials
            if (uFormLoginDBWechsel::CheckLogin(neu) == 1) {
                StatusleisteAktualisieren();
                kopfBeschriften();
                Select(AktuelleFrameNummer);
                MandantHaken(Sender);
            } else {
                zurueck(true);
            }
        } else {
            // the target cannot be opened: silently back to the database in use
            zurueck(false);
        }
        Aktion(QStringLiteral("ActionElsterTestversand"))->setChecked(ElsterTestversandAktiv);
    } catch (const std::exception& e) {
        ui::MessageRequest r;
        r.icon = ui::Icon::Error;
        r.caption = QStringLiteral("Fehler beim Wechseln der Datenbank...");
        r.text = QString::fromUtf8(e.what());
        ui::showMessage(r);
    }
}

void TFormMain::MenuMandantenverwaltungClick()
{
    const auto& dialog = HauptfensterDienste().Mandantenverwaltung;
    if (!dialog || dialog() <= 0 || Global->Frontend->Edition == 3)
        return;
    QMenu* menu = Menue(QStringLiteral("MenuItemDatenbankWechseln"));
    const QList<QAction*> alt = menu->actions();
    for (auto it = alt.crbegin(); it != alt.crend(); ++it)
        if ((*it)->objectName().left(9) == QLatin1String("MandantDB"))
            delete *it;
    const QString ini = TPfade::EinstellungsDatei();
    for (int n = 0; n <= 9; ++n) {
        const QString name = ReadINI(ini, QStringLiteral("Database ") + QString::number(n), QStringLiteral("DBName"));
        if (name.isEmpty())
            continue;
        QAction* e = mandantenEintrag(menu, n, name);
        e->setChecked(n == AktuelleDatenbankNummer);
        connect(e, &QAction::triggered, this, [this, e] { DatenbankWechselDurchfuehren(e); });
    }
    // the client in use is connected again with the entries just written
    const QList<QAction*> neu = menu->actions();
    for (auto it = neu.crbegin(); it != neu.crend(); ++it)
        if ((*it)->isChecked()) {
            (*it)->trigger();
            return;
        }
}

void TFormMain::MenueBenutzerWechselnClick()
{
    if (!DataModuleMain)
        return;
    const QString ini = TPfade::EinstellungsDatei();
    const QString login = DataModuleMain->AngemeldeterLogin();
    const QString passwort = DataModuleMain->AngemeldetesPasswort();
    const QString alt = QString::number(AktuelleDatenbankNummer);

    // with the automatic login of the sample default user: how to come back to it
    const QString standardLogin
        = ReadINI(ini, QStringLiteral("Database Server"), QStringLiteral("DefaultLogin")).toUpper();
    const QString standardKennwort = ReadINI(ini, QStringLiteral("Database Server"), QStringLiteral("DefaultPassword"));
    const QString hinweisLogin = standardLogin.isEmpty() ? QStringLiteral("ADMIN") : standardLogin;
    const QString hinweisKennwort = standardKennwort.isEmpty() ? QStringLiteral("admin") : standardKennwort;
    if (ReadINI(ini, QStringLiteral("Login Settings"), QStringLiteral("ShowLogin")) == QLatin1String("false")
        && login.toUpper() == hinweisLogin && passwort.compare(hinweisKennwort, Qt::CaseInsensitive) == 0) {
        ui::MessageRequest r;
        r.icon = ui::Icon::Information;
        r.caption = QStringLiteral("Benutzerwechsel...");
        r.text
            = QStringLiteral("Um sich später wieder unter dem aktuellen Benutzer anzumelden, verwenden Sie folgenden "
                             "Daten:\r\n\r\nBenutzername: ")
            + hinweisLogin + QStringLiteral("\r\nPasswort: ") + hinweisKennwort
            + QStringLiteral("\r\n\r\n(Bitte auf die Groß- / Kleinschreibung achten).");
        ui::showMessage(r);
    }

    if (uFormLogin::CheckLogin() == 1) {
        StatusleisteAktualisieren();
        kopfBeschriften();
        Select(AktuelleFrameNummer);
        // the number kept on exit is one the new user may see
        const int n = AktuelleFrameNummer;
        const bool ohne01
            = !BenutzerRecht01 && (n == 7 || n == 13 || n == 14 || n == 16 || n == 17 || n == 24 || n == 34 || n == 35);
        const bool ohne02
            = !BenutzerRecht02 && (n == 8 || n == 9 || n == 10 || n == 11 || n == 15 || n == 26 || n == 36);
        if (ohne01 || ohne02)
            AktuelleFrameNummer = 30;
        MandantHaken(nullptr);
        const QString letzte = ReadINI(ini, QStringLiteral("Login Settings"), QStringLiteral("LastDatabase"));
        for (int i = 0; i <= 9; ++i) {
            const QString name = ReadINI(ini, QStringLiteral("Database %1").arg(i), QStringLiteral("DBName"));
            if (name.isEmpty() || name != letzte)
                continue;
            if (QAction* e = findChild<QAction*>(QStringLiteral("MandantDB%1").arg(i)))
                MandantHaken(e);
        }
        return;
    }
    // cancelled: the user and database in use, without a message when that works
    QString m;
    if (DataModuleMain->AnmeldenAnDerDatenbank(m, alt, login, passwort)) {
        Select(AktuelleFrameNummer);
        return;
    }
    ursprungNichtErreicht(m);
}

void TFormMain::mandantenMenueFuellen()
{
    const QString ini = TPfade::EinstellungsDatei();
    const QString letzte = ReadINI(ini, QStringLiteral("Login Settings"), QStringLiteral("LastDatabase"));
    QMenu* menu = Menue(QStringLiteral("MenuItemDatenbankWechseln"));
    for (int n = 0; n <= 9; ++n) {
        const QString name = ReadINI(ini, QStringLiteral("Database ") + QString::number(n), QStringLiteral("DBName"));
        if (name.isEmpty())
            continue;
        // the fixed entries of the first two databases go by the names the login shows
        for (const char* db : { "MenuItemDBDemodaten", "MenuItemDBMeineFirma" })
            if (QAction* a = Aktion(QLatin1String(db)); ui::tag(a) == n)
                a->setText(name);
        delete findChild<QAction*>(QStringLiteral("MandantDB") + QString::number(n));
        QAction* e = mandantenEintrag(menu, n, name);
        connect(e, &QAction::triggered, this, [this, e] { DatenbankWechselDurchfuehren(e); });
        if (letzte == name) {
            e->setChecked(true);
            for (const char* db : { "MenuItemDBDemodaten", "MenuItemDBMeineFirma" }) {
                QAction* a = Aktion(QLatin1String(db));
                a->setCheckable(true);
                if (ui::tag(a) == n)
                    a->setChecked(true);
            }
        }
    }
}
