/*
 * Shows the dunning columns of one MOV_INVOICES row and writes each change straight into that live
 * row. The row is the shared state: a click or a moved day edits its fields, and LayoutAnpassen
 * then reads them back to decide which levels stay open and which next date is shown. Nothing is
 * posted by the form itself; the two functions at the end run it and then post or cancel the row.
 * The first also ends the transaction, the second leaves that to the invoice editor. Handlers stay
 * quiet until FormShow has filled the form.
 */
#include "velmaro/receivables/uFormMahnhistory.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace {

// Counted in characters of the QString; GrundGeaendert cuts longer text before it reaches
// REMINDREASON.
constexpr int MaxGrundLaenge = 150;

// Levels are counted from 0 here, the columns from 1: index 0 gives REMINDDATE1, index 3 gives
// REMINDDATE4.
QString datumSpalte(int stufe)
{
    return QStringLiteral("REMINDDATE%1").arg(stufe + 1);
}

QString tageSpalte(int stufe)
{
    return QStringLiteral("REMINDDAYS%1").arg(stufe + 1);
}

// a date counts as set when it is filled in and after day zero
bool gesetzt(fb::Query& z, const QString& spalte)
{
    const fb::Field f = z.fieldByName(spalte);
    // Null is ruled out before the value is read. The comparison is strict, so a column that holds
    // day zero itself counts as not dunned.
    return !f.isNull() && f.asDate().isValid() && f.asDate() > QDate(1899, 12, 30);
}

// An empty column reads as 0, so the day arithmetic below works on rows whose day columns were
// never filled.
int zahl(fb::Query& z, const QString& spalte)
{
    const fb::Field f = z.fieldByName(spalte);
    return f.isNull() ? 0 : f.asInteger();
}

// the highest level whose date is set, 0 for none (judged from level 4 down)
int hoechsteStufe(fb::Query& z)
{
    // Going down from the top makes gaps harmless: with dates in levels 1 and 3 only, the result
    // is 3.
    for (int k = 3; k >= 0; --k)
        if (gesetzt(z, datumSpalte(k)))
            return k + 1;
    return 0;
}

void fehler()
{
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
        QStringLiteral("Es ist ein Fehler aufgetreten. Mahnhistory kann nicht angezeigt werden"),
        ui::buttons(ui::Ok) });
}

} // namespace

