/*
 * Takes a document from the page view to printer, fax, PDF file or mail and archives issued
 * invoices. DokumentAusgeben is the path for all of them: check the record, fill the report, ask
 * for permission, save, set the issue mark behind a savepoint, run the output, then keep the mark
 * or roll it back. The frame holds the state of the view, such as file name, copies and the
 * running flag; the engine holds the data, the transaction and the colouring switch. Mail first
 * passes through a menu of recipients that ends in the same path. The window takes part through
 * two optional callbacks, tested before each call.
 */
#include "velmaro/output/uDokumentAusgabe.h"

#include "platform/fb/Query.h"
#include "platform/report/layout/Report.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uVorgangsTypen.h"
#include "velmaro/output/uFO_ReportAusgabeDM.h"
#include "velmaro/output/uFrameSeitenansicht.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <optional>

namespace output {

namespace {

// the point the issue mark of an output is rolled back to when the output did not happen
const QString kAusgabePunkt = QStringLiteral("AUSGABE");
constexpr unsigned char kVerweigert = 254; // VorgangSperren: 254 refused, 255 error

void meldung(const QString& text)
{
    ui::showMessage({ ui::Icon::None, QString(), text });
}

void achtung(const QString& text)
{
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Achtung..."), text });
}

} // namespace

// The frame becomes the QObject parent and so destroys this object together with itself.
TDokumentAusgabe::TDokumentAusgabe(TFrameSeitenansicht& frame, TDataModuleVorgaenge& engine)
    : QObject(&frame)
    , f_(frame)
    , e_(engine)
{
    // The frame hands its outputs over through this function object, which captures `this`.
    f_.DokumentAusgeben
        = [this](int art, const QString& empfaenger, bool speichern) { DokumentAusgeben(art, empfaenger, speichern); };
    // "E-Mail..." first offers the recipients
    QObject::disconnect(f_.ActionMail, &QAction::triggered, &f_, nullptr);
    connect(f_.ActionMail, &QAction::triggered, this, [this] {
        if (!f_.FAusgabeLaeuft)
            ActionMailExecute();
    });
}

TDokumentAusgabe::~TDokumentAusgabe() = default;

bool TDokumentAusgabe::einfaerbenGedrueckt() const
{
    return f_.RzToolButtonEinfaerben->isChecked();
}

// An invoice shown as a delivery note does not count as an invoice here. That keeps it from being
// archived and from the commit after the print dialog.
bool TDokumentAusgabe::istRechnung() const
{
    return e_.Vorgangsart == vaRechnung && !f_.FRechnungAlsLieferschein;
}

// A missing or empty header query, a missing LOCKED column and a null value all count as not yet
// issued.
bool TDokumentAusgabe::bereitsAusgegeben() const
{
    fb::Query* kopf = f_.kopfAbfrage();
    if (!kopf || !kopf->active() || kopf->isEmpty())
        return false;
    const fb::Field gesperrt = kopf->findField(QStringLiteral("LOCKED"));
    return gesperrt.isValid() && !gesperrt.isNull() && gesperrt.asInteger() >= agAusgegeben;
}

// the header shows again what the database holds (after a rollback to the output's point);
// a purchase order's window takes back what the issue mark enabled
void TDokumentAusgabe::kopfNeuLesen()
{
    fb::Query* kopf = f_.kopfAbfrage();
    if (kopf && kopf->active())
        kopf->refresh();
    if (e_.Vorgangsart == vaBestellung)
        e_.BestellungLieferaktionenMelden();
}

void TDokumentAusgabe::vorlageNeuLaden()
{
    // Without a file name the held template stays, and only letter paper and sorting are set
    // again.
    if (!f_.datei_.isEmpty())
        f_.ladenUndPruefen(f_.datei_);
    f_.LadeBriefpapier();
    f_.ReportSortierungSetzen();
}

// Derives document name, PDF file name and mail subject from one text. Invoice 1001 with a
// negative total becomes "Gutschrift Nr.1001" and "Gutschrift Nr.1001.pdf"; a total of exactly
// zero is still a "Rechnung". Without a report row the number is left empty.
void TDokumentAusgabe::ExportUndMailBezeichnungenSetzen()
{
    const memtable::Table& r = e_.dxMemDataReport;
    const QString id = r.active() && r.fieldIndex(QStringLiteral("M_ID")) >= 0 && r.rowCount() > 0
        ? r.value(QStringLiteral("M_ID")).toString()
        : QString();
    QString name;
    // Tested before the kind of document, so category 05 gives the name "Mahnung" even when the
    // engine holds an invoice.
    if (f_.FKategorie == QLatin1String("05") || e_.Vorgangsart == vaMahnung) {
        name = QStringLiteral("Mahnung");
    } else {
        switch (e_.Vorgangsart) {
        case vaBrief:
            name = QStringLiteral("Dokument");
            break;
        case vaAngebot:
            name = QStringLiteral("Angebot Nr.") + id;
            break;
        case vaAuftrag:
            name = QStringLiteral("Auftragsbestätigung Nr.") + id;
            break;
        case vaLieferschein:
            name = QStringLiteral("Lieferschein Nr.") + id;
            break;
        case vaRechnung:
            if (f_.FRechnungAlsLieferschein)
                name = QStringLiteral("Lieferschein Nr.") + id;
            else if (f_.bruttoGesamt() < 0)
                name = QStringLiteral("Gutschrift Nr.") + id;
            else
                name = QStringLiteral("Rechnung Nr.") + id;
            break;
        case vaBestellung:
            name = QStringLiteral("Bestellung Nr.") + id;
            break;
        default:
            name = QStringLiteral("Dokument");
            break;
        }
    }
    f_.FDokumentname = name;
    f_.FPDFDateiname = name + QStringLiteral(".pdf");
    f_.FMailBetreff = name;
}

void TDokumentAusgabe::DokumentAusgeben(int art, const QString& empfaenger, bool speichern)
{
    // Dialogs and messages process events while an output runs, so a second request can arrive in
    // the middle; it is dropped.
    if (f_.FAusgabeLaeuft)
        return;
    f_.FAusgabeLaeuft = true;
    // Held as an optional so that the wait cursor can be taken away before a message and set again
    // afterwards.
    std::optional<ui::WaitCursor> sanduhr(std::in_place);
    // Read once at the start, because the engine's own switch is turned off on the way and has to
    // be restored from this value.
    const bool einfaerben = einfaerbenGedrueckt();
    const bool brief = e_.Vorgangsart == vaBrief;

    // Each return below calls this. Without it the running flag would stay set and later outputs
    // would be dropped at the first test.
    const auto schluss = [&] {
        if (einfaerben) {
            e_.DatenEinfaerben = true;
            f_.SetReportEvents();
            f_.RechnungReportAktualisieren();
        }
        sanduhr.reset();
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        f_.FAusgabeLaeuft = false;
    };

    // an invalid document: the engine has told the user
    if (e_.CheckRecord() != 1) {
        e_.Report_DatenFuellen();
        f_.RechnungReportAktualisieren();
        schluss();
        return;
    }
    // an invoice issued before carries no letter paper of its own: it is printed on today's,
    // and the user is told so before it goes out again
    if (art >= aaDruckenMitDialog && art <= aaEMail && istRechnung() && bereitsAusgegeben() && f_.MitBriefpapier()
        && f_.ppReportMain && !f_.ppReportMain->templ().hasPageStyle())
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Briefpapier..."),
            QStringLiteral(
                "Diese Rechnung wurde bereits ausgegeben.\n\nSie wird mit dem heutigen Briefpapier gedruckt, "
                "nicht mit dem Briefpapier ihrer ersten Ausgabe."),
            ui::buttons(ui::Ok) });

    // A letter is already filled without colouring at this point, before it is saved. For the
    // other kinds the switch goes off only just before the output.
    if (brief && einfaerben)
        e_.DatenEinfaerben = false;
    e_.Report_DatenFuellen();
    f_.RechnungReportAktualisieren();

    // These three kinds get the issue mark before the output. The PDF file and the print with
    // dialog get theirs in nachDerAusgabe, once it is known that they took place.
    const bool ausgebend = art == aaDrucken || art == aaFax || art == aaEMail;
    // Undoes the early switch-off for a letter. The report data were filled without colouring, so
    // they are filled again and not just redrawn. It runs before schluss, while the running flag
    // still holds off other outputs.
    const auto briefZurueck = [&] {
        if (brief && einfaerben) {
            e_.DatenEinfaerben = true;
            e_.Report_DatenFuellen();
            f_.ReportSortierungSetzen();
            f_.SetReportEvents();
            f_.RechnungReportAktualisieren();
        }
    };

    // may the document be issued at all (direct debit without account data is refused)
    if (e_.VorgangSperren(&e_.IB_TransactionVorgang, true, true) >= kVerweigert) {
        // Nothing has been saved or marked yet, so only the view has to be restored.
        briefZurueck();
        schluss();
        return;
    }
    if (speichern)
        e_.VorgangSpeichern();
    // the issue mark comes after the save (that commits) inside a point of its own: an output
    // that did not happen takes it back
    bool gesperrt = false;
    if (ausgebend && speichern) {
        // A commit would discard the savepoint, so nothing may commit between here and the
        // decision after the output.
        e_.IB_TransactionVorgang.savepoint(kAusgabePunkt);
        // The first call only asked; with false the same method sets the mark. Refused (254) and
        // error (255) both end the output, and the mark is taken back.
        if (e_.VorgangSperren(&e_.IB_TransactionVorgang, false, true) >= kVerweigert) {
            e_.IB_TransactionVorgang.rollbackTo(kAusgabePunkt);
            kopfNeuLesen();
            briefZurueck();
            schluss();
            return;
        }
        // From here on the mark is pending: each way on which no output takes place has to roll
        // back to the point and read the header again.
        gesperrt = true;
    }
    if (AbbrechenSperren)
        AbbrechenSperren();

    bool ausgabeVorbei = false; // the output itself ran to its end (what follows may still fail)
    try {
        TAusgabeParameter p;
        if (AusgabeparameterInitialisieren(p) == -1) {
            if (gesperrt) {
                e_.IB_TransactionVorgang.rollbackTo(kAusgabePunkt);
                kopfNeuLesen();
            }
            schluss();
            return;
        }
        if (art != aaFax)
            ExportUndMailBezeichnungenSetzen();
        if (art == aaFax)
            faxnummerZeigen();
        // An address chosen in the menu wins; an empty one falls back to the recipient the engine
        // knows.
        if (art == aaEMail)
            f_.FMailEmpfaenger = empfaenger.isEmpty() ? e_.EMailEmpfaenger : empfaenger;
        vorlageNeuLaden();
        // paper shows no colouring and no action labels
        e_.DatenEinfaerben = false;
        f_.SetReportEvents();

        parameterSetzen(art, p);
        // The print dialog reports success as status 1. Setting 3 beforehand keeps a 1 left by an
        // earlier print from being taken for this one.
        if (art == aaDruckenMitDialog)
            f_.FAusgabeStatus = 3;
        // A local copy goes into the call; only the print with dialog writes it back, so the other
        // kinds leave the frame's status as it was.
        int status = f_.FAusgabeStatus;
        const int ergebnis = ReportAusgeben(f_.ppReportMain.get(), std::uint8_t(art), p, status);
        if (art == aaDruckenMitDialog)
            f_.FAusgabeStatus = status;
        f_.PanelFaxnummer->setVisible(false);

        // the output counts only when it happened: a cancelled print or fax-printer dialog
        // and a mail that was not handed over are not output
        bool ausgegeben = false;
        // With the dialog, the status decides as long as the result is not -1. The other kinds
        // need a result of exactly 1, so a result of 0 counts as no output for a PDF but not for a
        // dialog print with status 1.
        switch (art) {
        case aaDruckenMitDialog:
            ausgegeben = ergebnis != -1 && f_.FAusgabeStatus == 1;
            break;
        default:
            ausgegeben = ergebnis == 1;
            break;
        }
        // An exception after this line comes from the follow-up work. The document is already out
        // then, so the handler leaves the mark in place.
        ausgabeVorbei = true;
        if (ausgegeben)
            ++f_.FAusgaben;
        // Has to come before nachDerAusgabe, which can commit and would then make the mark of a
        // cancelled output permanent.
        if (gesperrt && !ausgegeben) {
            e_.IB_TransactionVorgang.rollbackTo(kAusgabePunkt);
            kopfNeuLesen();
        }

        nachDerAusgabe(art, ausgebend, speichern, ausgegeben);
    } catch (const std::exception& e) {
        // The exception may have skipped the line that hides the fax number after the output.
        f_.PanelFaxnummer->setVisible(false);
        // an output that failed (no printer, a mail that could not be written) issued nothing
        if (gesperrt && !ausgabeVorbei) {
            e_.IB_TransactionVorgang.rollbackTo(kAusgabePunkt);
            kopfNeuLesen();
        }
        // The wait cursor is lifted while the message is open and set again for the restoring
        // steps that follow.
        sanduhr.reset();
        meldung(QString::fromUtf8(e.what()));
        sanduhr.emplace();
    }
    // Reached after success and after a reported error alike: the view gets its events and pages
    // back before the output is declared finished.
    f_.SetReportEvents();
    f_.erzeugen();
    briefZurueck();
    schluss();
}

