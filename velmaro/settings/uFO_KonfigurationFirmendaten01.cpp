#include "velmaro/settings/uFO_KonfigurationFirmendaten01.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/uDataModuleMain.h"
#include "velmaro/core/uFormMain.h"
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/core/uUN_Standardmeldungen.h"
#include "velmaro/output/uVorlagenAblage.h"
#include "velmaro/partners/uFormOrtPLZSuche.h"
#include "velmaro/settings/uFO_KonfigurationFirmendatenDM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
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

const char* const kGruppenNamen[5]
    = { "Firmendaten", "Einstellungen", "Nummernkreise", "Ausgabeoptionen", "Individuelle Felder" };

const char* const kFeldgruppenTitel[kFeldgruppenAnzahl] = { "Individuelle Felder (Kunden)",
    "Individuelle Felder (Lieferanten)", "Individuelle Felder (Artikel)", "Individuelle Felder (Briefe)",
    "Individuelle Felder (Angebote / Aufträge)", "Individuelle Felder (Lieferscheine)",
    "Individuelle Felder (Rechnungen)", "Individuelle Felder (Bestellungen)" };

// the order of the checks of the template drop-downs (indexes into StdVorlagen())
constexpr int kPruefFolge[9] = { 0, 1, 2, 5, 6, 3, 4, 7, 8 };
// the order of the option writes: 70, 71, 72, 73, 74, 77, 78, 75, 76
constexpr int kSpeicherFolge[9] = { 0, 1, 2, 3, 4, 7, 8, 5, 6 };

const QColor kSilber(0xC0, 0xC0, 0xC0);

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

int optionSchreiben(TFO_KonfigurationFirmendatenDM& dm, int id, const QString& wert)
{
    if (auto& f = KonfigurationFirmendatenDienste().OptionSchreiben)
        return f(dm.Transaktion, id, wert);
    return DataModuleMain->SchreibeOptionsWert(dm.Transaktion, id, wert);
}

int steuernummerPruefen(const QString& nummer, int finanzamt, QString& formatiert)
{
    if (auto& f = KonfigurationFirmendatenDienste().IstSteuernummerKorrekt)
        return f(nummer, finanzamt, formatiert);
    return -1; // no check available: the number is taken as typed
}

void ortPlzSuchen(const QString& land, const QString& plz, const QString& ort, QString& ergebnis, int modus)
{
    if (auto& f = KonfigurationFirmendatenDienste().OrtPLZSuche)
        f(land, plz, ort, ergebnis, modus);
    else
        OrtPLZSuche(land, plz, ort, ergebnis, modus);
}

QLineEdit* zeile(QWidget* parent, QGridLayout* g, int r, const QString& label, const QString& name, ui::DataSource* ds,
    const char* spalte, const QString& hinweis = {})
{
    g->addWidget(new QLabel(label, parent), r, 0);
    auto* e = ui::make<QLineEdit>(parent, name);
    ui::bind(e, ds, QString::fromLatin1(spalte));
    if (!hinweis.isEmpty())
        e->setToolTip(hinweis);
    g->addWidget(e, r, 1);
    return e;
}

} // namespace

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

TFO_KonfigurationFirmendaten01::TFO_KonfigurationFirmendaten01(TFO_KonfigurationFirmendatenDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FO_KonfigurationFirmendaten01"));
    setWindowTitle(QStringLiteral("Konfiguration"));
    setEnterAsTab(true);
    firma_ = new ui::DataSource(*dm.IBOQueryBAS_COMPANY, this);

    auto* ok = actions().add(QStringLiteral("Action_OK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] {
        perKnopf_ = true;
        setModalResult(mrOk);
    });
    auto* abbrechen = actions().add(
        QStringLiteral("Action_Abbrechen"), QStringLiteral("Abbrechen"), QKeySequence(Qt::Key_F12), [this] {
            perKnopf_ = true;
            setModalResult(mrAbort);
        });
    ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    abbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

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
        item->setData(Qt::UserRole, QString::fromLatin1(aktionen[i]));
        item->setSizeHint(QSize(140, 40));
        auto* seite = new QWidget;
        seite->setObjectName(QString::fromLatin1(bars[i]));
        GroupBars->addWidget(seite);
    }
    firmendatenAufbauen(GroupBars->widget(0));
    vorlagenAufbauen(GroupBars->widget(3));
    felderAufbauen(GroupBars->widget(4));
    connect(SideBar, &QListWidget::currentRowChanged, this, [this](int r) {
        if (r >= 0 && r + 1 != AktuelleGruppe())
            GroupBarUmschalten(r + 1);
    });

    addFooterButton(abbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    addFooterButton(ok, QStringLiteral("RzBitBtnOK"), true);

    if (auto& einsetzen = KonfigurationFirmendatenDienste().SchritteEinsetzen)
        einsetzen(*this);
}

