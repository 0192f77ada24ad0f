/*
 * Shows the "Konfiguration" dialog: a side bar with five groups, of which the company page, the
 * print templates and the user-defined fields are built here, while two others are filled by steps
 * plugged in from outside. FormShow first fills the lists and then selects the stored values in
 * them, with lesen_ set so that loading is not taken for user input. Closing with OK runs all
 * checks before the first option is written, and a failed check or write brings its group to the
 * front and keeps the dialog open. The option writes share the data module's transaction. The
 * user-defined fields differ: their shared-values check box posts as soon as it is toggled.
 */
#include "velmaro/settings/uFO_KonfigurationFirmendaten01.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/output/uVorlagenAblage.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"
#include "velmaro/settings/uFirmendatenSeite.h"
#include "velmaro/settings/uFormEinstellungenIndividuelleFelder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Position i belongs to group number i + 1. The action names, the bar names and the stacked pages
// follow the same order, so a new group has to be inserted in all of them.
const char* const kGruppenNamen[5]
    = { "Firmendaten", "Einstellungen", "Nummernkreise", "Ausgabeoptionen", "Individuelle Felder" };

// Indexed by field group. The tab caption is cut from the text in brackets, so each title needs
// exactly one pair, with the closing bracket as last character.
const char* const kFeldgruppenTitel[kFeldgruppenAnzahl] = { "Individuelle Felder (Kunden)",
    "Individuelle Felder (Lieferanten)", "Individuelle Felder (Artikel)", "Individuelle Felder (Briefe)",
    "Individuelle Felder (Angebote / Aufträge)", "Individuelle Felder (Lieferscheine)",
    "Individuelle Felder (Rechnungen)", "Individuelle Felder (Bestellungen)" };

// the order of the checks of the template drop-downs (indexes into StdVorlagen())
constexpr int kPruefFolge[9] = { 0, 1, 2, 5, 6, 3, 4, 7, 8 };
// the order of the option writes: 70, 71, 72, 73, 74, 77, 78, 75, 76
constexpr int kSpeicherFolge[9] = { 0, 1, 2, 3, 4, 7, 8, 5, 6 };

// Text colour of the tabs locked by the shared-values option.
const QColor kSilber(0xC0, 0xC0, 0xC0);

// Falls back to language 1 when the setting is empty, not a number, zero or negative.
int oberflaechenSprache()
{
    bool ok = false;
    const int n = OberflaechenSprache.toInt(&ok);
    return ok && n > 0 ? n : 1;
}

bool bearbeitet(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
}

QString feld(fb::Query& q, const char* name)
{
    return q.fieldByName(QString::fromLatin1(name)).asString();
}

// Writes one option inside the dialog's transaction, through the service if one is installed and
// otherwise through the main data module. Callers treat a result of 1 as success and anything else
// as failure.
int optionSchreiben(TFO_KonfigurationFirmendatenDM& dm, int id, const QString& wert)
{
    if (auto& f = KonfigurationFirmendatenDienste().OptionSchreiben)
        return f(dm.Transaktion, id, wert);
    return DataModuleMain->SchreibeOptionsWert(dm.Transaktion, id, wert);
}

} // namespace

// The position in this table is the common key of LabelVorlagen, ComboVorlagen and vorlagenWerte_,
// and the check order, the write order and the edition rules use it as plain numbers. Inserting or
// moving a row therefore means adjusting all of those. Categories "04" and "05" occur twice, so
// two drop-downs offer the same template files.
const std::array<TStdVorlage, 9>& TFO_KonfigurationFirmendaten01::StdVorlagen()
{
    static const std::array<TStdVorlage, 9> v = { {
        { "Angebote", "Angebote:", "RzComboBox_StdVorlageAngebote", "01", 70 },
        { "Aufträge", "Aufträge:", "RzComboBox_StdVorlageAuftraege", "02", 71 },
        { "Lieferscheine", "Lieferscheine:", "RzComboBox_StdVorlageLieferscheine", "03", 72 },
        { "Rechnungen", "Rechnungen:", "RzComboBox_StdVorlageRechnungen", "04", 73 },
        { "Gutschriften", "Gutschriften:", "RzComboBox_StdVorlageGutschriften", "04", 74 },
        { "Mahnungen (einzeln)", "Mahnungen (einzeln):", "RzComboBox_StdVorlageMahnungenEinzeln", "05", 75 },
        { "Mahnungen (Kundenkonto)", "Mahnungen (Kundenkonto):", "RzComboBox_StdVorlageMahnungenKundenkonto", "05",
            76 },
        { "Briefe", "Briefe:", "RzComboBox_StdVorlageBriefe", "06", 77 },
        { "Bestellungen", "Bestellungen:", "RzComboBox_StdVorlageBestellungen", "07", 78 },
    } };
    return v;
}

