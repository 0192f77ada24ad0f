/*
 * Shows a dialog that passes one stored tax row to ElsterVerarbeiten, as a check with preview or
 * with sending, and displays the resulting report. ElsterExportAusfuehren is the way in: it reads
 * the firm and the row in the caller's transaction, closes the query and opens the dialog over
 * these copies. The dialog keeps the row and the interface object for its whole life, so repeated
 * runs work on the same data even if the table changes meanwhile. `bericht_` connects a run with
 * the save action.
 */
#include "velmaro/bookkeeping/elster/uFormElsterUebertragung.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/bookkeeping/elster/uElsterDienste.h"
#include "velmaro/bookkeeping/elster/uUN_ElsterSteuernummernPruefung.h"
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/core/uDataModuleMain.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace elster {

// The row is moved into `zeile_`, so the body has to read the member; the parameter no longer
// holds the data.
TFormElsterUebertragung::TFormElsterUebertragung(
    const TElsterFirma& firma, TElsterZeile zeile, int art, QWidget* parent)
    : ui::DialogBase(parent)
    , schnittstelle_(std::make_unique<TElsterSchnittstelle>(firma))
    , zeile_(std::move(zeile))
    , art_(art)
{
    setObjectName(QStringLiteral("FormElsterUebertragung"));
    setWindowTitle(QStringLiteral("ELSTER-Übertragung"));
    resize(640, 560);

    auto* l = new QVBoxLayout(clientArea());
    // Text that is no number converts to 0, which the label shows as "(ungültig)". The dialog
    // opens all the same, and the run reports the cause.
    const qint64 nummer = schnittstelle_->Bundessteuernummer().toLongLong();
    // The label text is HTML, so the firm name is escaped; a "&" or "<" in it would otherwise be
    // read as markup. Passing the values in one arg() call also keeps a "%1" inside a name from
    // being replaced.
    LabelVordruck = new QLabel(
        QStringLiteral("<b>%1 %2</b><br>%3, Steuernummer %4")
            .arg(art_ == 1 ? QStringLiteral("Umsatzsteuer-Voranmeldung") : QStringLiteral("Umsatzsteuererklärung"),
                art_ == 1 ? ZeitraumText(zeile_) : QStringLiteral("2005"), firma.NAME1.toHtmlEscaped(),
                nummer > 0 ? ErzeugeAnzeigeSteuerNr(nummer) : QStringLiteral("(ungültig)")),
        clientArea());
    LabelVordruck->setObjectName(QStringLiteral("LabelVordruck"));
    l->addWidget(LabelVordruck);
    LabelTestversand
        = new QLabel(QStringLiteral("Testversand: die Daten werden als Testfall gekennzeichnet und nicht verarbeitet."),
            clientArea());
    LabelTestversand->setObjectName(QStringLiteral("LabelTestversand"));
    // Decided once when the dialog is built, whereas the records read the test mode again at each
    // run.
    LabelTestversand->setVisible(ElsterUmgebung().Test());
    l->addWidget(LabelTestversand);
    RadioVorschau = new QRadioButton(QStringLiteral("Prüfen und Vorschau der Daten"), clientArea());
    RadioVorschau->setObjectName(QStringLiteral("RadioVorschau"));
    // Preview is preselected, so sending takes a deliberate choice. Radio buttons with the same
    // parent exclude each other, hence no button group.
    RadioVorschau->setChecked(true);
    RadioVersand = new QRadioButton(QStringLiteral("Prüfen und Versand der Daten"), clientArea());
    RadioVersand->setObjectName(QStringLiteral("RadioVersand"));
    l->addWidget(RadioVorschau);
    l->addWidget(RadioVersand);
    MemoProtokoll = new QPlainTextEdit(clientArea());
    MemoProtokoll->setObjectName(QStringLiteral("MemoProtokoll"));
    MemoProtokoll->setReadOnly(true);
    MemoProtokoll->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    l->addWidget(MemoProtokoll, 1);
    LabelErgebnis = new QLabel(clientArea());
    LabelErgebnis->setObjectName(QStringLiteral("LabelErgebnis"));
    l->addWidget(LabelErgebnis);

    ActionAusfuehren = new QAction(QStringLiteral("&Ausführen"), this);
    ActionSpeichern = new QAction(QStringLiteral("Protokoll &speichern..."), this);
    // There is nothing to save before the first run.
    ActionSpeichern->setEnabled(false);
    ActionSchliessen = new QAction(QStringLiteral("S&chließen"), this);
    connect(ActionAusfuehren, &QAction::triggered, this, [this] { AusfuehrenExecute(); });
    connect(ActionSpeichern, &QAction::triggered, this, [this] { SpeichernExecute(); });
    connect(ActionSchliessen, &QAction::triggered, this, [this] { setModalResult(mrOk); });
    addFooterButton(ActionAusfuehren, QStringLiteral("BitBtnAusfuehren"), true);
    addFooterButton(ActionSpeichern, QStringLiteral("BitBtnSpeichern"));
    addFooterButton(ActionSchliessen, QStringLiteral("BitBtnSchliessen"));
}

// Defined here because the unique_ptr needs the complete type of the interface object to delete
// it.
TFormElsterUebertragung::~TFormElsterUebertragung() = default;

bool TFormElsterUebertragung::AusfuehrenExecute()
{
    // nothing else may be used while the run (and its preview) is going on
    setEnabled(false);
    // Uses the variant without callbacks, so the user sees no step texts, only the finished
    // report. It clears the log first, which is why `bericht_` covers just this run.
    const bool ok = ElsterVerarbeiten(*schnittstelle_, art_, zeile_, RadioVersand->isChecked(), bericht_);
    setEnabled(true);
    MemoProtokoll->setPlainText(bericht_);
    LabelErgebnis->setText(ok ? QStringLiteral("Die Verarbeitung wurde ohne Fehler beendet.")
                              : QStringLiteral("Die Verarbeitung wurde mit Fehlern beendet (siehe Protokoll)."));
    // Also enabled after a failed run, when the report is needed most.
    ActionSpeichern->setEnabled(true);
    return ok;
}

void TFormElsterUebertragung::SpeichernExecute()
{
    // Saves `bericht_` as UTF-8, the report of the last completed run. Cancelling the file dialog
    // changes nothing, and a failure replaces the result text in the label.
    ui::FileRequest r;
    r.caption = QStringLiteral("Protokoll speichern");
    r.fileName = QStringLiteral("Elster-Protokoll.txt");
    r.filters = { QStringLiteral("Textdateien (*.txt)") };
    r.defaultSuffix = QStringLiteral("txt");
    r.parent = this;
    const QString datei = ui::saveFileName(r);
    if (datei.isEmpty())
        return;
    QFile f(datei);
    if (!f.open(QIODevice::WriteOnly) || f.write(bericht_.toUtf8()) < 0)
        LabelErgebnis->setText(
            QStringLiteral("Das Protokoll konnte nicht gespeichert werden: %1").arg(f.errorString()));
}

// Returns 1 whatever the outcome of the run, so a caller cannot tell from it whether anything was
// sent.
int ElsterExportAusfuehren(fb::Transaction& transaktion, int id, int art)
{
    const TElsterFirma firma = ElsterFirmaAus(FirmenDatenLesen(transaktion));
    fb::Query q(DataModuleMain->IB_ConnectionMain, &transaktion);
    q.setSql(QStringLiteral("select *\nfrom %1\nwhere (ID = :ID);")
                 .arg(art == 1 ? QStringLiteral("MOV_TAX_USTVA") : QStringLiteral("MOV_TAX_USTEKL")));
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    q.open();
    // The values are copied before the query closes. An unknown ID gives an empty row and the
    // dialog still opens; a pre-return run then ends at the latest with the period error, because
    // the year reads as 0.
    const TElsterZeile zeile = q.eof() ? TElsterZeile() : ElsterZeileLesen(q);
    q.close();
    TFormElsterUebertragung fenster(firma, zeile, art, QApplication::activeWindow());
    ui::execModal(fenster);
    return 1;
}

} // namespace elster
