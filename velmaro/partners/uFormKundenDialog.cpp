/*
 * Edits one customer with his contacts, bank accounts, extra addresses and conditions in a single
 * transaction. Constant tables describe most widgets; Baumeister turns them into bound widgets and
 * stores these in the dialog's members. Oeffnen or NeuOeffnen must load the row before FormShow
 * reads it. Changes of the main address run through field handlers, which carry them into matching
 * delivery and invoice addresses and queue a post. Saving goes through CheckRecord and
 * ZeileSpeichern; speichernUndWeiter stops at the post, whereas KundenSpeichern and closing go on
 * to commitEigeneGemeldet.
 */
#include "velmaro/partners/uFormKundenDialog.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/core/WidgetMember.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/MenuButton.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFormMeldungsFrage.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#include "velmaro/partners/uFormAnsprechpartner.h"
#include "velmaro/partners/uFormKunden.h"
#include "velmaro/partners/uFormOrtPLZSuche.h"
#include "velmaro/partners/uFormStammdatenLieferbedingungen.h"
#include "velmaro/partners/uFormStammdatenTabellen.h"
#include "velmaro/partners/uFormStammdatenZahlungsarten.h"
#include "velmaro/partners/uKontaktWege.h"
#include "velmaro/partners/uPartnerDienste.h"
#include "velmaro/partners/uPartnerFormHilfen.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>

#include <array>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

// the main address columns that are posted at once, and their delivery/invoice twins
const char* const kHaupt[12] = { "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY",
    "PHONE1", "FAX", "EMAIL" };
// Paired with kHaupt by index, so both arrays must keep the same order. The names differ in one
// place, PHONE1 against PHONE; with the prefix DEL or INV the entry becomes DELPHONE or INVPHONE.
const char* const kZusatz[12] = { "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY",
    "PHONE", "FAX", "EMAIL" };

// The values are compared with the active page index, so the constructor has to create the pages
// in exactly this order.
enum Seite { kAdresse, kAnsprechpartner, kLieferRechnung, kKonditionen, kStatistik, kIndividuell, kDokumente };

const QString kKundennummerHilfe = QStringLiteral(
    "Geben Sie hier eine eindeutige Kundennummer ein.||Um den Kunden speichern zu können, muss dieses|Feld "
    "ausgefüllt sein. Die Kundennummer muss |eindeutig sein, d.h. sie darf nicht bereits für einen|anderen Kunden "
    "vergeben sein. |Die Kundennummer muss größer als 0 sein.");
// The bounds named in the text are the ones CheckRecord enforces, with 0 and 100 both allowed.
const QString kRabattHilfe = QStringLiteral("Geben Sie hier einen Prozentsatz für|einen generellen Kundenrabatt "
                                            "ein.||Der Rabatt darf weder kleiner als 0% |noch größer als 100% sein.");

// Prepares a query in the dialog's transaction without opening it, so that it sees contacts and
// accounts that are not committed yet.
std::unique_ptr<fb::Query> leseAbfrage(fb::Transaction& t, const QString& sql)
{
    auto q = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &t);
    q->setSql(sql);
    return q;
}

// Stores the value of schluessel in the column and shows felder. The box may be bound before its
// list is open; nachOeffnen lets the links show their values again once the lists are read.
ui::LookupCombo* lookup(QWidget* parent, const QString& name, ui::DataSource* ds, const char* spalte,
    ui::DataSource* liste, const QString& schluessel, const QStringList& felder, QRect g)
{
    auto* c = ui::make<ui::LookupCombo>(parent, name);
    c->setGeometry(g);
    c->setLookup(liste, schluessel, felder);
    ui::bind(c, ds, QString::fromLatin1(spalte));
    return c;
}

// the lists the lookup boxes offer
enum Liste { kLaender, kPreislisten, kZahlungen, kLieferungen, kBankverbindungen, kKategorien, kListen };
// Says which column of a list is stored in the customer row and which are displayed.
struct Listenspalten
{
    const char* schluessel;
    // A list with one shown column leaves the second entry null, and Baumeister::widget skips it.
    const char* felder[2]; // the shown columns
};
// Indexed by Liste, so the rows must follow the order of that enum: countries store CODE, the five
// others their ID.
constexpr Listenspalten kListenspalten[kListen] = {
    { "CODE", { "CODE", "COUNTRY" } },
    { "ID", { "RATELIST" } },
    { "ID", { "LABEL" } },
    { "ID", { "LABEL" } },
    { "ID", { "LABEL" } },
    { "ID", { "LABEL" } },
};

// the member of the dialog that keeps a widget of a table
using Ziel = ui::WidgetMember<TFormKunden, QLabel, QLineEdit, QComboBox, QCheckBox, ui::LookupCombo, QPushButton,
    ui::DbNumberEdit>;

// Decides in Baumeister::widget which control is made and which entries of a Feld are read.
enum class Art { Beschriftung, Umbruch, Feld, Auswahl, Haken, Nachschlag, Knopf, Betrag };

// One widget of a page or a group, in the order the focus moves: where it lies, its object
// name, its caption or text, the column it edits and the member that keeps it.
struct Feld
{
    Art art;
    QRect g;
    const char* name = nullptr;
    const char* text = nullptr;
    // Null for captions and buttons, and for a check box whose state is not stored directly in a
    // column.
    const char* spalte = nullptr;
    // Stays empty for widgets that no other code of the dialog has to reach, such as fixed
    // captions.
    Ziel ziel = {};
    // Read for Art::Nachschlag alone; the default has no meaning for the other kinds.
    Liste liste = kLaender;
};
// These small factories exist for the typed member pointer: a table row that names a member of
// another widget type does not compile, although Feld itself accepts several types.
constexpr Feld beschriftung(QRect g, const char* text, QLabel* TFormKunden::*ziel = nullptr)
{
    return { Art::Beschriftung, g, nullptr, text, nullptr, ziel };
}
// a caption that wraps its words
constexpr Feld hinweis(QRect g, const char* text, QLabel* TFormKunden::*ziel)
{
    return { Art::Umbruch, g, nullptr, text, nullptr, ziel };
}
constexpr Feld feld(QRect g, const char* name, const char* spalte, QLineEdit* TFormKunden::*ziel)
{
    return { Art::Feld, g, name, nullptr, spalte, ziel };
}
constexpr Feld auswahl(QRect g, const char* name, const char* spalte, QComboBox* TFormKunden::*ziel)
{
    return { Art::Auswahl, g, name, nullptr, spalte, ziel };
}
// a check box storing 1/0 in spalte; without spalte a plain one
constexpr Feld haken(QRect g, const char* name, const char* text, const char* spalte, QCheckBox* TFormKunden::*ziel)
{
    return { Art::Haken, g, name, text, spalte, ziel };
}
// The one factory that fills liste, which later picks both the data source and the key and display
// columns.
constexpr Feld nachschlag(
    QRect g, const char* name, const char* spalte, Liste liste, ui::LookupCombo* TFormKunden::*ziel)
{
    return { Art::Nachschlag, g, name, nullptr, spalte, ziel, liste };
}
constexpr Feld knopf(QRect g, const char* name, const char* text, QPushButton* TFormKunden::*ziel)
{
    return { Art::Knopf, g, name, text, nullptr, ziel };
}
// an amount with two decimals
constexpr Feld betrag(QRect g, const char* name, const char* spalte, ui::DbNumberEdit* TFormKunden::*ziel)
{
    return { Art::Betrag, g, name, nullptr, spalte, ziel };
}

// a group box with its widgets
struct Gruppe
{
    const char* name;
    const char* titel;
    QRect g;
    // A view that owns nothing, so it has to point at a table that lives as long as the program,
    // as the constants below do.
    std::span<const Feld> felder;
    // Null when the dialog does not need the box afterwards, as for the marketing group.
    QGroupBox* TFormKunden::*ziel = nullptr;
};

using K = TFormKunden;

// ---- Adresse
constexpr Feld kAdresseKopf[] = {
    beschriftung({ 10, 8, 100, 22 }, "Kundennummer:"),
    feld({ 112, 8, 100, 22 }, "DBEditKundennummer", "CUSTNO", &K::DBEditKundennummer),
};
// the rows of the group are the widgets of one top edge
constexpr Feld kAnschrift[] = {
    beschriftung({ 8, 20, 100, 22 }, "Anrede:", &K::LabelAnrede),
    auswahl({ 108, 20, 110, 22 }, "DBComboBoxAnrede", "ADDRESS", &K::DBComboBoxAnrede),
    beschriftung({ 224, 20, 40, 22 }, "Titel:", &K::LabelTitel),
    auswahl({ 262, 20, 96, 22 }, "DBComboBoxTitel", "TITLE", &K::DBComboBoxTitel),
    beschriftung({ 8, 46, 100, 22 }, "Vorname:", &K::LabelName2),
    feld({ 108, 46, 250, 22 }, "DBEditName2", "NAME2", &K::DBEditName2),
    beschriftung({ 8, 72, 100, 22 }, "Firmenname:", &K::LabelName1),
    feld({ 108, 72, 250, 22 }, "DBEditName1", "NAME1", &K::DBEditName1),
    beschriftung({ 8, 98, 100, 22 }, "Namenszusatz:", &K::LabelName3),
    feld({ 108, 98, 250, 22 }, "DBEditName3", "NAME3", &K::DBEditName3),
    beschriftung({ 8, 124, 100, 22 }, "Straße:"),
    feld({ 108, 124, 250, 22 }, "DBEditStrasse", "STREET", &K::DBEditStrasse),
    beschriftung({ 8, 150, 100, 22 }, "Land:"),
    nachschlag({ 108, 150, 250, 22 }, "DBLookupLand", "COUNTRY", kLaender, &K::DBLookupLand),
    beschriftung({ 8, 176, 100, 22 }, "PLZ / Ort:"),
    feld({ 108, 176, 70, 22 }, "DBEditPlz", "ZIPCODE", &K::DBEditPlz),
    feld({ 182, 176, 176, 22 }, "DBEditOrt", "CITY", &K::DBEditOrt),
};
// The login line is usable only while the first box is checked; verbinden follows the toggling and
// FormShow sets the state at the start.
constexpr Feld kWebshop[] = {
    haken({ 8, 20, 300, 22 }, "DBCheckBoxWebshop", "Zugang Webshop aktiv", "WEBSHOP", &K::DBCheckBoxWebshop),
    beschriftung({ 8, 46, 160, 22 }, "Login:", &K::LabelLogin),
    feld({ 170, 46, 188, 22 }, "DBEditLogin", "WS_LOGIN", &K::DBEditLogin),
    beschriftung({ 8, 72, 160, 22 }, "Kundennummer im Webshop:"),
    feld({ 170, 72, 188, 22 }, "DBEditWebshopNummer", "WS_CUSTNO", &K::DBEditWebshopNummer),
};
constexpr Feld kMarketing[] = {
    beschriftung({ 8, 20, 120, 22 }, "Geburtsdatum:"),
    feld({ 130, 20, 100, 22 }, "DBEditGeburtstag", "BIRTHDAY", &K::DBEditGeburtstag),
    haken({ 8, 46, 300, 22 }, "DBCheckBoxNewsletter", "eMail-Newslettern", "ACTIVE_FOR_NEWSLETTERS",
        &K::DBCheckBoxNewsletter),
    haken({ 8, 70, 300, 22 }, "DBCheckBoxSerienbrief", "Serienbriefen", "ACTIVE_FOR_MAILMERGE",
        &K::DBCheckBoxSerienbrief),
};
// The web-shop group sits directly below the notes. FormShow hides it without web-shop maintenance
// and gives its room to the notes.
constexpr Gruppe kAdresseUnten[] = {
    { "GroupBoxWebshop", "Zugang Webshop", { 6, 334, 366, 104 }, kWebshop, &K::GroupBoxWebshop },
    { "GroupBoxMarketing", "Marketing", { 378, 274, 424, 104 }, kMarketing },
};

