#pragma once
// The dialog in which a calendar entry is created or changed, and the routines that open
// it for an entry by id or for a new entry of a customer or a supplier.
#include "velmaro/calendar/uKalenderEintrag.h"

#include "platform/ui/core/DialogBase.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTextEdit;
class QTimeEdit;

namespace calendar {

// Opens the editor of a document (kind, document id). Without one installed the
// calendar tells that the document editors are not integrated yet.
using DocumentOpener = std::function<void(EntryKind kind, int documentId)>;
void setDocumentOpener(DocumentOpener opener);

// Lets the user pick a customer (kind 0) or a supplier (kind 1): its id, below 1 when
// nothing was chosen. The partner lists install it; without one nothing is offered.
using PartnerSearch = std::function<int(int kind)>;
void setPartnerSearch(PartnerSearch search);

// the reminder intervals offered: caption and minutes, "0 Minuten" .. "2 Wochen"
struct ReminderInterval
{
    QString caption;
    int minutes;
};
const std::vector<ReminderInterval>& reminderIntervals();

class TFormKalenderEintrag : public ui::DialogBase
{
    Q_OBJECT
public:
    // userId: the logged-in user (only his own calendar offers "Privat")
    TFormKalenderEintrag(
        const Entry& entry, std::vector<CalendarStore::Resource> resources, int userId, QWidget* parent = nullptr);

    // writes the row when the dialog closes with OK and something changed; an exception
    // keeps the dialog open with what was typed
    std::function<void(Entry&)> onSave;

    const Entry& entry() const { return entry_; }
    bool changed() const { return changed_; }
    // the dialog ended with OK, or the question on cancelling was answered with Yes
    bool accepted() const { return accepted_; }
    // the dialog ended with "Löschen": the caller deletes the entry (a series pattern
    // with its occurrences, a changed occurrence leaves its series)
    bool deleted() const { return deleted_; }
    void SetReadOnly(bool on);
    // the values of the controls written into the entry
    void SaveChanges();

    QWidget *RzPanelCaption = nullptr, *RzPanelRessource = nullptr, *RzPanelStartEnde = nullptr,
            *RzPanelReminder = nullptr, *RzPanelSonstiges = nullptr;
    QLineEdit *teSubject = nullptr, *teLocation = nullptr;
    QComboBox *icbLabel = nullptr, *cbResources = nullptr, *cbAdvanceTime = nullptr;
    QDateEdit *deStart = nullptr, *deEnd = nullptr;
    QTimeEdit *teStart = nullptr, *teEnd = nullptr;
    QCheckBox *cbAllDayEvent = nullptr, *cbReminder = nullptr, *cxCheckBoxPrivat = nullptr;
    QTextEdit* cxRichEditMessage = nullptr;
    QWidget* RzPanelLieferant = nullptr;
    QLineEdit *cxTextEditKunde = nullptr, *cxTextEditLieferant = nullptr;
    QAction *ActionKundensuche = nullptr, *ActionLieferantensuche = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr, *ActionBrief = nullptr, *ActionAngebot = nullptr,
            *ActionAuftrag = nullptr, *ActionLieferschein = nullptr, *ActionRechnung = nullptr,
            *ActionBestellung = nullptr, *ActionSerie = nullptr, *ActionLoeschen = nullptr;
    QWidget *RzBitBtnVorgang = nullptr, *RzBitBtnSerie = nullptr, *RzBitBtnLoeschen = nullptr;

protected:
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void InitEventInfo();
    void applyVisibility();
    void startChanged();
    void allDayChanged();
    void resourceChanged();
    void ActionSerieExecute();
    // assigns a partner, or asks and removes the one assigned (kind 0 customer, 1 supplier)
    void partnerAction(int kind);
    void showPartner(int kind, int id);
    void ActionLoeschenExecute();
    QDateTime startValue() const;
    QDateTime endValue() const;
    bool endBeforeStart();
    bool save();

    Entry entry_;
    std::vector<CalendarStore::Resource> resources_;
    int user_;
    bool changed_ = false;
    bool accepted_ = false;
    bool deleted_ = false;
    int partner_[2] = { 0, 0 }; // customer, supplier
    bool filling_ = false;
    bool readOnly_ = false;
    QDateTime lastStart_;
};

// Opens the editor for the entry `id` in a snapshot transaction of its own: 1 changed
// and committed, 0 nothing saved (cancelled, unchanged or not found), -1 failed.
int EventBereitstellen(int id);
// Opens the editor for a new all-day entry of today in the user's calendar, linked to
// the customer (or supplier) unless its id is 0; on 1 `id` receives the new entry's id.
int EventBereitstellenNeu(int& id, int customerId);
int EventBereitstellenNeuFuerLieferant(int& id, int supplierId);
inline int cxShowEventEditorByID(int id)
{
    return EventBereitstellen(id);
}
inline int cxShowEventEditorNeu(int& id, int customerId)
{
    return EventBereitstellenNeu(id, customerId);
}
inline int cxShowEventEditorNeuFuerLieferant(int& id, int supplierId)
{
    return EventBereitstellenNeuFuerLieferant(id, supplierId);
}

} // namespace calendar
