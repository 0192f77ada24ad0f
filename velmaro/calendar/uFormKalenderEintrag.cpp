/*
 * Builds the dialog that edits one calendar entry, and holds the functions that open it for a
 * stored or a new entry. The entry functions work out which row is meant, then run the dialog in a
 * transaction of their own that is committed when rows were written and rolled back otherwise. The
 * dialog works on its own copy of the entry: widgets are filled from it, edits set a changed flag,
 * and closing with OK copies the widgets back and hands the entry to a save callback. Deleting and
 * jumping to a partner are merely noted by the dialog and carried out by the caller after it has
 * closed. Search, navigation and document opening come from outside as replaceable callbacks, with
 * a notice shown where one is not set.
 */
#include "velmaro/calendar/uFormKalenderEintrag.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "velmaro/calendar/uFormSerienauswahl.h"
#include "velmaro/calendar/uFormSerienmuster.h"
#include "velmaro/calendar/uKalenderDialog.h"
#include "velmaro/calendar/uKalenderSerie.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/widgets/ActionButton.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace calendar {

namespace {

DocumentOpener& opener()
{
    // The callback lives in a function-local static, so it exists from the first call on, whatever
    // order the program's static objects are built in. The reference lets setDocumentOpener
    // replace the same object that the document commands read.
    static DocumentOpener o;
    return o;
}
VELMARO_PLATZ_VERZEICHNEN(KalenderVorgangOeffnen, bool(opener()))

void warnung(const QString& text, ui::Icon icon = ui::Icon::Warning)
{
    ui::MessageRequest r;
    r.icon = icon;
    r.text = text;
    ui::showMessage(r);
}

// Lead times in minutes, shortest first: the 12 hour entry carries 720, "18 Stunden" 1080 and "2
// Wochen" 20160. The number is what an entry stores and what InitEventInfo looks up; the caption
// is display text.
std::vector<ReminderInterval> intervalle()
{
    std::vector<ReminderInterval> out;
    for (int m : { 0, 5, 10, 15, 20, 30 })
        out.push_back({ QStringLiteral("%1 Minuten").arg(m), m });
    out.push_back({ QStringLiteral("1 Stunde"), 60 });
    for (int h = 2; h <= 12; ++h)
        out.push_back({ QStringLiteral("%1 Stunden").arg(h), h * 60 });
    out.push_back({ QStringLiteral("18 Stunden"), 18 * 60 });
    out.push_back({ QStringLiteral("1 Tag"), 24 * 60 });
    for (int t = 2; t <= 4; ++t)
        out.push_back({ QStringLiteral("%1 Tage").arg(t), t * 24 * 60 });
    out.push_back({ QStringLiteral("1 Woche"), 7 * 24 * 60 });
    out.push_back({ QStringLiteral("2 Wochen"), 14 * 24 * 60 });
    return out;
}

QWidget* panel(QWidget* parent, const char* name)
{
    auto* p = new QWidget(parent);
    p->setObjectName(QLatin1String(name));
    return p;
}

// a button wide enough for its caption beside its frame
void platzFuerText(QWidget* knopf, const QString& text)
{
    // The text width plus 32 pixels, but at least 100: a caption of 90 pixels gives 122, one of 50
    // pixels stays at 100.
    knopf->setMinimumWidth(std::max(100, knopf->fontMetrics().horizontalAdvance(text) + 32));
}

PartnerSearch& suche()
{
    static PartnerSearch s;
    return s;
}
VELMARO_PLATZ_VERZEICHNEN(KalenderPartnerSuche, bool(suche()))

PartnerNavigator& navigator()
{
    static PartnerNavigator n;
    return n;
}
VELMARO_PLATZ_VERZEICHNEN(KalenderGeheZuPartner, bool(navigator()))

// the file in which the editor keeps its size, in the settings folder beside the program
QString groessenDatei()
{
    // Global and its paths are tested first because the editor can be used before they are set up;
    // without them, or with an empty settings path, the folder "Settings" below the front end's
    // path is taken.
    const QString ordner = Global && Global->Pfade && !Global->Pfade->Settings.isEmpty()
        ? Global->Pfade->Settings
        : QDir(TPfade::GetFrontendPath()).filePath(QStringLiteral("Settings"));
    return QDir(ordner).filePath(QStringLiteral("FormKalenderEintrag.ini"));
}

} // namespace

// Replaces the navigator as a whole; passing an empty function brings back the notice in
// GeheZuPartner.
void setPartnerNavigator(PartnerNavigator n)
{
    navigator() = std::move(n);
}

// Kind 0 is a customer and 1 a supplier, the same numbering that partner_, the partner search and
// the go-to request use.
void GeheZuPartner(int kind, int id)
{
    if (navigator())
        navigator()(kind, id);
    else
        warnung(kind == 0 ? QStringLiteral("Die Kundenliste ist nicht integriert.")
                          : QStringLiteral("Die Lieferantenliste ist nicht integriert."),
            ui::Icon::Information);
}

void setPartnerSearch(PartnerSearch s)
{
    suche() = std::move(s);
}

void setDocumentOpener(DocumentOpener o)
{
    opener() = std::move(o);
}

const std::vector<ReminderInterval>& reminderIntervals()
{
    // Built once on the first call and kept until the program ends, so callers may hold the
    // reference.
    static const std::vector<ReminderInterval> liste = intervalle();
    return liste;
}

