/*
 * Deletes an article from the database and then its files, once two checks are passed. The first
 * refuses an article that other bills of materials contain, the second asks the user. One
 * transaction then reads the article number and drawing names, settles the document lines of an
 * article with a formula and removes the rows. The names must be collected before the delete
 * because the row that holds them is gone afterwards. Files are touched after the commit, so a
 * rollback leaves the article with its folder and drawings.
 */
#include "velmaro/articles/uArtikelLoeschen.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/articles/uArtikelMeldung.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/partners/uDokumenteOrdner.h"

#include <QFile>
#include <QStringList>

namespace {

// the numbers of the articles whose bill of materials contains article id
QStringList enthaltenIn(int id)
{
    fb::Cursor q(DataModuleMain->IB_ConnectionMain);
    // DISTINCT because one bill of materials may list the same component on several lines. An
    // article that contains itself is left out, so such a line does not block its own deletion.
    q.setSql(QStringLiteral("SELECT DISTINCT A.ARTNO FROM BAS_ARTICLES_MATERIAL M "
                            "INNER JOIN BAS_ARTICLES A ON A.ID = M.ARTID "
                            "WHERE (M.ARTIDCONT = :ID) AND (M.ARTID <> :ID) ORDER BY A.ARTNO"));
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    QStringList nummern;
    for (q.open(); !q.eof(); q.next())
        nummern << q.fields(0).asString();
    q.close();
    return nummern;
}

// Order lines that use the article change the wording of the question but do not forbid the
// deletion. Any answer other than Yes counts as No.
bool loeschenBestaetigt(int id)
{
    const int zeilen = DataModuleMain->ErmittleWert_Integer(nullptr, QStringLiteral("COUNT(ID)"),
        QStringLiteral("MOV_ORDERS_POSITIONS"), QStringLiteral("ARTID = :ARTID"), { { QStringLiteral("ARTID"), id } });
    ui::MessageRequest frage;
    frage.icon = ui::Icon::Question;
    frage.caption = QStringLiteral("Löschbestätigung...");
    frage.buttons = ui::buttons(ui::Yes, ui::No);
    frage.text = zeilen == 0
        ? QStringLiteral("Soll der ausgewählte Artikel wirklich gelöscht werden?")
        : QStringLiteral("Der Artikel wird in Vorgängen verwendet!\r\n"
                         "Es wird empfohlen den Artikel zu archivieren statt ihn zu löschen.\r\n\r\n"
                         "Soll der ausgewählte Artikel dennoch gelöscht werden?");
    return ui::showMessage(frage) == ui::Yes;
}

// Runs one statement inside t without committing it. The text must contain the parameter :ID, and
// errors pass to the caller, which has to roll back.
void ausfuehren(fb::Transaction& t, const char* sql, int id)
{
    fb::Statement s(t.connection(), &t);
    s.setSql(QString::fromUtf8(sql));
    s.paramByName(QStringLiteral("ID")).setInteger(id);
    s.execute();
}

// Meant for catch blocks: it lets no exception out, so the message about the original error is
// still shown.
void zuruecksetzen(fb::Transaction& t)
{
    try {
        if (t.started())
            t.rollback();
    } catch (...) {
        // the connection is gone: the server drops the unit of work itself
    }
}

} // namespace

