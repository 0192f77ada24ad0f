/*
 * Lets the user edit the workplace and program settings on three tab pages and stores them in the
 * settings file, a font list file and the program's global values. EinstellungenBearbeiten fills
 * the user list, calls LoadINIValues and runs the dialog; FormCloseQuery lets it close after OK
 * only when PruefeEingaben and speichernUndMelden both succeed. Signal handlers between these
 * steps share a few members: fragen_ switches the login question on and off,
 * gespeicherterBenutzer_, gespeicherteDatenbank_ and passwortGespeichert_ hold the login found at
 * loading, and gewaehlteSchriften_ is the font choice that gets written. Choosing another default
 * database opens a second connection, which then also serves the password check.
 */
#include "velmaro/settings/uFormEinstellungen.h"

#include "platform/fb/Error.h"
#include "platform/fb/ServerFacts.h"
#include "platform/fb/Statement.h"
#include "platform/report/output/Print.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/SecretStore.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uArbeitsplatzEinstellungen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextStream>
#include <QVBoxLayout>

#include <optional>

namespace {

// Section names of the settings file. Loading and saving both go through these constants, so a
// changed spelling would cut off values already stored.
const QString kLogin = QStringLiteral("Login Settings");
const QString kAutologin = QStringLiteral("Autologin");
const QString kFehlerTitel = QStringLiteral("Fehlerhafte Eingaben...");

// Holds a font list set from outside. Without a value, LoadINIValues asks Qt for the installed
// families instead. The static sits inside the function, so it is created on first use and does
// not depend on the order of static initialisation.
std::optional<QStringList>& schriftartenVorgabe()
{
    static std::optional<QStringList> namen;
    return namen;
}

QString ini()
{
    return TPfade::EinstellungsDatei();
}

QString lies(const QString& abschnitt, const QString& key)
{
    return ReadINI(ini(), abschnitt, key);
}

// Reads a switch of the system section without regard to case, so "True", "true" and "TRUE" all
// count as on. Any other text, an empty one included, counts as off.
bool istTrue(const QString& key)
{
    return lies(kSystemKonfiguration, key).toUpper() == QLatin1String("TRUE");
}

// Accepts what toInt can read after trimming: " 300 " and "-1" pass, while "", "1,5" and numbers
// beyond the int range fail. There is no check for a sensible range here.
bool ganzzahl(const QLineEdit* e)
{
    bool ok = false;
    e->text().trimmed().toInt(&ok);
    return ok;
}

// Falls back to the Settings folder below the frontend path while the global path is still empty,
// so the font file has a place in either case.
QString settingsOrdner()
{
    const QString s = Global->Pfade->Settings;
    return s.isEmpty() ? TPfade::GetFrontendPath() + QStringLiteral("Settings/") : s;
}

QString pdfFontsDatei()
{
    return QDir(settingsOrdner()).filePath(QStringLiteral("PDFFonts.txt"));
}

// the names of the scanner colour modes and of the PDF colour depths, in list order
const char* const kFarbmodi[]
    = { "Schwarz/Weiß", "16 Graustufen", "256 Graustufen", "16 Farben", "256 Farben", "True Color" };
// The number is the depth in bits and becomes the item data of the combo boxes. Loading and saving
// go by this number and not by the position, so entries may be reordered without changing stored
// values.
const std::pair<int, const char*> kFarbtiefen[] = { { 1, "Schwarz / Weiß" }, { 4, "4 Bit (16 Farben)" },
    { 8, "8 Bit (256 Farben)" }, { 16, "16 Bit (65.536 Farben)" }, { 24, "24 Bit (16,7 Mio. Farben)" } };

// A plain line edit without a validator: wrong text can be typed and is caught by PruefeEingaben
// when the dialog is confirmed.
QLineEdit* zahlFeld(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaximumWidth(60);
    return e;
}

} // namespace

// Builds the widgets but loads no values; that is left to LoadINIValues. The three tab pages must
// exist before the seite...Aufbauen methods run, because each of them puts its layout on its own
// page.
TFormEinstellungen::TFormEinstellungen(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormEinstellungen"));
    setWindowTitle(QStringLiteral("Einstellungen allgemein"));
    setEnterAsTab(true);
    // what the user changed decides whether closing without OK asks
    ui::ChangeWatch::of(*this);
    // The cancel action carries mrAbort. FormCloseQuery tests for mrOk alone, so this button takes
    // the same path there as any other way of closing.
    const auto [ok, abbrechen] = addOkCancel(QStringLiteral("ActionOK"), QStringLiteral("&OK"),
        QStringLiteral("ActionAbbrechen"), QStringLiteral("&Abbrechen"), mrAbort);

    QWidget* client = clientArea();
    auto* layout = new QVBoxLayout(client);
    Seiten = new QTabWidget(client);
    Seiten->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(Seiten);
    TabGrund1 = new QWidget(Seiten);
    TabGrund2 = new QWidget(Seiten);
    TabGrund3 = new QWidget(Seiten);
    Seiten->addTab(TabGrund1, QStringLiteral("Grundeinstellungen 1"));
    Seiten->addTab(TabGrund2, QStringLiteral("Grundeinstellungen 2"));
    Seiten->addTab(TabGrund3, QStringLiteral("Grundeinstellungen 3"));
    seite1Aufbauen();
    seite2Aufbauen();
    seite3Aufbauen();

    addFooterButton(abbrechen, QStringLiteral("BitBtnAbbrechen"));
    addFooterButton(ok, QStringLiteral("BitBtnOK"), true);
}

// A destructor must not let an exception out, since that would end the program through
// std::terminate. For this reason a failing disconnect is swallowed.
TFormEinstellungen::~TFormEinstellungen()
{
    try {
        if (IB_ConnectionBenutzer.connected())
            IB_ConnectionBenutzer.disconnect();
    } catch (...) {
        // the server ends the attachment with the process
    }
}

// An empty list removes the preset and brings back the installed fonts. The new list takes effect
// with the next LoadINIValues; a dialog that is already filled keeps its entries.
void TFormEinstellungen::SchriftartenSetzen(const QStringList& namen)
{
    schriftartenVorgabe() = namen.isEmpty() ? std::nullopt : std::optional<QStringList>(namen);
}

// --- building -----------------------------------------------------------------------------------

