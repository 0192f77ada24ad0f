// velmaro-bankcodes FILE OUT.sqlite: builds the bank-code directory the program reads from
// the bank-code file of the Deutsche Bundesbank.
#include "velmaro/banking/bankcodes/uBankleitzahlDatei.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = QCoreApplication::arguments();
    if (a.size() != 3) {
        std::fprintf(stderr, "Aufruf: velmaro-bankcodes BLZ-DATEI ZIEL.sqlite\n");
        return 2;
    }
    QString fehler;
    const int n = bankcodes::BankleitzahlenImportieren(a[1], a[2], fehler);
    if (n < 0) {
        std::fprintf(stderr, "%s\n", fehler.toLocal8Bit().constData());
        return 1;
    }
    std::printf("%d Bankleitzahlen nach %s geschrieben\n", n, a[2].toLocal8Bit().constData());
    return 0;
}