TFO_KonfigurationFirmendaten01::~TFO_KonfigurationFirmendaten01() = default;

QWidget* TFO_KonfigurationFirmendaten01::GruppenSeite(int gruppe) const
{
    return gruppe >= 1 && gruppe <= 5 ? GroupBars->widget(gruppe - 1) : nullptr;
}

void TFO_KonfigurationFirmendaten01::SchrittSetzen(int gruppe, std::unique_ptr<TKonfigurationSchritt> schritt)
{
    if (gruppe == kgEinstellungen || gruppe == kgNummernkreise)
        schritte_[size_t(gruppe)] = std::move(schritt);
}

void TFO_KonfigurationFirmendaten01::firmendatenAufbauen(QWidget* seite)
{
    auto* anschrift = ui::make<QGroupBox>(seite, QStringLiteral("RzGroupFirmendaten_Anschrift"));
    anschrift->setTitle(QStringLiteral("Firmenangaben"));
    anschrift->setGeometry(0, 0, 690, 300);
    auto* g = new QGridLayout(anschrift);
    ui::DataSource* ds = firma_;
    EditFirmenname = zeile(anschrift, g, 0, QStringLiteral("Firmenname:"), QStringLiteral("DBEditFirmenname"), ds,
        "NAME1", QStringLiteral("Der Name Ihrer Firma (Pflichtfeld)"));
    EditName2 = zeile(anschrift, g, 1, QStringLiteral("ggf. abweichende Firmenbezeichnung:"),
        QStringLiteral("DBEditName2"), ds, "NAME2");
    EditArt = zeile(anschrift, g, 2, QStringLiteral("Art des Unternehmens:"), QStringLiteral("DBEditArt"), ds,
        "COMPANYKIND", QStringLiteral("z.B. GmbH, e.K., GbR (Pflichtfeld)"));
    EditStrasse = zeile(anschrift, g, 3, QStringLiteral("Straße:"), QStringLiteral("DBEditStrasse"), ds, "STREET");
    g->addWidget(new QLabel(QStringLiteral("Land:"), anschrift), 4, 0);
    ComboLand = ui::make<QComboBox>(anschrift, QStringLiteral("DBLookupComboBoxLand"));
    g->addWidget(ComboLand, 4, 1);
    EditPLZ = zeile(anschrift, g, 5, QStringLiteral("PLZ:"), QStringLiteral("DBEditPLZ"), ds, "ZIPCODE");
    EditOrt = zeile(anschrift, g, 6, QStringLiteral("Ort:"), QStringLiteral("DBEditOrt"), ds, "CITY");
    EditTelefon = zeile(anschrift, g, 7, QStringLiteral("Telefon:"), QStringLiteral("DBEditTelefon"), ds, "PHONE1");
    EditFax = zeile(anschrift, g, 8, QStringLiteral("Fax:"), QStringLiteral("DBEditFax"), ds, "FAX");
    EditEMail = zeile(anschrift, g, 9, QStringLiteral("E-Mail:"), QStringLiteral("DBEditEMail"), ds, "EMAIL");

    auto* fa = ui::make<QGroupBox>(seite, QStringLiteral("RzGroupFirmendaten_04"));
    fa->setTitle(QStringLiteral("Finanzamt"));
    fa->setGeometry(0, 306, 690, 250);
    auto* f = new QGridLayout(fa);
    EditSteuernummer = zeile(fa, f, 0, QStringLiteral("Steuernummer:"), QStringLiteral("DBEditSteuernummer"), ds,
        "TAXNUMBER", QStringLiteral("Ihre Steuernummer, wie sie das Finanzamt vergeben hat"));
    EditUStId
        = zeile(fa, f, 1, QStringLiteral("Umsatzsteuer Identnummer:"), QStringLiteral("DBEditUStId"), ds, "VATID");
    f->addWidget(new QLabel(QStringLiteral("Bundesland:"), fa), 2, 0);
    ComboBundesland = ui::make<QComboBox>(fa, QStringLiteral("DBComboBoxBundesland"));
    for (const auto& [code, text] : Bundeslaender())
        ComboBundesland->addItem(text, code);
    f->addWidget(ComboBundesland, 2, 1);
    f->addWidget(new QLabel(QStringLiteral("Finanzamt:"), fa), 3, 0);
    ComboFinanzamt = ui::make<QComboBox>(fa, QStringLiteral("DBLookupComboBoxFinanzamt"));
    f->addWidget(ComboFinanzamt, 3, 1);
    const char* const faLabels[7] = { "Straße:", "PLZ:", "Ort:", "Telefon 1:", "Fax:", "E-Mail:", "Homepage:" };
    auto* adresse = new QGridLayout;
    for (int i = 0; i < 7; ++i) {
        adresse->addWidget(new QLabel(QString::fromUtf8(faLabels[i]), fa), i / 2, (i % 2) * 2);
        LabelFinanzamt[size_t(i)] = ui::make<QLabel>(fa, QStringLiteral("LabelFinanzamt%1").arg(i + 1));
        adresse->addWidget(LabelFinanzamt[size_t(i)], i / 2, (i % 2) * 2 + 1);
    }
    LabelFinanzamt[6]->setOpenExternalLinks(true);
    auto* anschriftFa = new QLabel(QStringLiteral("Anschrift Finanzamt"), fa);
    f->addWidget(anschriftFa, 4, 0);
    f->addLayout(adresse, 4, 1);

    // postcode and town assistance on leaving a changed field
    connect(EditPLZ, &QLineEdit::textEdited, this, [this] { plzGeaendert_ = true; });
    connect(EditOrt, &QLineEdit::textEdited, this, [this] { ortGeaendert_ = true; });
    connect(EditPLZ, &QLineEdit::editingFinished, this, [this] { plzVerlassen(); });
    connect(EditOrt, &QLineEdit::editingFinished, this, [this] { ortVerlassen(); });
    connect(EditSteuernummer, &QLineEdit::editingFinished, this, [this] { steuernummerVerlassen(); });
    connect(ComboBundesland, &QComboBox::activated, this, [this] {
        if (lesen_)
            return;
        if (firma_->ensureEditing())
            dm_.IBOQueryBAS_COMPANY->fieldByName(QStringLiteral("REGION"))
                .setString(ComboBundesland->currentData().toString());
        finanzaemterFiltern();
    });
    connect(ComboFinanzamt, &QComboBox::activated, this, [this] {
        if (lesen_)
            return;
        if (firma_->ensureEditing())
            dm_.IBOQueryBAS_COMPANY->fieldByName(QStringLiteral("TAXOFFICE"))
                .setString(ComboFinanzamt->currentData().toString());
        finanzamtAnzeigen();
    });
    connect(ComboLand, &QComboBox::activated, this, [this] {
        if (!lesen_ && firma_->ensureEditing())
            dm_.IBOQueryBAS_COMPANY->fieldByName(QStringLiteral("COUNTRY"))
                .setString(ComboLand->currentData().toString());
    });
}

