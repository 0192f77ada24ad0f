/*
 * Lets the user type or pick the customer address of a document and writes it straight into the
 * document's header query. Aktivieren attaches the header, loads lists and contacts and sets
 * aktiv_, which lets the change handlers run; Deaktivieren writes pending text, saves to the
 * master data if ticked, and posts or cancels. In between, picking, clearing and typing change
 * header columns, and feldGeaendert reacts to those changes. CUSTID and CONTACTID decide what
 * LayoutAnpassen shows. The company and the private panel edit the same columns, so panelsZeigen
 * shows one of them at a time.
 */
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/core/WidgetMember.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/header/uFormMeldungKundenauswahl.h"
#include "velmaro/partners/uFormKundenSuche.h"
#include "velmaro/partners/uFormOrtPLZSuche.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <span>

namespace {

// The list has two uses: KundenUebernehmen copies these columns from the master, and feldGeaendert
// treats a change in one of them as an edit of the customer. A column added here takes part in
// both.
const char* const kKundenfelder[]
    = { "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY" };
// The contact columns whose changes feldGeaendert watches. CONTACTTITLE is missing because no
// widget of the frame edits it; it is written only when a contact is taken over or cleared.
const char* const kKontaktfelder[] = { "CONTACTADDR", "CONTACTNAME1", "CONTACTNAME2" };
const QString kKeineNummer = QStringLiteral("-------");
// the options of the default delivery and payment term and of the client firm's country
constexpr int kOptionLieferbedingung = 6, kOptionZahlungsbedingung = 7, kOptionLand = 61;

QLabel* beschriftung(QWidget* parent, const QString& text, int x, int y, int w = 134)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 21);
    return l;
}

using A = TFrameVorgangAdresseingabe;

// what a field of the address panels is: a caption, an edit, a salutation box that also
// takes typed text, or the country list
enum class Art { Beschriftung, Feld, Auswahl, Land };

// One widget of an address panel in the order of the focus: where it lies, its object name
// (the caption's text), the column of the document head it edits, the member that keeps it
// and the hint for F1.
struct Feld
{
    Art art;
    QRect g;
    const char* name;
    const char* spalte = nullptr;
    ui::WidgetMember<A, QLabel, QLineEdit, QComboBox, ui::LookupCombo> ziel = {};
    const char* hinweis = nullptr;
};
// a caption in the caption column
constexpr Feld text(int y, const char* text, QLabel* A::*ziel = nullptr)
{
    // Captions normally need no member. "Kontaktperson:" has one because the two contact modes
    // move it.
    return { Art::Beschriftung, { 8, y, 134, 21 }, text, nullptr, ziel };
}

// the company: names, street and place above the contact person
constexpr Feld kFirma[] = {
    text(2, "Firmenname:"),
    { Art::Feld, { 142, 2, 95, 21 }, "wwDBEditVornameFirma", "NAME2", &A::wwDBEditVornameFirma },
    { Art::Feld, { 142, 2, 257, 21 }, "wwDBEditNameFirma", "NAME1", &A::wwDBEditNameFirma,
        "Firmenname|Geben Sie hier den Namen der Firma ein." },
    text(26, "Namenszusatz:"),
    { Art::Feld, { 142, 26, 257, 21 }, "wwDBEditNamenszusatzFirma", "NAME3", &A::wwDBEditNamenszusatzFirma },
    text(50, "Straße:"),
    { Art::Feld, { 142, 50, 257, 21 }, "wwDBEditStrasseFirma", "STREET", &A::wwDBEditStrasseFirma },
    text(74, "Land / PLZ / Ort:"),
    { Art::Land, { 142, 74, 60, 21 }, "wwDBLookupComboLandFirma", "COUNTRY", &A::wwDBLookupComboLandFirma },
    { Art::Feld, { 206, 74, 60, 21 }, "wwDBEditPLZFirma", "ZIPCODE", &A::wwDBEditPLZFirma },
    { Art::Feld, { 270, 74, 129, 21 }, "wwDBEditOrtFirma", "CITY", &A::wwDBEditOrtFirma },
    text(98, "Kontaktperson:", &A::LabelKontaktperson),
};
// the contact person typed in: salutation, first and last name
constexpr Feld kKontakt[] = {
    { Art::Auswahl, { 142, 98, 57, 21 }, "wwDBComboBoxAnredeKontakt", "CONTACTADDR", &A::wwDBComboBoxAnredeKontakt },
    { Art::Feld, { 203, 98, 73, 21 }, "wwDBEditVornameKontakt", "CONTACTNAME2", &A::wwDBEditVornameKontakt },
    { Art::Feld, { 280, 98, 119, 21 }, "wwDBEditNachnameKontakt", "CONTACTNAME1", &A::wwDBEditNachnameKontakt },
};
// the private customer
constexpr Feld kPrivat[] = {
    text(2, "Anrede / Titel:"),
    { Art::Auswahl, { 142, 2, 125, 21 }, "wwDBComboBoxAnredePrivat", "ADDRESS", &A::wwDBComboBoxAnredePrivat },
    { Art::Auswahl, { 274, 2, 125, 21 }, "wwDBComboBoxTitelPrivat", "TITLE", &A::wwDBComboBoxTitelPrivat },
    text(26, "Nachname / Vorname:"),
    { Art::Feld, { 142, 26, 125, 21 }, "wwDBEditNachnamePrivat", "NAME1", &A::wwDBEditNachnamePrivat,
        "Nachname|Geben Sie hier den Nachnamen des Kunden ein." },
    { Art::Feld, { 274, 26, 125, 21 }, "wwDBEditVornamePrivat", "NAME2", &A::wwDBEditVornamePrivat },
    text(50, "Straße:"),
    { Art::Feld, { 142, 50, 257, 21 }, "wwDBEditStrassePrivatkunde", "STREET", &A::wwDBEditStrassePrivatkunde },
    text(74, "Land / PLZ / Ort:"),
    { Art::Land, { 142, 74, 60, 21 }, "wwDBLookupComboLandPrivat", "COUNTRY", &A::wwDBLookupComboLandPrivat },
    { Art::Feld, { 206, 74, 60, 21 }, "wwDBEditPLZPrivat", "ZIPCODE", &A::wwDBEditPLZPrivat },
    { Art::Feld, { 270, 74, 129, 21 }, "wwDBEditOrtPrivat", "CITY", &A::wwDBEditOrtPrivat },
};

