#include "velmaro/documents/engine/uRechnungSerie.h"

#include "platform/fb/Statement.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"

#include <QDateTime>

bool RechnungSerieAktualisierenVorVorgangLoeschen(int rechnungID, fb::Transaction* transaktion)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Connection& v = e.Verbindung();
    fb::Transaction& t = transaktion ? *transaktion : e.IB_TransactionVorgang;
    feldwerte::Zeile rechnung(v, t,
        QStringLiteral("SELECT ID, INVDATE, INVID_SERIESBASE, DESIRED_SERIESEXECDATE FROM MOV_INVOICES where ID = :ID"),
        QStringLiteral("ID"), rechnungID);
    const int basis = rechnung["INVID_SERIESBASE"].toInt();
    if (basis == 0)
        return true;

    fb::Statement s(v, &t);
    if (basis == rechnungID) {
        // the series goes with its base invoice; the invoices generated from it stay, unlinked
        s.setSql(QStringLiteral("UPDATE MOV_INVOICES SET INVID_SERIESBASE=null, DESIRED_SERIESEXECDATE=null, "
                                "SERIESID=null where (INVID_SERIESBASE = :BASEID) AND (INVID_SERIESBASE<>ID)"));
        s.paramByName(QStringLiteral("BASEID")).setInteger(basis);
        s.execute();
        return true;
    }

    // a generated invoice: the series steps back when this is its latest invoice
    feldwerte::Zeile serie(v, t, QStringLiteral("SELECT * FROM MOV_INVOICES_SERIES where INVID = :BASEID"),
        QStringLiteral("BASEID"), basis);
    const QVariant datum = rechnung["INVDATE"];
    if (serie.leer() || serie["LASTEXEC"].toDateTime() != datum.toDateTime())
        return true;
    s.setSql(QStringLiteral("SELECT MAX(ID) AS MAXID, MAX(INVDATE) AS LETZTESDATUM FROM MOV_INVOICES where "
                            "(INVID_SERIESBASE=:BASEID) AND (INVDATE<:LASTINVDATE)"));
    s.paramByName(QStringLiteral("BASEID")).setInteger(basis);
    s.paramByName(QStringLiteral("LASTINVDATE")).setValue(datum);
    s.execute();
    // without an earlier invoice the series starts again from the zero date
    const QVariant letzteID = s.hasRow() && !s.fields(0).isNull() ? s.fields(0).value() : QVariant(0);
    const QVariant letztesDatum = s.hasRow() && !s.fields(1).isNull()
        ? s.fields(1).value()
        : QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    fb::Statement zurueck(v, &t);
    zurueck.setSql(QStringLiteral("UPDATE MOV_INVOICES_SERIES SET LASTEXEC = :LASTEXEC, NEXTEXEC = :NEXTEXEC, "
                                  "LASTINVID = :LASTINVID where ID = :ID"));
    zurueck.paramByName(QStringLiteral("LASTEXEC")).setValue(letztesDatum);
    zurueck.paramByName(QStringLiteral("NEXTEXEC")).setValue(rechnung["DESIRED_SERIESEXECDATE"]);
    zurueck.paramByName(QStringLiteral("LASTINVID")).setValue(letzteID);
    zurueck.paramByName(QStringLiteral("ID")).setValue(serie["ID"]);
    zurueck.execute();
    return true;
}
