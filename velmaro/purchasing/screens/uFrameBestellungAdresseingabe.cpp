/*
 * Shows and edits the supplier address and contact person of a purchase order, in a frame and in a
 * small modal dialog around it. Typed text reaches the order's header row in DataModuleVorgaenge
 * through field links, while choosing a supplier or contact copies master data into the same row.
 * SUPPLIERID and CONTACTID steer the layout: null means nothing chosen, a positive value a master
 * record, -1000 an entry typed by hand. Aktivieren has to run before the frame is used, as it
 * attaches the header row, and Deaktivieren ends the work by posting or cancelling that row.
 * Master data is written in the document transaction, which is not committed here. While code
 * fills the fields, reagieren_ is off, so that the change handlers react to the user alone.
 */
#include "velmaro/purchasing/screens/uFrameBestellungAdresseingabe.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/header/uFormMeldungKundenauswahl.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#include "velmaro/partners/uFormKundenSuche.h"
#include "velmaro/partners/uFormOrtPLZSuche.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The value is stored in SUPPLIERID or CONTACTID itself. Being negative, it fails the tests for a
// master record (above 0) and still differs from null, which means that nothing was chosen yet.
constexpr int kGetippt = -1000; // a supplier or contact typed by hand
// The one answer of the search by number that leads to a message; other answers below 1 pass
// silently.
constexpr int kNichtGefunden = -1001;
// Option whose value FelderLeeren puts into the emptied address as its country.
constexpr int kOptionLand = 61;

// Literals are decoded as UTF-8, on which the umlauts in captions and messages depend.
QString S(const char* t)
{
    return QString::fromUtf8(t);
}

fb::Field feld(fb::Query& q, const char* name)
{
    return q.fieldByName(S(name));
}

// Builds the list text of a contact. Empty parts are left out together with their blank: "Herr",
// "", "Max", "Muster", "Einkauf" gives "Herr Max Muster (Einkauf) ", where the blank after the
// bracket belongs to the position part.
QString kontaktText(
    const QString& anrede, const QString& titel, const QString& vorname, const QString& name, const QString& position)
{
    QString t;
    for (const QString& teil : { anrede, titel, vorname })
        if (!teil.isEmpty())
            t += teil + QLatin1Char(' ');
    t += name;
    if (!position.isEmpty())
        t += S(" (") + position + S(") ");
    return t;
}

} // namespace

TBestellMaskenDienste& BestellMaskenDienste()
{
    // Built at the first call, so code that runs during static initialization can already use it,
    // whatever the order of the source files. The callbacks in it may be unset, which is why they
    // are tested before each call here.
    static TBestellMaskenDienste dienste;
    return dienste;
}
VELMARO_DIENSTE_VERZEICHNEN(BestellMaskenDienste)