// ---- Konditionen
constexpr Feld kPreisliste[] = {
    beschriftung({ 10, 8, 318, 22 }, "Für diesen Kunden gelten die Preise aus Preisliste:", &K::LabelPreisliste),
    nachschlag({ 330, 8, 270, 22 }, "DBLookupPreisliste", "RATELISTID", kPreislisten, &K::DBLookupPreisliste),
    knopf({ 608, 7, 180, 24 }, "ButtonNeuePreisliste", "Neue Preisliste...", &K::ButtonNeuePreisliste),
};
// The number field turns read-only and the hint appears when option 565 fills DEBITORNO from the
// customer number; FormShow switches both.
constexpr Feld kFibu[] = {
    beschriftung({ 8, 22, 90, 22 }, "Debitoren-Nr.:"),
    feld({ 100, 22, 80, 22 }, "DBEditDebitorNr", "DEBITORNO", &K::DBEditDebitorNr),
    hinweis(
        { 186, 16, 234, 34 }, "(wird lt. Mandanten-Einstellungen mit Kundennummer gefüllt)", &K::LabelDebitorHinweis),
};
constexpr Feld kBedingungen[] = {
    beschriftung({ 8, 22, 290, 22 }, "Standard-Zahlungskondition dieses Kunden:"),
    nachschlag(
        { 300, 22, 300, 22 }, "DBLookupZahlungskondition", "PAYCONDITIONS", kZahlungen, &K::DBLookupZahlungskondition),
    knopf({ 608, 21, 180, 24 }, "ButtonNeueZahlungskondition", "Neue Zahlungskondition...",
        &K::ButtonNeueZahlungskondition),
    beschriftung({ 8, 50, 290, 22 }, "Standard-Lieferkondition dieses Kunden:"),
    nachschlag(
        { 300, 50, 300, 22 }, "DBLookupLieferkondition", "DELCONDITIONS", kLieferungen, &K::DBLookupLieferkondition),
    knopf({ 608, 49, 180, 24 }, "ButtonNeueLieferbedingung", "Neue Lieferbedingung...", &K::ButtonNeueLieferbedingung),
    beschriftung({ 8, 78, 290, 22 }, "Standard-Bankverbindung dieses Kunden:"),
    nachschlag(
        { 300, 78, 300, 22 }, "DBLookupBankverbindung", "BANKACCOUNT", kBankverbindungen, &K::DBLookupBankverbindung),
    knopf({ 608, 77, 180, 24 }, "ButtonBankverbindungen", "Bankverbindungen...", &K::ButtonBankverbindungen),
};
constexpr Feld kAusland[] = {
    beschriftung({ 8, 22, 180, 22 }, "Umsatzsteuer-Identnummer:"),
    feld({ 190, 22, 180, 22 }, "DBEditUstId", "VATID", &K::DBEditUstId),
    knopf({ 376, 21, 80, 24 }, "ButtonUstIdPruefen", "Prüfen", &K::ButtonUstIdPruefen),
    haken({ 8, 50, 400, 22 }, "DBCheckBoxNetto", "Dieser Kunde bekommt eine Netto-Rechnung", "VATFREE",
        &K::DBCheckBoxNetto),
};
// The box has no column because its state is derived from LIMIT: 0 or more means checked, NULL or
// a negative amount unchecked. A click handler in verbinden writes the change back.
constexpr Feld kLimit[] = {
    haken({ 8, 22, 220, 22 }, "CheckBoxLimit", "Limit offener Rechnungsbetrag", nullptr, &K::CheckBoxLimit),
    betrag({ 230, 22, 120, 22 }, "DBEditLimit", "LIMIT", &K::DBEditLimit),
};
// the groups below the discount
constexpr Gruppe kKonditionenGruppen[] = {
    { "GroupBoxFibu", "Einstellungen Finanzbuchhaltung", { 378, 38, 424, 56 }, kFibu },
    { "GroupBoxKonditionen", "Liefer- und Zahlungskonditionen / Bankverbindung", { 6, 98, 796, 112 }, kBedingungen },
    { "GroupBoxAusland", "Ausländische Kunden", { 6, 214, 796, 80 }, kAusland },
    { "GroupBoxLimit", "Kundenlimit", { 6, 298, 796, 56 }, kLimit },
};

// ---- Statistik
constexpr Feld kKategorie[] = {
    beschriftung({ 10, 8, 220, 22 }, "Dieser Kunde gehört zur Kategorie:"),
    nachschlag({ 232, 8, 250, 22 }, "DBLookupKategorie", "CUSTCATEGORY", kKategorien, &K::DBLookupKategorie),
    knopf({ 488, 7, 150, 24 }, "ButtonNeueKategorie", "Neue Kategorie...", &K::ButtonNeueKategorie),
};

// ---- Liefer-/Rechnungsadresse: a caption and its fields a row, the names after "Liefer" or
// "Rechnung", the columns after DEL or INV
using Z = TFormKunden::TZusatzAnschrift;
// One input of an extra address. The variant holds a pointer to a member of the address struct,
// and the type of that member decides which control is made.
struct ZusatzFeld
{
    const char* name;
    const char* spalte;
    std::variant<QLineEdit * Z::*, QComboBox * Z::*, ui::LookupCombo * Z::*> ziel;
};
// Describes one line for both extra addresses; the prefixes for object name and column are added
// while building.
struct ZusatzZeile
{
    const char* beschriftung;
    // An unused second entry has a null name, which zusatzAnschriftAufbauen takes as the end of
    // the row.
    ZusatzFeld felder[2]; // two: postcode and town share a row
};
constexpr ZusatzZeile kZusatzZeilen[] = {
    { "Anrede:", { { "Anrede", "ADDRESS", &Z::Anrede } } },
    { "Titel:", { { "Titel", "TITLE", &Z::Titel } } },
    { "Nachname/Firma:", { { "Name1", "NAME1", &Z::Name1 } } },
    { "Vorname:", { { "Name2", "NAME2", &Z::Name2 } } },
    { "Namenszusatz:", { { "Name3", "NAME3", &Z::Name3 } } },
    { "Straße:", { { "Strasse", "STREET", &Z::Strasse } } },
    { "Land:", { { "Land", "COUNTRY", &Z::Land } } },
    { "PLZ / Ort:", { { "Plz", "ZIPCODE", &Z::Plz }, { "Ort", "CITY", &Z::Ort } } },
    { "Telefon:", { { "Telefon", "PHONE", &Z::Telefon } } },
    { "Fax:", { { "Fax", "FAX", &Z::Fax } } },
    { "E-Mail:", { { "Email", "EMAIL", &Z::Email } } },
};
// the width of the postcode and the gap to the town
constexpr int kPlzBreite = 66, kOrtAbstand = 70;

// Makes the widgets of the tables, binds them to the customer row and keeps them in the
// dialog's members.
class Baumeister
{
public:
    // Keeps a reference to the dialog and copies the array of list sources; it is used only while
    // the constructor runs.
    Baumeister(TFormKunden& form, ui::DataSource* ds, const std::array<ui::DataSource*, kListen>& listen)
        : form_(form)
        , ds_(ds)
        , listen_(listen)
    {
    }

    // the widgets of felder under eltern, in their order
    std::vector<QWidget*> anlegen(QWidget* eltern, std::span<const Feld> felder) const
    {
        // The widgets are returned in table order because the constructor groups those of the
        // address into rows.
        std::vector<QWidget*> angelegt;
        for (const Feld& f : felder) {
            QWidget* w = widget(eltern, f);
            // Stores the widget in the member named by the table, so later code can use that
            // member once the table has been built.
            ui::keepWidget(form_, f.ziel, w);
            angelegt.push_back(w);
        }
        return angelegt;
    }

    // the group boxes of gruppen under eltern, each with its widgets
    void anlegen(QWidget* eltern, std::span<const Gruppe> gruppen) const
    {
        for (const Gruppe& g : gruppen)
            anlegen(gruppe(eltern, g), g.felder);
    }

