/*
 * Values the stock of the stock-keeping articles at a purchase price whose basis the user picks,
 * and passes the result on as a printable list. BewertungVorbereiten opens the article query and
 * runs the window. BewertungAnzeigen then has MemdataFuellen walk that query, price the articles
 * one by one through BewertungspreisErmitteln and fill the memory table dxMemDataBewertung, which
 * goes to the output service. The query stays open meanwhile, so the user can change basis or note
 * and show the list again. ArtikelOeffnen must run first; with a closed query nothing is shown.
 */
#include "velmaro/purchasing/screens/uFormLagerbestandBewerten.h"

#include "platform/fb/Statement.h"
#include "platform/report/data/MemTablePipeline.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/purchasing/screens/uLagerlisten.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString S(const char* t)
{
    return QString::fromUtf8(t);
}

// The position is the basis number, which is also the button id. The constructor reads up to
// bbManuell, so a new basis needs an entry here, one in kHerkunft and a case in basisPreis.
const char* const kAuswahl[] = { "...durchschnittlichen EK-Preis der Bestellungen", "...zuletzt verwendeten EK-Preis",
    "...niedrigsten EK-Preis des Artikelstamms", "...durchschnittlichen EK-Preis des Artikelstamms",
    "...EK-Preis für Rohgewinnermittlung des Artikelstamms" };

// Same order as kAuswahl. These texts go into the field xHerkunft, which holds 28 characters;
// "zuletzt verwendeter EK-Preis" fills it exactly, so a longer text needs a wider field.
const char* const kHerkunft[] = { "Durchschnitt Bestellungen", "zuletzt verwendeter EK-Preis", "Niedrigster EK-Preis",
    "durchschnittlicher EK-Preis", "Manueller EK-Preis" };

// Both variants must deliver a column named DESCRIPTION, since MemdataFuellen reads it by that
// name; hence the alias behind f_blobleft. The unit's label is renamed to UNIT to keep it apart
// from the category's LABEL, and the left joins keep articles that lack either.
QString artikelSql(bool linuxServer)
{
    const QString texte = linuxServer ? S("BAS_ARTICLES.DESCRIPTION, BAS_ARTICLES.NOTES")
                                      : S("f_blobleft(BAS_ARTICLES.DESCRIPTION,1024) as DESCRIPTION, "
                                          "f_blobleft(BAS_ARTICLES.NOTES,1024) as NOTES");
    return S("select BAS_ARTICLES.ID, BAS_ARTICLES.ARTNO, BAS_ARTICLES.ARTCATEGORY, %1, "
             "BAS_ARTICLES.STOCK_MINIMUM, BAS_ARTICLES.STOCK_CRITICAL, BAS_ARTICLES.STOCK_PILE, "
             "BAS_ARTICLES.REPLACEMENT_DURATION, BAS_ARTICLES.WEIGHT, BAS_ARTICLES.VOLUME, "
             "BAS_ARTICLES.DEFAULTPRICE as PRICE, BAS_ARTICLES.PURCHASEPRICE, SUP_ARTCATEGORIES.LABEL, "
             "SUP_ARTICLES_UNITS.LABEL as UNIT, "
             "(SELECT WERT FROM GET_STOCK_REAL(BAS_ARTICLES.ID)) AS STOCK_REAL, "
             "(SELECT WERT FROM GET_STOCK_RESERVED(BAS_ARTICLES.ID)) AS STOCK_RESERVED, "
             "(SELECT WERT FROM GET_STOCK_PURCHASED(BAS_ARTICLES.ID)) AS STOCK_PURCHASED "
             "from BAS_ARTICLES "
             "left join SUP_ARTCATEGORIES on (SUP_ARTCATEGORIES.ID = BAS_ARTICLES.ARTCATEGORY) "
             "left join SUP_ARTICLES_UNITS on (SUP_ARTICLES_UNITS.ID = BAS_ARTICLES.UNITCODE) "
             "WHERE (BAS_ARTICLES.ID > 0) AND (BAS_ARTICLES.STOCKKIND = 2) AND "
             "((BAS_ARTICLES.ARCHIV<:ARCHIVIERT) or (BAS_ARTICLES.ARCHIV is null)) "
             "order by BAS_ARTICLES.ARTNO")
        .arg(texte);
}

// An SQL sum or min over no rows still returns one row, with null in it. Reading null as 0 lets
// basisPreis treat this as "no price found".
double zahl(fb::Statement& s, int spalte)
{
    return s.fields(spalte).isNull() ? 0 : s.fields(spalte).asDouble();
}

} // namespace

QString BewertungsbasisName(int basis)
{
    // The check keeps a number outside the table, such as the -1 of a button group with nothing
    // checked, from reading past the array.
    return basis >= 0 && basis <= bbManuell ? S(kHerkunft[basis]) : S("FEHLER");
}

