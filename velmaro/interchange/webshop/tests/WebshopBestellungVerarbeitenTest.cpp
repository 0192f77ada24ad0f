// Web-shop orders turned into documents on the client database with the real document engine;
// the stored rows are read back through an attachment of their own. The engine's writer of a
// document from a record is stood in for by a plain writer of the order's rows, so that the
// delivery note and the invoice are made by the engine from a real order.
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/interchange/tests/InterchangeTestBasis.h"
#include "velmaro/interchange/uDataModuleImportRoutinen.h"
#include "velmaro/interchange/uDataModuleWebShop.h"
#include "velmaro/interchange/webshop/uWebshopBestellungVerarbeiten.h"

#include <memory>

namespace {

class WebshopBestellungVerarbeitenTest : public interchange_test::InterchangeTestBasis
{
protected:
    void SetUp() override
    {
        ClientDatenbankTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        engine_ = std::make_unique<TDataModuleVorgaenge>(DataModuleMain->IB_ConnectionMain);
        DataModuleVorgaenge = engine_.get();
        option(55, QStringLiteral("19"));
        option(56, QStringLiteral("7"));
        // the default delivery and payment terms, taken for term names the program does not know
        option(6, QStringLiteral("21"));
        option(7, QStringLiteral("11"));
        sql(QStringLiteral(
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, WS_ARTICLENO, VATCODE) values (601, 'A-601', "
            "'Schraube', 'WS-601', 1);"
            "insert into BAS_ARTICLES (ID, ARTNO, DESCRIPTION, VATCODE) values (602, 'FRACHT', 'Fracht', 1);"
            "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, CITY) values (501, 90501, 'Alt GmbH', 'Linz');"
            "update or insert into SUP_DELCONDITIONS (ID, LABEL) values (21, 'Frei Haus') matching (ID);"
            "update or insert into SUP_PAYCONDITIONS (ID, LABEL, KIND, PAYDAYS, PAYED) values (11, 'Standard', 1, "
            "14, 0) matching (ID);"));
    }
    void TearDown() override
    {
        DataModuleWebShopFreigeben();
        DataModuleImportRoutinenFreigeben();
        DataModuleVorgangsFunktionenFreigeben();
        DataModuleVorgaenge = nullptr;
        engine_.reset();
        ClientDatenbankTest::TearDown();
    }

    // a web-shop order with one line of article 601 found by its shop number
    void bestellung(int id, const QString& kaeufer, const QString& mehr = {}) const
    {
        sql(QStringLiteral("insert into EXT_ORDERS (ID, WS_PURCHASEID, EXT_CUSTID, DELCONDITION, INTERNNOTES, "
                           "CUSTNOTES%1) values (%2, %3, %4, 'Post', 'intern', 'vom Kunden'%5);"
                           "insert into EXT_ORDERS_POSITIONS (EXT_ORDERSID, POSNO, WS_ARTICLENO, ARTDESCRIPTION, "
                           "AMOUNT, PRICENET) values (%2, 1, 'WS-601', 'Schraube lang', 3, 2.5);")
                .arg(mehr.isEmpty() ? QString() : QStringLiteral(", ") + mehr.section(QLatin1Char('='), 0, 0))
                .arg(id)
                .arg(7000 + id)
                .arg(kaeufer)
                .arg(mehr.isEmpty() ? QString() : QStringLiteral(", ") + mehr.section(QLatin1Char('='), 1)));
    }
    int anzahl(const QString& tabelle) const { return zahl(QStringLiteral("select count(*) from ") + tabelle); }

