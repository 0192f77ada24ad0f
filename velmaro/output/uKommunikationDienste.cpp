/*
 * Connects function slots of the core and partner subsystems to the e-mail, telephone, SMS and
 * Outlook routines. KommunikationDiensteEinrichten assigns the slots and sends nothing itself; the
 * work happens later, when a menu or dialog calls a slot. None of the lambdas captures anything,
 * so no state is kept between calls. Some pass their arguments straight on, while the two mail
 * lambdas reorder them. Running the function again overwrites the slots with the same routines.
 */
#include "velmaro/output/uKommunikationDienste.h"

#include "platform/ui/core/Message.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/output/uFO_SMSSchicken01.h"
#include "velmaro/output/uFormOutlookOLE.h"
#include "velmaro/output/uUN_MAPISendMail.h"
#include "velmaro/output/uUN_Telefon.h"
#include "velmaro/partners/uPartnerDienste.h"

namespace output {

void KommunikationDiensteEinrichten()
{
    TelefonNummerSaeubernDienst() = [](const QString& nummer) { return TelefonNummerSaeubern(nummer); };
    TAnwendungsFunktionenDienste& d = AnwendungsFunktionenDienste();
    d.TelefonNummmerWaehlen = [](const QString& nummer) { return TelefonNummmerWaehlen(nummer); };
    d.SMSSenden = SMSSenden;
    // The slot delivers the address before the recipient's name, but SendMailMAPI takes the name
    // first. Both are QString, so a mix-up would compile unnoticed.
    d.SendMailMAPI = [](const QString& betreff, const QString& text, const QString& absenderName, bool meldungen,
                         const QStringList& anhaenge, const QString& adresse, const QString& empfaengerName) {
        return SendMailMAPI(betreff, text, absenderName, 0, empfaengerName, adresse, anhaenge, meldungen);
    };
    // The three string lists share one type too: the slot orders them attachments, attachment
    // names, recipients, while the routine wants the recipients first. The flags of the slot are
    // not passed on.
    d.SendEMailByMAPI = [](const QString& absenderName, const QString& absenderAdresse, const QString& betreff,
                            const std::vector<int>& /*flags*/, const QStringList& anhaenge,
                            const QStringList& anhangNamen, const QStringList& empfaenger, const QString& text) {
        const int code = SendEMailByMAPI(
            absenderName, absenderAdresse, betreff, text, empfaenger, anhaenge, anhangNamen, true, false, false, 0);
        // the menu has no handler of its own: a failed hand-over is shown here
        if (code != 0)
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Email-Fehler..."),
                code == 3 ? kKeinMailProgramm
                          : QStringLiteral("MAPI Error %1: %2").arg(code).arg(MAPIErrorDescription(code)),
                ui::buttons(ui::Ok) });
    };
    // the customer and supplier dialogs' "In den MS-Outlook-Kontakten speichern..."
    PartnerDienste().DesktopKontaktAnlegen
        = [](fb::RowSet& daten, QString& entryId) { return OutlookKontaktAnlegenUndZeigen(daten, entryId); };
    // "Datenimport" > "Kunden aus Outlook-Kontakten...": the cards of the contacts folder
    MenueDienste().Dialoge[QStringLiteral("OutlookKontakte1")] = [] { return int(OutlookKontakteImportieren()); };
}

} // namespace output
