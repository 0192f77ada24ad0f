/*
 * Provides the data and the steps on which the line editor tests stand. The template rows extend
 * those of KopfTest, and a test then opens a document in the engine, activates a frame on it and
 * types into the frame's line query. That order matters: the frame works on the engine's state,
 * and setzen and gehezu use frame_ without checking it. Entries stay in the engine's transaction
 * until a test commits or rolls back.
 */
#include "velmaro/documents/lines/tests/PositionenTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "testing/TestEnv.h"
#include "velmaro/articles/MyCalcInterpreterFunctions.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"

namespace positionen_test {

using namespace positionen_test_hilfen;

// The tests hard-code the ids, prices, formulas and rates from these rows, for example 801 with
// 0.25 or customer 502 with the limit of 1000. Changing a value here changes expected results
// there.
QString PositionenTest::vorlagenDaten() const
{
    // The base data come first because the orders below refer to customer 501, who is not inserted
    // here. The articles 1001 and TEIL-AB get no price row, so a test that needs a price for them
    // enters it.
    return KopfTest::vorlagenDaten() + QString::fromUtf8(kMwstOptionen)
        + QStringLiteral(
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, DISCOUNT, VATFREE, LIMIT) values (502, 502, 'Kunde Limit', "
            "0, 0, 1000);"
            "insert into SUP_ARTCATEGORIES (ID, LABEL) values (81, 'Schrauben');"
            "insert into SUP_ARTCATEGORIES (ID, LABEL) values (82, 'Platten');"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, UNITCODE, PURCHASEPRICE, ARTCATEGORY, WEIGHT, "
            "STOCKKIND) values (801, 'SCH-M6', 'Sechskantschraube M6', 1, 0, 0.10, 81, 0.01, 2);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, AMOUNT, PRICE, RATELISTID, CUSTID) values (901, 801, 1, 0.25, "
            "0, -100);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, ARTCATEGORY, FORMULAR, INPUTLABEL1, "
            "INPUTLABEL2, INPUTQUESTION1, INPUTQUESTION2, INPUTVALUE1, INPUTVALUE2) values (802, 'PL-1', "
            "'Platte nach Maß', 1, 82, '(A/100)*(B/100)', 'Länge', 'Breite', 1, 1, 100, 100);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, AMOUNT, PRICE, RATELISTID, CUSTID) values (902, 802, 1, "
            "40.00, 0, -100);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, FORMULAR, INPUTQUESTION1, INPUTQUESTION2) "
            "values (803, 'TEIL-AB', 'Teil a durch b', 1, 'a / b', 1, 1);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE, NO_DISCOUNT) values (804, '1000', 'Mutter M6', "
            "1, 1);"
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, AMOUNT, PRICE, RATELISTID, CUSTID) values (904, 804, 1, "
            "10.00, 0, -100);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE) values (805, '1001', 'Mutter M8', 1);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE) values (806, 'O-RING', 'Dichtring O''Connor', "
            "2);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, PRICEKIND, VAT1PERC, VAT2PERC, ORDERDATE, "
            "DELDATE, EDITDATE, LOCATION) values (1101, 6101, 2, 501, 0, 19, 7, '2026-03-02', '2026-03-20', "
            "'2026-03-02 10:00', 1);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, PRICEKIND, VAT1PERC, VAT2PERC, ORDERDATE, "
            "EDITDATE, LOCATION) values (1102, 6102, 1, 501, 0, 19, 7, '2026-03-02', '2026-03-02 10:00', 1);"
            "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, PRICEKIND, VAT1PERC, VAT2PERC, ORDERDATE, "
            "EDITDATE, LOCATION) values (1103, 6103, 2, 502, 0, 19, 7, '2026-03-02', '2026-03-02 10:00', 1);"
            "insert into MOV_DELIVERIES (ID, DELNO, DELDATE, CUSTID, EDITDATE, LOCATION) values (1301, 7301, "
            "'2026-03-03', 502, '2026-03-03 10:00', 1);"
            "insert into MOV_INVOICES (ID, INVNO, INVDATE, CUSTID, PRICEKIND, VAT1PERC, VAT2PERC, EDITDATE, LOCATION) "
            "values (1401, 9401, '2026-03-03', 502, 0, 19, 7, '2026-03-03 10:00', 1);");
}

void PositionenTest::SetUp()
{
    KopfTest::SetUp();
    // A return or a fatal failure in the base SetUp leaves just that function, so the state is
    // asked again here before anything builds on it.
    if (IsSkipped() || HasFatalFailure())
        return;
    // The hook is connected for the duration of a test and passes its arguments straight on to
    // Rechnen.
    VorgaengeDienste().Rechnen = [](auto&&... a) { return Rechnen(a...); };
    einstellungsordnerSetzen(*home_ / "Settings");
    Global->Anwendungsparameter->HoleDaten();
}

void PositionenTest::TearDown()
{
    // The frame goes first, while the engine and the database it works on still exist. If SetUp
    // stopped early there is no frame, and the reset does nothing.
    frame_.reset();
    VorgaengeDienste().Rechnen = nullptr;
    // SetUp does not set this hook; it is cleared in case a test did, so that the next one does
    // not inherit it.
    VorgaengeDienste().LagerbewegungenAusLieferscheinErzeugen = nullptr;
    KopfTest::TearDown();
}

void PositionenTest::oeffnen(TVorgangsart art, int id, int kunde, int preisart)
{
    TDataModuleVorgaenge& e = engine();
    bearbeiten(art, e.IBOQueryMOV_ORDERS, id);
    e.AuftragID = id;
    e.AuftragNr = e.IBOQueryMOV_ORDERS.fieldByName(QStringLiteral("ORDERNO")).asInteger();
    // The customer comes from the argument and not from the order's CUSTID. Order 1101 belongs to
    // 501, yet a test can open it for 502 and gets that customer's discount and VAT flag.
    e.KundeID = kunde;
    e.KundeRabatt = zahl(QStringLiteral("select DISCOUNT from BAS_CUSTOMERS where ID = %1").arg(kunde));
    e.KundeMwstFrei = zahl(QStringLiteral("select VATFREE from BAS_CUSTOMERS where ID = %1").arg(kunde)) == 1;
    // The header must already be in editing from the call above. The change stays in the
    // transaction, so a rollback restores the stored price kind.
    e.IBOQueryMOV_ORDERS.fieldByName(QStringLiteral("PRICEKIND")).setInteger(preisart);
}

// Opens the invoice with its order and delivery note. The numbers repeat those in vorlagenDaten
// and have to change with them. Discount and VAT flag are not set here; customer 502 has 0 for
// both.
void PositionenTest::rechnungOeffnen()
{
    TDataModuleVorgaenge& e = engine();
    bearbeiten(vaRechnung, e.IBOQueryMOV_INVOICES, Rechnung);
    e.AuftragID = RechnungsAuftrag;
    e.AuftragNr = 6103;
    e.LieferscheinID = Lieferschein;
    e.LieferscheinNr = 7301;
    e.RechnungID = Rechnung;
    e.RechnungNr = 9401;
    e.Rechnung1zu1 = true;
    e.KundeID = 502;
}

// Reads through the engine's own transaction, so lines that are posted but not yet committed are
// seen too.
std::vector<QVariantList> PositionenTest::zeilen(int auftragID, const QStringList& spalten)
{
    return gespeicherteZeilen(engine().IB_TransactionVorgang, positionen::kAuftragspositionen, auftragID, spalten);
}

void PositionenTest::zeilenAnlegen(int auftragID, int anzahl)
{
    QString s;
    for (int i = 1; i <= anzahl; ++i)
        s += QStringLiteral("insert into MOV_ORDERS_POSITIONS (ID, ORDERID, ORDERNO, POSID, ARTNO, ARTDESCR, "
                            "INPUTAMOUNT, AMOUNT, PRICENET, PRICEGROSS, PRICENET_AD, PRICEGROSS_AD, DISCOUNT, VATCODE, "
                            "DISCPERC, TOTALNET, TOTALNET_AD, TOTALGROSS, TOTALGROSS_AD, DELAMOUNT, DELINPUTAMOUNT) "
                            "values (%1, %2, %3, %4, 'F-%4', 'Zeile %4', 1, 1, 10, 11.9, 10, 11.9, 0, 1, 0, 10, 10, "
                            "11.9, 11.9, 0, 0);")
                 .arg(auftragID * 10 + i)
                 .arg(auftragID)
                 .arg(auftragID + 5000)
                 .arg(i);
    sql(s);
}

TFrameVorgangsPositionenBearbeiten& PositionenTest::aktivieren()
{
    // The new frame is built before the assignment destroys the old one. A test that activates
    // repeatedly therefore resets frame_ first, so that two frames do not exist at once.
    frame_ = std::make_unique<TFrameVorgangsPositionenBearbeiten>();
    frame_->resize(1100, 520);
    frame_->Aktivieren();
    return *frame_;
}

// Writes into the current line and leaves it unposted, so several calls build up one line. edit is
// called just from Browse, as a line already being entered must not be started again.
void PositionenTest::setzen(const char* feld, const QVariant& wert)
{
    fb::Query& q = *frame_->IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    if (q.state() == fb::DataSetState::Browse)
        q.edit();
    q.fieldByName(QString::fromUtf8(feld)).setValue(wert);
}

// Posts a pending entry before moving on, so it is stored and not lost. The ASSERT ends this
// helper alone; the calling test carries on even if the position was not found.
void PositionenTest::gehezu(int posid)
{
    fb::Query& q = *frame_->IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    if (q.state() != fb::DataSetState::Browse)
        q.post();
    ASSERT_TRUE(q.locate(QStringLiteral("POSID"), posid));
}

void PositionenTest::ablegen(QWidget& w, const char* datei)
{
    grabAblegen(w, "documents/lines", datei);
}

} // namespace positionen_test