TFormLagerbestandBewerten::TFormLagerbestandBewerten(fb::Transaction& transaktion, QWidget* parent)
    : ui::DialogBase(parent)
    , IBOQueryArtikel(DataModuleMain->IB_ConnectionMain, &transaktion)
    , transaktion_(transaktion)
{
    setObjectName(S("FormLagerbestandBewerten"));
    setWindowTitle(S("Lagerbestand bewerten..."));
    IBOQueryArtikel.setSql(artikelSql(Global->Anwendungsparameter->LinuxDBServer()));

    using memtable::FieldType;
    // The fields up to VOLUME are filled by name from the article query, apart from STOCK_REAL,
    // which is adjusted first. The later ones are list header data or are worked out per article.
    auto& m = dxMemDataBewertung;
    m.addField(S("ID"), FieldType::Integer);
    m.addField(S("ARTNO"), FieldType::String, 50);
    m.addField(S("LABEL"), FieldType::String, 50);
    m.addField(S("ARTCATEGORY"), FieldType::Integer);
    m.addField(S("PRICE"), FieldType::Float);
    m.addField(S("PURCHASEPRICE"), FieldType::Float);
    m.addField(S("UNIT"), FieldType::String, 30);
    for (const char* f : { "STOCK_MINIMUM", "STOCK_CRITICAL", "STOCK_REAL", "STOCK_RESERVED", "STOCK_PURCHASED" })
        m.addField(QLatin1String(f), FieldType::Float);
    m.addField(S("STOCK_PILE"), FieldType::String, 30);
    for (const char* f : { "REPLACEMENT_DURATION", "WEIGHT", "VOLUME" })
        m.addField(QLatin1String(f), FieldType::Float);
    m.addField(S("REGISTRATION_NAME"), FieldType::String, 100);
    m.addField(S("MANDATOR"), FieldType::String, 100);
    m.addField(S("CURRENCY"), FieldType::String, 5);
    m.addField(S("xBewertungspreis"), FieldType::Float);
    m.addField(S("xWert"), FieldType::Float);
    m.addField(S("xAnmerkungen"), FieldType::Memo);
    m.addField(S("xHerkunft"), FieldType::String, 28);
    m.addField(S("ARTDESCR"), FieldType::Memo);
    m.open();

    auto* layout = new QVBoxLayout(clientArea());
    auto* gruppe = ui::make<QGroupBox>(clientArea(), S("RadioGroupBasis"), S("Artikelwert ergibt sich aus dem..."));
    auto* gruppenLayout = new QVBoxLayout(gruppe);
    RadioGroupBasis = new QButtonGroup(this);
    for (int i = 0; i <= bbManuell; ++i) {
        auto* b = ui::make<QRadioButton>(gruppe, QStringLiteral("RadioButtonBasis%1").arg(i), S(kAuswahl[i]));
        RadioGroupBasis->addButton(b, i);
        gruppenLayout->addWidget(b);
    }
    RadioGroupBasis->button(0)->setChecked(true);
    auto* hinweis = new QLabel(S("(Sollte für den jeweiligen Artikel kein Preis gefunden werden, wird der manuell "
                                 "eingegebene EK-Preis des Artikelstamms verwendet!)"),
        gruppe);
    hinweis->setWordWrap(true);
    gruppenLayout->addWidget(hinweis);
    layout->addWidget(gruppe);
    layout->addWidget(new QLabel(S("Anmerkung:"), clientArea()));
    MemoAnmerkung = ui::make<QPlainTextEdit>(clientArea(), S("MemoAnmerkung"));
    MemoAnmerkung->setTabChangesFocus(true);
    layout->addWidget(MemoAnmerkung, 1);
    // Sets no modal result, so the window stays open for another valuation.
    ActionBewertungAnzeigen = actions().add(S("ActionBewertungAnzeigen"), S("Bewertung anzeigen"),
        QKeySequence(Qt::Key_F11), [this] { BewertungAnzeigen(); });
    ActionSchliessen = actions().add(
        S("ActionSchliessen"), S("Schließen"), QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionBewertungAnzeigen, S("RzBitBtnBewertungAnzeigen"), true);
    addFooterButton(ActionSchliessen, S("RzBitBtnSchliessen"));
    resize(520, 400);
}

TFormLagerbestandBewerten::~TFormLagerbestandBewerten() = default;

int TFormLagerbestandBewerten::Basis() const
{
    return RadioGroupBasis->checkedId();
}

// An unknown number finds no button and leaves the selection as it is.
void TFormLagerbestandBewerten::SetBasis(int basis)
{
    if (QAbstractButton* b = RadioGroupBasis->button(basis))
        b->setChecked(true);
}