// Builds the window from the outside in: data source, buttons, side bar, then the five pages. The
// pages stay without stored values until FormShow, and the plugged-in steps come last because they
// place their controls on finished pages.
TFO_KonfigurationFirmendaten01::TFO_KonfigurationFirmendaten01(TFO_KonfigurationFirmendatenDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FO_KonfigurationFirmendaten01"));
    setWindowTitle(QStringLiteral("Konfiguration"));
    setEnterAsTab(true);
    // what the user changed decides whether closing without OK asks
    ui::ChangeWatch::of(*this);
    firma_ = new ui::DataSource(*dm.IBOQueryBAS_COMPANY, this);

    const auto [ok, abbrechen] = addOkCancel(QStringLiteral("Action_OK"), QStringLiteral("OK"),
        QStringLiteral("Action_Abbrechen"), QStringLiteral("Abbrechen"), mrAbort, [this] { perKnopf_ = true; });

    QWidget* client = clientArea();
    client->setMinimumSize(860, 600);
    SideBar = ui::make<QListWidget>(client, QStringLiteral("mxSideBarProKonfiguration"));
    SideBar->setGeometry(6, 6, 150, 588);
    const char* const aktionen[5] = { "ActionGruppeFirmendatenAktivieren", "ActionGruppeEinstellungenAktivieren",
        "ActionGruppeNummernkreiseAktivieren", "ActionGruppeAusgabeoptionenAktivieren",
        "ActionGruppeIndivFelderAktivieren" };
    const char* const bars[5] = { "RzGroupBarFirmendaten", "RzGroupBarEinstellungen", "RzGroupBarNummernkreise",
        "RzGroupBarAusgabeoptionen", "RzGroupBarIndivFelder" };
    LabelTitel = ui::make<QLabel>(client, QStringLiteral("LabelTitel"));
    LabelTitel->setGeometry(164, 6, 690, 26);
    QFont titel = LabelTitel->font();
    titel.setBold(true);
    titel.setPointSize(titel.pointSize() + 3);
    LabelTitel->setFont(titel);
    GroupBars = ui::make<QStackedWidget>(client, QStringLiteral("GroupBars"));
    GroupBars->setGeometry(164, 36, 690, 558);
    for (int i = 0; i < 5; ++i) {
        auto* item = new QListWidgetItem(QString::fromUtf8(kGruppenNamen[i]), SideBar);
        // The action name is kept as item data; switching groups goes by the row number.
        item->setData(Qt::UserRole, QString::fromLatin1(aktionen[i]));
        item->setSizeHint(QSize(140, 40));
        auto* seite = new QWidget;
        seite->setObjectName(QString::fromLatin1(bars[i]));
        GroupBars->addWidget(seite);
    }
    // The company page takes over the first group completely, including its own check, which
    // EinstellungenPruefen calls.
    Firmendaten = new TFirmendatenSeite(dm_, firma_, GroupBars->widget(0));
    Firmendaten->setObjectName(QStringLiteral("FirmendatenSeite"));
    Firmendaten->setGeometry(0, 0, 690, 558);
    // Brings the company group to the front before the page reports an error, because the user may
    // have pressed OK while looking at another group.
    Firmendaten->VorFehler = [this] { GroupBarUmschalten(kgFirmendaten); };
    // These members are shortcuts to controls that the company page has created; they point at the
    // same widgets and own nothing.
    EditFirmenname = Firmendaten->EditFirmenname;
    EditSteuernummer = Firmendaten->EditSteuernummer;
    EditPLZ = Firmendaten->EditPLZ;
    ComboLand = Firmendaten->ComboLand;
    ComboBundesland = Firmendaten->ComboBundesland;
    ComboFinanzamt = Firmendaten->ComboFinanzamt;
    LabelFinanzamt = Firmendaten->LabelFinanzamt;
    vorlagenAufbauen(GroupBars->widget(3));
    felderAufbauen(GroupBars->widget(4));
    // the mouse wheel over the side bar changes nothing
    SideBar->viewport()->installEventFilter(this);
    // GroupBarUmschalten switches the page first and the row afterwards, so the signal it causes
    // finds both equal and ends here. Without the comparison the switch would call itself a second
    // time. Row -1 means no selection and is ignored.
    connect(SideBar, &QListWidget::currentRowChanged, this, [this](int r) {
        if (r >= 0 && r + 1 != AktuelleGruppe())
            GroupBarUmschalten(r + 1);
    });

    addFooterButton(abbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    addFooterButton(ok, QStringLiteral("RzBitBtnOK"), true);

    // Runs at the end because the steps ask GruppenSeite for their page, which exists only after
    // the loop above. If the slot is empty, the two groups remain blank and are skipped when
    // reading, checking and saving.
    if (auto& einsetzen = KonfigurationFirmendatenDienste().SchritteEinsetzen)
        einsetzen(*this);
}

TFO_KonfigurationFirmendaten01::~TFO_KonfigurationFirmendaten01() = default;

// Translates the group number, starting at 1, to the page index, starting at 0. Numbers outside 1
// to 5 give a null pointer, which the caller has to expect.
QWidget* TFO_KonfigurationFirmendaten01::GruppenSeite(int gruppe) const
{
    return gruppe >= 1 && gruppe <= 5 ? GroupBars->widget(gruppe - 1) : nullptr;
}

// Takes ownership of the step. Only the two plugged-in groups are accepted; a step for another
// group is destroyed on return. Unlike the pages, schritte_ is indexed by the group number itself,
// without subtracting 1.
void TFO_KonfigurationFirmendaten01::SchrittSetzen(int gruppe, std::unique_ptr<TKonfigurationSchritt> schritt)
{
    if (gruppe == kgEinstellungen || gruppe == kgNummernkreise)
        schritte_[size_t(gruppe)] = std::move(schritt);
}

// Creates one row per table entry, in table order. The drop-downs stay empty until
// VorlagenAuslesen has read the template folders.
void TFO_KonfigurationFirmendaten01::vorlagenAufbauen(QWidget* seite)
{
    auto* box = ui::make<QGroupBox>(seite, QStringLiteral("RzGroupAusgabeoptionen_Vorlagen"));
    box->setTitle(QStringLiteral("Standard-Druckvorlagen"));
    box->setGeometry(0, 0, 690, 320);
    auto* g = new QGridLayout(box);
    for (size_t i = 0; i < StdVorlagen().size(); ++i) {
        const TStdVorlage& v = StdVorlagen()[i];
        LabelVorlagen[i] = new QLabel(QString::fromUtf8(v.label), box);
        g->addWidget(LabelVorlagen[i], int(i), 0);
        ComboVorlagen[i] = ui::make<QComboBox>(box, QString::fromLatin1(v.control));
        ComboVorlagen[i]->setToolTip(
            QStringLiteral("Die Vorlage, mit der %1 gedruckt werden").arg(QString::fromUtf8(v.name)));
        g->addWidget(ComboVorlagen[i], int(i), 1);
    }
    g->setColumnStretch(1, 1);
}

// Creates one tab with an editable grid for each field group. The tab index equals the field
// group, which FormShow and IndividuelleFelderAusAuftragAuswerten rely on when they address tabs
// by fg constants.
void TFO_KonfigurationFirmendaten01::felderAufbauen(QWidget* seite)
{
    TabIndivFelder = ui::make<QTabWidget>(seite, QStringLiteral("RzGroupBarIndivFelderGruppen"));
    TabIndivFelder->setGeometry(0, 0, 690, 300);
    TabIndivFelder->setUsesScrollButtons(true);
    for (int i = 0; i < kFeldgruppenAnzahl; ++i) {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("RzGroupIndivFelder%1").arg(i));
        auto* grid = ui::make<ui::DataGrid>(w, QStringLiteral("cxGridIndivFelder%1").arg(i));
        grid->setGeometry(4, 4, 330, 150);
        ui::GridView* v = grid->addView(QStringLiteral("cxGridIndivFelderView%1").arg(i));
        v->setDataSource(new ui::DataSource(*dm_.IBOQueryINDIVIDUALFIELDS[size_t(i)], this));
        v->setColumns(IndivFelderSpalten(250));
        v->setEditable(true);
        GridIndivFelder[size_t(i)] = v;
        // "Individuelle Felder (Kunden)" becomes "Kunden)" after the cut behind the opening
        // bracket, and chopped(1) leaves "Kunden".
        QString titel = QString::fromUtf8(kFeldgruppenTitel[i]);
        TabIndivFelder->addTab(w, titel.mid(titel.indexOf(QLatin1Char('(')) + 1).chopped(1));
    }
    CheckBoxWerteUebergeben
        = ui::make<QCheckBox>(TabIndivFelder->widget(fgAngebote), QStringLiteral("RzDBCheckBoxWerteUebergeben"));
    CheckBoxWerteUebergeben->setText(QStringLiteral("Werte an Lieferscheine u. Rechnungen übergeben"));
    CheckBoxWerteUebergeben->setGeometry(4, 164, 360, 22);
    connect(CheckBoxWerteUebergeben, &QCheckBox::toggled, this, [this](bool an) {
        // FormShow sets the box from the stored option; without this test, that alone would write
        // the option back.
        if (lesen_)
            return;
        // the option is written through at once
        fb::Query& o = *dm_.IBOQueryGemeinsameWerte;
        // A query already in Edit or Insert state goes straight on to the assignment; edit() is
        // needed just to leave Browse.
        if (o.state() == fb::DataSetState::Browse)
            o.edit();
        o.fieldByName(QStringLiteral("OPTIONVALUE")).setString(an ? QStringLiteral("true") : QStringLiteral("false"));
        o.post();
        IndividuelleFelderAusAuftragAuswerten(an);
    });
}

