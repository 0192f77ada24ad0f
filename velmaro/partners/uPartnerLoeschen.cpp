/*
 * Deletes one partner row and what hangs on it in a single transaction, then removes the partner's
 * document folder. The caller's description supplies table, number column, folder rule and
 * statements, so one flow serves different tables. Control runs from the question through the
 * check for open editing, the reading of number and name and the row lock to the statements and
 * the commit. A standard exception on that way ends in a rollback and a message whose text is
 * chosen from the error's codes.
 */
#include "velmaro/partners/uPartnerLoeschen.h"

#include "platform/fb/Error.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/partners/uDokumenteOrdner.h"

QString LoeschenAbgelehntText(const std::exception& e)
{
    // The pointer form of the cast yields null for an exception that is no fb::Error; both tests
    // below then fail and the general text is returned.
    const auto* f = dynamic_cast<const fb::Error*>(&e);
    if (f
        && (f->hasCode(fb::isc::lock_conflict) || f->hasCode(fb::isc::update_conflict) || f->hasCode(fb::isc::deadlock)
            || f->hasCode(fb::isc::foreign_key)))
        // the rows that hang on the record are held by another unit of work (a document or an
        // appointment of the partner being edited at this moment)
        return QStringLiteral("Der Datensatz konnte nicht gelöscht werden, weil zugehörige Daten (Vorgänge oder "
                              "Termine) gerade bearbeitet werden.\r\n\r\nBitte schließen Sie die geöffneten Vorgänge "
                              "und Termine und versuchen Sie es erneut.");
    if (f && (f->hasCode(fb::isc::network_error) || f->hasCode(fb::isc::io_error)))
        return QStringLiteral("Der Datensatz konnte nicht gelöscht werden, weil die Verbindung zur Datenbank "
                              "unterbrochen ist.");
    return QStringLiteral("Der Datensatz konnte wegen eines Fehlers der Datenbank nicht gelöscht werden. Es wurde "
                          "nichts verändert.");
}

int PartnerLoeschen(const TPartnerLoeschung& l, int id, bool fragen)
{
    if (fragen) {
        ui::MessageRequest frage;
        frage.icon = ui::Icon::Question;
        frage.caption = QStringLiteral("Löschbestätigung...");
        frage.text = QStringLiteral("Soll der ausgewählte Datensatz wirklich gelöscht werden?");
        frage.buttons = ui::buttons(ui::Yes, ui::No);
        if (ui::showMessage(frage) != ui::Yes)
            return 0;
    }
    ui::WaitCursor sanduhr;
    auto& c = DataModuleMain->IB_ConnectionMain;
    // Declared outside the block because the folder is removed only after the transaction object
    // is gone.
    QString ordner;
    {
        fb::Transaction t(c);
        t.setIsolation(fb::Isolation::ReadCommitted);
        t.setAutoCommit(false);
        // a row another workstation holds is not waited for: the delete fails instead
        t.setLockWait(false);
        try {
            // nothing changes while another user has the row open
            if (DataModuleMain->DatenSatzInBearbeitung(l.Tabelle, id, true))
                return 0;
            fb::Statement lesen(c, &t);
            // Table and column names cannot be bound as parameters, so they are joined in as text
            // and only the id is bound. For a customer this gives "SELECT CUSTNO, NAME1 from
            // BAS_CUSTOMERS where ID = :ID".
            lesen.setSql(QStringLiteral("SELECT ") + l.NummernSpalte + QStringLiteral(", NAME1 from ") + l.Tabelle
                + QStringLiteral(" where ID = :ID"));
            lesen.paramByName(QStringLiteral("ID")).setInteger(id);
            lesen.execute();
            if (!lesen.hasRow()) {
                t.rollback();
                return 0;
            }
            const fb::Field nummer = lesen.fields(0);
            const QString name = lesen.fields(1).asString();
            const QString nummerText = nummer.asString();
            // the row lock: the number written back unchanged
            fb::Statement sperre(c, &t);
            // Since the transaction does not wait for locks, a row held elsewhere raises its
            // conflict here, before the first of the caller's statements has run.
            sperre.setSql(QStringLiteral("UPDATE ") + l.Tabelle + QStringLiteral(" SET ") + l.NummernSpalte
                + QStringLiteral(" = ") + l.NummernSpalte + QStringLiteral(" where ID = :ID"));
            sperre.paramByName(QStringLiteral("ID")).setInteger(id);
            sperre.execute();
            ordner = l.Ordner(nummerText, name);
            // The delete of the partner row itself has to be among these statements, as nothing
            // else here removes it. The id is bound unconditionally, so each statement needs :ID.
            for (const QString& sql : l.Anweisungen) {
                fb::Statement s(c, &t);
                s.setSql(sql);
                s.paramByName(QStringLiteral("ID")).setInteger(id);
                s.execute();
            }
            t.commit();
        } catch (const std::exception& e) {
            // The rollback can fail too, for instance on a broken connection; its exception is
            // swallowed so that the message about the first error still appears.
            try {
                if (t.started())
                    t.rollback();
            } catch (...) {
                // nothing was committed; the server drops the transaction with its connection
            }
            ui::MessageRequest fehler;
            fehler.icon = ui::Icon::Error;
            fehler.caption = QStringLiteral("Löschen...");
            fehler.text = LoeschenAbgelehntText(e);
            ui::showMessage(fehler);
            return 0;
        }
    }
    // Reached only after a successful commit, so a refused delete leaves the folder alone.
    DokumenteLoeschen(ordner);
    return 1;
}
