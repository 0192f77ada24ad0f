/*
 * Walks the user through one processing run of a stored VAT return and reports how it went. The
 * constructor builds the pages and picks the first one from the update check, nextId() fixes the
 * path, and seiteGewechselt() does the work that belongs to a page once it is entered. Entering
 * the status page runs ElsterVerarbeiten() synchronously and then moves on to the result page
 * without a click. Both the result page and the saved log draw on the log object held by
 * schnittstelle_. The slots in ElsterAssistentDienste() must be filled before a wizard is
 * constructed, because the update check already runs there. ElsterExport() loads firm and row and
 * leads into ElsterAssistentZeigen(), which shows the wizard modally.
 */
#include "velmaro/bookkeeping/elster/uFO_ELSTERSchnittstelle01.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/desktop/OpenWith.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/net/Reachability.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/bookkeeping/elster/uElsterDienste.h"
#include "velmaro/bookkeeping/taxforms/uDataModuleSteuerVordrucke.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace elster {

// There is one shared instance, built on the first call and handed out by reference, so a slot set
// by one caller is seen by the others.
TElsterAssistentDienste& ElsterAssistentDienste()
{
    static TElsterAssistentDienste d;
    return d;
}
// Both slots named here have a fallback in this code when empty: endpunktErreichbar() for the
// network check and desktop::openFile() for the log.
VELMARO_DIENSTE_VERZEICHNEN(ElsterAssistentDienste,
    { QStringLiteral("NetzVerbunden"), QStringLiteral("empty: the endpoint is tried") },
    { QStringLiteral("ProtokollOeffnen"), QStringLiteral("empty: the desktop opener") })

namespace {

// Calling an empty std::function throws, so an empty slot is turned into false here. Callers
// therefore cannot tell "not filled" from "failed".
bool rufen(const std::function<bool()>& f)
{
    return f && f();
}

// the configured endpoint answers on its port
bool endpunktErreichbar()
{
    // The settings are read again on each call, so a changed endpoint takes effect at the next
    // check.
    const TElsterUmgebung& u = ElsterUmgebung();
    const TElsterEinstellungen e = TElsterEinstellungen::Lesen(
        u.EinstellungsDatei.isEmpty() ? TElsterEinstellungen::StandardDatei() : u.EinstellungsDatei);
    const QUrl url(e.Endpunkt);
    // Without a host there is nothing to probe, and the answer is "not connected". A text without
    // a scheme, such as "server/path", parses as a mere path and ends here too.
    if (e.Endpunkt.isEmpty() || !url.isValid() || url.host().isEmpty())
        return false;
    const int port = url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
    return net::isPortOpen(url.host(), quint16(port));
}

// The label belongs to the page, so the returned pointer must not be deleted. The size is relative
// to the page's font: 10 pt becomes 12 pt.
QLabel* titel(QWidget* seite, QVBoxLayout* l, const QString& text)
{
    auto* t = new QLabel(text, seite);
    QFont f = t->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    t->setFont(f);
    l->addWidget(t);
    l->addSpacing(8);
    return t;
}

// Wrapping is off, so longer texts must bring their own line breaks to fit the fixed window width.
// The object name is set only when one is given.
QLabel* text(QWidget* seite, QVBoxLayout* l, const QString& text, const char* name = nullptr)
{
    auto* t = new QLabel(text, seite);
    t->setWordWrap(false);
    if (name)
        t->setObjectName(QString::fromLatin1(name));
    l->addWidget(t);
    return t;
}

// Two non-owning pointers: the wizard owns the page and the page owns its layout. Inside the
// wizard class the name Seite means the page id enum instead, which is why the constructor takes
// these values with auto.
struct Seite
{
    QWizardPage* seite;
    QVBoxLayout* layout;
};

// The page is registered under an explicit id, so the order of creation does not matter; nextId()
// decides the order of display.
Seite neueSeite(QWizard* w, int id, const char* name)
{
    auto* p = new QWizardPage(w);
    p->setObjectName(QString::fromLatin1(name));
    auto* l = new QVBoxLayout(p);
    w->setPage(id, p);
    return { p, l };
}

} // namespace