// the fax number of the document above the page while it goes to the fax printer
void TDokumentAusgabe::faxnummerZeigen()
{
    const memtable::Table& r = e_.dxMemDataReport;
    // The label stays without a number when the report data have no M_FAX column or no row.
    // DokumentAusgeben hides the panel again after the output or in its error handler.
    f_.LabelFaxnummer->setText(QStringLiteral("Fax-Nr: ")
        + (r.fieldIndex(QStringLiteral("M_FAX")) >= 0 && r.rowCount() > 0 ? r.value(QStringLiteral("M_FAX")).toString()
                                                                          : QString()));
    f_.PanelFaxnummer->setVisible(true);
}

// the output's parameters for its kind: dialogs, copies, the PDF file, the mail
void TDokumentAusgabe::parameterSetzen(int art, TAusgabeParameter& p) const
{
    // Sets only what the kind of output needs; the other fields keep the values given by
    // AusgabeparameterInitialisieren. The two print kinds differ only in whether the dialog is
    // shown.
    switch (art) {
    case aaDruckenMitDialog:
    case aaDrucken:
        p.Druckdialog = art == aaDruckenMitDialog;
        p.Abbruchdialog = true;
        p.Kopien = std::int16_t(f_.FKopien);
        p.Dokumentname = f_.FDokumentname;
        break;
    case aaPDFDatei:
        p.DruckInDatei = true;
        p.PDFDatei = f_.FPDFDateiname;
        break;
    case aaFax:
        p.Abbruchdialog = true;
        break;
    case aaEMail:
        // Mail is produced as a file like the PDF, but carries document name, recipient and
        // subject instead of a file name.
        p.DruckInDatei = true;
        p.Dokumentname = f_.FDokumentname;
        p.MailGeraet = f_.FMailGeraet;
        p.MailEmpfaenger = f_.FMailEmpfaenger;
        p.MailBetreff = f_.FMailBetreff;
        break;
    default:
        break;
    }
}