    std::unique_ptr<TDataModuleVorgaenge> engine_;
};

TEST_F(WebshopBestellungVerarbeitenTest, ShopCustomerNumberFindsTheCustomerAndMapsEveryWaitingBuyer)
{
    // three buyers of shop customer 4711 stored before the customer carried that number
    sql(QStringLiteral("insert into EXT_CUSTOMERS (ID, WS_CUSTNO, NAME1, CITY) values (11, 4711, 'Neu GmbH', 'Wels');"
                       "insert into EXT_CUSTOMERS (ID, WS_CUSTNO, NAME1) values (12, 4711, 'Neu GmbH');"
                       "insert into EXT_CUSTOMERS (ID, WS_CUSTNO, NAME1) values (13, 4712, 'Andere');"
                       "update BAS_CUSTOMERS set WS_CUSTNO = 4711 where ID = 501;"));
    bestellung(1, QStringLiteral("11"));
    bestellung(2, QStringLiteral("12"), QStringLiteral("SHIPPING_NET=4.95"));

    // an order without freight (freight without its article is refused: FailuresSayWhyAndLeaveNothing)
    const int ohneFracht = WebshopBestellungVerarbeiten(nullptr, 1, TWebshopBeleg::Auftrag);
    ASSERT_GT(ohneFracht, 0);
    engine_->IB_TransactionVorgang.commit();
    // an order of the customer with the internal notes; the shop's term names the program does
    // not know ("Post", no payment given) take the default terms
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS where ID = %1 and ORDERTYPE = 2 and CUSTID = 501 "
                                  "and NOTES = 'intern' and DELCONDITION = 21 and PAYCONDITION = 11")
                       .arg(ohneFracht)),
        1);
    // its one line: article, quantity, price and description of the shop, VAT of the article
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS_POSITIONS where ORDERID = %1").arg(ohneFracht)), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS_POSITIONS where ORDERID = %1 and ARTID = 601 and "
                                  "AMOUNT = 3 and PRICENET = 2.5 and ARTDESCR = 'Schraube lang' and VATCODE = 1")
                       .arg(ohneFracht)),
        1);

    // the existing customer was used and brought up to date from the buyer
    EXPECT_EQ(anzahl(QStringLiteral("BAS_CUSTOMERS where WS_CUSTNO = 4711")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_CUSTOMERS where ID = 501 and CITY = 'Wels'")), 1);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERID from EXT_ORDERS where ID = 1")), ohneFracht);
    // every waiting buyer of 4711 carries the customer; the other shop customer does not
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from EXT_CUSTOMERS where WS_CUSTNO = 4711 and CUSTID = 501 and "
                                  "CUSTNO = 90501")),
        2);
    EXPECT_EQ(zahl(QStringLiteral("select CUSTID from EXT_CUSTOMERS where ID = 13")), -1);

    // with the freight article: one line of one unit at the shop's net freight
    TWebshop().SetFrachtArtikelID(602);
    const int mitFracht = WebshopBestellungVerarbeiten(nullptr, 2, TWebshopBeleg::Angebot);
    ASSERT_GT(mitFracht, 0);
    engine_->IB_TransactionVorgang.commit();
    EXPECT_EQ(zahl(QStringLiteral("select ORDERTYPE from MOV_ORDERS where ID = %1").arg(mitFracht)), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS_POSITIONS where ORDERID = %1").arg(mitFracht)), 2);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_ORDERS_POSITIONS where ORDERID = %1 and ARTID = 602 and "
                                  "AMOUNT = 1 and PRICENET = 4.95")
                       .arg(mitFracht)),
        1);
}

TEST_F(WebshopBestellungVerarbeitenTest, KindFourMakesOrderDeliveryNoteAndInvoice)
{
    sql(QStringLiteral("insert into EXT_CUSTOMERS (ID, NAME1, CITY) values (21, 'Frisch KG', 'Steyr');"));
    bestellung(3, QStringLiteral("21"));
    const int rechnung = WebshopBestellungVerarbeiten(nullptr, 3, TWebshopBeleg::Rechnung);
    ASSERT_GT(rechnung, 0);
    // the chain is stored as one unit of work; the document transaction was not touched
    EXPECT_FALSE(engine_->IB_TransactionVorgang.started());
    const int kunde = zahl(QStringLiteral("select ID from BAS_CUSTOMERS where NAME1 = 'Frisch KG'"));
    EXPECT_GT(kunde, 0);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_INVOICES where ID = %1").arg(rechnung)), 1);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES")), 1);
    EXPECT_GT(zahl(QStringLiteral("select ORDERID from EXT_ORDERS where ID = 3")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select CUSTID from EXT_CUSTOMERS where ID = 21")), kunde);
}

TEST_F(WebshopBestellungVerarbeitenTest, AFailingInvoiceKeepsOnlyTheCustomer)
{
    sql(QStringLiteral("create exception KEINE_RECHNUNG 'keine Rechnung';\n"
                       "set term ^ ;\n"
                       "create trigger KEINE_RECHNUNG for MOV_INVOICES_POSITIONS before insert as begin "
                       "exception KEINE_RECHNUNG; end^\n"
                       "set term ; ^\n"
                       "insert into EXT_CUSTOMERS (ID, NAME1) values (31, 'Neukunde Fehl');"));
    bestellung(4, QStringLiteral("31"));
    const int auftraege = anzahl(QStringLiteral("MOV_ORDERS"));
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Es sind Fehler beim Erstellen der Rechnung aufgetreten!\n\r\n\rDie Verarbeitung kann "
                                "nicht durchgeführt werden!"),
        ui::Ok);
    EXPECT_EQ(WebshopBestellungVerarbeiten(nullptr, 4, TWebshopBeleg::Rechnung), -2);
    ASSERT_EQ(boxen.shown().size(), 1);
    EXPECT_EQ(boxen.shown().first().caption, QStringLiteral("Fehler..."));
    EXPECT_EQ(boxen.shown().first().icon, ui::Icon::Error);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS")), auftraege);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_DELIVERIES")), 0);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERID from EXT_ORDERS where ID = 4")), -1);
    EXPECT_EQ(anzahl(QStringLiteral("BAS_CUSTOMERS where NAME1 = 'Neukunde Fehl'")), 1);
    EXPECT_FALSE(engine_->IB_TransactionVorgang.started());
}

