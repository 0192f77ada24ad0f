/*
 * Drives the import wizard for customer or article workbooks from file choice to commit. The user
 * creates or selects a workbook, edits it and has it analysed. The analysis writes inside
 * IBOTransactionImport and reports back through callbacks that repaint the window and let a cancel
 * click through. After a successful run that transaction stays open until the user accepts, which
 * commits it, or discards, which rolls it back. ImportDatei, AnzahlVerarbeitet, neueSchluessel_
 * and AbbruchGewuenscht carry the state between these steps, and the visible footer buttons follow
 * it.
 */
#include "velmaro/interchange/workbook/uFormExcelImport.h"

#include "platform/desktop/OpenWith.h"
#include "platform/fb/Error.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

using namespace excelimport;

const QString kKeineDatei = QStringLiteral("Importdatei: - keine Datei festgelegt -");
const QString kDateiFilter = QStringLiteral("Microsoft Excel-Arbeitsmappe (*.xlsx)");
// Selecting also admits .xls because auswaehlen converts such a file to .xlsx; the dialog for
// creating a file offers .xlsx alone.
const QString kAuswahlFilter = QStringLiteral("Microsoft Excel-Arbeitsmappe (*.xlsx *.xls)");
// These page numbers must match the order of the addWidget calls on PageControl in the
// constructor: customers 0, progress 1, articles 2.
constexpr int kSeiteKunden = 0;
constexpr int kSeiteFortschritt = 1;
constexpr int kSeiteArtikel = 2;
constexpr int kDateiRand = 15; // pixels the file label keeps free
constexpr qint64 kAnzeigeAbstandMs = 100; // the progress page is painted at most this often

// The object name is more than decoration here: later steps find many labels by the start of their
// name, so renaming one can silently drop it from colouring or enabling.
QLabel* text(QWidget* eltern, const char* name, const QString& inhalt, bool umbrechen = true)
{
    auto* l = new QLabel(inhalt, eltern);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(umbrechen);
    return l;
}

// Changes the text colour alone, on a copy of the label's present palette.
void farbe(QLabel* l, const QColor& c)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

// An empty palette removes the label's own colours, so it takes them from its parent again and the
// green of a finished step disappears.
void normaleFarbe(QLabel* l)
{
    l->setPalette(QPalette());
}

// Marks the labels of a step that is done.
const QColor kGruen(0, 128, 0);

} // namespace

// Any mode other than ImportArtikel becomes ImportKunden, so the rest of the form needs to tell
// just two values apart. ModusWort and VorlagenPfad are computed from ImportModus and therefore
// rely on it being declared before them in the class.
TFormExcelImport::TFormExcelImport(int modus, QWidget* parent)
    : ui::DialogBase(parent)
    , ImportModus(modus == ImportArtikel ? ImportArtikel : ImportKunden)
    , ModusWort(ImportBlatt(excelimport::TImportModus(ImportModus)).modusWort)
    , VorlagenPfad(
          ProgrammOrdner() + QStringLiteral("Import/") + ImportBlatt(excelimport::TImportModus(ImportModus)).vorlage)
    , IBOTransactionImport(DataModuleMain->IB_ConnectionMain)
{
    setObjectName(QStringLiteral("FormExcelImport"));
    setWindowTitle(QStringLiteral("Import-Assistent..."));
    // Concurrency gives the import a snapshot of the database as it was at the start. Rows that
    // others commit later stay invisible to it, which is why RzBitBtnUebernehmenClick checks the
    // new numbers through the connection before committing.
    IBOTransactionImport.setIsolation(fb::Isolation::Concurrency);
    // Ties the count to the transaction: wherever a rollback is run, the number of processed
    // records falls back to 0 without the caller resetting it.
    IBOTransactionImport.afterRollback = [this](fb::Transaction&) { AnzahlVerarbeitet = 0; };

    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    PageControl = new QStackedWidget(client);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // Both start pages are built whatever the mode, so the page numbers stay fixed; ImportModus
    // decides which one is shown.
    kunden_ = startseiteAnlegen(ImportKunden);
    PageControl->addWidget(kunden_.seite);
    PageControl->addWidget(fortschrittsseiteAnlegen());
    artikel_ = startseiteAnlegen(ImportArtikel);
    PageControl->addWidget(artikel_.seite);
    layout->addWidget(PageControl, 1);

    // Sits below the page stack and not on a page, so a result stays readable when the wizard
    // switches from the progress page to the start page.
    LabelErgebnis = text(client, "LabelErgebnis", QString());
    LabelErgebnis->setAlignment(Qt::AlignCenter);
    QFont fett = LabelErgebnis->font();
    fett.setBold(true);
    LabelErgebnis->setFont(fett);
    farbe(LabelErgebnis, Qt::red);
    LabelErgebnis->hide();
    layout->addWidget(LabelErgebnis);

    using F = TFormExcelImport;
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionUebernehmen, "ActionUebernehmen", "Daten übernehmen", Qt::Key_F11,
            [](F& f) { f.RzBitBtnUebernehmenClick(); } },
        { &F::ActionImportAbbruch, "ActionImportAbbruch", "Verarbeitung abbrechen", 0,
            [](F& f) { f.RzBitBtnImportAbbruchClick(); } },
        { &F::ActionVerwerfen, "ActionVerwerfen", "Daten verwerfen", 0, [](F& f) { f.RzBitBtnAbbrechenClick(); } },
        { &F::ActionSchliessen, "ActionSchliessen", "&Schließen", Qt::Key_F12,
            [](F& f) { f.RzBitBtnSchliessenClick(); } },
    };
    ui::addCommands(actions(), *this, kBefehle);
    ActionUebernehmen->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    ActionVerwerfen->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    ActionSchliessen->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionUebernehmen, QStringLiteral("RzBitBtnUebernehmen"));
    addFooterButton(ActionImportAbbruch, QStringLiteral("RzBitBtnImportAbbruch"));
    addFooterButton(ActionVerwerfen, QStringLiteral("RzBitBtnAbbrechen"));
    addFooterButton(ActionSchliessen, QStringLiteral("RzBitBtnSchliessen"), true);
    // At the start just closing is offered. The other three buttons appear as the state changes:
    // cancel during an analysis, discard after it, and accept if there is something to commit.
    ActionUebernehmen->setVisible(false);
    ActionImportAbbruch->setVisible(false);
    ActionVerwerfen->setVisible(false);
    setEnterAsTab(true);

    PageControl->setCurrentIndex(ImportModus == ImportArtikel ? kSeiteArtikel : kSeiteKunden);
    setFixedSize(640, 560);
}