TFrameBestellungAdresseingabe::TFrameBestellungAdresseingabe(QWidget* parent)
    : ui::Frame(parent)
{
    setObjectName(S("FrameBestellungAdresseingabe"));
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    // Has no data set until Aktivieren attaches the header row; the bindings below can be made
    // without one.
    DataSourceKopf = new ui::DataSource(this);
    // The queries are only prepared here. Aktivieren opens the countries and kontakteLesen opens
    // the contacts, once a supplier is known.
    IBOQuerySUP_COUNTRIES = std::make_unique<fb::Query>(c);
    IBOQuerySUP_COUNTRIES->setSql(S("select ID, CODE, COUNTRY from SUP_COUNTRIES"));
    IBOQuerySUP_COUNTRIES->setFetchWholeRows(true);
    DataSourceSUP_COUNTRIES = new ui::DataSource(*IBOQuerySUP_COUNTRIES, this);
    IBOQueryKontakte = std::make_unique<fb::Query>(c);
    IBOQueryKontakte->setSql(S("select ID, CONTADDR, CONTTITLE, CONTNAME1, CONTNAME2, CONTPOS from "
                               "BAS_SUPPLIER_CONTACTS where SUPPLIERID = :SUPPLIERID ORDER BY CONTNAME1, CONTNAME2"));
    IBOQueryKontakte->setFetchWholeRows(true);

    auto* haupt = new QVBoxLayout(this);
    haupt->setContentsMargins(0, 0, 0, 0);
    auto* gruppe = ui::make<QGroupBox>(this, S("GroupBoxAdresse"), S(" Lieferant "));
    auto* g = new QGridLayout(gruppe);
    int r = 0;
    LabelLieferantennummer = ui::make<QLabel>(gruppe, S("LabelLieferantennummer"), S("-------"));
    EditLieferantennummer = ui::make<QLineEdit>(gruppe, S("EditLieferantennummer"));
    LinkStammdaten = new ui::LinkLabel(S("aus den Stammdaten wählen..."), gruppe);
    LinkStammdaten->setObjectName(S("LinkStammdaten"));
    g->addWidget(new QLabel(S("Lieferantennummer:"), gruppe), r, 0);
    auto* nummer = new QHBoxLayout;
    nummer->addWidget(LabelLieferantennummer);
    nummer->addWidget(EditLieferantennummer);
    nummer->addStretch(1);
    nummer->addWidget(LinkStammdaten);
    g->addLayout(nummer, r++, 1);
    // Adds one captioned row. The row counter r is captured by reference, so rows added through
    // the helper and rows added directly share one numbering.
    const auto zeile = [&](const char* titel, QWidget* w) {
        g->addWidget(new QLabel(S(titel), gruppe), r, 0);
        g->addWidget(w, r++, 1);
    };
    EditFirmenname = ui::make<QLineEdit>(gruppe, S("EditFirmenname"));
    zeile("Firmenname:", EditFirmenname);
    EditNamenszusatz = ui::make<QLineEdit>(gruppe, S("EditNamenszusatz"));
    zeile("Namenszusatz:", EditNamenszusatz);
    EditStrasse = ui::make<QLineEdit>(gruppe, S("EditStrasse"));
    zeile("Straße:", EditStrasse);
    auto* ort = new QWidget(gruppe);
    auto* ortZeile = new QHBoxLayout(ort);
    ortZeile->setContentsMargins(0, 0, 0, 0);
    LookupComboLand = ui::make<ui::LookupCombo>(ort, S("LookupComboLand"));
    LookupComboLand->setLookup(DataSourceSUP_COUNTRIES, S("CODE"), { S("CODE"), S("COUNTRY") });
    LookupComboLand->setFixedWidth(60);
    EditPLZ = ui::make<QLineEdit>(ort, S("EditPLZ"));
    EditPLZ->setFixedWidth(60);
    EditOrt = ui::make<QLineEdit>(ort, S("EditOrt"));
    ortZeile->addWidget(LookupComboLand);
    ortZeile->addWidget(EditPLZ);
    ortZeile->addWidget(EditOrt, 1);
    zeile("Land / PLZ / Ort:", ort);
    // Two ways of giving a contact share this row: salutation and names to type, or the list of
    // stored contacts. LayoutAnpassen and KontaktLinkKlick show one and hide the other.
    auto* kontakt = new QWidget(gruppe);
    auto* kontaktZeile = new QHBoxLayout(kontakt);
    kontaktZeile->setContentsMargins(0, 0, 0, 0);
    ComboBoxAnrede = ui::make<QComboBox>(kontakt, S("ComboBoxAnrede"));
    ComboBoxAnrede->setEditable(true);
    ComboBoxAnrede->setFixedWidth(80);
    EditVorname = ui::make<QLineEdit>(kontakt, S("EditVorname"));
    EditVorname->setPlaceholderText(S("Vorname"));
    EditNachname = ui::make<QLineEdit>(kontakt, S("EditNachname"));
    EditNachname->setPlaceholderText(S("Nachname"));
    ComboBoxAnsprechpartner = ui::make<QComboBox>(kontakt, S("ComboBoxAnsprechpartner"));
    LinkKontakt = new ui::LinkLabel(S("(neu...)"), kontakt);
    LinkKontakt->setObjectName(S("LinkKontakt"));
    kontaktZeile->addWidget(ComboBoxAnrede);
    kontaktZeile->addWidget(EditVorname, 1);
    kontaktZeile->addWidget(EditNachname, 1);
    kontaktZeile->addWidget(ComboBoxAnsprechpartner, 2);
    kontaktZeile->addWidget(LinkKontakt);
    zeile("Ansprechpartner:", kontakt);
    CheckBoxSpeichern
        = ui::make<QCheckBox>(gruppe, S("CheckBoxSpeichern"), S("Lieferanten in den Stammdaten speichern"));
    g->addWidget(CheckBoxSpeichern, r++, 1);
    auto* links = new QHBoxLayout;
    LinkFelderLeeren = new ui::LinkLabel(S("Felder leeren"), gruppe);
    LinkFelderLeeren->setObjectName(S("LinkFelderLeeren"));
    LinkWeitereDaten = new ui::LinkLabel(S("weitere Lieferantendaten..."), gruppe);
    LinkWeitereDaten->setObjectName(S("LinkWeitereDaten"));
    links->addWidget(LinkFelderLeeren);
    links->addStretch(1);
    links->addWidget(LinkWeitereDaten);
    g->addLayout(links, r++, 1);
    g->setRowStretch(r, 1);
    haupt->addWidget(gruppe);

    // the call and e-mail menus of the supplier, filled when the menu opens
    PopupMenuLieferant = new QMenu(this);
    PopupMenuLieferant->setObjectName(S("PopupMenuLieferant"));
    MenuLieferantenAnrufen = PopupMenuLieferant->addMenu(S("&Lieferanten anrufen..."));
    MenuLieferantenAnrufen->setObjectName(S("MenuLieferantenAnrufen"));
    MenuEmailSenden = PopupMenuLieferant->addMenu(S("E-Mail senden an Lieferanten"));
    MenuEmailSenden->setObjectName(S("MenuEmailSenden"));
    gruppe->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gruppe, &QWidget::customContextMenuRequested, this, [this, gruppe](const QPoint& pos) {
        KontextmenueAnpassen();
        PopupMenuLieferant->popup(gruppe->mapToGlobal(pos));
    });

    ui::bind(EditFirmenname, DataSourceKopf, S("NAME1"));
    ui::bind(EditNamenszusatz, DataSourceKopf, S("NAME3"));
    ui::bind(EditStrasse, DataSourceKopf, S("STREET"));
    ui::bind(LookupComboLand, DataSourceKopf, S("COUNTRY"));
    ui::bind(EditPLZ, DataSourceKopf, S("ZIPCODE"));
    ui::bind(EditOrt, DataSourceKopf, S("CITY"));
    ui::bind(EditVorname, DataSourceKopf, S("CONTACTNAME2"));
    ui::bind(EditNachname, DataSourceKopf, S("CONTACTNAME1"));

    // textEdited is raised by typing and not by setText, so values loaded into the fields do not
    // count as changes of the address.
    for (QLineEdit* e : { EditFirmenname, EditNamenszusatz, EditStrasse, EditPLZ, EditOrt })
        connect(e, &QLineEdit::textEdited, this, [this] { adresseGeaendert(); });
    connect(LookupComboLand, &QComboBox::activated, this, [this] { adresseGeaendert(); });
    for (QLineEdit* e : { EditVorname, EditNachname })
        connect(e, &QLineEdit::textEdited, this, [this] { kontaktGetippt(); });
    // The salutation has no field link, so its handler writes the header field itself and first
    // puts a browsing row into edit mode. An empty text is stored as null. currentTextChanged is
    // also raised when code sets the text, hence the test of reagieren_.
    connect(ComboBoxAnrede, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!reagieren_)
            return;
        fb::Query& k = kopf();
        if (k.state() == fb::DataSetState::Browse)
            k.edit();
        feld(k, "CONTACTADDR").setValue(t.isEmpty() ? QVariant() : QVariant(t));
        kontaktGetippt();
    });
    // The item data is the contact ID. The blank first entry carries 0, which clears the contact
    // in the header.
    connect(ComboBoxAnsprechpartner, &QComboBox::activated, this,
        [this](int i) { AnsprechpartnerUebernehmen(ComboBoxAnsprechpartner->itemData(i).toInt()); });
    connect(LinkKontakt, &QLabel::linkActivated, this, [this] { KontaktLinkKlick(); });
    connect(LinkStammdaten, &QLabel::linkActivated, this, [this] { StammdatenWaehlen(); });
    connect(LinkFelderLeeren, &QLabel::linkActivated, this, [this] { FelderLeeren(); });
    connect(LinkWeitereDaten, &QLabel::linkActivated, this, [this] { WeitereDatenKlick(); });
    // For a supplier typed by hand the link appears while the box is ticked, because following it
    // creates the supplier first. For a master supplier it is the other way round: ID 57 shows the
    // link while the box is clear, ID -1000 while it is ticked.
    connect(CheckBoxSpeichern, &QCheckBox::toggled, this, [this](bool an) {
        if (reagieren_)
            LinkWeitereDaten->setVisible(an ? lieferantID() < 1 : lieferantID() >= 1);
    });
    // Leaving one of these fields starts a check or lookup in eventFilter, and F6 in the company
    // name opens the supplier search.
    for (QLineEdit* e : { EditFirmenname, EditLieferantennummer, EditPLZ, EditOrt })
        e->installEventFilter(this);
}

