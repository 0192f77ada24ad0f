/*
 * Creates, edits and deletes a contact person of a customer or a supplier. One form class serves
 * both; its Lieferant flag picks the table, the generator and the partner column, and the
 * functions in the two namespaces at the end fix that flag through zeigen and loeschen. The
 * queries run in the transaction the caller passes in. NeuOeffnen or Oeffnen must supply the row
 * before the window is shown; closing goes through FormCloseQuery to speichern or verwerfen, which
 * set the Ergebnis that zeigen returns.
 */
#include "velmaro/partners/uFormAnsprechpartner.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/MenuButton.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/partners/uKontaktWege.h"
#include "velmaro/partners/uPartnerFormHilfen.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>

#include <tuple>

// Builds and wires the controls but does not open the contact query: its SQL is set by NeuOeffnen
// or Oeffnen. The transaction is held by address in the queries and must outlive the form.
TFormAnsprechpartner::TFormAnsprechpartner(bool lieferant, fb::Transaction& transaktion, QWidget* parent)
    : ui::DialogBase(parent)
    , Lieferant(lieferant)
{
    setObjectName(
        lieferant ? QStringLiteral("FormLieferantenAnsprechpartner") : QStringLiteral("FormKundenAnsprechpartner"));
    // what the user changed decides whether closing without OK asks
    ui::ChangeWatch::of(*this);
    setWindowTitle(QStringLiteral("Ansprechpartner erfassen/ändern..."));
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IBOQueryKontakt = std::make_unique<fb::Query>(c, &transaktion);
    IBOQueryKontakt->setRequestLive(true);
    // Links the ID column to the generator of the contact table. The choice has to match the table
    // that tabelle() returns for the same flag.
    IBOQueryKontakt->setGeneratorLinks(
        { lieferant ? QStringLiteral("ID=BAS_SUPPCONT_PRIMARYKEY") : QStringLiteral("ID=BAS_CUST_CONT_PRIMARYKEY") });
    IBOQuerySUP_ADDRESSES = std::make_unique<fb::Query>(c, &transaktion);
    IBOQuerySUP_ADDRESSES->setSql(QStringLiteral("select ID, LABEL from SUP_ADDRESSES order by LABEL"));
    IBOQuerySUP_TITLES = std::make_unique<fb::Query>(c, &transaktion);
    IBOQuerySUP_TITLES->setSql(QStringLiteral("select ID, LABEL from SUP_TITLES order by LABEL"));
    DataSourceKontakt = new ui::DataSource(*IBOQueryKontakt, this);
    ui::DataSource* ds = DataSourceKontakt;

    QWidget* client = clientArea();
    // The heights follow from the boxes below: for suppliers the last one ends at 154 + 140 = 294,
    // for customers the marketing box ends at 300 + 94 = 394. A box added further down needs a
    // larger minimum.
    client->setMinimumSize(520, lieferant ? 300 : 400);
    auto* person = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxPerson"), QStringLiteral("Personendaten"));
    person->setGeometry(8, 8, 504, 140);
    PartnerFormBeschriftung(person, QStringLiteral("Anrede:"), { 10, 22, 110, 22 });
    DBComboBoxAnrede
        = PartnerFormAuswahl(person, QStringLiteral("DBComboBoxAnrede"), ds, "CONTADDR", { 120, 22, 130, 22 });
    PartnerFormBeschriftung(person, QStringLiteral("Titel:"), { 262, 22, 60, 22 });
    DBComboBoxTitel
        = PartnerFormAuswahl(person, QStringLiteral("DBComboBoxTitel"), ds, "CONTTITLE", { 322, 22, 170, 22 });
    PartnerFormBeschriftung(person, QStringLiteral("Nachname:"), { 10, 48, 110, 22 });
    DBEditNachname = PartnerFormFeld(person, QStringLiteral("DBEditNachname"), ds, "CONTNAME1", { 120, 48, 372, 22 });
    DBEditNachname->setToolTip(QStringLiteral("Geben Sie hier den Nachnamen des Ansprechpartners ein."));
    PartnerFormBeschriftung(person, QStringLiteral("Vorname:"), { 10, 74, 110, 22 });
    DBEditVorname = PartnerFormFeld(person, QStringLiteral("DBEditVorname"), ds, "CONTNAME2", { 120, 74, 372, 22 });
    PartnerFormBeschriftung(person, QStringLiteral("Position:"), { 10, 100, 110, 22 });
    DBEditPosition = PartnerFormFeld(person, QStringLiteral("DBEditPosition"), ds, "CONTPOS", { 120, 100, 372, 22 });

    auto* komm = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxKommunikation"), QStringLiteral("Kommunikation"));
    komm->setGeometry(8, 154, 504, 140);
    PartnerFormBeschriftung(komm, QStringLiteral("Telefon 1:"), { 10, 22, 110, 22 });
    DBEditTelefon1 = PartnerFormFeld(komm, QStringLiteral("DBEditTelefon1"), ds, "PHONE1", { 120, 22, 130, 22 });
    PartnerFormBeschriftung(komm, QStringLiteral("Telefon 2:"), { 262, 22, 90, 22 });
    DBEditTelefon2 = PartnerFormFeld(komm, QStringLiteral("DBEditTelefon2"), ds, "PHONE2", { 352, 22, 140, 22 });
    PartnerFormBeschriftung(komm, QStringLiteral("Fax:"), { 10, 48, 110, 22 });
    DBEditFax = PartnerFormFeld(komm, QStringLiteral("DBEditFax"), ds, "FAX", { 120, 48, 130, 22 });
    PartnerFormBeschriftung(komm, QStringLiteral("Mobiltelefon:"), { 262, 48, 90, 22 });
    DBEditMobil = PartnerFormFeld(komm, QStringLiteral("DBEditMobil"), ds, "MOBILE", { 352, 48, 140, 22 });
    PartnerFormBeschriftung(komm, QStringLiteral("E-Mail:"), { 10, 74, 110, 22 });
    DBEditEmail = PartnerFormFeld(komm, QStringLiteral("DBEditEmail"), ds, "EMAIL", { 120, 74, 372, 22 });
    LabelEmailSenden = PartnerFormLink(
        komm, QStringLiteral("LabelEmailSenden"), { 120, 100, 200, 22 }, [this] { EmailSendenClick(); });

    // The marketing controls are created for customers only, so code that uses them must first
    // make sure the form is not a supplier's.
    if (!lieferant) {
        GroupBoxMarketing
            = ui::make<QGroupBox>(client, QStringLiteral("GroupBoxMarketing"), QStringLiteral("Marketing"));
        GroupBoxMarketing->setGeometry(8, 300, 504, 94);
        PartnerFormBeschriftung(GroupBoxMarketing, QStringLiteral("Geburtsdatum:"), { 10, 20, 110, 22 });
        DBEditGeburtstag = PartnerFormFeld(
            GroupBoxMarketing, QStringLiteral("DBEditGeburtstag"), ds, "BIRTHDAY", { 120, 20, 100, 22 });
        DBCheckBoxNewsletter = PartnerFormHaken(GroupBoxMarketing, QStringLiteral("DBCheckBoxNewsletter"),
            QStringLiteral("Diese Person bei eMail-Newslettern einbeziehen"), ds, "ACTIVE_FOR_NEWSLETTERS",
            { 10, 44, 480, 22 });
        DBCheckBoxSerienbrief = PartnerFormHaken(GroupBoxMarketing, QStringLiteral("DBCheckBoxSerienbrief"),
            QStringLiteral("Diese Person bei Serienbrief-Erstellung einbeziehen"), ds, "ACTIVE_FOR_MAILMERGE",
            { 10, 66, 480, 22 });
    }

    PopupMenuAnrufen
        = new QMenu(lieferant ? QStringLiteral("&Lieferanten anrufen") : QStringLiteral("&Kunde anrufen..."), this);
    PopupMenuAnrufen->setObjectName(QStringLiteral("PopupMenuAnrufen"));
    MenuItemTelefon1 = PopupMenuAnrufen->addAction(QStringLiteral("Telefon 1: "));
    MenuItemTelefon2 = PopupMenuAnrufen->addAction(QStringLiteral("Telefon 2: "));
    MenuItemMobil = PopupMenuAnrufen->addAction(QStringLiteral("Mobiltelefon:"));
    MenuItemTelefon1->setObjectName(QStringLiteral("MenuItemTelefon1"));
    MenuItemTelefon2->setObjectName(QStringLiteral("MenuItemTelefon2"));
    MenuItemMobil->setObjectName(QStringLiteral("MenuItemMobil"));
    // The number is read from the field at the moment of the click; the menu text can't serve,
    // since it carries a label in front of the number.
    connect(MenuItemTelefon1, &QAction::triggered, this, [this] { TelefonnummerWaehlen(DBEditTelefon1->text()); });
    connect(MenuItemTelefon2, &QAction::triggered, this, [this] { TelefonnummerWaehlen(DBEditTelefon2->text()); });
    connect(MenuItemMobil, &QAction::triggered, this, [this] { TelefonnummerWaehlen(DBEditMobil->text()); });
    ButtonAnrufen = ui::make<ui::MenuButton>(footer(), QStringLiteral("ButtonAnrufen"), PopupMenuAnrufen);

    // ok_ and abbrechen_ are handed to the footer here; FormCloseQuery reads and resets them when
    // the window closes.
    std::tie(ActionOK, ActionAbbrechen) = PartnerFormFussAufbauen(*this, ButtonAnrufen, ok_, abbrechen_);

    // The call menu and the mail link depend on what the fields show, which changes by typing as
    // well as by the data source moving, changing a field or opening. Each of these therefore
    // triggers the same update.
    for (QLineEdit* e : { DBEditTelefon1, DBEditTelefon2, DBEditMobil, DBEditEmail })
        connect(e, &QLineEdit::textChanged, this, [this] { TelefonMenueAnpassen(); });
    connect(ds, &ui::DataSource::scrolled, this, [this] { TelefonMenueAnpassen(); });
    connect(ds, &ui::DataSource::fieldChanged, this, [this] { TelefonMenueAnpassen(); });
    connect(ds, &ui::DataSource::opened, this, [this] { TelefonMenueAnpassen(); });
}