// Drops an import that was neither accepted nor discarded. The rollback runs in the destructor
// body, while the members that the afterRollback hook writes to still exist.
TFormExcelImport::~TFormExcelImport()
{
    zurueckrollen();
}

// Builds one start page and returns pointers to the widgets that later steps change. The widgets
// belong to the page through their Qt parent, so the returned structure owns nothing. Labels
// without a pointer of their own are found again by name.
TFormExcelImport::Startseite TFormExcelImport::startseiteAnlegen(int modus)
{
    const bool artikel = modus == ImportArtikel;
    Startseite s;
    s.seite = new QWidget(PageControl);
    s.seite->setObjectName(artikel ? QStringLiteral("StartArtikel") : QStringLiteral("StartKunden"));
    auto* l = new QVBoxLayout(s.seite);
    QLabel* kopf = text(s.seite, artikel ? "LabelWillkommenArtikel" : "LabelWillkommenKunden",
        artikel ? QStringLiteral("Willkommen beim Import-Assistenten für Artikeldaten")
                : QStringLiteral("Willkommen beim Import-Assistenten für Kundendaten"));
    QFont f = kopf->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.4);
    kopf->setFont(f);
    l->addWidget(kopf);
    const QString art = artikel ? QStringLiteral("Artikeldaten") : QStringLiteral("Kundendaten");
    l->addWidget(text(s.seite, artikel ? "LabelEinleitungArtikel" : "LabelEinleitungKunden",
        QStringLiteral("Dieser Assistent importiert %1 in die Datenbank von Parvelin oder aktualisiert bereits "
                       "vorhandene. Die Daten werden aus einer MS Excel - Datei gelesen.\n\nDer Import besteht aus "
                       "den folgenden Schritten:")
            .arg(art)));
    QFont fettSchrift = s.seite->font();
    fettSchrift.setBold(true);

    // Adds a bold step heading and hands it back so that it can be stored for later colouring,
    // enabling or rewording.
    auto schritt = [&](const char* name, const QString& inhalt) {
        QLabel* t = text(s.seite, name, inhalt);
        t->setFont(fettSchrift);
        l->addSpacing(12);
        l->addWidget(t);
        return t;
    };
    // a row of a step: its sentence and the link "klicken Sie hier." that does it
    auto hierKlicken = [&](const char* textName, const QString& satz, const char* verweisName) {
        auto* zeile = new QHBoxLayout;
        zeile->addWidget(text(s.seite, textName, satz, false));
        QLabel* v = ui::make<ui::LinkLabel>(s.seite, QLatin1String(verweisName), QStringLiteral("klicken Sie hier."));
        zeile->addWidget(v);
        zeile->addStretch();
        l->addLayout(zeile);
        return v;
    };
    s.schritt1 = schritt(artikel ? "LabelSchritt1Artikel" : "LabelSchritt1Kunden",
        QStringLiteral("Schritt 1: Festlegen der MS Excel - Importdatei"));
    auto* zeile1 = new QHBoxLayout;
    zeile1->addWidget(text(s.seite, artikel ? "LabelErzeugenArtikel" : "LabelErzeugenKunden",
        QStringLiteral("Importdatei aus der Vorlage"), false));
    s.erzeugen = ui::make<ui::LinkLabel>(
        s.seite, QLatin1String(artikel ? "RzURLLabel6" : "RzURLLabel1"), QStringLiteral("erzeugen"));
    zeile1->addWidget(s.erzeugen);
    zeile1->addWidget(text(s.seite, artikel ? "LabelOderArtikel" : "LabelOderKunden",
        QStringLiteral("oder eine bereits erzeugte Importdatei"), false));
    s.auswaehlen = ui::make<ui::LinkLabel>(
        s.seite, QLatin1String(artikel ? "RzURLLabel10" : "RzURLLabel5"), QStringLiteral("Auswählen"));
    zeile1->addWidget(s.auswaehlen);
    zeile1->addStretch();
    l->addLayout(zeile1);
    s.datei = text(s.seite, artikel ? "LabelImportdateiArtikel" : "LabelImportdateiKunden", kKeineDatei);
    // The path stays on one line; dateiAnzeigen shortens it to fit instead of wrapping it.
    s.datei->setWordWrap(false);
    l->addWidget(s.datei);

    s.schritt2 = schritt(artikel ? "LabelSchritt2Artikel" : "LabelSchritt2Kunden",
        artikel ? QStringLiteral("Schritt 2: Artikeldaten in der Importdatei bearbeiten")
                : QStringLiteral("Schritt 2: Kundendaten in der Importdatei bearbeiten"));
    s.bearbeiten = hierKlicken(artikel ? "LabelBearbeitenArtikel" : "LabelBearbeitenKunden",
        QStringLiteral("Um die Importdatei in MS Excel zu bearbeiten,"), artikel ? "RzURLLabel7" : "RzURLLabel2");

    s.schritt3 = schritt(artikel ? "LabelSchritt3Artikel" : "LabelSchritt3Kunden",
        artikel ? QStringLiteral("Schritt 3: Importdatei verarbeiten")
                : QStringLiteral("Schritt 3: Verarbeitung der Importdatei starten"));
    s.analysieren = hierKlicken(artikel ? "LabelAnalyseArtikel" : "LabelAnalyseKunden",
        QStringLiteral("Um die Importdatei zu analysieren,"), artikel ? "RzURLLabel8" : "RzURLLabel3");
    l->addStretch();

    connect(s.erzeugen, &QLabel::linkActivated, this, [this] { erzeugen(); });
    connect(s.auswaehlen, &QLabel::linkActivated, this, [this] { auswaehlen(); });
    connect(s.bearbeiten, &QLabel::linkActivated, this, [this] { bearbeiten(); });
    connect(s.analysieren, &QLabel::linkActivated, this, [this] { analysieren(); });
    // Steps 2 and 3 need a file, so they stay disabled until schritt1Fertig enables them.
    for (QLabel* w : { s.schritt2, s.bearbeiten, s.schritt3, s.analysieren })
        w->setEnabled(false);
    // The sentences in front of the links have no pointer in Startseite. The name prefix matches
    // both variants, for example LabelBearbeitenKunden and LabelBearbeitenArtikel.
    for (QLabel* t : s.seite->findChildren<QLabel*>())
        if (t->objectName().startsWith(QLatin1String("LabelBearbeiten"))
            || t->objectName().startsWith(QLatin1String("LabelAnalyse")))
            t->setEnabled(false);
    return s;
}