// mitglied_ is fixed here from the entry as it was handed in: it needs both a parent id and one of
// the two occurrence types. It decides later whether deleting asks for "this one or the series"
// and whether an id of 0 counts as a new entry.
TFormKalenderEintrag::TFormKalenderEintrag(const Entry& entry, std::vector<CalendarStore::Resource> resources,
    int userId, const EditorOptionen& optionen, QWidget* parent)
    : ui::DialogBase(parent)
    , entry_(entry)
    , resources_(std::move(resources))
    , user_(userId)
    , optionen_(optionen)
    , mitglied_(entry.parentId.value_or(0) > 0
          && (entry.eventType == EventType::Occurrence || entry.eventType == EventType::ChangedOccurrence))
{
    setObjectName(QStringLiteral("FormKalenderEintrag"));
    setWindowTitle(QStringLiteral("Kalendereintrag"));
    auto* spalte = new QVBoxLayout(clientArea());
    // The order of these calls is the order of the panels from top to bottom. All of them, and the
    // commands, must exist before InitEventInfo, which fills the widgets and picks one of the
    // document actions for the footer.
    kopfAnlegen(spalte);
    zeitenAnlegen(spalte);
    erinnerungAnlegen(spalte);
    cxRichEditMessage = new QTextEdit(clientArea());
    cxRichEditMessage->setObjectName(QStringLiteral("cxRichEditMessage"));
    cxRichEditMessage->setAcceptRichText(true);
    spalte->addWidget(cxRichEditMessage, 1);
    partnerAnlegen(spalte);
    befehleAnlegen();

    InitEventInfo();
    // series and delete for entries of the user's own making only; a changed occurrence
    // stays one entry of its series
    if (!RzBitBtnVorgang) {
        // RzBitBtnVorgang was set by InitEventInfo if the entry stands for a document, so this
        // block has to follow that call.
        if (entry_.eventType == EventType::Single || entry_.eventType == EventType::Pattern)
            RzBitBtnSerie = addFooterButton(ActionSerie, QStringLiteral("RzBitBtnSerie"));
        RzBitBtnLoeschen = addFooterButton(ActionLoeschen, QStringLiteral("RzBitBtnLoeschen"));
    }
    // Without its button the action is disabled as well, otherwise F9 would still open the pattern
    // dialog for a document or an occurrence.
    ActionSerie->setEnabled(RzBitBtnSerie != nullptr);
    // only what is stored is deleted: a stored row, or an occurrence of a stored series
    ActionLoeschen->setEnabled(optionen_.loeschen && RzBitBtnLoeschen != nullptr && (entry_.id > 0 || mitglied_));
    // a new entry is written on OK even when nothing was typed
    changed_ = entry_.id == 0 && !mitglied_;

    // the input help of F1
    const std::pair<QWidget*, const char*> hilfen[] = {
        { teSubject, "Der Betreff des Termins, wie ihn der Kalender zeigt." },
        { teLocation, "Der Ort, an dem der Termin stattfindet." },
        { icbLabel, "Die Art des Termins; sie bestimmt seine Farbe im Kalender." },
        { cbResources, "Der Kalender, in dem der Termin steht.|\"- Allgemein -\" sehen alle Benutzer." },
        { deStart, "Der Tag, an dem der Termin beginnt." },
        { teStart, "Die Uhrzeit, zu der der Termin beginnt." },
        { deEnd, "Der Tag, an dem der Termin endet." },
        { teEnd, "Die Uhrzeit, zu der der Termin endet." },
        { cbAllDayEvent, "Der Termin dauert ganze Tage; Uhrzeiten werden nicht angegeben." },
        { cbReminder, "An den Termin erinnern." },
        { cbAdvanceTime, "Wie lange vor dem Beginn an den Termin erinnert wird." },
        { cxRichEditMessage, "Bemerkungen zum Termin." },
        { cxTextEditKunde, "Der Kunde, dem der Termin zugeordnet ist." },
        { cxTextEditLieferant, "Der Lieferant, dem der Termin zugeordnet ist." },
        { cxCheckBoxPrivat, "Private Termine sieht nur der Besitzer des Kalenders." },
    };
    for (const auto& [w, text] : hilfen)
        w->setToolTip(QString::fromUtf8(text));
    // Connected last, so that filling the widgets and setting the initial state above cannot reach
    // the change handlers.
    verbinden();
    resize(520, 440);
}

// subject, place and kind of the entry, and the calendar it stands in
void TFormKalenderEintrag::kopfAnlegen(QVBoxLayout* spalte)
{
    RzPanelCaption = panel(clientArea(), "RzPanelCaption");
    auto* kopf = new QGridLayout(RzPanelCaption);
    teSubject = new QLineEdit(RzPanelCaption);
    teSubject->setObjectName(QStringLiteral("teSubject"));
    teLocation = new QLineEdit(RzPanelCaption);
    teLocation->setObjectName(QStringLiteral("teLocation"));
    icbLabel = new QComboBox(RzPanelCaption);
    icbLabel->setObjectName(QStringLiteral("icbLabel"));
    // The colour value travels as item data and is what SaveChanges writes back, so the caption
    // can change without touching stored entries. A colour that converts to no valid QColor is
    // drawn as a white square.
    for (const Label& l : labels()) {
        QPixmap farbe(12, 12);
        const QColor c = colorFromColorref(l.itemColor);
        farbe.fill(c.isValid() ? c : QColor(Qt::white));
        icbLabel->addItem(QIcon(farbe), l.caption, l.itemColor);
    }
    kopf->addWidget(new QLabel(QStringLiteral("Betreff:")), 0, 0);
    kopf->addWidget(teSubject, 0, 1, 1, 3);
    auto* ortText = new QLabel(QStringLiteral("Ort:"));
    // The two labels have no member; InitEventInfo finds them by these names and uses the result
    // at once, so the names here and there must stay the same.
    ortText->setObjectName(QStringLiteral("lblLocation"));
    auto* artText = new QLabel(QStringLiteral("Art:"));
    artText->setObjectName(QStringLiteral("lblLabel"));
    kopf->addWidget(ortText, 1, 0);
    kopf->addWidget(teLocation, 1, 1);
    kopf->addWidget(artText, 1, 2);
    kopf->addWidget(icbLabel, 1, 3);
    kopf->setColumnStretch(1, 1);
    spalte->addWidget(RzPanelCaption);

    RzPanelRessource = panel(clientArea(), "RzPanelRessource");
    auto* kal = new QHBoxLayout(RzPanelRessource);
    cbResources = new QComboBox(RzPanelRessource);
    cbResources->setObjectName(QStringLiteral("cbResources"));
    // The id is the item data: InitEventInfo selects the calendar by it and SaveChanges reads the
    // owner from it.
    for (const auto& r : resources_)
        cbResources->addItem(r.name, r.id);
    kal->addWidget(new QLabel(QStringLiteral("Kalender:")));
    kal->addWidget(cbResources, 1);
    spalte->addWidget(RzPanelRessource);
}

// start and end, all day or not
void TFormKalenderEintrag::zeitenAnlegen(QVBoxLayout* spalte)
{
    RzPanelStartEnde = panel(clientArea(), "RzPanelStartEnde");
    auto* zeiten = new QGridLayout(RzPanelStartEnde);
    deStart = new QDateEdit(RzPanelStartEnde);
    deStart->setObjectName(QStringLiteral("deStart"));
    deEnd = new QDateEdit(RzPanelStartEnde);
    deEnd->setObjectName(QStringLiteral("deEnd"));
    teStart = new QTimeEdit(RzPanelStartEnde);
    teStart->setObjectName(QStringLiteral("teStart"));
    teEnd = new QTimeEdit(RzPanelStartEnde);
    teEnd->setObjectName(QStringLiteral("teEnd"));
    for (QDateEdit* d : { deStart, deEnd }) {
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit* t : { teStart, teEnd })
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    cbAllDayEvent = new QCheckBox(QStringLiteral("Ganztägig"), RzPanelStartEnde);
    cbAllDayEvent->setObjectName(QStringLiteral("cbAllDayEvent"));
    zeiten->addWidget(new QLabel(QStringLiteral("Beginnt um:")), 0, 0);
    zeiten->addWidget(deStart, 0, 1);
    zeiten->addWidget(teStart, 0, 2);
    zeiten->addWidget(cbAllDayEvent, 0, 3);
    zeiten->addWidget(new QLabel(QStringLiteral("Endet um:")), 1, 0);
    zeiten->addWidget(deEnd, 1, 1);
    zeiten->addWidget(teEnd, 1, 2);
    spalte->addWidget(RzPanelStartEnde);
}