TFormAnsprechpartner::~TFormAnsprechpartner()
{
    // The data source is a child object and is deleted by the QObject base, after the member that
    // owns the query is gone. Detaching it here keeps it from referring to a destroyed query.
    DataSourceKontakt->clearDataSet();
}

// The only place where the form chooses its table. loeschen works without a form and gets the same
// names as literals from the functions at the end.
QString TFormAnsprechpartner::tabelle() const
{
    return Lieferant ? QStringLiteral("BAS_SUPPLIER_CONTACTS") : QStringLiteral("BAS_CUSTOMERS_CONTACTS");
}

// Both ways of opening call this once the contact row is there, so the combo boxes have their
// entries before the window appears.
void TFormAnsprechpartner::listenOeffnen()
{
    PartnerFormAuswahlFuellen(DBComboBoxAnrede, *IBOQuerySUP_ADDRESSES);
    PartnerFormAuswahlFuellen(DBComboBoxTitel, *IBOQuerySUP_TITLES);
}

// Takes the id of the partner, not of a contact: it goes into the column that ties the new row to
// its customer or supplier.
void TFormAnsprechpartner::NeuOeffnen(int partnerId)
{
    fb::Query& q = *IBOQueryKontakt;
    // The select only supplies the columns of the table; the row being edited is the one that
    // append() adds.
    q.setSql(QStringLiteral("select * from ") + tabelle() + QStringLiteral(" where ID=-1000"));
    q.open();
    q.append();
    listenOeffnen();
    // the fixed value 1000, not this installation's location
    q.fieldByName(QStringLiteral("LOCATION")).setInteger(1000);
    q.fieldByName(Lieferant ? QStringLiteral("SUPPLIERID") : QStringLiteral("CUSTID")).setInteger(partnerId);
    q.fieldByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
    q.fieldByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
    TelefonMenueAnpassen();
}