// Keeps only a reference to the row, so the query must outlive the form and stay on this row while
// it is open.
TFormMahnhistory::TFormMahnhistory(fb::Query& zeile, QWidget* parent)
    : ui::DialogBase(parent)
    , zeile_(zeile)
    , heute_(QDate::currentDate())
{
    setObjectName(QStringLiteral("FormMahnhistory"));
    setWindowTitle(QStringLiteral("Mahnhistory"));
    QWidget* c = clientArea();
    auto* spalte = new QVBoxLayout(c);

    auto* status = ui::make<QGroupBox>(c, QStringLiteral("GroupBoxMahnstatus"), QStringLiteral("Mahnstatus "));
    auto* raster = new QGridLayout(status);
    static const char* const namen[4]
        = { "CheckBoxZahlungserinnerung", "CheckBox1Mahnung", "CheckBox2Mahnung", "CheckBox3Mahnung" };
    static const char* const texte[4] = { "Zahlungserinnerung:", "1. Mahnung:", "2. Mahnung:", "Letzte Mahnung:" };
    // The same index k ties together the check box, the date picker and the REMINDDATE and
    // REMINDDAYS columns of a level.
    for (int k = 0; k < 4; ++k) {
        CheckBox[k] = ui::make<QCheckBox>(status, QString::fromLatin1(namen[k]), QString::fromUtf8(texte[k]));
        DatePicker[k] = ui::make<QDateEdit>(status, QStringLiteral("DateTimePicker%1").arg(k + 1));
        DatePicker[k]->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        DatePicker[k]->setCalendarPopup(true);
        // two-digit years are read as 1950 to 2049
        DatePicker[k]->setMinimumDate(QDate(1950, 1, 1));
        raster->addWidget(CheckBox[k], k, 0);
        raster->addWidget(DatePicker[k], k, 1);
        // clicked comes from the user only, not from setChecked, so filling the ticks starts no
        // dunning. dateChanged also fires when code sets the date, which is why DatumGeaendert
        // checks gefuellt_ and StufeKlick blocks the picker's signals.
        connect(CheckBox[k], &QCheckBox::clicked, this, [this, k] { StufeKlick(k); });
        connect(DatePicker[k], &QDateEdit::dateChanged, this, [this, k] { DatumGeaendert(k); });
    }
    auto* naechste = ui::make<QLabel>(
        status, QStringLiteral("LabelNaechsteMahnung"), QStringLiteral("Nächste Mahnung fällig am:"));
    LabelNEXTREMINDDATE = ui::make<QLabel>(status, QStringLiteral("LabelNEXTREMINDDATE"));
    raster->addWidget(naechste, 4, 0);
    raster->addWidget(LabelNEXTREMINDDATE, 4, 1);
    raster->setColumnStretch(2, 1);
    spalte->addWidget(status);

    auto* optionen = ui::make<QGroupBox>(c, QStringLiteral("GroupBoxMahnoptionen"), QStringLiteral("Mahnoptionen "));
    auto* o = new QVBoxLayout(optionen);
    RzDBCheckBoxNichtMahnen = ui::make<QCheckBox>(
        optionen, QStringLiteral("RzDBCheckBoxNichtMahnen"), QStringLiteral("Rechnung soll nicht angemahnt werden"));
    o->addWidget(RzDBCheckBoxNichtMahnen);
    o->addWidget(ui::make<QLabel>(optionen, QStringLiteral("LabelGrund"), QStringLiteral("weil:")));
    DBMemoGrund = ui::make<QPlainTextEdit>(optionen, QStringLiteral("DBMemoGrund"));
    DBMemoGrund->setFixedHeight(60);
    o->addWidget(DBMemoGrund);
    spalte->addWidget(optionen);
    spalte->addStretch(1);
    connect(RzDBCheckBoxNichtMahnen, &QCheckBox::clicked, this, [this] { NichtMahnenKlick(); });
    connect(DBMemoGrund, &QPlainTextEdit::textChanged, this, [this] { GrundGeaendert(); });

    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), QKeySequence(),
        [this] { setModalResult(mrAbort); });
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));

    // the row's values; the click rules stay quiet until the form is shown
    for (int k = 0; k < 4; ++k) {
        // A level not yet dunned shows today in its picker; this is only a display value and is
        // not written to the row.
        const bool da = gesetzt(zeile_, datumSpalte(k));
        DatePicker[k]->setDate(da ? zeile_.fieldByName(datumSpalte(k)).asDate() : heute_);
    }
    // The column is the reverse of the box: REMIND 0 means not to be dunned. An empty column reads
    // as 0 and shows the tick too.
    RzDBCheckBoxNichtMahnen->setChecked(zahl(zeile_, QStringLiteral("REMIND")) == 0);
    DBMemoGrund->setPlainText(zeile_.fieldByName(QStringLiteral("REMINDREASON")).asString());
    resize(420, 360);
}

void TFormMahnhistory::FormShow()
{
    // Closes the handlers while the ticks are set. The ticks must stand before LayoutAnpassen
    // runs, because it enables a picker only when its box is ticked.
    gefuellt_ = false;
    zahlungsdialoge::FussGestalten(RzBackgroundFrameFooter, ImageFooter);
    for (int k = 0; k < 4; ++k)
        CheckBox[k]->setChecked(gesetzt(zeile_, datumSpalte(k)));
    LayoutAnpassen();
    gefuellt_ = true;
}

void TFormMahnhistory::LayoutAnpassen()
{
    // Judged from the row and not from the boxes, so callers must write their change into the row
    // first.
    const int hoechste = hoechsteStufe(zeile_);
    for (int k = 0; k < 4; ++k) {
        // the highest level dunned and the one after it
        const int stufe = k + 1;
        // With level 2 as the highest, levels 2 and 3 are open: 2 can be taken back or moved, 3
        // can be dunned. With none dunned only level 1 is open, with level 4 only level 4, as
        // there is no fifth.
        const bool frei = hoechste == 0 ? stufe == 1 : (stufe == hoechste || stufe == hoechste + 1);
        CheckBox[k]->setEnabled(frei);
        DatePicker[k]->setEnabled(frei && CheckBox[k]->isChecked());
    }
    const fb::Field n = zeile_.fieldByName(QStringLiteral("NEXTREMINDDATE"));
    LabelNEXTREMINDDATE->setText(n.isNull() ? QString() : rtl::DateToStr(n.asDate()));
}