// All pages are built up front, then the start state is set, and the page change signal is
// connected last. The row is moved into the wizard, which works on its own copy throughout.
TFO_ELSTERSchnittstelle01::TFO_ELSTERSchnittstelle01(
    const TElsterFirma& firma, TElsterZeile zeile, int art, QWidget* parent)
    : QWizard(parent)
    , schnittstelle_(std::make_unique<TElsterSchnittstelle>(firma))
    , zeile_(std::move(zeile))
    , art_(art)
{
    setObjectName(QStringLiteral("FO_ELSTERSchnittstelle01"));
    setWizardStyle(QWizard::ClassicStyle);
    // setOptions() replaces the whole option set. Without a default button, Enter does not push
    // the wizard on to the next page by accident.
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::NoDefaultButton);
    setButtonText(QWizard::BackButton, QStringLiteral("< Zurück"));
    setButtonText(QWizard::NextButton, QStringLiteral("Weiter >"));
    // The status page is a commit page and shows this button in place of the next button; the same
    // caption keeps the change invisible to the user.
    setButtonText(QWizard::CommitButton, QStringLiteral("Weiter >"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Abbrechen"));
    setButtonText(QWizard::FinishButton, QStringLiteral("Fertigstellen"));
    button(QWizard::CancelButton)->setShortcut(QKeySequence(Qt::Key_F12));
    button(QWizard::CancelButton)
        ->setToolTip(
            QStringLiteral("Klicken Sie hier, um die\nÄnderungen zu verwerfen\nund das Fenster zu schließen."));
    button(QWizard::FinishButton)->setShortcut(QKeySequence(Qt::Key_F11));
    // "Abbrechen" closes without the question the close box asks
    disconnect(button(QWizard::CancelButton), &QAbstractButton::clicked, this, nullptr);
    // This must follow the disconnect, which removes every link from the button's click to the
    // wizard. The flag is set before reject() because that method cannot see whether the button or
    // the close box called it.
    connect(button(QWizard::CancelButton), &QAbstractButton::clicked, this, [this] {
        abbrechenGedrueckt_ = true;
        reject();
    });
    // F1 and the title bar's help show a control's hint in the "Eingabe-Hilfe" balloon
    new ui::HelpBalloon(this);
    // activation applies the edition's layout, as for the program's dialogs
    ui::installActivationHook(this);
    setWindowTitle(art_ == 0 ? QStringLiteral("Umsatzsteuererklärung") : QStringLiteral("Umsatzsteuervoranmeldung"));
    setFixedSize(570, 382);

    const TElsterUmgebung& u = ElsterUmgebung();
    schnittstelle_->Protokoll().Clear();
    schnittstelle_->esVeranlagungsZeitraumSetzen(art_ == 1 ? ZeitraumText(zeile_) : QStringLiteral("2005"));
    schnittstelle_->Herstellernummer = u.Test() ? QString::fromLatin1(kTestHerstellerNummer) : u.Herstellernummer;

    // page 0: the program is not the released version
    auto s0 = neueSeite(this, SeitePruefungAktuelleVersion, "TabSheetPruefungAktuelleVersion");
    // The index in LabelTitel equals the page id. Entry 2 stays null because that page gets no
    // title, so check before looping over the array.
    LabelTitel[0]
        = titel(s0.seite, s0.layout, QStringLiteral("Prüfen der aktuellen Version der\nFinanzverwaltungs-Software"));
    text(s0.seite, s0.layout,
        QStringLiteral("Diese Version ist von der Finanzverwaltung noch nicht für das Versenden\nfreigegeben."));
    auto* link
        = ui::make<ui::LinkLabel>(s0.seite, QStringLiteral("LabelElsterPortal"), QStringLiteral("www.elster.de"));
    link->setTarget(QStringLiteral("https://www.elster.de"));
    s0.layout->addWidget(link);
    connect(link, &QLabel::linkActivated, this, [](const QString& url) { desktop::openUrl(url); });
    // Plain text is forced so that the label cannot take "<Weiter>" for a markup tag and swallow
    // it.
    text(s0.seite, s0.layout,
        QStringLiteral("Die Vorschau können Sie auch ohne Softwareaktualisierung\naufrufen. Klicken Sie hierfür auf "
                       "<Weiter>."))
        ->setTextFormat(Qt::PlainText);
    ButtonUpdate = new QPushButton(QStringLiteral("Softwareaktualisierung jetzt durchführen"), s0.seite);
    ButtonUpdate->setObjectName(QStringLiteral("ButtonUpdate"));
    s0.layout->addWidget(ButtonUpdate, 0, Qt::AlignLeft);
    s0.layout->addStretch();
    connect(ButtonUpdate, &QPushButton::clicked, this, [this] { SoftwareAktualisierenExecute(); });

    // page 1: the function
    auto s1 = neueSeite(this, SeiteAuswahlAktuelleFunktion, "TabSheetAuswahlAktuelleFunktion");
    LabelTitel[1] = titel(s1.seite, s1.layout, QStringLiteral("Start der Elster-Funktionen"));
    text(s1.seite, s1.layout, QStringLiteral("Welche Funktion soll ausgeführt werden?"));
    RadioVorschau = new QRadioButton(QStringLiteral("Vorschau und ggf. Ausdruck"), s1.seite);
    RadioVorschau->setObjectName(QStringLiteral("RadioVorschau"));
    s1.layout->addWidget(RadioVorschau);
    text(s1.seite, s1.layout, QStringLiteral("Die Daten werden geprüft und eine Vorschau wird angezeigt."))
        ->setIndent(20);
    RadioVersenden = new QRadioButton(QStringLiteral("Versenden der Daten"), s1.seite);
    RadioVersenden->setObjectName(QStringLiteral("RadioVersenden"));
    s1.layout->addWidget(RadioVersenden);
    // Kept as a member because the explanation is greyed out together with its radio button while
    // an update is pending.
    LabelVersendenText = text(s1.seite, s1.layout,
        art_ == 0 ? QStringLiteral("Die Daten werden geprüft, die Steuerklärung an die\nFinanzverwaltung geschickt "
                                   "und ausgedruckt.")
                  : QStringLiteral("Die Daten werden geprüft, die Voranmeldung an die\nFinanzverwaltung geschickt "
                                   "und ausgedruckt."),
        "LabelVersendenText");
    LabelVersendenText->setIndent(20);
    s1.layout->addStretch();

    // page 2 is never shown
    neueSeite(this, SeiteAuswahlUebertragungsArt, "TabSheetAuswahlUebertragungsArt");

    // page 3: the internet connection
    auto s3 = neueSeite(this, SeiteVorbereitungInternetVerbindung, "TabSheetVorbereitungInternetVerbindung");
    LabelTitel[3] = titel(s3.seite, s3.layout, QStringLiteral("Vorbereiten der Internet-Verbindung"));
    text(s3.seite, s3.layout,
        QStringLiteral("Sie können die Internetverbindung durch das Programm auf- und wieder \nabbauen lassen."));
    CheckBoxAutomatisch = new QCheckBox(QStringLiteral("Verbindung automatisch aufbauen"), s3.seite);
    CheckBoxAutomatisch->setObjectName(QStringLiteral("CheckBoxAutomatisch"));
    s3.layout->addWidget(CheckBoxAutomatisch);
    LabelBestaetigung = text(s3.seite, s3.layout,
        QStringLiteral("Bestätigen Sie <Weiter> und das Programm baut die\nInternetverbindung auf."),
        "LabelBestaetigung");
    // Plain text for the same reason as on the first page: the angle brackets must stay visible.
    LabelBestaetigung->setTextFormat(Qt::PlainText);
    ButtonKonfigurieren = new QPushButton(QStringLiteral("Internet-Verbindung konfigurieren"), s3.seite);
    ButtonKonfigurieren->setObjectName(QStringLiteral("ButtonKonfigurieren"));
    s3.layout->addWidget(ButtonKonfigurieren, 0, Qt::AlignLeft);
    s3.layout->addStretch();
    // The member remembers the choice so that seiteGewechselt() can restore the box when the page
    // is entered again.
    connect(CheckBoxAutomatisch, &QCheckBox::toggled, this, [this](bool an) {
        automatischVerbinden_ = an;
        LabelBestaetigung->setVisible(an);
    });
    connect(ButtonKonfigurieren, &QPushButton::clicked, this, [this] { InternetKonfigurierenExecute(); });

    // page 4: the steps of the run
    auto s4 = neueSeite(this, SeiteStatusAktuelleFunktion, "TabSheetStatusAktuelleFunktion");
    LabelTitel[4] = titel(s4.seite, s4.layout, QStringLiteral("Prüfen und Vorschau in Arbeit"));
    text(
        s4.seite, s4.layout, QStringLiteral("Dieser Vorgang kann je nach Umfang der Erklärung\nauch länger dauern..."));
    LabelStatusListe = text(s4.seite, s4.layout, QString(), "RzLabelStatusAktuelleFunktionListeVorgaenge");
    LabelStatusListe->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    s4.layout->addStretch();
    // A commit page cannot be returned to with the back button, so a finished run is not reopened
    // from the result page.
    s4.seite->setCommitPage(true);

    // page 5: the result
    auto s5 = neueSeite(this, SeiteErgebnisAktuelleFunktion, "TabSheetErgebnisAktuelleFunktion");
    LabelTitel[5] = titel(s5.seite, s5.layout, QStringLiteral("Elsterverarbeitung beendet"));
    LabelErgebnisStatus = text(s5.seite, s5.layout, QString(), "LabelErgebnisStatus");
    LabelErgebnisMeldung = text(s5.seite, s5.layout, QString(), "LabelErgebnisMeldung");
    s5.layout->addSpacing(8);
    text(s5.seite, s5.layout,
        QStringLiteral("Sie haben die Möglichkeit, eine Protokolldatei anzusehen und diese ggf.\nfür Ihre Unterlagen "
                       "auszudrucken."));
    ButtonProtokoll = new QPushButton(QStringLiteral("Protokoll"), s5.seite);
    ButtonProtokoll->setObjectName(QStringLiteral("ButtonProtokoll"));
    s5.layout->addWidget(ButtonProtokoll, 0, Qt::AlignLeft);
    s5.layout->addStretch();
    connect(ButtonProtokoll, &QPushButton::clicked, this, [this] { ProtokollAnzeigenExecute(); });

    // the program counts as current only when the check reports nothing pending
    const auto& d = ElsterAssistentDienste();
    int stand = 0;
    // An empty slot counts as current, while an exception gives -1. Since anything other than 0
    // means pending, a failed check blocks sending just as a found update does: 0 leaves it
    // enabled, 1 and -1 both disable it.
    try {
        stand = d.UpdateVerfuegbar ? d.UpdateVerfuegbar() : 0;
    } catch (...) {
        stand = -1;
    }
    updateAusstehend_ = stand != 0;
    funktion_ = 0;
    automatischVerbinden_ = true;
    CheckBoxAutomatisch->setChecked(true);
    RadioVorschau->setChecked(true);
    RadioVersenden->setEnabled(!updateAusstehend_);
    LabelVersendenText->setEnabled(!updateAusstehend_);
    // The version page appears only while an update is pending; otherwise the wizard starts
    // directly with the choice of function.
    setStartId(updateAusstehend_ ? SeitePruefungAktuelleVersion : SeiteAuswahlAktuelleFunktion);
    // Connected last, so that nothing in the setup above can trigger page work, above all not a
    // run.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) { seiteGewechselt(id); });
}

TFO_ELSTERSchnittstelle01::~TFO_ELSTERSchnittstelle01() = default;

// Replaces the wizard's default of going to the next higher id, which would show page 2. A preview
// goes 1, 4, 5 and sending goes 1, 3, 4, 5, with page 0 in front while an update is pending. The
// radio button is read live, so changing the choice changes the path at once. The result -1 marks
// the last page.
int TFO_ELSTERSchnittstelle01::nextId() const
{
    switch (currentId()) {
    case SeitePruefungAktuelleVersion:
        return SeiteAuswahlAktuelleFunktion;
    case SeiteAuswahlAktuelleFunktion:
        return RadioVersenden->isChecked() ? SeiteVorbereitungInternetVerbindung : SeiteStatusAktuelleFunktion;
    case SeiteVorbereitungInternetVerbindung:
        return SeiteStatusAktuelleFunktion;
    case SeiteStatusAktuelleFunktion:
        return SeiteErgebnisAktuelleFunktion;
    default:
        return -1;
    }
}

// Two ways lead here: the cancel button, marked by abbrechenGedrueckt_, closes at once; everything
// else asks first. Of the answers, 6 closes as accepted, 7 closes as rejected, and any other value
// leaves the wizard open.
void TFO_ELSTERSchnittstelle01::reject()
{
    if (abbrechenGedrueckt_) {
        // Cleared before closing, so that the mark holds for this one click and a later use of the
        // close box asks again.
        abbrechenGedrueckt_ = false;
        QWizard::reject();
        return;
    }
    // the close box (or Escape) asks first
    switch (MeldungDatensatzGeaendert(this)) {
    case 6:
        accept();
        break;
    case 7:
        QWizard::reject();
        break;
    default:
        break;
    }
}

// Runs after each page change, including the first page shown. Page work belongs here and not in
// nextId(), which Qt may call at any time just to find out which buttons to show.
void TFO_ELSTERSchnittstelle01::seiteGewechselt(int id)
{
    switch (id) {
    case SeiteAuswahlAktuelleFunktion:
        RadioVersenden->setEnabled(!updateAusstehend_);
        LabelVersendenText->setEnabled(!updateAusstehend_);
        // Disabling a radio button does not uncheck it, and nextId() goes by the check mark. The
        // choice is therefore moved back to preview, or the path to sending would stay open.
        if (updateAusstehend_ && RadioVersenden->isChecked())
            RadioVorschau->setChecked(true);
        break;
    case SeiteVorbereitungInternetVerbindung:
        // This page is reached only after choosing to send, so the function is already settled
        // here.
        funktion_ = 1;
        CheckBoxAutomatisch->setChecked(automatischVerbinden_);
        // Set explicitly because toggled() is not emitted when the box already has the wanted
        // state.
        LabelBestaetigung->setVisible(automatischVerbinden_);
        break;
    case SeiteStatusAktuelleFunktion:
        // One wizard makes at most one run; entering the page again must not process or send a
        // second time.
        if (!verarbeitet_) {
            funktion_ = RadioVersenden->isChecked() ? 1 : 0;
            verarbeiten();
            // Moves on within the same call: the page change signal comes back into this method
            // for the result page before next() returns.
            next();
        }
        break;
    case SeiteErgebnisAktuelleFunktion:
        ergebnisFuellen();
        break;
    default:
        break;
    }
}

// The label's own text serves as the list of steps. The first step stands alone, each further one
// goes on a new line: "A", then "A\nB".
void TFO_ELSTERSchnittstelle01::schritt(const QString& t)
{
    const QString liste = LabelStatusListe->text();
    LabelStatusListe->setText(liste.isEmpty() ? t : liste + QLatin1Char('\n') + t);
    // shown at once: the run keeps the event queue waiting
    if (QLayout* l = LabelStatusListe->parentWidget()->layout())
        l->activate();
    // The layout is activated first so that the label already has the height for the new line.
    // update() would only queue the painting, whereas repaint() does it now.
    LabelStatusListe->repaint();
}

// Tries the cheapest answer first: a connection that already exists, then the plain network check,
// and only then building one. `selbst` becomes true only if the connection was built here, which
// lets the caller tell it from one that was found; it is reset first so that every return leaves
// it defined.
bool TFO_ELSTERSchnittstelle01::verbindungOeffnen(TElsterVerarbeitungsProtokoll& p, bool& selbst)
{
    const auto& d = ElsterAssistentDienste();
    selbst = false;
    if (rufen(d.InternetVerbindung))
        return true;
    // without the partner's library the plain network check decides
    if (d.NetzVerbunden ? d.NetzVerbunden() : endpunktErreichbar())
        return true;
    // Enters the same number in both places of the log: as the last return error, and as a check
    // error line with record kind 0 ("Vorsatz"). verarbeiten() looks at both when it decides
    // whether the run had errors.
    const auto eigenerFehler = [&p](int nummer) {
        p.ElsterRueckgabeFehlerHinzufuegen(nummer, p.evpHoleEigeneRueckgabeFehlerMeldungZuFehlerNummer(nummer));
        p.ElsterPlausiFehlerHinzufuegen(p.evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(nummer, 0));
    };
    // An empty slot counts as "not configured". Without the library and without a network the
    // result is therefore error 6, and 5 is reported only when access is configured but building
    // the connection fails.
    if (!rufen(d.InternetZugangKonfiguriert)) {
        eigenerFehler(6);
        return false;
    }
    if (!rufen(d.InternetVerbindungAufbauen)) {
        eigenerFehler(5);
        return false;
    }
    selbst = true;
    return true;
}

// Does the whole run before it returns, and leaves its outcome in mitFehlern_ and in the log for
// the result page.
void TFO_ELSTERSchnittstelle01::verarbeiten()
{
    // Set before the work starts, so that the page cannot start a second run even while this one
    // is going on.
    verarbeitet_ = true;
    button(QWizard::BackButton)->setEnabled(false);
    button(QWizard::NextButton)->setEnabled(false);
    button(QWizard::CommitButton)->setEnabled(false);
    LabelTitel[4]->setText(QStringLiteral("Prüfen und Vorschau in Arbeit"));
    LabelStatusListe->clear();
    repaint();

    TElsterLauf lauf;
    // These callbacks lead the run back into the wizard: step texts go to schritt(), and the
    // request for a connection goes to verbindungOeffnen() together with the log that takes its
    // errors.
    lauf.Schritt = [this](const QString& t) { schritt(t); };
    lauf.VerbindungOeffnen
        = [this](TElsterVerarbeitungsProtokoll& p, bool& selbst) { return verbindungOeffnen(p, selbst); };
    // The slot is looked up when the run closes the connection, not when the callback is set up.
    // Its result is dropped, so a failed disconnect does not turn the run into an error.
    lauf.VerbindungSchliessen = [] { rufen(ElsterAssistentDienste().InternetVerbindungAbbauen); };
    // while the send waits, the run cannot be left
    button(QWizard::CancelButton)->setEnabled(false);
    bool ok = false;
    try {
        ok = ElsterVerarbeiten(*schnittstelle_, art_, zeile_, funktion_ == 1, bericht_, lauf);
    } catch (const std::exception& e) {
        // the run's error is reported in the step list and the log, never as success
        const QString grund = QString::fromUtf8(e.what());
        schritt(QStringLiteral("Fehler: ") + grund);
        TElsterVerarbeitungsProtokoll& p = schnittstelle_->Protokoll();
        // The entry also raises the error count, so the failure shows in the saved log and not
        // just in the step list.
        p.EigenenPlausiFehlerHinzufuegen(QStringLiteral("0"), grund);
        // Rendering also stores function, kind and completion time in the log.
        // ProtokollAnzeigenExecute() relies on them when it renders the report again.
        bericht_ = p.VerarbeitungsProtokollErzeugen(funktion_, art_, ElsterUmgebung().Jetzt());
        ok = false;
    }
    button(QWizard::CancelButton)->setEnabled(true);
    const TElsterVerarbeitungsProtokoll& p = schnittstelle_->Protokoll();
    // Any one of the three signs is enough. A run that returns true but left one entry in the log
    // still counts as faulty.
    mitFehlern_ = !ok || p.evpErmittleAnzahlFehler() > 0 || !p.LetzterRueckgabeFehler().isEmpty();
    if (!mitFehlern_)
        schritt(QStringLiteral("Elsterverarbeitung beendet"));
}

// Relies on mitFehlern_ from verarbeiten(), so the run must come first. The wording is the same
// for preview and sending.
void TFO_ELSTERSchnittstelle01::ergebnisFuellen()
{
    if (mitFehlern_) {
        LabelErgebnisStatus->setText(QStringLiteral("Elster-Vorschau sollte durchgeführt werden."));
        LabelErgebnisMeldung->setText(QStringLiteral("- Es sind Fehler aufgetreten."));
    } else {
        LabelErgebnisStatus->setText(QStringLiteral("Elster-Vorschau wurde durchgeführt."));
        LabelErgebnisMeldung->setText(QStringLiteral("- Es liegen keine Fehlermeldungen oder Hinweise vor."));
    }
    // Going back or cancelling makes no sense after the run, so the finish button is the regular
    // way out. The close box still passes through reject() and its question.
    button(QWizard::CancelButton)->setEnabled(false);
    button(QWizard::BackButton)->setEnabled(false);
    repaint();
}

// Only the result 2 closes the wizard; with any other, or an empty slot, it stays open and sending
// stays disabled, because updateAusstehend_ is not checked anew. done() bypasses reject() and so
// its question. The flag is set before closing because ElsterAssistentZeigen() reads it as soon as
// the modal call returns.
void TFO_ELSTERSchnittstelle01::SoftwareAktualisierenExecute()
{
    const auto& d = ElsterAssistentDienste();
    const int ergebnis = d.OnlineUpdate ? d.OnlineUpdate(false) : 0;
    if (ergebnis == 2) {
        updateDurchgefuehrt_ = true;
        done(QDialog::Rejected);
    }
}

void TFO_ELSTERSchnittstelle01::InternetKonfigurierenExecute()
{
    // Disabling the page also locks the button that led here, so the configuration cannot be
    // opened twice.
    const QList<QWidget*> sperren { button(QWizard::NextButton), button(QWizard::BackButton),
        button(QWizard::CancelButton), page(SeiteVorbereitungInternetVerbindung) };
    QList<bool> vorher;
    for (QWidget* w : sperren) {
        vorher << w->isEnabled();
        w->setEnabled(false);
    }
    rufen(ElsterAssistentDienste().InternetZugangKonfigurieren);
    // Each widget gets back its own earlier state, matched by index, instead of simply being
    // enabled; one that was disabled before stays disabled.
    for (qsizetype i = 0; i < sperren.size(); ++i)
        sperren[i]->setEnabled(vorher[i]);
}

// The quoted H is a literal, so 14:07 becomes "14H07" and the name needs no colon, which Windows
// does not allow in file names. The name is exact to the minute only: a second save of the same
// kind within that minute replaces the first.
QString TFO_ELSTERSchnittstelle01::ProtokollDateiName(int art, const QDateTime& zeit)
{
    return (art == 0 ? QStringLiteral("Übertragung_UStErklärung_") : QStringLiteral("Übertragung_UStVoranmeldung_"))
        + zeit.toString(QStringLiteral("yyyyMMdd_HH'H'mm")) + QStringLiteral(".txt");
}

// Renders the report afresh from the log instead of using bericht_. The path is returned once the
// file is saved, whatever the opener reports.
QString TFO_ELSTERSchnittstelle01::ProtokollAnzeigenExecute()
{
    const auto& d = ElsterAssistentDienste();
    const QString basis
        = d.DatenOrdner.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : d.DatenOrdner;
    const QString ordner = basis + QStringLiteral("/ElsterLog");
    const QString datei = ordner + QLatin1Char('/') + ProtokollDateiName(art_, ElsterUmgebung().Jetzt());
    QString text = schnittstelle_->Protokoll().evpErstelleVerarbeitungsProtokoll();
    // Line ends are reduced to "\n" first, so that joining with "\r\n" below cannot yield
    // "\r\r\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList zeilen = text.split(QLatin1Char('\n'));
    // A closing line break leaves an empty last element: "a\nb\n" splits into "a", "b" and "". It
    // is dropped because writing adds one line end itself, so the file ends with exactly one.
    if (!zeilen.isEmpty() && zeilen.last().isEmpty())
        zeilen.removeLast();
    QFile f(datei);
    // The order matters: folder, then file, then content, and the first failure skips the rest.
    // The file is opened without text mode, so the line ends are written as they stand on every
    // platform.
    if (!QDir().mkpath(ordner) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write((zeilen.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()) < 0) {
        MeldungAnzeigen(QStringLiteral("Das Protokoll konnte nicht gespeichert werden: %1").arg(f.errorString()));
        return {};
    }
    // Closed before it is opened elsewhere, so that buffered text is on disk when the other
    // program reads it.
    f.close();
    if (d.ProtokollOeffnen)
        d.ProtokollOeffnen(datei);
    else
        desktop::openFile(datei);
    return datei;
}

// A value of blanks only counts as missing. The format of the number is not checked here.
bool FinanzamtUndSteuernummerDa(const TElsterFirma& firma)
{
    return !firma.TAXOFFICE.trimmed().isEmpty() && !firma.TAXNUMBER.trimmed().isEmpty();
}

namespace {

// Any kind other than 0 and 1 gets the hint, not just 2. ElsterExport() and
// ElsterAssistentZeigen() both ask, since either can be called directly; the hint still appears
// only once because the first refusal returns.
bool artUnterstuetzt(int art)
{
    if (art == 0 || art == 1)
        return true;
    HinweisAnzeigen(QStringLiteral(
        "Die Einnahmen-Überschuss-Rechnung kann nicht elektronisch an die Finanzverwaltung übermittelt werden."));
    return false;
}

} // namespace

int ElsterAssistentZeigen(const TElsterFirma& firma, const TElsterZeile& zeile, int art)
{
    if (!artUnterstuetzt(art))
        return 0;
    TFO_ELSTERSchnittstelle01 fenster(firma, zeile, art, QApplication::activeWindow());
    ui::execModal(fenster);
    if (!fenster.UpdateDurchgefuehrt())
        return 0;
    // Called only after the modal loop has ended. The result is 2 even when the slot is empty, so
    // the caller learns of the needed restart either way.
    if (const auto& beenden = ElsterAssistentDienste().ProgrammBeenden)
        beenden();
    return 2;
}

// The checks go from cheap to costly: kind, firm data, then the row, so nothing is read for an
// unsupported kind. Firm and row are read in the caller's transaction, which is neither committed
// nor rolled back here.
int ElsterExport(fb::Transaction& transaktion, int id, int art)
{
    if (!artUnterstuetzt(art))
        return 0;
    try {
        const TElsterFirma firma = ElsterFirmaAus(FirmenDatenLesen(transaktion));
        if (!FinanzamtUndSteuernummerDa(firma)) {
            HinweisAnzeigen(
                QStringLiteral("Sie müssen erst die Steuernummer sowie das Finanzamt in \"Meine Firma\" definieren!"));
            return 0;
        }
        TElsterZeile zeile;
        {
            // The guard declared next restores the cursor when the block is left, even by an
            // exception. The block ends before the wizard opens, so the wait cursor covers only
            // the reading.
            ui::ScreenCursor::set(ui::ScreenCursor::Wait);
            struct Zurueck
            {
                ~Zurueck() { ui::ScreenCursor::set(ui::ScreenCursor::Default); }
            } zurueck;
            fb::Query q(DataModuleMain->IB_ConnectionMain, &transaktion);
            // The table name comes from one of two fixed literals because a table cannot be a
            // query parameter; the id is passed as one.
            q.setSql(QStringLiteral("select *\nfrom %1\nwhere (ID = :ID);")
                         .arg(art == 1 ? QStringLiteral("MOV_TAX_USTVA") : QStringLiteral("MOV_TAX_USTEKL")));
            q.paramByName(QStringLiteral("ID")).setInteger(id);
            q.open();
            if (!q.eof())
                zeile = ElsterZeileLesen(q);
            q.close();
        }
        return ElsterAssistentZeigen(firma, zeile, art);
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromUtf8(e.what()));
        // Differs from 0 and 2, so the caller can tell an error from a normal end. Standard
        // exceptions thrown while the wizard is built or shown end here as well.
        return 255;
    }
}

} // namespace elster