void TFormAnsprechpartner::Oeffnen(int kontaktId)
{
    fb::Query& q = *IBOQueryKontakt;
    // A table name can't be a bound parameter and is joined in as text from two fixed literals;
    // the id is bound.
    q.setSql(QStringLiteral("select * from ") + tabelle() + QStringLiteral(" where ID=:ID"));
    q.paramByName(QStringLiteral("ID")).setInteger(kontaktId);
    q.open();
    listenOeffnen();
    TelefonMenueAnpassen();
}

void TFormAnsprechpartner::TelefonMenueAnpassen()
{
    // If the global object or its parameters are not there, telephony counts as switched off and
    // the call menu stays hidden.
    const bool tapi = Global && Global->Anwendungsparameter && Global->Anwendungsparameter->Tapi();
    struct Eintrag
    {
        QAction* a;
        QLineEdit* e;
        const char* text;
    } eintraege[] = { { MenuItemTelefon1, DBEditTelefon1, "...Telefon 1: " },
        { MenuItemTelefon2, DBEditTelefon2, "...Telefon 2: " }, { MenuItemMobil, DBEditMobil, "...Mobiltelefon: " } };
    // Becomes true as soon as one of the three fields holds a number. Fields that are empty or
    // hold only blanks hide their menu entry; "0123 456" in the first field gives "...Telefon 1:
    // 0123 456".
    bool einer = false;
    for (const Eintrag& e : eintraege) {
        const QString nummer = e.e->text().trimmed();
        e.a->setVisible(!nummer.isEmpty());
        if (!nummer.isEmpty()) {
            e.a->setText(QString::fromUtf8(e.text) + nummer);
            einer = true;
        }
    }
    // Visibility depends on the telephony setting, enabling on the numbers: with telephony on and
    // no number the entry is shown but greyed out.
    PopupMenuAnrufen->menuAction()->setVisible(tapi);
    PopupMenuAnrufen->menuAction()->setEnabled(einer);
    // Must follow the two calls above, so that the button takes over the new state of the menu
    // action.
    ButtonAnrufen->sync();
    LabelEmailSenden->setEnabled(!DBEditEmail->text().trimmed().isEmpty());
}