void TFormEinstellungen::seite1Aufbauen()
{
    // The database, user and password fields built here are switched as a group by
    // anmeldungUmschalten, depending on the two radio buttons.
    auto* v = new QVBoxLayout(TabGrund1);

    auto* anmeldung = new QGroupBox(QStringLiteral(" Anmeldung erforderlich "), TabGrund1);
    anmeldung->setObjectName(QStringLiteral("GroupBoxAnmeldung"));
    auto* a = new QGridLayout(anmeldung);
    RadioButtonAnmeldungJa = new QRadioButton(QStringLiteral("Ja"), anmeldung);
    RadioButtonAnmeldungJa->setObjectName(QStringLiteral("RadioButtonAnmeldungJa"));
    RadioButtonAnmeldungNein = new QRadioButton(QStringLiteral("Nein"), anmeldung);
    RadioButtonAnmeldungNein->setObjectName(QStringLiteral("RadioButtonAnmeldungNein"));
    RadioButtonAnmeldungJa->setToolTip(
        QStringLiteral("Beim Programmstart werden Benutzername und Kennwort abgefragt."));
    RadioButtonAnmeldungNein->setToolTip(
        QStringLiteral("Das Programm meldet den Standard-Benutzer an der Standard-Datenbank automatisch an."));
    LabelStdDatenbank = new QLabel(QStringLiteral("Standard-Datenbank:"), anmeldung);
    ComboBoxStdDatenbank = new QComboBox(anmeldung);
    ComboBoxStdDatenbank->setObjectName(QStringLiteral("ComboBoxStdDatenbank"));
    LabelBenutzer = new QLabel(QStringLiteral("Standard-Benutzer:"), anmeldung);
    wwDBLookupComboBenutzer = new QComboBox(anmeldung);
    wwDBLookupComboBenutzer->setObjectName(QStringLiteral("wwDBLookupComboBenutzer"));
    // The user name can be typed as well as picked, because the list may be empty when no database
    // is connected. NoInsert keeps typed names from being added to the list.
    wwDBLookupComboBenutzer->setEditable(true);
    wwDBLookupComboBenutzer->setInsertPolicy(QComboBox::NoInsert);
    LabelPasswort = new QLabel(QStringLiteral("Passwort:"), anmeldung);
    EditPasswort = new QLineEdit(anmeldung);
    EditPasswort->setObjectName(QStringLiteral("EditPasswort"));
    EditPasswort->setEchoMode(QLineEdit::Password);
    EditPasswort->setToolTip(QStringLiteral(
        "Das Passwort des Standard-Benutzers. Ein gespeichertes Passwort wird nicht angezeigt; bleibt das Feld "
        "leer, gilt es weiter."));
    LabelPasswortGespeichert = new QLabel(QStringLiteral("(gespeichert)"), anmeldung);
    LabelPasswortGespeichert->setObjectName(QStringLiteral("LabelPasswortGespeichert"));
    a->addWidget(RadioButtonAnmeldungJa, 0, 0);
    a->addWidget(RadioButtonAnmeldungNein, 1, 0);
    a->addWidget(LabelStdDatenbank, 0, 1);
    a->addWidget(ComboBoxStdDatenbank, 0, 2, 1, 2);
    a->addWidget(LabelBenutzer, 1, 1);
    a->addWidget(wwDBLookupComboBenutzer, 1, 2, 1, 2);
    a->addWidget(LabelPasswort, 2, 1);
    a->addWidget(EditPasswort, 2, 2);
    a->addWidget(LabelPasswortGespeichert, 2, 3);
    a->setColumnStretch(2, 1);
    v->addWidget(anmeldung);
    // A switch makes both radio buttons emit toggled, one with false and one with true. Reacting
    // to true alone gives one call per switch. The signal also comes from setChecked in code, so
    // the handler cannot tell the user's click from the program's; fragen_ serves for that.
    connect(RadioButtonAnmeldungJa, &QRadioButton::toggled, this, [this](bool an) {
        if (an)
            anmeldungUmschalten(true, true);
    });
    connect(RadioButtonAnmeldungNein, &QRadioButton::toggled, this, [this](bool an) {
        if (an)
            anmeldungUmschalten(false, true);
    });
    // The signal activated comes from a choice by the user and not from setCurrentIndex, so
    // filling the list in datenbankenZeigen opens no connection.
    connect(ComboBoxStdDatenbank, &QComboBox::activated, this,
        [this] { BenutzerBeiDatenbankwechselHolen(wwDBLookupComboBenutzer->currentText(), EditPasswort->text()); });
    connect(wwDBLookupComboBenutzer, &QComboBox::activated, this, [this] { benutzerVerlassen(); });
    // Focus events are watched on the combo box and on its inner line edit, since either may
    // receive them. The flag imBenutzerfeld_ in eventFilter makes one entry and one exit out of
    // them.
    wwDBLookupComboBenutzer->installEventFilter(this);
    if (wwDBLookupComboBenutzer->lineEdit())
        wwDBLookupComboBenutzer->lineEdit()->installEventFilter(this);

    auto* pfade = new QGroupBox(QStringLiteral(" Pfade "), TabGrund1);
    pfade->setObjectName(QStringLiteral("GroupBoxPfade"));
    auto* p = new QGridLayout(pfade);
    // Builds one row with label, field and browse button. The field and the button come in as
    // references to pointers, so the call also sets the members that the rest of the class uses.
    const auto pfadZeile = [&](int zeile, const QString& text, const char* feld, const char* knopf, QLineEdit*& e,
                               QPushButton*& b, const QString& titel) {
        e = new QLineEdit(pfade);
        e->setObjectName(QLatin1String(feld));
        b = new QPushButton(QStringLiteral("..."), pfade);
        b->setObjectName(QLatin1String(knopf));
        b->setMaximumWidth(30);
        p->addWidget(new QLabel(text, pfade), zeile, 0);
        p->addWidget(e, zeile, 1);
        p->addWidget(b, zeile, 2);
        // The click handler needs its own copy of the pointer: e is a reference parameter of this
        // lambda and is gone when the button is pressed later.
        QLineEdit* f = e;
        connect(b, &QPushButton::clicked, this, [this, f, titel] { ordnerWaehlen(f, titel); });
    };
    const QString netz = QStringLiteral("\n\rAchten Sie auf identische Einstellungen im Netzwerkbetrieb.");
    pfadZeile(0, QStringLiteral("Pfad für Zeichnungen:"), "EditPfadZ", "ButtonPfadZ", EditPfadZ, ButtonPfadZ,
        QStringLiteral("Wählen Sie den Ordner, in dem Zeichnungen abgelegt werden sollen.") + netz);
    pfadZeile(1, QStringLiteral("Pfad für Druckvorlagen:"), "EditPfadV", "ButtonPfadV", EditPfadV, ButtonPfadV,
        QStringLiteral("Wählen Sie den Ordner, in dem sich die Druckvorlagen befinden.") + netz);
    pfadZeile(2, QStringLiteral("Pfad für Dokumente:"), "EditPfadDokumente", "ButtonPfadDokumente", EditPfadDokumente,
        ButtonPfadDokumente, QStringLiteral("Wählen Sie den Ordner, in dem Dokumente abgelegt werden sollen.") + netz);
    CheckBoxRechnungsarchiv = new QCheckBox(QStringLiteral("Rechnungsarchiv"), pfade);
    CheckBoxRechnungsarchiv->setObjectName(QStringLiteral("CheckBoxRechnungsarchiv"));
    CheckBoxRechnungsarchiv->setToolTip(
        QStringLiteral("Von jeder ausgestellten Rechnung wird eine PDF-Kopie im Rechnungsarchiv abgelegt."));
    p->addWidget(CheckBoxRechnungsarchiv, 3, 0, 1, 3);
    pfadZeile(4, QStringLiteral("Pfad für Rechnungsarchiv:"), "EditPfadRechnungsarchiv", "ButtonPfadRechnungsarchiv",
        EditPfadRechnungsarchiv, ButtonPfadRechnungsarchiv,
        QStringLiteral("Wählen Sie den Ordner, in dem Rechnungen archiviert werden sollen.") + netz);
    // The signal toggled is emitted on a change alone. When the stored value equals the state the
    // box already has, nothing arrives here, so LoadINIValues and FormShow set the enabled state
    // themselves.
    connect(CheckBoxRechnungsarchiv, &QCheckBox::toggled, this, [this](bool an) {
        EditPfadRechnungsarchiv->setEnabled(an);
        ButtonPfadRechnungsarchiv->setEnabled(an);
    });
    v->addWidget(pfade);

    auto* system = new QGroupBox(QStringLiteral(" Systemumgebung "), TabGrund1);
    system->setObjectName(QStringLiteral("GroupBoxSystemumgebung"));
    auto* s = new QFormLayout(system);
    CheckBoxLeadingZero = new QCheckBox(QStringLiteral("Ja, immer 0 vorwählen"), system);
    CheckBoxLeadingZero->setObjectName(QStringLiteral("CheckBoxLeadingZero"));
    s->addRow(QStringLiteral("Amtsholung beim Wählen:"), CheckBoxLeadingZero);
    ComboBoxFaxPrinter = new QComboBox(system);
    ComboBoxFaxPrinter->setObjectName(QStringLiteral("ComboBoxFaxPrinter"));
    s->addRow(QStringLiteral("Fax-Drucker:"), ComboBoxFaxPrinter);
    v->addWidget(system);
    v->addStretch();
}

