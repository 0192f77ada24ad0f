/*
 * Lets the user switch individual fields on and name them, one tab per kind of record, each tab a
 * live grid over a block of five rows in SYS_INDIVIDUAL_FIELDS. The lists and the shared-values
 * option (ID 120 of SYS_OPTIONS) run in one transaction, either the caller's or the dialog's own.
 * Edits are posted into that transaction while the dialog is open. FormCloseQuery then decides
 * between Uebernehmen and Verwerfen, and these commit or roll back only when the transaction is
 * the dialog's own.
 */
#include "velmaro/settings/uFormEinstellungenIndividuelleFelder.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

namespace {

struct TSeite
{
    const char* titel;
    const char* art; // the kind in the hint
    // First of five consecutive row IDs. The constructor selects ersteId to ersteId + 4 inclusive,
    // so 6 gives the rows 6 to 10.
    int ersteId;
};

// The position in this table is also the tab index, and the ifs constants are used as indexes into
// the same order, so a reordered entry must be matched there. The ID blocks must not overlap:
// Kunden takes 1 to 5, Artikel 6 to 10, Bestellungen 46 to 50.
const TSeite kSeiten[kIndivFelderSeiten] = {
    { "Artikel", "Artikel", 6 },
    { "Kunden", "Kunden", 1 },
    { "Lieferanten", "Lieferanten", 41 },
    { "Briefe", "Briefe", 21 },
    { "Angebote / Aufträge", "Angebote und Aufträge", 26 },
    { "Lieferscheine", "Lieferscheine", 31 },
    { "Rechnungen", "Rechnungen", 36 },
    { "Bestellungen", "Bestellungen", 46 },
};

const QColor kSilber(192, 192, 192);

// the grid's hint, lines broken by single CR characters
QString hinweis(int seite)
{
    const QString art = QString::fromUtf8(kSeiten[seite].art);
    QStringList z;
    // The wording is the same for both cases, only the line breaks differ, because the longer kind
    // name of this tab shifts them. Since + binds tighter than <<, the text joined around art is a
    // single list entry and so a single line.
    if (seite == ifsAngebote)
        z << QStringLiteral("Hier können Sie individuelle")
          << QStringLiteral("Felder für ") + art + QStringLiteral(" durch das Setzen des Häkchens ")
          << QStringLiteral("aktivieren und den Namen für ") << QStringLiteral("dieses Feld eingeben, der ")
          << QStringLiteral("max. 20 Zeichen lang sein darf.");
    else
        z << QStringLiteral("Hier können Sie individuelle")
          << QStringLiteral("Felder für ") + art + QStringLiteral(" durch das")
          << QStringLiteral("Setzen des Häkchens aktivieren") << QStringLiteral("und den Namen für dieses Feld")
          << QStringLiteral("eingeben, der max. 20 Zeichen") << QStringLiteral("lang sein darf.");
    z << QString() << QStringLiteral("Individuelle Felder stehen Ihnen") << QStringLiteral("dann in den entsprechenden")
      << QStringLiteral("Masken, Übersichten so wie im") << QStringLiteral("Vorlagendesigner zur Verfügung.")
      << QString() << QStringLiteral("Inhalt der individuellen Felder")
      << QStringLiteral("ist auf 50 Zeichen begrenzt.");
    return z.join(QLatin1Char('\r'));
}

} // namespace

std::vector<ui::GridColumn> IndivFelderSpalten(int namensBreite)
{
    ui::GridColumn aktiv;
    aktiv.field = QStringLiteral("USED");
    aktiv.caption = QStringLiteral("Aktiv");
    aktiv.width = 50;
    aktiv.readOnly = false;
    aktiv.editor = ui::EditorKind::Check;
    aktiv.alignment = Qt::AlignCenter;
    // A row whose USED is null shows the same empty box as one with 0, so a field that was never
    // set looks inactive.
    aktiv.valueList = { { 1, QStringLiteral("\u2611") }, { 0, QStringLiteral("\u2610") },
        { QVariant(), QStringLiteral("\u2610") } };
    ui::GridColumn name;
    name.field = QStringLiteral("NAME");
    name.caption = QStringLiteral("Feldname");
    name.width = namensBreite;
    name.readOnly = false;
    // The length limit sits in the editor itself, so a name that is too long cannot be typed into
    // the cell.
    name.createEditor = [](QWidget* parent) {
        auto* e = new QLineEdit(parent);
        e->setMaxLength(kIndivFeldnameLaenge);
        return e;
    };
    return { aktiv, name };
}