void TFO_KonfigurationFirmendaten01::vorlagenAufbauen(QWidget* seite)
{
    auto* box = ui::make<QGroupBox>(seite, QStringLiteral("RzGroupAusgabeoptionen_Vorlagen"));
    box->setTitle(QStringLiteral("Standard-Druckvorlagen"));
    box->setGeometry(0, 0, 690, 320);
    auto* g = new QGridLayout(box);
    for (size_t i = 0; i < StdVorlagen().size(); ++i) {
        const TStdVorlage& v = StdVorlagen()[i];
        g->addWidget(new QLabel(QString::fromUtf8(v.label), box), int(i), 0);
        ComboVorlagen[i] = ui::make<QComboBox>(box, QString::fromLatin1(v.control));
        ComboVorlagen[i]->setToolTip(
            QStringLiteral("Die Vorlage, mit der %1 gedruckt werden").arg(QString::fromUtf8(v.name)));
        g->addWidget(ComboVorlagen[i], int(i), 1);
    }
    g->setColumnStretch(1, 1);
}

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
        ui::GridColumn aktiv;
        aktiv.field = QStringLiteral("USED");
        aktiv.caption = QStringLiteral("Aktiv");
        aktiv.width = 50;
        aktiv.readOnly = false;
        aktiv.editor = ui::EditorKind::Check;
        aktiv.alignment = Qt::AlignCenter;
        aktiv.valueList = { { 1, QStringLiteral("\u2611") }, { 0, QStringLiteral("\u2610") },
            { QVariant(), QStringLiteral("\u2610") } };
        ui::GridColumn name;
        name.field = QStringLiteral("NAME");
        name.caption = QStringLiteral("Feldname");
        name.width = 250;
        name.readOnly = false;
        name.createEditor = [](QWidget* parent) {
            auto* e = new QLineEdit(parent);
            e->setMaxLength(20);
            return e;
        };
        v->setColumns({ aktiv, name });
        v->setEditable(true);
        GridIndivFelder[size_t(i)] = v;
        QString titel = QString::fromUtf8(kFeldgruppenTitel[i]);
        TabIndivFelder->addTab(w, titel.mid(titel.indexOf(QLatin1Char('(')) + 1).chopped(1));
    }
    CheckBoxWerteUebergeben
        = ui::make<QCheckBox>(TabIndivFelder->widget(fgAngebote), QStringLiteral("RzDBCheckBoxWerteUebergeben"));
    CheckBoxWerteUebergeben->setText(QStringLiteral("Werte an Lieferscheine u. Rechnungen übergeben"));
    CheckBoxWerteUebergeben->setGeometry(4, 164, 360, 22);
    connect(CheckBoxWerteUebergeben, &QCheckBox::toggled, this, [this](bool an) {
        if (lesen_)
            return;
        // the option is written through at once
        fb::Query& o = *dm_.IBOQueryGemeinsameWerte;
        if (o.state() == fb::DataSetState::Browse)
            o.edit();
        o.fieldByName(QStringLiteral("OPTIONVALUE")).setString(an ? QStringLiteral("true") : QStringLiteral("false"));
        o.post();
        IndividuelleFelderAusAuftragAuswerten(an);
    });
}