// the reminder and its lead time
void TFormKalenderEintrag::erinnerungAnlegen(QVBoxLayout* spalte)
{
    RzPanelReminder = panel(clientArea(), "RzPanelReminder");
    auto* erinnerung = new QHBoxLayout(RzPanelReminder);
    cbReminder = new QCheckBox(QStringLiteral("Erinnerung"), RzPanelReminder);
    cbReminder->setObjectName(QStringLiteral("cbReminder"));
    cbAdvanceTime = new QComboBox(RzPanelReminder);
    cbAdvanceTime->setObjectName(QStringLiteral("cbAdvanceTime"));
    for (const auto& i : reminderIntervals())
        cbAdvanceTime->addItem(i.caption, i.minutes);
    erinnerung->addWidget(cbReminder);
    erinnerung->addWidget(cbAdvanceTime, 1);
    // "Anzeigen als" is kept with the entry but not offered
    RzPanelAnzeigenAls = panel(RzPanelReminder, "RzPanelAnzeigenAls");
    auto* anzeigen = new QHBoxLayout(RzPanelAnzeigenAls);
    anzeigen->setContentsMargins(0, 0, 0, 0);
    icbShowTimeAs = new QComboBox(RzPanelAnzeigenAls);
    icbShowTimeAs->setObjectName(QStringLiteral("icbShowTimeAs"));
    // The position in this list is the stored value: sstate 2 is "Gebucht". Inserting or
    // reordering texts would change the meaning of saved entries. SaveChanges reads the box even
    // though its panel is hidden.
    icbShowTimeAs->addItems({ QStringLiteral("Frei"), QStringLiteral("Mit Vorbehalt"), QStringLiteral("Gebucht"),
        QStringLiteral("Abwesend") });
    anzeigen->addWidget(new QLabel(QStringLiteral("Anzeigen als:")));
    anzeigen->addWidget(icbShowTimeAs);
    erinnerung->addWidget(RzPanelAnzeigenAls);
    RzPanelAnzeigenAls->hide();
    spalte->addWidget(RzPanelReminder);
}

// the customer and the supplier of the entry, each with its assign and go-to command
void TFormKalenderEintrag::partnerAnlegen(QVBoxLayout* spalte)
{
    using F = TFormKalenderEintrag;
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionKundensuche, "ActionKundensuche", "Kunden zuordnen...", 0, [](F& f) { f.partnerAction(0); } },
        { &F::ActionLieferantensuche, "ActionLieferantensuche", "Lieferanten zuordnen...", 0,
            [](F& f) { f.partnerAction(1); } },
        { &F::ActionGehezuKunde, "ActionGehezuKunde", "Gehe zu Kunde", 0, [](F& f) { f.ActionGeheZuExecute(0); } },
        { &F::ActionGeheZuLieferant, "ActionGeheZuLieferant", "Gehe zu Lieferant", 0,
            [](F& f) { f.ActionGeheZuExecute(1); } },
    };
    // The actions must be created before the panels, since partnerPanel builds its buttons from
    // them and compares against ActionKundensuche.
    ui::addCommands(actions(), *this, kBefehle);
    // a panel per partner: assign button, the partner's name, go-to button
    const auto partnerPanel
        = [this, spalte](const char* name, QAction* zuordnen, const char* anzeige, QAction* gehe) -> QLineEdit* {
        QWidget* p = panel(clientArea(), name);
        auto* zeile = new QHBoxLayout(p);
        zeile->setContentsMargins(0, 0, 0, 0);
        auto* knopf = new ui::ActionButton(zuordnen, p);
        knopf->setMinimumWidth(170);
        auto* text = new QLineEdit(p);
        text->setObjectName(QLatin1String(anzeige));
        // The field is display only. The assignment itself is the id in partner_, which
        // showPartner sets together with this text.
        text->setEnabled(false);
        zeile->addWidget(knopf);
        zeile->addWidget(text, 1);
        auto* geheKnopf = new ui::ActionButton(gehe, p);
        platzFuerText(geheKnopf, gehe->text());
        zeile->addWidget(geheKnopf);
        // The assign action tells which partner the panel belongs to, and so which member receives
        // it. The member is set before the lambda returns, because the private check box is
        // created on RzPanelSonstiges right afterwards.
        spalte->addWidget(p);
        (zuordnen == ActionKundensuche ? RzPanelSonstiges : RzPanelLieferant) = p;
        return text;
    };
    cxTextEditKunde = partnerPanel("RzPanelSonstiges", ActionKundensuche, "cxTextEditKunde", ActionGehezuKunde);
    cxCheckBoxPrivat = new QCheckBox(QStringLiteral("Privat"), RzPanelSonstiges);
    cxCheckBoxPrivat->setObjectName(QStringLiteral("cxCheckBoxPrivat"));
    // Position 2 lies between the name (1) and the go-to button, which moves on to 3. Sitting in
    // the customer's panel, the box disappears with it for documents and for entries opened from
    // their partner's list.
    static_cast<QHBoxLayout*>(RzPanelSonstiges->layout())->insertWidget(2, cxCheckBoxPrivat);
    cxTextEditLieferant
        = partnerPanel("RzPanelLieferant", ActionLieferantensuche, "cxTextEditLieferant", ActionGeheZuLieferant);
    // Callers that pass no geheZu option get the editor without the way to the partner lists.
    for (QAction* a : { ActionGehezuKunde, ActionGeheZuLieferant })
        a->setVisible(optionen_.geheZu);
}