// Builds the page shown during and after an analysis. The seven counters are stored in werte_, and
// the line about the log stays hidden until an analysis has finished.
QWidget* TFormExcelImport::fortschrittsseiteAnlegen()
{
    auto* seite = new QWidget(PageControl);
    seite->setObjectName(QStringLiteral("ImportProgress"));
    auto* l = new QVBoxLayout(seite);
    LabelFortschritt = text(seite, "LabelFortschritt", QString());
    QFont gross = LabelFortschritt->font();
    gross.setBold(true);
    gross.setPointSizeF(gross.pointSizeF() * 1.4);
    LabelFortschritt->setFont(gross);
    l->addWidget(LabelFortschritt);

    // Adds a title and its number to a grid and stores the number label under index, the position
    // at which zaehlerAnzeigen supplies the value. The labels start without a parent and get one
    // from the layout once that belongs to a widget; for the top grid this happens at addLayout.
    auto zahlZeile = [this](QGridLayout* g, int zeile, const char* name, const QString& titel, int index) {
        auto* t = new QLabel(titel);
        t->setObjectName(QLatin1String(name) + QStringLiteral("Titel"));
        t->setMinimumWidth(240); // the numbers of all groups in one column
        auto* w = new QLabel;
        w->setObjectName(QLatin1String(name));
        w->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        w->setMinimumWidth(60);
        g->addWidget(t, zeile, 0);
        g->addWidget(w, zeile, 1);
        werte_[index] = w;
    };
    auto* oben = new QGridLayout;
    zahlZeile(oben, 0, "LabelAnalysiert", QStringLiteral("Datensätze analysiert:"), 0);
    oben->setColumnStretch(2, 1);
    l->addLayout(oben);
    auto gruppe = [&](const char* name, const QString& titel) {
        auto* box = new QGroupBox(titel, seite);
        box->setObjectName(QLatin1String(name));
        auto* g = new QGridLayout(box);
        g->setColumnStretch(2, 1);
        l->addWidget(box);
        return g;
    };
    QGridLayout* moeglich = gruppe("GroupBoxMoeglich", QStringLiteral("Importmöglichkeiten"));
    zahlZeile(moeglich, 0, "LabelFehlerfrei", QStringLiteral("Import möglich (fehlerfrei):"), 1);
    zahlZeile(moeglich, 1, "LabelKorrigiert", QStringLiteral("Import möglich (korrigiert):"), 2);
    zahlZeile(moeglich, 2, "LabelSumme", QStringLiteral("Summe:"), 3);
    QGridLayout* art = gruppe("GroupBoxArt", QStringLiteral("davon"));
    zahlZeile(art, 0, "LabelNeu", QStringLiteral("Neue Datensätze:"), 4);
    zahlZeile(art, 1, "LabelAktualisiert", QStringLiteral("zu aktualisierende Datensätze:"), 5);
    QGridLayout* nicht = gruppe("GroupBoxNichtMoeglich", QStringLiteral("Fehler"));
    zahlZeile(nicht, 0, "LabelFehlerhaft", QStringLiteral("Import nicht möglich (fehlerhaft):"), 6);

    ProgressBar = new QProgressBar(seite);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    l->addWidget(ProgressBar);
    LabelAugenblick = text(seite, "LabelAugenblick", QStringLiteral("einen Augenblick bitte.."));
    l->addWidget(LabelAugenblick);
    auto* protokoll = new QHBoxLayout;
    LabelProtokoll = text(seite, "LabelProtokoll",
        QStringLiteral("Bitte prüfen Sie die Meldungen der Analyse im Importprotokoll. Um das Protokoll zu öffnen,"));
    protokoll->addWidget(LabelProtokoll, 1);
    RzURLLabel1Protokoll
        = ui::make<ui::LinkLabel>(seite, QLatin1String("RzURLLabel1Protokoll"), QStringLiteral("klicken Sie hier."));
    protokoll->addWidget(RzURLLabel1Protokoll);
    l->addLayout(protokoll);
    l->addStretch();
    LabelProtokoll->hide();
    RzURLLabel1Protokoll->hide();
    connect(RzURLLabel1Protokoll, &QLabel::linkActivated, this, [this] { RzURLLabel1ProtokollClick(); });
    return seite;
}