// Opens the master data form of the supplier and afterwards copies the record back into the
// header. The supplier has to exist for that, so one typed by hand is created first, and a failure
// there ends the method.
void TFrameBestellungAdresseingabe::WeitereDatenKlick()
{
    const int id = lieferantID();
    if (id < 1) {
        // On success the new ID is already in SUPPLIERID, which is why lieferantID() is called
        // again below instead of using id.
        if (LiferantenImLiferantenstammSpeichern() < 1)
            return;
    } else if (CheckBoxSpeichern->isVisible()) {
        // For a master supplier a visible save box means that the user has changed something in
        // the order. The takeover at the end would replace those changes, so the user is asked
        // before going on.
        if (ui::showMessage({ ui::Icon::Question, S("Weitere Daten..."),
                S("Beim Öffnen der Lieferantenstammdaten werden Ihre Änderungen überschrieben!\r\r\n\rMöchten Sie "
                  "fortfahren?"),
                ui::buttons(ui::Yes, ui::No) })
            != ui::Yes)
            return;
        // A ticked box has already answered the question; the short-circuit then skips the second
        // message.
        if (CheckBoxSpeichern->isChecked()
            || ui::showMessage({ ui::Icon::Question, S("Weitere Daten..."),
                   S("Sie haben die Lieferantendaten geändert!\r\r\n\rSollen die Änderungen im Lieferantenstamm "
                     "gespeichert werden?"),
                   ui::buttons(ui::Yes, ui::No) })
                == ui::Yes)
            AenderungenAnLieferantendatenSpeichern(id);
    }
    // Without a registered form nothing opens, but the takeover below still runs and sets the
    // header to the master record.
    if (const auto& bearbeiten = BestellMaskenDienste().LieferantBearbeiten)
        bearbeiten(lieferantID(), transaktion());
    LieferantenUebernehmen(lieferantID());
}

// The data sources are child objects, deleted by the QObject base only after the members of this
// class. The country query, held by a unique_ptr, is gone by then, so the sources must let go of
// their data sets here.
TFrameBestellungAdresseingabe::~TFrameBestellungAdresseingabe()
{
    DataSourceKopf->clearDataSet();
    DataSourceSUP_COUNTRIES->clearDataSet();
}

fb::Query& TFrameBestellungAdresseingabe::kopf() const
{
    return DataModuleVorgaenge->IBOQueryMOV_PURCHASE;
}

// Supplier and contact rows are written in this transaction, so they are kept or dropped together
// with the document.
fb::Transaction& TFrameBestellungAdresseingabe::transaktion() const
{
    return DataModuleVorgaenge->IB_TransactionVorgang;
}

// Gives 0 for a closed query as well as for a null ID, but -1000 for a supplier typed by hand.
// Callers therefore test for above 0 when they need a master record; a test for not 0 would let
// the marker through.
int TFrameBestellungAdresseingabe::lieferantID() const
{
    fb::Query& k = kopf();
    return k.active() && !feld(k, "SUPPLIERID").isNull() ? feld(k, "SUPPLIERID").asInteger() : 0;
}

// Reloads the contact list for a supplier and selects the contact that the header already names.
// The header itself is not changed.
void TFrameBestellungAdresseingabe::kontakteLesen(int lieferant)
{
    fb::Query& q = *IBOQueryKontakte;
    q.setTransaction(&transaktion());
    q.close();
    q.paramByName(S("SUPPLIERID")).setInteger(lieferant);
    q.open();
    // Clearing and refilling moves the current index; the blocker keeps these steps from being
    // signalled as changes.
    const QSignalBlocker still(ComboBoxAnsprechpartner);
    ComboBoxAnsprechpartner->clear();
    // The blank entry is there even for a supplier without contacts. LayoutAnpassen relies on
    // this: a count of 1 means that there is nothing to choose from.
    ComboBoxAnsprechpartner->addItem(QString(), 0);
    for (q.first(); !q.eof(); q.next())
        ComboBoxAnsprechpartner->addItem(
            kontaktText(feld(q, "CONTADDR").asString(), feld(q, "CONTTITLE").asString(),
                feld(q, "CONTNAME2").asString(), feld(q, "CONTNAME1").asString(), feld(q, "CONTPOS").asString()),
            feld(q, "ID").asInteger());
    fb::Query& k = kopf();
    const int kontakt = k.active() && !feld(k, "CONTACTID").isNull() ? feld(k, "CONTACTID").asInteger() : 0;
    // findData gives -1 for an ID that is not in the list, such as the marker -1000; max turns
    // this into 0, the blank entry.
    ComboBoxAnsprechpartner->setCurrentIndex(std::max(0, ComboBoxAnsprechpartner->findData(kontakt)));
}