void TFormAnsprechpartner::EmailSendenClick()
{
    if (!DBEditEmail->text().trimmed().isEmpty())
        EmailAnAdresseSenden(DBEditEmail->text().trimmed());
}

bool TFormAnsprechpartner::CheckRecord()
{
    // The check below reads the record and not the edit field, so the typed surname has to be
    // written there first; otherwise the old value would be tested.
    if (auto* link = ui::FieldLink::of(DBEditNachname))
        link->write();
    // Only the surname is mandatory here, and one made of blanks counts as missing. The focus then
    // goes to that field and the false result stops speichern.
    if (IBOQueryKontakt->fieldByName(QStringLiteral("CONTNAME1")).asString().trimmed().isEmpty()) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Daten..."),
            QStringLiteral("Sie müssen den Nachnamen des Ansprechpartners eingeben!"), ui::buttons(ui::Ok) });
        DBEditNachname->setFocus();
        return false;
    }
    return true;
}

// True while the row is being changed or inserted. In other states there is nothing to post or to
// cancel, and speichern and verwerfen skip that step.
bool TFormAnsprechpartner::bearbeitet() const
{
    return IBOQueryKontakt->state() == fb::DataSetState::Edit || IBOQueryKontakt->state() == fb::DataSetState::Insert;
}

bool TFormAnsprechpartner::speichern()
{
    if (bearbeitet()) {
        // The check comes first, so a row without a surname is never handed to ZeileSpeichern. If
        // either step fails, Ergebnis keeps its earlier value.
        if (!CheckRecord() || !ZeileSpeichern(*IBOQueryKontakt))
            return false;
    }
    // Read after saving, when the row is complete. An unchanged contact closed with OK also
    // returns its id, without a write.
    Ergebnis = IBOQueryKontakt->fieldByName(QStringLiteral("ID")).asInteger();
    return true;
}