// the widgets of felder on panel, bound to the document head, kept in the frame's members
void felderAnlegen(A& a, QWidget* panel, std::span<const Feld> felder)
{
    // Qt chains the focus in the order in which widgets are created, so the order of the table
    // rows is also the tab order. For a caption, name holds the visible text; for the other kinds
    // it is the object name.
    for (const Feld& f : felder) {
        const QString name = QString::fromUtf8(f.name);
        QWidget* w = nullptr;
        switch (f.art) {
        case Art::Beschriftung:
            w = beschriftung(panel, name, f.g.x(), f.g.y(), f.g.width());
            break;
        case Art::Feld: {
            auto* e = ui::make<QLineEdit>(panel, name);
            e->setGeometry(f.g);
            ui::bind(e, a.DataSourceKopf, QLatin1String(f.spalte));
            w = e;
            break;
        }
        case Art::Auswahl: {
            auto* c = ui::make<QComboBox>(panel, name);
            // Editable, so that a salutation or title outside the list can be typed; NoInsert
            // keeps such text from being added to the list.
            c->setEditable(true);
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setGeometry(f.g);
            ui::BindOptions o;
            o.typedText = true;
            ui::bind(c, a.DataSourceKopf, QLatin1String(f.spalte), o);
            w = c;
            break;
        }
        case Art::Land: {
            auto* c = ui::make<ui::LookupCombo>(panel, name);
            c->setLookup(a.DataSourceSUP_COUNTRIES, QStringLiteral("CODE"),
                { QStringLiteral("CODE"), QStringLiteral("COUNTRY") });
            c->setGeometry(f.g);
            ui::bind(c, a.DataSourceKopf, QLatin1String(f.spalte));
            w = c;
            break;
        }
        }
        if (f.hinweis)
            w->setToolTip(QString::fromUtf8(f.hinweis));
        ui::keepWidget(a, f.ziel, w);
    }
}

// the value of an option row read by its id in the main transaction; invalid without a row
QVariant optionWert(int id)
{
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    c.setSql(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = :ID"));
    c.paramByName(QStringLiteral("ID")).setInteger(id);
    c.open();
    QVariant v;
    // A row with a null value is treated like a missing row: both give an invalid QVariant, which
    // callers can tell from an empty text.
    if (!c.eof() && !c.fields(0).isNull())
        v = c.fields(0).asString().trimmed();
    c.close();
    return v;
}

QVariant optionZahl(int id)
{
    // Text that is not a whole number gives an invalid QVariant, not 0: "12" becomes 12, while
    // "12a" and an empty value become invalid. FelderLeeren thus writes null into the term column
    // and not a term with the id 0.
    bool ok = false;
    const int n = optionWert(id).toString().toInt(&ok);
    return ok ? QVariant(n) : QVariant();
}

QString text(fb::Query& q, const char* feld)
{
    // A column the query does not have reads as empty text, so fieldByName is called only with
    // names that exist.
    const int i = q.fieldIndex(QLatin1String(feld));
    return i < 0 ? QString() : q.fieldByName(QLatin1String(feld)).asString();
}

} // namespace