void TFormEinstellungen::seite2Aufbauen()
{
    auto* v = new QVBoxLayout(TabGrund2);

    auto* kopien = new QGroupBox(QStringLiteral(" Anzahl Kopien bei Ausdrucken "), TabGrund2);
    kopien->setObjectName(QStringLiteral("GroupBoxKopien"));
    auto* k = new QHBoxLayout(kopien);
    // Puts label and field into a panel of their own and returns it, so that FormShow can hide
    // both together. Where the panel is not needed later, the return value is dropped.
    const auto kopie = [&](const QString& text, const char* name, QLineEdit*& e) {
        auto* panel = new QWidget(kopien);
        auto* pl = new QVBoxLayout(panel);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->addWidget(new QLabel(text, panel));
        e = zahlFeld(panel, name);
        pl->addWidget(e);
        k->addWidget(panel);
        return panel;
    };
    kopie(QStringLiteral("Angebote"), "EditAngebote", EditAngebote);
    PanelAuftragsbestaetigungen
        = kopie(QStringLiteral("Auftragsbestätigungen"), "EditAuftragsbestaetigungen", EditAuftragsbestaetigungen);
    PanelLieferscheine = kopie(QStringLiteral("Lieferscheine"), "EditLieferscheine", EditLieferscheine);
    kopie(QStringLiteral("Rechnungen"), "EditRechnungen", EditRechnungen);
    kopie(QStringLiteral("Bestellungen"), "EditBestellungen", EditBestellungen);
    v->addWidget(kopien);

    auto* scanner = new QGroupBox(QStringLiteral(" Einstellungen Scanner "), TabGrund2);
    scanner->setObjectName(QStringLiteral("GroupBoxScanner"));
    auto* s = new QFormLayout(scanner);
    // Each Ja/Nein pair needs its own parent widget: radio buttons exclude each other among
    // siblings. Placed directly in the group box, the four buttons would form one group and a
    // choice in one row would clear the other.
    const auto jaNein
        = [&](const QString& text, const char* ja, const char* nein, QRadioButton*& rJa, QRadioButton*& rNein) {
              auto* zeile = new QWidget(scanner);
              auto* h = new QHBoxLayout(zeile);
              h->setContentsMargins(0, 0, 0, 0);
              rJa = new QRadioButton(QStringLiteral("Ja"), zeile);
              rJa->setObjectName(QLatin1String(ja));
              rNein = new QRadioButton(QStringLiteral("Nein"), zeile);
              rNein->setObjectName(QLatin1String(nein));
              h->addWidget(rJa);
              h->addWidget(rNein);
              h->addStretch();
              s->addRow(text, zeile);
          };
    jaNein(QStringLiteral("Scanner-Dialog anzeigen:"), "RadioButtonScannerJa", "RadioButtonScannerNein",
        RadioButtonScannerJa, RadioButtonScannerNein);
    jaNein(QStringLiteral("Bild nach dem Scannen invertieren:"), "RadioButtonInvertierenJa",
        "RadioButtonInvertierenNein", RadioButtonInvertierenJa, RadioButtonInvertierenNein);
    auto* aufloesung = new QWidget(scanner);
    auto* ah = new QHBoxLayout(aufloesung);
    ah->setContentsMargins(0, 0, 0, 0);
    EditScannerDPI_X = zahlFeld(aufloesung, "EditScannerDPI_X");
    EditScannerDPI_Y = zahlFeld(aufloesung, "EditScannerDPI_Y");
    ah->addWidget(EditScannerDPI_X);
    ah->addWidget(new QLabel(QStringLiteral("x"), aufloesung));
    ah->addWidget(EditScannerDPI_Y);
    ah->addWidget(new QLabel(QStringLiteral("dpi"), aufloesung));
    ah->addStretch();
    s->addRow(QStringLiteral("Standard-Auflösung:"), aufloesung);
    wwDBComboBoxScannerFarbe = new QComboBox(scanner);
    wwDBComboBoxScannerFarbe->setObjectName(QStringLiteral("wwDBComboBoxScannerFarbe"));
    // The position in this list is the value exchanged with the scanner settings (GetBildTypIndex
    // and SetBildTypIndex). Reordering kFarbmodi would give stored indexes another meaning.
    for (const char* m : kFarbmodi)
        wwDBComboBoxScannerFarbe->addItem(QString::fromUtf8(m));
    s->addRow(QStringLiteral("Farbmodus:"), wwDBComboBoxScannerFarbe);
    v->addWidget(scanner);

    auto* erinnerung = new QGroupBox(QStringLiteral(" Erinnerungsfunktion "), TabGrund2);
    erinnerung->setObjectName(QStringLiteral("GroupBoxErinnerung"));
    auto* e = new QVBoxLayout(erinnerung);
    CheckBoxReminder = new QCheckBox(QStringLiteral("Erinnerungsfunktion aktiv"), erinnerung);
    CheckBoxReminder->setObjectName(QStringLiteral("CheckBoxReminder"));
    e->addWidget(CheckBoxReminder);
    v->addWidget(erinnerung);
    v->addStretch();
}

void TFormEinstellungen::seite3Aufbauen()
{
    auto* v = new QVBoxLayout(TabGrund3);
    auto* pdf = new QGroupBox(QStringLiteral("PDF Erstellung"), TabGrund3);
    auto* pv = new QVBoxLayout(pdf);
    PDFSeiten = new QTabWidget(pdf);
    PDFSeiten->setObjectName(QStringLiteral("PageControlPDF"));
    pv->addWidget(PDFSeiten);

    auto* schriften = new QWidget(PDFSeiten);
    auto* sv = new QVBoxLayout(schriften);
    sv->addWidget(new QLabel(QStringLiteral("In PDF-Dateien einzubettende Schriftarten:"), schriften));
    RzCheckListPDFFonts = new QListWidget(schriften);
    RzCheckListPDFFonts->setObjectName(QStringLiteral("RzCheckListPDFFonts"));
    sv->addWidget(RzCheckListPDFFonts);
    PDFSeiten->addTab(schriften, QStringLiteral("Schriftarten"));
    // Keeps gewaehlteSchriften_ in step with the check marks. The list is changed by name and not
    // rebuilt from the widget, so chosen fonts that are not installed on this machine stay in it
    // and are written back. The signal also fires when the program changes an item, which
    // LoadINIValues has to allow for.
    connect(RzCheckListPDFFonts, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const QString name = item->text();
        if (item->checkState() == Qt::Checked) {
            if (!gewaehlteSchriften_.contains(name))
                gewaehlteSchriften_.append(name);
        } else {
            gewaehlteSchriften_.removeAll(name);
        }
    });

    auto* aufloesung = new QWidget(PDFSeiten);
    auto* g = new QGridLayout(aufloesung);
    g->addWidget(new QLabel(QStringLiteral("Auflösung (dpi)"), aufloesung), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Farbtiefe"), aufloesung), 0, 2);
    // The order Export, Mail, Archiv fixes the meaning of index 0, 1 and 2 in PDF_DPI and
    // PDF_Format. LoadINIValues and Speichern use the same indexes, so a change of order has to be
    // made in all three places.
    const char* const zwecke[] = { "Export", "Mail", "Archiv" };
    const char* const texte[] = { "PDF-Export:", "PDF per E-Mail:", "Rechnungsarchiv:" };
    for (int i = 0; i < 3; ++i) {
        // Grid row 0 holds the headings, so entry i goes to row i + 1: Export to 1, Mail to 2,
        // Archiv to 3. Row 4 below them takes the stretch.
        g->addWidget(new QLabel(QString::fromUtf8(texte[i]), aufloesung), i + 1, 0);
        auto* dpi = new QSpinBox(aufloesung);
        dpi->setObjectName(QStringLiteral("cxSpinEditPDF_DPI_") + QLatin1String(zwecke[i]));
        // The spin box limits whatever it is given: a stored 72 shows as 96, and 96 is then what
        // gets saved.
        dpi->setRange(96, 600);
        PDF_DPI[size_t(i)] = dpi;
        g->addWidget(dpi, i + 1, 1);
        auto* format = new QComboBox(aufloesung);
        format->setObjectName(QStringLiteral("cxImageComboBoxPDF_Format_") + QLatin1String(zwecke[i]));
        for (const auto& [bits, text] : kFarbtiefen)
            format->addItem(QString::fromUtf8(text), bits);
        PDF_Format[size_t(i)] = format;
        g->addWidget(format, i + 1, 2);
    }
    g->setRowStretch(4, 1);
    PDFSeiten->addTab(aufloesung, QStringLiteral("Auflösung und Farbtiefe"));
    v->addWidget(pdf);
}