    // Makes the empty box without looking at g.felder. The constructor calls it alone for the
    // address group, since it needs the list of widgets that the group version of anlegen does not
    // return.
    QGroupBox* gruppe(QWidget* eltern, const Gruppe& g) const
    {
        auto* box = ui::make<QGroupBox>(eltern, QLatin1String(g.name), QString::fromUtf8(g.titel));
        box->setGeometry(g.g);
        if (g.ziel)
            form_.*g.ziel = box;
        return box;
    }

private:
    QWidget* widget(QWidget* eltern, const Feld& f) const
    {
        // Captions have no name and inputs no text; Qt turns the null pointers into empty strings
        // here and in the next line.
        const QString name = QLatin1String(f.name);
        const QString text = QString::fromUtf8(f.text);
        switch (f.art) {
        case Art::Beschriftung:
        case Art::Umbruch: {
            QLabel* l = PartnerFormBeschriftung(eltern, text, f.g);
            if (f.art == Art::Umbruch)
                l->setWordWrap(true);
            return l;
        }
        case Art::Feld:
            return PartnerFormFeld(eltern, name, ds_, f.spalte, f.g);
        case Art::Auswahl:
            return PartnerFormAuswahl(eltern, name, ds_, f.spalte, f.g);
        case Art::Haken:
            if (f.spalte)
                return PartnerFormHaken(eltern, name, text, ds_, f.spalte, f.g);
            // A check box without a column leaves the switch and is made as a plain, unbound one
            // at the end.
            break;
        case Art::Nachschlag: {
            const Listenspalten& l = kListenspalten[f.liste];
            QStringList felder;
            // Leaves out the null second entry, so a price list shows RATELIST alone while a
            // country shows CODE and COUNTRY.
            for (const char* feld : l.felder)
                if (feld)
                    felder << QLatin1String(feld);
            return lookup(eltern, name, ds_, f.spalte, listen_[f.liste], QLatin1String(l.schluessel), felder, f.g);
        }
        case Art::Knopf: {
            auto* b = ui::make<QPushButton>(eltern, name, text);
            b->setGeometry(f.g);
            return b;
        }
        case Art::Betrag: {
            auto* e = ui::make<ui::DbNumberEdit>(eltern, name);
            e->setGeometry(f.g);
            e->setDecimals(2);
            ui::bind(e, ds_, QLatin1String(f.spalte));
            return e;
        }
        }
        auto* c = ui::make<QCheckBox>(eltern, name, text);
        c->setGeometry(f.g);
        return c;
    }

    TFormKunden& form_;
    ui::DataSource* ds_;
    // Indexed by Liste, like kListenspalten; a source at the wrong place would offer the wrong
    // list without any error at compile time.
    std::array<ui::DataSource*, kListen> listen_;
};

// Turns NULL into an empty string, so that an extra address with NULL in NAME3 still equals a main
// address with an empty NAME3.
QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

bool optionAn(int option)
{
    return DataModuleMain->HoleOptionsWert(option).trimmed() == QLatin1String("1");
}

} // namespace