TEST_F(WebshopBestellungVerarbeitenTest, OneOrderOnTwoWorkstationsGivesOneDocument)
{
    bestellung(5, QStringLiteral("null"), QStringLiteral("CUSTID=501"));
    ASSERT_GT(WebshopBestellungVerarbeiten(nullptr, 5, TWebshopBeleg::Auftrag), 0);

    // the other workstation, while this one's editor still holds the order
    auto andere = zweiteVerbindung();
    {
        TDataModuleVorgaenge zweite(*andere);
        TDataModuleVorgaenge* eigene = DataModuleVorgaenge;
        DataModuleVorgaenge = &zweite;
        DataModuleWebShopFreigeben();
        ui::test::MessageScript boxen;
        boxen.expect(QStringLiteral("wird gerade an einem anderen Arbeitsplatz verarbeitet"), ui::Ok);
        EXPECT_EQ(WebshopBestellungVerarbeiten(nullptr, 5, TWebshopBeleg::Auftrag), -2);
        EXPECT_EQ(boxen.shown().size(), 1);
        DataModuleVorgaenge = eigene;
        DataModuleWebShopFreigeben();
        if (zweite.IB_TransactionVorgang.started())
            zweite.IB_TransactionVorgang.rollback();
    }
    engine_->IB_TransactionVorgang.commit();
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS where CUSTID = 501")), 1);

    // after the save the order is processed: a later attempt is refused too
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("wurde bereits verarbeitet"), ui::Ok);
    EXPECT_EQ(WebshopBestellungVerarbeiten(nullptr, 5, TWebshopBeleg::Auftrag), -2);
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS where CUSTID = 501")), 1);
}