// Closes first, so it can be called again with another value. ARCHIV must be below archiviert or
// null: 1 leaves out articles with ARCHIV 1, 2 lets them in.
void TFormLagerbestandBewerten::ArtikelOeffnen(int archiviert)
{
    IBOQueryArtikel.close();
    IBOQueryArtikel.paramByName(S("ARCHIVIERT")).setInteger(archiviert);
    IBOQueryArtikel.open();
}

// Runs one query per article for the chosen basis. 0 is the signal for "no price", on which
// BewertungspreisErmitteln falls back to the manual price.
double TFormLagerbestandBewerten::basisPreis(int artikelID)
{
    // a basis that finds nothing usable (no rows, no sum, a value not above 0, a failing
    // query) yields 0
    try {
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &transaktion_);
        switch (Basis()) {
        case bbDurchschnittBestellungen:
            // Weighted by quantity, over completely delivered positions only: totals of 20 for 10
            // pieces and 90 for 30 give 110 / 40 = 2.75.
            s.setSql(S("select sum(TOTAL_AD) as Gesamtwert, sum(AMOUNT) as Gesamtanzahl "
                       "from MOV_PURCHASE_POSITIONS where (ARTID = :ARTID) and (DELCOMPLETE = 1)"));
            break;
        case bbZuletztVerwendet:
            // A partly delivered position counts too. The ID decides between orders of the same
            // date. Only the newest position is looked at: if its price is 0, no older one is
            // tried.
            s.setSql(S("select first 1 MOV_PURCHASE_POSITIONS.PRICE_AD from MOV_PURCHASE_POSITIONS "
                       "inner join MOV_PURCHASE on (MOV_PURCHASE.ID = MOV_PURCHASE_POSITIONS.PURCHASEID) "
                       "where (MOV_PURCHASE_POSITIONS.ARTID = :ARTID) and (MOV_PURCHASE_POSITIONS.DELAMOUNT > 0) "
                       "order by MOV_PURCHASE.PURCHASEDATE desc, MOV_PURCHASE.ID desc"));
            break;
        case bbNiedrigsterStamm:
            s.setSql(S("select min(PRICE) as Kleinster from BAS_ARTICLES_PURCHASEPRICES where ARTID = :ARTID"));
            break;
        case bbDurchschnittStamm:
            // Not weighted, unlike the average over orders: prices of 4 and 6 give 10 / 2 = 5.
            s.setSql(S("select sum(PRICE) as summe, count(id) as anzahl from BAS_ARTICLES_PURCHASEPRICES "
                       "where ARTID = :ARTID"));
            break;
        default:
            return 0;
        }
        s.paramByName(S("ARTID")).setInteger(artikelID);
        s.execute();
        if (!s.hasRow())
            return 0;
        const double erster = zahl(s, 0);
        if (erster <= 0)
            return 0;
        if (Basis() == bbDurchschnittBestellungen || Basis() == bbDurchschnittStamm) {
            const double anzahl = zahl(s, 1);
            // Guards the division, as positions can add up to a quantity of 0.
            return anzahl != 0 ? erster / anzahl : 0;
        }
        return erster;
    } catch (const std::exception&) {
        return 0;
    }
}

// Returns 1 for a price above 0, 0 for none and 255 after an exception. herkunft names the source
// really used: if the chosen basis finds nothing and the manual price is 3.50, preis is 3.50 and
// herkunft "Manueller EK-Preis".
int TFormLagerbestandBewerten::BewertungspreisErmitteln(int artikelID, double manuell, double& preis, QString& herkunft)
{
    preis = 0;
    herkunft.clear();
    try {
        const int basis = Basis();
        const double p = basis == bbManuell ? 0 : basisPreis(artikelID);
        if (p == 0) {
            preis = manuell;
            herkunft = BewertungsbasisName(bbManuell);
        } else {
            preis = p;
            herkunft = BewertungsbasisName(basis);
        }
        return preis > 0 ? 1 : 0;
    } catch (const std::exception&) {
        preis = 0;
        herkunft = S("FEHLER");
        return 255;
    }
}