TFormEinstellungenIndividuelleFelder::TFormEinstellungenIndividuelleFelder(
    int seite, fb::Transaction* transaktion, QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormEinstellungenIndividuelleFelder"));
    setWindowTitle(QStringLiteral("Einstellungen Individuelle Felder"));
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IB_TransactionINDIVIDUALFIELDS = std::make_unique<fb::Transaction>(c);
    IB_TransactionINDIVIDUALFIELDS->setIsolation(fb::Isolation::Concurrency);
    IB_TransactionINDIVIDUALFIELDS->setAutoCommit(false);
    // From here on every query uses transaktion_. Comparing it with the dialog's own transaction
    // later tells whether this dialog may end it. The own object is created even when the caller
    // supplies one, so the destructor can use it without a null check.
    transaktion_ = transaktion ? transaktion : IB_TransactionINDIVIDUALFIELDS.get();

    // The callback sets perKnopf_, which makes FormCloseQuery skip its question about unsaved
    // changes.
    const auto [ok, abbrechen] = addOkCancel(QStringLiteral("ActionOK"), QStringLiteral("OK"),
        QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), mrCancel, [this] { perKnopf_ = true; });

    QWidget* client = clientArea();
    client->setMinimumSize(800, 330);
    PageControl = ui::make<QTabWidget>(client, QStringLiteral("PageControlIndividuelleFelder"));
    PageControl->setGeometry(6, 6, 788, 318);
    for (int i = 0; i < kIndivFelderSeiten; ++i) {
        auto& q = felder_[size_t(i)];
        q = std::make_unique<fb::Query>(c, transaktion_);
        q->setSql(QStringLiteral("select * from SYS_INDIVIDUAL_FIELDS where (ID>=%1) and (ID<=%2) order by ID")
                      .arg(kSeiten[i].ersteId)
                      .arg(kSeiten[i].ersteId + 4));
        q->setRequestLive(true);
        q->setFetchWholeRows(true);
        quellen_[size_t(i)] = new ui::DataSource(*q, this);

        auto* seiteW = new QWidget;
        seiteW->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        auto* grid = ui::make<ui::DataGrid>(seiteW, QStringLiteral("Grid%1").arg(i + 1));
        grid->setGeometry(4, 4, 324, 150);
        ui::GridView* v = grid->addView(QStringLiteral("GridDBTableView%1").arg(i + 1));
        v->setDataSource(quellen_[size_t(i)]);
        v->setColumns(IndivFelderSpalten(230));
        v->setEditable(true);
        const QString hint = hinweis(i);
        v->setToolTip(hint);
        grid->setToolTip(hint);
        auto* text = ui::make<QLabel>(seiteW, QStringLiteral("LabelHinweis%1").arg(i + 1));
        // The hint separates its lines with CR; the label gets a copy with LF instead so that it
        // breaks at the same places.
        text->setText(QString(hint).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        text->setGeometry(340, 4, 436, 280);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Grid[size_t(i)] = v;
        // The page widget was created without a parent; addTab hands it over to the tab widget.
        PageControl->addTab(seiteW, QString::fromUtf8(kSeiten[i].titel));

        // every change of the lists afterwards, also a move to another row, marks the data changed
        connect(quellen_[size_t(i)], &ui::DataSource::fieldChanged, this, [this] { geaendert_ = true; });
        connect(quellen_[size_t(i)], &ui::DataSource::scrolled, this, [this] { geaendert_ = true; });
    }
    CheckBoxWerteUebergeben
        = ui::make<QCheckBox>(PageControl->widget(ifsAngebote), QStringLiteral("CheckBoxWerteUebergeben"));
    CheckBoxWerteUebergeben->setText(QStringLiteral("Werte an Lieferscheine u. Rechnungen übergeben"));
    CheckBoxWerteUebergeben->setGeometry(4, 164, 330, 22);

    addFooterButton(ok, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(abbrechen, QStringLiteral("RzBitBtnAbbrechen"));

    // open the nine lists; option 120 is created "false" when it is missing
    for (auto& q : felder_)
        q->open();
    // The option shares the transaction of the lists, so with the dialog's own transaction a
    // cancel also takes back a toggled option or the row appended below.
    IBOQueryOption120 = std::make_unique<fb::Query>(c, transaktion_);
    IBOQueryOption120->setSql(QStringLiteral("select * from SYS_OPTIONS where (ID=120)"));
    IBOQueryOption120->setRequestLive(true);
    IBOQueryOption120->open();
    if (IBOQueryOption120->isEmpty()) {
        fb::Query& o = *IBOQueryOption120;
        o.append();
        o.fieldByName(QStringLiteral("ID")).setInteger(120);
        // Location 0 is stored when no current location is loaded.
        o.fieldByName(QStringLiteral("LOCATION")).setInteger(Global && Global->Location ? Global->Location->ID : 0);
        o.fieldByName(QStringLiteral("OPTIONNAME"))
            .setString(QStringLiteral("Individuelle Felder Gemeinsam (AGB, AFT, LS, RE)"));
        o.fieldByName(QStringLiteral("OPTIONVALUE")).setString(QStringLiteral("false"));
        o.fieldByName(QStringLiteral("GROUPID")).setInteger(100);
        o.fieldByName(QStringLiteral("GROUPNAME")).setString(QStringLiteral("Systemeinstellungen"));
        o.fieldByName(QStringLiteral("DATATYPE")).setInteger(1);
        o.fieldByName(QStringLiteral("EDITUSER")).setInteger(-100);
        o.fieldByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
        o.post();
    }
    const bool gemeinsam = optionWert() == QLatin1String("true");
    // Set before toggled is connected further down, so showing the stored value does not write it
    // back to the database. The tabs are therefore adjusted by the explicit call that follows.
    CheckBoxWerteUebergeben->setChecked(gemeinsam);
    gemeinsameWerteAnwenden(gemeinsam);
    // An index outside the table falls back to the first tab, for example -1 becomes 0. With
    // shared values the delivery note and invoice tabs are disabled, so a request for either opens
    // the offers tab instead.
    int start = seite >= 0 && seite < kIndivFelderSeiten ? seite : 0;
    if (gemeinsam && (start == ifsLieferscheine || start == ifsRechnungen))
        start = ifsAngebote;
    PageControl->setCurrentIndex(start);
    connect(CheckBoxWerteUebergeben, &QCheckBox::toggled, this, [this](bool an) {
        gemeinsameWerteSetzen(an);
        gemeinsameWerteAnwenden(an);
    });
}

TFormEinstellungenIndividuelleFelder::~TFormEinstellungenIndividuelleFelder()
{
    for (auto& q : felder_)
        q->close();
    if (IBOQueryOption120)
        IBOQueryOption120->close();
    if (IB_TransactionINDIVIDUALFIELDS->started()) {
        try {
            IB_TransactionINDIVIDUALFIELDS->rollback();
        } catch (...) {
            // the server drops an unfinished transaction with the attachment: nothing stays
        }
    }
}

// Gives an empty string when the row is missing. The constructor compares with exactly "true", so
// empty or any other spelling counts as off.
QString TFormEinstellungenIndividuelleFelder::optionWert() const
{
    fb::Query& o = *IBOQueryOption120;
    return o.isEmpty() ? QString() : o.fieldByName(QStringLiteral("OPTIONVALUE")).asString();
}

void TFormEinstellungenIndividuelleFelder::gemeinsameWerteSetzen(bool gemeinsam)
{
    // the option is written through at once
    fb::Query& o = *IBOQueryOption120;
    // edit() is called only from Browse; a row already being edited or inserted just takes the new
    // value.
    if (o.state() == fb::DataSetState::Browse)
        o.edit();
    o.fieldByName(QStringLiteral("OPTIONVALUE"))
        .setString(gemeinsam ? QStringLiteral("true") : QStringLiteral("false"));
    o.post();
}

void TFormEinstellungenIndividuelleFelder::gemeinsameWerteAnwenden(bool gemeinsam)
{
    for (int t : { int(ifsLieferscheine), int(ifsRechnungen) }) {
        PageControl->setTabEnabled(t, !gemeinsam);
        // An invalid QColor gives the tab its default text colour back.
        PageControl->tabBar()->setTabTextColor(t, gemeinsam ? kSilber : QColor());
    }
}

void TFormEinstellungenIndividuelleFelder::FormActivate()
{
    ContainerAktionBeiFocuswechsel(this, true);
}

void TFormEinstellungenIndividuelleFelder::FormShow()
{
    // The change signals are connected before the lists are opened, so opening them can already
    // set the flag. Clearing it here makes only what happens after showing count as a change.
    geaendert_ = false;
}

void TFormEinstellungenIndividuelleFelder::Uebernehmen()
{
    // A row still being edited has not reached the database yet, so it must be posted before the
    // commit below.
    for (auto& q : felder_)
        if (q->state() == fb::DataSetState::Edit || q->state() == fb::DataSetState::Insert)
            q->post();
    if (IBOQueryOption120->state() == fb::DataSetState::Edit || IBOQueryOption120->state() == fb::DataSetState::Insert)
        IBOQueryOption120->post();
    // A caller's transaction stays open: the posted rows last only if the caller commits it.
    if (transaktion_ == IB_TransactionINDIVIDUALFIELDS.get())
        IB_TransactionINDIVIDUALFIELDS->commit();
}

// Drops only the row edits still pending. Rows posted earlier are undone by the rollback, which
// happens only in the dialog's own transaction; in a caller's transaction they remain until the
// caller ends it.
void TFormEinstellungenIndividuelleFelder::Verwerfen()
{
    for (auto& q : felder_)
        if (q->state() == fb::DataSetState::Edit || q->state() == fb::DataSetState::Insert)
            q->cancel();
    if (transaktion_ == IB_TransactionINDIVIDUALFIELDS.get() && IB_TransactionINDIVIDUALFIELDS->started())
        IB_TransactionINDIVIDUALFIELDS->rollback();
}

void TFormEinstellungenIndividuelleFelder::FormCloseQuery(int result, bool& canClose)
{
    // Saving or discarding has already run, so a further close query must not repeat it.
    if (beendet_)
        return;
    if (!perKnopf_ && geaendert_) {
        // closed by the window: ask
        const ui::Button b = ui::showMessage({ ui::Icon::Question, QStringLiteral("Daten wurden geändert..."),
            QStringLiteral("Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\r\n\rMöchten Sie diese "
                           "Änderungen speichern?"),
            ui::buttons(ui::Yes, ui::No, ui::Cancel), ui::NoButton, ui::NoButton, this });
        if (b != ui::Yes && b != ui::No) {
            canClose = false;
            return;
        }
        // The answer becomes a button result: this close is refused, perKnopf_ is set and the
        // modal result is assigned. The close that follows then passes the question and reaches
        // the save or discard below. Cancel returned earlier and leaves the dialog open with its
        // changes.
        result = b == ui::Yes ? mrOk : mrCancel;
        canClose = false;
        perKnopf_ = true;
        setModalResult(result);
        return;
    }
    // Reset before the work starts, while beendet_ is set only after it. If Uebernehmen throws,
    // the next attempt to close is treated as a new one.
    perKnopf_ = false;
    if (result == mrOk)
        Uebernehmen();
    else
        Verwerfen();
    beendet_ = true;
}

// True means the dialog ended with OK or with Yes to the question. With a passed transaction the
// changes are then posted but not committed.
bool IndividuelleFelderBearbeiten(int seite, fb::Transaction* transaktion)
{
    TFormEinstellungenIndividuelleFelder f(seite, transaktion);
    return ui::execModal(f) == ui::DialogBase::mrOk;
}
