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
class QVBoxLayout;

namespace calendar {

// Opens the editor of a document (kind, document id). Without one installed the
// calendar tells that the document editors are not integrated yet.
using DocumentOpener = std::function<void(EntryKind kind, int documentId)>;
void setDocumentOpener(DocumentOpener opener);

// Lets the user pick a customer (kind 0) or a supplier (kind 1): its id, below 1 when
// nothing was chosen. The partner lists install it; without one the calendar tells that
// the search is not integrated yet.
using PartnerSearch = std::function<int(int kind)>;
void setPartnerSearch(PartnerSearch search);

// Brings the main window to a customer (kind 0) or a supplier (kind 1). The partner lists
// install it; without one the calendar tells that the lists are not integrated yet.
using PartnerNavigator = std::function<void(int kind, int id)>;
void setPartnerNavigator(PartnerNavigator navigator);
// runs the navigator, or tells that it is missing
void GeheZuPartner(int kind, int id);

// Where the editor is opened from. From the customer (supplier) list the entry of that
// list's partner shows no partner panels: the partner is the list's current one.
enum class Herkunft { Kalender, Kundenliste, Lieferantenliste };

// How the editor is opened
struct EditorOptionen
{
    // open the series dialog when the editor first becomes active (whole series only)
    bool serie = false;
    // an occurrence of a series: edit the whole series without asking
    bool serieErzwingen = false;
    bool nurLesen = false;
    // offer "Löschen" (never for document entries and entries not stored)
    bool loeschen = true;
    // offer "Gehe zu Kunde" and "Gehe zu Lieferant"
    bool geheZu = false;
    Herkunft herkunft = Herkunft::Kalender;
    // asked before a delete; false keeps the entry
    std::function<bool(const Entry&)> loeschenPruefen;
};

// The partner the editor was left for ("Gehe zu Kunde/Lieferant"); kind -1 for none
struct GeheZu
{
    int kind = -1;
    int id = 0;
};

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
    TFormKalenderEintrag(const Entry& entry, std::vector<CalendarStore::Resource> resources, int userId,
        const EditorOptionen& optionen = {}, QWidget* parent = nullptr);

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
    // with deleted(): the whole series of an occurrence is deleted
    bool deleteSeries() const { return alleLoeschen_; }
    // the entry is one occurrence of a series, edited on its own
    bool seriesMember() const { return mitglied_; }
    const GeheZu& geheZu() const { return geheZu_; }
    void SetReadOnly(bool on);
    // the values of the controls written into the entry
    void SaveChanges();

    QWidget *RzPanelCaption = nullptr, *RzPanelRessource = nullptr, *RzPanelStartEnde = nullptr,
            *RzPanelReminder = nullptr, *RzPanelSonstiges = nullptr, *RzPanelAnzeigenAls = nullptr;
    QLineEdit *teSubject = nullptr, *teLocation = nullptr;
    QComboBox *icbLabel = nullptr, *cbResources = nullptr, *cbAdvanceTime = nullptr, *icbShowTimeAs = nullptr;
    QDateEdit *deStart = nullptr, *deEnd = nullptr;
    QTimeEdit *teStart = nullptr, *teEnd = nullptr;
    QCheckBox *cbAllDayEvent = nullptr, *cbReminder = nullptr, *cxCheckBoxPrivat = nullptr;
    QTextEdit* cxRichEditMessage = nullptr;
    QWidget* RzPanelLieferant = nullptr;
    QLineEdit *cxTextEditKunde = nullptr, *cxTextEditLieferant = nullptr;
    QAction *ActionKundensuche = nullptr, *ActionLieferantensuche = nullptr, *ActionGehezuKunde = nullptr,
            *ActionGeheZuLieferant = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr, *ActionBrief = nullptr, *ActionAngebot = nullptr,
            *ActionAuftrag = nullptr, *ActionLieferschein = nullptr, *ActionRechnung = nullptr,
            *ActionBestellung = nullptr, *ActionSerie = nullptr, *ActionLoeschen = nullptr;
    QWidget *RzBitBtnVorgang = nullptr, *RzBitBtnSerie = nullptr, *RzBitBtnLoeschen = nullptr;

protected:
    void FormCloseQuery(int result, bool& canClose) override;
    void FormShow() override;
    void FormActivate() override;
    void FormClose(int result) override;

private:
    // the dialog's parts, made in this order by the constructor
    void kopfAnlegen(QVBoxLayout* spalte);
    void zeitenAnlegen(QVBoxLayout* spalte);
    void erinnerungAnlegen(QVBoxLayout* spalte);
    void partnerAnlegen(QVBoxLayout* spalte);
    void befehleAnlegen();
    void verbinden();
    void InitEventInfo();
    void applyVisibility();
    void startChanged();
    void allDayChanged();
    void resourceChanged();
    void ActionSerieExecute();
    // assigns a partner, or asks and removes the one assigned (kind 0 customer, 1 supplier)
    void partnerAction(int kind);
    // leaves the partner as the go-to request and closes with OK
    void ActionGeheZuExecute(int kind);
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
    EditorOptionen optionen_;
    bool mitglied_ = false; // opened as one occurrence of a series
    bool alleLoeschen_ = false;
    bool serieGezeigt_ = false;
    bool kontext_ = false; // opened from the list of the entry's partner
    GeheZu geheZu_;
};

// The event dialog of the calendar: opens the editor for an entry as the calendar shows
// it (a single entry, a series pattern, a computed or a changed occurrence). For an
// occurrence it first asks whether the occurrence or the series is opened. What the
// editor saves or deletes is written through `store`; the caller commits.
struct EditorErgebnis
{
    bool ok = false; // closed with OK
    bool geschrieben = false; // rows were written or deleted
    int id = 0; // the row of the entry written
    GeheZu geheZu;
};
EditorErgebnis cxShowEventEditor(CalendarStore& store, const Entry& event, const EditorOptionen& optionen,
    const std::vector<CalendarStore::Resource>& resources);

// Opens the editor for the entry `id` in a snapshot transaction of its own: 1 changed
// and committed, 0 nothing saved (cancelled, unchanged or not found), -1 failed.
// From the customer or supplier list pass that list; `geheZu` offers the go-to actions.
int EventBereitstellen(int id, Herkunft herkunft = Herkunft::Kalender, bool geheZu = false);
// Opens the editor for a new all-day entry of today in the user's calendar, linked to
// the customer (or supplier) unless its id is 0; on 1 `id` receives the new entry's id.
int EventBereitstellenNeu(int& id, int customerId, Herkunft herkunft = Herkunft::Kalender);
int EventBereitstellenNeuFuerLieferant(int& id, int supplierId, Herkunft herkunft = Herkunft::Kalender);
inline int cxShowEventEditorByID(int id, Herkunft herkunft = Herkunft::Kalender)
{
    return EventBereitstellen(id, herkunft);
}
inline int cxShowEventEditorNeu(int& id, int customerId, Herkunft herkunft = Herkunft::Kalender)
{
    return EventBereitstellenNeu(id, customerId, herkunft);
}
inline int cxShowEventEditorNeuFuerLieferant(int& id, int supplierId, Herkunft herkunft = Herkunft::Kalender)
{
    return EventBereitstellenNeuFuerLieferant(id, supplierId, herkunft);
}

} // namespace calendar
