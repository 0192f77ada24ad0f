/*
 * Edits one supplier row with its contacts, terms, statistics, user-defined fields and documents
 * folder. Oeffnen or NeuOeffnen loads the row, nachOeffnen then opens the dependent lists, and
 * FormShow sets what depends on the displayed values. Saving runs through CheckRecord, the post
 * and the commit, whether it starts from a page change, the functions menu or closing the dialog.
 * The supplier row and its contacts share one transaction, so contact work needs the supplier row
 * posted first and becomes permanent with the same commit. Bearbeitungsmodus, 0 for a new and 1
 * for an existing row, steers the duplicate test.
 */
#include "velmaro/partners/uFormLieferantenDialog.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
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
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#include "velmaro/partners/uFormAnsprechpartner.h"
#include "velmaro/partners/uFormLieferanten.h"
#include "velmaro/partners/uFormOrtPLZSuche.h"
#include "velmaro/partners/uKontaktWege.h"
#include "velmaro/partners/uPartnerDienste.h"
#include "velmaro/partners/uPartnerFormHilfen.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace {

const QString kNummerHilfe = QStringLiteral(
    "Geben Sie hier eine eindeutige Lieferantennummer ein.||Um den Lieferanten speichern zu können, muss "
    "dieses|Feld ausgefüllt sein. Die Lieferantennummer muss |eindeutig sein, d.h. sie darf nicht bereits für "
    "einen|anderen Lieferanten vergeben sein. |Die Lieferantennummer muss größer als 0 sein.");
const QString kNameHilfe = QStringLiteral("Geben Sie den Namen der Firma ein.");
const QString kRabattHilfe = QStringLiteral(
    "Geben Sie hier einen Prozentsatz für|einen generellen Lieferantenrabatt ein.||Er wird in neue Bestellungen "
    "übernommen.");

// An option counts as on only when its trimmed value is exactly "1"; an empty or any other value
// is off.
bool optionAn(int option)
{
    return DataModuleMain->HoleOptionsWert(option).trimmed() == QLatin1String("1");
}