// --- loading ------------------------------------------------------------------------------------

void TFormEinstellungen::benutzerZeigen(fb::Connection& c)
{
    // Clearing an editable combo box also clears its text. The current name is therefore kept
    // aside and put back at the end, even when the new list does not contain it.
    const QString text = wwDBLookupComboBenutzer->currentText();
    wwDBLookupComboBenutzer->clear();
    fb::Cursor q(c);
    // Besides the positive IDs the query takes in the employee with ID -102.
    // BenutzerBeiDatenbankwechselHolen proposes that login when the current user does not fit the
    // newly chosen database.
    q.setSql(QStringLiteral("select ID, LOGIN from BAS_EMPLOYEES where (ID > 0) or (ID = -102) order by LOGIN"));
    const fb::CloseAtEnd s(q);
    for (q.open(); !q.eof(); q.next())
        wwDBLookupComboBenutzer->addItem(
            q.fieldByName(QStringLiteral("LOGIN")).asString(), q.fieldByName(QStringLiteral("ID")).asInteger());
    // Adding the first item to an empty combo box selects it. The index -1 undoes this and empties
    // the text, so setEditText has to come after it.
    wwDBLookupComboBenutzer->setCurrentIndex(-1);
    wwDBLookupComboBenutzer->setEditText(text);
}

// Fills the list from the main connection. Without a data module or a connection the list stays
// empty and no message appears; a user name can still be typed.
void TFormEinstellungen::BenutzerListeOeffnen()
{
    if (DataModuleMain && DataModuleMain->IB_ConnectionMain.connected())
        benutzerZeigen(DataModuleMain->IB_ConnectionMain);
}