// Wheel events over the side bar's viewport are swallowed, since the list would otherwise scroll;
// everything else goes to the base class.
bool TFO_KonfigurationFirmendaten01::eventFilter(QObject* o, QEvent* e)
{
    if (o == SideBar->viewport() && e->type() == QEvent::Wheel)
        return true;
    return ui::DialogBase::eventFilter(o, e);
}

int TFO_KonfigurationFirmendaten01::AktuelleGruppe() const
{
    return GroupBars->currentIndex() + 1;
}

// The one place that changes the visible group, keeping page, side bar row and title in step.
// Invalid numbers are ignored. An open help balloon is hidden first, as it may point at a control
// of the page being left.
void TFO_KonfigurationFirmendaten01::GroupBarUmschalten(int gruppe)
{
    if (gruppe < 1 || gruppe > 5)
        return;
    if (helpBalloon())
        helpBalloon()->balloon()->hide();
    ui::WaitCursor sanduhr;
    GroupBars->setCurrentIndex(gruppe - 1);
    SideBar->setCurrentRow(gruppe - 1);
    LabelTitel->setText(QString::fromUtf8(kGruppenNamen[gruppe - 1]));
    GroupBars->currentWidget()->setFocus();
}

// With shared values, delivery notes and invoices take their fields from the orders, so their tabs
// are locked and greyed. The normal text colour is read from the "Angebote" tab, which is never
// locked here, so unlocking restores it.
void TFO_KonfigurationFirmendaten01::IndividuelleFelderAusAuftragAuswerten(bool gemeinsam)
{
    const QColor farbe = TabIndivFelder->tabBar()->tabTextColor(fgAngebote);
    for (int t : { int(fgLieferscheine), int(fgRechnungen) }) {
        TabIndivFelder->setTabEnabled(t, !gemeinsam);
        TabIndivFelder->tabBar()->setTabTextColor(t, gemeinsam ? kSilber : farbe);
    }
}