// OK and cancel, the documents the entry opens, series and delete
void TFormKalenderEintrag::befehleAnlegen()
{
    okAbbrechenAnlegen(*this, ActionOK, ActionAbbrechen);
    // the document's kind and the field of the entry that holds its id (quotes and orders share one)
    struct Dokument
    {
        QAction** action;
        const char* name;
        const char* text;
        Qt::Key taste;
        EntryKind art;
        std::optional<int> Entry::*id;
    };
    // Each row ties an action member to the shortcut, the document kind and the entry field with
    // the document's id. Quote and order read the same field; InitEventInfo tells them apart by
    // itemKind.
    const Dokument dokumente[] = {
        { &ActionBrief, "ActionBrief", "Brief öffnen...", Qt::Key_F3, EntryKind::Letter, &Entry::letterId },
        { &ActionAngebot, "ActionAngebot", "Angebot öffnen...", Qt::Key_F4, EntryKind::Quote, &Entry::orderId },
        { &ActionAuftrag, "ActionAuftrag", "Auftrag öffnen...", Qt::Key_F5, EntryKind::Order, &Entry::orderId },
        { &ActionLieferschein, "ActionLieferschein", "Lieferschein öffnen...", Qt::Key_F6, EntryKind::DeliveryNote,
            &Entry::delId },
        { &ActionRechnung, "ActionRechnung", "Rechnung öffnen...", Qt::Key_F7, EntryKind::Invoice, &Entry::invId },
        { &ActionBestellung, "ActionBestellung", "Bestellung öffnen...", Qt::Key_F8, EntryKind::PurchaseOrder,
            &Entry::purchaseId },
    };
    // The handler copies kind and field pointer, because the table is gone when the command runs,
    // but reads the id from entry_ at that moment. Each action starts disabled and InitEventInfo
    // enables at most one, so the other function keys do nothing.
    for (const Dokument& d : dokumente) {
        *d.action = actions().add(
            QLatin1String(d.name), QString::fromUtf8(d.text), QKeySequence(d.taste), [this, art = d.art, feld = d.id] {
                if (opener())
                    opener()(art, (entry_.*feld).value_or(0));
                else
                    warnung(QStringLiteral("Das Öffnen von Vorgängen ist nicht integriert."), ui::Icon::Information);
            });
        (*d.action)->setEnabled(false);
    }
    ActionSerie = actions().add(QStringLiteral("ActionSerie"), QStringLiteral("Serientyp"), QKeySequence(Qt::Key_F9),
        [this] { ActionSerieExecute(); });
    ActionLoeschen = actions().add(QStringLiteral("ActionLoeschen"), QStringLiteral("Löschen"),
        QKeySequence(Qt::Key_F10), [this] { ActionLoeschenExecute(); });
}

// an edit marks the entry changed; start, all day and calendar have their own rules
void TFormKalenderEintrag::verbinden()
{
    // filling_ separates the program's own changes from the user's: textChanged, toggled and the
    // index and date signals fire for both, while textEdited fires for typing alone.
    const auto geaendert = [this] {
        if (!filling_)
            changed_ = true;
    };
    connect(teSubject, &QLineEdit::textEdited, this, geaendert);
    connect(teLocation, &QLineEdit::textEdited, this, geaendert);
    connect(cxRichEditMessage, &QTextEdit::textChanged, this, geaendert);
    connect(icbLabel, &QComboBox::currentIndexChanged, this, geaendert);
    connect(cbAdvanceTime, &QComboBox::currentIndexChanged, this, geaendert);
    connect(cbReminder, &QCheckBox::toggled, this, geaendert);
    connect(cxCheckBoxPrivat, &QCheckBox::toggled, this, geaendert);
    connect(deEnd, &QDateEdit::dateChanged, this, geaendert);
    connect(teEnd, &QTimeEdit::timeChanged, this, geaendert);
    // Date and time of the start share one handler, because moving either must carry the end
    // along.
    connect(deStart, &QDateEdit::dateChanged, this, [this] { startChanged(); });
    connect(teStart, &QTimeEdit::timeChanged, this, [this] { startChanged(); });
    connect(cbAllDayEvent, &QCheckBox::toggled, this, [this] { allDayChanged(); });
    connect(cbResources, &QComboBox::currentIndexChanged, this, [this] { resourceChanged(); });
}

void TFormKalenderEintrag::InitEventInfo()
{
    // Every handler that marks a change returns or does nothing while this is set, so showing an
    // entry does not count as editing it. It is cleared at the very end, which is also why
    // applyVisibility is called directly instead of through the check box.
    filling_ = true;
    teSubject->setText(entry_.label);
    teLocation->setText(entry_.slocation);
    cxRichEditMessage->setText(entry_.notes);
    const bool ganz = entry_.allDay();
    deStart->setDate(entry_.begin.date());
    teStart->setTime(entry_.begin.time());
    // A stored all-day entry ends at the midnight after its last day, while the field shows the
    // last day itself: an end of 17 December 00:00 appears as 16 December. SaveChanges adds the
    // day again.
    deEnd->setDate(ganz ? entry_.end.date().addDays(-1) : entry_.end.date());
    teEnd->setTime(entry_.end.time());
    cbAllDayEvent->setChecked(ganz);
    // The reference point from which startChanged measures the length. It must be taken after the
    // date, the time and the all-day box are set, because startValue reads all three.
    lastStart_ = startValue();

    // the document the entry stands for, the last match taking the button
    QAction* dokument = nullptr;
    // These tests run without else, so the sequence is a ranking with the strongest last: an entry
    // with both an invoice and a letter offers the letter, and a purchase order outranks
    // everything above it.
    if (entry_.invId.value_or(0) > 0)
        dokument = ActionRechnung;
    if (entry_.delId.value_or(0) > 0)
        dokument = ActionLieferschein;
    // Quote and order keep their id in the same field; the kind of the entry decides, and anything
    // but a quote is opened as an order.
    if (entry_.orderId.value_or(0) > 0)
        dokument = entry_.itemKind.value_or(0) == int(EntryKind::Quote) ? ActionAngebot : ActionAuftrag;
    if (entry_.letterId.value_or(0) > 0)
        dokument = ActionBrief;
    if (entry_.purchaseId.value_or(0) > 0)
        dokument = ActionBestellung;
    if (dokument) {
        dokument->setEnabled(true);
        // Besides being the button, this pointer is the constructor's sign to leave out the series
        // and delete buttons.
        RzBitBtnVorgang = addFooterButton(dokument, QStringLiteral("RzBitBtnVorgang"));
        platzFuerText(RzBitBtnVorgang, dokument->text());
    }
    const bool istDokument = dokument != nullptr;
    teLocation->setVisible(!istDokument);
    icbLabel->setVisible(!istDokument);
    findChild<QLabel*>(QStringLiteral("lblLocation"))->setVisible(!istDokument);
    findChild<QLabel*>(QStringLiteral("lblLabel"))->setVisible(!istDokument);
    if (istDokument) {
        // the subject alone: the caption panel shrinks to one row
        QMargins rand = RzPanelCaption->layout()->contentsMargins();
        rand.setTop(8);
        rand.setBottom(8);
        RzPanelCaption->layout()->setContentsMargins(rand);
        RzPanelCaption->setFixedHeight(38);
    }
    // Disabled rather than hidden, so the dates of a document stay readable. SaveChanges tests the
    // same state and leaves begin and end of such an entry alone.
    RzPanelStartEnde->setEnabled(!istDokument);
    RzPanelReminder->setVisible(!istDokument);
    // opened from the list of the entry's own partner: that partner stays assigned
    kontext_ = (optionen_.herkunft == Herkunft::Kundenliste && entry_.custId.value_or(0) > 0)
        || (optionen_.herkunft == Herkunft::Lieferantenliste && entry_.supplierId.value_or(0) > 0);
    RzPanelSonstiges->setVisible(!istDokument && !kontext_);
    RzPanelLieferant->setVisible(!istDokument && !kontext_);
    // isHidden reports this panel's own setting. isVisible would be false for every widget here,
    // because the window has not been shown yet. With the panel hidden partner_ is not loaded, and
    // SaveChanges then keeps the stored customer and supplier.
    if (!RzPanelSonstiges->isHidden()) {
        showPartner(0, entry_.custId.value_or(0));
        showPartner(1, entry_.supplierId.value_or(0));
    }
    // Values outside 0 to 3 have no text in the list and fall back to "Frei".
    icbShowTimeAs->setCurrentIndex(entry_.sstate >= 0 && entry_.sstate < 4 ? entry_.sstate : 0);

    cbReminder->setChecked(entry_.remind);
    int intervall = -1;
    // An entry without a lead time offers 15 minutes, so ticking the reminder gives a usable value
    // at once. A stored lead that the list lacks, such as 45, selects the first interval.
    const int gesucht = entry_.remindBefore.value_or(0) > 0 ? *entry_.remindBefore : 15;
    for (int i = 0; i < cbAdvanceTime->count(); ++i)
        if (cbAdvanceTime->itemData(i).toInt() == gesucht)
            intervall = i;
    cbAdvanceTime->setCurrentIndex(intervall < 0 ? 0 : intervall);
    icbLabel->setCurrentIndex(labelIndex(entry_.itemColor));

    // From here on the owner is dereferenced without a test, so an entry without one is given to
    // the current user first.
    if (!entry_.emplId)
        entry_.emplId = user_;
    RzPanelRessource->setVisible(!resources_.empty());
    // An owner that is not among the resources gives index -1. SaveChanges writes the calendar for
    // a valid index alone, so the entry then keeps its owner.
    cbResources->setCurrentIndex(cbResources->findData(*entry_.emplId));
    cxCheckBoxPrivat->setChecked(entry_.privat);
    // Private is offered for the user's own calendar alone; resourceChanged repeats this when the
    // calendar is switched.
    cxCheckBoxPrivat->setVisible(*entry_.emplId == user_);

    const QString name = entry_.label.isEmpty() ? QStringLiteral("Unbenannt") : entry_.label;
    setWindowTitle(istDokument ? name : QStringLiteral("Termin - ") + name);
    applyVisibility();
    filling_ = false;
}

