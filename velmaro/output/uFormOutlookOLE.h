#pragma once
// Customers and suppliers exchanged with the desktop's contacts: each partner is one vCard
// file in the contacts folder of the workstation, linked to the partner by the card's UID
// (kept in OUTLOOKENTRYID); all cards of that folder can be imported as customers.
#include <QString>

#include <functional>

struct TKundenRecord;
namespace fb {
class RowSet;
}

namespace output {

// the key of the contacts folder in the settings file's section "System Configuration"
inline const QString kKontakteOrdnerSchluessel = QStringLiteral("ContactsFolder");

// the contacts folder of this workstation, without a trailing separator (made when missing)
QString KontakteOrdner();

// shows a written card to the user (default: the desktop's opener); a test names its own
std::function<void(const QString& datei)>& KontaktAnzeigenDienst();
// creates (record ID 0) or updates a customer with its contact persons: the customer's id,
// -1 after a failure (shown). The default writes the fields the import fills; the
// customer import routine of the sales engine replaces it when linked in.
std::function<int(TKundenRecord& kunde)>& KundenAnlegenDienst();

// The card of the partner row `daten` is on (a customer when it has CUSTNO, a supplier when
// it has SUPPNO), written into the card `entryId` names or, when that is empty or gone, a
// new card; shown to the user. 1 with the card's id in `entryId`; -1 after a failure
// (shown).
short OutlookKontaktAnlegenUndZeigen(fb::RowSet& daten, QString& entryId);

// Writes the card of customer (`lieferant` false) or supplier `id` and keeps its id in the
// row's OUTLOOKENTRYID: 1 done, -1 failed.
short PartnerKontaktExportieren(int id, bool lieferant);

// Imports every card of the contacts folder as a customer after asking: 0 declined, 1 the
// import ran (also when it stopped at a card that cannot be read), -1 the folder cannot be
// read.
short OutlookKontakteImportieren();

namespace TFormOutlookOLE {
// the customer whose OUTLOOKENTRYID is `entryId`, 0 when there is none
int KundenId(const QString& entryId);
} // namespace TFormOutlookOLE

} // namespace output
