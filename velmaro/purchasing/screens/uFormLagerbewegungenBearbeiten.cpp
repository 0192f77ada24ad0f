/*
 * Books stock movements through one modal dialog with two pages: a single movement that is entered
 * or edited, and a goods receipt that lists the lines of a purchase order. The free functions at
 * the end are the entry points; they build the form, call one of its two open methods and then run
 * it, and Speichern saves whichever page that method selected. Both pages write to
 * MOV_STOCKMOVEMENTS and, where a movement belongs to an order line, have that line and its order
 * recalculated. All of it runs in the caller's transaction, which is neither committed nor fully
 * rolled back here.
 */
#include "velmaro/purchasing/screens/uFormLagerbewegungenBearbeiten.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"

#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <stdexcept>

namespace {

// Literals pass through UTF-8 so that umlauts in captions and messages survive; field names can
// use QLatin1String because they are plain ASCII.
QString S(const char* t)
{
    return QString::fromUtf8(t);
}

// Title shared by the warnings for an empty quantity and an empty date.
const QString kUnvollstaendig = S("Unvollständige Angaben...");
// Preset remark of each goods receipt line; the user can overwrite it in the grid before saving.
const QString kWareneingang = S("Wareneingang");
// the savepoint of one "OK" of the goods receipt
const QString kSicherungspunkt = S("WARENEINGANG");
// Both limits are spelled out again in the message of einzelbewegungSpeichern, so a change here
// needs the same change there.
constexpr double kKleinsteMenge = 0.01; // from a purchase order
constexpr double kGroessteMenge = 1e16;

// Explains that the sign carries the direction: positive adds stock, negative takes it out.
// EinzelbewegungOeffnen hides it for a movement of a purchase order, where the range check refuses
// negative quantities.
const char* const kHinweis
    = "Hinweis: falls es sich um einen Wareneingang handelt, geben Sie bitte eine positive Zahl ein. Sollte es "
      "sich um eine Warenentnahme handeln, geben Sie bitte eine negative Zahl ein (z.B.: -100)";

// Columns are read-only unless the caller asks otherwise, so a new column cannot be edited by
// accident. In the receipt grid the tick, the received quantity and the remark are the editable
// ones.
ui::GridColumn spalte(const char* feld, const char* caption, int breite,
    ui::ColumnVisibility sichtbar = ui::ColumnVisibility::Shown, bool bearbeitbar = false)
{
    ui::GridColumn c = ui::gridColumn(QLatin1String(feld), S(caption), breite, sichtbar);
    c.readOnly = !bearbeitbar;
    return c;
}

// Same pattern as mengeText, so a quantity looks alike in the grid and in the edit field:
// thousands grouped, at most two decimals.
ui::GridColumn menge(const char* feld, const char* caption, bool bearbeitbar = false)
{
    ui::GridColumn c = spalte(feld, caption, 80, ui::ColumnVisibility::Shown, bearbeitbar);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.displayFormat = S("#,##0.##");
    return c;
}

// a quantity as the field shows it ("0.##,": German, no trailing zeros)
QString mengeText(double m)
{
    // For example 1234.5 becomes "1.234,5" and 3.0 becomes "3".
    return rtl::FormatFloat(S("#,##0.##"), m);
}

// Empty optional when the text is not a number; einzelbewegungSpeichern relies on this to tell bad
// input from a real 0.
std::optional<double> mengeLesen(const QString& text)
{
    return rtl::StrToFloatGerman(text);
}

// The exception is deliberately unnamed: the user sees just the routine's name, not the exception
// text. The save methods build their own message where the text is wanted.
void fehler(const char* routine, const std::exception&)
{
    ui::showMessage({ ui::Icon::Error, S("Fehler..."),
        S("In der Funktion \"%1\" ist ein Fehler aufgetreten.").arg(QLatin1String(routine)) });
}

// the day of the movements: the document engine's, which the recomputation of the lines uses
QDate heute()
{
    // Both the data module and its Heute callback may be unset, so each is tested before the call;
    // the system date is the fallback.
    return DataModuleVorgaenge && DataModuleVorgaenge->Heute ? DataModuleVorgaenge->Heute() : QDate::currentDate();
}

} // namespace

