#pragma once
// The fixture of the booking-record tests: the client database of the program's version
// with a small chart of the booking year 2008, the standard accounts set, VAT rates of 19
// and 7 percent, taxation on invoices issued, two customers, three articles and an own
// bank account with its bookkeeping account. Invoices and payments are added per test.
#include "velmaro/core/data/testing/ClientDatenbankTest.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

struct Buchung
{
    int accountingId = 0, konto = 0, gegenkonto = 0;
    QVariant netto, brutto, schluessel; // null: not set
    int datevUse = 0;
    int invId = 0, paymentId = 0;
    QString referenz, text;
};

struct Position
{
    int artikel;
    int mwstCode;
    double netto, brutto;
};

class BuchungsTest : public core_testing::ClientDatenbankTest
{
protected:
    void SetUp() override;

    static constexpr int kKunde = 9001; // debtor 12345
    static constexpr int kKunde2 = 9002; // no debtor number
    static constexpr int kArtikel = 9001; // no accounts of its own
    static constexpr int kArtikelAutomatik = 9002; // revenue 19 % on the automatic account 8401
    static constexpr int kArtikelFremd = 9003; // revenue 19 % on 8999, which the chart lacks
    static constexpr int kBank = 9001; // own account, bookkeeping account 1200

public:
    // the data of one case (also reached from the case tables)
    void rechnung(int id, int kunde, const QDate& datum, const QList<Position>& positionen, int gesperrt = 1);
    void zahlung(int id, const QDate& datum, double betrag, int kunde, int rechnung, int geldkonto, int konto,
        int mwstCode, int art = 0, const QString& text = QStringLiteral("Beleg"));
    void option(int id, const QString& wert);
    // the booking records, in the order written
    QList<Buchung> buchungen() const;
    int anzahl(const QString& tabelle) const;
};