// Called before each write to the row. The edit starts with the first real change, so a form that
// was only looked at leaves nothing to post; a row being inserted stays in that state.
void TFormMahnhistory::bearbeiten()
{
    if (zeile_.state() != fb::DataSetState::Edit && zeile_.state() != fb::DataSetState::Insert)
        zeile_.edit();
}

// The day columns are running totals, so a distance is the difference of two of them. With 7, 17,
// 31 and 41 days, k = 1 gives 31 - 17 = 14, and k = 3 gives 41 - 31 = 10.
int TFormMahnhistory::abstandNachStufe(int k)
{
    const auto tage = [this](int stufe) { return zahl(zeile_, tageSpalte(stufe)); };
    // level 4 keeps the distance between the last two levels
    return k < 3 ? tage(k + 1) - tage(k) : tage(3) - tage(2);
}

void TFormMahnhistory::StufeKlick(int k)
{
    if (!gefuellt_)
        return;
    bearbeiten();
    const auto tage = [this](int stufe) { return zahl(zeile_, tageSpalte(stufe)); };
    const fb::Field naechste = zeile_.fieldByName(QStringLiteral("NEXTREMINDDATE"));
    // The box already has its new state when clicked arrives, so checked means that the level has
    // just been dunned.
    if (CheckBox[k]->isChecked()) {
        zeile_.fieldByName(datumSpalte(k)).setDate(heute_);
        naechste.setDate(heute_.addDays(abstandNachStufe(k)));
        // The row already has the date and the next due day; without the blocker, DatumGeaendert
        // would do the same work again.
        const QSignalBlocker ruhe(DatePicker[k]);
        DatePicker[k]->setDate(heute_);
    } else {
        zeile_.fieldByName(datumSpalte(k)).clear();
        if (k == 0) {
            const QDate rechnung = zeile_.fieldByName(QStringLiteral("INVDATE")).asDate();
            // With no level left, the due day is counted from the invoice again: invoice date 1
            // March, 14 payment days and 7 days to the first level give 22 March.
            naechste.setDate(rechnung.addDays(zahl(zeile_, QStringLiteral("PAYDAYS")) + tage(0)));
        } else {
            // the date that dunning the previous level on its recorded day would have given
            const QDate vorher = zeile_.fieldByName(datumSpalte(k - 1)).asDate();
            // Level 1 dunned on 10 March with running days 7 and 17: unticking level 2 puts the
            // next date back to 10 March + 10 = 20 March.
            naechste.setDate(vorher.addDays(tage(k) - tage(k - 1)));
        }
    }
    // The highest level has moved by now, so the open levels and the label are worked out anew
    // from the row.
    LayoutAnpassen();
}

void TFormMahnhistory::DatumGeaendert(int k)
{
    // A picker whose level is not ticked shows a day without meaning; its changes must not create
    // a dunning date.
    if (!gefuellt_ || !CheckBox[k]->isChecked())
        return;
    bearbeiten();
    const QDate tag = DatePicker[k]->date();
    zeile_.fieldByName(datumSpalte(k)).setDate(tag);
    // the highest level dunned on another day: the next level falls due as it would after a
    // dunning on that day, else the invoice would wait for a date that no longer follows
    if (k + 1 == hoechsteStufe(zeile_)) {
        zeile_.fieldByName(QStringLiteral("NEXTREMINDDATE")).setDate(tag.addDays(abstandNachStufe(k)));
        LayoutAnpassen();
    }
}

void TFormMahnhistory::NichtMahnenKlick()
{
    if (!gefuellt_)
        return;
    bearbeiten();
    // Reversed as when reading: a tick stores 0, no tick stores 1.
    zeile_.fieldByName(QStringLiteral("REMIND")).setInteger(RzDBCheckBoxNichtMahnen->isChecked() ? 0 : 1);
}