// Builds the widgets and queries once; nothing is opened here and no header is attached yet. The
// bindings name a column of DataSourceKopf and get their data when Aktivieren sets the data set.
TFrameVorgangAdresseingabe::TFrameVorgangAdresseingabe(QWidget* parent)
    : ui::Frame(parent)
{
    setObjectName(QStringLiteral("FrameVorgangAdresseingabe"));
    setMinimumSize(500, 222);
    DataSourceKopf = new ui::DataSource(this);

    // lookups and master queries; their connection is the program's one
    fb::Connection& verbindung = DataModuleMain->IB_ConnectionMain;
    IBOQuerySUP_COUNTRIES = std::make_unique<fb::Query>(verbindung);
    // the row -100 "-ALL-" stands for every country in filters, no address lies there
    IBOQuerySUP_COUNTRIES->setSql(QStringLiteral("select ID, CODE, COUNTRY from SUP_COUNTRIES where ID >= 0"));
    IBOQuerySUP_COUNTRIES->setFetchWholeRows(true);
    IBOQuerySUP_ADDRESSES = std::make_unique<fb::Query>(verbindung);
    IBOQuerySUP_ADDRESSES->setSql(QStringLiteral("select ID, LABEL from SUP_ADDRESSES order by LABEL"));
    IBOQuerySUP_TITLES = std::make_unique<fb::Query>(verbindung);
    IBOQuerySUP_TITLES->setSql(QStringLiteral("select ID, LABEL from SUP_TITLES order by LABEL"));
    DataSourceSUP_COUNTRIES = new ui::DataSource(*IBOQuerySUP_COUNTRIES, this);
    IBOQueryBAS_CUSTOMERS = std::make_unique<fb::Query>(verbindung);
    IBOQueryBAS_CUSTOMERS->setSql(QStringLiteral("select * from BAS_CUSTOMERS WHERE ID=:ID"));
    // This query stays in the main transaction, while the others are given theirs in Aktivieren or
    // just before they are used.
    IBOQueryKontakte = std::make_unique<fb::Query>(verbindung, &DataModuleMain->IB_TransactionMain());
    IBOQueryKontakte->setSql(
        QStringLiteral("select ID, CONTADDR, CONTTITLE, CONTNAME1, CONTNAME2, CONTPOS from "
                       "BAS_CUSTOMERS_CONTACTS where CUSTID = :CUSTID ORDER BY CONTNAME1, CONTNAME2"));
    IBOQueryKontakte->setFetchWholeRows(true);

    // heading with the master-data link
    auto* ueberschrift = ui::make<QLabel>(
        this, QStringLiteral("LabelUeberschrift"), QStringLiteral(" Sie können die Kundendaten eingeben oder    "));
    ueberschrift->setGeometry(4, 2, ueberschrift->sizeHint().width(), 20);
    RzURLLabelStammdaten = ui::make<ui::LinkLabel>(
        this, QStringLiteral("RzURLLabelStammdaten"), QStringLiteral("aus den Stammdaten wählen..."));
    RzURLLabelStammdaten->setGeometry(
        4 + ueberschrift->sizeHint().width(), 2, RzURLLabelStammdaten->sizeHint().width(), 20);
    // the heading and its link stay inside the frame (a larger font makes them longer)
    setMinimumWidth(std::max(minimumWidth(), RzURLLabelStammdaten->geometry().right() + 8));
    connect(RzURLLabelStammdaten, &QLabel::linkActivated, this, [this] { StammdatenWaehlen(); });

    // customer number and layout option
    beschriftung(this, QStringLiteral("Kundennummer:"), 8, 26);
    LabelKundennummer = ui::make<QLabel>(this, QStringLiteral("LabelKundennummer"), kKeineNummer);
    QFont fett = LabelKundennummer->font();
    fett.setBold(true);
    LabelKundennummer->setFont(fett);
    LabelKundennummer->setGeometry(142, 26, 90, 21);
    EditKundennummer = ui::make<QLineEdit>(this, QStringLiteral("EditKundennummer"));
    // The edit lies on the same spot as the number label and covers it when shown. Aktivieren and
    // FelderLeeren decide whether it appears.
    EditKundennummer->setGeometry(142, 26, 80, 21);
    EditKundennummer->hide();
    connect(EditKundennummer, &QLineEdit::editingFinished, this, [this] { KundennummerEingegeben(); });
    RzDBRadioGroupKundenart = ui::make<QWidget>(this, QStringLiteral("RzDBRadioGroupKundenart"));
    RzDBRadioGroupKundenart->setGeometry(241, 24, 220, 24);
    GruppeKundenart = new QButtonGroup(RzDBRadioGroupKundenart);
    auto* firma
        = ui::make<QRadioButton>(RzDBRadioGroupKundenart, QStringLiteral("RadioButtonFirma"), QStringLiteral("Firma "));
    firma->setGeometry(0, 2, 70, 20);
    auto* privat = ui::make<QRadioButton>(
        RzDBRadioGroupKundenart, QStringLiteral("RadioButtonPrivatkunde"), QStringLiteral("Privatkunde"));
    privat->setGeometry(76, 2, 110, 20);
    // The ids matter beyond this place: the group is bound to CUSTKIND, and panelsZeigen takes id
    // 1 as the private customer.
    GruppeKundenart->addButton(firma, 0);
    GruppeKundenart->addButton(privat, 1);
    ui::bind(GruppeKundenart, RzDBRadioGroupKundenart, DataSourceKopf, QStringLiteral("CUSTKIND"));
    // A switch emits this twice, for the button going off and for the one going on. panelsZeigen
    // ignores the arguments and reads the checked id, so the second call gives the same picture.
    connect(GruppeKundenart, &QButtonGroup::idToggled, this, [this](int, bool) { panelsZeigen(); });

    // company panel, the contact person picked or typed in
    PanelFirma = ui::make<QWidget>(this, QStringLiteral("PanelFirma"));
    PanelFirma->setGeometry(0, 50, 500, 144);
    felderAnlegen(*this, PanelFirma, kFirma);
    RzURLLabelKontakt
        = ui::make<ui::LinkLabel>(PanelFirma, QStringLiteral("RzURLLabelKontakt"), QStringLiteral("(neu...)"));
    RzURLLabelKontakt->setGeometry(8, 116, 100, 18);
    connect(RzURLLabelKontakt, &QLabel::linkActivated, this, [this] { KontaktLinkKlick(); });
    wwDBLookupComboAnsprechpartner
        = ui::make<ui::ValueListCombo>(PanelFirma, QStringLiteral("wwDBLookupComboAnsprechpartner"));
    wwDBLookupComboAnsprechpartner->setGeometry(142, 106, 257, 21);
    ui::bind(wwDBLookupComboAnsprechpartner, DataSourceKopf, QStringLiteral("CONTACTID"));
    // Created after the link and the pick list, so that the typed contact fields follow them in
    // the tab order; this is why kKontakt is a table of its own.
    felderAnlegen(*this, PanelFirma, kKontakt);
    LabelAnredeVorNachname = ui::make<QLabel>(
        PanelFirma, QStringLiteral("LabelAnredeVorNachname"), QStringLiteral("Anrede/Vor-/Nachname"));
    LabelAnredeVorNachname->setGeometry(142, 121, 200, 18);
    QFont klein = LabelAnredeVorNachname->font();
    klein.setPointSizeF(klein.pointSizeF() * 0.85);
    LabelAnredeVorNachname->setFont(klein);
    LabelAnredeVorNachname->setEnabled(false);

    // private panel
    PanelPrivatkunde = ui::make<QWidget>(this, QStringLiteral("PanelPrivatkunde"));
    PanelPrivatkunde->setGeometry(0, 50, 500, 144);
    felderAnlegen(*this, PanelPrivatkunde, kPrivat);
    PanelPrivatkunde->hide();

    // below the panels
    RzURLLabelFelderLeeren
        = ui::make<ui::LinkLabel>(this, QStringLiteral("RzURLLabelFelderLeeren"), QStringLiteral("Felder leeren"));
    RzURLLabelFelderLeeren->setGeometry(8, 198, 82, 20);
    // FelderLeeren returns at once when there is no header; the layout call after it still resets
    // the controls in that case.
    connect(RzURLLabelFelderLeeren, &QLabel::linkActivated, this, [this] {
        FelderLeeren();
        LayoutAnpassen(false);
    });
    CheckBoxKundeSpeichern = ui::make<QCheckBox>(
        this, QStringLiteral("CheckBoxKundeSpeichern"), QStringLiteral("Kunden in den Stammdaten speichern"));
    CheckBoxKundeSpeichern->setGeometry(92, 198, CheckBoxKundeSpeichern->sizeHint().width(), 20);
    // Connected to clicked and not to toggled, so the setChecked calls in the code do not run it.
    // The link shows for a master customer while the box is off and for an unsaved one while it is
    // on: with CUSTID 57 ticking hides the link, with CUSTID 0 ticking shows it.
    connect(CheckBoxKundeSpeichern, &QCheckBox::clicked, this, [this](bool an) {
        const int kunde = wert("CUSTID").toInt();
        RzURLLabelWeitereKundendaten->setVisible(an ? kunde < 1 : kunde > 0);
    });
    RzURLLabelWeitereKundendaten = ui::make<ui::LinkLabel>(
        this, QStringLiteral("RzURLLabelWeitereKundendaten"), QStringLiteral("weitere Kundendaten..."));
    RzURLLabelWeitereKundendaten->setGeometry(496 - RzURLLabelWeitereKundendaten->sizeHint().width(), 198,
        RzURLLabelWeitereKundendaten->sizeHint().width(), 20);
    RzURLLabelWeitereKundendaten->hide();
    connect(RzURLLabelWeitereKundendaten, &QLabel::linkActivated, this, [this] { WeitereKundendatenAnzeigen(); });

    // leaving a name runs the automatic check; F6 there searches the master
    for (QLineEdit* e : { wwDBEditNameFirma, wwDBEditNachnamePrivat }) {
        connect(e, &QLineEdit::editingFinished, this, [this, e] { KundeneingabePruefen(e); });
        e->installEventFilter(this);
    }
    // Leaving the postal code looks up the place, and leaving the place looks up the postal code.
    for (QLineEdit* e : { wwDBEditPLZFirma, wwDBEditPLZPrivat })
        connect(e, &QLineEdit::editingFinished, this, [this] { plzOrtSuchen(false); });
    for (QLineEdit* e : { wwDBEditOrtFirma, wwDBEditOrtPrivat })
        connect(e, &QLineEdit::editingFinished, this, [this] { plzOrtSuchen(true); });
    // leaving the pick list empty drops the contact
    connect(wwDBLookupComboAnsprechpartner, &QComboBox::currentIndexChanged, this, [this](int i) {
        // aktiv_ keeps index changes during loading from wiping the header's contact. An id of 0
        // or below is left alone, because it does not point to a stored contact.
        if (aktiv_ && i < 0 && wert("CONTACTID").toInt() > 0) {
            inEdit();
            setzen("CONTACTID", QVariant());
        }
    });
    connect(DataSourceKopf, &ui::DataSource::fieldChanged, this, [this](int f) { feldGeaendert(f); });
    kontaktTippModus();

    PopupMenuFirma = new QMenu(this);
    PopupMenuFirma->setObjectName(QStringLiteral("PopupMenuFirma"));
    MenuKundenAnrufen = PopupMenuFirma->addMenu(QStringLiteral("&Kunden anrufen..."));
    MenuKundenAnrufen->setObjectName(QStringLiteral("MenuKundenAnrufen"));
    MenuEmailSenden = PopupMenuFirma->addMenu(QStringLiteral("E-Mail senden an Kunde"));
    MenuEmailSenden->setObjectName(QStringLiteral("MenuEmailSenden"));
    PanelFirma->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menus are adapted just before they pop up, so that they fit the header as it is at that
    // moment.
    connect(PanelFirma, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        KontextmenueAnpassen();
        PopupMenuFirma->popup(PanelFirma->mapToGlobal(pos));
    });
}

TFrameVorgangAdresseingabe::~TFrameVorgangAdresseingabe()
{
    // The header query belongs to someone else and may live on, so it is detached before the bound
    // widgets go.
    DataSourceKopf->clearDataSet();
}