// The path is fitted again whenever the window is shown, because the width available to the label
// may differ from the one assumed earlier.
void TFormExcelImport::showEvent(QShowEvent* e)
{
    ui::DialogBase::showEvent(e);
    if (!ImportDatei.isEmpty())
        dateiAnzeigen(ImportDatei);
    try {
        FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    } catch (const std::exception&) {
        // a footer picture that cannot be read leaves the gradient
    }
}

void TFormExcelImport::FormActivate()
{
    ContainerAktionBeiFocuswechsel(this, true);
}

// The close request can arrive in the middle of an analysis, since its progress display processes
// events. Refusing it keeps the form alive while analyse is still on the call stack; the user
// closes again once the run has stopped.
void TFormExcelImport::FormCloseQuery(int, bool& canClose)
{
    // a running analysis is first asked to stop; it rolls back and the window can close then
    if (laeuft_) {
        AbbruchGewuenscht = true;
        canClose = false;
    }
}

// Ends an import left open when the window closes. The rollback in the destructor then finds no
// started transaction and does nothing.
void TFormExcelImport::FormClose(int)
{
    zurueckrollen();
}

// May be called at any time: without a started transaction it returns at once. A database error
// during the rollback is swallowed, so callers can use it on error paths and in the destructor.
void TFormExcelImport::zurueckrollen()
{
    if (!IBOTransactionImport.started())
        return;
    try {
        IBOTransactionImport.rollback();
    } catch (const fb::Error&) {
        // the attachment is gone: the server has already dropped the unit of work
    }
}

void TFormExcelImport::fehler(const QString& inhalt, const QString& ueberschrift)
{
    ui::showMessage({ ui::Icon::Error, ueberschrift, inhalt, ui::buttonBit(ui::Ok), ui::NoButton, ui::NoButton, this });
}

// the handlers as the links and buttons call them

void TFormExcelImport::RzURLLabel1Click()
{
    erzeugen();
}
void TFormExcelImport::RzURLLabel5Click()
{
    auswaehlen();
}
void TFormExcelImport::RzURLLabel2Click()
{
    bearbeiten();
}
void TFormExcelImport::RzURLLabel3Click()
{
    analysieren();
}
void TFormExcelImport::RzURLLabel6Click()
{
    erzeugen();
}
void TFormExcelImport::RzURLLabel10Click()
{
    auswaehlen();
}
void TFormExcelImport::RzURLLabel7Click()
{
    bearbeiten();
}
void TFormExcelImport::RzURLLabel8Click()
{
    analysieren();
}

// Opens ImportDatei, the very workbook that was analysed, and not a separate log file.
void TFormExcelImport::RzURLLabel1ProtokollClick()
{
    oeffnen(ImportDatei);
}

// Reports a failure itself and returns false, so that bearbeiten does not mark a step as done when
// no program could open the workbook.
bool TFormExcelImport::oeffnen(const QString& datei)
{
    if (desktop::openFile(datei))
        return true;
    fehler(QStringLiteral("Die Datei:\r\n\r\n") + datei
        + QStringLiteral("\r\n\r\nkonnte nicht geöffnet werden. Für Arbeitsmappen (.xlsx) ist kein Programm "
                         "eingerichtet."));
    return false;
}

// Sets a flag and nothing more. The running analysis asks for it through its abbruchGewuenscht
// callback, and analysieren does the rollback after the analysis has returned.
void TFormExcelImport::RzBitBtnImportAbbruchClick()
{
    AbbruchGewuenscht = true;
}

// Reports mrCancel even after a committed import, so the modal result does not tell whether data
// were taken over.
void TFormExcelImport::RzBitBtnSchliessenClick()
{
    setModalResult(mrCancel);
}

// Puts the start page back to the state before step 1: colours removed, steps 2 and 3 disabled.
// ImportDatei and the text of the file label are left alone, so callers have to set those
// themselves.
void TFormExcelImport::schritteZuruecksetzen()
{
    Startseite& s = start();
    LabelErgebnis->hide();
    // The four links are left out so that they keep their own palette.
    for (QLabel* t : s.seite->findChildren<QLabel*>())
        if (t != s.erzeugen && t != s.auswaehlen && t != s.bearbeiten && t != s.analysieren)
            normaleFarbe(t);
    for (QLabel* t : s.seite->findChildren<QLabel*>())
        if (t == s.schritt2 || t == s.schritt3 || t == s.bearbeiten || t == s.analysieren
            || t->objectName().startsWith(QLatin1String("LabelBearbeiten"))
            || t->objectName().startsWith(QLatin1String("LabelAnalyse")))
            t->setEnabled(false);
}