void TFormKalenderEintrag::applyVisibility()
{
    // the times of a series pattern are those of its first occurrence
    teStart->setVisible(!cbAllDayEvent->isChecked());
    teEnd->setVisible(!cbAllDayEvent->isChecked());
}

// For an all-day entry the hidden time field is ignored and midnight is taken, so a time left in
// it cannot affect comparisons or the saved begin.
QDateTime TFormKalenderEintrag::startValue() const
{
    return QDateTime(deStart->date(), cbAllDayEvent->isChecked() ? QTime(0, 0) : teStart->time());
}

// For an all-day entry this is the midnight at which its last day begins, one day short of the
// stored end. A one-day entry therefore has equal start and end here.
QDateTime TFormKalenderEintrag::endValue() const
{
    return QDateTime(deEnd->date(), cbAllDayEvent->isChecked() ? QTime(0, 0) : teEnd->time());
}

void TFormKalenderEintrag::startChanged()
{
    if (filling_)
        return;
    changed_ = true;
    // the entry keeps its length when its start moves
    const QDateTime neu = startValue();
    // The length is measured from the previous start, as the widgets already show the new one.
    // With 09:00 to 10:30 and a start moved to 14:00, this gives 5400 seconds and an end of 15:30.
    const qint64 dauer = lastStart_.secsTo(endValue());
    lastStart_ = neu;
    // The end already lay before the old start. It stays put, so that moving the start can bring
    // the two back into order: from 15:00 to 14:00, a start of 13:00 gives a valid hour.
    if (dauer < 0)
        return;
    const QDateTime ende = neu.addSecs(dauer);
    filling_ = true;
    deEnd->setDate(ende.date());
    teEnd->setTime(ende.time());
    filling_ = false;
}

void TFormKalenderEintrag::allDayChanged()
{
    if (filling_)
        return;
    changed_ = true;
    // A stored all-day entry has midnight in both time fields, so unticking the box proposes 08:00
    // to 08:30. An entry that came with times keeps them when the box is ticked and unticked
    // again. filling_ stops startChanged from shifting the end while the times are set.
    if (!cbAllDayEvent->isChecked() && entry_.allDay()) {
        filling_ = true;
        teStart->setTime(QTime(8, 0));
        teEnd->setTime(QTime(8, 30));
        filling_ = false;
    }
    // The box changes what startValue returns without a start signal: ticked, 09:00 becomes 00:00.
    // Without a new reference the next move of the start would measure a wrong length.
    lastStart_ = startValue();
    applyVisibility();
}

void TFormKalenderEintrag::resourceChanged()
{
    if (filling_)
        return;
    changed_ = true;
    const bool eigener = cbResources->currentData().toInt() == user_;
    // A private entry belongs in the user's own calendar, so choosing another one clears the tick.
    // Switching back shows the box again, but unticked.
    if (!eigener)
        cxCheckBoxPrivat->setChecked(false);
    cxCheckBoxPrivat->setVisible(eigener);
}

void TFormKalenderEintrag::ActionSerieExecute()
{
    // The enabled state is tested here too, because FormActivate calls this method directly and
    // not through the action.
    if (!ActionSerie->isEnabled() || readOnly_)
        return;
    // The dialog gets the start date as currently typed, not the stored one.
    TFormSerienmuster f(parseRecurrence(entry_.recurrenceInfo), deStart->date(), this);
    if (ui::execModal(f) != mrOk)
        return;
    const QByteArray regel = formatRecurrence(f.recurrence());
    // Compared in stored text form, so confirming an unchanged pattern of an existing series does
    // not mark it changed. The first confirmation always does, as it turns the entry into a
    // series. Nothing is written yet: entry_ is the editor's copy.
    if (regel != entry_.recurrenceInfo || entry_.eventType != EventType::Pattern) {
        entry_.recurrenceInfo = regel;
        entry_.eventType = EventType::Pattern;
        changed_ = true;
    }
    applyVisibility();
}