bool TFrameVorgangAdresseingabe::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F6 && aktiv_) {
        // The cast relies on the filter being installed on the two name edits only; another kind
        // of widget must not get it. The number 0 means that the search goes by the text alone.
        auto* edit = static_cast<QLineEdit*>(o);
        kundeSuchenMitText(edit->text(), 0);
        return true;
    }
    return ui::Frame::eventFilter(o, e);
}

// ---------------------------------------------------------------- header access

QVariant TFrameVorgangAdresseingabe::wert(const char* feld) const
{
    // No header, a closed one, an unknown column and a null value all give an invalid QVariant.
    // Callers test it with isNull, or use toInt, which makes 0 of it and so "no master customer".
    if (!kopf_ || !kopf_->active() || kopf_->fieldIndex(QLatin1String(feld)) < 0)
        return {};
    const fb::Field f = kopf_->fieldByName(QLatin1String(feld));
    return f.isNull() ? QVariant() : f.value();
}

// Does not switch the header into edit state; callers run inEdit first or check the state
// themselves.
void TFrameVorgangAdresseingabe::setzen(const char* feld, const QVariant& wert)
{
    // the header tables differ in their columns (a letter has no terms, only invoices a VAT id)
    if (kopf_ && kopf_->fieldIndex(QLatin1String(feld)) >= 0)
        kopf_->fieldByName(QLatin1String(feld)).setValue(wert);
}

void TFrameVorgangAdresseingabe::inEdit()
{
    // Acts from the browse state only: a header already being edited or inserted keeps its state,
    // and a closed one is not touched.
    if (kopf_ && kopf_->state() == fb::DataSetState::Browse)
        kopf_->edit();
}

fb::Transaction& TFrameVorgangAdresseingabe::kundenTransaktion() const
{
    // Once this frame has read a customer through the main transaction, searches stay in that
    // transaction. Before that they run in the document transaction, provided the module exists.
    return kundeGelesen_ || !DataModuleVorgaenge ? DataModuleMain->IB_TransactionMain()
                                                 : DataModuleVorgaenge->IB_TransactionVorgang;
}

// ---------------------------------------------------------------- activation

void TFrameVorgangAdresseingabe::AnredenFuellen()
{
    for (QComboBox* box : { wwDBComboBoxAnredeKontakt, wwDBComboBoxAnredePrivat }) {
        // Clearing and refilling would otherwise signal changes of the box. The text is kept and
        // put back, because clear empties the edit line too; the field links below then show the
        // header's value again.
        const QSignalBlocker still(box);
        const QString t = box->currentText();
        box->clear();
        for (int r = 0; r < IBOQuerySUP_ADDRESSES->rowCount(); ++r)
            box->addItem(IBOQuerySUP_ADDRESSES->text(r, 1));
        box->setCurrentIndex(-1);
        box->setEditText(t);
    }
    for (QComboBox* box : { wwDBComboBoxAnredeKontakt, wwDBComboBoxAnredePrivat })
        if (auto* l = ui::FieldLink::of(box))
            l->show();
}

void TFrameVorgangAdresseingabe::TitelFuellen()
{
    // The blocker lives until the end of the method, so neither the refill nor the link's show
    // signals a change.
    const QSignalBlocker still(wwDBComboBoxTitelPrivat);
    wwDBComboBoxTitelPrivat->clear();
    for (int r = 0; r < IBOQuerySUP_TITLES->rowCount(); ++r)
        wwDBComboBoxTitelPrivat->addItem(IBOQuerySUP_TITLES->text(r, 1));
    if (auto* l = ui::FieldLink::of(wwDBComboBoxTitelPrivat))
        l->show();
}

void TFrameVorgangAdresseingabe::kontakteOeffnen(int kundeID)
{
    fb::Query& q = *IBOQueryKontakte;
    // Closed first, because the query may still be open with the previous customer's number.
    q.close();
    q.paramByName(QStringLiteral("CUSTID")).setInteger(kundeID);
    q.open();
    // the display text: salutation, title, first and last name and the position, each when given
    std::vector<ui::ValueListItem> eintraege;
    for (int r = 0; r < q.rowCount(); ++r) {
        auto teil = [&](const char* feld) { return q.text(r, q.fieldIndex(QLatin1String(feld))); };
        QString t;
        for (const char* f : { "CONTADDR", "CONTTITLE", "CONTNAME2" })
            if (!teil(f).isEmpty())
                t += teil(f) + QLatin1Char(' ');
        t += teil("CONTNAME1");
        if (!teil("CONTPOS").isEmpty())
            t += QStringLiteral(" (") + teil("CONTPOS") + QStringLiteral(") ");
        // The entry is keyed by the contact's ID and its text is cut to 150 characters. With
        // "Frau", "Dr.", first name "Eva", last name "Muster" and position "Einkauf" the text is
        // "Frau Dr. Eva Muster (Einkauf) ".
        eintraege.push_back({ q.value(r, q.fieldIndex(QStringLiteral("ID"))), t.left(150) });
    }
    {
        // Replacing the items can set the index to -1. Without the blocker the constructor's
        // handler could take that for an emptied pick list and drop the contact from the header.
        const QSignalBlocker still(wwDBLookupComboAnsprechpartner);
        wwDBLookupComboAnsprechpartner->setItems(eintraege);
    }
    if (auto* l = ui::FieldLink::of(wwDBLookupComboAnsprechpartner))
        l->show();
}

void TFrameVorgangAdresseingabe::AktiviereDBControls(bool an)
{
    // Reaches the bound widgets through their "dataField" property, at any depth below the frame.
    // Captions, links and other widgets without the property keep their state.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("dataField").isValid())
            w->setEnabled(an);
}