// Lists the template files of a category as pairs of shown text and stored value. The value is the
// file name without ".RTM"; the text ends at the first dot, and a language label follows if the
// part behind it is a number from 1 to 7. "Standard.2.RTM" gives the value "Standard.2" and the
// text "Standard" plus the label of language 2, while "Brief.RTM" gives "Brief" for both. The
// entries come in the order the directory delivers.
QList<TVorlagenEintrag> VorlagenDerKategorie(const QString& kategorie)
{
    const QString ordner = output::KategorieOrdner(output::TVorlagenKategorie(kategorie.toInt()));
    const QStringList dateien
        = QDir(ordner).entryList({ QStringLiteral("*.RTM") }, QDir::Files, QDir::Unsorted | QDir::IgnoreCase);
    QList<TVorlagenEintrag> eintraege;
    for (const QString& datei : dateien) {
        const QString wert = datei.left(datei.size() - 4);
        const int punkt = wert.indexOf(QLatin1Char('.'));
        const int sprache = punkt >= 0 ? wert.mid(punkt + 1).toInt() : 0;
        const QString text = wert.left(punkt >= 0 ? punkt : wert.size())
            + (sprache >= 1 && sprache <= 7 ? output::SprachBeschriftung(sprache, oberflaechenSprache()) : QString());
        eintraege.append({ text, wert });
    }
    return eintraege;
}