// Prepares the frame for the current header row. The state of an earlier use is reset first, then
// the lists are loaded, and then the layout is chosen by the kind of supplier. reagieren_ is off
// until the last step, so none of this counts as a change by the user.
void TFrameBestellungAdresseingabe::Aktivieren()
{
    ui::WaitCursor sanduhr;
    reagieren_ = false;
    // -1 stands for no remembered contact; KontaktLinkKlick fills this in before it switches to
    // typing.
    gemerkterKontakt_ = -1;
    lieferantGeaendert_ = kontaktGeaendert_ = false;
    IBOQuerySUP_COUNTRIES->close();
    IBOQuerySUP_COUNTRIES->open();
    LookupComboLand->refreshLookup();
    {
        const QSignalBlocker still(ComboBoxAnrede);
        ComboBoxAnrede->clear();
        fb::Cursor c(DataModuleMain->IB_ConnectionMain, &transaktion());
        c.setSql(S("select ID, LABEL from SUP_ADDRESSES order by LABEL"));
        for (c.open(); !c.eof(); c.next())
            ComboBoxAnrede->addItem(c.fieldByName(S("LABEL")).asString());
        c.close();
    }
    speicherBoxErlaubt_ = true;
    fb::Query& k = kopf();
    // From here the bound fields show the header row. The salutation combo is not bound and is set
    // by hand below.
    DataSourceKopf->setDataSet(k);
    {
        const QSignalBlocker still(ComboBoxAnrede);
        ComboBoxAnrede->setCurrentText(feld(k, "CONTACTADDR").asString());
    }
    ComboBoxAnsprechpartner->clear();
    // Three cases: null is an order without a supplier, a value below 1 one typed by hand, and a
    // value above 0 a master supplier. In the last case the master record gives only number,
    // discount and contacts; the address stays as the order has it.
    if (feld(k, "SUPPLIERID").isNull()) {
        ausStamm_ = false;
        LinkWeitereDaten->hide();
        gemerkterRabatt_ = 0;
        gemerkterLieferant_ = 0;
        LayoutAnpassen(0);
    } else if (lieferantID() <= 0) {
        LabelLieferantennummer->setText(S("-------"));
        ausStamm_ = false;
        LinkWeitereDaten->hide();
        LayoutAnpassen(1);
    } else {
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
        s.setSql(S("select * from BAS_SUPPLIER WHERE ID=:ID"));
        s.paramByName(S("ID")).setInteger(lieferantID());
        s.execute();
        // Supplier and discount are remembered so that LieferantenUebernehmen can tell whether a
        // later choice differs from them.
        gemerkterLieferant_ = lieferantID();
        gemerkterRabatt_
            = s.hasRow() && !s.fieldByName(S("DISCOUNT")).isNull() ? s.fieldByName(S("DISCOUNT")).asDouble() : 0;
        // If the master record no longer exists, dashes take the place of the number, and the
        // remembered discount is 0.
        LabelLieferantennummer->setText(s.hasRow() ? s.fieldByName(S("SUPPNO")).asString() : S("-------"));
        kontakteLesen(lieferantID());
        ausStamm_ = true;
        LinkWeitereDaten->show();
        LayoutAnpassen(1);
    }
    EditLieferantennummer->clear();
    // Entry by supplier number is offered only while the order has no name yet and the application
    // parameter allows it. Typing an address or a contact hides the field again.
    EditLieferantennummer->setVisible(
        Global->Anwendungsparameter->EingabeLieferantennummer() && feld(k, "NAME1").asString().isEmpty());
    // once the frame has settled, a hidden save box is shown and hidden again, so that the
    // layout around it is laid out anew
    QTimer::singleShot(10, this, [this] {
        if (CheckBoxSpeichern->isHidden()) {
            CheckBoxSpeichern->show();
            CheckBoxSpeichern->hide();
        }
    });
    reagieren_ = true;
}

// The two states part only when speicherBoxErlaubt_ is off: the box is then enabled but stays
// hidden.
void TFrameBestellungAdresseingabe::speicherBoxZeigen(bool an)
{
    CheckBoxSpeichern->setEnabled(an);
    CheckBoxSpeichern->setVisible(an && speicherBoxErlaubt_);
}

// Chooses which contact widgets, link and save box are visible. Modus 0 is the empty address: the
// save box is disabled and the contact can be typed. Otherwise the header IDs and the contact list
// decide, so both must be up to date before the call.
void TFrameBestellungAdresseingabe::LayoutAnpassen(int modus)
{
    fb::Query& k = kopf();
    const bool kontakte = ComboBoxAnsprechpartner->count() > 1;
    // Unticking would raise toggled, whose handler changes the visibility of LinkWeitereDaten;
    // callers have already set that link.
    const QSignalBlocker still(CheckBoxSpeichern);
    CheckBoxSpeichern->setChecked(false);
    bool getippt = true;
    if (modus == 0) {
        CheckBoxSpeichern->setEnabled(false);
        CheckBoxSpeichern->setVisible(speicherBoxErlaubt_);
        LinkKontakt->hide();
        LabelLieferantennummer->setText(S("-------"));
    } else {
        // A supplier typed by hand can be saved at once. For a master supplier the box stays
        // hidden until adresseGeaendert or kontaktGetippt shows it.
        speicherBoxZeigen(lieferantID() == kGetippt);
        const int kontakt = feld(k, "CONTACTID").isNull() ? 0 : feld(k, "CONTACTID").asInteger();
        if (!kontakte) {
            // With no stored contacts there is nothing to switch to, so the link goes and the
            // fields for typing stay.
            LinkKontakt->hide();
        } else if (kontakt == kGetippt) {
            LinkKontakt->setLinkText(S("(andere)"));
            LinkKontakt->show();
        } else {
            getippt = false;
            LinkKontakt->setLinkText(S("(neu...)"));
            LinkKontakt->show();
        }
    }
    ComboBoxAnrede->setVisible(getippt);
    EditVorname->setVisible(getippt);
    EditNachname->setVisible(getippt);
    ComboBoxAnsprechpartner->setVisible(!getippt);
}

// Notes a change of the address by the user. A master supplier keeps its ID: the new address
// belongs to this order, and the master record follows only if the save box is ticked.
void TFrameBestellungAdresseingabe::adresseGeaendert()
{
    if (!reagieren_)
        return;
    // Cleared as well as hidden, because LieferantennummerPruefen looks up whatever number is left
    // when the field loses the focus and returns at once on an empty text.
    EditLieferantennummer->clear();
    EditLieferantennummer->hide();
    if (lieferantID() > 0) {
        speicherBoxZeigen(true);
        lieferantGeaendert_ = true;
    }
}

void TFrameBestellungAdresseingabe::kontaktGetippt()
{
    if (!reagieren_)
        return;
    EditLieferantennummer->clear();
    EditLieferantennummer->hide();
    // A contact needs salutation and last name to be saved; the first name may be missing. "Herr"
    // with "Muster" offers the save box, "Herr" alone does not.
    if (lieferantID() > 0 && !ComboBoxAnrede->currentText().isEmpty() && !EditNachname->text().isEmpty()) {
        speicherBoxZeigen(true);
        kontaktGeaendert_ = true;
    }
}

