/*
 * Lets the user edit one bank line and assign it to a category, to an invoice or customer, or to
 * several split rows. The constructor builds the widgets and loads the line. From then on the rows
 * in Positionen decide which category is shown, and the category decides which assignment page,
 * VAT field and amount lock apply. Saving checks the sign of the amount against the category,
 * writes the rows and then the line's assignment state, and re-reads the result. The data module
 * dm_ holds the current line, the transaction and the pending suggestion. The flags laden_,
 * auswerten_ and schliessen_ separate the dialog's own changes from the user's.
 */
#include "velmaro/banking/workbench/uFO_KontoUmsatzBearbeiten01.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/banking/statement/uFO_KontoUmsatzBearbeitenDM.h"
#include "velmaro/banking/statement/uFO_KontoUmsatzDetailKunde01.h"
#include "velmaro/banking/workbench/uBetragsfeld.h"
#include "velmaro/banking/workbench/uFO_KontoAuswaehlen01.h"
#include "velmaro/banking/workbench/uFO_KontoUmsatzDetailEinAusgabe01.h"
#include "velmaro/banking/workbench/uKategorieAuswahl.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uFormZahlungseingangRechnungsUebersicht.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>
#include <variant>

namespace banking {

namespace {

// The answer of FrageAnzeigen_JaNein that counts as yes. The callers compare against it, so any
// other result is treated as a refusal.
constexpr int kJa = 6;
// Base sizes without an assignment page. seiteZeigen adds the height of the page shown to both
// heights, so a new page needs its own height constant and no change here.
constexpr int kMindesthoehe = 300, kObenMindesthoehe = 210, kMindestbreite = 720;
constexpr int kHoeheSplitt = 185, kHoeheRechnung = 40;

// These texts do double duty: they are put into the category field, which turns them back into a
// code, and DatenSpeichern hands them on as the line's category. A changed wording must still be
// one that the field's Code lookup knows, or KategorieGeaendert ignores it.
const QString kKeine = QStringLiteral("Keine");
const QString kSplitt = QStringLiteral("Splittbuchung");
const QString kKunde = QStringLiteral("Zahlung vom Kunden");

// Caption for the first grid column. Numbers that are not in the table, 0 and 20 among them, fall
// through to the general text, so a new kind of row is shown without an error but also without a
// name of its own.
QString artText(int art)
{
    static const std::pair<int, const char*> texte[]
        = { { 1, "Guthaben Kunde" }, { 10, "Zahlung Rechnung" }, { 11, "Skonto zu Rechnung" },
              { 12, "Zuschlag zu Rechnung" }, { 13, "Provision zu Rechnung" }, { 14, "Bankgebühr zu Rechnung" } };
    for (const auto& [nummer, text] : texte)
        if (nummer == art)
            return QString::fromUtf8(text);
    return QStringLiteral("Einnahme/Ausgabe");
}

// Makes a push button that mirrors an action: a click triggers it, and later changes of its
// enabled or visible state are copied to the button. Code elsewhere therefore switches the action
// and never has to know the button.
QPushButton* knopf(QWidget* eltern, const char* name, QAction* aktion)
{
    auto* b = ui::make<QPushButton>(eltern, QLatin1String(name), aktion->text());
    QObject::connect(b, &QPushButton::clicked, aktion, &QAction::trigger);
    QObject::connect(aktion, &QAction::changed, b, [b, aktion] {
        b->setEnabled(aktion->isEnabled());
        b->setVisible(aktion->isVisible());
    });
    // The changed signal reports later changes only, so the enabled state the action has now is
    // taken over once by hand.
    b->setEnabled(aktion->isEnabled());
    return b;
}

// a place of the line's field grid: the caption, the field (a widget or a row of them), the
// caption's row and column and the columns the field spans
struct Platz
{
    QLabel* beschriftung;
    // QGridLayout takes widgets and layouts through different calls, so the place remembers which
    // of the two it holds and obenAnlegen picks the call from that.
    std::variant<QWidget*, QLayout*> feld;
    int zeile, spalte, breite = 1;
};

} // namespace

using D = TFO_KontoUmsatzBearbeiten01;

// The dialog's commands as tables, members of a nested type so that what a command does may
// reach the dialog's own parts: the rows of the line and its suggestion; the footer's.
struct TFO_KontoUmsatzBearbeiten01::Aufbau
{
    static const ui::Command<D> kZuordnung[], kFuss[];
};

// The commands look up the dialog's parts when they run, not when they are registered. That is why
// ActionNeues may refer to ButtonNeu although vorschlagAnlegen registers this table before
// zuordnungAnlegen creates the button.
const ui::Command<D> D::Aufbau::kZuordnung[] = {
    { &D::ActionNeues, "ActionNeues", "Neu...", Qt::Key_F5, [](D& d) { d.ButtonNeu->showMenu(); } },
    { &D::ActionNeuZuRechnung, "ActionNeuZuRechnung", "Neu zu Rechnung / Kunde", 0,
        [](D& d) { d.NeuZuRechnungKunde(); } },
    { &D::ActionNeueEinAusgabe, "ActionNeueEinAusgabe", "Neue Einnahme / Ausgabe", 0,
        [](D& d) { d.NeueEinnahmeAusgabe(); } },
    { &D::ActionBearbeiten, "ActionBearbeiten", "Bearbeiten...", Qt::Key_F4, [](D& d) { d.PositionBearbeiten(); } },
    { &D::ActionLoeschen, "ActionLoeschen", "Löschen", Qt::Key_F6, [](D& d) { d.PositionLoeschen(); } },
    { &D::ActionRechnungOderKundeFinden, "ActionRechnungOderKundeFinden", "Rechnung / Kundenkonto suchen...", 0,
        [](D& d) { d.RechnungOderKundeFinden(); } },
    { &D::ActionKundenRechnungZuordnungLoeschen, "ActionKundenRechnungZuordnungLoeschen", "Zuordnung löschen", 0,
        [](D& d) { d.ZuordnungLoeschen(); } },
    { &D::ActionVorschlagVerwerfen, "ActionVorschlagVerwerfen", "Vorschlag verwerfen", 0,
        [](D& d) {
            // Hiding the panel is not enough: a suggestion still pending in the data module would
            // be booked by DatenSpeichern at the next save.
            d.PanelVorschlag->hide();
            d.dm_.VorschlagVerwerfen();
        } },
};
const ui::Command<D> D::Aufbau::kFuss[] = {
    { &D::ActionKontoWaehlen, "ActionKontoWaehlen", "Wählen...", Qt::Key_F2, [](D& d) { d.KontoWaehlen(); } },
    { &D::ActionVorheriger, "ActionVorheriger", "Vorheriger", Qt::Key_F9, [](D& d) { d.Navigieren(false); } },
    { &D::ActionNaechster, "ActionNaechster", "Nächster", Qt::Key_F10, [](D& d) { d.Navigieren(true); } },
    { &D::ActionOK, "ActionOK", "OK", Qt::Key_F11,
        [](D& d) {
            // A failed check or save leaves the dialog open with the input intact. After a
            // successful one the flag tells FormCloseQuery that there is nothing left to ask.
            if (d.Speichern()) {
                d.schliessen_ = true;
                d.setModalResult(mrOk);
            }
        } },
    { &D::ActionAbbrechen, "ActionAbbrechen", "Abbrechen", Qt::Key_F12,
        [](D& d) {
            // The flag is up just for the duration of setModalResult, so a close query raised
            // inside that call passes without a question. One that comes later by another way,
            // such as the window's own close button, asks again.
            d.schliessen_ = true;
            d.setModalResult(mrCancel);
            d.schliessen_ = false;
        } },
};

// The order of the parts matters. vorschlagAnlegen registers the row commands that the buttons and
// the menu of zuordnungAnlegen are built from, the footer commands must exist before the account
// button can be wired to them, and the line is loaded last, because loading switches actions and
// fields from all of these parts.
TFO_KontoUmsatzBearbeiten01::TFO_KontoUmsatzBearbeiten01(TFO_KontoUmsatzBearbeitenDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FO_KontoUmsatzBearbeiten01"));
    setWindowTitle(QStringLiteral("Buchung"));
    setMinimumWidth(kMindestbreite);
    QWidget* c = clientArea();
    auto* spalte = new QVBoxLayout(c);
    spalte->setContentsMargins(6, 6, 6, 6);

    // The button is handed back rather than wired inside obenAnlegen, since ActionKontoWaehlen
    // does not exist until the footer commands have been added.
    QPushButton* waehlen = obenAnlegen(c);
    spalte->addWidget(PageControlOben, 1);
    spalte->addWidget(vorschlagAnlegen(c));
    spalte->addWidget(zuordnungAnlegen(c));

    // the footer
    ui::addCommands(actions(), *this, Aufbau::kFuss);
    connect(waehlen, &QPushButton::clicked, ActionKontoWaehlen, &QAction::trigger);
    connect(ActionKontoWaehlen, &QAction::changed, waehlen,
        [this, waehlen] { waehlen->setEnabled(ActionKontoWaehlen->isEnabled()); });
    addFooterButton(ActionVorheriger, QStringLiteral("ButtonVorheriger"));
    addFooterButton(ActionNaechster, QStringLiteral("ButtonNaechster"));
    addFooterButton(ActionOK, QStringLiteral("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));

    // creation: categories, own fields of a hand-kept account, the rows shown for an online one
    cxPopupEditKategorie->Aufbauen(dm_.Transaktion(), dm_.FibuKontoGeldkonto);
    LabelKontobezeichnung->setText(dm_.Kontobezeichnung);
    // Lines of an account that is not kept by hand can be read and copied here but not changed,
    // and DatenSpeichern skips writing their fields. The amount is missing from these loops
    // because its lock also depends on the category, which betragGeaendert evaluates anew each
    // time.
    const bool hand = dm_.ManuellesKonto;
    for (QLineEdit* e : { cxDBTextEditEmpfaenger, cxDBTextEditEmpfKonto, cxDBTextEditEmpfBLZ, cxDBTextEditBuchungsart })
        e->setReadOnly(!hand);
    for (QDateEdit* d : { cxDBDateEditBuchungsdatum, cxDBDateEditWertstellung })
        d->setReadOnly(!hand);
    cxDBMemoVerwendung->setReadOnly(!hand);
    // With click focus the Tab key passes over the locked text while the mouse can still scroll it
    // and select from it. The button colour as background marks it as not editable.
    if (!hand) {
        cxDBMemoVerwendung->setFocusPolicy(Qt::ClickFocus);
        QPalette p = cxDBMemoVerwendung->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        cxDBMemoVerwendung->setPalette(p);
    }
    // The casts give the list one common element type, without which the loop would not compile.
    // Hidden fields still receive their values in UmsatzAnzeigen, and feldSchreiben writes them
    // back from there, so hiding them loses nothing.
    for (QWidget* w : { static_cast<QWidget*>(LabelKontoBLZ), static_cast<QWidget*>(cxDBTextEditEmpfKonto),
             static_cast<QWidget*>(cxDBTextEditEmpfBLZ), static_cast<QWidget*>(LabelWertstellung),
             static_cast<QWidget*>(cxDBDateEditWertstellung), static_cast<QWidget*>(LabelBuchungsart),
             static_cast<QWidget*>(cxDBTextEditBuchungsart) })
        w->setVisible(dm_.OnlineKonto);
    ActionVorheriger->setVisible(dm_.NavigationErlaubt);
    ActionNaechster->setVisible(dm_.NavigationErlaubt);

    connect(cxPopupEditKategorie, &TKategorieAuswahl::kategorieGeaendert, this,
        [this](const QString& t) { KategorieGeaendert(t); });
    connect(cxDBCurrencyEditBetrag, &QDoubleSpinBox::valueChanged, this, [this] { betragGeaendert(); });
    // On a hand-kept account the value date moves along with the booking date while the user
    // edits. During loading both dates come from the stored line, so laden_ switches this off.
    connect(cxDBDateEditBuchungsdatum, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!laden_ && dm_.ManuellesKonto)
            cxDBDateEditWertstellung->setDate(d);
    });
    // Whether a row may be edited depends on its kind, so the commands are judged again whenever
    // another row becomes current.
    connect(cxGridPositionen, &QTableWidget::currentCellChanged, this, [this] { splittAktionen(); });
    connect(cxGridPositionen, &QTableWidget::cellDoubleClicked, this, [this] {
        if (ActionBearbeiten->isEnabled())
            ActionBearbeiten->trigger();
    });
    // Comes after the connections, because evaluating the line sets the category text and relies
    // on the same reactions as input by the user. The suggestion is not fetched here but in
    // FormShow.
    UmsatzAnzeigen();
}

// the line's own fields; returns the button that chooses the account
QPushButton* TFO_KontoUmsatzBearbeiten01::obenAnlegen(QWidget* c)
{
    PageControlOben = ui::make<QWidget>(c, QStringLiteral("PageControlOben"));
    auto* f = new QGridLayout(PageControlOben);
    f->setContentsMargins(0, 0, 0, 0);
    LabelKontobezeichnung = ui::make<QLabel>(PageControlOben, QStringLiteral("LabelKontobezeichnung"));
    cxDBTextEditEmpfaenger = ui::make<QLineEdit>(PageControlOben, QStringLiteral("cxDBTextEditEmpfaenger"));
    cxDBTextEditEmpfaenger->setMaxLength(100);
    cxDBDateEditBuchungsdatum = ui::make<QDateEdit>(PageControlOben, QStringLiteral("cxDBDateEditBuchungsdatum"));
    cxDBDateEditWertstellung = ui::make<QDateEdit>(PageControlOben, QStringLiteral("cxDBDateEditWertstellung"));
    for (QDateEdit* d : { cxDBDateEditBuchungsdatum, cxDBDateEditWertstellung }) {
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
    }
    cxDBTextEditEmpfKonto = ui::make<QLineEdit>(PageControlOben, QStringLiteral("cxDBTextEditEmpfKonto"));
    cxDBTextEditEmpfBLZ = ui::make<QLineEdit>(PageControlOben, QStringLiteral("cxDBTextEditEmpfBLZ"));
    cxDBMemoVerwendung = ui::make<QPlainTextEdit>(PageControlOben, QStringLiteral("cxDBMemoVerwendung"));
    // Tab moves on to the next field instead of writing a tab character into the purpose text.
    cxDBMemoVerwendung->setTabChangesFocus(true);
    cxDBTextEditBuchungsart = ui::make<QLineEdit>(PageControlOben, QStringLiteral("cxDBTextEditBuchungsart"));
    cxDBTextEditBuchungsart->setMaxLength(50);
    cxDBCurrencyEditBetrag = BetragsfeldAnlegen(PageControlOben, QStringLiteral("cxDBCurrencyEditBetrag"));
    cxPopupEditKategorie = new TKategorieAuswahl(QStringLiteral("cxPopupEditKategorie"), true, PageControlOben);
    cxPopupEditKategorie->Edit->setToolTip(
        QStringLiteral("Wählen Sie hier die Kategorie, der die Buchung|zugeordnet wird."));
    cxImageComboBoxMehrwertsteuer
        = ui::make<QComboBox>(PageControlOben, QStringLiteral("cxImageComboBoxMehrwertsteuer"));
    // The entries carry the VAT code as item data. Later code reads it with currentData and looks
    // it up with findData; the position in the list is not the code.
    zahlungsdialoge::MehrwertsteuerFuellen(*cxImageComboBoxMehrwertsteuer);
    // the input help (F1)
    cxDBTextEditEmpfaenger->setToolTip(
        QStringLiteral("Geben Sie hier den Namen des Empfängers|bzw. Auftraggebers ein."));
    cxDBDateEditBuchungsdatum->setToolTip(QStringLiteral("Geben Sie hier das Datum der Buchung ein."));
    cxDBMemoVerwendung->setToolTip(QStringLiteral("Der Verwendungszweck der Buchung."));
    cxDBCurrencyEditBetrag->setToolTip(
        QStringLiteral("Der Betrag der Buchung: positiv für Eingänge,|negativ für Ausgänge."));
    cxImageComboBoxMehrwertsteuer->setToolTip(
        QStringLiteral("Wählen Sie hier den Mehrwertsteuersatz,|mit dem der Betrag verbucht wird."));
    LabelMehrwertsteuer = new QLabel(QStringLiteral("MwSt-Satz:"), PageControlOben);
    LabelKontoBLZ = new QLabel(QStringLiteral("Kontonr./BLZ:"), PageControlOben);
    LabelWertstellung = new QLabel(QStringLiteral("Wertstellung:"), PageControlOben);
    LabelBuchungsart = new QLabel(QStringLiteral("Buchungsart:"), PageControlOben);
    auto* waehlen
        = ui::make<QPushButton>(PageControlOben, QStringLiteral("ButtonKontoWaehlen"), QStringLiteral("Wählen..."));
    auto* kontoBLZ = new QHBoxLayout;
    kontoBLZ->addWidget(cxDBTextEditEmpfKonto, 2);
    kontoBLZ->addWidget(cxDBTextEditEmpfBLZ, 1);
    auto* kategorie = new QHBoxLayout;
    kategorie->addWidget(cxPopupEditKategorie, 1);
    kategorie->addWidget(waehlen);
    kategorie->addSpacing(12);
    kategorie->addWidget(LabelMehrwertsteuer);
    kategorie->addWidget(cxImageComboBoxMehrwertsteuer);
    // the grid: a caption (made here, or one of the labels above) in the column named, its field
    // or row of fields in the next one over the columns named; the purpose's row grows with the
    // dialog, its caption stays at its top
    constexpr int kVerwendung = 3;
    auto text = [this](const char* t) { return new QLabel(QString::fromUtf8(t), PageControlOben); };
    // A field sits one column to the right of its caption. The booking date has its caption at row
    // 1, column 2 and its field at column 3; the purpose has its caption at column 0 and, with a
    // span of 3, fills columns 1 to 3. The grid thus has four columns, and a new pair has to start
    // at column 0 or 2.
    const Platz plaetze[] = {
        { text("Name (Kto.):"), LabelKontobezeichnung, 0, 0, 3 },
        { text("Empf./Auft.:"), cxDBTextEditEmpfaenger, 1, 0 },
        { text("Buchungsdatum:"), cxDBDateEditBuchungsdatum, 1, 2 },
        { LabelKontoBLZ, kontoBLZ, 2, 0 },
        { LabelWertstellung, cxDBDateEditWertstellung, 2, 2 },
        { text("Verwendung:"), cxDBMemoVerwendung, kVerwendung, 0, 3 },
        { LabelBuchungsart, cxDBTextEditBuchungsart, 4, 0 },
        { text("Betrag:"), cxDBCurrencyEditBetrag, 4, 2 },
        { text("Kategorie:"), kategorie, 5, 0, 3 },
    };
    for (const Platz& p : plaetze) {
        f->addWidget(p.beschriftung, p.zeile, p.spalte, p.zeile == kVerwendung ? Qt::AlignTop : Qt::Alignment());
        // get_if yields a pointer to the stored pointer, or null if the place holds a layout,
        // which is what the other branch then relies on.
        if (QWidget* const* w = std::get_if<QWidget*>(&p.feld))
            f->addWidget(*w, p.zeile, p.spalte + 1, 1, p.breite);
        else
            f->addLayout(std::get<QLayout*>(p.feld), p.zeile, p.spalte + 1, 1, p.breite);
    }
    // Column 1 takes the spare width, so names and purpose grow with the dialog while the date and
    // amount fields keep their size.
    f->setColumnStretch(1, 1);
    f->setRowStretch(kVerwendung, 1);
    return waehlen;
}

// the suggestion of the engine, with the commands of the rows (they are made here, before
// their buttons)
QFrame* TFO_KontoUmsatzBearbeiten01::vorschlagAnlegen(QWidget* c)
{
    // The panel is created without being hidden. ZeileAuswerten hides it while the constructor
    // loads the line, and VorschlagSetzen shows it when there is something to propose.
    PanelVorschlag = ui::make<QFrame>(c, QStringLiteral("PanelVorschlag"));
    PanelVorschlag->setFrameShape(QFrame::StyledPanel);
    auto* vorschlag = new QHBoxLayout(PanelVorschlag);
    vorschlag->addWidget(new QLabel(QStringLiteral("<b>Vorschlag:</b>"), PanelVorschlag));
    LabelVorschlag = ui::make<QLabel>(PanelVorschlag, QStringLiteral("LabelVorschlag"));
    LabelVorschlag->setWordWrap(true);
    vorschlag->addWidget(LabelVorschlag, 1);

    // Must come before the next line, which already needs ActionVorschlagVerwerfen, and before
    // zuordnungAnlegen, which puts the other row actions on its buttons.
    ui::addCommands(actions(), *this, Aufbau::kZuordnung);
    vorschlag->addWidget(knopf(PanelVorschlag, "ButtonVorschlagVerwerfen", ActionVorschlagVerwerfen));
    return PanelVorschlag;
}

// the assignment pages: none, the split rows, an invoice or customer
QStackedWidget* TFO_KontoUmsatzBearbeiten01::zuordnungAnlegen(QWidget* c)
{

    // Holds one page for each way a line can be assigned. seiteZeigen chooses the page and sets
    // the height of the whole stack.
    PageControlZuordnung = ui::make<QStackedWidget>(c, QStringLiteral("PageControlZuordnung"));
    TabSheetLeer = ui::make<QWidget>(PageControlZuordnung, QStringLiteral("TabSheetLeer"));
    TabSheetSplitt = ui::make<QWidget>(PageControlZuordnung, QStringLiteral("TabSheetSplitt"));
    TabSheetRechnungswahl = ui::make<QWidget>(PageControlZuordnung, QStringLiteral("TabSheetRechnungswahl"));
    PageControlZuordnung->addWidget(TabSheetLeer);
    PageControlZuordnung->addWidget(TabSheetSplitt);
    PageControlZuordnung->addWidget(TabSheetRechnungswahl);
    auto* splitt = new QHBoxLayout(TabSheetSplitt);
    splitt->setContentsMargins(0, 0, 0, 0);
    auto* tabelle = new QVBoxLayout;
    cxGridPositionen = ui::make<QTableWidget>(TabSheetSplitt, QStringLiteral("cxGridPositionen"));
    cxGridPositionen->setColumnCount(4);
    cxGridPositionen->setHorizontalHeaderLabels(
        { QStringLiteral("Art"), QStringLiteral("Info"), QStringLiteral("MwSt."), QStringLiteral("Betrag") });
    // The grid is a mere view of Positionen: grid row i shows element i, and the commands use the
    // current row as an index into the list. Changes go through the row dialogs and a reload.
    // Sorting the grid by a column would break that match.
    cxGridPositionen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridPositionen->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridPositionen->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGridPositionen->verticalHeader()->hide();
    cxGridPositionen->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    cxGridPositionen->setColumnWidth(0, 160);
    cxGridPositionen->setColumnWidth(2, 60);
    cxGridPositionen->setColumnWidth(3, 110);
    tabelle->addWidget(cxGridPositionen, 1);
    LabelSumme = ui::make<QLabel>(TabSheetSplitt, QStringLiteral("LabelSumme"));
    LabelSumme->setAlignment(Qt::AlignRight);
    tabelle->addWidget(LabelSumme);
    splitt->addLayout(tabelle, 1);
    auto* splittKnoepfe = new QVBoxLayout;
    ButtonNeu = ui::make<QToolButton>(TabSheetSplitt, QStringLiteral("ButtonNeu"));
    // setMenu does not take ownership of the menu, so the button is made its parent and deletes
    // it.
    PopupMenuNeu = new QMenu(ButtonNeu);
    PopupMenuNeu->setObjectName(QStringLiteral("PopupMenuNeu"));
    PopupMenuNeu->addAction(ActionNeuZuRechnung);
    PopupMenuNeu->addAction(ActionNeueEinAusgabe);
    ButtonNeu->setText(QStringLiteral("Neu..."));
    ButtonNeu->setMenu(PopupMenuNeu);
    // A click opens the menu straight away, the same thing ActionNeues does from the keyboard.
    ButtonNeu->setPopupMode(QToolButton::InstantPopup);
    ButtonNeu->setMinimumWidth(110);
    splittKnoepfe->addWidget(ButtonNeu);
    splittKnoepfe->addWidget(knopf(TabSheetSplitt, "ButtonBearbeiten", ActionBearbeiten));
    splittKnoepfe->addWidget(knopf(TabSheetSplitt, "ButtonLoeschen", ActionLoeschen));
    splittKnoepfe->addStretch(1);
    splitt->addLayout(splittKnoepfe);
    auto* rechnung = new QGridLayout(TabSheetRechnungswahl);
    rechnung->setContentsMargins(0, 0, 0, 0);
    LabelRechnungNr = ui::make<QLabel>(TabSheetRechnungswahl, QStringLiteral("LabelRechnungNr"));
    LabelKunde = ui::make<QLabel>(TabSheetRechnungswahl, QStringLiteral("LabelKunde"));
    rechnung->addWidget(new QLabel(QStringLiteral("Re.:"), TabSheetRechnungswahl), 0, 0);
    rechnung->addWidget(LabelRechnungNr, 0, 1);
    rechnung->addWidget(new QLabel(QStringLiteral("Kunde:"), TabSheetRechnungswahl), 0, 2);
    rechnung->addWidget(LabelKunde, 0, 3);
    rechnung->addWidget(
        knopf(TabSheetRechnungswahl, "ButtonRechnungOderKundeFinden", ActionRechnungOderKundeFinden), 0, 4);
    rechnung->addWidget(
        knopf(TabSheetRechnungswahl, "ButtonZuordnungLoeschen", ActionKundenRechnungZuordnungLoeschen), 0, 5);
    rechnung->setColumnStretch(3, 1);
    return PageControlZuordnung;
}

// Reads the line named by dm_.Umsatz.ID afresh from the database into the fields, then lets
// ZeileAuswerten derive category and page from its rows. Used at creation and after each
// successful step to another line. Without a matching row the fields keep what they showed.
void TFO_KontoUmsatzBearbeiten01::UmsatzAnzeigen()
{
    laden_ = true;
    fb::Statement s(dm_.Transaktion().connection(), &dm_.Transaktion());
    s.setSql(QStringLiteral("select RECIEVERNAME, BOOKINGDATE, VALUTADATE, RECIEVERBANKACCOUNT, RECIEVERBANKCODE, "
                            "PAYMENTTEXT, KINDCODE, AMOUNT from MOV_BANKINGPAYMENTS where ID=:ID"));
    s.paramByName(QStringLiteral("ID")).setInteger(dm_.Umsatz.ID);
    s.execute();
    if (s.hasRow()) {
        auto feld = [&s](const char* name) { return s.fieldByName(QString::fromLatin1(name)); };
        // A null number is shown as an empty field rather than 0; feldSchreiben turns the empty
        // field back into null.
        auto zahl = [&feld](const char* name) {
            return feld(name).isNull() ? QString() : QString::number(feld(name).asInt64());
        };
        cxDBTextEditEmpfaenger->setText(feld("RECIEVERNAME").asString());
        cxDBDateEditBuchungsdatum->setDate(feld("BOOKINGDATE").value().toDate());
        // The two dates are kept as stored, so that feldSchreiben can tell a change by the user
        // from a value merely displayed. The date field cannot show an empty value date, so the
        // booking date stands in for it while wertstellung_ stays invalid.
        wertstellung_ = feld("VALUTADATE").value().toDate();
        buchungsdatum_ = feld("BOOKINGDATE").value().toDate();
        cxDBDateEditWertstellung->setDate(wertstellung_.isValid() ? wertstellung_ : buchungsdatum_);
        cxDBTextEditEmpfKonto->setText(zahl("RECIEVERBANKACCOUNT"));
        cxDBTextEditEmpfBLZ->setText(zahl("RECIEVERBANKCODE"));
        cxDBMemoVerwendung->setPlainText(feld("PAYMENTTEXT").asString());
        cxDBTextEditBuchungsart->setText(feld("KINDCODE").asString());
        cxDBCurrencyEditBetrag->setValue(feld("AMOUNT").asDouble());
    }
    LabelKontobezeichnung->setText(dm_.Kontobezeichnung);
    // Lowered before the evaluation: laden_ covers the filling of the fields, and ZeileAuswerten
    // guards its own part with auswerten_.
    laden_ = false;
    ZeileAuswerten();
    // KategorieGeaendert usually gets here too, but it returns early for a text without a code.
    // This call sets the locks for the new line in that case as well.
    betragGeaendert();
}

// Rebuilds Positionen, the grid and the total from the database. It runs after rows were added,
// changed or removed, so that nobody has to patch the list by hand. The first pass reads the plain
// columns, the second adds kind and info text through the data module.
void TFO_KontoUmsatzBearbeiten01::positionenLaden()
{
    Positionen.clear();
    fb::Cursor c(dm_.Transaktion().connection(), &dm_.Transaktion());
    c.setSql(QStringLiteral("select ID, INVID, CUSTID, ACCOUNTNO, VATCODE, AMOUNT from MOV_PAYMENTS where "
                            "BANKINGPAYMENTID=:BID order by ID"));
    c.paramByName(QStringLiteral("BID")).setInteger(dm_.Umsatz.ID);
    {
        // The block ends the cursor before the second pass starts its own lookups for each row.
        fb::CloseAtEnd schliessen { &c };
        for (c.open(); !c.eof(); c.next()) {
            // Null becomes 0, which the later tests for a customer below 1 or an invoice above 0
            // read as none.
            auto ganz = [&c](const char* name) {
                const fb::Field f = c.fieldByName(QString::fromLatin1(name));
                return f.isNull() ? 0 : f.asInteger();
            };
            TPosition p;
            p.ID = ganz("ID");
            p.RechnungsID = ganz("INVID");
            p.KundenID = ganz("CUSTID");
            p.Konto = ganz("ACCOUNTNO");
            // For the VAT code 0 cannot stand for null, because codes from 0 upwards count as set.
            // A null code becomes -1, which the grid shows as blank and KategorieGeaendert does
            // not take over.
            p.MwSt = c.fieldByName(QStringLiteral("VATCODE")).isNull() ? -1 : ganz("VATCODE");
            p.Betrag = c.fieldByName(QStringLiteral("AMOUNT")).asDouble();
            Positionen.append(p);
        }
    }
    // The total is added up as Money and not as double, where 0.10 and 0.20 already give slightly
    // more than 0.30.
    rtl::Money summe;
    cxGridPositionen->setRowCount(int(Positionen.size()));
    for (int i = 0; i < Positionen.size(); ++i) {
        TPosition& p = Positionen[i];
        const auto anzeige = dm_.ZahlungspositionAnzeige(p.ID);
        p.Art = anzeige.Art;
        p.Info = anzeige.DocInfo;
        auto zelle = [this, i](int spalte, const QString& text, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
            auto* z = new QTableWidgetItem(text);
            z->setTextAlignment(a);
            // The table takes ownership of the item and deletes the one that was in the cell
            // before.
            cxGridPositionen->setItem(i, spalte, z);
        };
        zelle(0, artText(p.Art));
        zelle(1, p.Info);
        zelle(2, p.MwSt < 0 ? QString() : QString::number(p.MwSt), Qt::AlignCenter);
        zelle(3, rtl::FormatFloat(QStringLiteral("#,##0.00"), p.Betrag), Qt::AlignRight | Qt::AlignVCenter);
        summe += rtl::Money::fromAmount(p.Betrag);
    }
    LabelSumme->setText(summe.toGerman());
    // A newly filled grid has no current row, and without one both editing and deleting would stay
    // disabled.
    if (!Positionen.isEmpty() && cxGridPositionen->currentRow() < 0)
        cxGridPositionen->setCurrentCell(0, 0);
    // Needed even if the current row did not move: signals raised while the grid was being resized
    // may have judged rows whose kind was not yet filled in.
    splittAktionen();
}

// Deleting needs just a current row; editing also needs a row of a kind other than 20. With a row
// of kind 10 selected both commands are on, with kind 20 deleting alone. The upper bound matters
// while the grid still has its old row count and Positionen is already shorter.
void TFO_KontoUmsatzBearbeiten01::splittAktionen()
{
    const int zeile = cxGridPositionen->currentRow();
    const bool da = !Positionen.isEmpty();
    ActionLoeschen->setEnabled(da && zeile >= 0);
    ActionBearbeiten->setEnabled(da && zeile >= 0 && zeile < Positionen.size() && Positionen[zeile].Art != 20);
}

// Derives the category from the rows: none gives "Keine", one gives its account's category or the
// customer payment, two or more give the split booking. It also drops the pending suggestion, so
// whoever wants one shown has to call VorschlagSetzen afterwards.
void TFO_KontoUmsatzBearbeiten01::ZeileAuswerten()
{
    PanelVorschlag->hide();
    // a suggestion belongs to the state it was computed for
    dm_.VorschlagVerwerfen();
    positionenLaden();
    // Marks the texts set below as derived from the rows. Without it KategorieGeaendert would take
    // them for a choice by the user and might offer to delete those very rows.
    auswerten_ = true;
    if (Positionen.isEmpty()) {
        cxPopupEditKategorie->setText(kKeine);
        ActionKundenRechnungZuordnungLoeschen->setEnabled(false);
        LabelRechnungNr->clear();
        LabelKunde->clear();
    } else if (Positionen.size() == 1) {
        const TPosition& p = Positionen.first();
        if (p.KundenID < 1) {
            const QString text = cxPopupEditKategorie->TextZuCode(p.Konto);
            if (!text.isEmpty())
                cxPopupEditKategorie->setText(text);
        } else {
            cxPopupEditKategorie->setText(kKunde);
            int nr = 0;
            QString name;
            dm_.KundenNrNameHolen(p.KundenID, nr, name);
            LabelKunde->setText(name);
            // For a customer payment without an invoice the label is left alone, so the
            // "(Kundenkonto)" that RechnungOderKundeFinden has just put there survives this
            // evaluation.
            if (p.RechnungsID > 0) {
                fb::Statement s(dm_.Transaktion().connection(), &dm_.Transaktion());
                s.setSql(QStringLiteral("select INVNO from MOV_INVOICES where ID=:ID"));
                s.paramByName(QStringLiteral("ID")).setInteger(p.RechnungsID);
                s.execute();
                LabelRechnungNr->setText(s.hasRow() ? s.fields(0).asString() : QString());
            }
        }
        ActionKundenRechnungZuordnungLoeschen->setEnabled(true);
    } else {
        cxPopupEditKategorie->setText(kSplitt);
    }
    // the same text again still needs its page
    KategorieGeaendert(cxPopupEditKategorie->text());
    auswerten_ = false;
}

// Proposes an assignment only for a line that has no rows yet. It has to follow UmsatzAnzeigen,
// since evaluating the line discards an earlier suggestion; FormShow and Navigieren keep to that
// order.
void TFO_KontoUmsatzBearbeiten01::VorschlagSetzen()
{
    if (!Positionen.isEmpty())
        return;
    QString text;
    if (dm_.VorschlagErmitteln(text)) {
        LabelVorschlag->setText(text);
        PanelVorschlag->show();
        // the panel takes its room below the fields, not from them
        resize(width(), qMax(height(), sizeHint().height()));
    } else {
        PanelVorschlag->hide();
    }
}

// Shows the page for a category and fits the dialog to it. For the split booking the stack gets
// 185, the upper part at least 210 + 185 = 395 and the dialog at least 300 + 185 = 485. A plain
// account or "Keine" gives 0, which hides the stack and leaves 210 and 300.
void TFO_KontoUmsatzBearbeiten01::seiteZeigen(int code)
{
    int hoehe = 0;
    if (code == kKategorieSplittbuchung) {
        PageControlZuordnung->setCurrentWidget(TabSheetSplitt);
        hoehe = kHoeheSplitt;
    } else if (code == kKategorieKundenzahlung) {
        PageControlZuordnung->setCurrentWidget(TabSheetRechnungswahl);
        hoehe = kHoeheRechnung;
    } else {
        PageControlZuordnung->setCurrentWidget(TabSheetLeer);
    }
    // A stacked widget otherwise asks for the room of its largest page, even while a smaller or
    // empty one is shown.
    PageControlZuordnung->setFixedHeight(hoehe);
    PageControlZuordnung->setVisible(hoehe > 0);
    PageControlOben->setMinimumHeight(kObenMindesthoehe + hoehe);
    setMinimumHeight(kMindesthoehe + hoehe);
    // A width above the minimum is kept, but the height is set anew, so the dialog shrinks again
    // after a change from the split page to one that needs less.
    resize(qMax(width(), kMindestbreite), qMax(kMindesthoehe + hoehe, minimumSizeHint().height()));
}

// Runs for every category change, whether from the user, from KontoWaehlen or from ZeileAuswerten.
// A choice by the user is first checked against the existing rows; after that the new code
// determines page, VAT field and locks. A text without a code is ignored and the last valid
// category stays in force.
void TFO_KontoUmsatzBearbeiten01::KategorieGeaendert(const QString& text)
{
    int code = 0;
    if (!cxPopupEditKategorie->Code(text, code))
        return;
    if (!auswerten_ && code != kategorieCode_) {
        const int n = int(Positionen.size());
        // Two or more rows fit the split booking alone, and "Keine" allows no row at all. One row
        // with a change to another account passes without a question, because DatenSpeichern
        // replaces that row when saving.
        if ((n >= 2 && code != kKategorieSplittbuchung) || (n >= 1 && code == kKategorieKeine)) {
            if (FrageAnzeigen_JaNein(QString::fromUtf8(
                    "Es existieren Zahlungspositionen zur ausgewählten Buchung.\r\nDiese Zahlungspositionen sind bei "
                    "der von Ihnen ausgewählten Kategorie ungültig!\r\n\r\nSollen diese Positionen gelöscht werden?"))
                != kJa) {
                // the change is undone
                auswerten_ = true;
                // Setting the text reports a change back into this method; the flag keeps that
                // report from counting as a new choice. kategorieText_ still holds the previous
                // category because it is updated further down.
                cxPopupEditKategorie->setText(kategorieText_);
                auswerten_ = false;
                return;
            }
            // The rows are removed right after the yes, not at the next save, and the list is
            // reloaded so that the code below no longer sees them.
            dm_.ZahlungspositionenZuHauptzahlungLoeschen(dm_.Umsatz.ID);
            LabelRechnungNr->clear();
            LabelKunde->clear();
            positionenLaden();
        }
        // a category chosen by hand replaces what was proposed
        if (PanelVorschlag->isVisible()) {
            PanelVorschlag->hide();
            dm_.VorschlagVerwerfen();
        }
    }
    // Code and text are remembered together: the code shows next time whether anything changed,
    // the text is what a refused change returns to.
    kategorieCode_ = code;
    kategorieText_ = text;
    ui::setTag(cxPopupEditKategorie->Edit, code);
    seiteZeigen(code);
    // Codes above 0 are booked as account numbers by DatenSpeichern, and a VAT rate is of use just
    // for those.
    const bool konto = code > 0;
    LabelMehrwertsteuer->setVisible(konto);
    cxImageComboBoxMehrwertsteuer->setVisible(konto);
    if (konto) {
        // Starts from the rate selected now and passes it by reference, so it remains the choice
        // if the account supplies no other.
        int mwst = cxImageComboBoxMehrwertsteuer->currentData().toInt();
        dm_.StandardMwStSatzZuKontoHolen(code, mwst);
        // a row already booked on this account keeps its own code
        if (Positionen.size() == 1 && Positionen.first().Konto == code && Positionen.first().MwSt >= 0)
            mwst = Positionen.first().MwSt;
        // A code missing from the list gives index -1 and thus an empty selection, which
        // DatenSpeichern stores as -1.
        cxImageComboBoxMehrwertsteuer->setCurrentIndex(cxImageComboBoxMehrwertsteuer->findData(mwst));
    }
    // The amount's lock depends on the category, so it is worked out again after kategorieCode_
    // has changed.
    betragGeaendert();
}

// Sets what may be operated for the present amount and category. Once a hand-kept line has a
// category its amount is locked; to change it the user first goes back to "Keine". An amount of
// zero cents blocks the choice of a category, since there is nothing to assign.
void TFO_KontoUmsatzBearbeiten01::betragGeaendert()
{
    // a hand-kept line's amount is typed only while it is assigned to nothing
    const bool betragEditierbar = dm_.ManuellesKonto && kategorieCode_ == kKategorieKeine;
    cxDBCurrencyEditBetrag->setReadOnly(!betragEditierbar);
    const bool betrag = rtl::Money::fromAmount(cxDBCurrencyEditBetrag->value()).toCents() != 0;
    cxPopupEditKategorie->setEnabled(betrag);
    ActionKontoWaehlen->setEnabled(betrag);
}

// Finishes what the constructor cannot do: the suggestion would have been discarded by the loading
// of the line, and the first row's VAT code has to replace the default that KategorieGeaendert
// selected. isVisibleTo tells whether the field will be shown with the dialog, while isVisible
// would still be false for a dialog not yet on screen.
void TFO_KontoUmsatzBearbeiten01::FormShow()
{
    // the VAT code of the line's first row
    if (cxImageComboBoxMehrwertsteuer->isVisibleTo(this) && dm_.MwStErstePosition != -1)
        cxImageComboBoxMehrwertsteuer->setCurrentIndex(cxImageComboBoxMehrwertsteuer->findData(dm_.MwStErstePosition));
    navigationAnpassen();
    VorschlagSetzen();
    if (dm_.ManuellesKonto)
        cxDBTextEditEmpfaenger->setFocus();
}

// Takes over from the data module whether there is a line before and after the current one.
// Whether the two commands appear at all is settled once in the constructor.
void TFO_KontoUmsatzBearbeiten01::navigationAnpassen()
{
    ActionVorheriger->setEnabled(dm_.VorherigerMoeglich);
    ActionNaechster->setEnabled(dm_.NaechsterMoeglich);
}

// Opens the account list with the present category preselected. The chosen text goes through the
// category field, so it meets the same checks in KategorieGeaendert as one picked there directly.
void TFO_KontoUmsatzBearbeiten01::KontoWaehlen()
{
    int konto = kategorieCode_;
    QString text;
    if (KontoAuswaehlenAnzeigen(konto, text, dm_.FibuKontoGeldkonto, true, true) > 0 && !text.isEmpty())
        cxPopupEditKategorie->setText(text);
}

void TFO_KontoUmsatzBearbeiten01::NeuZuRechnungKunde()
{
    const double zugeordnet = BereitsGezahltenBetragZurHauptzahlungErmitteln(&dm_.Transaktion(), dm_.Umsatz.ID);
    if (zugeordnet == -1)
        return;
    if (Neu(dm_, (rtl::Money::fromAmount(dm_.Umsatz.Betrag) - rtl::Money::fromAmount(zugeordnet)).toDouble()) == 1)
        positionenLaden();
}

// Same remainder as in NeuZuRechnungKunde, but for a row booked as income or expense instead of an
// invoice or customer payment. The list is reloaded when the row dialog reports 1.
void TFO_KontoUmsatzBearbeiten01::NeueEinnahmeAusgabe()
{
    const double zugeordnet = BereitsGezahltenBetragZurHauptzahlungErmitteln(&dm_.Transaktion(), dm_.Umsatz.ID);
    if (zugeordnet == -1)
        return;
    if (NeueEinAusgabe(dm_, (rtl::Money::fromAmount(dm_.Umsatz.Betrag) - rtl::Money::fromAmount(zugeordnet)).toDouble())
        == 1)
        positionenLaden();
}

// The row dialog gets the row's ID and works on the stored row, hence the reload afterwards. The
// range check covers an empty grid, whose current row is -1.
void TFO_KontoUmsatzBearbeiten01::PositionBearbeiten()
{
    const int zeile = cxGridPositionen->currentRow();
    if (zeile < 0 || zeile >= Positionen.size())
        return;
    if (Bearbeiten(dm_, Positionen[zeile].ID) == 1)
        positionenLaden();
}

// Deletes the selected row and brings the status of its invoice up to date, since a payment
// towards it is gone. The category is not derived again here, so the split page stays open even if
// a single row is left; the next save settles that.
void TFO_KontoUmsatzBearbeiten01::PositionLoeschen()
{
    const int zeile = cxGridPositionen->currentRow();
    if (zeile < 0 || zeile >= Positionen.size())
        return;
    const TPosition p = Positionen[zeile];
    if (!dm_.ZahlungspositionLoeschen(p.ID, true))
        return;
    if (p.RechnungsID >= 1)
        dm_.ZahlungsstatusDerRechnungAktualisieren(p.RechnungsID);
    positionenLaden();
}

// Searches for an invoice or customer account to match the line. The labels are filled first and
// the rows evaluated afterwards, in every case: if the user picked the customer payment but leaves
// the search without a result, a line without rows falls back to "Keine".
void TFO_KontoUmsatzBearbeiten01::RechnungOderKundeFinden()
{
    TOffeneRechnungenAuswahl auswahl;
    const int r = dm_.RechnungKundenkontoSuchen(kategorieCode_ > 0 ? kategorieCode_ : 0, auswahl);
    if (r == 1) {
        // An invoice ID of -1000 marks a choice of the customer's account as a whole, which has no
        // invoice number to show.
        LabelRechnungNr->setText(
            auswahl.RechnungsID == -1000 ? QStringLiteral("(Kundenkonto)") : QString::number(auswahl.RechnungsNr));
        LabelKunde->setText(auswahl.KundeName);
    }
    ZeileAuswerten();
}

// Removes the line's rows after a question. With none left, ZeileAuswerten returns the category to
// "Keine" and the invoice page closes.
void TFO_KontoUmsatzBearbeiten01::ZuordnungLoeschen()
{
    if (FrageAnzeigen_JaNein(QString::fromUtf8("Sind Sie sicher, dass die aktuelle Zuordnung gelöscht werden soll?"))
        != kJa)
        return;
    if (dm_.ZahlungspositionenZuHauptzahlungLoeschen(dm_.Umsatz.ID) == 1) {
        LabelRechnungNr->clear();
        LabelKunde->clear();
        ZeileAuswerten();
    }
}

// Asks back when sign and category contradict each other: 25.00 on an "Ausgabe" account needs a
// yes, -25.00 passes at once. A zero amount, an account not found in the plan and categories
// without an account pass too. A lookup that throws stops the save.
bool TFO_KontoUmsatzBearbeiten01::DatenPruefen()
{
    if (kategorieCode_ <= 0)
        return true;
    try {
        fb::Statement s(dm_.Transaktion().connection(), &dm_.Transaktion());
        s.setSql(QStringLiteral("select CATEGORY from BAS_FINACC_PLAN where (ID=:ID AND BOOKINGYEAR=:BJAHR)"));
        // The plan is kept per booking year, so the ID alone would not name a single entry.
        s.paramByName(QStringLiteral("ID")).setInteger(kategorieCode_);
        s.paramByName(QStringLiteral("BJAHR")).setInteger(Global->Anwendungsparameter->AktuellesBuchungsjahr);
        s.execute();
        const QString art = s.hasRow() ? s.fields(0).asString().trimmed() : QString();
        const qint64 betrag = rtl::Money::fromAmount(cxDBCurrencyEditBetrag->value()).toCents();
        if (betrag > 0 && art == QLatin1String("Ausgabe"))
            return FrageAnzeigen_JaNein(QString::fromUtf8("Sie haben einen positiven Betrag einer Ausgabenkategorie "
                                                          "zugeordnet!\r\n\r\nSoll die Zuordnung trotzdem gespeichert "
                                                          "werden?"))
                == kJa;
        if (betrag < 0 && art == QLatin1String("Einnahme"))
            return FrageAnzeigen_JaNein(QString::fromUtf8("Sie haben einen negativen Betrag einer Einnahmenkategorie "
                                                          "zugeordnet!\r\n\r\nSoll die Zuordnung trotzdem gespeichert "
                                                          "werden?"))
                == kJa;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Writes the fields of a hand-kept line back to its row and then brings the copy in dm_ and the
// remembered dates into line with it. It reports success by returning; a database error leaves as
// an exception, which DatenSpeichern catches.
bool TFO_KontoUmsatzBearbeiten01::feldSchreiben()
{
    const double betrag = rtl::Money::fromAmount(cxDBCurrencyEditBetrag->value()).toDouble();
    fb::Statement s(dm_.Transaktion().connection(), &dm_.Transaktion());
    s.setSql(QStringLiteral("update MOV_BANKINGPAYMENTS set RECIEVERNAME=:NAME, BOOKINGDATE=:BDATUM, "
                            "VALUTADATE=:WDATUM, RECIEVERBANKACCOUNT=:KONTO, RECIEVERBANKCODE=:BLZ, PAYMENTTEXT=:TEXT, "
                            "KINDCODE=:ART, AMOUNT=:AMOUNT, EDITUSER=:EDITUSER where ID=:ID"));
    // Text that is not a whole number, an empty field included, is stored as null and not as 0.
    auto zahl = [](const QString& text) {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
    };
    s.paramByName(QStringLiteral("NAME")).setString(cxDBTextEditEmpfaenger->text());
    s.paramByName(QStringLiteral("BDATUM")).setDate(cxDBDateEditBuchungsdatum->date());
    // the value date follows a changed booking date; an untouched empty one stays empty
    const QDate buchung = cxDBDateEditBuchungsdatum->date();
    const QDate wert = buchung != buchungsdatum_                                 ? buchung
        : cxDBDateEditWertstellung->date() != buchung || wertstellung_.isValid() ? cxDBDateEditWertstellung->date()
                                                                                 : QDate();
    if (wert.isValid())
        s.paramByName(QStringLiteral("WDATUM")).setDate(wert);
    else
        s.paramByName(QStringLiteral("WDATUM")).clear();
    s.paramByName(QStringLiteral("KONTO")).setValue(zahl(cxDBTextEditEmpfKonto->text()));
    s.paramByName(QStringLiteral("BLZ")).setValue(zahl(cxDBTextEditEmpfBLZ->text()));
    s.paramByName(QStringLiteral("TEXT")).setString(cxDBMemoVerwendung->toPlainText());
    s.paramByName(QStringLiteral("ART")).setString(cxDBTextEditBuchungsart->text());
    s.paramByName(QStringLiteral("AMOUNT")).setDouble(betrag);
    s.paramByName(QStringLiteral("EDITUSER")).setInteger(Global->User->ID);
    s.paramByName(QStringLiteral("ID")).setInteger(dm_.Umsatz.ID);
    s.execute();
    // The remainder offered for new rows is computed from dm_.Umsatz, so it has to carry the
    // amount just written.
    dm_.Umsatz.Betrag = betrag;
    dm_.Umsatz.Buchungsdatum = cxDBDateEditBuchungsdatum->date();
    dm_.Umsatz.Zahlungstext = cxDBMemoVerwendung->toPlainText();
    // The saved dates become the new basis for comparison; otherwise a second save of the same
    // line would again see a changed booking date.
    buchungsdatum_ = buchung;
    wertstellung_ = wert;
    return true;
}

// Saves in steps that build on each other: the line's own fields, the pending suggestion, the row
// for a chosen account, the comparison of the sums and finally the category and assignment state.
// Each step that adds or removes rows is followed by a reload, because the next one decides by the
// number of rows. Returning false keeps the dialog on this line.
bool TFO_KontoUmsatzBearbeiten01::DatenSpeichern()
{
    try {
        if (dm_.ManuellesKonto)
            feldSchreiben();
        const double betrag = rtl::Money::fromAmount(cxDBCurrencyEditBetrag->value()).toDouble();
        // the pending suggestion, written once (the engine empties it)
        if (dm_.VorschlagEintragen(betrag) != 1)
            return false;
        PanelVorschlag->hide();
        positionenLaden();
        const int code = kategorieCode_;
        if (Positionen.size() == 1 && code > 0) {
            const TPosition& p = Positionen.first();
            const int mwst = cxImageComboBoxMehrwertsteuer->currentData().toInt();
            // A single row that already has the chosen account and VAT code is left alone and
            // keeps its ID. If either differs, the row is deleted, and the block below, finding no
            // rows, writes a new one for the full amount.
            if (!(p.Konto == code && p.MwSt == mwst)) {
                if (dm_.ZahlungspositionenZuHauptzahlungLoeschen(dm_.Umsatz.ID) < 0)
                    return false;
                positionenLaden();
            }
        }
        if (Positionen.isEmpty() && code > 0) {
            TZahlungsdatensatz p;
            // An ID of -1 for invoice and customer marks a plain account booking, which
            // ZeileAuswerten recognises by a customer below 1.
            p.RechnungsID = -1;
            p.KundenID = -1;
            p.Betrag = betrag;
            p.Text = cxPopupEditKategorie->text();
            p.Art = 0;
            p.Konto = code;
            // With nothing selected currentData would turn into 0, which counts as a real code, so
            // -1 is stored instead.
            p.MwSt = static_cast<std::int8_t>(cxImageComboBoxMehrwertsteuer->currentIndex() < 0
                    ? -1
                    : cxImageComboBoxMehrwertsteuer->currentData().toInt());
            if (dm_.ZahlungspositionEintragen(p) < 1)
                return false;
            positionenLaden();
        }
        const double zugeordnet = BereitsGezahltenBetragZurHauptzahlungErmitteln(&dm_.Transaktion(), dm_.Umsatz.ID);
        if (zugeordnet == -1)
            return false;
        bool teilweise = false;
        // Compared in cents, so that rounding noise in the doubles raises no question. A line
        // without rows is simply unassigned and is not asked about. With 100.00 on the line and
        // 80.00 in the rows, a yes marks the line as partly assigned and a no ends the save.
        if (!Positionen.isEmpty()
            && rtl::Money::fromAmount(betrag).toCents() != rtl::Money::fromAmount(zugeordnet).toCents()) {
            if (FrageAnzeigen_JaNein(QString::fromUtf8("Der Betrag stimmt nicht mit der Summe der Zuordnung "
                                                       "überein!\r\n\r\nSoll die Zuordnung trotzdem gespeichert "
                                                       "werden?"))
                != kJa)
                return false;
            teilweise = true;
        }
        // Starts from the category the line already has, which remains if the account of its
        // single row has no text in the category field.
        QString kategorie = dm_.Umsatz.Kategorie;
        // State handed over with the category: 0 for no rows, 1 for rows that match the amount, 2
        // for a difference the user accepted.
        std::optional<short> zuordnung = short(teilweise ? 2 : 1);
        if (Positionen.isEmpty()) {
            kategorie = kKeine;
            zuordnung = short(0);
        } else if (Positionen.size() == 1) {
            const TPosition& p = Positionen.first();
            if (p.KundenID >= 1)
                kategorie = kKunde;
            else if (const QString text = cxPopupEditKategorie->TextZuCode(p.Konto); !text.isEmpty())
                kategorie = text;
        } else {
            kategorie = kSplitt;
        }
        dm_.UmsatzZuordnungSchreiben(kategorie, zuordnung);
        // Shows the line as it is now stored, which matters when the dialog stays on it, for
        // example because there is no further line to go to.
        ZeileAuswerten();
        return true;
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromUtf8(e.what()));
        return false;
    }
}

// The check comes first and nothing is written if it fails or the user declines.
bool TFO_KontoUmsatzBearbeiten01::Speichern()
{
    return DatenPruefen() && DatenSpeichern();
}

// Saves the current line before leaving it; if that fails, the dialog stays there. The data module
// then moves on to the neighbouring line, from which UmsatzAnzeigen reloads the fields, and the
// suggestion follows last because loading discards it.
void TFO_KontoUmsatzBearbeiten01::Navigieren(bool vor)
{
    if (!Speichern())
        return;
    const bool geladen = vor ? dm_.NaechsterUmsatz() : dm_.VorherigerUmsatz();
    if (geladen) {
        UmsatzAnzeigen();
        VorschlagSetzen();
    }
    navigationAnpassen();
}

// Lets OK and Cancel through without a question, as both have already settled what happens to the
// input. Closing in any other way goes to GeaendertSchliessen, which gets the save as a callback.
void TFO_KontoUmsatzBearbeiten01::FormCloseQuery(int result, bool& canClose)
{
    if (result == mrOk || schliessen_)
        return;
    // The single equals sign is intended: the outcome of the save is stored in Gespeichert and
    // returned at the same time.
    GeaendertSchliessen(this, canClose, [this] { return Gespeichert = Speichern(); });
}

// Installs the function through which other code opens this dialog without knowing its class, so
// it has to run before the first such call.
void KontoUmsatzDialogEinrichten()
{
    KontoUmsatzDialogAnzeigen = [](TFO_KontoUmsatzBearbeitenDM& dm) {
        TFO_KontoUmsatzBearbeiten01 form(dm);
        const int r = ui::execModal(form);
        // A save made while closing the window ends without mrOk, so Gespeichert is asked as well;
        // the caller then still learns that data changed.
        return r == ui::DialogBase::mrOk || form.Gespeichert;
    };
}

} // namespace banking