// after an output that happened: the invoice locked by the print dialog committed, a written PDF
// saved as issued, an issued invoice archived
void TDokumentAusgabe::nachDerAusgabe(int art, bool ausgebend, bool speichern, bool ausgegeben)
{
    // No savepoint was set for the print with dialog, so the mark is set only now that the status
    // says it was printed.
    if (art == aaDruckenMitDialog && f_.FAusgabeStatus == 1) {
        // an invoice shown as delivery note is never locked by the page view
        const unsigned char r
            = f_.FRechnungAlsLieferschein ? 0 : e_.VorgangSperren(&e_.IB_TransactionVorgang, false, true);
        // A refused or failed mark is not committed. commitRetaining makes the mark permanent
        // while the transaction stays usable for the open view.
        if (r < kVerweigert && istRechnung())
            e_.IB_TransactionVorgang.commitRetaining();
    }
    // Reached by the PDF file and the print with dialog; the other kinds were saved and marked
    // before the output.
    if (!ausgebend && speichern && ausgegeben) {
        // a written PDF issues an invoice, and a purchase order: the supplier gets it
        // as a file as well as on paper, and its goods can then be received
        if (istRechnung() || e_.Vorgangsart == vaBestellung)
            e_.VorgangSperren(&e_.IB_TransactionVorgang, false, true);
        // Saving comes after the mark because the save commits and so makes both permanent
        // together.
        e_.VorgangSpeichern();
        if (AbbrechenSperren)
            AbbrechenSperren();
    }
    // Comes last and only for an invoice that was saved and did go out; a failed archive copy does
    // not undo the issue.
    if (istRechnung() && speichern && ausgegeben)
        RechnungArchivieren();
}