// Expects ImportDatei to be set. Turns the labels of step 1 green and enables steps 2 and 3
// together, so a file that is already filled in can be analysed without opening it first.
void TFormExcelImport::schritt1Fertig()
{
    Startseite& s = start();
    dateiAnzeigen(ImportDatei);
    for (QLabel* t : s.seite->findChildren<QLabel*>())
        if (t == s.schritt1 || t == s.datei || t->objectName().startsWith(QLatin1String("LabelErzeugen"))
            || t->objectName().startsWith(QLatin1String("LabelOder")))
            farbe(t, kGruen);
    for (QLabel* t : s.seite->findChildren<QLabel*>())
        if (t == s.schritt2 || t == s.schritt3 || t == s.bearbeiten || t == s.analysieren
            || t->objectName().startsWith(QLatin1String("LabelBearbeiten"))
            || t->objectName().startsWith(QLatin1String("LabelAnalyse")))
            t->setEnabled(true);
}

// Shows the path, cut at the front if it is too long, because the file name at the end says more
// than the drive. The tooltip keeps the whole path. While the label is not visible, the window
// width of 640 gives 640 - 40 - 15 = 585 pixels.
void TFormExcelImport::dateiAnzeigen(const QString& pfad)
{
    QLabel* l = start().datei;
    const QString vorne = QStringLiteral("Importdatei: ");
    l->setToolTip(vorne + pfad);
    const QFontMetrics m(font());
    // before the page is first laid out the label has no width of its own yet
    const int platz = (l->isVisible() ? l->width() : width() - 40) - kDateiRand;
    if (m.horizontalAdvance(vorne + pfad) <= platz) {
        l->setText(vorne + pfad);
        return;
    }
    // as much of the end of the path as fits behind "Importdatei: .."
    QString rest = pfad;
    // Drops one character at a time from the front until prefix, dots and remainder fit. The test
    // for an empty remainder ends the loop even if the prefix alone is too wide.
    while (!rest.isEmpty() && m.horizontalAdvance(vorne + QStringLiteral("..") + rest) > platz)
        rest.remove(0, 1);
    l->setText(vorne + QStringLiteral("..") + rest);
}

// Copies the template to a name the user confirms and makes the copy the current import file.
// Cancelling the dialog changes nothing.
void TFormExcelImport::erzeugen()
{
    const TImportBlatt& rahmen = ImportBlatt(modus());
    const QString ordner = ProgrammOrdner() + QStringLiteral("Import/");
    const QString anfang = ordner + rahmen.dateiAnfang + rtl::DateToStr(QDate::currentDate());
    QString vorschlag = anfang + QStringLiteral(".xlsx");
    // Looks for a free name: if the plain name and the one with (1) exist, the loop stops at (2).
    // This is a suggestion; the user can still pick another name.
    for (int n = 1; QFileInfo::exists(vorschlag); ++n)
        vorschlag = anfang + QStringLiteral(" (%1).xlsx").arg(n);
    ui::FileRequest frage;
    frage.caption = QStringLiteral("Importdatei erzeugen");
    frage.folder = ordner;
    frage.fileName = vorschlag;
    frage.filters = { kDateiFilter };
    frage.defaultSuffix = QStringLiteral("xlsx");
    frage.parent = this;
    const QString datei = ui::saveFileName(frage);
    if (datei.isEmpty())
        return;
    // The reset waits until a name has been chosen, so that cancelling keeps the previous file and
    // its steps.
    schritteZuruecksetzen();
    start().datei->setText(kKeineDatei);
    start().datei->setToolTip(QString());
    // QFile::copy refuses to overwrite, so a file already at the target has to go first. If it
    // cannot be removed, the copy fails and the message below appears.
    QFile::remove(datei);
    if (!QFile::copy(VorlagenPfad, datei)) {
        fehler(QStringLiteral("Die Importdatei:\r\n\r\n") + datei
            + QStringLiteral(
                "\r\n\r\nkonnte nicht angelegt werden. Prüfen Sie, ob Sie im Ordner Schreibrechte haben."));
        return;
    }
    // the copy of an installed (read-only) template must stay writable for the user
    QFile::setPermissions(datei, QFile::permissions(datei) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    // Set after the copy has succeeded, so a failed copy is not taken for the new import file.
    ImportDatei = datei;
    schritt1Fertig();
}

// Takes over an existing workbook in a fixed order: check it, convert an old format, ask about a
// repeated import, then release steps 2 and 3. Each early return after the reset leaves those
// steps disabled.
void TFormExcelImport::auswaehlen()
{
    ui::FileRequest frage;
    frage.caption = QStringLiteral("Importdatei auswählen");
    frage.folder = ProgrammOrdner() + QStringLiteral("Import/");
    // In customer mode the dialog starts with the current file filled in; in article mode the name
    // is empty.
    frage.fileName = ImportModus == ImportKunden ? ImportDatei : QString();
    frage.filters = { kAuswahlFilter };
    frage.parent = this;
    const QString datei = ui::openFileName(frage);
    if (datei.isEmpty())
        return;
    schritteZuruecksetzen();
    ImportDatei = datei;
    QString status;
    // The status comes back along with the check and is evaluated further down, after a possible
    // conversion. It therefore describes the file the user picked, not the converted one.
    const TDateiPruefung p = DateiPruefen(modus(), datei, &status);
    if (p != TDateiPruefung::InOrdnung) {
        fehler(PruefungsText(modus(), p, datei));
        return;
    }
    // a workbook of the older binary format is read once and worked on as .xlsx beside it
    if (desktop::CellWorkbook::isLegacyFile(datei)) {
        const QString neu = AlsArbeitsmappeSpeichern(datei);
        if (neu.isEmpty()) {
            fehler(PruefungsText(modus(), TDateiPruefung::NichtBeschreibbar, datei));
            return;
        }
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Importdatei umgewandelt..."),
            QStringLiteral("Die Datei liegt im älteren Format (.xls) vor. Für den Import wurde sie gespeichert "
                           "als:\r\n\r\n")
                + neu + QStringLiteral("\r\n\r\nBearbeiten Sie bitte diese Datei."),
            ui::buttonBit(ui::Ok), ui::NoButton, ui::NoButton, this });
        // From here on editing, analysis and marking work on the converted .xlsx; the .xls is no
        // longer referred to.
        ImportDatei = neu;
    }
    // A workbook marked as taken over needs an explicit Yes. Any other answer clears ImportDatei
    // and the label, and the steps stay disabled from the reset above.
    if (status == QString::fromUtf8(kStatusUebernommen)) {
        ui::MessageRequest f;
        f.icon = ui::Icon::Warning;
        f.caption = QStringLiteral("Doppelter Import...");
        f.text = QStringLiteral("Die Daten in der Importdatei wurden bereits importiert!\r\n\r\nErneutes Importieren "
                                "führt ggf. zu Doubletten im Datenbestand. Sind Sie sicher, dass Sie diese Daten "
                                "erneut importieren wollen?");
        f.buttons = ui::buttons(ui::Yes, ui::No);
        f.parent = this;
        if (ui::showMessage(f) != ui::Yes) {
            ImportDatei.clear();
            start().datei->setText(kKeineDatei);
            start().datei->setToolTip(QString());
            return;
        }
    }
    schritt1Fertig();
}