// Makes s the supplier of the order: copies its address into the header, loads its contacts and
// takes over its main contact. An unknown ID returns before the first change and leaves the header
// as it was.
void TFrameBestellungAdresseingabe::LieferantenUebernehmen(int s)
{
    fb::Query& k = kopf();
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Statement lf(DataModuleMain->IB_ConnectionMain, &transaktion());
    lf.setSql(S("select * from BAS_SUPPLIER WHERE ID=:ID"));
    lf.paramByName(S("ID")).setInteger(s);
    lf.execute();
    if (!lf.hasRow())
        return;
    const double rabatt = lf.fieldByName(S("DISCOUNT")).isNull() ? 0 : lf.fieldByName(S("DISCOUNT")).asDouble();
    // At most one message appears. With a remembered discount of 5, a supplier with 3 gives the
    // first one, which also mentions the lot size; another supplier with 5 gives the second; the
    // same supplier again gives none.
    if (e.LieferantID > 0 && rabatt != gemerkterRabatt_)
        ui::showMessage({ ui::Icon::Warning, S("Achtung..."),
            S("Der von Ihnen ausgewählte Lieferant hat einen voreingestellten Rabatt, der sich von dem Rabatt des "
              "vorherigen Lieferanten unterscheidet!\r\rDer neue Rabatt wird bei den ab jetzt angelegten Positionen "
              "berücksichtigt.\r\r\n\rBeachten Sie auch, dass dieser Lieferant die evtl. bereits ausgewählten Artikel "
              "möglicherweise in einer bestimmten Losgröße liefert."),
            ui::buttons(ui::Ok) });
    else if (e.LieferantID > 0 && s != gemerkterLieferant_)
        ui::showMessage({ ui::Icon::Warning, S("Achtung..."),
            S("Beachten Sie bitte, dass dieser Lieferant die evtl. bereits ausgewählten Artikel möglicherweise in "
              "einer bestimmten Losgröße liefert."),
            ui::buttons(ui::Ok) });
    // Replaced only after the comparison above, so the next choice is measured against this
    // supplier.
    gemerkterLieferant_ = s;
    gemerkterRabatt_ = rabatt;
    LabelLieferantennummer->setText(lf.fieldByName(S("SUPPNO")).asString());
    // The former value is put back at the end instead of true, because these methods nest:
    // AnsprechpartnerUebernehmen is called below with the flag already off and must leave it off.
    const bool vorher = reagieren_;
    reagieren_ = false;
    if (k.state() == fb::DataSetState::Browse)
        k.edit();
    feld(k, "SUPPLIERID").setInteger(s);
    for (const char* f : { "NAME1", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY" })
        feld(k, f).setValue(lf.fieldByName(S(f)).value());
    // The list has to hold the contacts of the new supplier before the main contact can be
    // selected in it.
    kontakteLesen(s);
    // The header now agrees with the master record, so there is no address change left to write
    // back.
    lieferantGeaendert_ = false;
    ausStamm_ = true;
    LinkWeitereDaten->show();
    // A supplier without a main contact gives 0, which clears the contact of the previous supplier
    // from the header.
    const int hauptkontakt
        = lf.fieldByName(S("CONTACTIDMAIN")).isNull() ? 0 : lf.fieldByName(S("CONTACTIDMAIN")).asInteger();
    AnsprechpartnerUebernehmen(hauptkontakt > 0 ? hauptkontakt : 0);
    // Comes last, because it reads SUPPLIERID, CONTACTID and the length of the contact list, all
    // set above.
    LayoutAnpassen(1);
    reagieren_ = vorher;
}

// Writes contact c into the header, with its name parts copied beside the ID; 0 clears them all.
// Without a matching contact row the name parts become null.
void TFrameBestellungAdresseingabe::AnsprechpartnerUebernehmen(int c)
{
    fb::Query& k = kopf();
    if (k.state() == fb::DataSetState::Browse)
        k.edit();
    const bool vorher = reagieren_;
    reagieren_ = false;
    if (c == 0) {
        for (const char* f : { "CONTACTID", "CONTACTADDR", "CONTACTTITLE", "CONTACTNAME1", "CONTACTNAME2" })
            feld(k, f).clear();
    } else {
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
        s.setSql(S("select CONTADDR, CONTTITLE, CONTNAME1, CONTNAME2 from BAS_SUPPLIER_CONTACTS where ID = :ID"));
        s.paramByName(S("ID")).setInteger(c);
        s.execute();
        feld(k, "CONTACTID").setInteger(c);
        feld(k, "CONTACTADDR").setValue(s.hasRow() ? s.fieldByName(S("CONTADDR")).value() : QVariant());
        feld(k, "CONTACTTITLE").setValue(s.hasRow() ? s.fieldByName(S("CONTTITLE")).value() : QVariant());
        feld(k, "CONTACTNAME1").setValue(s.hasRow() ? s.fieldByName(S("CONTNAME1")).value() : QVariant());
        feld(k, "CONTACTNAME2").setValue(s.hasRow() ? s.fieldByName(S("CONTNAME2")).value() : QVariant());
    }
    // The salutation combo has no binding and must be set by hand. Since reagieren_ is off, its
    // handler neither writes the value again nor marks the contact as typed.
    ComboBoxAnrede->setCurrentText(feld(k, "CONTACTADDR").asString());
    ComboBoxAnsprechpartner->setCurrentIndex(std::max(0, ComboBoxAnsprechpartner->findData(c)));
    reagieren_ = vorher;
}

// Switches between typing a contact and choosing one from the list. The text of the link is the
// state: "(neu...)" starts a new contact, "(zurück)" returns to the remembered one, and "(andere)"
// leads from a typed contact to the list. A changed caption must therefore be changed in
// LayoutAnpassen too.
void TFrameBestellungAdresseingabe::KontaktLinkKlick()
{
    fb::Query& k = kopf();
    if (k.state() == fb::DataSetState::Browse)
        k.edit();
    const QString link = LinkKontakt->linkText();
    // Taken from the text that was clicked, before the branches below change it; the visibility at
    // the end depends on it.
    const bool getippteFelder = link == S("(neu...)");
    if (link == S("(neu...)")) {
        // Remembered for the way back. -1 means that the header had no contact.
        gemerkterKontakt_ = feld(k, "CONTACTID").isNull() ? -1 : feld(k, "CONTACTID").asInteger();
        const bool vorher = reagieren_;
        reagieren_ = false;
        // The marker makes LayoutAnpassen treat the contact as typed instead of looking for it
        // among the stored ones.
        feld(k, "CONTACTID").setInteger(kGetippt);
        for (const char* f : { "CONTACTADDR", "CONTACTNAME1", "CONTACTNAME2" })
            feld(k, f).clear();
        ComboBoxAnrede->setCurrentText(QString());
        reagieren_ = vorher;
        LinkKontakt->setLinkText(S("(zurück)"));
    } else if (link == S("(zurück)")) {
        if (feld(k, "CONTACTID").asInteger() == kGetippt && gemerkterKontakt_ == -1) {
            LinkKontakt->setLinkText(S("(andere)"));
            LinkKontakt->setVisible(ComboBoxAnsprechpartner->count() > 1);
            return;
        }
        // A remembered 42 brings contact 42 back from the master data; a negative marker becomes 0
        // and clears the contact.
        AnsprechpartnerUebernehmen(std::max(gemerkterKontakt_, 0));
        LinkKontakt->setLinkText(S("(neu...)"));
        kontaktGeaendert_ = false;
        // If the address was changed as well, the box still has something to save and must stay.
        if (!lieferantGeaendert_) {
            CheckBoxSpeichern->setChecked(false);
            CheckBoxSpeichern->hide();
        }
    } else { // "(andere)"
        LinkKontakt->setLinkText(S("(zurück)"));
    }
    ComboBoxAnrede->setVisible(getippteFelder);
    EditVorname->setVisible(getippteFelder);
    EditNachname->setVisible(getippteFelder);
    ComboBoxAnsprechpartner->setVisible(!getippteFelder);
}

// Returns the address to the state without a supplier. SUPPLIERID becomes null and not -1000, so
// KundeneingabePruefen checks the next name against the master data again.
void TFrameBestellungAdresseingabe::FelderLeeren()
{
    fb::Query& k = kopf();
    if (k.state() == fb::DataSetState::Browse)
        k.edit();
    const bool vorher = reagieren_;
    reagieren_ = false;
    for (const char* f : { "SUPPLIERID", "ADDRESS", "NAME1", "NAME2", "NAME3", "STREET", "ZIPCODE", "CITY", "CONTACTID",
             "CONTACTADDR", "CONTACTTITLE", "CONTACTNAME1", "CONTACTNAME2" })
        feld(k, f).clear();
    // The country gets the configured value instead of being cleared; an empty option is stored as
    // null.
    const QString land = DataModuleMain->HoleOptionsWert(kOptionLand);
    feld(k, "COUNTRY").setValue(land.isEmpty() ? QVariant() : QVariant(land));
    ComboBoxAnrede->setCurrentText(QString());
    ComboBoxAnsprechpartner->clear();
    ausStamm_ = lieferantGeaendert_ = false;
    LinkWeitereDaten->hide();
    LayoutAnpassen(0);
    // With the address empty, entry by number is possible again if the application parameter
    // allows it.
    EditLieferantennummer->setVisible(Global->Anwendungsparameter->EingabeLieferantennummer());
    reagieren_ = vorher;
}

// Lets the user pick a supplier in the search window, with suchtext as its starting text. An
// answer of 0 or below leaves the header untouched.
void TFrameBestellungAdresseingabe::StammdatenWaehlen(const QString& suchtext)
{
    const int id = uFormKundenSuche::KundenLieferantenSuche(suchtext, 0, 1, &transaktion());
    if (id > 0)
        LieferantenUebernehmen(id);
}

// Runs when the focus leaves the company name. While the order has no supplier, it offers the
// master suppliers of the same name; if none is found or taken, the supplier is marked as typed by
// hand. Once SUPPLIERID is set it returns early, so the question is not asked again for every
// later edit.
void TFrameBestellungAdresseingabe::KundeneingabePruefen()
{
    fb::Query& k = kopf();
    // Text still waiting in the field link goes into the header first, so the steps below work on
    // the row as typed.
    if (ui::FieldLink* l = ui::FieldLink::of(EditFirmenname); l && l->pending())
        l->write();
    const QString name = EditFirmenname->text().trimmed();
    // reagieren_ is also off after Deaktivieren, so a late loss of focus while the dialog closes
    // has no effect here.
    if (!reagieren_ || !feld(k, "SUPPLIERID").isNull() || name.isEmpty())
        return;
    fb::Query treffer(DataModuleMain->IB_ConnectionMain);
    // Upper case on both sides makes the comparison independent of case: "Muster GmbH" finds
    // "MUSTER gmbh". The whole name has to match; parts of it find nothing.
    treffer.setSql(S("select * from BAS_SUPPLIER where UPPER(NAME1) = :NAME1"));
    treffer.paramByName(S("NAME1")).setString(name.toUpper());
    treffer.setFetchWholeRows(true);
    treffer.open();
    // With the answer 1, the row on which the query then stands is the one taken over.
    if (!treffer.isEmpty() && uFormMeldungKundenauswahl::Anzeigen(treffer, true) == 1) {
        LieferantenUebernehmen(feld(treffer, "ID").asInteger());
        return;
    }
    if (k.state() == fb::DataSetState::Browse)
        k.edit();
    feld(k, "SUPPLIERID").setInteger(kGetippt);
    LinkWeitereDaten->hide();
    LayoutAnpassen(1);
}

void TFrameBestellungAdresseingabe::LieferantennummerPruefen()
{
    const QString t = EditLieferantennummer->text().trimmed();
    if (t.isEmpty())
        return;
    bool ok = false;
    // toInt refuses letters as well as numbers beyond the range of int. The text stays in the
    // field then, so the user can correct it.
    const int nummer = t.toInt(&ok);
    if (!ok) {
        ui::showMessage({ ui::Icon::Error, S("Fehlerhafte Daten..."), S("Geben Sie bitte einen ganzzahligen Wert ein!"),
            ui::buttons(ui::Ok) });
        return;
    }
    // Emptied before the search, so a further loss of focus finds no number and does not search a
    // second time.
    EditLieferantennummer->clear();
    const int id = uFormKundenSuche::KundenLieferantenSuche(QString(), nummer, 1, &transaktion());
    if (id > 0)
        LieferantenUebernehmen(id);
    else if (id == kNichtGefunden)
        ui::showMessage({ ui::Icon::Error, S("Keine Daten..."),
            S("Es wurde kein lieferant mit der Lieferantennummer: ") + QString::number(nummer) + S(" gefunden!"),
            ui::buttons(ui::Ok) });
}

// Creates a master supplier from the header fields through the registered callback and gives its
// ID. On an exception, which is shown, or without a callback it gives -1. The header takes the new
// ID only if it is above 0.
int TFrameBestellungAdresseingabe::LiferantenImLiferantenstammSpeichern()
{
    ui::WaitCursor sanduhr;
    fb::Query& k = kopf();
    try {
        TLieferantenRecord l;
        l.ID = 0;
        l.NAME1 = feld(k, "NAME1").asString();
        l.NAME3 = feld(k, "NAME3").asString();
        l.STREET = feld(k, "STREET").asString();
        l.COUNTRY = feld(k, "COUNTRY").asString();
        l.ZIPCODE = feld(k, "ZIPCODE").asString();
        l.CITY = feld(k, "CITY").asString();
        const QString anrede = feld(k, "CONTACTADDR").asString(), name = feld(k, "CONTACTNAME1").asString();
        // 0 asks for a new main contact, -1 for none. Salutation and last name are both needed:
        // "Herr" with "Muster" gives 0, "Herr" alone gives -1.
        l.MAINCONTACT.ID = anrede.isEmpty() || name.isEmpty() ? -1 : 0;
        l.MAINCONTACT.CONTADDR = anrede;
        l.MAINCONTACT.CONTNAME1 = name;
        l.MAINCONTACT.CONTNAME2 = feld(k, "CONTACTNAME2").asString();
        const auto& anlegen = BestellMaskenDienste().LieferantenAnlegen;
        const int id = anlegen ? anlegen(&transaktion(), l) : -1;
        if (id > 0) {
            if (k.state() == fb::DataSetState::Browse)
                k.edit();
            feld(k, "SUPPLIERID").setInteger(id);
            // The ID was set to 0 or -1 above, so a value above 0 comes from the callback and is
            // the contact it created.
            if (l.MAINCONTACT.ID > 0)
                feld(k, "CONTACTID").setInteger(l.MAINCONTACT.ID);
        }
        return id;
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QString(), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        return -1;
    }
}

// Inserts the typed contact as a new row of the supplier; an existing contact is not updated.
// Gives the new ID, or -1 after an error has been shown. Entering the ID in the header is left to
// the caller.
int TFrameBestellungAdresseingabe::AnsprechpartnerSpeichern(int lieferant)
{
    fb::Query& k = kopf();
    try {
        fb::Connection& c = DataModuleMain->IB_ConnectionMain;
        // Drawn before the insert, so the ID can be returned without reading the row back.
        const int id = int(c.genId(S("BAS_SUPPCONT_PRIMARYKEY")));
        fb::Statement s(c, &transaktion());
        s.setSql(S("insert into BAS_SUPPLIER_CONTACTS (ID, SUPPLIERID, CONTADDR, CONTNAME1, CONTNAME2) values (:ID, "
                   ":SUPPLIERID, :CONTADDR, :CONTNAME1, :CONTNAME2)"));
        s.paramByName(S("ID")).setInteger(id);
        s.paramByName(S("SUPPLIERID")).setInteger(lieferant);
        s.paramByName(S("CONTADDR")).setValue(feld(k, "CONTACTADDR").value());
        s.paramByName(S("CONTNAME1")).setValue(feld(k, "CONTACTNAME1").value());
        s.paramByName(S("CONTNAME2")).setValue(feld(k, "CONTACTNAME2").value());
        s.execute();
        return id;
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QString(), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        return -1;
    }
}

// Writes the address of the order back to master supplier s and arranges for its document folder
// to be renamed. If the record is gone, nothing happens. Errors are shown and not passed on, so
// Deaktivieren continues and posts the order in that case too.
void TFrameBestellungAdresseingabe::AenderungenAnLieferantendatenSpeichern(int s)
{
    fb::Query& k = kopf();
    fb::Transaction& t = transaktion();
    try {
        // The old name has to be read before the update: the folder path is formed from number and
        // name, and the update replaces the name within this same transaction.
        fb::Statement alt(DataModuleMain->IB_ConnectionMain, &t);
        alt.setSql(S("select SUPPNO, NAME1 from BAS_SUPPLIER where ID = :ID"));
        alt.paramByName(S("ID")).setInteger(s);
        alt.execute();
        if (!alt.hasRow())
            return;
        const QString nummer = alt.fieldByName(S("SUPPNO")).asString();
        const QString alterOrdner = LieferantenDokumenteOrdner(nummer, alt.fieldByName(S("NAME1")).asString());
        const QString neuerOrdner = LieferantenDokumenteOrdner(nummer, feld(k, "NAME1").asString());
        // the six address fields only, in the document transaction
        fb::Statement u(DataModuleMain->IB_ConnectionMain, &t);
        u.setSql(S("update BAS_SUPPLIER set NAME1 = :NAME1, NAME3 = :NAME3, STREET = :STREET, COUNTRY = :COUNTRY, "
                   "ZIPCODE = :ZIPCODE, CITY = :CITY where ID = :ID"));
        for (const char* f : { "NAME1", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY" })
            u.paramByName(S(f)).setValue(feld(k, f).value());
        u.paramByName(S("ID")).setInteger(s);
        u.execute();
        // Nothing to rename if the path stays the same, as after a change of street only, or if
        // the supplier has no folder yet.
        if (alterOrdner == neuerOrdner || !QDir(alterOrdner).exists())
            return;
        // the folder follows the name once the name is committed, never when it is rolled back
        // each handler first puts the previous handlers back (which ends the handler itself,
        // so it works on copies only), then does its part
        auto vorherCommit = t.afterCommit;
        auto vorherRollback = t.afterRollback;
        // The paths are captured by value, because the handler runs at the commit, long after this
        // method has returned.
        t.afterCommit = [vorherCommit, vorherRollback, alterOrdner, neuerOrdner](fb::Transaction& tr) {
            const auto commit = vorherCommit;
            const QString von = alterOrdner, nach = neuerOrdner;
            // With both handlers put back, the rename happens once; a later commit of the same
            // transaction does not repeat it.
            tr.afterRollback = vorherRollback;
            tr.afterCommit = commit;
            if (commit)
                commit(tr);
            // The new name is already committed at this point, so a failed rename can only be
            // reported. The folder then keeps its old name.
            if (!QDir().rename(von, nach))
                ui::showMessage({ ui::Icon::Error, S("Fehler..."),
                    S("Der Dokumentenordner des Lieferanten konnte nicht umbenannt werden:\n") + von,
                    ui::buttons(ui::Ok) });
        };
        // A rollback also undoes the new name, so the waiting rename is dropped and only the
        // earlier handler runs.
        t.afterRollback = [vorherCommit, vorherRollback](fb::Transaction& tr) {
            const auto rollback = vorherRollback;
            tr.afterCommit = vorherCommit;
            tr.afterRollback = rollback;
            if (rollback)
                rollback(tr);
        };
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, S("Fehler..."),
            S("Die Änderungen konnten nicht in den Lieferantenstamm geschrieben werden:\n")
                + QString::fromUtf8(e.what()),
            ui::buttons(ui::Ok) });
    }
}

// Ends the editing and gives 0 when discarded, 1 when posted and 255 when a new supplier could not
// be created. The order of steps matters: pending text goes into the header first, then the master
// data is written from the header, then the row with any new IDs is posted.
unsigned char TFrameBestellungAdresseingabe::Deaktivieren(bool speichern)
{
    fb::Query& k = kopf();
    // A field that still has the focus may hold text that has not reached the header, for example
    // when OK is pressed by its key.
    for (QWidget* w : std::initializer_list<QWidget*> { EditFirmenname, EditNamenszusatz, EditStrasse, LookupComboLand,
             EditPLZ, EditOrt, EditVorname, EditNachname })
        if (ui::FieldLink* l = ui::FieldLink::of(w); l && l->pending())
            l->write();
    // Stays off until the next Aktivieren, so nothing that happens during closing counts as input.
    reagieren_ = false;
    unsigned char ergebnis = 0;
    // Called last on every way out. The header query is only detached and stays open, as it
    // belongs to the data module.
    const auto schliessen = [this] {
        DataSourceKopf->clearDataSet();
        IBOQuerySUP_COUNTRIES->close();
        IBOQueryKontakte->close();
    };
    if (!speichern) {
        // Takes back the unposted changes of the header row only. A supplier already written
        // through WeitereDatenKlick remains in the transaction for its owner to commit or roll
        // back.
        if (k.state() == fb::DataSetState::Edit || k.state() == fb::DataSetState::Insert)
            k.cancel();
        schliessen();
        return 0;
    }
    if (CheckBoxSpeichern->isChecked()) {
        // A changed master supplier is updated and one typed by hand is created. ausStamm_ covers
        // the case in between: if only the contact of a master supplier was changed, the supplier
        // must not be created a second time.
        if (lieferantGeaendert_)
            AenderungenAnLieferantendatenSpeichern(lieferantID());
        else if (!ausStamm_ && LiferantenImLiferantenstammSpeichern() == -1) {
            if (k.state() == fb::DataSetState::Edit || k.state() == fb::DataSetState::Insert)
                k.cancel();
            schliessen();
            return 255;
        }
        // The flag is set for master suppliers only; the contact of a new supplier is created
        // along with it as MAINCONTACT. If the insert fails, CONTACTID stays as it is and the
        // order is still posted.
        if (kontaktGeaendert_) {
            const int kontakt = AnsprechpartnerSpeichern(lieferantID());
            if (kontakt > 0) {
                if (k.state() == fb::DataSetState::Browse)
                    k.edit();
                feld(k, "CONTACTID").setInteger(kontakt);
            }
        }
    }
    if (k.state() == fb::DataSetState::Edit || k.state() == fb::DataSetState::Insert)
        k.post();
    ergebnis = 1;
    schliessen();
    return ergebnis;
}

// Refills both menus for the supplier now in the header, which may have changed since they were
// last opened. Without a header row they keep their former entries.
void TFrameBestellungAdresseingabe::KontextmenueAnpassen()
{
    fb::Query& k = kopf();
    if (!k.active() || k.isEmpty())
        return;
    try {
        TAnwendungsFunktionen& f = AnwendungsFunktionen();
        const QString name = feld(k, "NAME1").asString();
        f.AnrufMenusAnpassen(1, name, MenuLieferantenAnrufen, k, S("SUPPLIERID"));
        f.EmailMenusAnpassen(1, name, MenuEmailSenden, k, S("SUPPLIERID"));
    } catch (const std::exception&) {
        // the menus stay as they were; the address itself is not affected
    }
}

// Completes postcode and city from each other. ortFeld names the field that was left: after the
// city the postcode is looked up, after the postcode the city. An empty field starts no search.
void TFrameBestellungAdresseingabe::ortPlzErgaenzen(bool ortFeld)
{
    fb::Query& k = kopf();
    for (QLineEdit* w : { EditPLZ, EditOrt })
        if (ui::FieldLink* l = ui::FieldLink::of(w); l && l->pending())
            l->write();
    // The pending text was written just above, so a row still in browse state has not been edited.
    // Merely tabbing through the fields then starts no search.
    if (!reagieren_ || !k.active() || k.state() == fb::DataSetState::Browse)
        return;
    const QString plz = feld(k, "ZIPCODE").asString(), ort = feld(k, "CITY").asString();
    if ((ortFeld ? ort : plz).isEmpty())
        return;
    QString ergebnis;
    OrtPLZSuche(feld(k, "COUNTRY").asString(), plz, ort, ergebnis, ortFeld ? 1 : 0);
    // an answer replaces the other field; nothing typed there yet takes even an empty one
    if (!ergebnis.isEmpty() || (ortFeld ? plz : ort).isEmpty())
        feld(k, ortFeld ? "ZIPCODE" : "CITY").setValue(ergebnis.isEmpty() ? QVariant() : QVariant(ergebnis));
}

// Handles F6 and the loss of focus for the fields registered in the constructor. F6 is consumed; a
// loss of focus is passed on, because the line edits need it for their own work.
bool TFrameBestellungAdresseingabe::eventFilter(QObject* o, QEvent* e)
{
    if (o == EditFirmenname && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F6) {
        StammdatenWaehlen(EditFirmenname->text());
        return true;
    }
    if (e->type() == QEvent::FocusOut) {
        if (o == EditPLZ || o == EditOrt)
            ortPlzErgaenzen(o == EditOrt);
        else if (o == EditFirmenname)
            KundeneingabePruefen();
        else if (o == EditLieferantennummer)
            LieferantennummerPruefen();
    }
    return ui::Frame::eventFilter(o, e);
}

// Dialog around the address frame. Its two actions only set the modal result; posting or
// cancelling the header row is left to AdresseBearbeiten, which must call Aktivieren before
// showing it and Deaktivieren afterwards.
TFormBestellAdresse::TFormBestellAdresse(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(S("FormBestellAdresse"));
    setWindowTitle(S("Adresse ändern"));
    auto* layout = new QVBoxLayout(clientArea());
    FrameBestellungAdresseingabe1 = new TFrameBestellungAdresseingabe(clientArea());
    layout->addWidget(FrameBestellungAdresseingabe1);
    ActionOK = actions().add(S("ActionOK"), S("OK"), QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionAbbrechen = actions().add(
        S("ActionAbbrechen"), S("Abbrechen"), QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionOK, S("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, S("ButtonAbbrechen"));
    setFixedSize(560, 330);
}

// Edits the address of the current header row in the dialog and gives the result of Deaktivieren:
// 1 posted, 0 discarded, 255 after an error that was shown. Any way of closing other than OK
// counts as discarding. The form lives on the stack, so its fields are still there when
// Deaktivieren collects pending text.
unsigned char AdresseBearbeiten()
{
    try {
        TFormBestellAdresse form(ui::mainWindow());
        form.FrameBestellungAdresseingabe1->Aktivieren();
        const bool ok = ui::execModal(form) == ui::DialogBase::mrOk;
        return form.FrameBestellungAdresseingabe1->Deaktivieren(ok);
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QString(), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        return 255;
    }
}