void TDokumentAusgabe::RechnungArchivieren()
{
    // Archiving is off unless the setting reads TRUE, in upper or lower case.
    if (ReadINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, QStringLiteral("Archive"))
            .compare(QLatin1String("TRUE"), Qt::CaseInsensitive)
        != 0)
        return;
    QString wurzel = ReadINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, QStringLiteral("PathArchive"));
    if (wurzel.isEmpty())
        wurzel = QDir(TPfade::GetFrontendPath()).filePath(QStringLiteral("Archiv"));
    // One folder per database number, so equal invoice numbers of two databases do not meet:
    // invoice 1001 of database 2 goes to 2/1001.pdf below the root.
    const QString ordner = QDir::cleanPath(wurzel) + QLatin1Char('/') + QString::number(AktuelleDatenbankNummer);
    QDir().mkpath(ordner);
    // The folder's existence decides, not the result of mkpath, so a folder left from earlier
    // archiving is fine.
    if (!QDir(ordner).exists()) {
        achtung(QStringLiteral(
            "Die Rechnung konnte nicht archivert werden, da das Verzeichnis nicht erstellt werden konnte!"));
        return;
    }
    const QString fehler = QStringLiteral("Die Rechnung konnte nicht archivert werden. Beim Versuch die PDF-Datei zu "
                                          "erstellen ist ein Fehler aufgetreten.");
    try {
        TAusgabeParameter p;
        if (AusgabeparameterInitialisieren(p) == -1)
            return;
        p.DruckInDatei = true;
        const memtable::Table& r = e_.dxMemDataReport;
        p.PDFDatei = ordner + QLatin1Char('/') + r.value(QStringLiteral("M_ID")).toString() + QStringLiteral(".pdf");
        // A status of its own, so that archiving does not change the one the frame keeps for the
        // print dialog.
        int status = 0;
        if (ReportAusgeben(f_.ppReportMain.get(), aaArchivPDF, p, status) == -1)
            achtung(fehler);
    } catch (const std::exception&) {
        // The exception ends here with a message; otherwise the caller would report the finished
        // output as failed.
        achtung(fehler);
    }
}