// Fills the fields from the settings file, the scanner settings, the font file and the application
// parameters. It also records the stored login for gespeichertesPasswortGilt. The fax printer is
// left to FormShow.
void TFormEinstellungen::LoadINIValues()
{
    // login
    const bool ja = lies(kLogin, QStringLiteral("ShowLogin")) == QLatin1String("true");
    (ja ? RadioButtonAnmeldungJa : RadioButtonAnmeldungNein)->setChecked(true);
    // Called directly because setChecked emits nothing when the button is already checked. The
    // second argument false marks the call as the program's own, so no question is asked.
    anmeldungUmschalten(ja, false);
    // DB holds the number of the default database. With "3" the name comes from the section
    // "Database 3"; an empty value means "Database 0".
    QString nummer = lies(kAutologin, QStringLiteral("DB"));
    if (nummer.isEmpty())
        nummer = QStringLiteral("0");
    gespeicherteDatenbank_ = lies(QStringLiteral("Database ") + nummer, QStringLiteral("DBName"));
    datenbankenZeigen(gespeicherteDatenbank_);
    // The user and the database name are remembered as loaded. Later comparisons with the fields
    // tell whether the stored password still belongs to what is chosen.
    gespeicherterBenutzer_ = lies(kAutologin, QStringLiteral("Username"));
    wwDBLookupComboBenutzer->setEditText(gespeicherterBenutzer_);
    // the stored password is never shown
    passwortGespeichert_ = !lies(kAutologin, QStringLiteral("Userpassword")).isEmpty();
    // The label "(gespeichert)" is the only sign that a password exists. An empty field therefore
    // has two meanings, which gespeichertesPasswortGilt tells apart.
    EditPasswort->clear();
    LabelPasswortGespeichert->setVisible(passwortGespeichert_);

    // folders
    EditPfadZ->setText(lies(kSystemKonfiguration, QStringLiteral("PathImages")));
    EditPfadV->setText(lies(kSystemKonfiguration, QStringLiteral("PathReports")));
    EditPfadDokumente->setText(lies(kSystemKonfiguration, QStringLiteral("PathDocuments")));
    EditPfadRechnungsarchiv->setText(lies(kSystemKonfiguration, QStringLiteral("PathArchive")));

    // scanner
    TScannerStandardEinstellungen& scanner = *Global->ScannerStandardEinstellungen;
    EditScannerDPI_X->setText(QString::number(scanner.GetDPI_X()));
    EditScannerDPI_Y->setText(QString::number(scanner.GetDPI_Y()));
    wwDBComboBoxScannerFarbe->setCurrentIndex(scanner.GetBildTypIndex());
    (scanner.GetZeigeScanDialog() ? RadioButtonScannerJa : RadioButtonScannerNein)->setChecked(true);
    (scanner.GetBildInvertieren() ? RadioButtonInvertierenJa : RadioButtonInvertierenNein)->setChecked(true);

    // dialling and archive
    CheckBoxLeadingZero->setChecked(istTrue(QStringLiteral("TAPILeadingZero")));
    CheckBoxRechnungsarchiv->setChecked(istTrue(QStringLiteral("Archive")));
    // Set here explicitly, since setChecked above emits no signal when the state does not change.
    EditPfadRechnungsarchiv->setEnabled(CheckBoxRechnungsarchiv->isChecked());
    ButtonPfadRechnungsarchiv->setEnabled(CheckBoxRechnungsarchiv->isChecked());

    // copies
    const std::pair<const char*, QLineEdit*> kopien[] = { { "CopiesOffer", EditAngebote },
        { "CopiesOrder", EditAuftragsbestaetigungen }, { "CopiesDelivery", EditLieferscheine },
        { "CopiesInvoice", EditRechnungen }, { "CopiesPurchase", EditBestellungen } };
    // A count that is missing from the file shows as 1. Other text is shown as stored, even if it
    // is no number; PruefeEingaben rejects it on confirming.
    for (const auto& [key, feld] : kopien) {
        const QString v = lies(kSystemKonfiguration, QLatin1String(key));
        feld->setText(v.isEmpty() ? QStringLiteral("1") : v);
    }

    // opening already applies the stored reminder setting
    const bool erinnern = istTrue(QStringLiteral("Reminder"));
    CheckBoxReminder->setChecked(erinnern);
    // With a data module the reminders are switched through it; without one the global flag is set
    // directly. Speichern makes the same distinction.
    if (DataModuleMain)
        DataModuleMain->ErinnerungenSchalten(erinnern);
    else
        ErinnerungenAktiv = erinnern;

    // embedded PDF fonts
    gewaehlteSchriften_.clear();
    // A font file that cannot be opened simply means that no font is chosen. Blank lines and
    // repeated names are dropped, and the order of the file is kept.
    QFile fonts(pdfFontsDatei());
    if (fonts.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&fonts);
        while (!in.atEnd()) {
            const QString zeile = in.readLine().trimmed();
            if (!zeile.isEmpty() && !gewaehlteSchriften_.contains(zeile))
                gewaehlteSchriften_.append(zeile);
        }
    }
    // A list set through SchriftartenSetzen takes the place of the installed families.
    const QStringList installiert
        = schriftartenVorgabe() ? *schriftartenVorgabe() : QFontDatabase::families(QFontDatabase::Any);
    // The loop below must read from a copy. Setting the flags of an item already in the list emits
    // itemChanged while it is still unchecked, and the handler then removes its name from
    // gewaehlteSchriften_. Testing that member instead of the copy would leave every font
    // unchecked.
    const QStringList gewaehlt = gewaehlteSchriften_;
    RzCheckListPDFFonts->clear();
    for (const QString& name : installiert) {
        auto* item = new QListWidgetItem(name, RzCheckListPDFFonts);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(gewaehlt.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    // Puts back the list as read. With the file order Verdana, Arial and an installed list that
    // starts with Arial, the handler would have turned it into Arial, Verdana.
    gewaehlteSchriften_ = gewaehlt;
    if (RzCheckListPDFFonts->count() > 0)
        RzCheckListPDFFonts->setCurrentRow(0);

    // PDF resolutions and colour depths
    const TAnwendungsparameter& ap = *Global->Anwendungsparameter;
    // The entries stand in the order Export, Mail, Archiv, matching the index of the widgets built
    // in seite3Aufbauen.
    const int dpi[] = { ap.PDF_DPI_Export(), ap.PDF_DPI_Mail(), ap.PDF_DPI_Archiv() };
    const int bits[] = { ap.PDF_Format_Export(), ap.PDF_Format_Mail(), ap.PDF_Format_Archiv() };
    for (size_t i = 0; i < 3; ++i) {
        PDF_DPI[i]->setValue(dpi[i]);
        // The box is set by the number of bits, not by position: 24 finds the fifth entry, index
        // 4. A depth that is not in the list gives -1 and leaves the box without a choice.
        PDF_Format[i]->setCurrentIndex(PDF_Format[i]->findData(bits[i]));
    }
}

void TFormEinstellungen::datenbankenZeigen(const QString& gewaehlt)
{
    // the client databases of the settings file
    ComboBoxStdDatenbank->clear();
    for (int i = 0; i <= 9; ++i) {
        const QString name = lies(QStringLiteral("Database %1").arg(i), QStringLiteral("DBName"));
        if (!name.isEmpty())
            ComboBoxStdDatenbank->addItem(name, i);
    }
    // An unknown or empty name gives -1, which also undoes the selection of the first entry that
    // adding items brings about. The user then has to choose for himself.
    ComboBoxStdDatenbank->setCurrentIndex(ComboBoxStdDatenbank->findText(gewaehlt));
}

// Does the last preparations at the first showing. gezeigt_ makes later calls return at once, so a
// repeated showing does not reset the printer or the window size the user has chosen.
void TFormEinstellungen::FormShow()
{
    if (gezeigt_)
        return;
    gezeigt_ = true;
    resize(width(), std::max(height(), 360));
    // edition 3 prints no order confirmations or delivery notes of its own
    const bool auftraege = Global->Frontend->Edition != 3;
    // Only the panels are hidden. Both fields keep the loaded counts, and PruefeEingaben and
    // Speichern go on using them.
    PanelAuftragsbestaetigungen->setVisible(auftraege);
    PanelLieferscheine->setVisible(auftraege);
    EditPfadRechnungsarchiv->setEnabled(CheckBoxRechnungsarchiv->isChecked());
    ButtonPfadRechnungsarchiv->setEnabled(CheckBoxRechnungsarchiv->isChecked());

    // The argument is a copy of the current text, taken before the list is cleared, so the
    // selection survives the rebuild.
    datenbankenZeigen(ComboBoxStdDatenbank->currentText());

    // the printers for faxes
    ComboBoxFaxPrinter->clear();
    ComboBoxFaxPrinter->addItems(report::PrinterCatalog::names());
    const QString fax = lies(kSystemKonfiguration, QStringLiteral("Faxprinter"));
    // A stored fax printer that is not installed here is added to the list. Otherwise nothing
    // would be selected, and saving would replace the stored name with an empty one.
    if (!fax.isEmpty() && ComboBoxFaxPrinter->findText(fax) < 0)
        ComboBoxFaxPrinter->addItem(fax);
    // Without a stored printer this gives -1 and no selection. Left out, the first printer would
    // stay selected after addItems and would be saved as fax printer without having been chosen.
    ComboBoxFaxPrinter->setCurrentIndex(ComboBoxFaxPrinter->findText(fax));
    // Comes last: from here on a switch to "Ja" puts the question in anmeldungUmschalten.
    fragen_ = true;
}

// --- login choice and users ---------------------------------------------------------------------

void TFormEinstellungen::anmeldungUmschalten(bool ja, bool vomBenutzer)
{
    // The question appears only for the switch to "Ja", only when it comes through the radio
    // buttons, and only while fragen_ is on. The switch to "Nein" needs none, because the password
    // is checked on confirming.
    if (ja && vomBenutzer && fragen_) {
        // the question names no login and no password
        const ui::Button antwort = ui::showMessage({ ui::Icon::Question, QStringLiteral("Anmeldeoption ändern..."),
            QStringLiteral("Wenn Sie diese Option ändern, müssen Sie sich beim nächsten Programmstart\r\n"
                           "mit einem gültigen Benutzernamen und einem gültigen Kennwort am Programm "
                           "anmelden!\r\n\r\nWollen Sie diese Option wirklich ändern?"),
            ui::buttons(ui::Yes, ui::No), ui::NoButton, ui::NoButton, this });
        if (antwort != ui::Yes) {
            fragen_ = false;
            // The toggled signal of this button calls the method again with ja = false, and that
            // inner call enables the login fields. The outer call can therefore return without
            // reaching the loop below.
            RadioButtonAnmeldungNein->setChecked(true);
            fragen_ = true;
            RadioButtonAnmeldungNein->setFocus();
            return;
        }
    }
    // The fields are greyed out but keep their contents. Speichern still writes the default login
    // with "Ja" chosen, so it is there when the user switches back.
    for (QWidget* w : std::initializer_list<QWidget*> { LabelStdDatenbank, ComboBoxStdDatenbank, LabelBenutzer,
             wwDBLookupComboBenutzer, LabelPasswort, EditPasswort, LabelPasswortGespeichert })
        w->setEnabled(!ja);
}

// Turns the focus events of the user field into one entry and one exit. On entry the name is
// remembered for the comparison in benutzerVerlassen. Focus lost to a popup, such as the field's
// own drop-down list, does not count as leaving. The event is passed on in either case, so the
// widgets behave as usual.
bool TFormEinstellungen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == wwDBLookupComboBenutzer || watched == wwDBLookupComboBenutzer->lineEdit()) {
        if (event->type() == QEvent::FocusIn && !imBenutzerfeld_) {
            imBenutzerfeld_ = true;
            benutzerBeimBetreten_ = wwDBLookupComboBenutzer->currentText();
        } else if (event->type() == QEvent::FocusOut && imBenutzerfeld_
            && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            imBenutzerfeld_ = false;
            benutzerVerlassen();
        }
    }
    return ui::DialogBase::eventFilter(watched, event);
}