void TFormExcelImport::bearbeiten()
{
    // Checked again because the file may have been moved or locked since it was chosen.
    const TDateiPruefung p = DateiOeffnenPruefen(ImportDatei);
    if (p != TDateiPruefung::InOrdnung) {
        fehler(PruefungsText(modus(), p, ImportDatei));
        return;
    }
    if (!oeffnen(ImportDatei))
        return;
    Startseite& s = start();
    // Article mode leaves step 2 uncoloured; in customer mode it turns green as soon as the
    // workbook has been opened.
    if (ImportModus == ImportKunden)
        for (QLabel* t : s.seite->findChildren<QLabel*>())
            if (t == s.schritt2 || t->objectName().startsWith(QLatin1String("LabelBearbeiten")))
                farbe(t, kGruen);
    for (QLabel* t : s.seite->findChildren<QLabel*>())
        if (t == s.schritt3 || t == s.analysieren || t->objectName().startsWith(QLatin1String("LabelAnalyse")))
            t->setEnabled(true);
}

void TFormExcelImport::startseiteZeigen()
{
    PageControl->setCurrentIndex(ImportModus == ImportArtikel ? kSeiteArtikel : kSeiteKunden);
}

// Runs the analysis on the progress page and sorts out its three outcomes. A completed run stays
// on that page with the transaction open, waiting for accept or discard. A cancelled run is rolled
// back here. A failed run has already been rolled back by analyse. The last two return to the
// start page.
void TFormExcelImport::analysieren()
{
    LabelErgebnis->hide();
    LabelProtokoll->hide();
    RzURLLabel1Protokoll->hide();
    PageControl->setCurrentIndex(kSeiteFortschritt);
    // Closing is replaced by cancelling while the analysis runs; the window's own close button is
    // handled by FormCloseQuery.
    ActionSchliessen->setVisible(false);
    ActionImportAbbruch->setVisible(true);
    const int ergebnis
        = ImportModus == ImportArtikel ? ExcelArtikelImport(ImportDatei) : ExcelKundenImport(ImportDatei);
    // A cancelled analysis also returns 1, so the flag has to be tested too. By now analyse has
    // set it to whether the run really stopped early.
    if (ergebnis == 1 && !AbbruchGewuenscht) {
        ActionImportAbbruch->setVisible(false);
        ActionVerwerfen->setVisible(true);
        if (ImportModus == ImportKunden) {
            Startseite& s = start();
            for (QLabel* t : s.seite->findChildren<QLabel*>())
                if (t == s.schritt2 || t->objectName().startsWith(QLatin1String("LabelBearbeiten")))
                    farbe(t, kGruen);
        }
        return;
    }
    if (ergebnis == 1)
        zurueckrollen();
    startseiteZeigen();
    ActionSchliessen->setVisible(true);
    ActionImportAbbruch->setVisible(false);
    ActionUebernehmen->setVisible(false);
}

// Both entry points lead to the same analysis. What is imported depends on the form's mode, not on
// which of the two is called.
int TFormExcelImport::ExcelKundenImport(const QString& datei)
{
    return analyse(datei);
}

int TFormExcelImport::ExcelArtikelImport(const QString& datei)
{
    return analyse(datei);
}

// The order of the array must match the indexes given in fortschrittsseiteAnlegen: 0 analysed, 1
// free of errors, 2 corrected, 3 sum, 4 new, 5 updated, 6 faulty. A null pointer blanks all seven
// fields instead of showing zeros.
void TFormExcelImport::zaehlerAnzeigen(const TImportZaehler* z)
{
    const int werte[7] = { z ? z->analysiert : 0, z ? z->fehlerfrei() : 0, z ? z->korrigiert : 0, z ? z->summe() : 0,
        z ? z->neu() : 0, z ? z->aktualisiert : 0, z ? z->fehlerhaft : 0 };
    for (int i = 0; i < 7; ++i)
        werte_[i]->setText(z ? QString::number(werte[i]) : QString());
}

