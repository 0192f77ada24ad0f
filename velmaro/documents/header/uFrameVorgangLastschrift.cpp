/*
 * Shows and edits the direct-debit part of the current document header. Aktivieren binds the
 * fields to the header, loads the customer's active accounts into the selector and then locks
 * whatever the document no longer allows; Deaktivieren posts pending changes and unbinds. An
 * account picked in the selector or in the account editor reaches the header through
 * kontoUebernehmen, which copies from the query's current row, so the query has to be positioned
 * first. Selector rows and query rows share one order, and that is what lets an index stand for an
 * account.
 */
#include "velmaro/documents/header/uFrameVorgangLastschrift.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// PAYSTATE from which an invoice counts as settled (fully paid, in review, uncollectable)
constexpr int kBezahlt = 30;

// True while a record holds changes that are not posted yet; in Browse there is nothing to post.
bool bearbeitet(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
}

} // namespace

TFrameVorgangLastschrift::TFrameVorgangLastschrift(QWidget* parent)
    : ui::Frame(parent)
{
    setObjectName(QStringLiteral("FrameVorgangLastschrift"));
    DataSourceKopf = new ui::DataSource(this);
    IBOQueryBankverbindungen = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
    IBOQueryBankverbindungen->setSql(
        QStringLiteral("SELECT * FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (CUSTID=:CUSTID) AND (STATE=1)"));
    IBOQueryBankverbindungen->setFetchWholeRows(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RzGroupBoxLastschrift
        = ui::make<QGroupBox>(this, QStringLiteral("RzGroupBoxLastschrift"), QStringLiteral("Angaben Lastschrift"));
    layout->addWidget(RzGroupBoxLastschrift);
    auto* g = new QGridLayout(RzGroupBoxLastschrift);
    g->setColumnStretch(1, 1);
    auto zeile = [&](const QString& caption, QWidget* w) {
        // Each call takes the next row, so the order of the calls is the order on screen.
        const int r = g->rowCount();
        g->addWidget(new QLabel(caption, RzGroupBoxLastschrift), r, 0);
        g->addWidget(w, r, 1);
    };
    auto feld = [this](const QString& name, const char* spalte, bool nurLesen) {
        auto* e = ui::make<QLineEdit>(RzGroupBoxLastschrift, name);
        ui::bind(e, DataSourceKopf, QLatin1String(spalte));
        // Without focus the user cannot type here; these fields change only when kontoUebernehmen
        // or the account editor's handler writes the header.
        if (nurLesen)
            e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    ComboBoxBankverbindung = ui::make<QComboBox>(RzGroupBoxLastschrift, QStringLiteral("ComboBoxBankverbindung"));
    zeile(QStringLiteral("Zu verwendende Bankverbindung"), ComboBoxBankverbindung);
    wwDBEditKontoNr = feld(QStringLiteral("wwDBEditKontoNr"), "CUSTACCNO", true);
    zeile(QStringLiteral("Konto-Nr."), wwDBEditKontoNr);
    wwDBEditBLZ = feld(QStringLiteral("wwDBEditBLZ"), "BANKCODE", true);
    zeile(QStringLiteral("BLZ"), wwDBEditBLZ);
    wwDBEditBank = feld(QStringLiteral("wwDBEditBank"), "BANKNAME", true);
    zeile(QStringLiteral("Bank"), wwDBEditBank);
    wwDBEditVerwendungszweck1 = feld(QStringLiteral("wwDBEditVerwendungszweck1"), "BANKINGDESC1", false);
    zeile(QStringLiteral("Verwendungszweck 1 (max. 27 Zeichen)"), wwDBEditVerwendungszweck1);
    wwDBEditVerwendungszweck2 = feld(QStringLiteral("wwDBEditVerwendungszweck2"), "BANKINGDESC2", false);
    zeile(QStringLiteral("Verwendungszweck 2 (max. 27 Zeichen)"), wwDBEditVerwendungszweck2);
    // QLineEdit cuts longer input: of 30 pasted characters the first 27 stay.
    for (QLineEdit* e : { wwDBEditVerwendungszweck1, wwDBEditVerwendungszweck2 })
        e->setMaxLength(kVerwendungszweckLaenge);
    CheckBoxFesterTermin = ui::make<QCheckBox>(
        RzGroupBoxLastschrift, QStringLiteral("CheckBoxFesterTermin"), QStringLiteral("Ausführung zu festem Termin"));
    wwDBDateTimePickerTermin
        = ui::make<ui::DbDateEdit>(RzGroupBoxLastschrift, QStringLiteral("wwDBDateTimePickerTermin"));
    ui::bind(wwDBDateTimePickerTermin, DataSourceKopf, QStringLiteral("BANKINGDATE"));
    {
        // Read once for both cells, because rowCount() has already grown after the first
        // addWidget.
        const int r = g->rowCount();
        g->addWidget(CheckBoxFesterTermin, r, 0);
        g->addWidget(wwDBDateTimePickerTermin, r, 1);
    }
    RzURLLabelBankverbindungen = ui::make<ui::LinkLabel>(RzGroupBoxLastschrift,
        QStringLiteral("RzURLLabelBankverbindungen"), QStringLiteral("Bankverbindungen\r\nbearbeiten..."));
    g->addWidget(RzURLLabelBankverbindungen, g->rowCount(), 1, Qt::AlignRight);
    g->setRowStretch(g->rowCount(), 1);

    // toggled also fires when the program changes the box, so code that only wants to display a
    // state has to block the signal. activated, by contrast, comes from the user alone, and
    // setCurrentIndex does not trigger it.
    connect(CheckBoxFesterTermin, &QCheckBox::toggled, this, [this](bool an) { FesterTerminGeklickt(an); });
    connect(ComboBoxBankverbindung, &QComboBox::activated, this, [this](int zeile) { BankverbindungGewaehlt(zeile); });
    connect(RzURLLabelBankverbindungen, &QLabel::linkActivated, this, [this] { BankverbindungenBearbeitenKlick(); });
}

// Detaches from the header without posting. The child widgets are still alive here, as QObject
// deletes them after this body has run.
TFrameVorgangLastschrift::~TFrameVorgangLastschrift()
{
    DataSourceKopf->clearDataSet();
}

// Asks the engine each time instead of keeping a pointer, so a change of current document is
// noticed. The result may be null, and callers check it.
fb::Query* TFrameVorgangLastschrift::kopf() const
{
    return DataModuleVorgaenge ? DataModuleVorgaenge->wwDataSourceAktuellerVorgangskopf.DataSet() : nullptr;
}

// Opens the header for editing only from Browse. A record already in Edit or Insert keeps its
// state, so repeated calls do no harm.
void TFrameVorgangLastschrift::inEdit()
{
    if (fb::Query* k = kopf(); k && k->state() == fb::DataSetState::Browse)
        k->edit();
}

// Greys the box title and disables the inputs, but leaves the link and the check box alone: a
// customer without accounts can still get one through the link. Aktivieren reverts this with an
// empty palette.
void TFrameVorgangLastschrift::ausgegraut()
{
    QPalette p = RzGroupBoxLastschrift->palette();
    p.setColor(QPalette::WindowText, palette().color(QPalette::Disabled, QPalette::WindowText));
    RzGroupBoxLastschrift->setPalette(p);
    for (QWidget* w : std::initializer_list<QWidget*> {
             ComboBoxBankverbindung, wwDBDateTimePickerTermin, wwDBEditVerwendungszweck1, wwDBEditVerwendungszweck2 })
        w->setEnabled(false);
}

// The stronger lock: the link, the check box and the whole group go off, so accounts cannot be
// edited from here either.
void TFrameVorgangLastschrift::aus()
{
    RzURLLabelBankverbindungen->setEnabled(false);
    {
        // the box only shows the state; a settled document keeps its fixed date
        const QSignalBlocker still(CheckBoxFesterTermin);
        // Unblocked, this would run FesterTerminGeklickt(false), which puts the header into edit
        // and clears BANKINGDATE.
        CheckBoxFesterTermin->setChecked(false);
    }
    CheckBoxFesterTermin->setEnabled(false);
    RzGroupBoxLastschrift->setEnabled(false);
}

// Adds one entry per query row in query order, so that a selector index can be handed to moveTo
// and recNo() can be used as an index.
void TFrameVorgangLastschrift::listeFuellen()
{
    ComboBoxBankverbindung->clear();
    fb::Query& q = *IBOQueryBankverbindungen;
    if (!q.active())
        return;
    for (int r = 0; r < q.rowCount(); ++r)
        ComboBoxBankverbindung->addItem(q.text(r, q.fieldIndex(QStringLiteral("LABEL"))));
    // Qt selects the first item added to an empty combo; without this reset the box would show an
    // account the header may not use.
    ComboBoxBankverbindung->setCurrentIndex(-1);
}

// Enables everything first and restricts afterwards, because an earlier document may have left the
// controls locked.
void TFrameVorgangLastschrift::Aktivieren()
{
    ui::WaitCursor sanduhr;
    fb::Query* k = kopf();
    if (!k)
        return;
    DataSourceKopf->setDataSet(*k);
    RzURLLabelBankverbindungen->setEnabled(true);
    RzGroupBoxLastschrift->setEnabled(true);
    RzGroupBoxLastschrift->setPalette(QPalette());
    ComboBoxBankverbindung->setEnabled(true);
    CheckBoxFesterTermin->setEnabled(true);
    {
        // The header is already bound, so an unblocked change would be taken for a user's click
        // and could alter the date.
        const QSignalBlocker still(CheckBoxFesterTermin);
        CheckBoxFesterTermin->setChecked(!k->fieldByName(QStringLiteral("BANKINGDATE")).isNull());
    }
    // The blocked signal cannot switch the date field, so it is done here.
    wwDBDateTimePickerTermin->setEnabled(CheckBoxFesterTermin->isChecked());
    wwDBEditVerwendungszweck1->setEnabled(true);
    wwDBEditVerwendungszweck2->setEnabled(true);
    const int kunde = k->fieldByName(QStringLiteral("CUSTID")).asInteger();
    // Without a customer there are no accounts to look up, so the frame is locked before the query
    // runs.
    if (kunde <= 0) {
        aus();
        ausgegraut();
        return;
    }
    fb::Query& q = *IBOQueryBankverbindungen;
    // Reopening runs the query again with the new customer id.
    q.close();
    q.paramByName(QStringLiteral("CUSTID")).setInteger(kunde);
    q.open();
    listeFuellen();
    if (q.isEmpty()) {
        ausgegraut();
    } else if (q.locate(QStringLiteral("CUSTACCNO"), k->fieldByName(QStringLiteral("CUSTACCNO")).value())) {
        ComboBoxBankverbindung->setCurrentIndex(q.recNo());
    }
    // Comes last so that it overrides the states set above. An invoice with PAYSTATE 30, 40 or 50
    // is locked, one with 20 stays editable.
    if (DataModuleVorgaenge->Vorgangsart == vaRechnung
        && k->fieldByName(QStringLiteral("PAYSTATE")).asInteger() >= kBezahlt) {
        aus();
        ausgegraut();
    }
}

void TFrameVorgangLastschrift::Deaktivieren()
{
    // Once unbound, k is null, so a second call posts nothing.
    if (fb::Query* k = DataSourceKopf->source() ? kopf() : nullptr; k && bearbeitet(*k))
        k->post();
    DataSourceKopf->clearDataSet();
    IBOQueryBankverbindungen->close();
    ComboBoxBankverbindung->clear();
}

// Keeps BANKINGDATE in step with the box: a date means a fixed execution day, null means none.
// Ignored while no header is bound.
void TFrameVorgangLastschrift::FesterTerminGeklickt(bool an)
{
    fb::Query* k = kopf();
    if (!k || !DataSourceKopf->source())
        return;
    if (an) {
        wwDBDateTimePickerTermin->setEnabled(true);
        // Today is only a starting value; a date already present survives the tick.
        if (k->fieldByName(QStringLiteral("BANKINGDATE")).isNull()) {
            inEdit();
            k->fieldByName(QStringLiteral("BANKINGDATE")).setDate(QDate::currentDate());
        }
    } else {
        inEdit();
        k->fieldByName(QStringLiteral("BANKINGDATE")).clear();
        wwDBDateTimePickerTermin->setEnabled(false);
    }
}

// Needs a header and the query standing on the wanted account; both callers see to that. The
// changes stay in the header's edit buffer until it is posted.
void TFrameVorgangLastschrift::kontoUebernehmen()
{
    fb::Query* k = kopf();
    fb::Query& q = *IBOQueryBankverbindungen;
    inEdit();
    k->fieldByName(QStringLiteral("CUSTACCNO")).setValue(q.fieldByName(QStringLiteral("CUSTACCNO")).value());
    k->fieldByName(QStringLiteral("BANKNAME")).setValue(q.fieldByName(QStringLiteral("BANKNAME")).value());
    k->fieldByName(QStringLiteral("BANKCODE")).setValue(q.fieldByName(QStringLiteral("BANKCODE")).value());
    k->fieldByName(QStringLiteral("CUSTACCNAME")).setValue(q.fieldByName(QStringLiteral("CUSTNAME")).value());
}

void TFrameVorgangLastschrift::BankverbindungGewaehlt(int zeile)
{
    fb::Query& q = *IBOQueryBankverbindungen;
    // If the row cannot be reached, the header keeps its account.
    if (!kopf() || !q.active() || !q.moveTo(zeile))
        return;
    ComboBoxBankverbindung->setCurrentIndex(zeile);
    kontoUebernehmen();
}

// Lets the account editor run, reloads the list and carries the chosen account into the header and
// the customer record. If the editor is not registered, nothing happens.
void TFrameVorgangLastschrift::BankverbindungenBearbeitenKlick()
{
    fb::Query* k = kopf();
    auto& dienst = VorgangsMaskenDienste().BankverbindungenBearbeiten;
    if (!k || !dienst)
        return;
    const int kunde = k->fieldByName(QStringLiteral("CUSTID")).asInteger();
    // Filled by the editor. Only a positive result together with an id of 0 or more goes on:
    // result 1 with konto still -1 leaves everything as it was.
    int konto = -1;
    if (dienst(kunde, k->fieldByName(QStringLiteral("NAME1")).asString(), 1, nullptr, konto, 1,
            k->fieldByName(QStringLiteral("COUNTRY")).asString() == QLatin1String("D"))
            <= 0
        || konto < 0)
        return;
    fb::Query& q = *IBOQueryBankverbindungen;
    q.close();
    q.paramByName(QStringLiteral("CUSTID")).setInteger(kunde);
    q.open();
    listeFuellen();
    if (q.isEmpty()) {
        // the last active account was removed: the document debits nothing any more
        inEdit();
        for (const char* f : { "CUSTACCNO", "BANKNAME", "BANKCODE", "BANKINGDATE" })
            k->fieldByName(QLatin1String(f)).clear();
        {
            // BANKINGDATE is already cleared by the loop, so the click handler has nothing left to
            // do.
            const QSignalBlocker still(CheckBoxFesterTermin);
            CheckBoxFesterTermin->setChecked(false);
        }
        CheckBoxFesterTermin->setEnabled(false);
        ausgegraut();
        return;
    }
    // Undoes ausgegraut for a customer who had no account before. The date field stays tied to the
    // check box.
    ComboBoxBankverbindung->setEnabled(true);
    CheckBoxFesterTermin->setEnabled(true);
    RzGroupBoxLastschrift->setPalette(QPalette());
    wwDBEditVerwendungszweck1->setEnabled(true);
    wwDBEditVerwendungszweck2->setEnabled(true);
    // The query returns only accounts with STATE=1, so the chosen one can be absent; the first row
    // then takes its place.
    if (!q.locate(QStringLiteral("ID"), konto))
        q.first();
    ComboBoxBankverbindung->setCurrentIndex(q.recNo());
    kontoUebernehmen();
    // the account chosen becomes the customer's default
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    s.setSql(QStringLiteral("UPDATE BAS_CUSTOMERS SET BANKACCOUNT=:BANKACCOUNT, CUSTACCNO=:CUSTACCNO, "
                            "BANKNAME=:BANKNAME, BANKCODE=:BANKCODE WHERE ID=:CUSTID"));
    // Taken from the current row rather than from konto, so that the fallback to the first row is
    // stored consistently.
    s.paramByName(QStringLiteral("BANKACCOUNT")).setInteger(q.fieldByName(QStringLiteral("ID")).asInteger());
    s.paramByName(QStringLiteral("CUSTACCNO")).setValue(q.fieldByName(QStringLiteral("CUSTACCNO")).value());
    s.paramByName(QStringLiteral("BANKNAME")).setValue(q.fieldByName(QStringLiteral("BANKNAME")).value());
    s.paramByName(QStringLiteral("BANKCODE")).setValue(q.fieldByName(QStringLiteral("BANKCODE")).value());
    s.paramByName(QStringLiteral("CUSTID")).setInteger(kunde);
    // Written at once on the main transaction, whereas the header's own change still waits for its
    // post.
    s.execute();
    DataModuleMain->IB_TransactionMain().autoCommitPoint();
}