QLabel* zahlFeld(QWidget* parent, const QString& name, QRect g)
{
    auto* l = ui::make<QLabel>(parent, name);
    l->setGeometry(g);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

TFormLieferanten::TFormLieferanten(fb::Transaction* transaktion, QWidget* parent)
    : TPartnerFormBasis(kLieferant, parent)
{
    setObjectName(QStringLiteral("FormLieferanten"));
    setWindowTitle(QStringLiteral("Lieferant bearbeiten"));
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IB_TransactionLieferanten = eigeneTransaktionAnlegen();
    transaktionFestlegen(IB_TransactionLieferanten.get(), transaktion);
    // The contact and country queries below are built on this transaction, so the choice between
    // the own and the caller's one has to be made before them.
    fb::Transaction& t = this->transaktion();

    IBOQueryBAS_SUPPLIER = partnerAbfrage(QStringLiteral("ID=BAS_SUPPLIER_PRIMARYKEY"));
    // Actions that need a supplier name follow each change of NAME1, not just the state at
    // opening.
    IBOQueryBAS_SUPPLIER->setFieldChange(
        QStringLiteral("NAME1"), [this](fb::Query&, fb::Field) { namensAktionenAnpassen(nameGegeben()); });
    IBOQueryBAS_SUPPLIER_CONTACTS = std::make_unique<fb::Query>(c, &t);
    IBOQueryBAS_SUPPLIER_CONTACTS->setSql(QStringLiteral(
        "select * from BAS_SUPPLIER_CONTACTS where SUPPLIERID=:SUPPLIERID order by CONTNAME1, CONTNAME2"));
    IBOQuerySUP_COUNTRIES = std::make_unique<fb::Query>(c, &t);
    IBOQuerySUP_COUNTRIES->setSql(
        QStringLiteral("select ID, CODE, COUNTRY from SUP_COUNTRIES where ID >= 0 order by CODE"));

    DataSourceBAS_SUPPLIER = new ui::DataSource(*IBOQueryBAS_SUPPLIER, this);
    DataSourceKontakte = new ui::DataSource(*IBOQueryBAS_SUPPLIER_CONTACTS, this);
    auto* dsLaender = new ui::DataSource(*IBOQuerySUP_COUNTRIES, this);
    ui::DataSource* ds = DataSourceBAS_SUPPLIER;

    QWidget* client = clientArea();
    client->setMinimumSize(780, 470);
    PageControlLieferanten = ui::make<ui::PageControl>(client, QStringLiteral("PageControlLieferanten"));
    PageControlLieferanten->setGeometry(4, 4, 772, 462);
    // SeiteVorbereiten receives page indexes, so the order of the seite calls below must agree
    // with kStatistik, kIndividuell and kDokumente.
    auto seite
        = [this](const char* name, const char* titel) { return seiteAnlegen(PageControlLieferanten, name, titel); };

    // ---- Adresse
    QWidget* adresse = seite("TabSheetAdresse", "Adresse");
    PartnerFormBeschriftung(adresse, QStringLiteral("Lieferantennummer:"), { 10, 8, 124, 22 });
    DBEditLieferantennummer
        = PartnerFormFeld(adresse, QStringLiteral("DBEditLieferantennummer"), ds, "SUPPNO", { 136, 8, 100, 22 });
    DBEditLieferantennummer->setToolTip(kNummerHilfe);

    auto* anschrift = ui::make<QGroupBox>(adresse, QStringLiteral("GroupBoxAnschrift"), QStringLiteral("Anschrift"));
    anschrift->setGeometry(6, 36, 366, 182);
    struct Zeile
    {
        const char* text;
        const char* name;
        const char* spalte;
        QLineEdit** ziel;
    };
    // Each entry places one row and stores the created edit in the member behind ziel. The entry
    // of null pointers keeps the place of the country box, which is no plain edit. NAME2 has no
    // field here, although NeuOeffnen can fill it.
    const Zeile anschriftZeilen[] = {
        { "Firmenname:", "DBEditName1", "NAME1", &DBEditName1 },
        { "Namenszusatz:", "DBEditName3", "NAME3", &DBEditName3 },
        { "Straße:", "DBEditStrasse", "STREET", &DBEditStrasse },
        { nullptr, nullptr, nullptr, nullptr }, // the country box
        { "PLZ:", "DBEditPlz", "ZIPCODE", &DBEditPlz },
        { "Ort:", "DBEditOrt", "CITY", &DBEditOrt },
    };
    // Rows are 26 apart: the name sits at 22 and the country box, as the fourth row, at 100.
    int y = 22;
    for (const Zeile& z : anschriftZeilen) {
        if (!z.text) {
            PartnerFormBeschriftung(anschrift, QStringLiteral("Land:"), { 8, y, 100, 22 });
            DBLookupLand = ui::make<ui::LookupCombo>(anschrift, QStringLiteral("DBLookupLand"));
            DBLookupLand->setGeometry(108, y, 250, 22);
            // The supplier row holds the CODE of the country, not its ID. The list itself is
            // opened later, in nachOeffnen.
            DBLookupLand->setLookup(
                dsLaender, QStringLiteral("CODE"), { QStringLiteral("CODE"), QStringLiteral("COUNTRY") });
            ui::bind(DBLookupLand, ds, QStringLiteral("COUNTRY"));
        } else {
            PartnerFormBeschriftung(anschrift, QString::fromUtf8(z.text), { 8, y, 100, 22 });
            *z.ziel = PartnerFormFeld(
                anschrift, QString::fromLatin1(z.name), ds, z.spalte, { 108, y, z.ziel == &DBEditPlz ? 80 : 250, 22 });
        }
        y += 26;
    }
    DBEditName1->setToolTip(kNameHilfe);

    kommunikationAufbauen(adresse, ds,
        { { 378, 36, 384, 268 }, 22, 110, 120, 256, 48, { 8, 206, 200, 22 }, { 8, 232, 368, 22 }, "CONTACTIDMAIN" });
    notizenAufbauen(adresse, ds, { 6, 224, 366, 206 }, { 8, 22, 350, 174 });

    // ---- Ansprechpartner
    QWidget* kontakte = seite("TabSheetAnsprechpartner", "Ansprechpartner");
    kontaktSeiteAufbauen(kontakte, DataSourceKontakte, { 6, 6, 640, 420 }, 654);

    // ---- Konditionen
    QWidget* kond = seite("TabSheetKonditionen", "Konditionen");
    auto* fibu
        = ui::make<QGroupBox>(kond, QStringLiteral("GroupBoxFibu"), QStringLiteral("Einstellungen Finanzbuchhaltung"));
    fibu->setGeometry(6, 8, 756, 56);
    PartnerFormBeschriftung(fibu, QStringLiteral("Kreditoren-Nr.:"), { 8, 22, 150, 22 });
    DBEditKreditorNr
        = PartnerFormFeld(fibu, QStringLiteral("DBEditKreditorNr"), ds, "KREDITORNO", { 160, 22, 100, 22 });
    // Visible only while option 566 is on; FormShow decides that.
    LabelKreditorHinweis = PartnerFormBeschriftung(
        fibu, QStringLiteral("(wird lt. Mandanten-Einstellungen mit Lieferantennummer gefüllt)"), { 268, 22, 480, 22 });
    auto* ausland
        = ui::make<QGroupBox>(kond, QStringLiteral("GroupBoxAusland"), QStringLiteral(" Ausländische Lieferanten "));
    ausland->setGeometry(6, 70, 756, 56);
    DBCheckBoxNetto = PartnerFormHaken(ausland, QStringLiteral("DBCheckBoxNetto"),
        QStringLiteral("Dieser Lieferant stellt eine Netto-Rechnung aus"), ds, "VATFREE", { 8, 22, 400, 22 });
    rabattAufbauen(kond, ds, QStringLiteral(" Lieferantenrabatt "), { 6, 132, 756, 56 }, kRabattHilfe);

    // ---- Statistik
    QWidget* statistik = seite("TabSheetStatistik", "Statistik");
    auto* bestellungen
        = ui::make<QGroupBox>(statistik, QStringLiteral("GroupBoxBestellungen"), QStringLiteral("Bestellungen"));
    bestellungen->setGeometry(6, 8, 756, 110);
    const char* const spaltenTitel[3] = { "Vorjahr", "Lfd. Jahr", "Gesamt" };
    // The columns start at 200, 370 and 540. Their order has to match the array of years in
    // SeiteVorbereiten, which fills the labels by the same index.
    for (int s = 0; s < 3; ++s) {
        PartnerFormBeschriftung(bestellungen, QString::fromUtf8(spaltenTitel[s]), { 200 + s * 170, 20, 160, 22 })
            ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        LabelBestellungen[s]
            = zahlFeld(bestellungen, QStringLiteral("LabelBestellungen%1").arg(s), { 200 + s * 170, 46, 160, 22 });
        LabelNettowert[s]
            = zahlFeld(bestellungen, QStringLiteral("LabelNettowert%1").arg(s), { 200 + s * 170, 72, 160, 22 });
    }
    PartnerFormBeschriftung(bestellungen, QStringLiteral("Anzahl Bestellungen:"), { 8, 46, 180, 22 });
    PartnerFormBeschriftung(bestellungen, QStringLiteral("Netto-Wert:"), { 8, 72, 180, 22 });
    auto* treue = ui::make<QGroupBox>(statistik, QStringLiteral("GroupBoxLiefertreue"),
        QStringLiteral("Liefertreue (vollständig gelieferte Bestellungen)"));
    treue->setGeometry(6, 126, 756, 106);
    const std::pair<const char*, QLabel**> treueZeilen[] = { { "pünktlich geliefert:", &LabelPuenktlich },
        { "vorzeitig geliefert:", &LabelVorzeitig }, { "mit Verspätung geliefert:", &LabelVerspaetet } };
    y = 22;
    for (const auto& [text, ziel] : treueZeilen) {
        PartnerFormBeschriftung(treue, QString::fromUtf8(text), { 8, y, 180, 22 });
        *ziel = zahlFeld(treue, QString(), { 200, y, 160, 22 });
        y += 26;
    }
    // The loop creates these three labels without a name, so they get theirs here.
    LabelPuenktlich->setObjectName(QStringLiteral("LabelPuenktlich"));
    LabelVorzeitig->setObjectName(QStringLiteral("LabelVorzeitig"));
    LabelVerspaetet->setObjectName(QStringLiteral("LabelVerspaetet"));

    // ---- Individuelle Felder
    QWidget* individuell = seite("TabSheetIndividuell", "Individuelle Felder");
    individuelleSeiteAufbauen(individuell, ds, [this] { SeiteVorbereiten(PageControlLieferanten->activePageIndex()); });

    // ---- Dokumente
    QWidget* dokumente = seite("TabSheetDokumente", "Dokumente");
    dokumenteSeiteAufbauen(dokumente, 740);

    // ---- footer
    funktionenAufbauen(*IBOQueryBAS_SUPPLIER, *DataSourceBAS_SUPPLIER,
        [this] { return !bearbeitet() || (CheckRecord() && ZeileSpeichern(*IBOQueryBAS_SUPPLIER)); });

    // ---- handlers
    seitenwechselVerbinden(PageControlLieferanten, kDokumente, [this] { return LieferantenSpeichern(); });
    // Leaving the supplier number may update the creditor number, and leaving postcode or town may
    // complete the other one; eventFilter handles both.
    for (QLineEdit* e : { DBEditLieferantennummer, DBEditPlz, DBEditOrt })
        e->installEventFilter(this);
}

TFormLieferanten::~TFormLieferanten()
{
    // The data sources are children of the form and outlive its members, so they are emptied while
    // the queries still exist.
    datenquellenLeeren();
}

bool TFormLieferanten::bearbeitet() const
{
    return inBearbeitung(*IBOQueryBAS_SUPPLIER);
}

// Runs on the row just before it is posted. With option 566 on, the creditor number is aligned
// once more, because the number may have changed without its field losing the focus. The
// comparison avoids writing a value that is already there.
void TFormLieferanten::vorSpeichern(fb::Query& q)
{
    AenderungsStempelSetzen(q);
    if (optionAn(566)) {
        const QString nummer = q.fieldByName(QStringLiteral("SUPPNO")).asString();
        if (q.fieldByName(QStringLiteral("KREDITORNO")).asString() != nummer)
            q.fieldByName(QStringLiteral("KREDITORNO")).setString(nummer);
    }
}

// Shows the new creditor number as soon as the supplier number is left, while vorSpeichern secures
// the stored value.
void TFormLieferanten::kreditorAusNummer()
{
    if (!optionAn(566))
        return;
    // The event filter runs before the edit handles its own loss of focus, so the typed number is
    // written to the row here first. If it cannot be written, the creditor number stays as it was.
    if (auto* l = ui::FieldLink::of(DBEditLieferantennummer))
        if (!l->write())
            return;
    // Passing through the field without a change must not put the row into editing.
    if (bearbeitet())
        IBOQueryBAS_SUPPLIER->fieldByName(QStringLiteral("KREDITORNO"))
            .setString(IBOQueryBAS_SUPPLIER->fieldByName(QStringLiteral("SUPPNO")).asString());
}

bool TFormLieferanten::nameGegeben() const
{
    return !IBOQueryBAS_SUPPLIER->fieldByName(QStringLiteral("NAME1")).asString().isEmpty();
}

void TFormLieferanten::Oeffnen(int id)
{
    ui::WaitCursor sanduhr;
    zeileOeffnenUndSperren(
        *IBOQueryBAS_SUPPLIER, QStringLiteral("BAS_SUPPLIER"), id, "Der Lieferant ist nicht vorhanden.");
    // Mode 1 lets CheckRecord skip the duplicate test as long as the number is unchanged.
    Bearbeitungsmodus = 1;
    nachOeffnen();
}

// Appends an empty row and fills it in two passes, first the defaults from the options, then the
// given texts, so that a given text wins over a default.
void TFormLieferanten::NeuOeffnen(const QStringList& vorgaben)
{
    ui::WaitCursor sanduhr;
    fb::Query& q = *IBOQueryBAS_SUPPLIER;
    leereZeileOeffnen(q, QStringLiteral("BAS_SUPPLIER"));
    q.append();
    auto setzen
        = [&q](const char* spalte, const QVariant& wert) { q.fieldByName(QString::fromLatin1(spalte)).setValue(wert); };
    // This number is only a proposal: the user can change it, and CheckRecord tests it against the
    // other suppliers before saving.
    const int nummer = NaechsteLieferantennummerErmitteln();
    setzen("SUPPNO", nummer);
    if (optionAn(566))
        setzen("KREDITORNO", QString::number(nummer));
    setzen("LOCATION", DataModuleMain->LocationNummer());
    setzen("COUNTRY", DataModuleMain->HoleOptionsWert(61));
    setzen("PAYCONDITIONS", DataModuleMain->HoleOptionsWert(7).trimmed().toInt());
    setzen("DELCONDITIONS", DataModuleMain->HoleOptionsWert(6).trimmed().toInt());
    setzen("VATFREE", 0);
    setzen("EDITUSER", AktuelleBenutzerID);
    setzen("EDITDATE", QDateTime::currentDateTime());
    static const char* const spalten[9]
        = { "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY" };
    // The position in vorgaben selects the column. "AT" at index 6 replaces the default country,
    // "keins" keeps it, and an empty text overwrites it with nothing. A shorter list leaves the
    // remaining columns alone, and entries after the ninth are ignored.
    for (int i = 0; i < 9 && i < vorgaben.size(); ++i)
        if (vorgaben[i] != QLatin1String("keins"))
            setzen(spalten[i], vorgaben[i]);
    Bearbeitungsmodus = 0;
    nachOeffnen();
}

// Shared end of Oeffnen and NeuOeffnen. The row must already carry its ID, also when it is new,
// because the contacts are selected by it.
void TFormLieferanten::nachOeffnen()
{
    fb::Query& q = *IBOQueryBAS_SUPPLIER;
    IBOQueryBAS_SUPPLIER_CONTACTS->paramByName(QStringLiteral("SUPPLIERID"))
        .setInteger(q.fieldByName(QStringLiteral("ID")).asInteger());
    IBOQueryBAS_SUPPLIER_CONTACTS->open();
    IBOQuerySUP_COUNTRIES->open();
    // the boxes bound before their lists were read look their values up again
    for (ui::LookupCombo* box : findChildren<ui::LookupCombo*>())
        if (ui::FieldLink* link = ui::FieldLink::of(box))
            link->show();
    kontakteZaehlen();
    // The folder is derived from number and name, both of which can be edited, so
    // DokumentenOrdnerAktualisieren is called again after saving.
    ordner_ = LieferantenDokumenteOrdner(
        q.fieldByName(QStringLiteral("SUPPNO")).asString(), q.fieldByName(QStringLiteral("NAME1")).asString());
    LabelDokumentenOrdner->setText(QDir::toNativeSeparators(ordner_));
    namensAktionenAnpassen(nameGegeben());
}

void TFormLieferanten::FormShow()
{
    // CheckRecord compares with this value to see whether the number was changed in the dialog.
    nummerBeimZeigen_ = IBOQueryBAS_SUPPLIER->fieldByName(QStringLiteral("SUPPNO")).asInteger();
    DBEditName1->setFocus();
    LabelHauptansprechpartner->setEnabled(kontakteDa_);
    DBLookupHauptansprechpartner->setEnabled(kontakteDa_);
    // With option 566 on, the creditor number is derived from the supplier number, so typing into
    // it would be pointless: the next save would overwrite it.
    const bool kreditor = optionAn(566);
    DBEditKreditorNr->setReadOnly(kreditor);
    LabelKreditorHinweis->setVisible(kreditor);
    LabelEmailSenden->setEnabled(!DBEditEmail->text().trimmed().isEmpty());
    // The page that is active at the start gets no page change, so it is prepared here.
    SeiteVorbereiten(PageControlLieferanten->activePageIndex());
}

void TFormLieferanten::kontakteZaehlen()
{
    kontakteZaehlenIn(QStringLiteral("BAS_SUPPLIER_CONTACTS"), QStringLiteral("SUPPLIERID"),
        IBOQueryBAS_SUPPLIER->fieldByName(QStringLiteral("ID")).asInteger());
}

void TFormLieferanten::enablingAnpassen()
{
    kontaktAktionenFreigeben(*IBOQueryBAS_SUPPLIER_CONTACTS);
}

// The user-defined fields and documents pages are handled by the shared part. The statistics are
// read anew each time their page is prepared; the remaining pages need nothing.
void TFormLieferanten::SeiteVorbereiten(int seite)
{
    if (gemeinsameSeiteVorbereiten(seite, kIndividuell, kDokumente))
        return;
    switch (seite) {
    case kStatistik: {
        ui::WaitCursor sanduhr;
        const int id = IBOQueryBAS_SUPPLIER->fieldByName(QStringLiteral("ID")).asInteger();
        const int jahr = QDate::currentDate().year();
        // The year is left at 0 for statements without a JAHR parameter.
        auto wert = [id](const char* sql, int j = 0) {
            return PartnerStatistikWert(QString::fromLatin1(sql), QStringLiteral("SUPPLIERID"), id, j);
        };
        const char* const anzahl = "select count(ID) as ANZAHL from MOV_PURCHASE where (SUPPLIERID=:SUPPLIERID)";
        const char* const anzahlJahr = "select count(ID) as ANZAHL from MOV_PURCHASE where (SUPPLIERID=:SUPPLIERID) "
                                       "and (extract (year from PURCHASEDATE)=:JAHR)";
        const char* const netto = "select sum(TOTALNET) as NETTOWERT from MOV_PURCHASE where (SUPPLIERID=:SUPPLIERID)";
        const char* const nettoJahr = "select sum(TOTALNET) as NETTOWERT from MOV_PURCHASE where "
                                      "(SUPPLIERID=:SUPPLIERID) and (extract (year from PURCHASEDATE)=:JAHR)";
        // 0 stands for the total. In 2031 the array holds 2030, 2031 and 0, so the first two
        // columns use the statements with a year and the last one those without.
        const int jahre[3] = { jahr - 1, jahr, 0 };
        for (int s = 0; s < 3; ++s) {
            LabelBestellungen[s]->setText(PartnerStatistikAnzahl(jahre[s] ? wert(anzahlJahr, jahre[s]) : wert(anzahl)));
            LabelNettowert[s]->setText(PartnerStatistikBetrag(jahre[s] ? wert(nettoJahr, jahre[s]) : wert(netto)));
        }
        // only completely delivered purchase orders count
        LabelPuenktlich->setText(
            PartnerStatistikAnzahl(wert("select count(ID) as ANZAHL from MOV_PURCHASE where (SUPPLIERID=:SUPPLIERID) "
                                        "and (DELDATE_REAL = DELDATE_PLANNED) and (PURCHASESTATE = 30)")));
        // The three date comparisons exclude one another. In SQL a comparison with a null date is
        // not true, so an order lacking either date is counted in none of them, and the three
        // figures can add up to less than the number of completed orders.
        LabelVorzeitig->setText(
            PartnerStatistikAnzahl(wert("select count(ID) as ANZAHL from MOV_PURCHASE where (SUPPLIERID=:SUPPLIERID) "
                                        "and (DELDATE_REAL < DELDATE_PLANNED) and (PURCHASESTATE = 30)")));
        LabelVerspaetet->setText(
            PartnerStatistikAnzahl(wert("select count(ID) as ANZAHL from MOV_PURCHASE where (SUPPLIERID=:SUPPLIERID) "
                                        "and (DELDATE_REAL > DELDATE_PLANNED) and (PURCHASESTATE = 30)")));
        break;
    }
    default:
        break;
    }
}

// Leaves out the row's own ID, so a stored supplier does not collide with itself. The question is
// asked in the main transaction, not in the dialog's.
bool TFormLieferanten::LieferantennummerDoppelt()
{
    fb::Query& q = *IBOQueryBAS_SUPPLIER;
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    s.setSql(QStringLiteral("select count (*) as ANZAHL from BAS_SUPPLIER where (SUPPNO = :SUPPNO) and (ID <> :LID)"));
    s.paramByName(QStringLiteral("SUPPNO")).setInteger(q.fieldByName(QStringLiteral("SUPPNO")).asInteger());
    s.paramByName(QStringLiteral("LID")).setInteger(q.fieldByName(QStringLiteral("ID")).asInteger());
    s.execute();
    return s.hasRow() && s.fields(0).asInteger() > 0;
}

// Pending input is written to the row first, since the tests read the row and not the edits. The
// number is tested before the name, and just the first failing column is reported; an empty feld
// means that nothing was found.
bool TFormLieferanten::CheckRecord()
{
    if (!PartnerFormEingabenSchreiben(this))
        return false;
    fb::Query& q = *IBOQueryBAS_SUPPLIER;
    QString feld;
    const fb::Field nummer = q.fieldByName(QStringLiteral("SUPPNO"));
    if (nummer.isNull() || nummer.asInteger() <= 0)
        feld = QStringLiteral("SUPPNO");
    else if ((Bearbeitungsmodus == 0 || nummer.asInteger() != nummerBeimZeigen_) && LieferantennummerDoppelt())
        feld = QStringLiteral("SUPPNO"); // no new number is offered: the user types another
    if (feld.isEmpty() && q.fieldByName(QStringLiteral("NAME1")).asString().isEmpty())
        feld = QStringLiteral("NAME1");
    return feldPruefungMelden(feld);
}

void TFormLieferanten::DokumentenOrdnerAktualisieren()
{
    dokumentenOrdnerAktualisierenMit(*IBOQueryBAS_SUPPLIER, QStringLiteral("SUPPNO"), &LieferantenDokumenteOrdner);
}

bool TFormLieferanten::speichern()
{
    // the save test comes before the post, so a refused row never reaches the database
    if (!CheckRecord())
        return false;
    // The commit is tried only when the post has succeeded.
    return ZeileSpeichern(*IBOQueryBAS_SUPPLIER) && commitEigeneGemeldet();
}

// Saves without closing the dialog, for a page change or the functions menu. Input still waiting
// in an edit is written first, because it can turn an unchanged row into an edited one, which the
// next test must see.
bool TFormLieferanten::LieferantenSpeichern()
{
    if (!PartnerFormEingabenSchreiben(this))
        return false;
    if (bearbeitet() && !speichern())
        return false;
    // An unchanged supplier row still needs the commit: contacts are added, edited and deleted in
    // the same transaction without necessarily touching that row.
    if (!bearbeitet() && !commitEigeneGemeldet())
        return false;
    // What has been saved up to here is not meant to be taken back by a later cancel, so that
    // action is switched off.
    ActionAbbrechen->setEnabled(false);
    DokumentenOrdnerAktualisieren();
    return true;
}

void TFormLieferanten::FormCloseQuery(int result, bool& canClose)
{
    (void)result;
    fb::Query& q = *IBOQueryBAS_SUPPLIER;
    // The function passed here does the saving and tells whether it worked. Ergebnis gets the ID
    // only after a successful save, and the folder is updated last, when number and name are
    // final.
    schliessenEntscheiden(q, canClose, [&](bool) {
        if (!PartnerFormEingabenSchreiben(this) || !speichern())
            return false;
        Ergebnis = q.fieldByName(QStringLiteral("ID")).asInteger();
        DokumentenOrdnerAktualisieren();
        return true;
    });
}

// Reacts to fields losing the focus and then passes the event on, so the edits still handle it
// themselves.
bool TFormLieferanten::eventFilter(QObject* o, QEvent* e)
{
    if (o == DBEditLieferantennummer && e->type() == QEvent::FocusOut) {
        kreditorAusNummer();
    } else if ((o == DBEditPlz || o == DBEditOrt) && e->type() == QEvent::FocusOut) {
        // the picker or another window taking the focus does not leave the field
        const Qt::FocusReason grund = static_cast<QFocusEvent*>(e)->reason();
        if (!suchtGerade_ && grund != Qt::ActiveWindowFocusReason && grund != Qt::PopupFocusReason) {
            // The search can open a window that moves the focus again and would start a second
            // search from within the first. The guard resets the flag on every way out of the
            // block.
            suchtGerade_ = true;
            const auto fertig = qScopeGuard([this] { suchtGerade_ = false; });
            PlzOrtVervollstaendigen(o == DBEditPlz);
        }
    }
    return TPartnerFormBasis::eventFilter(o, e);
}

// Leaving the postcode looks for the town, leaving the town looks for the postcode. An empty field
// starts no search.
void TFormLieferanten::PlzOrtVervollstaendigen(bool plzVerlassen)
{
    QLineEdit* verlassen = plzVerlassen ? DBEditPlz : DBEditOrt;
    if (verlassen->text().trimmed().isEmpty())
        return;
    // As this runs before the edit's own handling, the row does not hold the typed text yet, and
    // the values read below would be the old ones.
    if (auto* l = ui::FieldLink::of(verlassen))
        if (!l->write())
            return;
    fb::Query& q = *IBOQueryBAS_SUPPLIER;
    const QString land = q.fieldByName(QStringLiteral("COUNTRY")).asString();
    const QString plz = q.fieldByName(QStringLiteral("ZIPCODE")).asString();
    const QString ort = q.fieldByName(QStringLiteral("CITY")).asString();
    const QString andere = plzVerlassen ? ort : plz;
    QString ergebnis;
    OrtPLZSuche(land, plz, ort, ergebnis, plzVerlassen ? 0 : 1);
    // with the other field given only a found value replaces it; alone, any result does
    if (!andere.isEmpty() && ergebnis.isEmpty())
        return;
    // An equal result must not put the row into editing. With postcode 10115 and no town, a found
    // "Berlin" is written to CITY; if CITY already holds "Berlin", nothing happens, and the same
    // goes for an empty result beside an empty field.
    if (ergebnis == andere || !DataSourceBAS_SUPPLIER->ensureEditing())
        return;
    q.fieldByName(plzVerlassen ? QStringLiteral("CITY") : QStringLiteral("ZIPCODE")).setString(ergebnis);
}

void TFormLieferanten::KontaktNeu()
{
    // the contact refers to the supplier row, which must be stored in the transaction first
    if (bearbeitet() && (!CheckRecord() || !ZeileSpeichern(*IBOQueryBAS_SUPPLIER)))
        return;
    const int id = IBOQueryBAS_SUPPLIER->fieldByName(QStringLiteral("ID")).asInteger();
    const int neu = uFormLieferantenAnsprechpartner::Neu(id, transaktion());
    // -1000 means that the contact was cancelled. A supplier row posted above stays posted in that
    // case, but is not committed here.
    if (neu != -1000) {
        IBOQueryBAS_SUPPLIER_CONTACTS->refresh();
        // Refreshing reads the list again, so the new contact is sought out to become the current
        // row.
        IBOQueryBAS_SUPPLIER_CONTACTS->locate(QStringLiteral("ID"), neu);
        DBLookupHauptansprechpartner->refreshLookup();
        kontaktHinzugefuegt_ = true;
    }
    kontakteZaehlen();
}

void TFormLieferanten::KontaktBearbeiten()
{
    // The contact is edited in the dialog's transaction, so the change is committed or discarded
    // together with the supplier.
    kontaktBearbeitenMit(
        *IBOQueryBAS_SUPPLIER_CONTACTS,
        [this](int id) { return uFormLieferantenAnsprechpartner::Bearbeiten(id, transaktion()); },
        [this] { DBLookupHauptansprechpartner->refreshLookup(); });
}

void TFormLieferanten::KontaktLoeschen()
{
    fb::Query& k = *IBOQueryBAS_SUPPLIER_CONTACTS;
    const int id = kontaktGeloescht(
        k, [this](int kontakt) { return uFormLieferantenAnsprechpartner::Loeschen(kontakt, transaktion()); });
    // Nothing was deleted, so the main contact and the lists stay as they are.
    if (id == -1000)
        return;
    // the dialog's row and the stored row forget the main contact, in the same transaction
    fb::Query& q = *IBOQueryBAS_SUPPLIER;
    fb::Field haupt = q.fieldByName(QStringLiteral("CONTACTIDMAIN"));
    // Only a main contact equal to the deleted one is cleared; if 12 is the main contact and 15 is
    // deleted, the dialog's row is left alone.
    if (!haupt.isNull() && haupt.asInteger() == id && DataSourceBAS_SUPPLIER->ensureEditing())
        haupt.clear();
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion());
    // Selects by contact and not by supplier ID, so it clears every stored supplier row that names
    // the deleted contact.
    s.setSql(QStringLiteral("update BAS_SUPPLIER set CONTACTIDMAIN = null where CONTACTIDMAIN = :CONTACTIDMAIN"));
    s.paramByName(QStringLiteral("CONTACTIDMAIN")).setInteger(id);
    s.execute();
    k.refresh();
    DBLookupHauptansprechpartner->refreshLookup();
    kontakteZaehlen();
}

void TFormLieferanten::FunktionenMenueOeffnen()
{
    // The supplier is saved before the menu is adjusted, with a retry after a lost connection, and
    // the outcome of the save is passed on to that adjustment.
    funktionenAnpassen(
        BeiVerbindungsverlustWiederholen([this] { return LieferantenSpeichern(); }), *IBOQueryBAS_SUPPLIER);
}

namespace uFormLieferanten {

int Bearbeiten(int id, fb::Transaction* transaktion)
{
    return PartnerDialogAusfuehren<TFormLieferanten>(transaktion, [id](TFormLieferanten& f) { f.Oeffnen(id); });
}

int Neu(const QString& anrede, const QString& titel, const QString& name1, const QString& name2, const QString& name3,
    const QString& strasse, const QString& land, const QString& plz, const QString& ort, fb::Transaction* transaktion)
{
    return PartnerDialogAusfuehren<TFormLieferanten>(transaktion, [&](TFormLieferanten& f) {
        // The nine texts must keep the order of the column list in NeuOeffnen, which assigns them
        // by position.
        f.NeuOeffnen({ anrede, titel, name1, name2, name3, strasse, land, plz, ort });
    });
}

} // namespace uFormLieferanten
