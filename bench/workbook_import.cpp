// The customer import of the workbook wizard: N customers, each with a contact and a bank
// account, analysed into the wizard's transaction and taken over, and the same rows written
// as a plain SQL script for isql-fb.
//   bench_workbook_import create DB              a copy of the client database
//   bench_workbook_import workbook TEMPLATE OUT N  an import workbook of N customers
//   bench_workbook_import script OUT N           the same customers as insert statements
//   bench_workbook_import import DB WORKBOOK     analyses and takes over the workbook through
//                                                the wizard; prints the seconds of both
#include "bench/BenchDokumente.h"
#include "platform/desktop/CellWorkbook.h"
#include "velmaro/interchange/workbook/uFormExcelImport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

constexpr int kErsteNummer = 100001;

// the values of customer i, the same for the workbook and the script
struct Kunde
{
    int nummer;
    QString name, strasse, plz, ort, telefon, email, kontakt, konto, bank, blz;
    double rabatt;
};

Kunde kunde(int i)
{
    return { kErsteNummer + i, QStringLiteral("Kunde %1 GmbH").arg(i), QStringLiteral("Hauptstr. %1").arg(i % 200 + 1),
        QStringLiteral("%1").arg(10000 + i % 89999, 5, 10, QLatin1Char('0')), QStringLiteral("Ort %1").arg(i % 500),
        QStringLiteral("030 %1").arg(100000 + i), QStringLiteral("kunde%1@example.org").arg(i),
        QStringLiteral("Ansprech %1").arg(i), QStringLiteral("%1").arg(1000000 + i),
        QStringLiteral("Bank %1").arg(i % 50), QStringLiteral("%1").arg(10000000 + i % 50), double(i % 20) };
}

int create(const char* path)
{
    bench::clientKopieFuellen(path, {});
    std::printf("client database created\n");
    return 0;
}

int workbook(const char* vorlage, const char* ausgabe, int anzahl)
{
    desktop::CellWorkbook mappe;
    if (!mappe.load(QString::fromLocal8Bit(vorlage)))
        return 1;
    desktop::CellSheet* s = mappe.sheet(QStringLiteral("Importdaten"));
    if (!s)
        return 1;
    for (int i = 0; i < anzahl; ++i) {
        const Kunde k = kunde(i);
        const int z = 3 + i;
        s->setValue(z, 1, double(k.nummer)); // A
        s->setValue(z, 5, k.name); // E
        s->setValue(z, 8, k.strasse); // H
        s->setValue(z, 10, k.plz); // J
        s->setValue(z, 11, k.ort); // K
        s->setValue(z, 12, k.telefon); // L
        s->setValue(z, 16, k.email); // P
        s->setValue(z, 19, k.rabatt); // S
        s->setValue(z, 47, k.kontakt); // AU: name of contact 1
        s->setValue(z, 68, 1.0); // BP: contact 1 for orders
        s->setValue(z, 71, k.konto); // BS
        s->setValue(z, 72, k.bank); // BT
        s->setValue(z, 73, k.blz); // BU
    }
    if (!mappe.save(QString::fromLocal8Bit(ausgabe)))
        return 1;
    std::printf("workbook of %d customers written\n", anzahl);
    return 0;
}

QByteArray sqlText(const QString& s)
{
    QString t = s;
    t.replace(u'\'', QStringLiteral("''"));
    return '\'' + t.toLatin1() + '\'';
}

int script(const char* ausgabe, int anzahl)
{
    std::ofstream out(ausgabe);
    constexpr int basis = 1000000;
    for (int i = 0; i < anzahl; ++i) {
        const Kunde k = kunde(i);
        const int id = basis + i;
        out << "insert into BAS_CUSTOMERS (ID, CUSTNO, NAME1, STREET, ZIPCODE, CITY, PHONE1, EMAIL, DISCOUNT, "
               "LOCATION, RATELISTID, CUSTCATEGORY, LIMIT, DEBITORNO, CUSTACCNO, BANKNAME, BANKCODE, EDITUSER, "
               "EDITDATE) values ("
            << id << ", " << k.nummer << ", " << sqlText(k.name).constData() << ", " << sqlText(k.strasse).constData()
            << ", " << sqlText(k.plz).constData() << ", " << sqlText(k.ort).constData() << ", "
            << sqlText(k.telefon).constData() << ", " << sqlText(k.email).constData() << ", " << k.rabatt
            << ", 1000, 0, 0, -1, '" << k.nummer << "', " << sqlText(k.konto).constData() << ", "
            << sqlText(k.bank).constData() << ", " << sqlText(k.blz).constData() << ", 1, 'now');\n"
            << "insert into BAS_CUSTOMERS_CONTACTS (ID, CUSTID, CONTNAME1, LOCATION) values (" << id << ", " << id
            << ", " << sqlText(k.kontakt).constData() << ", 1000);\n"
            << "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, CUSTID, KIND, STATE, OPERATIONKIND, LABEL, CUSTACCNO, "
               "BANKNAME, BANKCODE, CUSTNAME, LOCATION) values ("
            << id << ", " << id << ", 1, 1, 2, " << sqlText(k.bank).constData() << ", " << sqlText(k.konto).constData()
            << ", " << sqlText(k.bank).constData() << ", " << sqlText(k.blz).constData() << ", "
            << sqlText(k.name).constData() << ", 1000);\n"
            << "update BAS_CUSTOMERS set CONTACTIDORD = " << id << ", BANKACCOUNT = " << id << " where ID = " << id
            << ";\n";
    }
    out << "commit;\n";
    std::printf("%d customers written as statements\n", anzahl);
    return 0;
}

int import(const char* path, const char* datei)
{
    if (!bench::programmStarten(path, 1))
        return 1;
    int ergebnis = 1;
    {
        TFormExcelImport form(excelimport::ImportKunden);
        form.ImportDatei = QString::fromLocal8Bit(datei);
        QElapsedTimer uhr;
        uhr.start();
        form.RzURLLabel3Click();
        const double analyse = double(uhr.nsecsElapsed()) / 1e9;
        const QString analysiert = form.findChild<QLabel*>(QStringLiteral("LabelAnalysiert"))->text();
        uhr.restart();
        form.RzBitBtnUebernehmenClick();
        const double uebernahme = double(uhr.nsecsElapsed()) / 1e9;
        const bool ok = !form.IBOTransactionImport.started() && form.AnzahlVerarbeitet > 0;
        std::printf("%s rows analysed in %.3f s, taken over in %.3f s, together %.3f s\n", qPrintable(analysiert),
            analyse, uebernahme, analyse + uebernahme);
        ergebnis = ok ? 0 : 1;
    }
    bench::programmBeenden();
    return ergebnis;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::string was = argc > 1 ? argv[1] : "";
    if (was == "create" && argc == 3)
        return create(argv[2]);
    if (was == "workbook" && argc == 5)
        return workbook(argv[2], argv[3], std::atoi(argv[4]));
    if (was == "script" && argc == 4)
        return script(argv[2], std::atoi(argv[3]));
    if (was == "import" && argc == 4)
        return import(argv[2], argv[3]);
    std::fprintf(stderr,
        "usage: bench_workbook_import create DB | workbook TEMPLATE OUT N | script OUT N | import DB WORKBOOK\n");
    return 2;
}