// Analyses the workbook inside a fresh transaction. Returns 1 for a completed or cancelled run,
// leaving the transaction open for the caller, and -1 after an error, with the transaction rolled
// back and the message shown.
int TFormExcelImport::analyse(const QString& datei)
{
    ui::WaitCursor warten;
    // Undoes the wording that discarding sets, where step 3 speaks of a repetition.
    start().schritt3->setText(QStringLiteral("Schritt 3: Verarbeitung der Importdatei starten"));
    // Must be cleared before the run; a cancel left over from the last analysis would otherwise
    // stop this one.
    AbbruchGewuenscht = false;
    AnzahlVerarbeitet = 0;
    neueSchluessel_.clear();
    LabelFortschritt->setText(QStringLiteral("öffne Excel-Datei..."));
    LabelAugenblick->show();
    ProgressBar->show();
    ProgressBar->setValue(0);
    zaehlerAnzeigen(nullptr);
    // From here until the analysis returns or throws, FormCloseQuery refuses to close the window.
    laeuft_ = true;

    // The window shows the row and the counters and hears the cancel button at the first row and
    // then a few times a second: painting it for every row would take longer than the row.
    QElapsedTimer gezeigt;
    // The timer is invalid before the first call, so that call paints at once. It restarts after
    // painting, so the pause counts from the end of the last display. If painting took no time,
    // calls at 0, 40 and 120 ms would paint at 0 and 120.
    auto zeigen = [this, &gezeigt] {
        if (gezeigt.isValid() && gezeigt.elapsed() < kAnzeigeAbstandMs)
            return;
        repaint();
        // Delivers pending clicks on the cancel button and the window's close button, which set
        // AbbruchGewuenscht while the analysis is still running.
        QCoreApplication::processEvents();
        gezeigt.start();
    };
    TImportRueckmeldung r;
    r.fortschrittText = [this](const QString& t) { LabelFortschritt->setText(t); };
    // Sets the bar without processing events; the window repaints and listens for a cancel in the
    // counter callback below.
    r.fortschritt = [this](int i, int n) {
        ProgressBar->setMaximum(n);
        ProgressBar->setValue(i);
    };
    // zeigen is captured by reference, which holds because r is used within this function and does
    // not outlive it.
    r.zaehler = [this, &zeigen](const TImportZaehler& z) {
        zaehlerAnzeigen(&z);
        AnzahlVerarbeitet = z.summe();
        zeigen();
    };
    r.abbruchGewuenscht = [this] { return AbbruchGewuenscht; };
    // Yes alone counts as consent; any other way of leaving the question means no recalculation.
    r.rohertragFrage = [this] {
        ui::MessageRequest f;
        f.icon = ui::Icon::Question;
        f.text = QStringLiteral("Falls Sie Artikel importieren, die unter der Artikelnummer bereits existieren, werden "
                                "diese aktualisiert.\r\nVorgänge, die diesen Artikel verwenden, aber ohne "
                                "Einkaufspreis verarbeitet wurden, \r\nkönnen anhand der neuen Einkaufspreise neu "
                                "kalkuliert werden. \r\n\r\nSoll der Rohertrag dieser Vorgänge errechnet werden?");
        f.buttons = ui::buttons(ui::Yes, ui::No);
        f.parent = this;
        return ui::showMessage(f) == ui::Yes;
    };

    TAnalyse a;
    try {
        // A transaction still open from an earlier run is ended first, so this analysis starts on
        // a new snapshot without the earlier changes.
        zurueckrollen();
        IBOTransactionImport.start();
        a = ImportAnalysieren(modus(), datei, IBOTransactionImport, r);
    } catch (const std::exception& e) {
        laeuft_ = false;
        // Rolled back before the message box opens, so the transaction is not held while the user
        // reads. The hook also sets AnzahlVerarbeitet to 0.
        zurueckrollen();
        ProgressBar->hide();
        fehler(QStringLiteral("Es ist ein nicht definierter Fehler aufgetreten!"), QStringLiteral("Fehler..."));
        return -1;
    }
    laeuft_ = false;
    // Kept for the moment of accepting, when these numbers are checked against records committed
    // in the meantime.
    neueSchluessel_ = a.neueSchluessel;
    if (a.ergebnis != 1) {
        fehler(FehlerText(modus(), a.fehler.code), FehlerUeberschrift(modus()));
        zurueckrollen();
        ProgressBar->hide();
        return -1;
    }
    AnzahlVerarbeitet = a.zaehler.summe();
    ProgressBar->hide();
    // Aligns the flag with what actually happened. A cancel click that came too late to stop the
    // run is cleared here, so analysieren keeps the completed result instead of rolling it back.
    if (!a.abgebrochen) {
        AbbruchGewuenscht = false;
        LabelAugenblick->hide();
        LabelFortschritt->setText(QStringLiteral("Analyse erfolgreich durchgeführt"));
        // With a sum of 0 there is nothing to commit, and discarding remains the way out of the
        // progress page.
        ActionUebernehmen->setVisible(AnzahlVerarbeitet >= 1);
    } else {
        AbbruchGewuenscht = true;
    }
    LabelProtokoll->show();
    RzURLLabel1Protokoll->show();
    return 1;
}