// Attaches the frame to a document header and brings the display into line with it. It may be
// called again for another header: flags, lists and contacts are set up anew. Deaktivieren is the
// counterpart and has to follow, since it posts or cancels the header and releases it.
void TFrameVorgangAdresseingabe::Aktivieren(int modus, fb::Query* kopf)
{
    ui::WaitCursor sanduhr;
    try {
        // Switched off first, so that loading and attaching are not taken for changes by the user.
        // If an exception comes before the flag is set again, the handlers stay off.
        aktiv_ = false;
        gemerkterKontakt_ = -1;
        kundeGeaendert_ = false;
        kontaktGeaendert_ = false;
        kundeGelesen_ = false;
        fb::Transaction& vorgang = DataModuleVorgaenge->IB_TransactionVorgang;
        // The lists move to the document transaction, so each is closed before its transaction is
        // exchanged and opened again afterwards.
        for (fb::Query* q : { IBOQuerySUP_COUNTRIES.get(), IBOQuerySUP_ADDRESSES.get(), IBOQuerySUP_TITLES.get() }) {
            q->close();
            q->setTransaction(&vorgang);
            q->open();
        }
        AnredenFuellen();
        TitelFuellen();
        IBOQueryBAS_CUSTOMERS->setTransaction(&vorgang);

        // the optional name prefix of a company
        const bool vorname
            = Global && Global->Anwendungsparameter && Global->Anwendungsparameter->VornameBeiFirmenEingeben();
        wwDBEditVornameFirma->setVisible(vorname);
        // With the prefix shown, the name edit starts at 241, which leaves 4 pixels after the
        // prefix edit (142 + 95 = 237). Both variants end at the same edge: 241 + 158 = 142 + 257
        // = 399.
        wwDBEditNameFirma->setGeometry(vorname ? QRect(241, 2, 158, 21) : QRect(142, 2, 257, 21));
        if (vorname)
            setTabOrder(wwDBEditVornameFirma, wwDBEditNameFirma);

        editorModus_ = modus == 0;
        // Mode 0 works on the engine's current header even if kopf is given; the other modes fall
        // back to it when kopf is null.
        kopf_ = modus == 0 || !kopf ? DataModuleVorgaenge->wwDataSourceAktuellerVorgangskopf.DataSet() : kopf;
        if (!editorModus_) {
            AktiviereDBControls(false);
            DataSourceKopf->clearDataSet();
        }
        if (kopf_)
            DataSourceKopf->setDataSet(*kopf_);
        AktiviereDBControls(true);
        RzURLLabelStammdaten->setEnabled(editorModus_);
        RzURLLabelFelderLeeren->setEnabled(editorModus_);
        // Set after the header is attached, so the first display of its values does not count as
        // editing.
        aktiv_ = true;

        // Three cases: null means that no customer has been settled yet, 0 or below an address
        // without a master record, and a positive value a master customer. Where
        // LayoutAnpassen(true) is called, the contacts are opened before it, because it checks
        // whether there are any.
        const QVariant kunde = wert("CUSTID");
        if (kunde.isNull()) {
            ausStammdaten_ = false;
            LayoutAnpassen(false);
            vorherigerRabatt_ = 0;
            kontakteOeffnen(kOhneStammdaten);
        } else if (kunde.toInt() <= 0) {
            LabelKundennummer->setText(kKeineNummer);
            ausStammdaten_ = false;
            RzURLLabelWeitereKundendaten->hide();
            kontakteOeffnen(kOhneStammdaten);
            LayoutAnpassen(true);
        } else {
            fb::Query& k = *IBOQueryBAS_CUSTOMERS;
            k.close();
            k.setTransaction(&DataModuleMain->IB_TransactionMain());
            kundeGelesen_ = true;
            k.paramByName(QStringLiteral("ID")).setInteger(kunde.toInt());
            k.open();
            // Kept as the reference for KundenUebernehmen, which warns when the next customer's
            // discount differs. An id no longer found in the master counts as discount 0 and shows
            // the placeholder for the number.
            vorherigerRabatt_ = k.isEmpty() ? 0 : k.fieldByName(QStringLiteral("DISCOUNT")).asDouble();
            LabelKundennummer->setText(k.isEmpty() ? kKeineNummer : text(k, "CUSTNO"));
            k.close();
            kontakteOeffnen(kunde.toInt());
            ausStammdaten_ = true;
            RzURLLabelWeitereKundendaten->show();
            LayoutAnpassen(true);
        }
        const bool nummerEingabe
            = Global && Global->Anwendungsparameter && Global->Anwendungsparameter->EingabeKundennummer();
        // Entering a customer number is offered only while the header has no name; once an address
        // stands there, the label stays visible instead.
        const bool ohneName
            = !DataModuleVorgaenge->wwDataSourceAktuellerVorgangskopf.DataSet() || wert("NAME1").toString().isEmpty();
        EditKundennummer->setVisible(nummerEingabe && ohneName);
        EditKundennummer->setEnabled(nummerEingabe && ohneName);
        panelsZeigen();
        // the panels repaint once the frame has been laid out
        QTimer::singleShot(10, this, [this] {
            if (!PanelFirma->isHidden())
                PanelFirma->update();
            update();
        });
    } catch (...) {
        // the frame shows what it could load
    }
}

void TFrameVorgangAdresseingabe::panelsZeigen()
{
    // With no button checked the id is -1, so the company panel is the default.
    const bool privat = GruppeKundenart->checkedId() == 1;
    PanelFirma->setVisible(!privat);
    PanelPrivatkunde->setVisible(privat);
}

// ---------------------------------------------------------------- layout

void TFrameVorgangAdresseingabe::kontaktTippModus()
{
    wwDBLookupComboAnsprechpartner->hide();
    for (QWidget* w : std::initializer_list<QWidget*> {
             wwDBComboBoxAnredeKontakt, wwDBEditVornameKontakt, wwDBEditNachnameKontakt, LabelAnredeVorNachname })
        w->show();
    LabelKontaktperson->move(8, 98);
    RzURLLabelKontakt->move(8, 116);
}

void TFrameVorgangAdresseingabe::kontaktListenModus()
{
    for (QWidget* w : std::initializer_list<QWidget*> {
             wwDBComboBoxAnredeKontakt, wwDBEditVornameKontakt, wwDBEditNachnameKontakt, LabelAnredeVorNachname })
        w->hide();
    wwDBLookupComboAnsprechpartner->show();
    // Label and link move 8 pixels down, from 98 to 106 and from 116 to 124, to line up with the
    // pick list at 106. kontaktTippModus moves them back, so the two methods must be changed
    // together.
    LabelKontaktperson->move(8, 106);
    RzURLLabelKontakt->move(8, 124);
}

void TFrameVorgangAdresseingabe::LayoutAnpassen(bool mitKunde)
{
    // Without a customer the controls get fixed starting values and the header is not consulted.
    // This is why Aktivieren may call it here before the contacts are opened.
    if (!mitKunde) {
        kontaktTippModus();
        RzURLLabelKontakt->hide();
        RzURLLabelKontakt->setLinkText(QStringLiteral("(neu...)"));
        CheckBoxKundeSpeichern->setChecked(false);
        CheckBoxKundeSpeichern->setEnabled(false);
        CheckBoxKundeSpeichern->setVisible(editorModus_);
        RzDBRadioGroupKundenart->setEnabled(true);
        LabelKundennummer->setText(kKeineNummer);
        return;
    }
    const int kunde = wert("CUSTID").toInt();
    // A tick made for the previous address must not carry over to the new one.
    CheckBoxKundeSpeichern->setChecked(false);
    if (kunde == kOhneStammdaten) {
        CheckBoxKundeSpeichern->setEnabled(true);
        CheckBoxKundeSpeichern->setVisible(editorModus_);
        RzDBRadioGroupKundenart->setEnabled(true);
    } else {
        // the kind of a master customer is changed in the master only
        CheckBoxKundeSpeichern->setEnabled(false);
        // The box comes back in the document editor as soon as the user edits the address or
        // completes a contact; the two AufAenderung methods see to that.
        CheckBoxKundeSpeichern->hide();
        RzDBRadioGroupKundenart->setEnabled(false);
    }
    // A contact typed in keeps the edits, with "(andere)" leading to the list if there are
    // contacts; without stored contacts the edits stay and the link goes; otherwise the list shows
    // with "(neu...)". The link text is more than a caption, since KontaktLinkKlick reads it to
    // decide what to do.
    const bool kontakte = IBOQueryKontakte->active() && !IBOQueryKontakte->isEmpty();
    if (wert("CONTACTID").toInt() == kOhneStammdaten) {
        kontaktTippModus();
        RzURLLabelKontakt->setVisible(kontakte);
        if (kontakte)
            RzURLLabelKontakt->setLinkText(QStringLiteral("(andere)"));
    } else if (!kontakte) {
        kontaktTippModus();
        RzURLLabelKontakt->hide();
    } else {
        kontaktListenModus();
        RzURLLabelKontakt->setLinkText(QStringLiteral("(neu...)"));
        RzURLLabelKontakt->show();
    }
}