namespace uFormArtikel {

int Loeschen(int id)
{
    try {
        // Both checks run before the transaction below is opened, so none of its locks are held
        // while a message box waits for the user.
        const QStringList baugruppen = enthaltenIn(id);
        if (!baugruppen.isEmpty()) {
            ArtikelMeldung(ui::Icon::Information, QStringLiteral("Löschen nicht möglich..."),
                QStringLiteral("Der Artikel ist in der Stückliste folgender Artikel enthalten:\r\n")
                    + baugruppen.join(QStringLiteral(", "))
                    + QStringLiteral("\r\n\r\nDer Artikel kann nicht gelöscht werden!"));
            return 0;
        }
        if (!loeschenBestaetigt(id))
            return 0;
    } catch (const std::exception& e) {
        ArtikelMeldung(ui::Icon::Error, QString(),
            QStringLiteral("Fehler in uFormArtikel.Löschen: ") + QString::fromUtf8(e.what()));
        return 0;
    }
    // Created after the question, so the wait cursor does not cover the dialog.
    ui::WaitCursor sanduhr;
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    t.setIsolation(fb::Isolation::ReadCommitted);
    // The updates and deletes below must take effect together, so no single statement may commit
    // by itself.
    t.setAutoCommit(false);
    QString ordner;
    QStringList zeichnungen;
    try {
        fb::Statement lesen(t.connection(), &t);
        lesen.setSql(QStringLiteral("SELECT ARTNO, FORMULAR, DRAWING1, DRAWING2, DRAWING3, DRAWING4, DRAWING5, "
                                    "CUSTOMDRAWING from BAS_ARTICLES where ID = :ID"));
        lesen.paramByName(QStringLiteral("ID")).setInteger(id);
        lesen.execute();
        // The row can have vanished while the question was open. Nothing is left to delete then,
        // and the result is 0 without a message.
        if (!lesen.hasRow()) {
            t.rollback();
            return 0;
        }
        const QString nummer = lesen.fields(0).asString();
        // Fields 2 to 7 are DRAWING1 to DRAWING5 and CUSTOMDRAWING, so a change to the select list
        // must keep these positions. Blank names are skipped.
        for (int i = 2; i < 8; ++i)
            if (!lesen.fields(i).asString().trimmed().isEmpty())
                zeichnungen << lesen.fields(i).asString().trimmed();

        // document lines of an article with a formula keep their quantities without inputs
        if (!lesen.fields(1).asString().isEmpty()) {
            try {
                // A line with AMOUNT 10 and DELAMOUNT 4 gets INPUTAMOUNT 10, DELINPUTAMOUNT 4 and
                // TMPAMOUNT 6, the quantity still open.
                ausfuehren(t,
                    "UPDATE MOV_ORDERS_POSITIONS SET INPUTAMOUNT=AMOUNT, INPUTVALUE1=0, INPUTVALUE2=0,"
                    " INPUTVALUE3=0, INPUTVALUE4=0, INPUTVALUE5=0, DELINPUTAMOUNT=DELAMOUNT, "
                    "TMPAMOUNT=AMOUNT-DELAMOUNT where ARTID = :ID",
                    id);
                // Delivery and invoice lines are found through the order line they belong to, not
                // through an article column of their own.
                ausfuehren(t,
                    "UPDATE MOV_DELIVERIES_POSITIONS SET INPUTAMOUNT=AMOUNT, INVINPUTAMOUNT=INVAMOUNT, "
                    "TMPAMOUNT=AMOUNT-INVAMOUNT "
                    "WHERE ORDPOSID in (SELECT MOV_ORDERS_POSITIONS.ID FROM MOV_ORDERS_POSITIONS WHERE ARTID=:ID)",
                    id);
                ausfuehren(t,
                    "UPDATE MOV_INVOICES_POSITIONS SET INPUTAMOUNT=AMOUNT "
                    "WHERE ORDPOSID in (SELECT MOV_ORDERS_POSITIONS.ID FROM MOV_ORDERS_POSITIONS WHERE ARTID=:ID)",
                    id);
            } catch (const std::exception& e) {
                // The rollback comes before the message so that the transaction does not stay open
                // until the user presses OK. The article is kept as well.
                zuruecksetzen(t);
                ArtikelMeldung(ui::Icon::Error, QString(),
                    QStringLiteral("Fehler beim aktualisieren von Vorgängen (Preisbezug): ")
                        + QString::fromUtf8(e.what()));
                return 0;
            }
        }

        // Still inside the try block: if the folder cannot be determined, the article is not
        // deleted.
        ordner = ArtikelOrdner(nummer);
        // The rows that refer to the article by ARTID go first, the article row itself last.
        ausfuehren(t, "delete from BAS_ARTICLES_MATERIAL where ARTID = :ID", id);
        ausfuehren(t, "delete from BAS_ARTICLES_PRICES where ARTID = :ID", id);
        ausfuehren(t, "delete from BAS_ARTICLES_PRODUCTION where ARTID = :ID", id);
        ausfuehren(t, "delete from BAS_ARTICLES where ID = :ID", id);
        t.commit();
    } catch (const std::exception& e) {
        zuruecksetzen(t);
        ArtikelMeldung(ui::Icon::Error, QString(),
            QStringLiteral("Fehler in uFormArtikel.Löschen: ") + QString::fromUtf8(e.what()));
        return 0;
    }

    // the files of the deleted article; a stored name that is no drawing name is left alone
    DokumenteLoeschen(ordner);
    // The rows are already committed as deleted, so a drawing that cannot be removed does not
    // change the result.
    for (const QString& z : zeichnungen) {
        const QString datei = ZeichnungsDatei(z);
        if (!datei.isEmpty() && QFile::exists(datei))
            QFile::remove(datei);
    }
    return 1;
}

} // namespace uFormArtikel