int TFO_KonfigurationFirmendaten01::AktuelleGruppe() const
{
    return GroupBars->currentIndex() + 1;
}

void TFO_KonfigurationFirmendaten01::GroupBarUmschalten(int gruppe)
{
    if (gruppe < 1 || gruppe > 5)
        return;
    ui::WaitCursor sanduhr;
    GroupBars->setCurrentIndex(gruppe - 1);
    SideBar->setCurrentRow(gruppe - 1);
    LabelTitel->setText(QString::fromUtf8(kGruppenNamen[gruppe - 1]));
    GroupBars->currentWidget()->setFocus();
}

void TFO_KonfigurationFirmendaten01::IndividuelleFelderAusAuftragAuswerten(bool gemeinsam)
{
    const QColor farbe = TabIndivFelder->tabBar()->tabTextColor(fgAngebote);
    for (int t : { int(fgLieferscheine), int(fgRechnungen) }) {
        TabIndivFelder->setTabEnabled(t, !gemeinsam);
        TabIndivFelder->tabBar()->setTabTextColor(t, gemeinsam ? kSilber : farbe);
    }
}

void TFO_KonfigurationFirmendaten01::VorlagenAuslesen(const QString& kategorie)
{
    const QString ordner = output::KategorieOrdner(output::TVorlagenKategorie(kategorie.toInt()));
    std::vector<size_t> ziele;
    for (size_t i = 0; i < StdVorlagen().size(); ++i)
        if (QLatin1String(StdVorlagen()[i].kategorie) == kategorie) {
            ziele.push_back(i);
            ComboVorlagen[i]->clear();
            vorlagenWerte_[i].clear();
        }
    const QStringList dateien
        = QDir(ordner).entryList({ QStringLiteral("*.RTM") }, QDir::Files, QDir::Unsorted | QDir::IgnoreCase);
    for (const QString& datei : dateien) {
        const QString wert = datei.left(datei.size() - 4);
        const int punkt = wert.indexOf(QLatin1Char('.'));
        const int sprache = punkt >= 0 ? wert.mid(punkt + 1).toInt() : 0;
        const QString text = wert.left(punkt >= 0 ? punkt : wert.size())
            + (sprache >= 1 && sprache <= 7 ? output::SprachBeschriftung(sprache, oberflaechenSprache()) : QString());
        for (size_t i : ziele) {
            ComboVorlagen[i]->addItem(text);
            vorlagenWerte_[i] << wert;
        }
    }
    for (size_t i : ziele)
        ComboVorlagen[i]->setCurrentIndex(-1);
}