// Single place that changes an assignment: it sets the id, the name, the caption of the assign
// command and the state of the go-to command together. An id of 0 or less clears them without a
// query.
void TFormKalenderEintrag::showPartner(int kind, int id)
{
    QString name;
    if (id > 0) {
        // a partner whose row is gone shows no name and counts as none
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        // A short transaction of its own that reads committed data, so it also finds a partner
        // stored after the snapshot in which bearbeiten keeps the calendar open.
        t.setIsolation(fb::Isolation::ReadCommitted);
        t.setReadOnly(true);
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &t);
        s.setSql(kind == 0 ? QStringLiteral("select NAME1 from BAS_CUSTOMERS where ID = :ID")
                           : QStringLiteral("select NAME1 from BAS_SUPPLIER where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
        if (s.hasRow())
            name = s.fields(0).asString();
        else
            id = 0;
        t.commit();
    }
    // 0 stands for "no partner". SaveChanges turns it into an empty field, so an entry whose
    // partner row is gone loses that id with its next save.
    partner_[kind] = id > 0 ? id : 0;
    (kind == 0 ? cxTextEditKunde : cxTextEditLieferant)->setText(name);
    // One command serves both directions: with a partner assigned it removes the assignment,
    // otherwise it starts the search. The caption follows partner_, which partnerAction tests as
    // well.
    QAction* a = kind == 0 ? ActionKundensuche : ActionLieferantensuche;
    if (partner_[kind])
        a->setText(
            kind == 0 ? QStringLiteral("Kundenzuordnung löschen") : QStringLiteral("Lieferantenzuordnung löschen"));
    else
        a->setText(kind == 0 ? QStringLiteral("Kunden zuordnen...") : QStringLiteral("Lieferanten zuordnen..."));
    (kind == 0 ? ActionGehezuKunde : ActionGeheZuLieferant)->setEnabled(partner_[kind] > 0);
}

void TFormKalenderEintrag::ActionGeheZuExecute(int kind)
{
    if (partner_[kind] < 1)
        return;
    // Noted before closing is requested, since the entry has to be saved first and that may be
    // refused. The jump itself happens in bearbeiten, once the editor is closed and its
    // transaction has ended.
    geheZu_ = { kind, partner_[kind] };
    setModalResult(mrOk);
    // the editor stayed open (end before start): no request is left
    if (result() != mrOk)
        geheZu_ = {};
}

void TFormKalenderEintrag::FormShow()
{
    geheZu_ = {};
    const QString datei = groessenDatei();
    const QString abschnitt = QStringLiteral("FormKalenderEintrag");
    const int breite = ReadINI(datei, abschnitt, QStringLiteral("Width")).toInt();
    const int hoehe = ReadINI(datei, abschnitt, QStringLiteral("Height")).toInt();
    // A stored size that is no number converts to 0 and leaves the size from the constructor.
    // Smaller values grow to the minimum: 300 x 600 with a minimum of 480 x 420 opens as 480 x
    // 600.
    if (breite > 0 && hoehe > 0)
        resize(QSize(breite, hoehe).expandedTo(minimumSizeHint()));
}

void TFormKalenderEintrag::FormClose(int)
{
    const QString datei = groessenDatei();
    // The folder may not exist yet on the first run, and it has to be there before the values are
    // written. The size is kept however the editor was closed.
    QDir().mkpath(QFileInfo(datei).path());
    const QString abschnitt = QStringLiteral("FormKalenderEintrag");
    WriteINI(datei, abschnitt, QStringLiteral("Width"), QString::number(width()));
    WriteINI(datei, abschnitt, QStringLiteral("Height"), QString::number(height()));
}

void TFormKalenderEintrag::FormActivate()
{
    // asked for with the series: its pattern at once, the first time only (a new entry
    // becomes a series when the pattern is confirmed)
    if (optionen_.serie && !serieGezeigt_ && !mitglied_ && (entry_.eventType == EventType::Pattern || entry_.id == 0)
        && RzBitBtnSerie) {
        // Set before the dialog opens: when that modal dialog closes, this window can be activated
        // again, and the pattern would be asked for a second time.
        serieGezeigt_ = true;
        ActionSerieExecute();
    }
}

void TFormKalenderEintrag::partnerAction(int kind)
{
    if (readOnly_)
        return;
    // An existing assignment is removed after a question; a different partner is therefore chosen
    // in two steps, remove and assign.
    if (partner_[kind]) {
        ui::MessageRequest frage;
        frage.icon = ui::Icon::Question;
        frage.text = kind == 0 ? QStringLiteral("Soll die Zuordnung vom Kunden wirklich entfernt werden?")
                               : QStringLiteral("Soll die Zuordnung vom Lieferanten wirklich entfernt werden?");
        frage.buttons = ui::buttons(ui::Yes, ui::No);
        if (ui::showMessage(frage) != ui::Yes)
            return;
        showPartner(kind, 0);
    } else {
        if (!suche()) {
            warnung(kind == 0 ? QStringLiteral("Die Kundensuche ist nicht integriert.")
                              : QStringLiteral("Die Lieferantensuche ist nicht integriert."),
                ui::Icon::Information);
            return;
        }
        const int id = suche()(kind);
        // An id below 1 means that nothing was chosen; the entry then stays unchanged and is not
        // marked as edited.
        if (id < 1)
            return;
        showPartner(kind, id);
    }
    changed_ = true;
}

void TFormKalenderEintrag::ActionLoeschenExecute()
{
    if (!ActionLoeschen->isEnabled() || readOnly_)
        return;
    // The caller's check is optional and comes first, so a refused deletion asks the user nothing
    // further.
    if (optionen_.loeschenPruefen && !optionen_.loeschenPruefen(entry_))
        return;
    // one occurrence: it alone or its whole series
    bool alle = false;
    if (mitglied_) {
        TFormSerienauswahl frage(TFormSerienauswahl::Modus::Loeschen, entry_.label, this);
        if (ui::execModal(frage) != mrOk)
            return;
        alle = frage.serie();
    }
    if (changed_) {
        ui::MessageRequest frage;
        frage.icon = ui::Icon::Warning;
        frage.text = QStringLiteral("Dieses Element wurde verändert. Sind Sie sicher, dass Sie es löschen möchten?");
        frage.buttons = ui::buttons(ui::Yes, ui::No);
        if (ui::showMessage(frage) != ui::Yes)
            return;
    }
    // Nothing is deleted here. The wish and its extent are noted, and cxShowEventEditor carries
    // them out in its store after the dialog has closed.
    deleted_ = true;
    alleLoeschen_ = alle;
    // mrAbort matches neither branch of FormCloseQuery, so the editor closes without saving and
    // without asking about the changes.
    setModalResult(mrAbort);
}

void TFormKalenderEintrag::SetReadOnly(bool on)
{
    readOnly_ = on;
    ActionLoeschen->setEnabled(false);
    for (QWidget* w :
        { RzPanelCaption, RzPanelReminder, RzPanelStartEnde, RzPanelRessource, RzPanelSonstiges, RzPanelLieferant })
        w->setEnabled(!on);
    // Read-only instead of disabled, so that long notes can still be scrolled and selected. The
    // footer is not among the disabled panels: OK still closes, and save writes nothing in this
    // state.
    cxRichEditMessage->setReadOnly(on);
}

// Copies the widgets into entry_. Groups that are hidden or disabled for this entry are skipped,
// because their widgets do not hold its real values; save keeps a copy to undo this if writing
// fails.
void TFormKalenderEintrag::SaveChanges()
{
    entry_.label = teSubject->text();
    entry_.slocation = teLocation->text();
    // An empty text edit still produces a complete HTML document, so emptiness is judged by the
    // plain text and stored as a null string.
    entry_.notes = cxRichEditMessage->toPlainText().isEmpty() ? QString() : cxRichEditMessage->toHtml();
    if (cbReminder->isChecked()) {
        entry_.remind = true;
        entry_.remindBefore = cbAdvanceTime->currentData().toInt();
    } else {
        // The lead time is left as it was, so it is offered again when the reminder is switched
        // back on.
        entry_.remind = false;
    }
    // a series pattern takes the times of its first occurrence
    if (RzPanelStartEnde->isEnabled()) {
        entry_.setAllDay(cbAllDayEvent->isChecked());
        entry_.begin = startValue();
        // an all-day entry ends at the midnight after its last day
        entry_.end = cbAllDayEvent->isChecked() ? endValue().addDays(1) : endValue();
    }
    entry_.sstate = icbShowTimeAs->currentIndex();
    // For a document the kind is hidden and its colour stays untouched, as it does when no kind is
    // selected.
    if (!icbLabel->isHidden() && icbLabel->currentIndex() >= 0)
        entry_.itemColor = icbLabel->currentData().toInt();
    if (!RzPanelRessource->isHidden() && cbResources->currentIndex() >= 0)
        entry_.emplId = cbResources->currentData().toInt();
    if (!RzPanelSonstiges->isHidden()) {
        // The owner is compared again with the value assigned just above, so an entry in another
        // calendar is not saved as private.
        entry_.privat = cxCheckBoxPrivat->isChecked() && entry_.emplId == user_;
        entry_.custId = partner_[0] > 0 ? std::optional<int>(partner_[0]) : std::nullopt;
        entry_.supplierId = partner_[1] > 0 ? std::optional<int>(partner_[1]) : std::nullopt;
    }
}

bool TFormKalenderEintrag::endBeforeStart()
{
    // Equal values pass: an entry may have no duration, and an all-day entry of one day has the
    // same midnight on both sides.
    if (startValue() <= endValue())
        return false;
    warnung(QStringLiteral("Das eingegebene Enddatum endet vor dem Startdatum."));
    deEnd->setFocus();
    return true;
}

bool TFormKalenderEintrag::save()
{
    if (endBeforeStart())
        return false;
    // Counts as success without calling onSave, so OK on an untouched or read-only entry simply
    // closes the editor.
    if (!changed_ || readOnly_)
        return true;
    // The copy is taken before the widgets are transferred, because both SaveChanges and onSave,
    // which gets the entry by reference, may alter it.
    Entry vorher = entry_;
    SaveChanges();
    if (!onSave)
        return true;
    try {
        onSave(entry_);
        return true;
    } catch (const std::exception& e) {
        // Only the entry goes back; the widgets keep what was typed and changed_ stays set, so a
        // further OK tries the whole write again.
        entry_ = vorher;
        warnung(QString::fromUtf8(e.what()), ui::Icon::Error);
        return false;
    }
}

void TFormKalenderEintrag::FormCloseQuery(int result, bool& canClose)
{
    // Decides whether the window may close. accepted_ records that the entry was saved or needed
    // no saving, and it is what cxShowEventEditor asks for, because a cancel answered with Yes
    // saves too.
    if (result == mrOk) {
        canClose = save();
        accepted_ = canClose;
        return;
    }
    if (result == mrCancel && changed_ && !readOnly_) {
        ui::MessageRequest frage;
        frage.icon = ui::Icon::Warning;
        frage.text = QStringLiteral("Änderungen speichern?");
        frage.buttons = ui::buttons(ui::Yes, ui::No, ui::Cancel);
        switch (ui::showMessage(frage)) {
        case ui::Yes:
            canClose = save();
            accepted_ = canClose;
            break;
        // The typed changes are dropped: canClose keeps its value and accepted_ is not set, so the
        // caller sees neither success nor a written row.
        case ui::No:
            break;
        default:
            // Cancel, or closing the question itself, returns to the editor with everything still
            // typed in.
            canClose = false;
        }
    }
}

// Runs the editor for one entry within the caller's store and reports what happened. It does not
// commit: geschrieben tells the caller whether its transaction holds something worth committing.
EditorErgebnis cxShowEventEditor(CalendarStore& store, const Entry& event, const EditorOptionen& optionen,
    const std::vector<CalendarStore::Resource>& resources)
{
    // Options and entry are copied because the answer about the series changes both below.
    EditorOptionen o = optionen;
    Entry e = event;
    // an occurrence of a series: it alone or the whole series
    std::optional<Entry> muster;
    if (e.parentId.value_or(0) > 0
        && (e.eventType == EventType::Occurrence || e.eventType == EventType::ChangedOccurrence))
        muster = store.byId(*e.parentId);
    if (muster && muster->eventType == EventType::Pattern) {
        // A caller that already wants the whole series sets serieErzwingen and skips the question;
        // otherwise the answer takes its place.
        if (!o.serieErzwingen) {
            TFormSerienauswahl frage(TFormSerienauswahl::Modus::Oeffnen, e.label);
            if (ui::execModal(frage) != ui::DialogBase::mrOk)
                return {};
            o.serieErzwingen = frage.serie();
        }
        // The pattern replaces the occurrence. Its type makes the editor treat it as an entry of
        // its own, so saving and deleting then act on the series row.
        if (o.serieErzwingen)
            e = *muster;
    } else if (e.eventType == EventType::Occurrence) {
        // the series is gone (or not visible): nothing stands behind the occurrence
        return {};
    } else {
        muster.reset();
    }

    TFormKalenderEintrag f(e, resources, AktuelleBenutzerID, o);
    if (o.nurLesen)
        f.SetReadOnly(true);
    bool geschrieben = false;
    // a failed write leaves nothing behind; the editor keeps what was typed
    f.onSave = [&](Entry& eintrag) {
        const QString punkt = QStringLiteral("KALENDEREINTRAG");
        fb::Transaction& t = store.transaction();
        // The savepoint undoes a half-finished write without ending the transaction, so the user
        // can correct the entry and press OK again in the same editor.
        t.savepoint(punkt);
        try {
            // An occurrence that exists merely as a computed date of its series is stored as a
            // changed one, and the returned entry replaces the editor's. Everything else is
            // written as the row it already is.
            if (f.seriesMember() && eintrag.eventType == EventType::Occurrence)
                eintrag = store.changeOccurrence(*muster, eintrag.recurrenceIndex, eintrag);
            else
                store.post(eintrag);
        } catch (...) {
            t.rollbackTo(punkt);
            // Passed on to save, which shows the message and keeps the editor open.
            throw;
        }
        t.releaseSavepoint(punkt);
        geschrieben = true;
    };
    ui::execModal(f);
    EditorErgebnis r;
    if (f.deleted()) {
        const Entry& weg = f.entry();
        if (f.seriesMember() && !f.deleteSeries())
            store.removeOccurrence(*muster, weg.recurrenceIndex);
        else if (!store.remove(f.seriesMember() ? muster->id : weg.id))
            return r;
        // A remove that reports false has already returned the empty result, so the caller has
        // nothing to commit in that case.
        r.geschrieben = true;
        return r;
    }
    // Both flags are needed: OK on an untouched entry gives ok without geschrieben, and the caller
    // then rolls back although the editor was accepted.
    r.ok = f.accepted();
    r.geschrieben = r.ok && geschrieben;
    r.id = f.entry().id;
    if (r.ok)
        r.geheZu = f.geheZu();
    return r;
}

namespace {

// the editor in a snapshot transaction of its own; committed when it wrote rows
int bearbeiten(const Entry& e, bool neu, EditorOptionen o, int* neueId)
{
    ui::WaitCursor sanduhr;
    auto& c = DataModuleMain->IB_ConnectionMain;
    fb::Transaction t(c);
    // A snapshot: while the editor is open, the store reads the calendar as it was at the start of
    // the transaction, whatever other users commit meanwhile.
    t.setIsolation(fb::Isolation::Concurrency);
    try {
        t.start();
        CalendarStore store(c, t, AktuelleBenutzerID, BenutzerRecht04);
        // another user's calendar is only changed with the right to other calendars
        const int eigner = e.emplId.value_or(kCommonCalendar);
        // Read-only needs all four conditions: user 3 without the right sees an entry of user 7
        // read-only, but may edit his own, the common calendar's and a new one.
        o.nurLesen = !neu && eigner != AktuelleBenutzerID && eigner != kCommonCalendar && !BenutzerRecht04;
        // Makes FormActivate open the pattern dialog at once when a series was handed in.
        o.serie = e.isSeries();
        const EditorErgebnis r = cxShowEventEditor(store, e, o, store.resources(neu));
        if (r.geschrieben)
            t.commit();
        else
            t.rollback();
        // Callers keep their own id value when nothing was stored, so they can tell a cancelled
        // new entry from a saved one.
        if (neueId && r.geschrieben)
            *neueId = r.id;
        // Kind 0 or 1 is a request, a negative kind means none. It runs after commit or rollback,
        // so the partner list does not open while the calendar's transaction is still held.
        if (r.geheZu.kind >= 0)
            GeheZuPartner(r.geheZu.kind, r.geheZu.id);
        return r.geschrieben ? 1 : 0;
    } catch (const std::exception& ex) {
        // start itself may have failed, and a transaction that is not running must not be rolled
        // back.
        if (t.started())
            t.rollback();
        warnung(QString::fromUtf8(ex.what()), ui::Icon::Error);
        return -1;
    }
}
// An all-day entry for today in the user's calendar. The end is the next midnight, for example 14
// December 00:00 to 15 December 00:00, which the editor shows as the 14th on both sides.
Entry neuerEintrag()
{
    Entry e;
    e.begin = QDateTime(QDate::currentDate(), QTime(0, 0));
    e.end = e.begin.addDays(1);
    e.setAllDay(true);
    e.emplId = AktuelleBenutzerID;
    e.itemKind = 0;
    return e;
}

int neuBearbeiten(const Entry& e, int& id, Herkunft herkunft)
{
    EditorOptionen o;
    o.herkunft = herkunft;
    const int r = bearbeiten(e, true, o, &id);
    // Shown in addition to the message with the exception's text that bearbeiten has already
    // brought up.
    if (r < 0)
        warnung(QStringLiteral("In Der Funktion KalendereintragNeuBearbeiten2 ist ein Fehler aufgetreten."),
            ui::Icon::Error);
    return r;
}

} // namespace

// Opens a stored entry: 1 when something was written, 0 when nothing was written or nothing can be
// shown, -1 after an error that has been displayed.
int EventBereitstellen(int id, Herkunft herkunft, bool geheZu)
{
    std::optional<Entry> e;
    try {
        // The lookup has its own short transaction, finished before bearbeiten starts the one for
        // the editor. The entry is held by value and outlives it.
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        t.start();
        const CalendarStore store(DataModuleMain->IB_ConnectionMain, t, AktuelleBenutzerID, BenutzerRecht04);
        e = store.byId(id);
        // a series opens at its occurrence around its start as the calendar shows it (a
        // changed one in place of the computed one), else at its first occurrence
        if (e && e->eventType == EventType::Pattern && parseRecurrence(e->recurrenceInfo)) {
            // The window runs from the day before to the end of the day after: a start on 14
            // December loads 13 December 00:00 to 16 December 00:00. The first entry found that
            // names this series as its parent is taken.
            const QDateTime tag(e->begin.date(), QTime(0, 0));
            std::optional<Entry> gezeigt;
            for (const Entry& x : store.load(tag.addDays(-1), tag.addDays(2)))
                if (!gezeigt && x.parentId == e->id)
                    gezeigt = x;
            if (!gezeigt)
                gezeigt = CalendarStore::occurrence(*e, 0);
            // If not even a first occurrence can be computed, the pattern itself is opened.
            if (gezeigt)
                e = gezeigt;
        }
        t.commit();
    } catch (const std::exception& ex) {
        warnung(QString::fromUtf8(ex.what()), ui::Icon::Error);
        return -1;
    }
    // a missing entry and another user's private one look the same
    if (!e) {
        warnung(QStringLiteral("IBOQueryMOV_CALENDARITEMS2.RecordCount ist 0"));
        return 0;
    }
    // an occurrence removed from its series is shown nowhere
    if (e->eventType == EventType::DeletedOccurrence) {
        warnung(QStringLiteral("Scheduler.VisibleEventCount ist 0! "), ui::Icon::Information);
        return 0;
    }
    EditorOptionen o;
    o.herkunft = herkunft;
    o.geheZu = geheZu;
    // Passed on as an existing entry, so the rights to other calendars apply. An occurrence chosen
    // above leads to the question whether it alone or the whole series is meant.
    return bearbeiten(*e, false, o, nullptr);
}

// A customer id of 0 means no assignment. id is set to the new entry's id if it was written and is
// otherwise left alone; the result is that of bearbeiten.
int EventBereitstellenNeu(int& id, int customerId, Herkunft herkunft)
{
    Entry e = neuerEintrag();
    if (customerId != 0)
        e.custId = customerId;
    return neuBearbeiten(e, id, herkunft);
}

// The same path for a supplier, with 0 again meaning none.
int EventBereitstellenNeuFuerLieferant(int& id, int supplierId, Herkunft herkunft)
{
    Entry e = neuerEintrag();
    if (supplierId != 0)
        e.supplierId = supplierId;
    return neuBearbeiten(e, id, herkunft);
}

} // namespace calendar
