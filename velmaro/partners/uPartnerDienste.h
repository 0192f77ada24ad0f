#pragma once
// Services of later subsystems that the customer and supplier dialogs call. Each slot is
// filled by its subsystem when that is linked into the program; the comment says what an
// empty slot means.
#include <QString>

#include <functional>

class QWidget;
namespace fb {
class RowSet;
}

struct TPartnerDienste
{
    // Writes the partner row daten (a customer with CUSTNO, a supplier with SUPPNO) as a card
    // of the desktop's contacts into the card entryId names, or a new one, and shows it: 1
    // with the card's id in entryId, -1 after a failure (shown). Empty: the dialogs offer no
    // export.
    std::function<short(fb::RowSet& daten, QString& entryId)> DesktopKontaktAnlegen;
    // shows the master sheet of customer (art 0) or supplier (art 1) id. Empty: the dialogs
    // offer none.
    std::function<void(int art, int id)> StammblattZeigen;
    // the VAT-id check (id to check, own id or empty for the default, show its dialog, show
    // its result; out: the result text). Empty: the customer dialog says the check is not there.
    std::function<void(
        const QString& ustId, const QString& eigeneUstId, bool dialogZeigen, bool ergebnisZeigen, QString& ergebnis)>
        UstIdPruefen;
    // shows the documents-folder browser for ordner in seite, and releases it again (an empty
    // folder goes). Empty: the documents page shows the folder's path only.
    std::function<void(QWidget* seite, const QString& ordner)> DokumenteZeigen;
    std::function<void()> DokumenteFreigeben;
    // the calendar's entry dialog for a new entry of customer (art 0) or supplier (art 1)
    // partnerId, and for entry id: 1 or more when saved (a new entry's id in id). Empty: the
    // history below the lists creates and edits no entries.
    std::function<int(int art, int partnerId, int& id)> KalenderEintragNeu;
    std::function<int(int art, int id)> KalenderEintragBearbeiten;
    // the article form for article id: the id when it ended confirmed, -1000 when the changes
    // were discarded. Empty: the supplier's assigned articles cannot be edited from the list.
    std::function<int(int id)> ArtikelBearbeiten;
};
TPartnerDienste& PartnerDienste();