// Builds the menu anew on each click, so changed addresses show up at once.
void TDokumentAusgabe::ActionMailExecute()
{
    QMenu* menu = f_.PopupMenuMail;
    menu->clear();
    const bool bestellung = e_.Vorgangsart == vaBestellung;
    fb::Query* kopf = f_.kopfAbfrage();
    const QString idFeld = bestellung ? QStringLiteral("SUPPLIERID") : QStringLiteral("CUSTID");
    int partner = 0;
    if (kopf && kopf->active() && !kopf->isEmpty() && kopf->findField(idFeld).isValid())
        partner = kopf->fieldByName(idFeld).asInteger();
    // Without a customer or supplier there is nothing to choose from. The empty address makes
    // DokumentAusgeben use the engine's recipient.
    if (partner <= 0) {
        DokumentAusgeben(aaEMail, QString(), true);
        return;
    }
    QList<QAction*> eintraege;
    // Adds one recipient. The address travels as the action's data, separate from the caption, and
    // the entry equal to the engine's recipient becomes the bold default.
    const auto eintrag = [&](const QString& text, const QString& adresse) {
        QAction* a = menu->addAction(text);
        a->setData(adresse);
        if (!e_.EMailEmpfaenger.isEmpty() && adresse == e_.EMailEmpfaenger) {
            menu->setDefaultAction(a);
            QFont schrift = a->font();
            schrift.setBold(true);
            a->setFont(schrift);
        }
        connect(a, &QAction::triggered, this, [this, a] { EMailAdresseClick(a); });
        eintraege << a;
    };
    try {
        fb::Query q(e_.Verbindung(), &e_.IB_TransactionVorgang);
        q.setSql(bestellung
                ? QStringLiteral("select ID, EMAIL from BAS_SUPPLIER where (ID = :ID)")
                : QStringLiteral("select ID, EMAIL, DELEMAIL, INVEMAIL from BAS_CUSTOMERS where (ID = :ID)"));
        q.paramByName(QStringLiteral("ID")).setInteger(partner);
        q.open();
        if (!q.isEmpty()) {
            const QString standard = q.fieldByName(QStringLiteral("EMAIL")).asString().trimmed();
            if (!standard.isEmpty())
                eintrag(QStringLiteral("Standard (") + standard + QLatin1Char(')'), standard);
            // Only customers have separate delivery and invoice addresses; the supplier query does
            // not select these columns.
            if (!bestellung) {
                for (const auto& [feld, text] :
                    { std::pair { "DELEMAIL", "Lieferung (" }, std::pair { "INVEMAIL", "Rechnung (" } }) {
                    const QString adresse = q.fieldByName(QLatin1String(feld)).asString().trimmed();
                    // An address that differs from the standard one only in upper and lower case
                    // is not offered a second time.
                    if (!adresse.isEmpty() && adresse.compare(standard, Qt::CaseInsensitive) != 0)
                        eintrag(QLatin1String(text) + adresse + QLatin1Char(')'), adresse);
                }
            }
        }
        q.close();
        QAction* trenner = eintraege.isEmpty() ? nullptr : menu->addSeparator();
        // Remembers the count before the contacts, to tell afterwards whether any of them was
        // added.
        const int vorKontakten = int(eintraege.size());
        q.setSql(bestellung
                ? QStringLiteral("select ID, EMAIL, CONTADDR, CONTNAME1, CONTNAME2 from "
                                 "BAS_SUPPLIER_CONTACTS where (SUPPLIERID = :SUPPLIERID) ORDER BY CONTNAME1")
                : QStringLiteral("select ID, EMAIL, CONTADDR, CONTNAME1, CONTNAME2 from "
                                 "BAS_CUSTOMERS_CONTACTS where (CUSTID = :CUSTID) ORDER BY CONTNAME1"));
        q.paramByName(bestellung ? QStringLiteral("SUPPLIERID") : QStringLiteral("CUSTID")).setInteger(partner);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            const QString adresse = q.fieldByName(QStringLiteral("EMAIL")).asString().trimmed();
            // Contacts without a mail address get no entry.
            if (adresse.isEmpty())
                continue;
            eintrag(q.fieldByName(QStringLiteral("CONTADDR")).asString() + QLatin1Char(' ')
                    + q.fieldByName(QStringLiteral("CONTNAME1")).asString() + QStringLiteral(" (") + adresse
                    + QLatin1Char(')'),
                adresse);
        }
        q.close();
        // No contact followed, so the separator would end the menu with nothing below it.
        // removeAction only detaches the action, hence the delete.
        if (trenner && int(eintraege.size()) == vorKontakten) {
            menu->removeAction(trenner);
            delete trenner;
        }
    } catch (const std::exception& e) {
        meldung(QString::fromUtf8(e.what()));
        // After a database error no mail is sent, even if some entries were already in the menu.
        return;
    }
    // No address found: mail to the engine's recipient. Exactly one: used without asking. With
    // more, the menu opens at the mouse; popup returns at once and the output starts later from
    // the chosen entry.
    if (eintraege.isEmpty())
        DokumentAusgeben(aaEMail, QString(), true);
    else if (eintraege.size() == 1)
        EMailAdresseClick(eintraege.first());
    else
        menu->popup(QCursor::pos());
}

void TDokumentAusgabe::EMailAdresseClick(QAction* eintrag)
{
    if (!eintrag)
        return;
    DokumentAusgeben(aaEMail, eintrag->data().toString(), true);
    // The window's callback runs after each such output, cancelled ones included. The direct calls
    // to DokumentAusgeben in ActionMailExecute do not run it.
    if (SperrStatusVerarbeiten)
        SperrStatusVerarbeiten();
}

} // namespace output