// The order matters: transaction, queries, data sources, widgets, connections, each built on the
// step before. The dialog holds no customer until Oeffnen or NeuOeffnen is called.
TFormKunden::TFormKunden(fb::Transaction* transaktion, QWidget* parent)
    : TPartnerFormBasis(kKunde, parent)
{
    setObjectName(QStringLiteral("FormKunden"));
    setWindowTitle(QStringLiteral("Kunde bearbeiten"));
    IB_TransactionKunden = eigeneTransaktionAnlegen();
    // Settles which transaction the dialog works in. It has to come before the first query, as the
    // queries are created for the transaction returned below.
    transaktionFestlegen(IB_TransactionKunden.get(), transaktion);
    fb::Transaction& t = this->transaktion();

    IBOQueryBAS_CUSTOMERS = partnerAbfrage(QStringLiteral("ID=BAS_CUST_PRIMARYKEY"));
    // After a post the row is the new stored state, so the copy used to detect matching extra
    // addresses is taken again.
    IBOQueryBAS_CUSTOMERS->afterPost = [this](fb::Query&) { hauptanschriftMerken(); };
    // One handler for each of the twelve main columns. The lambda keeps a pointer to a string
    // literal, which stays valid after the loop.
    for (const char* spalte : kHaupt)
        IBOQueryBAS_CUSTOMERS->setFieldChange(QString::fromLatin1(spalte),
            [this, spalte](fb::Query&, fb::Field) { hauptanschriftGeaendert(QString::fromLatin1(spalte)); });
    // Runs the layout from the event loop, after the change of the customer kind is through,
    // because it hides and moves widgets and sets the focus. With this as context a pending call
    // is dropped when the dialog is destroyed.
    IBOQueryBAS_CUSTOMERS->setFieldChange(QStringLiteral("CUSTKIND"),
        [this](fb::Query&, fb::Field) { QTimer::singleShot(0, this, [this] { LayoutAnpassen(); }); });
    // Switching the access off also sets WS_SETINACTIV to 1. Switching it on again, or a NULL,
    // leaves that column as it is.
    IBOQueryBAS_CUSTOMERS->setFieldChange(QStringLiteral("WEBSHOP"), [](fb::Query& q, fb::Field f) {
        if (!f.isNull() && f.asInteger() == 0)
            q.fieldByName(QStringLiteral("WS_SETINACTIV")).setInteger(1);
    });
    // CUSTID is filled in by nachOeffnen, when the customer is known; until then the query stays
    // closed.
    IBOQueryBAS_CUSTOMERS_CONTACTS = leseAbfrage(
        t, QStringLiteral("select * from BAS_CUSTOMERS_CONTACTS where CUSTID=:CUSTID order by CONTNAME1, CONTNAME2"));
    IBOQueryBAS_CUSTOMERS_BANKACCOUNTS = leseAbfrage(
        t, QStringLiteral("select ID, LABEL from BAS_CUSTOMERS_BANKACCOUNTS where CUSTID=:CUSTID order by LABEL"));
    IBOQuerySUP_COUNTRIES
        = leseAbfrage(t, QStringLiteral("select ID, CODE, COUNTRY from SUP_COUNTRIES where ID >= 0 order by CODE"));
    IBOQuerySUP_CUSTCATEGORIES
        = leseAbfrage(t, QStringLiteral("select ID, LABEL from SUP_CUSTCATEGORIES where ID >= 0 order by LABEL"));
    IBOQuerySUP_PAYCONDITIONS = leseAbfrage(t, QStringLiteral("select ID, LABEL from SUP_PAYCONDITIONS"));
    IBOQuerySUP_DELCONDITIONS
        = leseAbfrage(t, QStringLiteral("select ID, LABEL from SUP_DELCONDITIONS order by LABEL"));
    IBOQuerySUP_RATELISTS = leseAbfrage(t, QStringLiteral("select ID, RATELIST from SUP_RATELISTS where ID >= 0"));
    IBOQuerySUP_ADDRESSES = leseAbfrage(t, QStringLiteral("select ID, LABEL from SUP_ADDRESSES order by LABEL"));
    IBOQuerySUP_TITLES = leseAbfrage(t, QStringLiteral("select ID, LABEL from SUP_TITLES order by LABEL"));

    // The data sources are Qt children of the dialog and refer to the queries, so the queries must
    // exist first.
    DataSourceBAS_CUSTOMERS = new ui::DataSource(*IBOQueryBAS_CUSTOMERS, this);
    DataSourceKontakte = new ui::DataSource(*IBOQueryBAS_CUSTOMERS_CONTACTS, this);
    DataSourceBankverbindungen = new ui::DataSource(*IBOQueryBAS_CUSTOMERS_BANKACCOUNTS, this);
    auto* dsLaender = new ui::DataSource(*IBOQuerySUP_COUNTRIES, this);
    auto* dsKategorien = new ui::DataSource(*IBOQuerySUP_CUSTCATEGORIES, this);
    auto* dsZahlung = new ui::DataSource(*IBOQuerySUP_PAYCONDITIONS, this);
    auto* dsLieferung = new ui::DataSource(*IBOQuerySUP_DELCONDITIONS, this);
    auto* dsPreislisten = new ui::DataSource(*IBOQuerySUP_RATELISTS, this);
    ui::DataSource* ds = DataSourceBAS_CUSTOMERS;
    // The sources stand in the order of Liste: countries, price lists, payment, delivery, bank
    // accounts, categories.
    const Baumeister bau(
        *this, ds, { dsLaender, dsPreislisten, dsZahlung, dsLieferung, DataSourceBankverbindungen, dsKategorien });

    QWidget* client = clientArea();
    client->setMinimumSize(820, 500);
    PageControlKunden = ui::make<ui::PageControl>(client, QStringLiteral("PageControlKunden"));
    PageControlKunden->setGeometry(4, 4, 812, 492);
    // The calls below must follow the enum Seite, since the page index is compared with its
    // values.
    auto seite = [this](const char* name, const char* titel) { return seiteAnlegen(PageControlKunden, name, titel); };

    // ---- Adresse
    QWidget* adresse = seite("TabSheetAdresse", "Adresse");
    bau.anlegen(adresse, kAdresseKopf);
    DBEditKundennummer->setToolTip(kKundennummerHilfe);
    RadioFirma = ui::make<QRadioButton>(adresse, QStringLiteral("RadioFirma"), QStringLiteral("Firma "));
    RadioFirma->setGeometry(230, 8, 80, 22);
    RadioPrivat = ui::make<QRadioButton>(adresse, QStringLiteral("RadioPrivat"), QStringLiteral("Privatkunde"));
    RadioPrivat->setGeometry(310, 8, 110, 22);
    auto* art = new QButtonGroup(adresse);
    // The button ids are the values stored in CUSTKIND; 1 is what LayoutAnpassen and FormShow read
    // as a private customer.
    art->addButton(RadioFirma, 0);
    art->addButton(RadioPrivat, 1);
    ui::bind(art, adresse, ds, QStringLiteral("CUSTKIND"));
    QGroupBox* anschrift = bau.gruppe(adresse, { "GroupBoxAnschrift", "Anschrift", { 6, 34, 366, 236 }, {} });
    // Collects neighbouring widgets with the same top edge into one row. The four widgets at 20
    // form the first row, the two at 46 the next; postcode and town share theirs with one caption.
    // This works because the table lists each row without a break, and LayoutAnpassen later moves
    // whole rows.
    for (QWidget* w : bau.anlegen(anschrift, kAnschrift)) {
        if (anschriftZeilen_.empty() || anschriftZeilen_.back().front()->y() != w->y())
            anschriftZeilen_.emplace_back();
        anschriftZeilen_.back().push_back(w);
    }
    kommunikationAufbauen(adresse, ds,
        { { 378, 34, 424, 236 }, 20, 130, 140, 276, 44, { 8, 202, 146, 22 }, { 156, 202, 260, 22 }, "CONTACTIDORD" });
    notizenAufbauen(adresse, ds, { 6, 274, 366, 56 }, { 8, 20, 350, 28 });
    bau.anlegen(adresse, kAdresseUnten);

    // ---- Ansprechpartner
    QWidget* kontakte = seite("TabSheetAnsprechpartner", "Ansprechpartner");
    kontaktSeiteAufbauen(kontakte, DataSourceKontakte, { 6, 6, 680, 440 }, 696);

    // ---- Liefer-/Rechnungsadresse
    QWidget* zusatz = seite("TabSheetLieferRechnung", "Liefer-/Rechnungsadresse");
    // Index 0 is the delivery address and 1 the invoice address, an assignment that the rest of
    // the dialog relies on.
    for (int i = 0; i < 2; ++i)
        zusatzAnschriftAufbauen(zusatz, i, dsLaender);

    // ---- Konditionen
    QWidget* kond = seite("TabSheetKonditionen", "Konditionen");
    bau.anlegen(kond, kPreisliste);
    rabattAufbauen(kond, ds, QStringLiteral("Kundenrabatt"), { 6, 38, 366, 56 }, kRabattHilfe);
    bau.anlegen(kond, kKonditionenGruppen);

    // ---- Statistik: orders and turnover by year below the category
    QWidget* statistik = seite("TabSheetStatistik", "Statistik");
    bau.anlegen(statistik, kKategorie);
    const char* const zeilenTitel[2] = { "Aufträge:", "Netto-Umsatz:" };
    const char* const spaltenTitel[3] = { "Vorjahr", "Lfd. Jahr", "Gesamt" };
    // The headings lie at 160, 310 and 460, with the same step as the values below, and both are
    // aligned to the right.
    for (int s = 0; s < 3; ++s)
        PartnerFormBeschriftung(statistik, QString::fromUtf8(spaltenTitel[s]), { 160 + s * 150, 50, 140, 22 })
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (int z = 0; z < 2; ++z) {
        PartnerFormBeschriftung(statistik, QString::fromUtf8(zeilenTitel[z]), { 10, 76 + z * 26, 140, 22 });
        for (int s = 0; s < 3; ++s) {
            // First index 0 for orders and 1 for turnover, second index 0 to 2 for last year, this
            // year and total; SeiteVorbereiten fills them by these indexes.
            LabelStatistik[z][s] = ui::make<QLabel>(statistik, QStringLiteral("LabelStatistik%1%2").arg(z).arg(s));
            LabelStatistik[z][s]->setGeometry(160 + s * 150, 76 + z * 26, 140, 22);
            LabelStatistik[z][s]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }

    // ---- Individuelle Felder
    QWidget* individuell = seite("TabSheetIndividuell", "Individuelle Felder");
    // The callback prepares whichever page is active at the time it is called, not a fixed one.
    individuelleSeiteAufbauen(individuell, ds, [this] { SeiteVorbereiten(PageControlKunden->activePageIndex()); });

    // ---- Dokumente
    QWidget* dokumente = seite("TabSheetDokumente", "Dokumente");
    dokumenteSeiteAufbauen(dokumente, 730);

    // ---- footer
    funktionenAufbauen(*IBOQueryBAS_CUSTOMERS, *DataSourceBAS_CUSTOMERS, [this] { return speichernUndWeiter(); });

    // Comes last because it connects signals of widgets from all the pages, whose members are
    // unset before.
    verbinden();
}

// Builds one extra address from kZusatzZeilen and adds the mail link and the contact box. The same
// table serves both groups; i picks the prefixes, the caption texts and the horizontal position.
void TFormKunden::zusatzAnschriftAufbauen(QWidget* seite, int i, ui::DataSource* laender)
{
    TZusatzAnschrift& z = ZusatzAnschrift[i];
    ui::DataSource* ds = DataSourceBAS_CUSTOMERS;
    // Column prefix here, object name prefix in the next line: the postcode of the delivery
    // address becomes DELZIPCODE and LieferPlz.
    const QString p = i == 0 ? QStringLiteral("DEL") : QStringLiteral("INV");
    const QString n = i == 0 ? QStringLiteral("Liefer") : QStringLiteral("Rechnung");
    z.Gruppe = ui::make<QGroupBox>(seite, QStringLiteral("GroupBox") + n + QStringLiteral("adresse"),
        i == 0 ? QStringLiteral("Lieferadresse") : QStringLiteral("Rechnungsadresse"));
    // The groups start at 6 and 408 and are 394 wide, which leaves 8 between them.
    z.Gruppe->setGeometry(6 + i * 402, 6, 394, 440);
    QWidget* g = z.Gruppe;
    // Eleven rows of 26 bring the mail link to 306, the contact caption to 332 and the contact box
    // to 356, inside the height of 440. A further table row moves them down by itself.
    int zy = 20;
    for (const ZusatzZeile& zeile : kZusatzZeilen) {
        PartnerFormBeschriftung(g, QString::fromUtf8(zeile.beschriftung), { 8, zy, 110, 22 });
        QRect r { 118, zy, 268, 22 };
        // Only a row with two inputs shortens its first one; a single input takes the full 268.
        if (zeile.felder[1].name)
            r.setWidth(kPlzBreite);
        for (const ZusatzFeld& f : zeile.felder) {
            if (!f.name)
                break;
            const QString name = n + QLatin1String(f.name);
            // Kept in a variable because constData points into it and has to stay valid until the
            // control below is made and bound.
            const QByteArray spalte = (p + QLatin1String(f.spalte)).toLatin1();
            // The type of the member decides the control: a line edit, a choice box or a country
            // lookup. The pointer is stored straight in the address struct.
            std::visit(
                [&](auto ziel) {
                    using W = std::remove_reference_t<decltype(z.*ziel)>;
                    // The expression z.*ziel has a reference type, so the reference had to be
                    // removed before this comparison could match.
                    if constexpr (std::is_same_v<W, QLineEdit*>)
                        z.*ziel = PartnerFormFeld(g, name, ds, spalte.constData(), r);
                    else if constexpr (std::is_same_v<W, QComboBox*>)
                        z.*ziel = PartnerFormAuswahl(g, name, ds, spalte.constData(), r);
                    else
                        z.*ziel = lookup(g, name, ds, spalte.constData(), laender, QStringLiteral("CODE"),
                            { QStringLiteral("CODE"), QStringLiteral("COUNTRY") }, r);
                },
                f.ziel);
            // Places the town beside the postcode: it starts at 118 + 70 = 188 and is 198 wide, so
            // it ends at 386 like the full-width rows.
            r = { r.x() + kOrtAbstand, zy, 268 - kOrtAbstand, 22 };
        }
        zy += 26;
    }
    // The lambda below captures this widget pointer by value and so reads the box's text at the
    // time of the click.
    QLineEdit* email = z.Email;
    z.EmailSenden = PartnerFormLink(
        g, n + QStringLiteral("EmailSenden"), { 118, zy, 200, 18 }, [this, email] { EmailSenden(email); });
    zy += 26;
    auto* kl = PartnerFormBeschriftung(g,
        i == 0 ? QStringLiteral("Kontaktperson für Lieferscheine (Lieferschein z.Hd...):")
               : QStringLiteral("Kontaktperson für Rechnungen (Rechnung zu Hd...):"),
        { 8, zy, 348, 22 });
    kl->setWordWrap(true);
    zy += 24;
    // The chosen contact is stored for this kind of document alone, in CONTACTIDDEL or
    // CONTACTIDINV; the main contact has its own column CONTACTIDORD.
    z.Kontakt = kontaktAuswahl(
        g, n + QStringLiteral("Kontakt"), ds, i == 0 ? "CONTACTIDDEL" : "CONTACTIDINV", { 8, zy, 348, 22 });
}

void TFormKunden::verbinden()
{
    // Hands over KundenSpeichern, which also runs the commit step, together with the index of the
    // documents page.
    seitenwechselVerbinden(PageControlKunden, kDokumente, [this] { return KundenSpeichern(); });
    // The numbers 0 to 3 passed here and in the next three connections are the cases of
    // lookupEditor.
    connect(ButtonNeuePreisliste, &QPushButton::clicked, this, [this] { lookupEditor(0); });
    connect(ButtonNeueZahlungskondition, &QPushButton::clicked, this, [this] { lookupEditor(1); });
    connect(ButtonNeueLieferbedingung, &QPushButton::clicked, this, [this] { lookupEditor(2); });
    connect(ButtonNeueKategorie, &QPushButton::clicked, this, [this] { lookupEditor(3); });
    connect(ButtonBankverbindungen, &QPushButton::clicked, this, [this] { BankverbindungenClick(); });
    connect(ButtonUstIdPruefen, &QPushButton::clicked, this, [this] { UstIdPruefenClick(); });
    // Uses clicked and not toggled: setChecked in FormShow does not emit clicked, so showing a
    // customer does not put his row into edit or change LIMIT.
    connect(CheckBoxLimit, &QCheckBox::clicked, this, [this](bool an) {
        DBEditLimit->setVisible(an);
        // Without an editable row the amount must not be touched; only the visibility has changed
        // by then.
        if (!DataSourceBAS_CUSTOMERS->ensureEditing())
            return;
        fb::Field f = IBOQueryBAS_CUSTOMERS->fieldByName(QStringLiteral("LIMIT"));
        // Checking the box proposes 10000 when LIMIT is NULL or negative and keeps an amount of 0
        // or more. Unchecking writes -1, so checking it again starts at 10000 and not at the
        // former amount.
        if (an && (f.isNull() || f.asDouble() < 0))
            f.setDouble(10000);
        else if (!an)
            f.setInteger(-1);
    });
    // Here toggled is right, because the login has to follow the box also when its bound column
    // changes it.
    connect(DBCheckBoxWebshop, &QCheckBox::toggled, this, [this](bool an) {
        LabelLogin->setEnabled(an);
        DBEditLogin->setEnabled(an);
    });
    connect(DBEditUstId, &QLineEdit::textChanged, this,
        [this](const QString& t) { ButtonUstIdPruefen->setEnabled(!t.trimmed().isEmpty()); });
    for (const TZusatzAnschrift& z : ZusatzAnschrift) {
        // Copies the label pointer out of the loop variable for the lambda. As the label is also
        // the context object, the connection ends with it.
        QLabel* link = z.EmailSenden;
        connect(z.Email, &QLineEdit::textChanged, link,
            [link](const QString& t) { link->setEnabled(!t.trimmed().isEmpty()); });
    }
    // Follows the text while it is typed, before it is written to the row; hauptanschriftGeaendert
    // repeats the step for changes made to the column itself.
    connect(
        DBEditName1, &QLineEdit::textChanged, this, [this](const QString& t) { namensAktionenAnpassen(!t.isEmpty()); });
    // Both signals are needed: opening the accounts and rereading them can each change whether
    // there is one to choose.
    connect(DataSourceBankverbindungen, &ui::DataSource::refreshed, this, [this] { enablingAnpassen(); });
    connect(DataSourceBankverbindungen, &ui::DataSource::opened, this, [this] { enablingAnpassen(); });
    // These seven inputs react when the focus leaves them; eventFilter tells them apart by
    // pointer.
    for (QLineEdit* e : { DBEditPlz, DBEditOrt, ZusatzAnschrift[0].Plz, ZusatzAnschrift[0].Ort, ZusatzAnschrift[1].Plz,
             ZusatzAnschrift[1].Ort, DBEditKundennummer })
        e->installEventFilter(this);
}

TFormKunden::~TFormKunden()
{
    // The data sources are children of the dialog and are deleted by the QObject destructor, after
    // the queries held in its members. This call comes first, while the queries still exist.
    datenquellenLeeren();
}

bool TFormKunden::debitorAusKundennummer() const
{
    return optionAn(565);
}

bool TFormKunden::bearbeitet() const
{
    return inBearbeitung(*IBOQueryBAS_CUSTOMERS);
}

// Sets the change stamp on the row and, under option 565, carries the customer number over into
// DEBITORNO.
void TFormKunden::vorSpeichern(fb::Query& q)
{
    AenderungsStempelSetzen(q);
    if (!debitorAusKundennummer())
        return;
    const QString nummer = q.fieldByName(QStringLiteral("CUSTNO")).asString();
    // Compares as text, the form in which DEBITORNO is stored, and writes only a real difference.
    if (q.fieldByName(QStringLiteral("DEBITORNO")).asString() != nummer)
        q.fieldByName(QStringLiteral("DEBITORNO")).setString(nummer);
}

// Takes a copy of the twelve main columns, against which hauptanschriftGeaendert tests the extra
// addresses. It has to be renewed whenever the row is loaded, posted or reread; an old copy would
// make matching addresses look different.
void TFormKunden::hauptanschriftMerken()
{
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    for (const char* s : kHaupt)
        hauptanschrift_[QString::fromLatin1(s)] = q.fieldByName(QString::fromLatin1(s)).value();
}

// Runs when a main column has changed: the field already holds the new value, while
// hauptanschrift_ still has the old one. An extra address is updated only if all twelve of its
// columns matched the old main address.
void TFormKunden::hauptanschriftGeaendert(const QString& spalte)
{
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    const QVariant neu = q.fieldByName(spalte).value();
    // The position in kHaupt leads to the matching name in kZusatz. The handlers are set for
    // columns of kHaupt alone, so the search ends below 12.
    int index = 0;
    while (index < 12 && spalte != QLatin1String(kHaupt[index]))
        ++index;
    // an address that still equals the stored main address follows it
    for (const QString& p : { QStringLiteral("DEL"), QStringLiteral("INV") }) {
        // Suppose STREET goes from A to B. If all DEL columns equal the old main address,
        // DELSTREET becomes B too; if INVCITY differs from the old CITY, the invoice address
        // counts as separate and keeps INVSTREET.
        bool gleich = true;
        for (int i = 0; i < 12 && gleich; ++i)
            gleich = text(q.fieldByName(p + QLatin1String(kZusatz[i])).value())
                == text(hauptanschrift_.value(QString::fromLatin1(kHaupt[i])));
        if (gleich)
            q.fieldByName(p + QLatin1String(kZusatz[index])).setValue(neu);
    }
    // Must come after the comparison and must not wait for the post. Otherwise a second change
    // would compare the extra address, already updated, with the old value and stop following.
    hauptanschrift_[spalte] = neu;
    if (spalte == QLatin1String("NAME1")) {
        const bool name = !text(neu).isEmpty();
        namensAktionenAnpassen(name);
    }
    // posted once the change has gone through the bound widgets
    if (!speichernAusstehend_) {
        // Several changes in a row, such as postcode and town, lead to one queued post.
        speichernAusstehend_ = true;
        QTimer::singleShot(0, this, [this] { nachAdressAenderungSpeichern(); });
    }
}

// Stores the row so that the new address is in the transaction, then goes on editing. Whoever
// saves or closes in the meantime resets speichernAusstehend_, and the queued call then does
// nothing.
void TFormKunden::nachAdressAenderungSpeichern()
{
    if (!speichernAusstehend_)
        return;
    speichernAusstehend_ = false;
    // The row may have been posted or cancelled since the call was queued.
    if (!bearbeitet())
        return;
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    if (q.fieldByName(QStringLiteral("NAME1")).asString().isEmpty())
        return; // an empty name waits for the save test
    // Returns to edit so that the user can go on typing; after a failed post the row is left as it
    // is.
    if (ZeileSpeichern(q))
        q.edit();
}

// Loads an existing customer. The copy of the main address is taken after the row is open and
// before anything can change it, or the first change would be compared with nothing.
void TFormKunden::Oeffnen(int id)
{
    ui::WaitCursor sanduhr;
    zeileOeffnenUndSperren(
        *IBOQueryBAS_CUSTOMERS, QStringLiteral("BAS_CUSTOMERS"), id, "Der Kunde ist nicht vorhanden.");
    hauptanschriftMerken();
    // 1 stands for an existing customer and 0 for a new one. CheckRecord tests the number of a new
    // one for duplicates in any case, that of an existing one only if it was changed.
    Bearbeitungsmodus = 1;
    nachOeffnen();
}

// Takes up to ten values in the order of spalten, the first being the kind of customer. The text
// "keins" marks a value that is not given; an empty string counts as given and is written over the
// default.
void TFormKunden::NeuOeffnen(const QStringList& vorgaben)
{
    ui::WaitCursor sanduhr;
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    leereZeileOeffnen(q, QStringLiteral("BAS_CUSTOMERS"));
    // A copy left from another customer would make the empty extra addresses of the new row look
    // different from the main address.
    hauptanschrift_.clear();
    q.append();
    static const char* const spalten[10]
        = { "CUSTKIND", "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY" };
    TParameterListe gegeben;
    // Starts at 1 because the kind is a word and not a column value; it is translated further
    // down. A shorter list leaves the remaining columns at their defaults.
    for (int i = 1; i < 10 && i < vorgaben.size(); ++i)
        if (vorgaben[i] != QLatin1String("keins"))
            gegeben.emplace_back(QString::fromLatin1(spalten[i]), vorgaben[i]);
    for (const auto& [spalte, wert] : uFormKunden::NeuerKundeStartwerte(gegeben))
        q.fieldByName(spalte).setValue(wert);
    // A missing kind, "keins" and "Firma" give 0, any other word gives 1 for a private customer.
    const QString art = vorgaben.value(0, QStringLiteral("keins"));
    q.fieldByName(QStringLiteral("CUSTKIND"))
        .setInteger(art == QLatin1String("keins") || art == QLatin1String("Firma") ? 0 : 1);
    // the new row is stored in the transaction before the dialog shows
    speichernAusstehend_ = false;
    // The flag was reset just before, so a post queued by the start values has no effect. The post
    // itself renews the copy of the main address through afterPost.
    q.post();
    Bearbeitungsmodus = 0;
    nachOeffnen();
}

// Shared end of both ways to open: loads the detail rows and lists, fills the boxes and fits the
// layout. It needs the customer row to be open and to have its ID.
void TFormKunden::nachOeffnen()
{
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
    IBOQueryBAS_CUSTOMERS_CONTACTS->paramByName(QStringLiteral("CUSTID")).setInteger(id);
    IBOQueryBAS_CUSTOMERS_CONTACTS->open();
    IBOQueryBAS_CUSTOMERS_BANKACCOUNTS->paramByName(QStringLiteral("CUSTID")).setInteger(id);
    IBOQueryBAS_CUSTOMERS_BANKACCOUNTS->open();
    // The categories are missing here on purpose of cost: SeiteVorbereiten opens them when the
    // statistics page is first prepared.
    for (fb::Query* l : { IBOQuerySUP_COUNTRIES.get(), IBOQuerySUP_PAYCONDITIONS.get(), IBOQuerySUP_DELCONDITIONS.get(),
             IBOQuerySUP_RATELISTS.get() })
        l->open();
    // The main and both extra addresses draw on the same list; the next loop does the same for the
    // titles.
    for (QComboBox* b : { DBComboBoxAnrede, ZusatzAnschrift[0].Anrede, ZusatzAnschrift[1].Anrede })
        PartnerFormAuswahlFuellen(b, *IBOQuerySUP_ADDRESSES);
    for (QComboBox* b : { DBComboBoxTitel, ZusatzAnschrift[0].Titel, ZusatzAnschrift[1].Titel })
        PartnerFormAuswahlFuellen(b, *IBOQuerySUP_TITLES);
    // the boxes bound before their lists were read look their values up again
    for (ui::LookupCombo* box : findChildren<ui::LookupCombo*>())
        if (ui::FieldLink* link = ui::FieldLink::of(box))
            link->show();
    kontakteZaehlen();
    // The folder depends on number and name, so a change of either can change it;
    // DokumentenOrdnerAktualisieren is called after a successful save for that reason.
    ordner_ = KundenDokumenteOrdner(
        q.fieldByName(QStringLiteral("CUSTNO")).asString(), q.fieldByName(QStringLiteral("NAME1")).asString());
    LabelDokumentenOrdner->setText(ordner_);
    const bool name = !q.fieldByName(QStringLiteral("NAME1")).asString().isEmpty();
    namensAktionenAnpassen(name);
    LayoutAnpassen();
}

// Sets what depends on the loaded row and on the options. It reads fields and widget texts, so
// Oeffnen or NeuOeffnen must have run before.
void TFormKunden::FormShow()
{
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    // Lets CheckRecord tell an unchanged number from a changed one and skip the duplicate search
    // for the former.
    nummerBeimZeigen_ = q.fieldByName(QStringLiteral("CUSTNO")).asInteger();
    const bool privat = q.fieldByName(QStringLiteral("CUSTKIND")).asInteger() == 1;
    (privat ? static_cast<QWidget*>(DBComboBoxAnrede) : DBEditName1)->setFocus();
    LabelHauptansprechpartner->setEnabled(kontakteDa_);
    DBLookupHauptansprechpartner->setEnabled(kontakteDa_);
    const bool debitor = debitorAusKundennummer();
    DBEditDebitorNr->setReadOnly(debitor);
    LabelDebitorHinweis->setVisible(debitor);
    const bool webshop = q.fieldByName(QStringLiteral("WEBSHOP")).asInteger() == 1;
    LabelLogin->setEnabled(webshop);
    DBEditLogin->setEnabled(webshop);
    // Global and its parameters may both be absent. Then the web-shop group is hidden, while the
    // price lists further down are shown.
    const auto* p = Global ? Global->Anwendungsparameter.get() : nullptr;
    const bool webshopPflege = p && p->Webshop() && p->WebshopKundenPflege();
    GroupBoxWebshop->setVisible(webshopPflege);
    // the notes take the room of a web-shop group that is not shown
    QWidget* notizen = DBMemoNotizen->parentWidget();
    // The notes start at 274, so a height of 164 takes them to 438, exactly where the web-shop
    // group (334 + 104) ends. With that group shown they keep 56.
    notizen->resize(notizen->width(), webshopPflege ? 56 : 164);
    // The 28 are the 20 above and 8 below the text, giving it a height of 28 or 136.
    DBMemoNotizen->resize(DBMemoNotizen->width(), notizen->height() - 28);
    const QString land = DataModuleMain->HoleOptionsWert(61).trimmed().toUpper();
    // The check is offered only when option 61 names Germany, written as D or DE in any case.
    ButtonUstIdPruefen->setVisible(land == QLatin1String("D") || land == QLatin1String("DE"));
    ButtonUstIdPruefen->setEnabled(!DBEditUstId->text().trimmed().isEmpty());
    const bool limit
        = !q.fieldByName(QStringLiteral("LIMIT")).isNull() && q.fieldByName(QStringLiteral("LIMIT")).asDouble() >= 0;
    // Changes the display alone: the writing handler listens to clicked, which setChecked does not
    // emit.
    CheckBoxLimit->setChecked(limit);
    DBEditLimit->setVisible(limit);
    const bool preislisten = !p || p->ArtikelPreislisten();
    for (QWidget* w : std::initializer_list<QWidget*> { LabelPreisliste, DBLookupPreisliste, ButtonNeuePreisliste })
        w->setVisible(preislisten);
    // The mail links get their first state here; verbinden follows the extra addresses from then
    // on, and an address that was empty from the start may never have sent a text change.
    LabelEmailSenden->setEnabled(!DBEditEmail->text().trimmed().isEmpty());
    for (const TZusatzAnschrift& z : ZusatzAnschrift)
        z.EmailSenden->setEnabled(!z.Email->text().trimmed().isEmpty());
    // The first page is prepared explicitly, as no page change has happened yet.
    SeiteVorbereiten(PageControlKunden->activePageIndex());
}

// Shows the lines that suit a company or a private customer and closes the gaps. It is called
// after loading and, through a timer, after each change of CUSTKIND.
void TFormKunden::LayoutAnpassen()
{
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    // The timer may fire while no row is open, and the fields could not be read then.
    if (!q.active())
        return;
    const bool privat = q.fieldByName(QStringLiteral("CUSTKIND")).asInteger() == 1;
    // Companies get the first-name line only if the application parameters ask for it; without
    // parameters they do not.
    const bool vorname
        = privat || (Global && Global->Anwendungsparameter && Global->Anwendungsparameter->VornameBeiFirmenEingeben());
    for (QWidget* w : std::initializer_list<QWidget*> { LabelAnrede, DBComboBoxAnrede, LabelTitel, DBComboBoxTitel })
        w->setVisible(privat);
    LabelName2->setVisible(vorname);
    DBEditName2->setVisible(vorname);
    LabelName3->setVisible(!privat);
    DBEditName3->setVisible(!privat);
    // the shown rows of the address close up
    int y = 20;
    // A company without a first-name line hides the rows of form of address and first name. The
    // company name then moves to 20, the name addition to 46 and the street to 72.
    for (const std::vector<QWidget*>& zeile : anschriftZeilen_) {
        // The first widget speaks for its row. isHidden reports an explicit hiding, whereas
        // isVisible would be false for all rows as long as the dialog or its page is not on
        // screen.
        if (zeile.front()->isHidden())
            continue;
        for (QWidget* w : zeile)
            w->move(w->x(), y);
        y += 26;
    }
    LabelName1->setText(privat ? QStringLiteral("Nachname:") : QStringLiteral("Firmenname:"));
    DBEditName1->setToolTip(privat ? QStringLiteral("Geben Sie hier den Nachnamen des Kunden ein.")
                                   : QStringLiteral("Geben Sie den Namen der Firma ein."));
    // Before the dialog is shown the focus is left to FormShow, and on another page it must not be
    // pulled away.
    if (isVisible() && PageControlKunden->activePageIndex() == kAdresse)
        (vorname ? DBEditName2 : DBEditName1)->setFocus();
}

void TFormKunden::kontakteZaehlen()
{
    kontakteZaehlenIn(QStringLiteral("BAS_CUSTOMERS_CONTACTS"), QStringLiteral("CUSTID"),
        IBOQueryBAS_CUSTOMERS->fieldByName(QStringLiteral("ID")).asInteger());
}

// Brings the contact actions and the account box in line with their queries. An account can be
// chosen only if the query is open and has a row.
void TFormKunden::enablingAnpassen()
{
    kontaktAktionenFreigeben(*IBOQueryBAS_CUSTOMERS_CONTACTS);
    const bool konten = IBOQueryBAS_CUSTOMERS_BANKACCOUNTS->active() && !IBOQueryBAS_CUSTOMERS_BANKACCOUNTS->isEmpty();
    DBLookupBankverbindung->setEnabled(konten);
}

// Fills or enables what a page needs at the moment it is shown. The shared pages are dealt with
// first and end the method; pages without a case need nothing.
void TFormKunden::SeiteVorbereiten(int seite)
{
    if (gemeinsameSeiteVorbereiten(seite, kIndividuell, kDokumente))
        return;
    // The second flag counts a contact added in this dialog, so the contact boxes become usable in
    // the same session.
    const bool kontakte = kontakteDa_ || kontaktHinzugefuegt_;
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    switch (seite) {
    case kLieferRechnung:
        for (const TZusatzAnschrift& z : ZusatzAnschrift) {
            z.Gruppe->setEnabled(true);
            z.Kontakt->setEnabled(kontakte);
        }
        break;
    case kKonditionen:
        DBLookupLieferkondition->setEnabled(true);
        ButtonNeueLieferbedingung->setEnabled(true);
        enablingAnpassen();
        ButtonBankverbindungen->setEnabled(true);
        break;
    case kStatistik: {
        // Six queries run on each visit of the page, so the figures are read anew and the cursor
        // shows the wait.
        ui::WaitCursor sanduhr;
        const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
        const int jahr = QDate::currentDate().year();
        auto wert
            = [&](const QString& sql, int j) { return PartnerStatistikWert(sql, QStringLiteral("CUSTID"), id, j); };
        // Counts only orders of type 2; the year condition is appended below for the two columns
        // that need it.
        const QString auftraege
            = QStringLiteral("select count(ID) as ANZAHL from MOV_ORDERS where (CUSTID=:CUSTID) and (ORDERTYPE=2)");
        const QString umsatz
            = QStringLiteral("select sum(TOTALNET) as UMSATZ from MOV_INVOICES where (CUSTID=:CUSTID)");
        const QString auftraegeJahr = auftraege + QStringLiteral(" and (extract (year from ORDERDATE)=:JAHR)");
        const QString umsatzJahr = umsatz + QStringLiteral(" and (extract (year from INVDATE)=:JAHR)");
        // 0 stands for the total and selects the statement without a year. In 2024, for example,
        // the columns show 2023, 2024 and everything.
        const int jahre[3] = { jahr - 1, jahr, 0 };
        for (int s = 0; s < 3; ++s) {
            LabelStatistik[0][s]->setText(PartnerStatistikAnzahl(wert(jahre[s] ? auftraegeJahr : auftraege, jahre[s])));
            LabelStatistik[1][s]->setText(PartnerStatistikBetrag(wert(jahre[s] ? umsatzJahr : umsatz, jahre[s])));
        }
        // Opened at the first visit and kept open; lookupEditor has to allow for both states.
        if (!IBOQuerySUP_CUSTCATEGORIES->active())
            IBOQuerySUP_CUSTCATEGORIES->open();
        break;
    }
    default:
        break;
    }
}

// Looks for another customer with the same number within the dialog's transaction. The own ID is
// excluded because the row, even a new one, has already been posted there and would find itself.
bool TFormKunden::KundennummerDoppelt()
{
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
    s.setSql(QStringLiteral("SELECT ID FROM BAS_CUSTOMERS WHERE (CUSTNO=:CUSTNO AND ID<>:ID)"));
    s.paramByName(QStringLiteral("CUSTNO")).setInteger(q.fieldByName(QStringLiteral("CUSTNO")).asInteger());
    s.paramByName(QStringLiteral("ID")).setInteger(q.fieldByName(QStringLiteral("ID")).asInteger());
    s.execute();
    return s.hasRow();
}

// Tests the row before it is saved and reports the first wrong field. It may change the row as
// well: a duplicate number is replaced if the user agrees, and the row then stays in edit.
bool TFormKunden::CheckRecord()
{
    // Text still waiting in a widget must reach the row first, or the tests would look at old
    // values.
    if (!PartnerFormEingabenSchreiben(this))
        return false;
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    QString feld;
    const fb::Field nummer = q.fieldByName(QStringLiteral("CUSTNO"));
    // Checked before the duplicate search, which would be pointless for a missing number or one
    // below 1.
    if (nummer.isNull() || nummer.asInteger() <= 0) {
        feld = QStringLiteral("CUSTNO");
    } else if ((Bearbeitungsmodus == 0 || nummer.asInteger() != nummerBeimZeigen_) && KundennummerDoppelt()) {
        const ui::Button b = ui::showMessage({ ui::Icon::Question, QStringLiteral("Kundennummer vergeben..."),
            QStringLiteral("Die Kundennummer ") + nummer.asString()
                + QStringLiteral(" ist bereits vergeben.\r\n\r\nSoll eine neue Kundennummer generiert werden?"),
            ui::buttons(ui::Yes, ui::Cancel) });
        // Cancel ends the save without naming a field, since the question has already told the
        // user what is wrong.
        if (b != ui::Yes)
            return false;
        if (!bearbeitet())
            q.edit();
        // Passes the own ID so that the duplicate number, already in the row, does not raise the
        // proposal.
        q.fieldByName(QStringLiteral("CUSTNO"))
            .setInteger(NaechsteKundennummerErmitteln(q.fieldByName(QStringLiteral("ID")).asInteger()));
        // Stores the new number at once and continues in edit. With an empty name there is no
        // post; the next test reports the name instead.
        if (!q.fieldByName(QStringLiteral("NAME1")).asString().isEmpty() && ZeileSpeichern(q))
            q.edit();
    }
    if (feld.isEmpty() && q.fieldByName(QStringLiteral("NAME1")).asString().isEmpty())
        feld = QStringLiteral("NAME1");
    if (feld.isEmpty()) {
        // Reached only if number and name are in order. An empty discount is refused, while 0 and
        // 100 pass.
        const fb::Field rabatt = q.fieldByName(QStringLiteral("DISCOUNT"));
        if (rabatt.isNull() || rabatt.asDouble() < 0 || rabatt.asDouble() > 100)
            feld = QStringLiteral("DISCOUNT");
    }
    // An empty feld says that none of the tests found a fault.
    return feldPruefungMelden(feld);
}

void TFormKunden::DokumentenOrdnerAktualisieren()
{
    dokumentenOrdnerAktualisierenMit(*IBOQueryBAS_CUSTOMERS, QStringLiteral("CUSTNO"), &KundenDokumenteOrdner);
}

// Saves into the transaction without the commit step, as contacts, accounts and the list editors
// need it. Returns true also when nothing is being edited, so callers need no test of their own.
bool TFormKunden::speichernUndWeiter()
{
    if (bearbeitet()) {
        if (!CheckRecord() || !ZeileSpeichern(*IBOQueryBAS_CUSTOMERS))
            return false;
    }
    return true;
}

// Goes further than speichernUndWeiter: after the post it runs the commit step and then updates
// the document folder.
bool TFormKunden::KundenSpeichern()
{
    // The save that follows does the work of the queued post, which must not run afterwards.
    speichernAusstehend_ = false;
    // Done before bearbeitet is asked, because writing a pending input can put the row into edit.
    if (!PartnerFormEingabenSchreiben(this))
        return false;
    if (bearbeitet() && !speichernUndWeiter())
        return false;
    if (!commitEigeneGemeldet())
        return false;
    // What has been saved here can no longer be taken back by cancelling, so the action is
    // switched off.
    ActionAbbrechen->setEnabled(false);
    DokumentenOrdnerAktualisieren();
    return true;
}

// Leaves the decision to schliessenEntscheiden and supplies the save it may need. Each failing
// step returns false, and the later ones, including the commit step, are then left out.
void TFormKunden::FormCloseQuery(int result, bool& canClose)
{
    (void)result;
    speichernAusstehend_ = false;
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    // OK stores an emptied choice box as 0; the answer "Ja" to the question leaves it
    schliessenEntscheiden(q, canClose, [&](bool leereAuswahlNull) {
        if (!PartnerFormEingabenSchreiben(this) || !CheckRecord())
            return false;
        if (leereAuswahlNull) {
            const std::pair<ui::LookupCombo*, const char*> auswahl[] = { { DBLookupKategorie, "CUSTCATEGORY" },
                { DBLookupLieferkondition, "DELCONDITIONS" }, { DBLookupZahlungskondition, "PAYCONDITIONS" } };
            // An empty box is judged by its shown text. CheckRecord may leave the row outside
            // edit, hence the test before writing.
            for (const auto& [box, spalte] : auswahl)
                if (box->currentText().isEmpty()) {
                    if (!bearbeitet())
                        q.edit();
                    q.fieldByName(QString::fromLatin1(spalte)).setInteger(0);
                }
        }
        if (!ZeileSpeichern(q))
            return false;
        // Set once the row has been stored, so a failed test or post leaves the earlier result.
        Ergebnis = q.fieldByName(QStringLiteral("ID")).asInteger();
        if (!commitEigeneGemeldet())
            return false;
        DokumentenOrdnerAktualisieren();
        return true;
    });
}

// Watches seven inputs for gaining and losing the focus and acts on a changed number, postcode or
// town. The event is passed on to the base class in each case.
bool TFormKunden::eventFilter(QObject* o, QEvent* e)
{
    auto* edit = qobject_cast<QLineEdit*>(o);
    if (edit && e->type() == QEvent::FocusIn) {
        // Remembers the text at entry, which is the measure for a change when the focus leaves.
        eingangsText_[edit] = edit->text();
    } else if (edit && e->type() == QEvent::FocusOut) {
        const bool geaendert = edit->text() != eingangsText_.value(edit);
        // a picker taking the focus leaves the field again: that is no second change
        eingangsText_[edit] = edit->text();
        // Updates DEBITORNO at once, so the user sees it on the conditions page before saving;
        // vorSpeichern does the same at the save.
        if (edit == DBEditKundennummer) {
            if (geaendert && debitorAusKundennummer()) {
                // An event filter runs before the widget handles the event itself, so the typed
                // number may not be in the row yet and is written here first.
                if (auto* l = ui::FieldLink::of(edit))
                    l->write();
                if (bearbeitet())
                    IBOQueryBAS_CUSTOMERS->fieldByName(QStringLiteral("DEBITORNO"))
                        .setString(IBOQueryBAS_CUSTOMERS->fieldByName(QStringLiteral("CUSTNO")).asString());
            }
        } else if (edit == DBEditPlz || edit == DBEditOrt) {
            // The main address searches only after a change, whereas the extra addresses below
            // pass true and search each time a filled input is left.
            PlzOrtVervollstaendigen(0, edit == DBEditPlz, geaendert);
        } else {
            // Index i belongs to ZusatzAnschrift; i + 1 is the number PlzOrtVervollstaendigen
            // uses, where 0 is the main address.
            for (int i = 0; i < 2; ++i)
                if (edit == ZusatzAnschrift[i].Plz || edit == ZusatzAnschrift[i].Ort)
                    PlzOrtVervollstaendigen(i + 1, edit == ZusatzAnschrift[i].Plz, true);
        }
    }
    return TPartnerFormBasis::eventFilter(o, e);
}

// Looks up the town for a postcode or the postcode for a town. anschrift is 0 for the main, 1 for
// the delivery and 2 for the invoice address and must stay in that range, as it indexes the
// prefixes.
void TFormKunden::PlzOrtVervollstaendigen(int anschrift, bool plzVerlassen, bool geaendert)
{
    static const char* const praefix[3] = { "", "DEL", "INV" };
    const QString p = QString::fromLatin1(praefix[anschrift]);
    QLineEdit* plzFeld = anschrift == 0 ? DBEditPlz : ZusatzAnschrift[anschrift - 1].Plz;
    QLineEdit* ortFeld = anschrift == 0 ? DBEditOrt : ZusatzAnschrift[anschrift - 1].Ort;
    QLineEdit* verlassen = plzVerlassen ? plzFeld : ortFeld;
    if (!geaendert || verlassen->text().trimmed().isEmpty())
        return;
    // The input has not written its text yet, and the search reads the row. If the text is
    // refused, there is nothing to search for.
    if (auto* l = ui::FieldLink::of(verlassen))
        if (!l->write())
            return;
    // Writing an unchanged text may leave the row outside edit; the result could not be stored
    // then.
    if (!bearbeitet())
        return;
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    const QString land = q.fieldByName(p + QStringLiteral("COUNTRY")).asString();
    const QString plz = q.fieldByName(p + QStringLiteral("ZIPCODE")).asString();
    const QString ort = q.fieldByName(p + QStringLiteral("CITY")).asString();
    QString ergebnis;
    if (plzVerlassen) {
        OrtPLZSuche(land, plz, ort, ergebnis, 0);
        // An empty result clears nothing the user has entered: with a town present it is ignored,
        // while a town found replaces the old one. For the main address the change also goes
        // through hauptanschriftGeaendert.
        if (ort.isEmpty() || !ergebnis.isEmpty())
            q.fieldByName(p + QStringLiteral("CITY")).setString(ergebnis);
    } else {
        OrtPLZSuche(land, plz, ort, ergebnis, 1);
        // The same rule the other way round: a postcode already entered survives a search without
        // result.
        if (plz.isEmpty() || !ergebnis.isEmpty())
            q.fieldByName(p + QStringLiteral("ZIPCODE")).setString(ergebnis);
    }
}

// Stores pending changes first, so the contact is added to a customer row that is up to date in
// the same transaction. If that fails, the contact dialog does not open.
void TFormKunden::KontaktNeu()
{
    if (bearbeitet() && !speichernUndWeiter())
        return;
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
    const int neu = uFormKundenAnsprechpartner::Neu(id, transaktion());
    // -1000 means the contact was not saved, and the list then stays as it is.
    if (neu != -1000) {
        IBOQueryBAS_CUSTOMERS_CONTACTS->refresh();
        // Selects the new contact, which the sort order by name may have put anywhere in the list.
        IBOQueryBAS_CUSTOMERS_CONTACTS->locate(QStringLiteral("ID"), neu);
        kontaktHinzugefuegt_ = true;
    }
    kontakteZaehlen();
}

void TFormKunden::KontaktBearbeiten()
{
    kontaktBearbeitenMit(
        *IBOQueryBAS_CUSTOMERS_CONTACTS,
        [this](int id) { return uFormKundenAnsprechpartner::Bearbeiten(id, transaktion()); },
        [this] {
            // The three boxes show contact names read earlier, so a changed name has to be read
            // again.
            for (ui::LookupCombo* c :
                { DBLookupHauptansprechpartner, ZusatzAnschrift[0].Kontakt, ZusatzAnschrift[1].Kontakt })
                c->refreshLookup();
        });
}

// Removes the contact and then each reference to him. First the open row is cleared and posted,
// then the statements run over customers and documents, and at the end row and list are read
// again.
void TFormKunden::KontaktLoeschen()
{
    fb::Query& k = *IBOQueryBAS_CUSTOMERS_CONTACTS;
    const int id = kontaktGeloescht(
        k, [this](int kontakt) { return uFormKundenAnsprechpartner::Loeschen(kontakt, transaktion()); });
    // Nothing was deleted, so the references must stay.
    if (id == -1000)
        return;
    // the customer row forgets the contact in the dialog, the database in the same transaction
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    // The same contact can be chosen for orders, deliveries and invoices at once, so all three
    // columns are checked.
    for (const char* spalte : { "CONTACTIDORD", "CONTACTIDDEL", "CONTACTIDINV" }) {
        fb::Field f = q.fieldByName(QString::fromLatin1(spalte));
        if (!f.isNull() && f.asInteger() == id) {
            if (!bearbeitet())
                q.edit();
            f.clear();
        }
    }
    // The statements below update the same table, so the dialog's own changes have to be stored
    // before them. If the post fails, the references in the documents are left alone.
    if (bearbeitet() && !ZeileSpeichern(q))
        return;
    // Runs in the transaction of the deletion, so both are committed or rolled back together.
    uFormKunden::KontaktVerweiseZuruecksetzen(id, &transaktion());
    q.refresh();
    // The row has been read again, and the copy must match it.
    hauptanschriftMerken();
    k.refresh();
    kontakteZaehlen();
}

// Opens the editor of one list and reads the list again afterwards, whatever the user did there.
// The customer is stored first; if his data fail the check, the editor does not open.
void TFormKunden::lookupEditor(int welcher)
{
    if (!speichernUndWeiter())
        return;
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    ActionAbbrechen->setEnabled(false);
    // The customer is stored by now and cancelling is switched off, so the result already names
    // him.
    Ergebnis = q.fieldByName(QStringLiteral("ID")).asInteger();
    switch (welcher) {
    case 0:
        uFormStammdatenPreislisten::Bearbeiten(q.fieldByName(QStringLiteral("RATELISTID")).asInteger(), transaktion());
        // The query comes before the box in each case, as the box looks up its text in the rows
        // the query holds.
        IBOQuerySUP_RATELISTS->refresh();
        DBLookupPreisliste->refreshLookup();
        break;
    case 1:
        ZahlungsartenBearbeiten(nullptr);
        IBOQuerySUP_PAYCONDITIONS->refresh();
        DBLookupZahlungskondition->refreshLookup();
        break;
    case 2:
        uFormStammdatenLieferbedingungen::Bearbeiten(0);
        IBOQuerySUP_DELCONDITIONS->refresh();
        DBLookupLieferkondition->refreshLookup();
        break;
    case 3:
        uFormStammdatenKundenkategorien::Bearbeiten(0);
        // Can still be closed, because the categories are opened only when the statistics page is
        // prepared.
        if (IBOQuerySUP_CUSTCATEGORIES->active())
            IBOQuerySUP_CUSTCATEGORIES->refresh();
        else
            IBOQuerySUP_CUSTCATEGORIES->open();
        DBLookupKategorie->refreshLookup();
        break;
    default:
        break;
    }
}

// Lets the integrated editor work on the customer's accounts and then brings the default account
// into line. The editor gets the dialog's transaction, so the customer row is stored before it
// starts.
void TFormKunden::BankverbindungenClick()
{
    const auto& editor = AnwendungsFunktionenDienste().BankverbindungenBearbeiten;
    if (!editor) {
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Bankverbindungen..."),
            QStringLiteral("Die Bearbeitung der Bankverbindungen ist nicht integriert."), ui::buttons(ui::Ok) });
        return;
    }
    fb::Query& q = *IBOQueryBAS_CUSTOMERS;
    if (bearbeitet() && !speichernUndWeiter())
        return;
    const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
    // Only the exact code D counts as domestic here; the value is passed on to the editor.
    const bool inland = q.fieldByName(QStringLiteral("COUNTRY")).asString() == QLatin1String("D");
    const int konto = editor(&transaktion(), id, q.fieldByName(QStringLiteral("NAME1")).asString(), 1,
        q.fieldByName(QStringLiteral("BANKACCOUNT")).asInteger(), true, inland);
    IBOQueryBAS_CUSTOMERS_BANKACCOUNTS->refresh();
    DBLookupBankverbindung->refreshLookup();
    // a chosen account becomes the default; one that no longer exists is forgotten
    const fb::Field f = q.fieldByName(QStringLiteral("BANKACCOUNT"));
    // Looks in the list just read again: a default account that cannot be found there has been
    // removed.
    const bool weg = !f.isNull() && !IBOQueryBAS_CUSTOMERS_BANKACCOUNTS->locate(QStringLiteral("ID"), f.asInteger());
    // A positive number from the editor wins over the clearing. If the default is still there and
    // nothing was chosen, the row is not touched. The change stays in edit until the next save.
    if (konto > 0 || weg) {
        if (!bearbeitet())
            q.edit();
        if (konto > 0)
            q.fieldByName(QStringLiteral("BANKACCOUNT")).setInteger(konto);
        else
            q.fieldByName(QStringLiteral("BANKACCOUNT")).clear();
    }
    // The editor may have added the first account or removed the last one, which decides whether
    // the box is usable.
    enablingAnpassen();
}