// Builds both pages but loads no data; EinzelbewegungOeffnen or WareneingangOeffnen has to run
// before the dialog is shown. The pages are selected by index, so the order of the two addWidget
// calls on PageControl must match the constants Einzelbewegung and Wareneingang.
TFormLagerbewegungenBearbeiten::TFormLagerbewegungenBearbeiten(fb::Transaction& transaktion, QWidget* parent)
    : ui::DialogBase(parent)
    , transaktion_(transaktion)
{
    setObjectName(S("FormLagerbewegungenBearbeiten"));
    setWindowTitle(S("Lagerbewegungen..."));
    resize(860, 420);
    auto* layout = new QVBoxLayout(clientArea());
    PageControl = ui::make<QStackedWidget>(clientArea(), S("PageControl1"));
    layout->addWidget(PageControl, 1);

    // the single movement
    auto* einzeln = ui::make<QWidget>(PageControl, S("TabSheetEinzelbewegung"));
    auto* form = new QFormLayout(einzeln);
    LabelHinweis = ui::make<QLabel>(einzeln, S("LabelHinweis"), S(kHinweis));
    LabelHinweis->setWordWrap(true);
    form->addRow(LabelHinweis);
    EditDatum = ui::make<QLineEdit>(einzeln, S("cxDBDateEditDatum"));
    EditDatum->setMaximumWidth(120);
    form->addRow(S("Datum:"), EditDatum);
    EditAnzahl = ui::make<QLineEdit>(einzeln, S("cxDBCalcEditAnzahl"));
    EditAnzahl->setMaximumWidth(120);
    EditAnzahl->setAlignment(Qt::AlignRight);
    form->addRow(S("Anzahl:"), EditAnzahl);
    EditAnmerkung = ui::make<QLineEdit>(einzeln, S("cxDBTextEditAnmerkung"));
    // Caps the remark at 255 characters, the same length as AKTDESCRIPTION on the receipt page,
    // which goes into the same database column.
    EditAnmerkung->setMaxLength(255);
    form->addRow(S("Anmerkung:"), EditAnmerkung);
    PageControl->addWidget(einzeln);

    // the goods receipt
    auto* wareneingang = ui::make<QWidget>(PageControl, S("TabSheetWareneingang"));
    auto* wl = new QVBoxLayout(wareneingang);
    wl->setContentsMargins(0, 0, 0, 0);
    // Most fields mirror columns of MOV_PURCHASE_POSITIONS under the same names, because
    // WareneingangOeffnen copies them by name. TMPSELECT, AKTAMOUNT and AKTDESCRIPTION exist only
    // in memory and hold what the user enters.
    memtable::Table& m = dxMemDataBestellpositionen;
    m.addField(S("TMPSELECT"), memtable::FieldType::Integer);
    for (const char* f : { "ID", "PURCHASEID", "POSID" })
        m.addField(QLatin1String(f), memtable::FieldType::Integer);
    m.addField(S("AMOUNT"), memtable::FieldType::Float);
    m.addField(S("ARTID"), memtable::FieldType::Integer);
    m.addField(S("ARTNO"), memtable::FieldType::String, 50);
    m.addField(S("ARTDESCR"), memtable::FieldType::String, 255);
    m.addField(S("SUPARTNO"), memtable::FieldType::String, 50);
    m.addField(S("DELDATE_PLANNED"), memtable::FieldType::DateTime);
    m.addField(S("DELDATE_REAL"), memtable::FieldType::DateTime);
    m.addField(S("KOMMISSIONNO"), memtable::FieldType::String, 50);
    m.addField(S("DELAMOUNT"), memtable::FieldType::Float);
    m.addField(S("DELAMOUNTDIFF"), memtable::FieldType::Float);
    m.addField(S("DELCOMPLETE"), memtable::FieldType::Integer);
    for (int i = 1; i <= 5; ++i)
        m.addField(S("INDIVIDUAL%1").arg(i), memtable::FieldType::String, 50);
    m.addField(S("AKTAMOUNT"), memtable::FieldType::Float);
    m.addField(S("AKTDESCRIPTION"), memtable::FieldType::String, 255);
    // These two callbacks keep tick and quantity in step. Each one writes the field the other
    // watches, which is why both test regelnAktiv_ first.
    m.setFieldChange(S("TMPSELECT"), [this](memtable::Table&, int) { auswahlGeaendert(); });
    m.setFieldChange(S("AKTAMOUNT"), [this](memtable::Table&, int) { mengeGeaendert(); });
    DataSourceBestellpositionen = new ui::DataSource(m, this);
    cxGridBestellpositionen = ui::make<ui::DataGrid>(wareneingang, S("cxGridBestellpositionen"));
    cxGridBestellpositionenDBTableView1 = cxGridBestellpositionen->addView(S("cxGridBestellpositionenDBTableView1"));
    cxGridBestellpositionenDBTableView1->setDataSource(DataSourceBestellpositionen);
    using V = ui::ColumnVisibility;
    ui::GridColumn auswahl = spalte("TMPSELECT", "Auswahl", 55, V::Shown, true);
    auswahl.editor = ui::EditorKind::Check;
    ui::GridColumn pos = spalte("POSID", "Pos.", 40);
    pos.displayFormat = S("00");
    ui::GridColumn geplant = spalte("DELDATE_PLANNED", "geplanter Liefertermin", 130);
    geplant.displayFormat = S("dd.MM.yyyy");
    ui::GridColumn real = spalte("DELDATE_REAL", "reeles Lieferdatum", 120, V::Offered);
    real.displayFormat = S("dd.MM.yyyy");
    cxGridBestellpositionenDBTableView1->setColumns(
        { auswahl, pos, spalte("ARTNO", "Artikel-Nr.", 100), spalte("ARTDESCR", "Artikelbeschreibung", 200, V::Offered),
            spalte("SUPARTNO", "Art.-Nr. d. Lieferanten", 120, V::Offered), geplant, real,
            spalte("KOMMISSIONNO", "Kommissions-Nr.", 110, V::Offered), menge("AMOUNT", "Anzahl"),
            menge("DELAMOUNT", "geliefert"), menge("DELAMOUNTDIFF", "Differenz"),
            menge("AKTAMOUNT", "eingegangen", true), spalte("AKTDESCRIPTION", "Anmerkung", 180, V::Shown, true) });
    cxGridBestellpositionenDBTableView1->setEditable(true);
    wl->addWidget(cxGridBestellpositionen, 1);
    PageControl->addWidget(wareneingang);

    // The dialog closes only after a successful save; after a refused or failed one it stays open
    // with the input intact.
    ActionOK = actions().add(S("ActionOK"), S("OK"), QKeySequence(Qt::Key_F11), [this] {
        if (Speichern())
            setModalResult(mrOk);
    });
    ActionAbbrechen = actions().add(
        S("ActionAbbrechen"), S("Abbrechen"), QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    addFooterButton(ActionOK, S("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, S("RzBitBtnAbbrechen"));
}

TFormLagerbewegungenBearbeiten::~TFormLagerbewegungenBearbeiten()
{
    // The data source is a child object, deleted by the QObject destructor after this class's own
    // members are gone. Detaching it here keeps it from pointing at a destroyed table in between.
    DataSourceBestellpositionen->clearDataSet();
}

// An id above 0 loads that movement; otherwise the page opens for a new one with today's date and
// no quantity filled in. mitBestellung hides the sign hint and turns on the range check when
// saving.
void TFormLagerbewegungenBearbeiten::EinzelbewegungOeffnen(int artikelID, int bewegungID, bool mitBestellung)
{
    PageControl->setCurrentIndex(Einzelbewegung);
    artikelID_ = artikelID;
    bewegungID_ = bewegungID;
    mitBestellung_ = mitBestellung;
    LabelHinweis->setVisible(!mitBestellung);
    if (bewegungID > 0) {
        feldwerte::Zeile b(transaktion_.connection(), transaktion_,
            S("select * from MOV_STOCKMOVEMENTS where ID = :ID"), S("ID"), bewegungID);
        // Another user may have deleted the row since the list was read. The exception ends in
        // dialog(), which reports it and returns 255.
        if (b.leer())
            throw std::runtime_error("Die Lagerbewegung ist nicht mehr vorhanden.");
        // The stored article replaces the one passed in, so for an existing movement the row
        // decides.
        artikelID_ = b["ARTID"].toInt();
        // A movement without an order line has null here, which reads as 0 and later skips the
        // recalculation of the order.
        bestellpositionID_ = b["PURCHASEPOSID"].toInt();
        EditDatum->setText(rtl::DateToStr(b["MOVDATE"].toDate()));
        EditAnzahl->setText(b["AMOUNT"].isNull() ? QString() : mengeText(b["AMOUNT"].toDouble()));
        EditAnmerkung->setText(b["DESCRIPTION"].toString());
    } else {
        EditDatum->setText(rtl::DateToStr(heute()));
    }
    // Snapshot of the texts as displayed, taken after filling. einzelbewegungSpeichern compares
    // against it to recognise an OK without changes, so anything that fills the fields has to come
    // before this.
    altDatum_ = EditDatum->text();
    altAnzahl_ = EditAnzahl->text();
    altAnmerkung_ = EditAnmerkung->text();
    EditAnzahl->setFocus();
    actions().setEnabled(ActionOK, true);
}

// Loads the article lines of the order, unticked and with AKTAMOUNT left null. Ticking a line or
// typing a quantity then selects it through the two change rules.
void TFormLagerbewegungenBearbeiten::WareneingangOeffnen(int bestellungID)
{
    PageControl->setCurrentIndex(Wareneingang);
    memtable::Table& m = dxMemDataBestellpositionen;
    m.close();
    m.open();
    fb::Cursor c(transaktion_.connection(), &transaktion_);
    c.setSql(S("select ID, PURCHASEID, POSID, AMOUNT, ARTID, ARTNO, ARTDESCR, SUPARTNO, DELDATE_PLANNED, "
               "DELDATE_REAL, KOMMISSIONNO, DELAMOUNT, DELAMOUNTDIFF, DELCOMPLETE, INDIVIDUAL1, INDIVIDUAL2, "
               "INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5 from MOV_PURCHASE_POSITIONS where PURCHASEID=:PURCHASEID "
               "order by POSID"));
    c.paramByName(S("PURCHASEID")).setInteger(bestellungID);
    // Setting TMPSELECT on each loaded row would otherwise trigger the rules meant for user input.
    // They must be on again before the user can edit.
    regelnAktiv_ = false;
    for (c.open(); !c.eof(); c.next()) {
        // text lines receive nothing
        if (feldwerte::ganz(c, "ARTID") <= 0)
            continue;
        m.append();
        for (const char* f : { "ID", "PURCHASEID", "POSID", "AMOUNT", "ARTID", "ARTNO", "ARTDESCR", "SUPARTNO",
                 "DELDATE_PLANNED", "DELDATE_REAL", "KOMMISSIONNO", "DELAMOUNT", "DELAMOUNTDIFF", "DELCOMPLETE",
                 "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5" })
            m.setValue(QLatin1String(f), feldwerte::wert(c, f));
        m.setValue(S("TMPSELECT"), 0);
        m.setValue(S("AKTDESCRIPTION"), kWareneingang);
        m.post();
    }
    regelnAktiv_ = true;
    m.first();
    // An order without lines, or with text lines alone, leaves the table empty and nothing to
    // book, so OK is disabled.
    actions().setEnabled(ActionOK, !m.isEmpty());
    cxGridBestellpositionenDBTableView1->focusFirst();
}

// Reacts to the tick. With AMOUNT 10 and DELAMOUNT 4, ticking a line without a quantity fills in
// 6; a quantity already above 0 is kept. Removing the tick clears the quantity to null, so that no
// stale number stays beside an unselected line.
void TFormLagerbewegungenBearbeiten::auswahlGeaendert()
{
    if (!regelnAktiv_)
        return;
    memtable::Table& m = dxMemDataBestellpositionen;
    // Switched off while AKTAMOUNT is written, otherwise mengeGeaendert would answer by writing
    // TMPSELECT again.
    regelnAktiv_ = false;
    if (m.value(S("TMPSELECT")).toInt() == 1) {
        // ticked without a quantity: the open quantity
        if (m.value(S("AKTAMOUNT")).toDouble() <= 0)
            m.setValue(S("AKTAMOUNT"), m.value(S("AMOUNT")).toDouble() - m.value(S("DELAMOUNT")).toDouble());
    } else {
        m.setValue(S("AKTAMOUNT"), QVariant());
    }
    regelnAktiv_ = true;
}

// The counterpart of auswahlGeaendert: typing 3 ticks the line, while 0 or an emptied cell (null
// reads as 0) removes the tick. The typed value itself is left alone, because the other rule is
// off during the write.
void TFormLagerbewegungenBearbeiten::mengeGeaendert()
{
    if (!regelnAktiv_)
        return;
    memtable::Table& m = dxMemDataBestellpositionen;
    regelnAktiv_ = false;
    m.setValue(S("TMPSELECT"), m.value(S("AKTAMOUNT")).toDouble() > 0 ? 1 : 0);
    regelnAktiv_ = true;
}

// The visible page decides, which is the one the open method selected. True means the dialog may
// close.
bool TFormLagerbewegungenBearbeiten::Speichern()
{
    return PageControl->currentIndex() == Wareneingang ? wareneingangSpeichern() : einzelbewegungSpeichern();
}

// Checks the input, then inserts or updates one row. Missing input is reported before malformed
// input, and each refusal returns false before anything is written.
bool TFormLagerbewegungenBearbeiten::einzelbewegungSpeichern()
{
    auto unvollstaendig = [](const char* text) {
        ui::showMessage({ ui::Icon::Warning, kUnvollstaendig, S(text) });
        return false;
    };
    // Parsed early but judged later: an empty field also gives no number, and it should get the
    // "no quantity" warning rather than the "must be a number" error.
    const std::optional<double> anzahl = mengeLesen(EditAnzahl->text());
    if (EditAnzahl->text().trimmed().isEmpty())
        return unvollstaendig("Sie haben keine Anzahl eingegeben!");
    const QDate datum = rtl::StrToDate(EditDatum->text());
    if (EditDatum->text().trimmed().isEmpty())
        return unvollstaendig("Sie haben kein Datum eingegeben!");
    if (!anzahl) {
        ui::showMessage({ ui::Icon::Error, S("Ungültige Eingabe..."), S("Die Anzahl muss eine Zahl sein!") });
        EditAnzahl->setFocus();
        return false;
    }
    if (!datum.isValid()) {
        ui::showMessage({ ui::Icon::Error, S("Ungültiges Datum..."), S("Bitte geben Sie ein gültiges Datum ein!") });
        EditDatum->setFocus();
        return false;
    }
    // Applies to movements of a purchase order only: there -5 is refused, while without an order
    // it is a valid withdrawal.
    if (mitBestellung_ && (*anzahl < kKleinsteMenge || *anzahl > kGroessteMenge)) {
        ui::showMessage({ ui::Icon::Error, S("Ungültige Eingabe..."),
            S("Die Anzahl muss zwischen 0,01 und 10.000.000.000.000.000 liegen!") });
        EditAnzahl->setFocus();
        EditAnzahl->selectAll();
        return false;
    }
    // Nothing changed in an existing movement: it counts as saved without touching the database or
    // the order. Comparing the displayed text, not the number, also means that a stored quantity
    // with more than two decimals is not rounded by a mere OK.
    if (bewegungID_ > 0 && EditDatum->text() == altDatum_ && EditAnzahl->text() == altAnzahl_
        && EditAnmerkung->text() == altAnmerkung_)
        return true;
    try {
        fb::Statement s(transaktion_.connection(), &transaktion_);
        if (bewegungID_ > 0) {
            // who entered the movement and when stays as it was
            s.setSql(S("update MOV_STOCKMOVEMENTS set MOVDATE = :MOVDATE, AMOUNT = :AMOUNT, DESCRIPTION = "
                       ":DESCRIPTION where ID = :ID"));
            // Article and location are not part of the update, so a movement cannot be moved to
            // another article here.
            s.paramByName(S("ID")).setInteger(bewegungID_);
        } else {
            // The generator assigns the key, and "returning ID" hands it back so that the form
            // learns it.
            s.setSql(S("insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION, "
                       "EDITUSER, EDITDATE) values (gen_id(MOV_STOCK_PRIMARYKEY, 1), :LOCATION, :ARTID, :MOVDATE, "
                       ":AMOUNT, :DESCRIPTION, :EDITUSER, :EDITDATE) returning ID"));
            s.paramByName(S("LOCATION")).setInteger(DataModuleMain->LocationNummer());
            s.paramByName(S("ARTID")).setInteger(artikelID_);
            s.paramByName(S("EDITUSER")).setInteger(AktuelleBenutzerID);
            s.paramByName(S("EDITDATE")).setDateTime(QDateTime::currentDateTime());
        }
        // These three parameters serve both statements, so the insert and the update must both
        // keep these names.
        s.paramByName(S("MOVDATE")).setDate(datum);
        s.paramByName(S("AMOUNT")).setDouble(*anzahl);
        s.paramByName(S("DESCRIPTION")).setString(EditAnmerkung->text());
        s.execute();
        // From here on the form holds an existing movement; saving it once more would update this
        // row instead of inserting a second one.
        if (bewegungID_ <= 0 && s.hasRow())
            bewegungID_ = s.fields(0).asInteger();
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, S("Fehler..."),
            S("Lagerbewegungen konnten nicht gespeichert werden!\n(") + QString::fromUtf8(e.what()) + u')' });
        return false;
    }
    // bestellpositionID_ is set only when an existing movement is loaded, so this concerns edited
    // receipts. It comes after the write and uses the same transaction, so the recalculation can
    // see the new quantity.
    if (bestellpositionID_ > 0)
        Bestellung_PositionenUndStatusAktualisieren(bestellpositionID_, true, transaktion_);
    return true;
}

// Books one movement for each ticked line, all or none. False leaves the dialog open with ticks
// and quantities as they were.
bool TFormLagerbewegungenBearbeiten::wareneingangSpeichern()
{
    memtable::Table& m = dxMemDataBestellpositionen;
    // A cell edit may still be pending in the current row. Posting it first makes sure the row
    // scans below read the value the user has just entered.
    if (m.state() != memtable::State::Browse)
        m.post();
    // The field index is looked up once, since both loops read this field for every row.
    const int auswahl = m.fieldByName(S("TMPSELECT"));
    bool gewaehlt = false;
    for (int r = 0; r < m.rowCount() && !gewaehlt; ++r)
        gewaehlt = m.value(r, auswahl).toInt() == 1;
    if (!gewaehlt) {
        ui::showMessage(
            { ui::Icon::Warning, S("Keine Positionen ausgewählt..."), S("Sie haben keine Positionen ausgewählt!") });
        return false;
    }
    const ui::WaitCursor sanduhr;
    // everything of this "OK" or nothing: a second "OK" after a failure books each line once
    transaktion_.savepoint(kSicherungspunkt);
    try {
        fb::Statement s(transaktion_.connection(), &transaktion_);
        // Unlike the insert for a single movement, this one stores PURCHASEPOSID. That link is
        // what lets a later edit or deletion find the order line to recalculate.
        s.setSql(S("insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION, "
                   "PURCHASEPOSID, EDITUSER, EDITDATE) values (gen_id(MOV_STOCK_PRIMARYKEY, 1), :LOCATION, :ARTID, "
                   ":MOVDATE, :AMOUNT, :DESCRIPTION, :PURCHASEPOSID, :EDITUSER, :EDITDATE)"));
        // Reads by row number, so the loop does not move the table's current record.
        const auto feld = [&m](int r, const char* f) { return m.value(r, m.fieldByName(QLatin1String(f))); };
        // One statement serves all rows, so every parameter has to be set again in each pass; a
        // skipped one could carry over the previous line's value.
        for (int r = 0; r < m.rowCount(); ++r) {
            if (m.value(r, auswahl).toInt() != 1)
                continue;
            s.paramByName(S("LOCATION")).setInteger(DataModuleMain->LocationNummer());
            s.paramByName(S("ARTID")).setInteger(feld(r, "ARTID").toInt());
            s.paramByName(S("MOVDATE")).setDate(heute());
            s.paramByName(S("AMOUNT")).setDouble(feld(r, "AKTAMOUNT").toDouble());
            s.paramByName(S("DESCRIPTION")).setString(feld(r, "AKTDESCRIPTION").toString());
            s.paramByName(S("PURCHASEPOSID")).setInteger(feld(r, "ID").toInt());
            s.paramByName(S("EDITUSER")).setInteger(AktuelleBenutzerID);
            s.paramByName(S("EDITDATE")).setDateTime(QDateTime::currentDateTime());
            s.execute();
            // Called after the line's insert and inside the savepoint, so a failure here also
            // undoes the movements already booked. If the third of three ticked lines fails, the
            // first two disappear as well.
            Bestellung_PositionenUndStatusAktualisieren(feld(r, "ID").toInt(), true, transaktion_);
        }
        // Reached only when every ticked line went through. The movements then belong to the
        // caller's transaction and become permanent with its commit.
        transaktion_.releaseSavepoint(kSicherungspunkt);
    } catch (const std::exception& e) {
        // The rollback can fail too, for instance on a lost connection. Its exception is swallowed
        // so that the user still sees the message about the original error.
        try {
            transaktion_.rollbackTo(kSicherungspunkt);
        } catch (const std::exception&) {
            // the transaction is gone with its connection; the caller rolls back
        }
        ui::showMessage({ ui::Icon::Error, S("Fehler..."),
            S("Lagerbewegungen konnten nicht gespeichert werden!\n(") + QString::fromUtf8(e.what()) + u')' });
        return false;
    }
    return true;
}

namespace {

// runs the dialog of a routine: 1 saved, 0 left, 255 after an error
int dialog(const char* routine, fb::Transaction& t, const std::function<void(TFormLagerbewegungenBearbeiten&)>& oeffnen)
{
    // Covers opening as well as the modal run, so an exception thrown by an open method leads to
    // the message and 255 instead of reaching the caller.
    try {
        ui::WaitCursor sanduhr;
        TFormLagerbewegungenBearbeiten form(t, ui::mainWindow());
        oeffnen(form);
        // The wait cursor object lives until the end of this block, which includes the modal run.
        // Without this reset the user would work in the dialog with an hourglass.
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        return ui::execModal(form) == ui::DialogBase::mrOk ? 1 : 0;
    } catch (const std::exception& e) {
        fehler(routine, e);
        return 255;
    }
}

} // namespace

// The article takes precedence: with artikelID 12 and bestellungID 7 a single movement for article
// 12 opens and the order is ignored. With neither above 0 the exception becomes the result 255.
int LagerbewegungenNeu(int artikelID, int bestellungID, fb::Transaction& transaktion)
{
    return dialog("LagerbewegungenNeu", transaktion, [&](TFormLagerbewegungenBearbeiten& f) {
        if (artikelID > 0)
            f.EinzelbewegungOeffnen(artikelID, 0, false);
        else if (bestellungID > 0)
            f.WareneingangOeffnen(bestellungID);
        else
            throw std::invalid_argument("Weder Artikel noch Bestellung angegeben.");
    });
}

// The order id serves merely as a flag for the stricter quantity check, and the article comes from
// the stored row. A bewegungID of 0 or less would open an empty new movement instead.
int LagerbewegungenBearbeiten(int artikelID, int bestellungID, int bewegungID, fb::Transaction& transaktion)
{
    return dialog("LagerbewegungenBearbeiten", transaktion,
        [&](TFormLagerbewegungenBearbeiten& f) { f.EinzelbewegungOeffnen(artikelID, bewegungID, bestellungID > 0); });
}

// Returns 1 after a deletion, but also when the row no longer exists or the user answers No; 255
// is for exceptions. A caller cannot conclude from 1 that something was deleted.
int LagerbewegungenLoeschen(int bewegungID, fb::Transaction& transaktion)
{
    try {
        feldwerte::Zeile b(transaktion.connection(), transaktion, S("select * from MOV_STOCKMOVEMENTS where ID = :ID"),
            S("ID"), bewegungID);
        if (b.leer())
            return 1;
        // Read before the delete, because afterwards the link to the order line is gone. It
        // selects the wording of the question and, further down, the line to recalculate.
        const int position = b["PURCHASEPOSID"].toInt();
        const QString frage = position > 0
            ? S("Diese Lagerbewegung resultiert aus einer Bestellposition.\nSoll sie wirklich gelöscht werden?")
            : S("Soll die ausgewählte Lagerbewegung wirklich gelöscht werden?");
        if (ui::showMessage({ ui::Icon::Question, S("Löschbestätigung..."), frage, ui::buttons(ui::Yes, ui::No) })
            != ui::Yes)
            return 1;
        fb::Statement s(transaktion.connection(), &transaktion);
        s.setSql(S("delete from MOV_STOCKMOVEMENTS where ID = :ID"));
        s.paramByName(S("ID")).setInteger(bewegungID);
        s.execute();
        // Has to follow the delete, so that the order line is recalculated without this movement.
        if (position > 0)
            Bestellung_PositionenUndStatusAktualisieren(position, true, transaktion);
        return 1;
    } catch (const std::exception& e) {
        fehler("LagerbewegungenLoeschen", e);
        return 255;
    }
}