void TFO_KonfigurationFirmendaten01::FormShow()
{
    lesen_ = true;
    const bool gemeinsam = !dm_.IBOQueryGemeinsameWerte->isEmpty()
        && feld(*dm_.IBOQueryGemeinsameWerte, "OPTIONVALUE").toLower() != QLatin1String("false");
    CheckBoxWerteUebergeben->setChecked(gemeinsam);
    IndividuelleFelderAusAuftragAuswerten(gemeinsam);
    for (const char* k : { "01", "02", "03", "05", "04", "06", "07" })
        VorlagenAuslesen(QString::fromLatin1(k));

    // the countries and the tax offices of the chosen state
    fb::Query& l = *dm_.IBOQuerySUP_COUNTRIES;
    ComboLand->clear();
    for (int r = 0; r < l.rowCount(); ++r)
        ComboLand->addItem(l.text(r, l.fieldIndex(QStringLiteral("CODE"))) + QStringLiteral(" - ")
                + l.text(r, l.fieldIndex(QStringLiteral("COUNTRY"))),
            l.text(r, l.fieldIndex(QStringLiteral("CODE"))));
    fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
    ComboLand->setCurrentIndex(ComboLand->findData(feld(f, "COUNTRY")));
    ComboBundesland->setCurrentIndex(std::max(0, ComboBundesland->findData(feld(f, "REGION"))));
    finanzaemterFiltern();

    // the start group
    if (dm_.Seite == 1 && dm_.Feldgruppe >= 0 && dm_.Feldgruppe < kFeldgruppenAnzahl) {
        int g = dm_.Feldgruppe;
        const bool option = !dm_.IBOQueryGemeinsameWerte->isEmpty()
            && feld(*dm_.IBOQueryGemeinsameWerte, "OPTIONVALUE").toLower() == QLatin1String("true");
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

void TFO_KonfigurationFirmendaten01::finanzaemterFiltern()
{
    const QString code = ComboBundesland->currentData().toString();
    const QString gewaehlt = feld(*dm_.IBOQueryBAS_COMPANY, "TAXOFFICE");
    const TFinanzaemter& fa = *dm_.Finanzaemter;
    ComboFinanzamt->clear();
    // a prefix of the office numbers, never a filter text built from the input
    for (int z : fa.ZeilenDesLandes(code))
        ComboFinanzamt->addItem(fa.Wert(z, QStringLiteral("Finanzamtsname")), fa.Wert(z, QStringLiteral("BUFA_Nr")));
    ComboFinanzamt->setCurrentIndex(ComboFinanzamt->findData(gewaehlt));
    finanzamtAnzeigen();
}

void TFO_KonfigurationFirmendaten01::finanzamtAnzeigen()
{
    const TFinanzaemter& fa = *dm_.Finanzaemter;
    const int z = fa.ZeileVon(feld(*dm_.IBOQueryBAS_COMPANY, "TAXOFFICE"));
    const char* const spalten[7] = { "Strasse", "PLZ", "Ort", "Telefon", "FAX", "EMail_Adresse", "URL" };
    for (int i = 0; i < 7; ++i)
        LabelFinanzamt[size_t(i)]->setText(fa.Wert(z, QString::fromLatin1(spalten[i])));
    const QString url = LabelFinanzamt[6]->text();
    if (!url.isEmpty())
        LabelFinanzamt[6]->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()));
}