// ---------------------------------------------------------------- taking a customer

void TFrameVorgangAdresseingabe::KundenUebernehmen(int kundeID, bool konditionen)
{
    // Copies a master customer into the header: address, terms if konditionen is set, VAT id and
    // contact, according to the kind of document. It leaves the header in edit state; posting is
    // left to Deaktivieren.
    if (!kopf_)
        return;
    fb::Query& k = *IBOQueryBAS_CUSTOMERS;
    k.close();
    k.setTransaction(&DataModuleMain->IB_TransactionMain());
    kundeGelesen_ = true;
    k.paramByName(QStringLiteral("ID")).setInteger(kundeID);
    k.open();
    // An unknown id ends here, before inEdit, so the header keeps the address it had.
    if (k.isEmpty()) {
        k.close();
        return;
    }
    const double rabatt = k.fieldByName(QStringLiteral("DISCOUNT")).asDouble();
    // The warning needs a document that already has a customer and a discount different from the
    // remembered one: from 5 to 10 it appears, from 5 to 5 it does not. It only informs; the
    // customer is taken either way.
    if (DataModuleVorgaenge->KundeID > 0 && rabatt != vorherigerRabatt_)
        ui::showMessage({ ui::Icon::Warning, QStringLiteral("Unterschiedliche Rabatte..."),
            QStringLiteral("Der von Ihnen ausgewählte Kunde hat einen voreingestellten Rabatt, der sich von dem "
                           "Rabatt des vorherigen Kunden unterscheidet!\r\r\n\rDer neue Rabatt wird bei den ab jetzt "
                           "angelegten Positionen berücksichtigt."),
            ui::buttons(ui::Ok) });
    vorherigerRabatt_ = rabatt;
    kontakteOeffnen(kundeID);
    LabelKundennummer->setText(text(k, "CUSTNO"));
    inEdit();

    const int art = DataModuleVorgaenge->Vorgangsart;
    // Delivery notes and invoices have address columns of their own in the master: NAME1 comes
    // from DELNAME1 or INVNAME1, and for other documents from NAME1 itself.
    const char* praefix = art == vaLieferschein ? "DEL" : art == vaRechnung ? "INV" : "";
    setzen("CUSTID", kundeID);
    setzen("CUSTKIND", k.fieldByName(QStringLiteral("CUSTKIND")).value());
    for (const char* feld : kKundenfelder) {
        const QString quelle = QLatin1String(praefix) + QLatin1String(feld);
        // A source column that does not exist writes null, so that nothing of the previous
        // customer's address is left standing.
        setzen(feld, k.fieldIndex(quelle) >= 0 ? k.fieldByName(quelle).value() : QVariant());
    }
    if (konditionen) {
        // a customer without a term of his own leaves the document's (the default of a new one)
        const auto kondition = [&](const char* ziel, const char* quelle) {
            const fb::Field f = k.fieldByName(QLatin1String(quelle));
            if (!f.isNull())
                setzen(ziel, f.value());
        };
        // Offers and orders take both terms, a delivery note just the delivery term, an invoice
        // just the payment term.
        if (art == vaAngebot || art == vaAuftrag || art == vaLieferschein)
            kondition("DELCONDITION", "DELCONDITIONS");
        if (art == vaAngebot || art == vaAuftrag || art == vaRechnung)
            kondition("PAYCONDITION", "PAYCONDITIONS");
    }
    if (art == vaRechnung)
        setzen("VATID", k.fieldByName(QStringLiteral("VATID")).value());
    // Writing the address columns above can run feldGeaendert, which would mark the customer as
    // edited. The mark is therefore taken back after the copying; set earlier, it would lead
    // Deaktivieren to treat a freshly picked customer as changed.
    const QVariant jetzt = wert("CUSTID");
    if (!jetzt.isNull() && jetzt.toInt() != kOhneStammdaten) {
        kundeGeaendert_ = false;
        ausStammdaten_ = true;
        RzURLLabelWeitereKundendaten->show();
    }
    if (art != vaBrief) {
        // Each kind of document has its own default contact in the master. No contact, or an id of
        // 0 or below, is passed on as 0, which clears the contact columns.
        const char* spalte = art == vaLieferschein ? "CONTACTIDDEL"
            : art == vaRechnung                    ? "CONTACTIDINV"
                                                   : "CONTACTIDORD";
        const int kontakt = k.fieldByName(QLatin1String(spalte)).asInteger();
        AnsprechpartnerUebernehmen(kontakt > 0 ? kontakt : 0);
    }
    // Has to follow the contact, because the layout depends on CONTACTID and on the contact list
    // opened above.
    LayoutAnpassen(true);
    k.close();
}

void TFrameVorgangAdresseingabe::AnsprechpartnerUebernehmen(int kontaktID)
{
    if (!kopf_)
        return;
    // 0 stands for "no contact" and empties the contact columns, the title included, without
    // reading the master.
    if (kontaktID == 0) {
        inEdit();
        for (const char* f : { "CONTACTID", "CONTACTADDR", "CONTACTTITLE", "CONTACTNAME1", "CONTACTNAME2" })
            setzen(f, QVariant());
        return;
    }
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    c.setSql(
        QStringLiteral("select CONTADDR, CONTTITLE, CONTNAME1, CONTNAME2 from BAS_CUSTOMERS_CONTACTS where ID = :ID"));
    c.paramByName(QStringLiteral("ID")).setInteger(kontaktID);
    c.open();
    inEdit();
    setzen("CONTACTID", kontaktID);
    if (!c.eof()) {
        const char* ziel[] = { "CONTACTADDR", "CONTACTTITLE", "CONTACTNAME1", "CONTACTNAME2" };
        // Null values are written too, so that a contact without a title does not keep the title
        // of the one before.
        for (int i = 0; i < 4; ++i)
            setzen(ziel[i], c.fields(i).isNull() ? QVariant() : c.fields(i).value());
    }
    c.close();
}

void TFrameVorgangAdresseingabe::StammdatenWaehlen()
{
    const int id = uFormKundenSuche::KundenLieferantenSuche(QString(), 0, 0, nullptr);
    // Only a positive id is a chosen customer; any other answer of the search leaves the address
    // as it is.
    if (id != -1000 && id != -1001 && id > 0)
        KundenUebernehmen(id, true);
}

void TFrameVorgangAdresseingabe::kundeSuchenMitText(const QString& suchtext, int nummer)
{
    // F6 comes with a text and the number 0, the number field with an empty text and a number.
    // Hence the message below depends on nummer > 0: a search by name that ends with -1001 stays
    // silent here.
    const int id = uFormKundenSuche::KundenLieferantenSuche(suchtext, nummer, 0, &kundenTransaktion());
    if (id > 0)
        KundenUebernehmen(id, true);
    else if (id == -1001 && nummer > 0)
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Keine Daten..."),
            QStringLiteral("Es wurde kein Kunde mit der Kundennummer: ") + QString::number(nummer)
                + QStringLiteral(" gefunden!"),
            ui::buttons(ui::Ok) });
}