// Runs after a choice from the list and again on leaving the field. An empty name is replaced by
// the one found on entry. A different name clears the password, since it belonged to the former
// user.
void TFormEinstellungen::benutzerVerlassen()
{
    const QString jetzt = wwDBLookupComboBenutzer->currentText();
    if (jetzt.trimmed().isEmpty()) {
        wwDBLookupComboBenutzer->setEditText(benutzerBeimBetreten_);
        return;
    }
    if (jetzt != benutzerBeimBetreten_) {
        EditPasswort->clear();
        EditPasswort->setFocus();
    }
    // Makes the new name the basis for the next comparison. After a choice from the list changes
    // ADMIN to GAST, a later exit finds GAST unchanged and does not clear the password typed in
    // between.
    benutzerBeimBetreten_ = jetzt;
}

// Opens the database chosen in the box and replaces the user list with its users. The given user
// is kept if the given password fits there; otherwise the login of the employee with ID -102 is
// proposed with an empty password.
void TFormEinstellungen::BenutzerBeiDatenbankwechselHolen(const QString& benutzer, const QString& passwort)
{
    const ui::WaitCursor sanduhr;
    const QString name = ComboBoxStdDatenbank->currentText();
    int nummer = -1;
    // The box shows names, while the connection data stand in numbered sections. The loop looks
    // for the section with this name and ends at the first match.
    for (int i = 0; i <= 9 && nummer < 0; ++i)
        if (!name.isEmpty() && lies(QStringLiteral("Database %1").arg(i), QStringLiteral("DBName")) == name)
            nummer = i;
    // Without a matching section the present connection, the user list and the password stay as
    // they are.
    if (nummer < 0)
        return;
    const QString abschnitt = QStringLiteral("Database %1").arg(nummer);
    QString server = lies(abschnitt, QStringLiteral("ServerIP"));
    const QString pfad = lies(abschnitt, QStringLiteral("DatabasePath"));
    const QString typ = lies(abschnitt, QStringLiteral("ServerType"));

    try {
        // The old connection is closed before its settings are changed for the new database.
        if (IB_ConnectionBenutzer.connected())
            IB_ConnectionBenutzer.disconnect();
        // Stays off until the new connection is open. passwortPruefen selects its connection by
        // this flag.
        fremdeDatenbank_ = false;
        // A local database is opened by its path alone, so a server name left from an earlier
        // choice has to be cleared. Every other server type goes over TCP.
        if (typ.toUpper() == QLatin1String("LOCAL")) {
            IB_ConnectionBenutzer.setProtocol(fb::Protocol::Local);
            IB_ConnectionBenutzer.setServer(QString());
        } else {
            server = fb::WithServerPort(server);
            IB_ConnectionBenutzer.setProtocol(fb::Protocol::Tcp);
            IB_ConnectionBenutzer.setServer(server);
        }
        IB_ConnectionBenutzer.setDatabaseName(pfad);
        // the program's database user, as the main connection
        IB_ConnectionBenutzer.setUserName(DatenbankBenutzer());
        IB_ConnectionBenutzer.setPassword(DatenbankKennwort());
        if (DataModuleMain) {
            // The character set and the dialect follow the main connection, so that logins read
            // from the other database arrive as the same kind of text as those from the main one.
            IB_ConnectionBenutzer.setCharSet(DataModuleMain->IB_ConnectionMain.charSet());
            IB_ConnectionBenutzer.setSqlDialect(DataModuleMain->IB_ConnectionMain.sqlDialect());
        }
        IB_ConnectionBenutzer.connect();
    } catch (const std::exception&) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler beim Öffnen der Datenbank..."),
            QStringLiteral("Es konnte keine Verbindung zur Datenbank hergestellt werden. Überprüfen Sie bitte die "
                           "Einstellungen der ausgewählten Datenbank."),
            ui::buttons(ui::Ok), ui::NoButton, ui::NoButton, this });
        // The user list and the password field have not been touched up to this point and keep
        // their former contents.
        return;
    }
    fremdeDatenbank_ = true;

    try {
        benutzerZeigen(IB_ConnectionBenutzer);
        // the current user stays when that database knows him with the typed password; no
        // password is ever taken over from the database
        QString gefunden;
        QString ersatz;
        fb::Cursor q(IB_ConnectionBenutzer);
        q.setSql(QStringLiteral("select ID, LOGIN, PASSWD from BAS_EMPLOYEES where (ID > 0) or (ID = -102)"));
        const fb::CloseAtEnd s(q);
        // The loop ends as soon as the user is found. The substitute login may then still be
        // empty, which does no harm because it is used only when nobody was found.
        for (q.open(); !q.eof() && gefunden.isEmpty(); q.next()) {
            const QString login = q.fieldByName(QStringLiteral("LOGIN")).asString();
            if (q.fieldByName(QStringLiteral("ID")).asInteger() == -102)
                ersatz = login;
            const QString gespeichert = q.fieldByName(QStringLiteral("PASSWD")).asString();
            // A stored value that begins with "$argon2" is an encoded hash and has to be verified
            // with the typed password. Any other value is compared as text. passwortPruefen makes
            // the same distinction, so both places have to change together.
            const bool passt = gespeichert.startsWith(QLatin1String("$argon2"))
                ? rtl::verifyPassword(gespeichert, passwort.toUtf8())
                : gespeichert == passwort;
            if (login == benutzer && !passwort.isEmpty() && passt)
                gefunden = login;
        }
        if (!gefunden.isEmpty()) {
            wwDBLookupComboBenutzer->setEditText(gefunden);
        } else {
            // If the database has no employee with ID -102, ersatz is empty and so is the field.
            // PruefeEingaben then demands a user name.
            wwDBLookupComboBenutzer->setEditText(ersatz);
            EditPasswort->clear();
        }
        // The name was set by the program. Without this line benutzerVerlassen would take it for a
        // change by the user and clear the password that was just confirmed.
        benutzerBeimBetreten_ = wwDBLookupComboBenutzer->currentText();
        IB_ConnectionBenutzer.defaultTransaction().commit();
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler beim Öffnen der Datenbank..."),
            QString::fromUtf8(e.what()), ui::buttons(ui::Ok), ui::NoButton, ui::NoButton, this });
    }
}

// --- checks -------------------------------------------------------------------------------------

bool TFormEinstellungen::fehler(QWidget* seite, QWidget* feld, const QString& text, bool leeren)
{
    // Shows the message, then brings the page with the field to the front, because a field on a
    // hidden page could not take the focus. The return value is always false, so a check can end
    // with "return fehler(...)". Only line edits are emptied; for other widgets leeren has no
    // effect.
    ui::showMessage({ ui::Icon::Error, kFehlerTitel, text, ui::buttons(ui::Ok), ui::NoButton, ui::NoButton, this });
    Seiten->setCurrentWidget(seite);
    if (leeren)
        if (auto* e = qobject_cast<QLineEdit*>(feld))
            e->clear();
    feld->setFocus();
    return false;
}

// PruefeEingaben skips the password check when this holds, and Speichern then leaves the stored
// password alone. Both rely on the same answer. Example: with ADMIN stored and GAST chosen it is
// false even for an empty field, so the password of the former user is not carried over.
bool TFormEinstellungen::gespeichertesPasswortGilt() const
{
    // an empty field keeps the stored password while user and database are those stored
    return passwortGespeichert_ && EditPasswort->text().isEmpty()
        && wwDBLookupComboBenutzer->currentText() == gespeicherterBenutzer_
        && ComboBoxStdDatenbank->currentText() == gespeicherteDatenbank_;
}