// Returns 1 when the table is filled, 0 when the query is closed or empty, and 255 after an error,
// whose text is left in fehler_ for BewertungAnzeigen. On 0 the table keeps its earlier rows.
int TFormLagerbestandBewerten::MemdataFuellen()
{
    try {
        fb::Query& a = IBOQueryArtikel;
        if (!a.active())
            return 0;
        // An earlier run leaves the open query at its end; without going back, a second valuation
        // would find no articles.
        a.first();
        if (a.eof())
            return 0;
        auto& m = dxMemDataBewertung;
        m.emptyTable();
        const TLagerlistenKopf kopf = LagerlistenKopf();
        const QString anmerkung = MemoAnmerkung->toPlainText();
        for (a.first(); !a.eof(); a.next()) {
            m.append();
            for (const char* f : { "ID", "ARTNO", "LABEL", "ARTCATEGORY", "PRICE", "PURCHASEPRICE", "UNIT",
                     "STOCK_MINIMUM", "STOCK_CRITICAL", "STOCK_RESERVED", "STOCK_PURCHASED", "STOCK_PILE",
                     "REPLACEMENT_DURATION", "WEIGHT", "VOLUME" }) {
                const fb::Field x = a.fieldByName(QLatin1String(f));
                m.setValue(QLatin1String(f), x.isNull() ? QVariant() : x.value());
            }
            const fb::Field real = a.fieldByName(S("STOCK_REAL"));
            // A negative stock counts as 0, so -3 pieces at 2.50 add nothing to the list instead
            // of taking 7.50 off.
            const double bestand = real.isNull() ? 0 : std::max(real.asDouble(), 0.0);
            m.setValue(S("STOCK_REAL"), bestand);
            m.setValue(S("REGISTRATION_NAME"), kopf.Firma);
            m.setValue(S("MANDATOR"), kopf.Mandant);
            m.setValue(S("CURRENCY"), Waehrung);
            m.setValue(S("xAnmerkungen"), anmerkung);
            // Has its own handler, so that an unreadable description costs only this field; the
            // article is still valued.
            try {
                m.setValue(S("ARTDESCR"), a.fieldByName(S("DESCRIPTION")).asString());
            } catch (const std::exception& e) {
                ui::showMessage({ ui::Icon::Error, S("Fehler..."), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
            }
            const fb::Field ek = a.fieldByName(S("PURCHASEPRICE"));
            double preis = 0;
            QString herkunft;
            BewertungspreisErmitteln(
                a.fieldByName(S("ID")).asInteger(), ek.isNull() ? 0 : ek.asDouble(), preis, herkunft);
            m.setValue(S("xBewertungspreis"), preis);
            m.setValue(S("xHerkunft"), herkunft);
            // Uses the stock already raised to at least 0: 4 pieces at 2.75 give 11.
            m.setValue(S("xWert"), preis * bestand);
            m.post();
        }
        m.first();
        return 1;
    } catch (const std::exception& e) {
        fehler_ = QString::fromUtf8(e.what());
        // Drops the half-filled record, so the next run does not start with the table still in
        // edit state.
        if (dxMemDataBewertung.state() != memtable::State::Browse)
            dxMemDataBewertung.cancel();
        return 255;
    }
}

void TFormLagerbestandBewerten::BewertungAnzeigen()
{
    int ergebnis = 0;
    {
        // The block ends the wait cursor before a message or the list appears.
        ui::WaitCursor sanduhr;
        ergebnis = MemdataFuellen();
    }
    if (ergebnis == 255) {
        ui::showMessage({ ui::Icon::Error, S("Fehler..."),
            S("Die Bewertung konnte nicht durchgeführt werden!\n(") + fehler_ + S(")"), ui::buttons(ui::Ok) });
        return;
    }
    if (ergebnis != 1)
        return;
    // The output service is optional; without one the filled table is simply not shown.
    auto& ausgeben = LagerlistenDienste().ListeAusgeben;
    if (!ausgeben)
        return;
    try {
        auto p = std::make_shared<report::MemTablePipeline>(S("DBPipeline1"), dxMemDataBewertung);
        ausgeben(report::PipelineSet { p }, S("Bewertungsliste Lagerbestand.01"), S("43"), true);
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, S("Fehler..."),
            S("Die Bewertung konnte nicht durchgeführt werden!\n(") + QString::fromUtf8(e.what()) + S(")"),
            ui::buttons(ui::Ok) });
    }
}

// Uses the program's main transaction when none is passed. It neither commits nor rolls back,
// which stays with the transaction's owner, and it closes the query before returning. Exceptions
// are shown and come back as 255.
int BewertungVorbereiten(fb::Transaction* transaktion, int archiviert)
{
    try {
        fb::Transaction& t = transaktion ? *transaktion : DataModuleMain->IB_TransactionMain();
        TFormLagerbestandBewerten form(t, ui::mainWindow());
        form.ArtikelOeffnen(archiviert);
        const int ergebnis = ui::execModal(form);
        form.IBOQueryArtikel.close();
        return ergebnis == ui::DialogBase::mrOk ? 1 : 0;
    } catch (const std::exception&) {
        ui::showMessage({ ui::Icon::Error, S("Fehler..."),
            S("In der Funktion \"BewertungVorbereiten\" ist ein Fehler aufgetreten."), ui::buttons(ui::Ok) });
        return 255;
    }
}
