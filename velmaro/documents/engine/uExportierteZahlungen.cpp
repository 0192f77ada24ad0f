/*
 * Finds the highest export job number among the booking records of a payment, a payment group or
 * an invoice, and words the refusal shown for it. The three queries differ only in the rows they
 * cover and share one helper that runs them. A result above 0 is the number the text functions put
 * into their message.
 */
#include "velmaro/documents/engine/uExportierteZahlungen.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"

namespace {

int exportNummer(fb::Transaction& t, const QString& sql, int id)
{
    fb::Statement s(t.connection(), &t);
    s.setSql(sql);
    s.paramByName(QStringLiteral("ID")).setInteger(id);
    s.execute();
    // max() over no records still gives one row, holding null, so the null test is what turns
    // "nothing exported" into 0.
    return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asInteger() : 0;
}

QString korrekturHinweis(const QString& pronomen)
{
    // Starts with a colon because it continues the caller's sentence, which must therefore end
    // without a full stop.
    return QStringLiteral(": Die Buchhaltung erführe davon nichts.\n\nKorrigieren Sie %1 durch eine Rückbuchung; "
                          "deren Gegenbuchung wird mit dem nächsten Export übergeben.")
        .arg(pronomen);
}

} // namespace

int ExportNummerDerZahlung(fb::Transaction& t, int zahlungID)
{
    return exportNummer(t,
        QStringLiteral("select max(EXPORT_JOBNO) from MOV_FINACC_ACCRECORDS where (PAYMENTID = :ID) and (EXPORT_JOBNO "
                       "is not null)"),
        zahlungID);
}

int ExportNummerDerGruppe(fb::Transaction& t, int hauptzahlungID)
{
    // The second condition reaches beyond the group: if group 50 has a row for invoice 900, a row
    // of group 51 for invoice 900 with FINANCIALACCOUNTING 2 counts as well. INVID > 0 keeps rows
    // without an invoice from linking unrelated payments.
    return exportNummer(t,
        QStringLiteral("select max(R.EXPORT_JOBNO) from MOV_FINACC_ACCRECORDS R inner join MOV_PAYMENTS P on "
                       "R.PAYMENTID = P.ID where (R.EXPORT_JOBNO is not null) and ((P.MAINPAYMENTID = :ID) or "
                       "((P.FINANCIALACCOUNTING in (1, 2, 3, 4)) and P.INVID in (select G.INVID from MOV_PAYMENTS G "
                       "where (G.MAINPAYMENTID = :ID) and (G.INVID > 0))))"),
        hauptzahlungID);
}

int ExportNummerDerRechnungszahlungen(fb::Transaction& t, int rechnungID)
{
    return exportNummer(t,
        QStringLiteral("select max(R.EXPORT_JOBNO) from MOV_FINACC_ACCRECORDS R inner join MOV_PAYMENTS P on "
                       "R.PAYMENTID = P.ID where (R.EXPORT_JOBNO is not null) and (P.INVID = :ID)"),
        rechnungID);
}

QString BereitsExportiertText(const QString& was, int exportNr, const QString& verweigert)
{
    // The closing "ihn" needs a masculine noun in was, and verweigert is a participle. was is
    // joined on after the placeholders are filled, so a percent sign in it stays as it is.
    return was
        + QStringLiteral(" wurde bereits mit dem Export Nr. %1 an die Finanzbuchhaltung übergeben und kann "
                         "nicht mehr %2 werden")
              .arg(exportNr)
              .arg(verweigert)
        + korrekturHinweis(QStringLiteral("ihn"));
}

QString RechnungMitExportiertenZahlungenText(int exportNr)
{
    return QStringLiteral("Zu dieser Rechnung gibt es Zahlungseingänge, die bereits mit dem Export Nr. %1 an die "
                          "Finanzbuchhaltung übergeben wurden. Die Rechnung kann daher nicht gelöscht werden")
               .arg(exportNr)
        + korrekturHinweis(QStringLiteral("die Zahlungseingänge"));
}