void TFormAnsprechpartner::verwerfen()
{
    if (bearbeitet())
        IBOQueryKontakt->cancel();
    // -1000 tells the caller of Neu or Bearbeiten that nothing was taken over. It is also returned
    // when an existing contact was opened and left unchanged.
    Ergebnis = -1000;
}

void TFormAnsprechpartner::FormCloseQuery(int result, bool& canClose)
{
    (void)result;
    // The flag is copied and both are cleared before anything can refuse the close. If OK fails on
    // a missing surname, a later close by the window frame would otherwise still count as OK.
    const bool ok = ok_;
    ok_ = abbrechen_ = false;
    // Has to come before the decision: text still waiting in a field must reach the record, or
    // bearbeitet() could miss the change and speichern would skip it.
    PartnerFormEingabenSchreiben(this);
    SchliessenEntscheiden(
        *this, ok, canClose, [this](bool) { return speichern(); }, [this] { verwerfen(); });
}

namespace {

// The meaning of id depends on neu: the partner's id for a new contact, the contact's own id
// otherwise. Mixing them up would open or link the wrong row.
int zeigen(bool lieferant, fb::Transaction& t, int id, bool neu)
{
    TFormAnsprechpartner form(lieferant, t);
    if (neu)
        form.NeuOeffnen(id);
    else
        form.Oeffnen(id);
    ui::execModal(form);
    // Ergebnis was set while the window closed and is copied out before the form is destroyed.
    return form.Ergebnis;
}

bool loeschen(const QString& tabelle, int kontaktId, fb::Transaction& t)
{
    // Any answer other than Yes ends here with false, before a statement is created.
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?"), ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return false;
    fb::Statement d(DataModuleMain->IB_ConnectionMain, &t);
    // The table name comes from the fixed literals of the two Loeschen functions and must stay
    // that way, since it is joined into the SQL; the id is bound.
    d.setSql(QStringLiteral("delete from ") + tabelle + QStringLiteral(" where ID = :ID"));
    d.paramByName(QStringLiteral("ID")).setInteger(kontaktId);
    d.execute();
    // True means that the user agreed and the statement ran; the number of deleted rows is not
    // looked at.
    return true;
}

} // namespace

namespace uFormKundenAnsprechpartner {
// Returns the id of the new contact, or -1000 when the entry was discarded.
int Neu(int kundeId, fb::Transaction& transaktion)
{
    return zeigen(false, transaktion, kundeId, true);
}
int Bearbeiten(int kontaktId, fb::Transaction& transaktion)
{
    return zeigen(false, transaktion, kontaktId, false);
}
bool Loeschen(int kontaktId, fb::Transaction& transaktion)
{
    return loeschen(QStringLiteral("BAS_CUSTOMERS_CONTACTS"), kontaktId, transaktion);
}
} // namespace uFormKundenAnsprechpartner

namespace uFormLieferantenAnsprechpartner {
int Neu(int lieferantId, fb::Transaction& transaktion)
{
    return zeigen(true, transaktion, lieferantId, true);
}
int Bearbeiten(int kontaktId, fb::Transaction& transaktion)
{
    return zeigen(true, transaktion, kontaktId, false);
}
bool Loeschen(int kontaktId, fb::Transaction& transaktion)
{
    return loeschen(QStringLiteral("BAS_SUPPLIER_CONTACTS"), kontaktId, transaktion);
}
} // namespace uFormLieferantenAnsprechpartner