void TFrameVorgangAdresseingabe::KundennummerEingegeben()
{
    const QString t = EditKundennummer->text().trimmed();
    // The edit also reports when it is left empty, which must not lead to a message.
    if (!aktiv_ || t.isEmpty())
        return;
    bool ok = false;
    // toInt refuses numbers beyond the range of int as well as letters, so both end in the message
    // below.
    const int nummer = t.toInt(&ok);
    if (!ok) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlerhafte Daten..."),
            QStringLiteral("Geben Sie bitte einen ganzzahligen Wert ein!"), ui::buttons(ui::Ok) });
        return;
    }
    // Emptied before the search: if a dialog takes the focus and the edit reports again, the check
    // for empty text above ends that second call.
    EditKundennummer->clear();
    kundeSuchenMitText(QString(), nummer);
}

void TFrameVorgangAdresseingabe::KundeneingabePruefen(QLineEdit* edit)
{
    // Runs only while CUSTID is null, that is before a customer has been settled. Taking a hit or
    // declining sets CUSTID, so leaving the field again does not ask again; "Felder leeren" sets
    // it back to null and allows a new check.
    if (!aktiv_ || !kopf_ || !wert("CUSTID").isNull() || edit->text().trimmed().isEmpty())
        return;
    // the name as the user typed it, in any letter case
    fb::Query treffer(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    treffer.setSql(QStringLiteral("select * from BAS_CUSTOMERS where UPPER(NAME1) = :NAME1"));
    // Both sides are in capitals, so "Muster GmbH" finds "MUSTER GMBH". The whole name has to
    // match; a beginning such as "Muster" does not find it.
    treffer.paramByName(QStringLiteral("NAME1")).setString(edit->text().toUpper());
    treffer.setFetchWholeRows(true);
    treffer.open();
    if (!treffer.isEmpty() && uFormMeldungKundenauswahl::Anzeigen(treffer, false) == 1) {
        // The id is read before the query is closed, since the chosen row is lost with it.
        const int id = treffer.fieldByName(QStringLiteral("ID")).asInteger();
        treffer.close();
        KundenUebernehmen(id, true);
        return;
    }
    treffer.close();
    CheckBoxKundeSpeichern->setEnabled(true);
    inEdit();
    // No hit, or none taken: the address is marked as one without a master record. LayoutAnpassen
    // then enables the box for saving the customer.
    setzen("CUSTID", kOhneStammdaten);
    LayoutAnpassen(true);
}

// ---------------------------------------------------------------- change reactions

void TFrameVorgangAdresseingabe::kundennummerEditAus()
{
    // Emptied before it is hidden, because hiding an edit that has the focus can make it report as
    // finished; the empty text ends KundennummerEingegeben at once.
    EditKundennummer->clear();
    EditKundennummer->hide();
    EditKundennummer->setEnabled(false);
}

void TFrameVorgangAdresseingabe::feldGeaendert(int feld)
{
    // The index comes from the data source and is checked against the header's columns before it
    // is used to look up a name.
    if (!aktiv_ || !kopf_ || feld < 0 || feld >= kopf_->fieldCount())
        return;
    const QString name = kopf_->column(feld).name;
    for (const char* f : kKundenfelder)
        if (name == QLatin1String(f)) {
            AufAenderungDerKundendatenReagieren();
            return;
        }
    if (name == QLatin1String("CUSTKIND")) {
        panelsZeigen();
        return;
    }
    // Contact columns count as edited only while the edits for typing are shown. In list mode the
    // same columns are written when a contact is taken over, and that is no edit. isHidden asks
    // for the edit's own state, so a hidden panel around it makes no difference.
    for (const char* f : kKontaktfelder)
        if (name == QLatin1String(f) && !wwDBEditNachnameKontakt->isHidden()) {
            AufAenderungDerAnsprechpartnerdatenReagieren();
            return;
        }
}

void TFrameVorgangAdresseingabe::AufAenderungDerKundendatenReagieren()
{
    // Only a master customer is marked as changed. For an address without a master record the box
    // is already handled by LayoutAnpassen, and Deaktivieren creates a new customer instead of
    // updating one.
    if (wert("CUSTID").toInt() > 0) {
        CheckBoxKundeSpeichern->setEnabled(true);
        CheckBoxKundeSpeichern->setVisible(editorModus_);
        kundeGeaendert_ = true;
    }
    kundennummerEditAus();
}

void TFrameVorgangAdresseingabe::AufAenderungDerAnsprechpartnerdatenReagieren()
{
    // A contact can be saved once it has a salutation and a last name; until then nothing is
    // marked. The texts are read from the widgets, not from the header.
    if (wert("CUSTID").toInt() > 0 && !wwDBComboBoxAnredeKontakt->currentText().isEmpty()
        && !wwDBEditNachnameKontakt->text().isEmpty()) {
        CheckBoxKundeSpeichern->setEnabled(true);
        CheckBoxKundeSpeichern->setVisible(editorModus_);
        kontaktGeaendert_ = true;
    }
    kundennummerEditAus();
}

void TFrameVorgangAdresseingabe::KontaktLinkKlick()
{
    // The link text is the state of this small switch. With CONTACTID 42, "(neu...)" remembers 42
    // and empties the contact for typing, and the following "(zurück)" puts 42 back and shows the
    // list again.
    const QString t = RzURLLabelKontakt->linkText();
    if (t == QStringLiteral("(neu...)")) {
        wwDBLookupComboAnsprechpartner->hide();
        inEdit();
        // -1 records that there was no contact to return to; the branch for "(zurück)" tests for
        // it.
        gemerkterKontakt_ = wert("CONTACTID").isNull() ? -1 : wert("CONTACTID").toInt();
        setzen("CONTACTID", kOhneStammdaten);
        // Emptied before kontaktTippModus shows the edits, so that feldGeaendert does not take the
        // clearing for a contact typed in.
        for (const char* f : { "CONTACTADDR", "CONTACTNAME1", "CONTACTNAME2" })
            setzen(f, QVariant());
        kontaktTippModus();
        RzURLLabelKontakt->setLinkText(QStringLiteral("(zurück)"));
    } else if (t == QStringLiteral("(zurück)")) {
        // Nothing was remembered, so the typed contact stays; if stored contacts exist, the link
        // offers them as "(andere)".
        if (wert("CONTACTID").toInt() == kOhneStammdaten && gemerkterKontakt_ == -1) {
            kontaktTippModus();
            if (IBOQueryKontakte->active() && !IBOQueryKontakte->isEmpty())
                RzURLLabelKontakt->setLinkText(QStringLiteral("(andere)"));
            return;
        }
        inEdit();
        setzen("CONTACTID", gemerkterKontakt_);
        kontaktListenModus();
        RzURLLabelKontakt->setLinkText(QStringLiteral("(neu...)"));
        kontaktGeaendert_ = false;
        // The box may be showing because the customer was edited as well; it goes only if the
        // contact was the sole reason for it.
        if (!kundeGeaendert_) {
            CheckBoxKundeSpeichern->setChecked(false);
            CheckBoxKundeSpeichern->hide();
        }
    } else {
        // For "(andere)" just the display changes. The header keeps the typed contact until an
        // entry is picked from the list.
        kontaktListenModus();
        RzURLLabelKontakt->setLinkText(QStringLiteral("(zurück)"));
    }
}

void TFrameVorgangAdresseingabe::plzOrtSuchen(bool ort)
{
    // Only a header being edited is looked at: tabbing through an unchanged address starts no
    // search, and setzen below needs the edit state.
    if (!aktiv_ || !kopf_ || kopf_->state() == fb::DataSetState::Browse)
        return;
    const QString plz = wert("ZIPCODE").toString(), stadt = wert("CITY").toString();
    if ((ort ? stadt : plz).isEmpty())
        return;
    QString ergebnis;
    OrtPLZSuche(wert("COUNTRY").toString(), plz, stadt, ergebnis, ort ? 1 : 0);
    // The result goes into the other column: a postal code fills CITY, a place fills ZIPCODE. An
    // empty result leaves that column as it is.
    if (!ergebnis.isEmpty())
        setzen(ort ? "ZIPCODE" : "CITY", ergebnis);
}

void TFrameVorgangAdresseingabe::KontextmenueAnpassen()
{
    // The menus go by the engine's current header, not by kopf_, which can be a different one
    // outside the document editor.
    fb::Query* aktuell
        = DataModuleVorgaenge ? DataModuleVorgaenge->wwDataSourceAktuellerVorgangskopf.DataSet() : nullptr;
    if (!aktuell || !aktuell->active())
        return;
    try {
        TAnwendungsFunktionen& f = AnwendungsFunktionen();
        const QString name = aktuell->fieldByName(QStringLiteral("NAME1")).asString();
        f.AnrufMenusAnpassen(0, name, MenuKundenAnrufen, *aktuell, QStringLiteral("CUSTID"));
        f.EmailMenusAnpassen(0, name, MenuEmailSenden, *aktuell, QStringLiteral("CUSTID"));
    } catch (...) {
        // the menus stay as they were; the address itself is not affected
    }
}

// ---------------------------------------------------------------- clearing

void TFrameVorgangAdresseingabe::FelderLeeren()
{
    if (!kopf_)
        return;
    // the default terms by their option ids: a missing row leaves its term empty
    const QVariant lieferbedingung = optionZahl(kOptionLieferbedingung);
    const QVariant zahlungsbedingung = optionZahl(kOptionZahlungsbedingung);
    inEdit();
    // CUSTID is emptied first: once it is null, the reactions to the columns that follow no longer
    // mark a master customer as edited.
    for (const char* f :
        { "CUSTID", "CONTACTID", "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "ZIPCODE", "CITY" })
        setzen(f, QVariant());
    // The client firm's code has priority and the option row is read only when that code is empty.
    // If both are empty, COUNTRY becomes null.
    const QString land = MandantLaenderKennung.isEmpty() ? optionWert(kOptionLand).toString() : MandantLaenderKennung;
    setzen("COUNTRY", land.isEmpty() ? QVariant() : QVariant(land));
    const int art = DataModuleVorgaenge->Vorgangsart;
    if (art == vaAuftrag || art == vaLieferschein)
        setzen("DELCONDITION", lieferbedingung);
    if (art == vaAuftrag || art == vaRechnung)
        setzen("PAYCONDITION", zahlungsbedingung);
    for (const char* f : { "CONTACTID", "CONTACTADDR", "CONTACTTITLE", "CONTACTNAME1", "CONTACTNAME2" })
        setzen(f, QVariant());
    kontakteOeffnen(kOhneStammdaten);
    ausStammdaten_ = false;
    RzURLLabelWeitereKundendaten->hide();
    kundeGeaendert_ = false;
    LayoutAnpassen(false);
    EditKundennummer->clear();
    // Shown again at the end, because clearing the address columns above can run
    // kundennummerEditAus, which hides the edit. There is no need to test the name as in
    // Aktivieren, since it has just been emptied.
    const bool nummerEingabe
        = Global && Global->Anwendungsparameter && Global->Anwendungsparameter->EingabeKundennummer();
    EditKundennummer->setVisible(nummerEingabe);
    EditKundennummer->setEnabled(nummerEingabe);
}

// ---------------------------------------------------------------- deactivation

void TFrameVorgangAdresseingabe::lookupsSchliessen()
{
    // These lists run in the document transaction and are needed only while the frame is active;
    // Aktivieren opens them again.
    for (fb::Query* q : { IBOQuerySUP_COUNTRIES.get(), IBOQuerySUP_ADDRESSES.get(), IBOQuerySUP_TITLES.get() })
        q->close();
}

// Ends the editing and releases the header. The result is 1 when the header was open and saving
// was asked for, even if nothing had changed; 0 when the input was dropped or no open header was
// there; 255 when creating the customer failed.
int TFrameVorgangAdresseingabe::Deaktivieren(bool speichern)
{
    ui::WaitCursor sanduhr;
    int ergebnis = 0;
    if (kopf_ && kopf_->active() && speichern)
        // what is typed but not yet written belongs to the header (and counts as a change)
        for (QWidget* w : findChildren<QWidget*>())
            if (auto* l = ui::FieldLink::of(w); l && l->pending())
                l->write();
    // Switched off after the pending texts are written, since those writes must still reach
    // feldGeaendert and set the change marks. The writes that follow are the frame's own and must
    // not.
    aktiv_ = false;
    if (kopf_ && kopf_->active()) {
        const bool bearbeitet = [this] {
            return kopf_->state() == fb::DataSetState::Edit || kopf_->state() == fb::DataSetState::Insert;
        }();
        if (!speichern) {
            // cancel is called only with an edit or insert under way; in browse state there is
            // nothing to take back.
            if (bearbeitet)
                kopf_->cancel();
        } else {
            // The marks decide what is saved: an edited master customer is updated, an address
            // without a master record becomes a new customer, and a master customer without
            // changes is left alone. The contact comes last and reads CUSTID after the customer
            // step, because it is saved under that customer.
            if (CheckBoxKundeSpeichern->isChecked()) {
                if (kundeGeaendert_) {
                    AenderungenAnKundendatenSpeichern(wert("CUSTID").toInt());
                } else if (!ausStammdaten_) {
                    inEdit();
                    // On -1 the header's changes are dropped, lists and data source are released
                    // as on the normal way out, and 255 tells the caller that nothing was saved.
                    if (KundenImKundestammSpeichern() == -1) {
                        if (kopf_->state() != fb::DataSetState::Browse)
                            kopf_->cancel();
                        lookupsSchliessen();
                        DataSourceKopf->clearDataSet();
                        return 255;
                    }
                }
                if (kontaktGeaendert_) {
                    inEdit();
                    setzen("CONTACTID", AnsprechpartnerSpeichern(wert("CUSTID").toInt()));
                }
            }
            // The state is asked again instead of using bearbeitet, because inEdit may have
            // started an edit since then.
            if (kopf_->state() == fb::DataSetState::Edit || kopf_->state() == fb::DataSetState::Insert)
                kopf_->post();
            ergebnis = 1;
        }
    }
    lookupsSchliessen();
    // Detached so that the widgets no longer read or write a header that the caller goes on using.
    DataSourceKopf->clearDataSet();
    return ergebnis;
}