TEST_F(WebshopBestellungVerarbeitenTest, FailuresSayWhyAndLeaveNothing)
{
    sql(QStringLiteral("insert into EXT_ORDERS (ID, EXT_CUSTID) values (6, 99);"
                       "insert into EXT_ORDERS (ID, CUSTNO) values (7, 123456);"
                       "insert into EXT_ORDERS (ID, CUSTID) values (8, 501);"
                       "insert into EXT_ORDERS_POSITIONS (EXT_ORDERSID, POSNO, ARTNO, WS_ARTICLENO) values (8, 1, "
                       "'gibt es nicht', 'auch nicht');"
                       // the shop's payment kind names no payment term
                       "insert into EXT_ORDERS (ID, CUSTID, PAYCONDITION) values (9, 501, 'Vorkasse');"
                       "insert into EXT_ORDERS_POSITIONS (EXT_ORDERSID, POSNO, WS_ARTICLENO, AMOUNT) values (9, 1, "
                       "'WS-601', 1);"
                       // a line without quantity
                       "insert into EXT_ORDERS (ID, CUSTID) values (10, 501);"
                       "insert into EXT_ORDERS_POSITIONS (EXT_ORDERSID, POSNO, WS_ARTICLENO) values (10, 1, 'WS-601');"
                       // freight without a freight article in the settings
                       "insert into EXT_ORDERS (ID, CUSTID, SHIPPING_NET, SHIPPING_VATPERC) values (11, 501, 5, 19);"
                       "insert into EXT_ORDERS_POSITIONS (EXT_ORDERSID, POSNO, WS_ARTICLENO, AMOUNT) values (11, 1, "
                       "'WS-601', 1);"));
    option(802, QStringLiteral("0"));
    const int auftraege = anzahl(QStringLiteral("MOV_ORDERS"));
    struct Fall
    {
        int bestellung;
        int ergebnis;
        const char* text;
        const char* caption;
    };
    const Fall faelle[] = {
        { 999, -2, "Es wurde keine Webshop-Bestellung gefunden!", nullptr },
        { 6, -1, "Anhand der vorhandenen Daten konnte kein Kunde ermittelt werden!", "Ungültige Kundendaten..." },
        { 7, -1, "Anhand der vorhandenen Daten konnte kein Kunde ermittelt werden!", "Ungültige Kundendaten..." },
        { 8, -1,
            "Eine der Bestellpositionen enthält keinen Verweis auf einen der in den Stammdaten gespeicherten "
            "Artikel!",
            "Ungültige Artikeldaten..." },
        { 9, -1,
            "Die Zahlungsart \"Vorkasse\" der Webshop-Bestellung ist in den Stammdaten nicht als Zahlungsbedingung "
            "angelegt!",
            "Ungültige Bestelldaten..." },
        { 10, -1, "Die Bestellposition 1 enthält keine Menge!", "Ungültige Artikeldaten..." },
        { 11, -1,
            "Die Webshop-Bestellung enthält Frachtkosten von 5,00 (netto), für die in den Webshop-Einstellungen kein "
            "Artikel eingestellt ist!",
            "Ungültige Artikeldaten..." },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.bestellung);
        ui::test::MessageScript boxen;
        boxen.expect(
            QString::fromUtf8(f.text) + QStringLiteral("\n\r\n\rDie Verarbeitung kann nicht durchgeführt werden!"),
            ui::Ok);
        EXPECT_EQ(WebshopBestellungVerarbeiten(nullptr, f.bestellung, TWebshopBeleg::Rechnung), f.ergebnis);
        ASSERT_EQ(boxen.shown().size(), 1);
        if (f.caption) {
            EXPECT_EQ(boxen.shown().first().caption, QString::fromUtf8(f.caption));
        }
    }
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS")), auftraege);

    // an unsaved document in the engine: processing does not start and commits nothing
    engine_->IB_TransactionVorgang.start();
    engine_->VorgangGeaendert = true;
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("noch nicht gespeichert"), ui::Ok);
    EXPECT_EQ(WebshopBestellungVerarbeiten(nullptr, 8, TWebshopBeleg::Auftrag), -1);
    EXPECT_TRUE(engine_->IB_TransactionVorgang.started());
    engine_->IB_TransactionVorgang.rollback();
    engine_->VorgangGeaendert = false;
}

// The document engine refuses the order (a VAT rate it does not support): the import shows
// the engine's reason first, then its own message, and keeps nothing.
TEST_F(WebshopBestellungVerarbeitenTest, TheEnginesRefusalIsShownBeforeTheImportsMessage)
{
    bestellung(12, QStringLiteral("null"), QStringLiteral("CUSTID=501"));
    sql(QStringLiteral("update EXT_ORDERS_POSITIONS set VAT_PERC = 16.5 where EXT_ORDERSID = 12"));
    const int auftraege = anzahl(QStringLiteral("MOV_ORDERS"));
    ui::test::MessageScript boxen;
    boxen.expect(QStringLiteral("Bei einer der Bestellpositionen ist ein Mehrwertsteuersatz von 16,5% angegeben, der "
                                "nicht unterstützt wird!\n\r\n\rDie Verarbeitung kann nicht fortgesetzt werden!"),
        ui::Ok);
    boxen.expect(QStringLiteral("Es sind Fehler beim Erstellen des Angebots bzw. des Auftrags aufgetreten!"), ui::Ok);
    EXPECT_EQ(WebshopBestellungVerarbeiten(nullptr, 12, TWebshopBeleg::Auftrag), -2);
    ASSERT_EQ(boxen.shown().size(), 2);
    EXPECT_EQ(boxen.shown()[0].caption, QStringLiteral("Ungültiger Mehrwertsteuersatz..."));
    EXPECT_EQ(boxen.shown()[0].icon, ui::Icon::Error);
    EXPECT_EQ(boxen.shown()[1].caption, QStringLiteral("Fehler..."));
    EXPECT_EQ(anzahl(QStringLiteral("MOV_ORDERS")), auftraege);
    EXPECT_EQ(zahl(QStringLiteral("select ORDERID from EXT_ORDERS where ID = 12")), -1);
    EXPECT_FALSE(engine_->IB_TransactionVorgang.started());
}

} // namespace