void TFormKunden::UstIdPruefenClick()
{
    // The question comes once for each opened dialog; after a yes further checks start directly.
    // Any answer other than 1 stops the check and leaves the question for next time.
    if (!ustIdBestaetigt_) {
        if (MeldungsFrageAnzeigen(QStringLiteral("FO_UstIDCheck01"),
                QStringLiteral("Soll die Prüfung wirklich ausgeführt werden?"),
                QStringLiteral("Zum Ausführen der Prüfung werden Daten aus dem Internet benötigt. Führen Sie die "
                               "Prüfung nur aus, wenn eine Internetverbindung zur Verfügung steht."),
                4, false)
            != 1)
            return;
        ustIdBestaetigt_ = true;
    }
    const auto& pruefen = PartnerDienste().UstIdPruefen;
    if (!pruefen) {
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Umsatzsteuer-Identnummer prüfen..."),
            QStringLiteral("Die Prüfung der Umsatzsteuer-Identnummer ist nicht integriert."), ui::buttons(ui::Ok) });
        return;
    }
    // the check shows its dialog and its result; the result text is not stored
    if (auto* l = ui::FieldLink::of(DBEditUstId))
        l->write();
    QString ergebnis;
    // The number is taken from the row, which the write above has brought up to the text in the
    // input.
    pruefen(IBOQueryBAS_CUSTOMERS->fieldByName(QStringLiteral("VATID")).asString(), QString(), true, true, ergebnis);
}