// Refills every drop-down of one category and, in parallel, its list of stored values; both must
// keep the same order because saving looks the value up by the selected index. For "04" the
// targets are the positions 3 and 4, and the folder is still read just once.
void TFO_KonfigurationFirmendaten01::VorlagenAuslesen(const QString& kategorie)
{
    std::vector<size_t> ziele;
    for (size_t i = 0; i < StdVorlagen().size(); ++i)
        if (QLatin1String(StdVorlagen()[i].kategorie) == kategorie) {
            ziele.push_back(i);
            ComboVorlagen[i]->clear();
            vorlagenWerte_[i].clear();
        }
    for (const TVorlagenEintrag& e : VorlagenDerKategorie(kategorie))
        for (size_t i : ziele) {
            ComboVorlagen[i]->addItem(e.text);
            vorlagenWerte_[i] << e.wert;
        }
    // Adding the first item to an empty drop-down selects it. Resetting to -1 keeps a template
    // from looking chosen before the stored one is known.
    for (size_t i : ziele)
        ComboVorlagen[i]->setCurrentIndex(-1);
}

void TFO_KonfigurationFirmendaten01::FormActivate()
{
    ContainerAktionBeiFocuswechsel(this, true);
}

void TFO_KonfigurationFirmendaten01::EditionAnwenden()
{
    // the distributor edition has no orders, delivery notes and dunning per customer account here
    const bool edition3 = Global && Global->Frontend && Global->Frontend->Edition == 3;
    // Positions in StdVorlagen(): "Aufträge", "Lieferscheine" and "Mahnungen (Kundenkonto)".
    for (int i : { 1, 2, 6 }) {
        LabelVorlagen[size_t(i)]->setVisible(!edition3);
        ComboVorlagen[size_t(i)]->setVisible(!edition3);
    }
    TabIndivFelder->setTabVisible(fgLieferscheine, !edition3);
    // the group captions in the colours of the edition layout
    if (edition3)
        SideBar->setStyleSheet(QStringLiteral("QListWidget { background: white; color: black; }"));
    if (Global && Global->Anwendungslayout) {
        const TAnwendungslayout& l = *Global->Anwendungslayout;
        const QColor titel
            = ui::toQColor(edition3 ? l.Farbe_FormBorderStyleNone_RahmenFarbe : l.Farbe_BackgroundFrameHeaderStart);
        QPalette p = LabelTitel->palette();
        p.setColor(QPalette::WindowText, titel);
        LabelTitel->setPalette(p);
    }
}