void TFO_KonfigurationFirmendaten01::finanzamtSuchen(const QString& plz)
{
    fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
    if (!feld(f, "TAXOFFICE").isEmpty())
        return;
    const QString nummer = dm_.SucheFinanzamtNummerNachPLZ(plz);
    if (nummer.isEmpty())
        return;
    f.fieldByName(QStringLiteral("TAXOFFICE")).setString(nummer);
    finanzaemterFiltern();
}

void TFO_KonfigurationFirmendaten01::plzVerlassen()
{
    if (!plzGeaendert_)
        return;
    plzGeaendert_ = false;
    fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
    const QString plz = EditPLZ->text();
    if (plz.isEmpty() || !bearbeitet(f))
        return;
    if (auto* link = ui::FieldLink::of(EditPLZ))
        link->write();
    const QString ort = EditOrt->text();
    QString ergebnis;
    ortPlzSuchen(feld(f, "COUNTRY"), plz, ort, ergebnis, 0);
    if (!ort.isEmpty() && ergebnis.isEmpty())
        ergebnis = ort; // the town typed stays when nothing is found
    f.fieldByName(QStringLiteral("CITY")).setString(ergebnis);
    finanzamtSuchen(plz);
}

void TFO_KonfigurationFirmendaten01::ortVerlassen()
{
    if (!ortGeaendert_)
        return;
    ortGeaendert_ = false;
    fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
    const QString ort = EditOrt->text();
    if (ort.isEmpty() || !bearbeitet(f))
        return;
    if (auto* link = ui::FieldLink::of(EditOrt))
        link->write();
    const QString plz = EditPLZ->text();
    QString ergebnis;
    ortPlzSuchen(feld(f, "COUNTRY"), plz, ort, ergebnis, 1);
    if (!plz.isEmpty() && ergebnis.isEmpty())
        ergebnis = plz;
    f.fieldByName(QStringLiteral("ZIPCODE")).setString(ergebnis);
    finanzamtSuchen(ergebnis);
}

void TFO_KonfigurationFirmendaten01::steuernummerVerlassen()
{
    fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
    const QString nummer = EditSteuernummer->text();
    const QString amt = feld(f, "TAXOFFICE").trimmed();
    if (nummer.isEmpty() || amt.isEmpty())
        return;
    QString formatiert;
    const int r = steuernummerPruefen(nummer, amt.toInt(), formatiert);
    if (r > 0) {
        if (firma_->ensureEditing())
            f.fieldByName(QStringLiteral("TAXNUMBER")).setString(formatiert);
    } else if (r == 0) {
        HinweisAnzeigen(QStringLiteral("Die eingegebene Steuernummer scheint nicht korrekt zu sein!"));
    }
}

void TFO_KonfigurationFirmendaten01::fehlerZeigen(int gruppe, QWidget* feldW, const QString& text)
{
    GroupBarUmschalten(gruppe);
    if (feldW)
        feldW->setFocus();
    if (!text.isEmpty())
        MeldungAnzeigen(text);
}