bool TFormEinstellungen::passwortPruefen(const QString& login, const QString& passwort)
{
    // Takes the connection opened for the chosen database if there is one, otherwise the main
    // connection. Without an open connection nothing can be checked and the password counts as
    // wrong.
    fb::Connection* c = fremdeDatenbank_ && IB_ConnectionBenutzer.connected() ? &IB_ConnectionBenutzer
        : DataModuleMain                                                      ? &DataModuleMain->IB_ConnectionMain
                                                                              : nullptr;
    if (!c || !c->connected())
        return false;
    fb::Cursor q(*c);
    q.setSql(QStringLiteral("select ID, LOGIN, PASSWD from BAS_EMPLOYEES where LOGIN = :LOGIN"));
    const fb::CloseAtEnd s(q);
    QString gespeichert; // a user that does not exist has an empty password
    try {
        // The name is handed over as a parameter, so quotation marks in it do not become part of
        // the statement. Database errors other than the one handled below go on to the caller.
        q.paramByName(QStringLiteral("LOGIN")).setString(login);
        q.open();
        if (!q.eof())
            gespeichert = q.fieldByName(QStringLiteral("PASSWD")).asString();
    } catch (const fb::Error& e) {
        // a name longer than the column belongs to nobody
        if (!e.hasCode(fb::isc::arith_except))
            throw;
    }
    if (gespeichert.startsWith(QLatin1String("$argon2")))
        return rtl::verifyPassword(gespeichert, passwort.toUtf8());
    return gespeichert == passwort;
}

// Runs the checks in a fixed order: numbers, folders, login, colour mode. The || chains stop at
// the first failure, so the user sees one message and lands in the field it is about.
bool TFormEinstellungen::PruefeEingaben()
{
    const auto zahl = [&](QLineEdit* e, QWidget* seite, const char* feld) {
        // A wrong number is emptied for retyping, whereas nichtLeer leaves its field as it is.
        if (ganzzahl(e))
            return true;
        return fehler(seite, e,
            QStringLiteral("Das Feld \"") + QString::fromUtf8(feld) + QStringLiteral("\" muss numerisch sein!"), true);
    };
    // The text comes as a separate argument because the widget may be a line edit or a combo box.
    // Blanks alone count as empty.
    const auto nichtLeer = [&](QWidget* e, const QString& text, QWidget* seite, const char* feld) {
        if (!text.trimmed().isEmpty())
            return true;
        return fehler(seite, e,
            QStringLiteral("Das Feld \"") + QString::fromUtf8(feld) + QStringLiteral("\" darf nicht leer sein!"),
            false);
    };
    if (!zahl(EditScannerDPI_X, TabGrund2, "Standard-Auflösung")
        || !zahl(EditScannerDPI_Y, TabGrund2, "Standard-Auflösung") || !zahl(EditAngebote, TabGrund2, "Kopien Angebote")
        || !zahl(EditAuftragsbestaetigungen, TabGrund2, "Kopien Auftragsbestätigungen")
        || !zahl(EditLieferscheine, TabGrund2, "Kopien Lieferscheine")
        || !zahl(EditRechnungen, TabGrund2, "Kopien Rechnungen")
        || !zahl(EditBestellungen, TabGrund2, "Kopien Bestellungen"))
        return false;
    const bool archiv = CheckBoxRechnungsarchiv->isChecked();
    if ((archiv && !nichtLeer(EditPfadZ, EditPfadZ->text(), TabGrund1, "Pfad für Zeichnungen"))
        || !nichtLeer(EditPfadV, EditPfadV->text(), TabGrund1, "Pfad für Druckvorlagen")
        || (archiv
            && !nichtLeer(
                EditPfadRechnungsarchiv, EditPfadRechnungsarchiv->text(), TabGrund1, "Pfad für Rechnugsarchiv")))
        return false;
    // The default login matters for the automatic start only, so with "Ja" chosen its fields may
    // be empty or outdated.
    if (RadioButtonAnmeldungNein->isChecked()) {
        if (!nichtLeer(wwDBLookupComboBenutzer, wwDBLookupComboBenutzer->currentText(), TabGrund1, "Standard-Benutzer")
            || !nichtLeer(ComboBoxStdDatenbank, ComboBoxStdDatenbank->currentText(), TabGrund1, "Standard-Datenbank"))
            return false;
        // An unchanged stored login passes without a password: the field does not show the stored
        // one, so the user could not be expected to retype it. As soon as user, database or
        // password differs from what was loaded, the check against the database applies.
        if (!gespeichertesPasswortGilt()
            && !passwortPruefen(wwDBLookupComboBenutzer->currentText(), EditPasswort->text())) {
            fehler(TabGrund1, EditPasswort,
                QStringLiteral("Das von Ihnen eingegebene Passwort ist falsch!\r\n\r\nDie Einstellung kann nicht "
                               "geändert werden!"),
                true);
            // back to the login dialog without asking
            fragen_ = false;
            // The toggled handler runs inside setChecked and treats the switch like one by the
            // user. With fragen_ off it just disables the login fields; the flag has to be on
            // again afterwards for later clicks.
            RadioButtonAnmeldungJa->setChecked(true);
            fragen_ = true;
            return false;
        }
    }
    // Comes last in the order; a box without a selection has an empty text and fails here.
    return nichtLeer(wwDBComboBoxScannerFarbe, wwDBComboBoxScannerFarbe->currentText(), TabGrund2, "Farbmodus");
}

// --- saving -------------------------------------------------------------------------------------