// The order matters: the edition decides what is visible, the template lists are filled, the start
// group is chosen, and only then are the stored settings selected.
void TFO_KonfigurationFirmendaten01::FormShow()
{
    EditionAnwenden();
    lesen_ = true;
    // No row counts as off. With a row, the box is on unless the text is "false" in upper or lower
    // case.
    const bool gemeinsam = !dm_.IBOQueryGemeinsameWerte->isEmpty()
        && feld(*dm_.IBOQueryGemeinsameWerte, "OPTIONVALUE").toLower() != QLatin1String("false");
    CheckBoxWerteUebergeben->setChecked(gemeinsam);
    // Called directly because the toggled handler returns early while lesen_ is set, and
    // setChecked sends no signal when the state stays the same.
    IndividuelleFelderAusAuftragAuswerten(gemeinsam);
    for (const char* k : { "01", "02", "03", "05", "04", "06", "07" })
        VorlagenAuslesen(QString::fromLatin1(k));

    Firmendaten->Anzeigen();

    // the start group
    if (dm_.Seite == 1 && dm_.Feldgruppe >= 0 && dm_.Feldgruppe < kFeldgruppenAnzahl) {
        int g = dm_.Feldgruppe;
        const bool option = !dm_.IBOQueryGemeinsameWerte->isEmpty()
            && feld(*dm_.IBOQueryGemeinsameWerte, "OPTIONVALUE").toLower() == QLatin1String("true");
        // Both tabs are locked while the values are shared, so a request for one of them opens the
        // "Angebote" tab, where the shared fields are edited.
        if (option && (g == fgLieferscheine || g == fgRechnungen))
            g = fgAngebote;
        GroupBarUmschalten(kgIndivFelder);
        TabIndivFelder->setCurrentIndex(g);
    } else {
        GroupBarUmschalten(kgFirmendaten);
    }
    lesen_ = false;
    EinstellungenAuslesen();
}

// Reads the plugged-in steps first and the templates last, stopping at the first failure. Groups
// without a step are passed over.
bool TFO_KonfigurationFirmendaten01::EinstellungenAuslesen()
{
    ui::WaitCursor sanduhr;
    lesen_ = true;
    bool ok = true;
    for (int g : { int(kgEinstellungen), int(kgNummernkreise) })
        if (ok && schritte_[size_t(g)])
            ok = schritte_[size_t(g)]->auslesen();
    if (ok)
        ok = vorlagenAuslesen();
    lesen_ = false;
    return ok;
}

// Selects the stored template in each drop-down. It needs the value lists from VorlagenAuslesen: a
// name without a matching file gives index -1, so the drop-down shows nothing.
bool TFO_KonfigurationFirmendaten01::vorlagenAuslesen()
{
    try {
        for (size_t i = 0; i < StdVorlagen().size(); ++i) {
            const QString name = output::StandardName(output::TStandardVorlage(StdVorlagen()[i].option));
            ComboVorlagen[i]->setCurrentIndex(int(vorlagenWerte_[i].indexOf(name)));
        }
        return true;
    } catch (const std::exception&) {
        MeldungAnzeigen(QStringLiteral(
            "Es ist ein Fehler beim Auslesen der Einstellungen für Standard-Druckvorlagen aufgetreten!"));
        return false;
    }
}

// The group has to be switched before the focus is set, because a control on a hidden page cannot
// take it visibly. An empty text shows no message, for a caller that has already reported the
// error.
void TFO_KonfigurationFirmendaten01::fehlerZeigen(int gruppe, QWidget* feldW, const QString& text)
{
    GroupBarUmschalten(gruppe);
    if (feldW)
        feldW->setFocus();
    if (!text.isEmpty())
        MeldungAnzeigen(text);
}

// Goes through the drop-downs in checking order and stops at the first empty one, so the user gets
// one message at a time.
bool TFO_KonfigurationFirmendaten01::vorlagenPruefen()
{
    const bool edition3 = Global && Global->Frontend && Global->Frontend->Edition == 3;
    for (int i : kPruefFolge) {
        // Positions 1, 2 and 6 are hidden in this edition, so the user could not fill them and an
        // empty one must not block OK.
        if (edition3 && (i == 1 || i == 2 || i == 5 || i == 6))
            continue;
        if (ComboVorlagen[size_t(i)]->currentIndex() < 0) {
            fehlerZeigen(kgAusgabeoptionen, ComboVorlagen[size_t(i)],
                QStringLiteral("Das Feld \"Standard-Vorlage %1\" darf nicht leer sein!")
                    .arg(QString::fromUtf8(StdVorlagen()[size_t(i)].name)));
            return false;
        }
    }
    return true;
}