bool TFO_KonfigurationFirmendaten01::firmendatenPruefen()
{
    try {
        fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
        const struct
        {
            const char* spalte;
            const char* name;
            QLineEdit* edit;
        } pflicht[] = { { "NAME1", "Firmenname", EditFirmenname }, { "STREET", "Straße", EditStrasse },
            { "COMPANYKIND", "Art des Unternehmens", EditArt }, { "ZIPCODE", "PLZ", EditPLZ },
            { "CITY", "Ort", EditOrt } };
        for (const auto& p : pflicht)
            if (feld(f, p.spalte).isEmpty()) {
                fehlerZeigen(kgFirmendaten, p.edit,
                    QStringLiteral("Das Feld \"%1\" darf nicht leer sein!").arg(QString::fromUtf8(p.name)));
                return false;
            }
        const QString nummer = feld(f, "TAXNUMBER").trimmed();
        const QString amt = feld(f, "TAXOFFICE").trimmed();
        if (!nummer.isEmpty() && !amt.isEmpty()) {
            QString formatiert;
            if (steuernummerPruefen(nummer, amt.toInt(), formatiert) == 0
                && FrageAnzeigen_JaNein(QStringLiteral("Die eingegebene Steuernummer scheint nicht korrekt zu "
                                                       "sein.\r\n\r\nSoll sie trotzdem gespeichert werden?"))
                    != 6) {
                fehlerZeigen(kgFirmendaten, EditSteuernummer, QString());
                return false;
            }
        }
        return true;
    } catch (const std::exception&) {
        fehlerZeigen(
            kgFirmendaten, nullptr, QStringLiteral("Es ist ein Fehler beim Prüfen der Firmendaten aufgetreten!"));
        return false;
    }
}

bool TFO_KonfigurationFirmendaten01::vorlagenPruefen()
{
    const bool edition3 = Global && Global->Frontend && Global->Frontend->Edition == 3;
    for (int i : kPruefFolge) {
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

bool TFO_KonfigurationFirmendaten01::EinstellungenPruefen()
{
    ui::WaitCursor sanduhr;
    fb::Query& f = *dm_.IBOQueryBAS_COMPANY;
    if (bearbeitet(f))
        f.post(); // trims the row before it is checked
    if (!firmendatenPruefen())
        return false;
    for (int g : { int(kgEinstellungen), int(kgNummernkreise) })
        if (schritte_[size_t(g)] && !schritte_[size_t(g)]->pruefen())
            return false;
    return vorlagenPruefen();
}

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

bool TFO_KonfigurationFirmendaten01::EinstellungenSpeichern()
{
    ui::WaitCursor sanduhr;
    for (int g : { int(kgEinstellungen), int(kgNummernkreise) })
        if (schritte_[size_t(g)] && !schritte_[size_t(g)]->speichern())
            return false;
    return vorlagenSpeichern();
}

void TFO_KonfigurationFirmendaten01::FormCloseQuery(int result, bool& canClose)
{
    if (helpBalloon())
        helpBalloon()->balloon()->hide();
    if (result == mrAbort) {
        perKnopf_ = false;
        return;
    }
    if (result != mrOk) {
        // the window's close button
        const int antwort = MeldungDatensatzGeaendert(this);
        if (antwort == 7)
            return;
        if (antwort != 6) {
            canClose = false;
            return;
        }
        canClose = false;
        perKnopf_ = true;
        setModalResult(mrOk);
        return;
    }
    perKnopf_ = false;
    try {
        if (!EinstellungenPruefen() || !EinstellungenSpeichern())
            canClose = false;
    } catch (const std::exception& e) {
        // a refused post: the dialog stays open with the database's text, nothing counts as saved
        MeldungAnzeigen(QString::fromUtf8(e.what()));
        canClose = false;
    }
}

int KonfigurationDialogZeigen(TFO_KonfigurationFirmendatenDM& dm)
{
    TFO_KonfigurationFirmendaten01 f(dm);
    return ui::execModal(f);
}