// Commits the analysed data in an order that keeps database and workbook in step: check the new
// numbers, prepare the marked copy, commit, then put the copy in place. Each failure before the
// commit succeeds returns with a message and no data committed.
void TFormExcelImport::RzBitBtnUebernehmenClick()
{
    if (!IBOTransactionImport.started())
        return;
    // numbers given to new records must still be free among the rows others committed
    QStringList vergeben;
    try {
        // Asked through the connection and not through IBOTransactionImport, whose snapshot cannot
        // show numbers that others have committed since it began.
        vergeben = VergebeneSchluessel(DataModuleMain->IB_ConnectionMain, neueSchluessel_);
    } catch (const fb::Error& e) {
        fehler(QStringLiteral("Ein Datenbankfehler ist aufgetreten.\r\nMeldung: ") + e.message());
        return;
    }
    // The transaction is left open here, so the discard button can still roll back and write its
    // log.
    if (!vergeben.isEmpty()) {
        fehler(QStringLiteral("Die folgenden Nummern wurden inzwischen von einem anderen Benutzer vergeben:\r\n")
            + vergeben.join(QStringLiteral(", "))
            + QStringLiteral("\r\n\r\nDie Daten wurden nicht übernommen. Verwerfen Sie die Daten und starten Sie die "
                             "Verarbeitung der Importdatei erneut."));
        return;
    }
    // the marked workbook is prepared before the commit and put in place after it
    const QString kopie = UebernahmeKopieSchreiben(modus(), ImportDatei);
    // A workbook that is open elsewhere can make this fail. Nothing has been committed yet, so the
    // user can close it and press the button again.
    if (kopie.isEmpty()) {
        fehler(QStringLiteral("Die Importdatei:\r\n\r\n") + ImportDatei
            + QStringLiteral("\r\n\r\nkonnte nicht als importiert gekennzeichnet werden. Die Daten wurden nicht "
                             "übernommen.\r\nSchließen Sie die Datei, falls sie geöffnet ist, und versuchen Sie es "
                             "erneut."));
        return;
    }
    const int verarbeitet = AnzahlVerarbeitet;
    try {
        IBOTransactionImport.commit();
    } catch (const fb::Error& e) {
        // The copy is already marked as taken over; leaving it behind would claim an import that
        // did not happen.
        QFile::remove(kopie);
        fehler(QStringLiteral("Die Daten konnten nicht übernommen werden.\r\nMeldung: ") + e.message());
        return;
    }
    // The data are committed by now and cannot be taken back, so a failure is reported with the
    // place of the marked copy and the flow goes on as a success.
    if (!UebernahmeKopieEinsetzen(kopie, ImportDatei))
        fehler(QStringLiteral("Die Daten wurden übernommen, die Importdatei:\r\n\r\n") + ImportDatei
            + QStringLiteral("\r\n\r\nkonnte aber nicht als importiert gekennzeichnet werden. Die gekennzeichnete "
                             "Fassung liegt in:\r\n\r\n")
            + kopie);
    startseiteZeigen();
    Startseite& s = start();
    // Keeps the imported file from being analysed again straight away. The user has to create or
    // select a file first, and selecting a marked one brings up the question about a double
    // import.
    s.bearbeiten->setEnabled(false);
    s.analysieren->setEnabled(false);
    ActionSchliessen->setVisible(true);
    ActionVerwerfen->setVisible(false);
    ActionUebernehmen->setVisible(false);
    LabelErgebnis->setText(QString::number(verarbeitet) + QStringLiteral(" Datensätze erfolgreich verarbeitet!"));
    LabelErgebnis->show();
    neueSchluessel_.clear();
}

// Rolls back before anything else, so the database is unchanged even if the log cannot be written.
// ImportDatei and the links stay usable, and step 3 is reworded to invite another run with the
// same, perhaps corrected, file.
void TFormExcelImport::RzBitBtnAbbrechenClick()
{
    zurueckrollen();
    neueSchluessel_.clear();
    ActionSchliessen->setVisible(true);
    ActionVerwerfen->setVisible(false);
    ActionUebernehmen->setVisible(false);
    LabelErgebnis->setText(QStringLiteral("Keine Datenbank-Änderungen durchgeführt!"));
    LabelErgebnis->show();
    // A failure here concerns the log alone; the message names the path that could not be saved.
    if (!ProtokollSchreiben(modus(), ImportDatei))
        fehler(QStringLiteral("MS-Excel konnte die Datei nicht speichern.\r\n\r\n") + ProtokollPfad(modus()));
    startseiteZeigen();
    start().schritt3->setText(QStringLiteral("Schritt 3: Verarbeitung der Importdatei wiederholen"));
}

// Entry point of the wizard. The form is created before the template is checked because its
// constructor works out VorlagenPfad and ModusWort. It lives on the stack, so its destructor rolls
// back whatever is still open when the dialog ends.
void ImportAssistentenZeigen(int modus)
{
    // Makes sure the folder exists in which both file dialogs start and where new import files are
    // suggested; mkpath also succeeds if it is already there.
    QDir().mkpath(ProgrammOrdner() + QStringLiteral("Import"));
    TFormExcelImport form(modus);
    if (!QFileInfo::exists(form.VorlagenPfad)) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Keine Importvorlage gefunden..."),
            QStringLiteral("Die Importvorlage für ") + form.ModusWort
                + QStringLiteral("daten konnte nicht gefunden werden!\r\n\r\n(Datei: ") + form.VorlagenPfad
                + QStringLiteral(")") });
        return;
    }
    ui::execModal(form);
}