// Checks the company page, then the steps, then the templates. The first failure ends the run, and
// that part has shown its own message. A post refused by the database throws and is caught in
// FormCloseQuery.
bool TFO_KonfigurationFirmendaten01::EinstellungenPruefen()
{
    ui::WaitCursor sanduhr;
    fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
    if (bearbeitet(f))
        f.post(); // trims the row before it is checked
    if (!Firmendaten->Pruefen())
        return false;
    for (int g : { int(kgEinstellungen), int(kgNummernkreise) })
        if (schritte_[size_t(g)] && !schritte_[size_t(g)]->pruefen())
            return false;
    return vorlagenPruefen();
}

// Writes the nine template options. A drop-down without a selection is stored as an empty text.
// When a write fails, the earlier ones have already been made in the same transaction, so undoing
// them is a matter for that transaction and not for this loop.
bool TFO_KonfigurationFirmendaten01::vorlagenSpeichern()
{
    for (int i : kSpeicherFolge) {
        const int index = ComboVorlagen[size_t(i)]->currentIndex();
        const QString wert = index >= 0 ? vorlagenWerte_[size_t(i)].value(index) : QString();
        if (optionSchreiben(dm_, StdVorlagen()[size_t(i)].option, wert) != 1) {
            fehlerZeigen(kgAusgabeoptionen, ComboVorlagen[size_t(i)],
                QStringLiteral("Es ist ein Fehler beim Speichern der Standard-Druckvorlagen aufgetreten!"));
            return false;
        }
    }
    return true;
}

// Must follow a successful EinstellungenPruefen, since the template values are written here
// without another check.
bool TFO_KonfigurationFirmendaten01::EinstellungenSpeichern()
{
    ui::WaitCursor sanduhr;
    for (int g : { int(kgEinstellungen), int(kgNummernkreise) })
        if (schritte_[size_t(g)] && !schritte_[size_t(g)]->speichern())
            return false;
    return vorlagenSpeichern();
}

// Decides whether the dialog may close. With OK it checks and saves, and a failure keeps the
// window open. Any other way out asks closeChoice: Discard lets the window close without saving,
// Stay keeps it open, and the remaining answer means save.
void TFO_KonfigurationFirmendaten01::FormCloseQuery(int result, bool& canClose)
{
    if (helpBalloon())
        helpBalloon()->balloon()->hide();
    if (result != mrOk) {
        // "Abbrechen", Escape or the window's close button
        const ui::CloseChoice wahl = ui::closeChoice(*this);
        if (wahl == ui::CloseChoice::Discard) {
            perKnopf_ = false;
            return;
        }
        if (wahl == ui::CloseChoice::Stay) {
            canClose = false;
            return;
        }
        // Saving turns this close into an OK: the current attempt is refused and the modal result
        // set to mrOk, so that checking and saving happen in the one branch below.
        canClose = false;
        perKnopf_ = true;
        setModalResult(mrOk);
        return;
    }
    perKnopf_ = false;
    try {
        // The short circuit guarantees that nothing is saved after a failed check.
        if (!EinstellungenPruefen() || !EinstellungenSpeichern())
            canClose = false;
    } catch (const std::exception& e) {
        // a refused post: the dialog stays open with the database's text, nothing counts as saved
        MeldungAnzeigen(QString::fromUtf8(e.what()));
        canClose = false;
    }
}

// Runs the dialog modally and returns its result. The dialog keeps a reference to dm and works on
// its queries and transaction, so dm must outlive the call; no commit is made here.
int KonfigurationDialogZeigen(TFO_KonfigurationFirmendatenDM& dm)
{
    TFO_KonfigurationFirmendaten01 f(dm);
    return ui::execModal(f);
}