void TFormKunden::FunktionenMenueOeffnen()
{
    // Passes KundenSpeichern, which goes as far as the commit step, while the footer built in the
    // constructor got speichernUndWeiter, which ends at the post.
    funktionenAnpassen(BeiVerbindungsverlustWiederholen([this] { return KundenSpeichern(); }), *IBOQueryBAS_CUSTOMERS);
}

namespace uFormKunden {

int Bearbeiten(int id, fb::Transaction* transaktion)
{
    return PartnerDialogAusfuehren<TFormKunden>(transaktion, [id](TFormKunden& f) { f.Oeffnen(id); });
}

// Opens the dialog with a new customer. An argument the caller has no value for must be "keins",
// since an empty string would overwrite the default, for instance the country.
int Neu(const QString& kundenart, const QString& anrede, const QString& titel, const QString& name1,
    const QString& name2, const QString& name3, const QString& strasse, const QString& land, const QString& plz,
    const QString& ort, fb::Transaction* transaktion)
{
    return PartnerDialogAusfuehren<TFormKunden>(transaktion, [&](TFormKunden& f) {
        // The order must match the array spalten in NeuOeffnen, which assigns the values by
        // position.
        f.NeuOeffnen({ kundenart, anrede, titel, name1, name2, name3, strasse, land, plz, ort });
    });
}

} // namespace uFormKunden
