/*
 * Reformats the letter text modules in two passes over one transaction: a cursor first collects
 * the id and bytes of the matching rows, then a single update statement is run once per row with
 * the rewritten text. The progress window is opened only when there are rows to convert and the
 * caller wants it. Exceptions do not leave the function but become the result -1.
 */
#include "velmaro/dbadmin/uFormUpdateMemoDurchRTFErsetzen.h"

#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Rtf.h"

#include <QVariant>

#include <utility>
#include <vector>

namespace dbadmin {

int8_t MemoDurchRTFErsetzen(fb::Transaction& transaktion, bool statusFenster)
{
    bool statusOffen = false;
    try {
        fb::Connection& c = transaktion.connection();
        // The rows are gathered in memory so that the cursor is closed before its table is
        // changed, and so that the number of texts is known when the progress window opens.
        std::vector<std::pair<qint64, QByteArray>> texte;
        {
            fb::Cursor q(c, &transaktion);
            q.setSql("select ID, TEXTMODULE_END as RTFTEXT from SYS_TEXTMODULES where ((KIND=6) and (not "
                     "(TEXTMODULE_END is null)))");
            q.open();
            while (!q.eof()) {
                texte.emplace_back(q.fieldByName("ID").asInt64(), q.fieldByName("RTFTEXT").asBytes());
                q.next();
            }
            q.close();
        }
        if (!texte.empty()) {
            // without a window the routines of the progress window do nothing
            if (statusFenster) {
                uFO_Statusanzeige01::Anzeigen(
                    int(texte.size()), QStringLiteral("Textvorlagen für Briefe werden umformatiert..."), true);
                statusOffen = true;
            }
            fb::Statement schreiben(c, &transaktion);
            schreiben.setSql("update SYS_TEXTMODULES set TEXTMODULE_END = :RTFTEXT where ID = :ID");
            for (const auto& [id, text] : texte) {
                // the whole text in one font and size; pictures are not taken over
                rtl::RtfDokument d = rtl::rtfLesen(text);
                d.schrift = QStringLiteral("Arial");
                d.groesse = 10;
                schreiben.paramByName("RTFTEXT").setBytes(rtl::rtfSchreiben(d));
                schreiben.paramByName("ID").setInt64(id);
                schreiben.execute();
                uFO_Statusanzeige01::Aktualisieren();
            }
            uFO_Statusanzeige01::Schliessen();
        }
        return 1;
    } catch (...) {
        // An error can come before the window was opened, for example while reading, so only a
        // window opened here is closed.
        if (statusOffen)
            uFO_Statusanzeige01::Schliessen();
        return -1;
    }
}

} // namespace dbadmin