bool TFormEinstellungen::Speichern()
{
    // Writes the fields first and then takes the global folders, the archive flag and the copy
    // counts from the file again, so the running program works with what was really stored. This
    // order must be kept. A failed write does not stop the rest; the return value tells whether
    // everything succeeded.
    const QString datei = ini();
    bool gut = true;
    const auto schreib = [&](const QString& abschnitt, const QString& key, const QString& wert) {
        // WriteINI stands before "&& gut" on purpose. The other way round, the first failure would
        // make && skip all later writes.
        gut = WriteINI(datei, abschnitt, key, wert) && gut;
    };
    // These switches are written as "True" or "False" and read without regard to case by istTrue.
    // ShowLogin is different: LoadINIValues compares it exactly with "true", so it has to be
    // written in lower case.
    const auto wahr = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };

    // 1. the keys
    schreib(kLogin, QStringLiteral("ShowLogin"),
        RadioButtonAnmeldungJa->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
    schreib(kSystemKonfiguration, QStringLiteral("PathImages"), EditPfadZ->text());
    schreib(kSystemKonfiguration, QStringLiteral("PathReports"), EditPfadV->text());
    schreib(kSystemKonfiguration, QStringLiteral("PathDocuments"), EditPfadDokumente->text());
    TScannerStandardEinstellungen& scanner = *Global->ScannerStandardEinstellungen;
    scanner.SetZeigeScanDialog(RadioButtonScannerJa->isChecked());
    scanner.SetBildInvertieren(RadioButtonInvertierenJa->isChecked());
    // Text that is no number leaves the former resolution in place, because toInt would otherwise
    // supply 0.
    if (ganzzahl(EditScannerDPI_X))
        scanner.SetDPI_X(EditScannerDPI_X->text().trimmed().toInt());
    if (ganzzahl(EditScannerDPI_Y))
        scanner.SetDPI_Y(EditScannerDPI_Y->text().trimmed().toInt());
    // The list has six entries, so the index lies between 0 and 5, or is -1 without a selection; a
    // signed char holds each of these.
    scanner.SetBildTypIndex(static_cast<signed char>(wwDBComboBoxScannerFarbe->currentIndex()));
    schreib(kSystemKonfiguration, QStringLiteral("CopiesOffer"), EditAngebote->text());
    schreib(kSystemKonfiguration, QStringLiteral("CopiesOrder"), EditAuftragsbestaetigungen->text());
    schreib(kSystemKonfiguration, QStringLiteral("CopiesDelivery"), EditLieferscheine->text());
    schreib(kSystemKonfiguration, QStringLiteral("CopiesInvoice"), EditRechnungen->text());
    schreib(kSystemKonfiguration, QStringLiteral("CopiesPurchase"), EditBestellungen->text());
    schreib(kSystemKonfiguration, QStringLiteral("TAPILeadingZero"), wahr(CheckBoxLeadingZero->isChecked()));
    // The global value is set along with the file, so the change applies without a restart.
    TapiFuehrendeNull = CheckBoxLeadingZero->isChecked();
    schreib(kSystemKonfiguration, QStringLiteral("Archive"), wahr(CheckBoxRechnungsarchiv->isChecked()));
    schreib(kSystemKonfiguration, QStringLiteral("PathArchive"), EditPfadRechnungsarchiv->text());
    schreib(kSystemKonfiguration, QStringLiteral("Reminder"), wahr(CheckBoxReminder->isChecked()));
    if (DataModuleMain)
        DataModuleMain->ErinnerungenSchalten(CheckBoxReminder->isChecked());
    else
        ErinnerungenAktiv = CheckBoxReminder->isChecked();

    // the automatic login; the later of two sections of the same name wins
    const int letzte = Global->Frontend->Edition == 3 ? 1 : 9;
    // The name leads back to the section number that is stored under DB. If the name is empty or
    // matches no section, the former automatic login stays in the file as it was.
    const QString name = ComboBoxStdDatenbank->currentText();
    const bool passwortBehalten = gespeichertesPasswortGilt();
    for (int i = 0; i <= letzte; ++i) {
        if (name.isEmpty() || lies(QStringLiteral("Database %1").arg(i), QStringLiteral("DBName")) != name)
            continue;
        // With the same name in sections 2 and 5, the loop writes DB = 2 first and then overwrites
        // it with 5.
        schreib(kAutologin, QStringLiteral("DB"), QString::number(i));
        schreib(kAutologin, QStringLiteral("Username"), wwDBLookupComboBenutzer->currentText());
        // A password that stays valid is not written, since the field is empty and would overwrite
        // it. A new one goes through PasswordVerschluesseln before it reaches the file.
        if (!passwortBehalten)
            schreib(kAutologin, QStringLiteral("Userpassword"), PasswordVerschluesseln(EditPasswort->text()));
    }

    // the embedded fonts
    QDir().mkpath(QFileInfo(pdfFontsDatei()).absolutePath());
    QString fonts;
    // One name per line, the form LoadINIValues reads. Without a chosen font the file is written
    // empty, so an earlier choice does not come back.
    for (const QString& f : gewaehlteSchriften_)
        fonts += f + u'\n';
    // As in schreib, the write stands before "&& gut" so that it is tried even after an earlier
    // failure.
    gut = rtl::replaceFileContent(pdfFontsDatei(), fonts.toUtf8()) && gut;

    // the PDF settings
    TAnwendungsparameter& ap = *Global->Anwendungsparameter;
    ap.SetPDF_DPI_Export(PDF_DPI[0]->value());
    ap.SetPDF_DPI_Mail(PDF_DPI[1]->value());
    ap.SetPDF_DPI_Archiv(PDF_DPI[2]->value());
    // The item data holds the bits per pixel, so the fourth entry saves 16 and not its index 3.
    ap.SetPDF_Format_Export(PDF_Format[0]->currentData().toInt());
    ap.SetPDF_Format_Mail(PDF_Format[1]->currentData().toInt());
    ap.SetPDF_Format_Archiv(PDF_Format[2]->currentData().toInt());

    // 2. the program-wide folders from the file (empty ones get their defaults written back)
    Global->Pfade->HoleDaten();
    // Read back from the file after the write above, and so in line with what the next start will
    // find.
    ArchivVersion = istTrue(QStringLiteral("Archive"));

    // 3. the copies, in order; the first unusable count leaves the rest at 1
    int* zahlen[] = { &KopienAngebot, &KopienAuftrag, &KopienLieferschein, &KopienRechnung, &KopienBestellung };
    const char* const keys[] = { "CopiesOffer", "CopiesOrder", "CopiesDelivery", "CopiesInvoice", "CopiesPurchase" };
    // The reset comes first, so no count from before the change survives when the loop below
    // breaks off.
    for (int* z : zahlen)
        *z = 1;
    // Example: the values "2", "x" and "3" give 2 copies for offers, while order confirmations and
    // everything after them stay at 1, the "3" included.
    for (size_t i = 0; i < 5; ++i) {
        bool ok = false;
        const int n = lies(kSystemKonfiguration, QLatin1String(keys[i])).trimmed().toInt(&ok);
        if (!ok)
            break;
        *zahlen[i] = n;
    }

    // 4. the fax printer
    schreib(kSystemKonfiguration, QStringLiteral("Faxprinter"), ComboBoxFaxPrinter->currentText());

    // a file that took none of the keys leaves nothing to read back: check what is there
    if (gut && lies(kLogin, QStringLiteral("ShowLogin")).isEmpty())
        gut = false;
    return gut;
}

// Treats an exception like a failed write and shows one message with the file and the folder to
// look at. Values written before the failure stay written; nothing is rolled back.
bool TFormEinstellungen::speichernUndMelden()
{
    bool gut = false;
    try {
        gut = Speichern();
    } catch (const std::exception&) {
        gut = false;
    }
    if (!gut)
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler beim Speichern..."),
            QStringLiteral("Die Einstellungen konnten nicht vollständig gespeichert werden!\r\n\r\nBitte prüfen Sie, "
                           "ob die Datei '")
                + ini() + QStringLiteral("' und der Ordner '") + settingsOrdner()
                + QStringLiteral("' beschreibbar sind."),
            ui::buttons(ui::Ok), ui::NoButton, ui::NoButton, this });
    // Remembers the outcome of the last attempt. A failure keeps the dialog open, and a later
    // successful attempt replaces the value.
    ergebnis_ = gut;
    return gut;
}

// Decides whether the dialog may close. With OK the input is checked first, and only valid input
// is saved. If either step fails, the dialog stays open with the entries intact.
void TFormEinstellungen::FormCloseQuery(int result, bool& canClose)
{
    if (result == mrOk) {
        canClose = PruefeEingaben() && speichernUndMelden();
        return;
    }
    // "Abbrechen", Escape or the close box: a question only when something was changed
    const ui::CloseChoice wahl = ui::closeChoice(*this);
    // Choosing to save takes the same path as OK, checks included. Discarding closes without
    // writing, and any other answer leaves the dialog open.
    if (wahl == ui::CloseChoice::Save)
        canClose = PruefeEingaben() && speichernUndMelden();
    else
        canClose = wahl == ui::CloseChoice::Discard;
}

// An empty result leaves the field unchanged. The chosen folder is only put into the field here;
// it reaches the settings file through Speichern.
void TFormEinstellungen::ordnerWaehlen(QLineEdit* feld, const QString& titel)
{
    const QString ordner = ui::folderName({ .caption = titel, .folder = feld->text(), .parent = this });
    if (!ordner.isEmpty())
        feld->setText(ordner);
}

// The user list is filled before the values are loaded, so the stored user name is set last and
// stands in the field. The dialog lives on the stack, and its destructor closes the extra
// connection on return.
bool EinstellungenBearbeiten()
{
    TFormEinstellungen f;
    f.BenutzerListeOeffnen();
    f.LoadINIValues();
    ui::execModal(f);
    return f.Ergebnis();
}