void TFormMahnhistory::GrundGeaendert()
{
    if (!gefuellt_)
        return;
    QString text = DBMemoGrund->toPlainText();
    if (text.size() > MaxGrundLaenge) {
        text.truncate(MaxGrundLaenge);
        // setPlainText would fire textChanged and enter this method again. It also puts the cursor
        // at the start, so the cursor is moved to the end for typing to go on there.
        const QSignalBlocker ruhe(DBMemoGrund);
        DBMemoGrund->setPlainText(text);
        DBMemoGrund->moveCursor(QTextCursor::End);
    }
    bearbeiten();
    zeile_.fieldByName(QStringLiteral("REMINDREASON")).setString(text);
}

void TFormMahnhistory::FormCloseQuery(int result, bool& canClose)
{
    // OK and "Abbrechen" end the dialog themselves; any other way asks, changed or not
    if (result == mrOk || result == mrAbort)
        return;
    // Closing is refused first. Yes and No then set one of the two results that pass the check
    // above; Cancel sets none, and the dialog stays open.
    canClose = false;
    const ui::Button b = ui::showMessage({ ui::Icon::Question, QStringLiteral("Daten wurden geändert..."),
        QStringLiteral("Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\nMöchten Sie diese Änderungen "
                       "speichern?"),
        ui::buttons(ui::Yes, ui::No, ui::Cancel) });
    if (b == ui::Yes)
        setModalResult(mrOk);
    else if (b == ui::No)
        setModalResult(mrAbort);
}

// The transaction is ended here even when the caller passed it in, so earlier work of the caller
// in it is committed or rolled back together with the dunning data.
int Anzeigen_FormMahnhistory(int rechnungID, fb::Transaction* transaktion)
{
    fb::Transaction& t = transaktion ? *transaktion : DataModuleMain->IB_TransactionMain();
    try {
        fb::Query zeile(DataModuleMain->IB_ConnectionMain, &t);
        zeile.setSql(QStringLiteral("select * from MOV_INVOICES where ID=:ID"));
        zeile.setRequestLive(true);
        zeile.setKeyLinks({ QStringLiteral("ID") });
        zeile.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
        if (!t.inTransaction())
            t.start();
        zeile.open();
        // The exception goes to the handler below, which rolls back, shows the message and returns
        // -1.
        if (zeile.isEmpty())
            throw std::runtime_error("invoice not found");
        std::unique_ptr<TFormMahnhistory> form;
        {
            ui::WaitCursor warten;
            form = std::make_unique<TFormMahnhistory>(zeile);
        }
        const bool ok = ui::execModal(*form) == ui::DialogBase::mrOk;
        // The form refers to zeile, so it is gone before the row is posted or closed.
        form.reset();
        if (ok) {
            if (zeile.state() == fb::DataSetState::Edit)
                zeile.post();
            zeile.close();
            t.commit();
            return 1;
        }
        if (zeile.state() == fb::DataSetState::Edit)
            zeile.cancel();
        zeile.close();
        t.rollback();
        return 0;
    } catch (const std::exception&) {
        // The failure may have come before the start or after the end of the transaction, so its
        // state is asked first.
        if (t.inTransaction())
            t.rollback();
        fehler();
        return -1;
    }
}

// The row and its transaction belong to the invoice editor. The header may be in edit or insert
// state before the form opens, so both states count as pending here, and the query is left open.
int Anzeigen_FormMahnhistory_Aus_Rechnung(fb::Query& kopf)
{
    try {
        std::unique_ptr<TFormMahnhistory> form;
        {
            ui::WaitCursor warten;
            form = std::make_unique<TFormMahnhistory>(kopf);
        }
        const bool ok = ui::execModal(*form) == ui::DialogBase::mrOk;
        form.reset();
        const bool offen = kopf.state() == fb::DataSetState::Edit || kopf.state() == fb::DataSetState::Insert;
        if (ok) {
            if (offen)
                kopf.post();
            return 1;
        }
        if (offen)
            kopf.cancel();
        return 0;
    } catch (const std::exception&) {
        fehler();
        return -1;
    }
}
