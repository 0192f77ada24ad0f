// The pages of the article form beside the sales prices: the picture and the variables of
// the article text, the quantity inputs, the bill of materials and the production steps,
// the figures, the other fields, the documents, purchase and stock, the properties and the
// web shop.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/memtable/MemTable.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/rtl/Rtf.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/data/LookupCombo.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/articles/uArtikelFensterDienste.h"
#include "velmaro/articles/uArtikelMengenVorlagenDatei.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/articles/uArtikelStatistik.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/articles/uFormArtikelLieferanten.h"
#include "velmaro/articles/uFormArtikelMengenVorlagen.h"
#include "velmaro/articles/uFormArtikelOffeneVorgaenge.h"
#include "velmaro/articles/uFormArtikelTexte.h"
#include "velmaro/core/RowClipboard.h"
#include "velmaro/core/uFormMainWerte.h"
#include "velmaro/core/uGlobal.h"
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/partners/uFormStammdatenTabellen.h"
#include "velmaro/partners/uFrameDokumente.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

constexpr int kBildBreite = 500;
constexpr int kBildHoehe = 400;
constexpr int kDispositionLager = 2;
constexpr int kDispositionStueckliste = 3;

fb::Connection& verbindung()
{
    return DataModuleMain->IB_ConnectionMain;
}

QString f(const char* name)
{
    return QString::fromLatin1(name);
}

// a refused bill-of-materials row: the row check has told the user already
class TZeileAbgelehnt : public std::runtime_error
{
public:
    TZeileAbgelehnt()
        : std::runtime_error(std::string())
    {
    }
};

bool bearbeitet(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
}

QString anwendungsname()
{
    return Global && Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameLang : QString();
}

void fehler(const QString& caption, const QString& text)
{
    ui::showMessage({ ui::Icon::Error, caption, text, ui::buttons(ui::Ok) });
}

ui::GridColumn spalte(const char* feld, const QString& titel, int breite, bool bearbeitbar = true)
{
    ui::GridColumn c;
    c.field = QLatin1String(feld);
    c.caption = titel;
    c.width = breite;
    c.readOnly = !bearbeitbar;
    return c;
}

ui::GridColumn zahlSpalte(const char* feld, const QString& titel, int breite, const QString& format)
{
    ui::GridColumn c = spalte(feld, titel, breite);
    c.displayFormat = format;
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

ui::GridColumn idSpalte()
{
    ui::GridColumn id = spalte("ID", {}, 0, false);
    id.visibility = ui::ColumnVisibility::Never;
    return id;
}

QLabel* beschriftung(QWidget* parent, const QString& text, QRect g)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(g);
    return l;
}

ui::DbNumberEdit* zahlFeld(QWidget* parent, const QString& name, const QString& format)
{
    auto* e = ui::make<ui::DbNumberEdit>(parent, name);
    e->setDisplayFormat(format);
    return e;
}

QVariant zahlWert(const ui::DbNumberEdit* e)
{
    bool ok = false;
    const QVariant v = e->value(&ok);
    return ok ? v : QVariant();
}

QVariant feldWert(const fb::Field& feld)
{
    return feld.isNull() ? QVariant() : feld.value();
}

QString textOderNull(const QString& text)
{
    return text;
}

void comboWaehlen(QComboBox* box, const QVariant& wert)
{
    box->setCurrentIndex(wert.isValid() && !wert.isNull() ? box->findData(wert) : -1);
}

// the text of the proposal message with its second sentence
QString vorschlagsMeldung(const QString& satz)
{
    return QStringLiteral("Zu diesem Artikel existieren Bestellvorschläge, aus denen noch keine Bestellung erzeugt "
                          "wurde.\n\r")
        + satz + QStringLiteral("\n\r\n\rBitte verarbeiten oder löschen Sie erst diese Bestellvorschläge.");
}

} // namespace

// ---- building the pages ---------------------------------------------------------------------

void TFormArtikel::seitenAnlegen(QWidget* artikel)
{
    // Artikel: the date placeholders and the picture
    ButtonDatumsVariablen
        = ui::make<QPushButton>(artikel, QStringLiteral("ButtonDatumsVariablen"), QStringLiteral("Datums-Variablen"));
    ButtonDatumsVariablen->setGeometry(120, 236, 130, 26);
    PopupMenuDatumsVariablen = ui::make<QMenu>(this, QStringLiteral("PopupMenuDatumsVariablen"));
    {
        QMenu* vonBis = PopupMenuDatumsVariablen->addMenu(QStringLiteral("Datum Von - Bis"));
        const std::pair<const char*, const char*> dauern[] = { { "Dauer 1 Monat", "01" }, { "Dauer 2 Monate", "02" },
            { "Dauer 3 Monate", "03" }, { "Dauer 12 Monate", "12" } };
        for (const auto& [anfang, kennung] :
            { std::pair { "aktueller Monatsanfang", "00" }, std::pair { "nächster Monatsanfang", "01" } }) {
            QMenu* m = vonBis->addMenu(QString::fromUtf8(anfang));
            for (const auto& [dauer, monate] : dauern) {
                const QString platzhalter
                    = QStringLiteral("<SERIE_VB_MONAT_%1_%2>").arg(QLatin1String(kennung), QLatin1String(monate));
                m->addAction(QString::fromUtf8(dauer), this, [this, platzhalter] { VariableEinfuegen(platzhalter); });
            }
        }
        auto paar
            = [this](QMenu* oben, const QString& titel, const QString& art, const char* jetzt, const char* naechstes) {
                  QMenu* m = oben->addMenu(titel);
                  m->addAction(QString::fromUtf8(jetzt), this,
                      [this, art] { VariableEinfuegen(QStringLiteral("<SERIE_%1_00>").arg(art)); });
                  m->addAction(QString::fromUtf8(naechstes), this,
                      [this, art] { VariableEinfuegen(QStringLiteral("<SERIE_%1_01>").arg(art)); });
              };
        QMenu* monat = PopupMenuDatumsVariablen->addMenu(QStringLiteral("Monat"));
        paar(monat, QStringLiteral("Monat ausgeschrieben"), QStringLiteral("MONATLANG"), "aktueller Monat",
            "nächster Monat");
        paar(
            monat, QStringLiteral("Monat 2-Stellig"), QStringLiteral("MONATKURZ"), "aktueller Monat", "nächster Monat");
        QMenu* jahr = PopupMenuDatumsVariablen->addMenu(QStringLiteral("Jahr"));
        paar(jahr, QStringLiteral("Jahr 2-Stellig"), QStringLiteral("JAHRKURZ"), "aktuelles Jahr", "nächstes Jahr");
        paar(jahr, QStringLiteral("Jahr 4-Stellig"), QStringLiteral("JAHRLANG"), "aktuelles Jahr", "nächstes Jahr");
    }
    ButtonDatumsVariablen->setMenu(PopupMenuDatumsVariablen);

    auto* bildGruppe
        = ui::make<QGroupBox>(artikel, QStringLiteral("GroupBoxBild"), QStringLiteral("Bild des Artikels"));
    bildGruppe->setGeometry(650, 8, 230, 250);
    DBImageBild = ui::make<QLabel>(bildGruppe, QStringLiteral("DBImageBild"));
    DBImageBild->setGeometry(10, 22, 210, 180);
    DBImageBild->setAlignment(Qt::AlignCenter);
    DBImageBild->setFrameShape(QFrame::StyledPanel);
    DBImageBild->setScaledContents(false);
    DBImageBild->setToolTip(QStringLiteral("Grafik zum Artikel"));
    ButtonBildEinfuegen
        = ui::make<QPushButton>(bildGruppe, QStringLiteral("ButtonBildEinfuegen"), QStringLiteral("Einfügen"));
    ButtonBildEinfuegen->setGeometry(10, 212, 100, 26);
    ButtonBildLoeschen
        = ui::make<QPushButton>(bildGruppe, QStringLiteral("ButtonBildLoeschen"), QStringLiteral("Löschen"));
    ButtonBildLoeschen->setGeometry(120, 212, 100, 26);
    connect(ButtonBildEinfuegen, &QPushButton::clicked, this, [this] {
        const QString datei = QFileDialog::getOpenFileName(this, QStringLiteral("Bild einfügen"), QString(),
            QStringLiteral("Bilder (*.jpg *.jpeg *.png *.bmp *.gif)"));
        if (!datei.isEmpty())
            BildLaden(datei);
    });
    connect(ButtonBildLoeschen, &QPushButton::clicked, this, [this] { BildLoeschen(); });
    // the picture's own menu: to and from the clipboard, deleted, saved as a file
    auto kopieren = [this] {
        QImage bild;
        if (bild.loadFromData(bild_))
            QApplication::clipboard()->setImage(bild);
    };
    DBImageBild->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* ausschneiden = new QAction(QStringLiteral("Ausschneiden"), DBImageBild);
    connect(ausschneiden, &QAction::triggered, this, [this, kopieren] {
        kopieren();
        BildLoeschen();
    });
    auto* kopie = new QAction(QStringLiteral("Kopieren"), DBImageBild);
    connect(kopie, &QAction::triggered, this, kopieren);
    auto* loeschen = new QAction(QStringLiteral("Löschen"), DBImageBild);
    connect(loeschen, &QAction::triggered, this, [this] { BildLoeschen(); });
    auto* speichern = new QAction(QStringLiteral("Speichern unter..."), DBImageBild);
    connect(speichern, &QAction::triggered, this, [this] {
        if (bild_.isEmpty())
            return;
        const QString datei = QFileDialog::getSaveFileName(
            this, QStringLiteral("Grafik zum Artikel"), QString(), QStringLiteral("JPEG-Bild (*.jpg)"));
        QFile ziel(datei);
        if (!datei.isEmpty() && (!ziel.open(QIODevice::WriteOnly) || ziel.write(bild_) != bild_.size()))
            fehler(QStringLiteral("Fehler beim Speichern..."), ziel.errorString());
    });
    DBImageBild->addActions({ ausschneiden, kopie, loeschen, speichern });

    // Preisbezug
    auto* bezug = new QWidget;
    bezug->setObjectName(QStringLiteral("TabSheetPreisbezug"));
    auto* bezugLayout = new QVBoxLayout(bezug);
    bezugLayout->addWidget(new QLabel(
        QStringLiteral("Werden für die Preisermittlung ausser der Anzahl weitere Angaben zur Berechnung benötigt, "
                       "können diese hier\ndefiniert werden. Bestimmen Sie die Art des Wertes und geben Sie an, ob "
                       "der Wert bei der Bearbeitung des\nVorgangs abgefragt werden soll."),
        bezug));
    auto* felder = ui::make<QGroupBox>(
        bezug, QStringLiteral("GroupBoxMengenangaben"), QStringLiteral("Felder für Mengenangaben"));
    auto* raster = new QGridLayout(felder);
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        raster->addWidget(new QLabel(QString(QChar(u'A' + i)) + QLatin1Char(':'), felder), i, 0);
        raster->addWidget(new QLabel(QStringLiteral("Bezeichnung:"), felder), i, 1);
        DBEditBezeichnung[size_t(i)] = ui::make<QLineEdit>(felder, QStringLiteral("DBEditBezeichnung") + n);
        DBEditBezeichnung[size_t(i)]->setMaxLength(30);
        raster->addWidget(DBEditBezeichnung[size_t(i)], i, 2);
        DBCheckBoxEingabe[size_t(i)] = ui::make<QCheckBox>(
            felder, QStringLiteral("DBCheckBoxEingabe") + n, QStringLiteral("Eingabe im Vorgang"));
        raster->addWidget(DBCheckBoxEingabe[size_t(i)], i, 3);
        raster->addWidget(new QLabel(QStringLiteral("Wert:"), felder), i, 4);
        DBEditWert[size_t(i)] = zahlFeld(felder, QStringLiteral("DBEditWert") + n, QStringLiteral("#,##0.####"));
        raster->addWidget(DBEditWert[size_t(i)], i, 5);
    }
    raster->setColumnStretch(2, 1);
    bezugLayout->addWidget(felder);
    auto* formel = ui::make<QGroupBox>(
        bezug, QStringLiteral("GroupBoxPreiseinheit"), QStringLiteral("Berechnung der Preiseinheit"));
    auto* formelLayout = new QVBoxLayout(formel);
    formelLayout->addWidget(new QLabel(
        QStringLiteral("Geben Sie hier eine Formel ein, die als Ergebnis die Menge je Preiseinheit darstellt. "
                       "Verwenden Sie die\nVariablen A - E. (Beispiel: A=Länge in mm, B=Breite in mm, "
                       "Preiseinheit=m² -> Formel= \"(A/1000) * (B/1000)\" )"),
        formel));
    auto* formelZeile = new QHBoxLayout;
    formelZeile->addWidget(new QLabel(QStringLiteral("Formel:"), formel));
    DBEditFormel = ui::make<QLineEdit>(formel, QStringLiteral("DBEditFormel"));
    DBEditFormel->setMaxLength(255);
    formelZeile->addWidget(DBEditFormel, 1);
    ButtonVorlageLaden
        = ui::make<QPushButton>(formel, QStringLiteral("ButtonVorlageLaden"), QStringLiteral("Vorlage laden..."));
    connect(ButtonVorlageLaden, &QPushButton::clicked, this, [this] { VorlageLaden(); });
    formelZeile->addWidget(ButtonVorlageLaden);
    formelLayout->addLayout(formelZeile);
    bezugLayout->addWidget(formel);
    bezugLayout->addStretch();
    PageControlArtikel->addPage(bezug, QStringLiteral("Preisbezug"));

    PageControlArtikel->addPage(materialSeite(), QStringLiteral("Material"));
    PageControlArtikel->addPage(produktionSeite(), QStringLiteral("Produktion"));

    // Statistik
    auto* statistik = new QWidget;
    statistik->setObjectName(QStringLiteral("TabSheetStatistik"));
    beschriftung(statistik, QStringLiteral("Dieser Artikel gehört zur Kategorie:"), { 12, 14, 220, 22 });
    DBLookupKategorie = ui::make<QComboBox>(statistik, QStringLiteral("DBLookupKategorie"));
    DBLookupKategorie->setGeometry(240, 14, 240, 24);
    ButtonNeueKategorie
        = ui::make<QPushButton>(statistik, QStringLiteral("ButtonNeueKategorie"), QStringLiteral("Neue Kategorie..."));
    ButtonNeueKategorie->setGeometry(490, 14, 130, 24);
    connect(ButtonNeueKategorie, &QPushButton::clicked, this, [this] { NeueKategorie(); });
    auto zahlen = [&](QWidget* parent, int y, const char* schluessel, const QString& titel, const QString& einheit) {
        beschriftung(parent, titel, { 12, y, 160, 22 });
        auto* l = ui::make<QLabel>(parent, QStringLiteral("Label") + QLatin1String(schluessel));
        l->setGeometry(180, y, 120, 22);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFrameShape(QFrame::StyledPanel);
        beschriftung(parent, einheit, { 308, y, 120, 22 });
        LabelStatistik[QLatin1String(schluessel)] = l;
    };
    const QString waehrung = Waehrung.isEmpty() ? QStringLiteral("€") : Waehrung;
    auto* verkauf = ui::make<QGroupBox>(statistik, QStringLiteral("GroupBoxVerkauf"), QStringLiteral("Verkauf"));
    verkauf->setGeometry(12, 52, 440, 110);
    zahlen(
        verkauf, 22, "VerkauftLetztesJahr", QStringLiteral("Verkauft letztes Jahr:"), QStringLiteral("Preiseinheiten"));
    zahlen(
        verkauf, 50, "VerkauftDiesesJahr", QStringLiteral("Verkauft dieses Jahr:"), QStringLiteral("Preiseinheiten"));
    zahlen(verkauf, 78, "VerkauftGesamt", QStringLiteral("Verkauft gesamt:"), QStringLiteral("Preiseinheiten"));
    auto* umsatz = ui::make<QGroupBox>(statistik, QStringLiteral("GroupBoxUmsatz"), QStringLiteral("Umsatz"));
    umsatz->setGeometry(12, 170, 440, 110);
    zahlen(umsatz, 22, "UmsatzLetztesJahr", QStringLiteral("Umsatz letztes Jahr:"), waehrung);
    zahlen(umsatz, 50, "UmsatzDiesesJahr", QStringLiteral("Umsatz dieses Jahr:"), waehrung);
    zahlen(umsatz, 78, "UmsatzGesamt", QStringLiteral("Umsatz gesamt:"), waehrung);
    auto* rohertrag = ui::make<QGroupBox>(statistik, QStringLiteral("GroupBoxRohertrag"), QStringLiteral("Rohertrag"));
    rohertrag->setGeometry(12, 288, 440, 110);
    zahlen(rohertrag, 22, "RohertragLetztesJahr", QStringLiteral("Rohertrag letztes Jahr:"), waehrung);
    zahlen(rohertrag, 50, "RohertragDiesesJahr", QStringLiteral("Rohertrag dieses Jahr:"), waehrung);
    zahlen(rohertrag, 78, "RohertragGesamt", QStringLiteral("Rohertrag gesamt:"), waehrung);
    PanelRohertrag = rohertrag;
    PageControlArtikel->addPage(statistik, QStringLiteral("Statistik"));

    PageControlArtikel->addPage(sonstigesSeite(), QStringLiteral("Sonstiges"));

    TabSheetDokumente = new QWidget;
    TabSheetDokumente->setObjectName(QStringLiteral("TabSheetDokumente"));
    new QVBoxLayout(TabSheetDokumente);
    PageControlArtikel->addPage(TabSheetDokumente, QStringLiteral("Dokumente"));

    PageControlArtikel->addPage(einkaufLagerSeite(), QStringLiteral("Einkauf/Lager"));

    // Merkmale: the values in memory, written when the article is saved
    merkmale_ = std::make_unique<memtable::Table>();
    merkmale_->addField(QStringLiteral("ID"), memtable::FieldType::Integer);
    merkmale_->addField(QStringLiteral("MERKMAL"), memtable::FieldType::String, 50);
    merkmale_->addField(QStringLiteral("WERT"), memtable::FieldType::String, 255);
    auto* merkmale = new QWidget;
    merkmale->setObjectName(QStringLiteral("TabSheetMerkmale"));
    auto* merkmaleLayout = new QVBoxLayout(merkmale);
    cxGridMerkmale = ui::make<ui::DataGrid>(merkmale, QStringLiteral("cxGridMerkmale"));
    GridViewMerkmale = cxGridMerkmale->addView(QStringLiteral("cxGridMerkmaleDBTableView1"));
    GridViewMerkmale->setDataSource(new ui::DataSource(*merkmale_, this));
    ui::GridColumn merkmal = spalte("MERKMAL", QStringLiteral("Merkmal"), 220, false);
    GridViewMerkmale->setColumns({ idSpalte(), merkmal, spalte("WERT", QStringLiteral("Wert"), 380) });
    GridViewMerkmale->sortBy(QStringLiteral("MERKMAL"), ui::SortDirection::Ascending);
    GridViewMerkmale->setEditable(true);
    merkmaleLayout->addWidget(cxGridMerkmale, 1);
    ButtonMerkmaleDefinieren = ui::make<QPushButton>(
        merkmale, QStringLiteral("ButtonMerkmaleDefinieren"), QStringLiteral("Merkmale definieren..."));
    connect(ButtonMerkmaleDefinieren, &QPushButton::clicked, this, [this] { MerkmaleDefinieren(); });
    auto* merkmaleKnoepfe = new QHBoxLayout;
    merkmaleKnoepfe->addWidget(ButtonMerkmaleDefinieren);
    merkmaleKnoepfe->addStretch();
    merkmaleLayout->addLayout(merkmaleKnoepfe);
    PageControlArtikel->addPage(merkmale, QStringLiteral("Merkmale"));

    PageControlArtikel->addPage(webshopSeite(), QStringLiteral("Webshop"));

    const char* titel[] = { "Artikel", "Preise", "Preisbezug", "Material", "Produktion", "Statistik", "Sonstiges",
        "Dokumente", "Einkauf/Lager", "Merkmale", "Webshop" };
    for (int i = 0; i < PageControlArtikel->count() && i < int(std::size(titel)); ++i)
        PageControlArtikel->page(i)->setProperty("seitentitel", QString::fromUtf8(titel[i]));
    // the hints F1 shows
    const std::pair<QWidget*, const char*> hinweise[] = {
        { ButtonDatumsVariablen, "Fügt einen Platzhalter für ein Datum in den Artikeltext ein" },
        { DBEditFormel, "Formel aus den Variablen A - E, die die Menge je Preiseinheit ergibt" },
        { ButtonVorlageLaden, "Übernimmt Bezeichnungen, Werte und Formel aus einer Vorlage" },
        { DBLookupKategorie, "Kategorie, zu der dieser Artikel gehört" },
        { DBEditGewicht, "Gewicht einer Einheit dieses Artikels in Kilogramm" },
        { DBEditVolumen, "Volumen einer Einheit dieses Artikels in Kubikmetern" },
        { DBCheckBoxNichtRabattfaehig, "Auf diesen Artikel wird kein Rabatt gewährt" },
        { DBComboBoxDispositionsart, "Wie der Bestand dieses Artikels disponiert wird" },
        { DBEditWiederbeschaffungsdauer, "Durchschnittliche Anzahl Tage von der Bestellung bis zur Lieferung" },
        { DBEditEinkaufspreis, "Einkaufspreis für die Kalkulation und die Ermittlung des Rohgewinns" },
        { DBEditMindestbestand, "Bestand, bei dessen Unterschreitung ein Bestellvorschlag entsteht" },
        { DBCheckBoxWebshop, "Der Artikel wird im Webshop angeboten" },
    };
    for (const auto& [w, text] : hinweise)
        w->setToolTip(QString::fromUtf8(text));
    connect(PageControlArtikel, &ui::PageControl::changed, this, [this](int index) { seiteBetreten(index); });
    setEnterAsTab(true);
}

TStuecklistenTabelle TFormArtikel::aktuelleStueckliste() const
{
    return PageControlArtikel->activePageIndex() == SeitenIndex(QStringLiteral("Produktion"))
        ? TStuecklistenTabelle::Produktion
        : TStuecklistenTabelle::Material;
}

QWidget* TFormArtikel::materialSeite()
{
    fb::Connection& c = verbindung();
    IBOQueryBAS_ARTICLES_MATERIAL = std::make_unique<fb::Query>(c, transaktion_);
    fb::Query& m = *IBOQueryBAS_ARTICLES_MATERIAL;
    m.setSql(QStringLiteral("select * from BAS_ARTICLES_MATERIAL where ARTID=:ARTID order by POSID"));
    m.setRequestLive(true);
    m.setUpdateTable(QStringLiteral("BAS_ARTICLES_MATERIAL"));
    m.setGeneratorLinks({ QStringLiteral("ID=BAS_ART_MAT_PRIMARYKEY") });
    m.onNewRecord = [this](fb::Query& q) {
        q.fieldByName(f("ARTID")).setInteger(id_);
        q.fieldByName(f("LOCATION")).setInteger(DataModuleMain->LocationNummer());
        q.fieldByName(f("POSID")).setInteger(NeuePosId(transaktion_, TStuecklistenTabelle::Material, id_));
    };
    m.beforePost = [this](fb::Query& q) { materialPruefen(q); };
    IBOQueryArtikelAuswahl = std::make_unique<fb::Query>(c, transaktion_);
    IBOQueryArtikelAuswahl->setSql(
        QStringLiteral("select ID, ARTNO, substring(DESCRIPTION from 1 for 100) as KURZTEXT from BAS_ARTICLES "
                       "WHERE (ID > 0) and (ID<>:ARTID) order by ARTNO"));
    DataSourceMaterial = new ui::DataSource(m, this);
    DataSourceArtikelAuswahl = new ui::DataSource(*IBOQueryArtikelAuswahl, this);

    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("TabSheetMaterial"));
    auto* layout = new QVBoxLayout(seite);
    auto* gruppe = ui::make<QGroupBox>(
        seite, QStringLiteral("GroupBoxMaterialbedarf"), QStringLiteral("Materialbedarf für diesen Artikel"));
    auto* gruppeLayout = new QVBoxLayout(gruppe);
    wwDBGridMaterialbedarf = ui::make<ui::DataGrid>(gruppe, QStringLiteral("wwDBGridMaterialbedarf"));
    GridViewMaterial = wwDBGridMaterialbedarf->addView(QStringLiteral("wwDBGridMaterialbedarfView"));
    GridViewMaterial->setDataSource(DataSourceMaterial);
    ui::GridColumn teil = spalte("ARTIDCONT", QStringLiteral("Enthaltene Artikel"), 260);
    teil.editor = ui::EditorKind::Lookup;
    teil.lookup
        = { DataSourceArtikelAuswahl, QStringLiteral("ID"), { QStringLiteral("ARTNO"), QStringLiteral("KURZTEXT") } };
    GridViewMaterial->setColumns({ idSpalte(), zahlSpalte("POSID", QStringLiteral("Pos."), 50, QStringLiteral("00")),
        teil, zahlSpalte("QUANTITY", QStringLiteral("Menge"), 80, QStringLiteral("#,##0.00")),
        zahlSpalte("DIAMETER_MM", QStringLiteral("Angabe 1"), 80, QStringLiteral("#,##0.00")),
        zahlSpalte("THICKNESS_MM", QStringLiteral("Angabe 2"), 80, QStringLiteral("#,##0.00")),
        zahlSpalte("LENGTH_MM", QStringLiteral("Angabe 3"), 80, QStringLiteral("#,##0.00")) });
    GridViewMaterial->setEditable(true);
    GridViewMaterial->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gruppeLayout->addWidget(wwDBGridMaterialbedarf);
    layout->addWidget(gruppe, 1);
    return seite;
}

QWidget* TFormArtikel::produktionSeite()
{
    fb::Connection& c = verbindung();
    IBOQueryBAS_ARTICLES_PRODUCTION = std::make_unique<fb::Query>(c, transaktion_);
    fb::Query& p = *IBOQueryBAS_ARTICLES_PRODUCTION;
    p.setSql(QStringLiteral("select * from BAS_ARTICLES_PRODUCTION where ARTID=:ARTID order by POSID"));
    p.setRequestLive(true);
    p.setUpdateTable(QStringLiteral("BAS_ARTICLES_PRODUCTION"));
    p.setGeneratorLinks({ QStringLiteral("ID=BAS_ART_PROD_PRIMARYKEY") });
    p.onNewRecord = [this](fb::Query& q) {
        q.fieldByName(f("ARTID")).setInteger(id_);
        q.fieldByName(f("LOCATION")).setInteger(DataModuleMain->LocationNummer());
        q.fieldByName(f("MACHINE")).setString(QStringLiteral("0"));
        q.fieldByName(f("POSID")).setInteger(NeuePosId(transaktion_, TStuecklistenTabelle::Produktion, id_));
    };
    p.beforePost = [](fb::Query& q) {
        q.fieldByName(f("EDITUSER")).setInteger(AktuelleBenutzerID);
        q.fieldByName(f("EDITDATE")).setDateTime(QDateTime::currentDateTime());
    };
    IBOQuerySUP_PRODSTEPS = std::make_unique<fb::Query>(c, transaktion_);
    IBOQuerySUP_PRODSTEPS->setSql(
        QStringLiteral("select ID, LABEL, LOCATION, EDITUSER, EDITDATE from SUP_PRODSTEPS order by LABEL"));
    // MACHINE holds the machine's id as text
    IBOQuerySUP_MACHINES = std::make_unique<fb::Query>(c, transaktion_);
    IBOQuerySUP_MACHINES->setSql(
        QStringLiteral("select cast(ID as varchar(30)) as ID, LABEL from SUP_MACHINES order by LABEL"));
    DataSourceProduktion = new ui::DataSource(p, this);
    DataSourceProduktionsvorgaenge = new ui::DataSource(*IBOQuerySUP_PRODSTEPS, this);
    DataSourceMaschinen = new ui::DataSource(*IBOQuerySUP_MACHINES, this);

    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("TabSheetProduktion"));
    auto* layout = new QVBoxLayout(seite);
    auto* gruppe = ui::make<QGroupBox>(
        seite, QStringLiteral("GroupBoxProduktion"), QStringLiteral("Produktionsvorgänge für diesen Artikel"));
    auto* gruppeLayout = new QVBoxLayout(gruppe);
    wwDBGridProduktionsvorgang = ui::make<ui::DataGrid>(gruppe, QStringLiteral("wwDBGridProduktionsvorgang"));
    GridViewProduktion = wwDBGridProduktionsvorgang->addView(QStringLiteral("wwDBGridProduktionsvorgangView"));
    GridViewProduktion->setDataSource(DataSourceProduktion);
    ui::GridColumn schritt = spalte("PRODSTEP", QStringLiteral("Produktionsvorgang"), 180);
    schritt.editor = ui::EditorKind::Lookup;
    schritt.lookup = { DataSourceProduktionsvorgaenge, QStringLiteral("ID"), { QStringLiteral("LABEL") } };
    // a name typed that is not in the list may be added to the steps
    schritt.createEditor = [this](QWidget* parent) -> QWidget* {
        auto* box = new ui::LookupCombo(parent);
        box->setLookup(DataSourceProduktionsvorgaenge, QStringLiteral("ID"), { QStringLiteral("LABEL") });
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] {
            const QString name = box->lineEdit()->text().trimmed();
            if (!name.isEmpty() && box->findText(name, Qt::MatchFixedString) < 0 && ProduktionsvorgangNeu(name))
                box->refreshLookup();
        });
        return box;
    };
    ui::GridColumn maschine = spalte("MACHINE", QStringLiteral("Maschine"), 140);
    maschine.editor = ui::EditorKind::Lookup;
    maschine.lookup = { DataSourceMaschinen, QStringLiteral("ID"), { QStringLiteral("LABEL") } };
    GridViewProduktion->setColumns({ idSpalte(), zahlSpalte("POSID", QStringLiteral("Pos."), 50, QStringLiteral("00")),
        schritt, maschine, zahlSpalte("DURATIONMINUTES", QStringLiteral("Dauer Minuten"), 90, QStringLiteral("0.00")),
        spalte("ADDINFO01", QStringLiteral("Zusatzangabe"), 130),
        spalte("NOTES", QStringLiteral("Anmerkungen"), 180) });
    GridViewProduktion->setEditable(true);
    // the steps' rows are twice as high as text rows
    GridViewProduktion->setStyleSheet(
        QStringLiteral("QTreeView::item { height: %1px; }").arg(2 * GridViewProduktion->fontMetrics().height() + 4));
    GridViewProduktion->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gruppeLayout->addWidget(wwDBGridProduktionsvorgang);
    layout->addWidget(gruppe, 1);

    // the context menus of both grids
    auto& a = actions();
    ActionZeilenKopieren = a.add(QStringLiteral("ActionZeilenKopieren"), QStringLiteral("&Markierte Zeilen kopieren"),
        {}, [this] { StuecklistenZeilenKopieren(aktuelleStueckliste()); });
    ActionZeilenEinfuegen = a.add(QStringLiteral("ActionZeilenEinfuegen"), QStringLiteral("Zeilen ein&fügen"), {},
        [this] { StuecklistenZeilenEinfuegen(aktuelleStueckliste()); });
    ActionProduktionsvorgaengeOeffnen = a.add(QStringLiteral("ActionProduktionsvorgaengeOeffnen"),
        QStringLiteral("Stammdaten Produktionsvorgänge öffnen..."), {}, [this] { ProduktionsvorgaengeOeffnen(); });
    ActionMaschinenOeffnen = a.add(QStringLiteral("ActionMaschinenOeffnen"),
        QStringLiteral("Stammdaten Maschinen öffnen..."), {}, [this] { MaschinenOeffnen(); });
    for (TStuecklistenTabelle t : { TStuecklistenTabelle::Material, TStuecklistenTabelle::Produktion }) {
        ui::GridView* v = t == TStuecklistenTabelle::Material ? GridViewMaterial : GridViewProduktion;
        auto* menu = new QMenu(v);
        // the edits of the cell being edited
        auto zelle = [](auto f) {
            return [f] {
                if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                    (e->*f)();
            };
        };
        menu->addAction(QStringLiteral("&Rückgängig"), this, zelle(&QLineEdit::undo));
        menu->addAction(QStringLiteral("&Ausschneiden"), this, zelle(&QLineEdit::cut));
        menu->addAction(QStringLiteral("&Kopieren"), this, zelle(&QLineEdit::copy));
        menu->addAction(QStringLiteral("&Einfügen"), this, zelle(&QLineEdit::paste));
        menu->addSeparator();
        menu->addAction(QStringLiteral("&Neue Zeile"), this,
            [this, t] { t == TStuecklistenTabelle::Material ? MaterialZeileNeu() : ProduktionZeileNeu(); });
        menu->addAction(QStringLiteral("Zeile &löschen"), this, [this, t] { StuecklistenZeilenLoeschen(t); });
        menu->addSeparator();
        QAction* kopieren = menu->addAction(
            QStringLiteral("&Markierte Zeilen kopieren"), this, [this, t] { StuecklistenZeilenKopieren(t); });
        menu->addAction(QStringLiteral("Zeilen ein&fügen"), this, [this, t] { StuecklistenZeilenEinfuegen(t); });
        if (t == TStuecklistenTabelle::Produktion) {
            menu->addSeparator();
            menu->addAction(ActionProduktionsvorgaengeOeffnen);
            menu->addAction(ActionMaschinenOeffnen);
        }
        // copying needs marked rows
        v->onSelectionChanged = [this, v] { ActionZeilenKopieren->setEnabled(!v->selectedKeys().isEmpty()); };
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QWidget::customContextMenuRequested, this, [v, menu, kopieren](const QPoint& pos) {
            kopieren->setEnabled(!v->selectedKeys().isEmpty());
            menu->popup(v->viewport()->mapToGlobal(pos));
        });
    }
    return seite;
}

QWidget* TFormArtikel::sonstigesSeite()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("TabSheetSonstiges"));
    auto* individuell = ui::make<QGroupBox>(
        seite, QStringLiteral("GroupBoxIndividuell"), QStringLiteral("Individuelle Artikelfelder"));
    individuell->setGeometry(12, 8, 420, 210);
    for (int i = 0; i < 5; ++i) {
        LabelIndividuell[size_t(i)] = ui::make<QLabel>(
            individuell, QStringLiteral("LabelIndividuell%1").arg(i + 1), QStringLiteral("(inaktiv)"));
        LabelIndividuell[size_t(i)]->setGeometry(10, 24 + i * 32, 150, 22);
        DBEditIndividuell[size_t(i)]
            = ui::make<QLineEdit>(individuell, QStringLiteral("DBEditIndividuell%1").arg(i + 1));
        DBEditIndividuell[size_t(i)]->setGeometry(165, 24 + i * 32, 245, 24);
        DBEditIndividuell[size_t(i)]->setMaxLength(50);
    }
    ButtonIndividuelleFelder = ui::make<QPushButton>(
        individuell, QStringLiteral("ButtonIndividuelleFelder"), QStringLiteral("Individuelle Felder definieren..."));
    ButtonIndividuelleFelder->setFlat(true);
    ButtonIndividuelleFelder->setStyleSheet(QStringLiteral("color: #0645ad; text-decoration: underline;"));
    ButtonIndividuelleFelder->setGeometry(165, 180, 245, 22);
    connect(ButtonIndividuelleFelder, &QPushButton::clicked, this, [this] {
        const auto& definieren = ArtikelFensterDienste().IndividuelleFelderDefinieren;
        if (definieren && definieren()) {
            TGlobal::EinstellungenLaden();
            seiteBetreten(PageControlArtikel->activePageIndex());
        }
    });

    auto* sonstiges = ui::make<QGroupBox>(seite, QStringLiteral("GroupBoxSonstiges"), QStringLiteral("Sonstiges"));
    sonstiges->setGeometry(12, 226, 420, 120);
    beschriftung(sonstiges, QStringLiteral("Gewicht (kg):"), { 10, 24, 150, 22 });
    DBEditGewicht = zahlFeld(sonstiges, QStringLiteral("DBEditGewicht"), QStringLiteral("#,##0.000"));
    DBEditGewicht->setGeometry(165, 24, 120, 24);
    beschriftung(sonstiges, QStringLiteral("Volumen (m³):"), { 10, 56, 150, 22 });
    DBEditVolumen = zahlFeld(sonstiges, QStringLiteral("DBEditVolumen"), QStringLiteral("#,##0.000"));
    DBEditVolumen->setGeometry(165, 56, 120, 24);
    // a negative weight or volume is no weight
    for (ui::DbNumberEdit* e : { DBEditGewicht, DBEditVolumen })
        connect(e, &QLineEdit::editingFinished, this, [e] {
            const QVariant v = zahlWert(e);
            if (v.isValid() && v.toDouble() < 0)
                e->setValue(0.0);
        });
    DBCheckBoxNichtRabattfaehig = ui::make<QCheckBox>(
        sonstiges, QStringLiteral("DBCheckBoxNichtRabattfaehig"), QStringLiteral("Artikel ist nicht rabattfähig"));
    DBCheckBoxNichtRabattfaehig->setGeometry(10, 88, 300, 22);
    DBCheckBoxNichtRabattfaehig->setVisible(Global->Anwendungsparameter->ArtikelRabattSperre());

    auto* konten = ui::make<QGroupBox>(
        seite, QStringLiteral("GroupBoxFibukonten"), QStringLiteral("Spezielle Fibu-Erlöskonten bei:"));
    konten->setGeometry(448, 8, 300, 130);
    GroupBoxFibukonten = konten;
    for (int i = 0; i < 3; ++i) {
        LabelFibukonto[size_t(i)] = ui::make<QLabel>(
            konten, QStringLiteral("LabelFibukonto%1").arg(i), i == 0 ? QStringLiteral("MwSt. 0%:") : QString());
        LabelFibukonto[size_t(i)]->setGeometry(10, 24 + i * 32, 100, 22);
        DBEditFibukonto[size_t(i)] = ui::make<QLineEdit>(konten, QStringLiteral("DBEditFibukonto%1").arg(i));
        DBEditFibukonto[size_t(i)]->setGeometry(115, 24 + i * 32, 120, 24);
        DBEditFibukonto[size_t(i)]->setValidator(new QIntValidator(0, 999999999, DBEditFibukonto[size_t(i)]));
        ButtonFibukonto[size_t(i)]
            = ui::make<QPushButton>(konten, QStringLiteral("ButtonFibukonto%1").arg(i), QStringLiteral("..."));
        ButtonFibukonto[size_t(i)]->setGeometry(240, 24 + i * 32, 32, 24);
        ButtonFibukonto[size_t(i)]->setEnabled(bool(ArtikelFensterDienste().KontoWaehlen));
        connect(ButtonFibukonto[size_t(i)], &QPushButton::clicked, this, [this, i] { FibukontoWaehlen(i); });
    }
    auto* shop = ui::make<QGroupBox>(seite, QStringLiteral("GroupBoxWebshopSonstiges"), QStringLiteral("Webshop"));
    shop->setGeometry(12, 354, 420, 64);
    GroupBoxWebshopNummer = shop;
    beschriftung(shop, QStringLiteral("Artikelnummer im Webshop:"), { 10, 26, 170, 22 });
    DBEditWebshopNummerSonstiges = ui::make<QLineEdit>(shop, QStringLiteral("DBEditWebshopNummerSonstiges"));
    DBEditWebshopNummerSonstiges->setGeometry(185, 26, 225, 24);
    DBEditWebshopNummerSonstiges->setMaxLength(32);
    return seite;
}

QWidget* TFormArtikel::einkaufLagerSeite()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("TabSheetEinkaufLager"));
    beschriftung(seite, QStringLiteral("Bewirtschaftungsart für diesen Artikel "), { 12, 14, 230, 22 });
    DBComboBoxDispositionsart = ui::make<QComboBox>(seite, QStringLiteral("DBComboBoxDispositionsart"));
    DBComboBoxDispositionsart->setGeometry(250, 14, 220, 24);
    connect(DBComboBoxDispositionsart, &QComboBox::activated, this,
        [this] { DispositionsartWaehlen(DBComboBoxDispositionsart->currentData().toInt()); });
    beschriftung(seite, QStringLiteral("Lagerort:"), { 490, 14, 70, 22 });
    DBEditLagerort = ui::make<QLineEdit>(seite, QStringLiteral("DBEditLagerort"));
    DBEditLagerort->setGeometry(560, 14, 180, 24);
    DBEditLagerort->setMaxLength(30);

    auto* einkauf = ui::make<QGroupBox>(seite, QStringLiteral("GroupBoxEinkauf"), QStringLiteral("Einkauf"));
    einkauf->setGeometry(12, 50, 728, 120);
    beschriftung(einkauf, QStringLiteral("Standard-Lieferant:"), { 10, 24, 230, 22 });
    DBLookupStandardLieferant = ui::make<QComboBox>(einkauf, QStringLiteral("DBLookupStandardLieferant"));
    DBLookupStandardLieferant->setGeometry(240, 24, 260, 24);
    // the list stays shut while purchase proposals wait for the standard supplier
    DBLookupStandardLieferant->installEventFilter(this);
    ButtonLieferantenZuordnen = ui::make<QPushButton>(
        einkauf, QStringLiteral("ButtonLieferantenZuordnen"), QStringLiteral("Lieferanten zuordnen..."));
    ButtonLieferantenZuordnen->setGeometry(510, 24, 200, 26);
    connect(ButtonLieferantenZuordnen, &QPushButton::clicked, this, [this] { LieferantenZuordnen(); });
    beschriftung(einkauf, QStringLiteral("ø Wiederbeschaffungsdauer:"), { 10, 56, 230, 22 });
    DBEditWiederbeschaffungsdauer
        = zahlFeld(einkauf, QStringLiteral("DBEditWiederbeschaffungsdauer"), QStringLiteral("0"));
    DBEditWiederbeschaffungsdauer->setDecimals(0);
    DBEditWiederbeschaffungsdauer->setGeometry(240, 56, 80, 24);
    beschriftung(einkauf, QStringLiteral("Tage"), { 326, 56, 40, 22 });
    connect(DBEditWiederbeschaffungsdauer, &QLineEdit::editingFinished, this, [this] { wiederbeschaffungPruefen(); });
    beschriftung(
        einkauf, QStringLiteral("Einkaufspreiswert für Kalkulation bzw. Rohgewinnermittlung:"), { 10, 88, 380, 22 });
    DBEditEinkaufspreis = zahlFeld(einkauf, QStringLiteral("DBEditEinkaufspreis"),
        Preisformat.isEmpty() ? QStringLiteral("#,##0.00") : Preisformat);
    DBEditEinkaufspreis->setGeometry(400, 88, 110, 24);

    auto* lager = ui::make<QGroupBox>(
        seite, QStringLiteral("GroupBoxLager"), QStringLiteral("Optionen bei Lagerbestandsführung "));
    lager->setGeometry(12, 178, 728, 150);
    GroupBoxLager = lager;
    auto figur = [&](const QString& titel, const QString& name, int y) {
        beschriftung(lager, titel, { 10, y, 150, 22 });
        auto* l = ui::make<QLabel>(lager, name);
        l->setGeometry(165, y, 100, 22);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setFrameShape(QFrame::StyledPanel);
        return l;
    };
    LabelLagerbestand = figur(QStringLiteral("Lagerbestand aktuell:"), QStringLiteral("LabelLagerbestand"), 24);
    LabelReserviert = figur(QStringLiteral("reservierte Artikel:"), QStringLiteral("LabelReserviert"), 52);
    LabelBestellt = figur(QStringLiteral("bestellte Artikel:"), QStringLiteral("LabelBestellt"), 80);
    beschriftung(lager, QStringLiteral("Mindestbestand:"), { 10, 112, 150, 22 });
    DBEditMindestbestand = zahlFeld(lager, QStringLiteral("DBEditMindestbestand"), QStringLiteral("#,##0.00"));
    DBEditMindestbestand->setGeometry(165, 112, 100, 24);
    auto& a = actions();
    ActionLagerbewegungen = a.add(QStringLiteral("ActionLagerbewegungen"), QStringLiteral("Lagerbewegungen..."), {},
        [this] { Lagerbewegungen(); });
    ActionOffeneAuftraege = a.add(QStringLiteral("ActionOffeneAuftraege"), QStringLiteral("offene Aufträge..."), {},
        [this] { OffeneVorgaengeZeigen(0, id_); });
    ActionOffeneBestellungen = a.add(QStringLiteral("ActionOffeneBestellungen"),
        QStringLiteral("offene Bestellungen..."), {}, [this] { OffeneVorgaengeZeigen(1, id_); });
    ActionBestandErfassen = a.add(QStringLiteral("ActionBestandErfassen"),
        QStringLiteral("Aktuellen Bestand erfassen..."), {}, [this] { BestandErfassen(); });
    int y = 24;
    for (QAction* act :
        { ActionLagerbewegungen, ActionOffeneAuftraege, ActionOffeneBestellungen, ActionBestandErfassen }) {
        auto* b = ui::make<QPushButton>(lager, QStringLiteral("Button") + act->objectName().mid(6), act->text());
        b->setGeometry(500, y, 210, 26);
        connect(b, &QPushButton::clicked, act, &QAction::trigger);
        connect(act, &QAction::enabledChanged, b, &QWidget::setEnabled);
        y += 30;
    }
    return seite;
}

QWidget* TFormArtikel::webshopSeite()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("TabSheetWebshop"));
    DBCheckBoxWebshop
        = ui::make<QCheckBox>(seite, QStringLiteral("DBCheckBoxWebshop"), QStringLiteral("Artikel im Webshop aktiv"));
    DBCheckBoxWebshop->setGeometry(12, 12, 300, 22);
    connect(DBCheckBoxWebshop, &QCheckBox::clicked, this, [this](bool an) { WebshopUmschalten(an); });
    beschriftung(seite, QStringLiteral("Preisliste:"), { 12, 44, 150, 22 });
    DBLookupWebshopPreisliste = ui::make<QComboBox>(seite, QStringLiteral("DBLookupWebshopPreisliste"));
    DBLookupWebshopPreisliste->setGeometry(170, 44, 220, 24);
    beschriftung(seite, QStringLiteral("Webshop-Artikelnummer:"), { 410, 44, 160, 22 });
    DBEditWebshopNummer = ui::make<QLineEdit>(seite, QStringLiteral("DBEditWebshopNummer"));
    DBEditWebshopNummer->setGeometry(575, 44, 170, 24);
    DBEditWebshopNummer->setMaxLength(32);
    beschriftung(seite, QStringLiteral("Kategorie:"), { 12, 76, 150, 22 });
    DBEditWebshopKategorie = ui::make<QLineEdit>(seite, QStringLiteral("DBEditWebshopKategorie"));
    DBEditWebshopKategorie->setGeometry(170, 76, 575, 24);
    DBEditWebshopKategorie->setMaxLength(255);
    beschriftung(seite, QStringLiteral("Kurzbeschreibung:"), { 12, 108, 150, 22 });
    DBEditKurzbeschreibung = ui::make<QLineEdit>(seite, QStringLiteral("DBEditKurzbeschreibung"));
    DBEditKurzbeschreibung->setGeometry(170, 108, 575, 24);
    DBEditKurzbeschreibung->setReadOnly(true);
    beschriftung(seite, QStringLiteral("Detailbeschreibung:"), { 12, 140, 150, 22 });
    DBRichEditDetailbeschreibung = ui::make<QTextEdit>(seite, QStringLiteral("DBRichEditDetailbeschreibung"));
    DBRichEditDetailbeschreibung->setGeometry(170, 140, 575, 200);
    DBRichEditDetailbeschreibung->setReadOnly(true);
    return seite;
}

// ---- opening, values and saving ---------------------------------------------------------------

void TFormArtikel::seitenOeffnen()
{
    fb::Query& q = *IBOQueryBAS_ARTICLES;
    // Artikel
    bild_ = q.fieldByName(f("PHOTO")).isNull() ? QByteArray() : q.fieldByName(f("PHOTO")).asBytes();
    bildGeaendert_ = false;
    bildZeigen();
    // Preisbezug
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        DBEditBezeichnung[size_t(i)]->setText(q.fieldByName(QStringLiteral("INPUTLABEL") + n).asString());
        DBCheckBoxEingabe[size_t(i)]->setChecked(q.fieldByName(QStringLiteral("INPUTQUESTION") + n).asInteger() == 1);
        DBEditWert[size_t(i)]->setValue(feldWert(q.fieldByName(QStringLiteral("INPUTVALUE") + n)));
    }
    DBEditFormel->setText(q.fieldByName(f("FORMULAR")).asString());
    // Material and Produktion
    stuecklisteLesen(TStuecklistenTabelle::Material);
    stuecklisteLesen(TStuecklistenTabelle::Produktion);
    auswahlLesen(TStuecklistenTabelle::Material);
    auswahlLesen(TStuecklistenTabelle::Produktion);
    // Statistik: the categories
    {
        const QSignalBlocker sperre(DBLookupKategorie);
        DBLookupKategorie->clear();
        fb::Query k(verbindung(), transaktion_);
        k.setSql(QStringLiteral("select ID, LABEL from SUP_ARTCATEGORIES WHERE ID>=0 order by LABEL"));
        for (k.open(); !k.eof(); k.next())
            DBLookupKategorie->addItem(k.fieldByName(f("LABEL")).asString(), k.fieldByName(f("ID")).asInteger());
        comboWaehlen(DBLookupKategorie, q.fieldByName(f("ARTCATEGORY")).asInteger());
    }
    // Sonstiges
    for (int i = 0; i < 5; ++i)
        DBEditIndividuell[size_t(i)]->setText(q.fieldByName(QStringLiteral("INDIVIDUAL%1").arg(i + 1)).asString());
    DBEditGewicht->setValue(feldWert(q.fieldByName(f("WEIGHT"))));
    DBEditVolumen->setValue(feldWert(q.fieldByName(f("VOLUME"))));
    DBCheckBoxNichtRabattfaehig->setChecked(q.fieldByName(f("NO_DISCOUNT")).asInteger() == 1);
    for (int i = 0; i < 3; ++i) {
        const fb::Field konto = q.fieldByName(QStringLiteral("FINANCIALACCOUNTVAT%1").arg(i));
        DBEditFibukonto[size_t(i)]->setText(konto.isNull() ? QString() : QString::number(konto.asInteger()));
    }
    DBEditWebshopNummerSonstiges->setText(q.fieldByName(f("WS_ARTICLENO")).asString());
    // Einkauf/Lager
    {
        const QSignalBlocker sperre(DBComboBoxDispositionsart);
        DBComboBoxDispositionsart->clear();
        for (int art : { 0, 1, 2 })
            DBComboBoxDispositionsart->addItem(DispositionsArtBezeichnung(art), art);
        if (Global->Anwendungsparameter->StuecklistenAufloesung())
            DBComboBoxDispositionsart->addItem(
                DispositionsArtBezeichnung(kDispositionStueckliste), kDispositionStueckliste);
        comboWaehlen(DBComboBoxDispositionsart, dispositionsArt_);
    }
    DBEditLagerort->setText(q.fieldByName(f("STOCK_PILE")).asString());
    DBEditMindestbestand->setValue(feldWert(q.fieldByName(f("STOCK_MINIMUM"))));
    wiederbeschaffung_ = q.fieldByName(f("REPLACEMENT_DURATION")).asDouble();
    DBEditWiederbeschaffungsdauer->setValue(feldWert(q.fieldByName(f("REPLACEMENT_DURATION"))));
    DBEditEinkaufspreis->setValue(feldWert(q.fieldByName(f("PURCHASEPRICE"))));
    lieferantenLesen();
    lieferant_ = feldWert(q.fieldByName(f("SUPPLIERID")));
    comboWaehlen(DBLookupStandardLieferant, lieferant_);
    lagerSchalter();
    // Webshop
    {
        const QSignalBlocker sperre(DBLookupWebshopPreisliste);
        DBLookupWebshopPreisliste->clear();
        fb::Query r(verbindung(), transaktion_);
        r.setSql(QStringLiteral("select ID, RATELIST from SUP_RATELISTS where ID >= 0 order by ID"));
        for (r.open(); !r.eof(); r.next())
            DBLookupWebshopPreisliste->addItem(
                r.fieldByName(f("RATELIST")).asString(), r.fieldByName(f("ID")).asInteger());
        comboWaehlen(DBLookupWebshopPreisliste, q.fieldByName(f("WS_RATELISTID")).asInteger());
    }
    DBCheckBoxWebshop->setChecked(q.fieldByName(f("WEBSHOP")).asInteger() == 1);
    DBEditWebshopNummer->setText(q.fieldByName(f("WS_ARTICLENO")).asString());
    DBEditWebshopKategorie->setText(q.fieldByName(f("WS_CATEGORIES")).asString());
    DBEditKurzbeschreibung->setText(q.fieldByName(f("WS_SHORTDESCRIPTION")).asString());
    DBRichEditDetailbeschreibung->setPlainText(rtl::rtfLesen(q.fieldByName(f("WS_LONGDESCRIPTION")).asBytes()).text());
    wsTexteKopiert_ = false;
    wsInaktiv_ = q.fieldByName(f("WS_SETINACTIV")).asInteger();
    webshopFelder(DBCheckBoxWebshop->isChecked());
    // the two numbers of the shop are one field
    connect(DBEditWebshopNummer, &QLineEdit::textEdited, DBEditWebshopNummerSonstiges, &QLineEdit::setText,
        Qt::UniqueConnection);
    connect(DBEditWebshopNummerSonstiges, &QLineEdit::textEdited, DBEditWebshopNummer, &QLineEdit::setText,
        Qt::UniqueConnection);
}

void TFormArtikel::seitenWerte(TParameterListe& werte) const
{
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        werte.emplace_back(QStringLiteral("INPUTLABEL") + n, DBEditBezeichnung[size_t(i)]->text());
        werte.emplace_back(QStringLiteral("INPUTQUESTION") + n, DBCheckBoxEingabe[size_t(i)]->isChecked() ? 1 : 0);
        werte.emplace_back(QStringLiteral("INPUTVALUE") + n, zahlWert(DBEditWert[size_t(i)]));
    }
    werte.emplace_back(f("FORMULAR"), DBEditFormel->text());
    if (bildGeaendert_)
        werte.emplace_back(f("PHOTO"), bild_.isEmpty() ? QVariant() : QVariant(bild_));
    werte.emplace_back(
        f("ARTCATEGORY"), DBLookupKategorie->currentData().isValid() ? DBLookupKategorie->currentData() : QVariant(0));
    for (int i = 0; i < 5; ++i)
        werte.emplace_back(
            QStringLiteral("INDIVIDUAL%1").arg(i + 1), textOderNull(DBEditIndividuell[size_t(i)]->text()));
    auto nichtNegativ = [](const ui::DbNumberEdit* e) {
        const QVariant v = zahlWert(e);
        return v.isValid() && v.toDouble() < 0 ? QVariant(0.0) : v;
    };
    werte.emplace_back(f("WEIGHT"), nichtNegativ(DBEditGewicht));
    werte.emplace_back(f("VOLUME"), nichtNegativ(DBEditVolumen));
    werte.emplace_back(f("NO_DISCOUNT"), DBCheckBoxNichtRabattfaehig->isChecked() ? 1 : 0);
    for (int i = 0; i < 3; ++i) {
        const QString konto = DBEditFibukonto[size_t(i)]->text().trimmed();
        werte.emplace_back(
            QStringLiteral("FINANCIALACCOUNTVAT%1").arg(i), konto.isEmpty() ? QVariant() : QVariant(konto.toInt()));
    }
    werte.emplace_back(f("STOCKKIND"), dispositionsArt_);
    werte.emplace_back(f("STOCK_PILE"), DBEditLagerort->text());
    werte.emplace_back(
        f("STOCK_MINIMUM"), zahlWert(DBEditMindestbestand).isValid() ? zahlWert(DBEditMindestbestand) : QVariant(0.0));
    werte.emplace_back(f("REPLACEMENT_DURATION"), int(wiederbeschaffung_));
    werte.emplace_back(f("PURCHASEPRICE"), zahlWert(DBEditEinkaufspreis));
    // a standard supplier no longer among the article's suppliers stays as it was
    werte.emplace_back(f("SUPPLIERID"),
        DBLookupStandardLieferant->currentIndex() >= 0 ? DBLookupStandardLieferant->currentData() : lieferant_);
    werte.emplace_back(f("WEBSHOP"), DBCheckBoxWebshop->isChecked() ? 1 : 0);
    werte.emplace_back(f("WS_SETINACTIV"), wsInaktiv_);
    werte.emplace_back(f("WS_ARTICLENO"), DBEditWebshopNummer->text());
    werte.emplace_back(f("WS_CATEGORIES"), DBEditWebshopKategorie->text());
    werte.emplace_back(f("WS_RATELISTID"),
        DBLookupWebshopPreisliste->currentData().isValid() ? DBLookupWebshopPreisliste->currentData() : QVariant(0));
    if (wsTexteKopiert_) {
        werte.emplace_back(f("WS_SHORTDESCRIPTION"), DBEditKurzbeschreibung->text());
        werte.emplace_back(f("WS_LONGDESCRIPTION"), DBRichEditDetailbeschreibung->toPlainText());
    }
}

bool TFormArtikel::seitenPosten()
{
    MerkmaleSchreiben();
    return MaterialPosten() && ProduktionPosten();
}

// ---- pages entered and left ----------------------------------------------------------------------

int TFormArtikel::SeitenIndex(const QString& titel) const
{
    for (int i = 0; i < PageControlArtikel->count(); ++i)
        if (PageControlArtikel->page(i)->property("seitentitel").toString() == titel)
            return i;
    return -1;
}

bool TFormArtikel::SeiteZeigen(const QString& titel)
{
    const int i = SeitenIndex(titel);
    if (i < 0)
        return false;
    // a change by code passes the same checks as one by the user
    const int von = PageControlArtikel->activePageIndex();
    if (von != i) {
        bool erlaubt = true;
        seiteWechseln(von, i, erlaubt);
        if (!erlaubt)
            return false;
    }
    PageControlArtikel->setActivePageIndex(i);
    return PageControlArtikel->activePageIndex() == i;
}

void TFormArtikel::seiteWechseln(int von, int zu, bool& erlaubt)
{
    const QString alt = von >= 0 ? PageControlArtikel->page(von)->property("seitentitel").toString() : QString();
    const QString neu = zu >= 0 ? PageControlArtikel->page(zu)->property("seitentitel").toString() : QString();
    if (alt == QLatin1String("Preise"))
        erlaubt = preisePosten() && CheckRecordBAS_ARTICLES_PRICES();
    else if (alt == QLatin1String("Material"))
        erlaubt = MaterialPosten();
    else if (alt == QLatin1String("Produktion"))
        erlaubt = ProduktionPosten();
    if (!erlaubt)
        return;
    if (neu == QLatin1String("Dokumente")) {
        // the documents belong to the saved article number
        erlaubt = ArtikelSpeichern();
        if (erlaubt)
            ActionAbbrechen->setEnabled(false);
    } else if (neu == QLatin1String("Einkauf/Lager")) {
        TArtikelPruefWerte p;
        p.Id = id_;
        p.Artikelnummer = DBEditArtikelnummer->text();
        p.Beschreibung = DBMemoBeschreibung->toPlainText();
        p.Mindestbestand = zahlWert(DBEditMindestbestand).toDouble();
        p.KritischerBestand = kritischerBestand_;
        const TArtikelPruefung pruefung = CheckRecordBAS_ARTICLES(p, true, transaktion_);
        if (!pruefung.Ok) {
            erlaubt = false;
            if (pruefung.Seite == QLatin1String("Artikel"))
                (pruefung.Feld == QLatin1String("ARTNO") ? static_cast<QWidget*>(DBEditArtikelnummer)
                                                         : DBMemoBeschreibung)
                    ->setFocus();
            else
                QTimer::singleShot(0, this, [this] { DBEditMindestbestand->setFocus(); });
        }
    }
}

void TFormArtikel::seiteBetreten(int index)
{
    if (index < 0)
        return;
    const QString titel = PageControlArtikel->page(index)->property("seitentitel").toString();
    // Enter moves to the next control, but not out of the property values nor out of a grid's
    // cell
    setEnterAsTab(!QStringList {
        QStringLiteral("Preise"), QStringLiteral("Material"), QStringLiteral("Produktion"), QStringLiteral("Merkmale") }
                       .contains(titel));
    if (titel == QLatin1String("Material") || titel == QLatin1String("Produktion"))
        ActionZeilenKopieren->setEnabled(
            !(titel == QLatin1String("Material") ? GridViewMaterial : GridViewProduktion)->selectedKeys().isEmpty());
    if (titel == QLatin1String("Material")) {
        auswahlLesen(TStuecklistenTabelle::Material);
    } else if (titel == QLatin1String("Produktion")) {
        auswahlLesen(TStuecklistenTabelle::Produktion);
    } else if (titel == QLatin1String("Statistik")) {
        StatistikLesen();
    } else if (titel == QLatin1String("Sonstiges")) {
        IndividuelleFelderLesen();
    } else if (titel == QLatin1String("Dokumente")) {
        dokumenteGezeigt_ = FrameDokumenteActivateAusForms(TabSheetDokumente, ordner_) || dokumenteGezeigt_;
    } else if (titel == QLatin1String("Einkauf/Lager")) {
        EinkaufLagerLesen();
    } else if (titel == QLatin1String("Merkmale")) {
        MerkmaleFuellen();
    }
}

void TFormArtikel::editionAnwenden()
{
    const bool partner = Global->Frontend && Global->Frontend->Edition == 3;
    const bool merkmale = Global->Anwendungsparameter->ArtikelMerkmale();
    const bool webshop = Global->Anwendungsparameter->Webshop() && Global->Anwendungsparameter->WebshopArtikelPflege();
    auto sichtbar = [this](const char* titel, bool an) {
        const int i = SeitenIndex(QString::fromUtf8(titel));
        if (i >= 0)
            PageControlArtikel->setTabVisible(i, an);
    };
    for (const char* titel : { "Preisbezug", "Material", "Produktion", "Einkauf/Lager" })
        sichtbar(titel, !partner);
    sichtbar("Merkmale", merkmale && !partner);
    sichtbar("Webshop", webshop && !partner);
    PanelRohertrag->setVisible(!partner);
    ButtonFeldVariablen->setVisible(!partner);
    ButtonDatumsVariablen->setVisible(!partner);
    GroupBoxWebshopNummer->setVisible(!partner);
    GroupBoxFibukonten->setVisible(Global->Anwendungsparameter->Fibukonten());
}

// ---- Artikel -----------------------------------------------------------------------------------

bool TFormArtikel::BildLaden(const QString& datei)
{
    QImageReader leser(datei);
    const QSize groesse = leser.size();
    if (!groesse.isValid() || !leser.canRead()) {
        ui::showMessage({ ui::Icon::Information, QString(),
            QStringLiteral("Die Datei \"%1\" enthält kein lesbares Bild.").arg(datei), ui::buttons(ui::Ok) });
        return false;
    }
    // the size is checked before the picture is decoded
    if (groesse.width() > kBildBreite || groesse.height() > kBildHoehe) {
        ui::showMessage({ ui::Icon::Information, QString(),
            QStringLiteral("Das Bild darf max. 500 x 400 Pixel groß sein!"), ui::buttons(ui::Ok) });
        return false;
    }
    const QImage bild = leser.read();
    if (bild.isNull()) {
        ui::showMessage({ ui::Icon::Information, QString(),
            QStringLiteral("Die Datei \"%1\" enthält kein lesbares Bild.").arg(datei), ui::buttons(ui::Ok) });
        return false;
    }
    // stored as JPEG, as every picture of the articles
    QByteArray jpeg;
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    if (!bild.convertToFormat(QImage::Format_RGB32).save(&puffer, "JPEG", 90))
        return false;
    bild_ = jpeg;
    bildGeaendert_ = true;
    bildZeigen();
    return true;
}

void TFormArtikel::BildLoeschen()
{
    bild_.clear();
    bildGeaendert_ = true;
    bildZeigen();
}

void TFormArtikel::bildZeigen()
{
    QImage bild;
    if (!bild_.isEmpty() && bild.loadFromData(bild_)) {
        DBImageBild->setPixmap(QPixmap::fromImage(
            bild.scaled(DBImageBild->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        DBImageBild->setPixmap({});
        DBImageBild->setText(QStringLiteral("kein Bild gespeichert"));
    }
}

void TFormArtikel::VariableEinfuegen(const QString& platzhalter)
{
    DBMemoBeschreibung->setFocus();
    DBMemoBeschreibung->insertPlainText(platzhalter);
}

// ---- Preisbezug --------------------------------------------------------------------------------

void TFormArtikel::VorlageLaden()
{
    TTreeData v;
    if (ArtikelMengenVorlagenHolen(v, VorlagenDatei) <= 0)
        return;
    const QString bez[] = { v.BezA, v.BezB, v.BezC, v.BezD, v.BezE };
    const bool eingabe[] = { v.EingabeA, v.EingabeB, v.EingabeC, v.EingabeD, v.EingabeE };
    const double wert[] = { v.WertA, v.WertB, v.WertC, v.WertD, v.WertE };
    for (size_t i = 0; i < 5; ++i) {
        DBEditBezeichnung[i]->setText(bez[i]);
        DBCheckBoxEingabe[i]->setChecked(eingabe[i]);
        DBEditWert[i]->setValue(wert[i]);
    }
    DBEditFormel->setText(v.Formel);
}

// ---- Material and Produktion ------------------------------------------------------------------

void TFormArtikel::stuecklisteLesen(TStuecklistenTabelle tabelle)
{
    fb::Query& q
        = tabelle == TStuecklistenTabelle::Material ? *IBOQueryBAS_ARTICLES_MATERIAL : *IBOQueryBAS_ARTICLES_PRODUCTION;
    q.close();
    q.paramByName(f("ARTID")).setInteger(id_);
    q.open();
    q.first();
}

void TFormArtikel::auswahlLesen(TStuecklistenTabelle tabelle)
{
    // the grid shows the names of the lists it chooses from
    auto lesen = [](fb::Query& q, ui::GridView* v, const char* feld, const char* name) {
        q.close();
        q.open();
        std::vector<ui::ValueListItem> liste;
        for (q.first(); !q.eof(); q.next())
            liste.push_back({ q.fieldByName(f("ID")).value(), q.fieldByName(QLatin1String(name)).asString() });
        q.first();
        if (ui::GridColumn* c = v->column(QLatin1String(feld))) {
            c->valueList = std::move(liste);
            v->applyColumns();
        }
    };
    if (tabelle == TStuecklistenTabelle::Material) {
        IBOQueryArtikelAuswahl->close();
        IBOQueryArtikelAuswahl->paramByName(f("ARTID")).setInteger(id_);
        lesen(*IBOQueryArtikelAuswahl, GridViewMaterial, "ARTIDCONT", "ARTNO");
    } else {
        lesen(*IBOQuerySUP_PRODSTEPS, GridViewProduktion, "PRODSTEP", "LABEL");
        lesen(*IBOQuerySUP_MACHINES, GridViewProduktion, "MACHINE", "LABEL");
    }
}

void TFormArtikel::materialPruefen(fb::Query& q)
{
    const TMaterialPruefung p = MaterialZeilePruefen(
        transaktion_, id_, q.fieldByName(f("ARTIDCONT")).asInteger(), q.fieldByName(f("QUANTITY")).asDouble());
    if (!p.Ok()) {
        materialAbbrechen_ = p.Antwort != ui::Retry;
        materialFeld_ = p.Feld;
        if (materialAbbrechen_) {
            // a post the grid started: the row goes once the refusal has passed
            QTimer::singleShot(0, this, [this] {
                if (bearbeitet(*IBOQueryBAS_ARTICLES_MATERIAL) && materialAbbrechen_)
                    IBOQueryBAS_ARTICLES_MATERIAL->cancel();
                materialAbbrechen_ = false;
            });
        }
        throw TZeileAbgelehnt();
    }
    q.fieldByName(f("EDITUSER")).setInteger(AktuelleBenutzerID);
    q.fieldByName(f("EDITDATE")).setDateTime(QDateTime::currentDateTime());
}

bool TFormArtikel::MaterialPosten()
{
    fb::Query& m = *IBOQueryBAS_ARTICLES_MATERIAL;
    if (!m.active() || !bearbeitet(m))
        return true;
    try {
        m.post();
        return true;
    } catch (const TZeileAbgelehnt&) {
        if (materialAbbrechen_) {
            m.cancel();
            materialAbbrechen_ = false;
        } else {
            // Wiederholen: back to the field that needs a value
            SeiteZeigen(QStringLiteral("Material"));
            const int zeile = GridViewMaterial->focusedRow();
            GridViewMaterial->setCurrentIndex(
                GridViewMaterial->viewIndex(zeile, GridViewMaterial->columnIndex(materialFeld_)));
            GridViewMaterial->setFocus();
        }
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(e.what()));
    }
    return false;
}

bool TFormArtikel::ProduktionPosten()
{
    fb::Query& p = *IBOQueryBAS_ARTICLES_PRODUCTION;
    if (!p.active() || !bearbeitet(p))
        return true;
    try {
        p.post();
        return true;
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(e.what()));
    }
    return false;
}

void TFormArtikel::MaterialZeileNeu()
{
    if (!MaterialPosten())
        return;
    IBOQueryBAS_ARTICLES_MATERIAL->append();
    GridViewMaterial->focusRow(GridViewMaterial->viewRowCount() - 1);
}

void TFormArtikel::ProduktionZeileNeu()
{
    if (!ProduktionPosten())
        return;
    IBOQueryBAS_ARTICLES_PRODUCTION->append();
    GridViewProduktion->focusRow(GridViewProduktion->viewRowCount() - 1);
}

void TFormArtikel::StuecklistenZeilenLoeschen(TStuecklistenTabelle tabelle)
{
    const bool material = tabelle == TStuecklistenTabelle::Material;
    fb::Query& q = material ? *IBOQueryBAS_ARTICLES_MATERIAL : *IBOQueryBAS_ARTICLES_PRODUCTION;
    ui::GridView* v = material ? GridViewMaterial : GridViewProduktion;
    if (!q.active())
        return;
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Sollen die ausgewählten Zeilen wirklich gelöscht werden?"), ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    if (bearbeitet(q))
        q.cancel();
    QVariantList marken = v->selectedKeys();
    if (marken.size() < 2) {
        marken.clear();
        if (q.recNo() >= 0 && !q.fieldByName(f("ID")).isNull())
            marken << q.fieldByName(f("ID")).asInteger();
    }
    try {
        fb::Statement weg(verbindung(), transaktion_);
        weg.setSql(
            QStringLiteral("delete from %1 where ID=:ID and ARTID=:ARTID")
                .arg(material ? QStringLiteral("BAS_ARTICLES_MATERIAL") : QStringLiteral("BAS_ARTICLES_PRODUCTION")));
        for (const QVariant& id : marken) {
            weg.paramByName(f("ID")).setInteger(id.toInt());
            weg.paramByName(f("ARTID")).setInteger(id_);
            weg.execute();
        }
        PositionenNeuNummerieren(transaktion_, tabelle, id_);
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Fehler beim Löschen..."), QString::fromUtf8(e.what()));
    }
    v->clearSelection();
    stuecklisteLesen(tabelle);
    v->focusFirst();
}

void TFormArtikel::StuecklistenZeilenKopieren(TStuecklistenTabelle tabelle)
{
    const bool material = tabelle == TStuecklistenTabelle::Material;
    if (!(material ? MaterialPosten() : ProduktionPosten()))
        return;
    ui::GridView* v = material ? GridViewMaterial : GridViewProduktion;
    ui::DataGrid* grid = material ? wwDBGridMaterialbedarf : wwDBGridProduktionsvorgang;
    RowClipboardContent kopie { objectName(), grid->objectName(), {} };
    for (const QVariant& id : v->selectedKeys())
        if (id.toInt() > 0)
            kopie.Ids << id.toInt();
    if (!RowClipboard().copy(kopie))
        fehler(QStringLiteral("Kopierfehler..."),
            QStringLiteral("Kopiervorgang fehlgeschlagen! Bitte beenden Sie ") + anwendungsname()
                + QStringLiteral(", starten dann neu und versuchen es erneut."));
}

void TFormArtikel::StuecklistenZeilenEinfuegen(TStuecklistenTabelle tabelle)
{
    const bool material = tabelle == TStuecklistenTabelle::Material;
    if (!(material ? MaterialPosten() : ProduktionPosten()))
        return;
    ui::DataGrid* grid = material ? wwDBGridMaterialbedarf : wwDBGridProduktionsvorgang;
    const std::optional<RowClipboardContent> inhalt = RowClipboard().read();
    TZeilenAblage ablage;
    if (inhalt) {
        ablage.FormName = inhalt->FormName;
        ablage.GridName = inhalt->GridName;
        ablage.Ids.assign(inhalt->Ids.begin(), inhalt->Ids.end());
    }
    if (ablage.Ids.empty() && (ablage.FormName != objectName() || ablage.GridName != grid->objectName())) {
        fehler(QStringLiteral("Kopierfehler..."),
            QStringLiteral("Daten können nicht eingefügt werden. Die Quelltabelle stimmt nicht mit der Zieltabelle "
                           "überein."));
        return;
    }
    if (ZeilenEinfuegen(transaktion_, ablage, objectName(), grid->objectName(), tabelle, id_) > 0)
        stuecklisteLesen(tabelle);
}

bool TFormArtikel::ProduktionsvorgangNeu(const QString& name)
{
    if (ui::showMessage({ ui::Icon::Question, QString(),
            QStringLiteral("Der Produktionsvorgang ") + name
                + QStringLiteral(" ist nicht in den Stammdaten angelegt.\r\nSoll der Eintrag hinzugefügt werden?"),
            ui::buttons(ui::Yes, ui::Cancel) })
        != ui::Yes)
        return false;
    try {
        const int id = int(verbindung().genId(QStringLiteral("SUP_PRST_PRIMARYKEY")));
        fb::Statement neu(verbindung(), transaktion_);
        neu.setSql(QStringLiteral("insert into SUP_PRODSTEPS (ID, LOCATION, LABEL, EDITUSER, EDITDATE) values (:ID, "
                                  ":LOCATION, :LABEL, :EDITUSER, :EDITDATE)"));
        neu.paramByName(f("ID")).setInteger(id);
        neu.paramByName(f("LOCATION")).setInteger(DataModuleMain->LocationNummer());
        neu.paramByName(f("LABEL")).setString(name.left(50));
        neu.paramByName(f("EDITUSER")).setInteger(AktuelleBenutzerID);
        neu.paramByName(f("EDITDATE")).setDateTime(QDateTime::currentDateTime());
        neu.execute();
        auswahlLesen(TStuecklistenTabelle::Produktion);
        fb::Query& p = *IBOQueryBAS_ARTICLES_PRODUCTION;
        if (!bearbeitet(p)) {
            if (p.recNo() < 0)
                p.append();
            else
                p.edit();
        }
        p.fieldByName(f("PRODSTEP")).setInteger(id);
        return true;
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(e.what()));
        return false;
    }
}

void TFormArtikel::ProduktionsvorgaengeOeffnen()
{
    fb::Query& p = *IBOQueryBAS_ARTICLES_PRODUCTION;
    const int schritt = p.active() && p.recNo() >= 0 ? p.fieldByName(f("PRODSTEP")).asInteger() : 0;
    uFormStammdatenProduktionsvorgaenge::Bearbeiten(schritt >= 1 ? schritt : 0, *transaktion_);
    auswahlLesen(TStuecklistenTabelle::Produktion);
}

void TFormArtikel::MaschinenOeffnen()
{
    fb::Query& p = *IBOQueryBAS_ARTICLES_PRODUCTION;
    const QString maschine = p.active() && p.recNo() >= 0 ? p.fieldByName(f("MACHINE")).asString() : QString();
    uFormStammdatenMaschinen::Bearbeiten(maschine.toInt(), *transaktion_);
    auswahlLesen(TStuecklistenTabelle::Produktion);
}

// ---- Statistik ---------------------------------------------------------------------------------

void TFormArtikel::StatistikLesen()
{
    const ui::WaitCursor sanduhr;
    TArtikelStatistik s;
    try {
        s = ArtikelStatistikHolen(id_, ProgrammStartJahr());
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Fehler..."), QString::fromUtf8(e.what()));
    }
    const std::pair<const char*, double> figuren[] = { { "VerkauftLetztesJahr", s.VerkauftLetztesJahr },
        { "VerkauftDiesesJahr", s.VerkauftDiesesJahr }, { "VerkauftGesamt", s.VerkauftGesamt },
        { "UmsatzLetztesJahr", s.UmsatzLetztesJahr }, { "UmsatzDiesesJahr", s.UmsatzDiesesJahr },
        { "UmsatzGesamt", s.UmsatzGesamt }, { "RohertragLetztesJahr", s.RohertragLetztesJahr },
        { "RohertragDiesesJahr", s.RohertragDiesesJahr }, { "RohertragGesamt", s.RohertragGesamt } };
    for (const auto& [name, wert] : figuren)
        LabelStatistik[QLatin1String(name)]->setText(rtl::FormatFloat(QStringLiteral("#,##0.00"), wert));
}

void TFormArtikel::NeueKategorie()
{
    // what was entered is written first, as the editor works in the same transaction
    if (!preisePosten() || !CheckRecordBAS_ARTICLES_PRICES() || !MaterialPosten() || !ProduktionPosten())
        return;
    if (!ArtikelSpeichern())
        return;
    ActionAbbrechen->setEnabled(false);
    const QVariant gewaehlt = DBLookupKategorie->currentData();
    uFormStammdatenArtikelkategorien::Bearbeiten(gewaehlt.toInt(), *transaktion_);
    const QSignalBlocker sperre(DBLookupKategorie);
    DBLookupKategorie->clear();
    fb::Query k(verbindung(), transaktion_);
    k.setSql(QStringLiteral("select ID, LABEL from SUP_ARTCATEGORIES WHERE ID>=0 order by LABEL"));
    for (k.open(); !k.eof(); k.next())
        DBLookupKategorie->addItem(k.fieldByName(f("LABEL")).asString(), k.fieldByName(f("ID")).asInteger());
    comboWaehlen(DBLookupKategorie, gewaehlt);
}

// ---- Sonstiges ---------------------------------------------------------------------------------

void TFormArtikel::IndividuelleFelderLesen()
{
    for (int i = 0; i < 5; ++i) {
        QString name;
        bool verwendet = false;
        DataModuleMain->HoleIndividuellesFeld(i + 6, name, verwendet);
        QLineEdit* e = DBEditIndividuell[size_t(i)];
        LabelIndividuell[size_t(i)]->setText(verwendet ? name + QLatin1Char(':') : QStringLiteral("(inaktiv)"));
        e->setEnabled(verwendet);
        QPalette farben = e->palette();
        farben.setColor(
            QPalette::Base, verwendet ? palette().color(QPalette::Base) : palette().color(QPalette::Window));
        e->setPalette(farben);
    }
    auto satz = [](double s) {
        return QStringLiteral("MwSt. ") + rtl::FormatFloat(QStringLiteral("0.00%"), s) + QLatin1Char(':');
    };
    LabelFibukonto[1]->setText(satz(MehrwertSteuerSatz1));
    LabelFibukonto[2]->setText(satz(MehrwertSteuerSatz2));
}

void TFormArtikel::FibukontoWaehlen(int satz)
{
    const auto& waehlen = ArtikelFensterDienste().KontoWaehlen;
    if (!waehlen)
        return;
    QString konto = DBEditFibukonto[size_t(satz)]->text();
    if (waehlen(konto) >= 1)
        DBEditFibukonto[size_t(satz)]->setText(konto);
}

// ---- Einkauf/Lager -----------------------------------------------------------------------------

void TFormArtikel::lieferantenLesen()
{
    const QVariant gewaehlt = DBLookupStandardLieferant->currentData();
    const QSignalBlocker sperre(DBLookupStandardLieferant);
    DBLookupStandardLieferant->clear();
    fb::Query l(verbindung(), transaktion_);
    l.setSql(QStringLiteral("SELECT BAS_ARTICLES_SUPPLIERS.ID, BAS_ARTICLES_SUPPLIERS.SUPPLIERID, BAS_SUPPLIER.NAME1 "
                            "FROM BAS_ARTICLES_SUPPLIERS "
                            "INNER JOIN BAS_ARTICLES ON (BAS_ARTICLES_SUPPLIERS.ARTID = BAS_ARTICLES.ID) "
                            "INNER JOIN BAS_SUPPLIER ON (BAS_ARTICLES_SUPPLIERS.SUPPLIERID = BAS_SUPPLIER.ID) "
                            "WHERE BAS_ARTICLES.ID=:ARTID ORDER BY BAS_SUPPLIER.NAME1"));
    l.paramByName(f("ARTID")).setInteger(id_);
    for (l.open(); !l.eof(); l.next())
        DBLookupStandardLieferant->addItem(
            l.fieldByName(f("NAME1")).asString(), l.fieldByName(f("SUPPLIERID")).asInteger());
    comboWaehlen(DBLookupStandardLieferant, gewaehlt);
}

void TFormArtikel::lagerSchalter()
{
    const bool lager = dispositionsArt_ == kDispositionLager;
    const bool stueckliste = dispositionsArt_ == kDispositionStueckliste;
    GroupBoxLager->setEnabled(lager);
    const auto& dienste = ArtikelFensterDienste();
    ActionLagerbewegungen->setEnabled(lager && bool(dienste.LagerbewegungenZeigen));
    ActionOffeneAuftraege->setEnabled(lager);
    ActionOffeneBestellungen->setEnabled(lager);
    ActionBestandErfassen->setEnabled(
        lager && bool(dienste.LagerbestandEingeben) && bool(dienste.BestandAktualisieren));
    ButtonLieferantenZuordnen->setEnabled(!stueckliste);
    DBEditWiederbeschaffungsdauer->setEnabled(!stueckliste);
    DBLookupStandardLieferant->setEnabled(!stueckliste && DBLookupStandardLieferant->count() > 0);
    if (lager)
        LagerbestandLesen();
    else
        for (QLabel* l : { LabelLagerbestand, LabelReserviert, LabelBestellt })
            l->clear();
}

void TFormArtikel::LagerbestandLesen()
{
    const TArtikelBestand b = ArtikelBestandHolen(transaktion_, id_);
    LabelLagerbestand->setText(rtl::FormatFloat(QStringLiteral("#,##0.##"), b.Aktuell));
    LabelReserviert->setText(rtl::FormatFloat(QStringLiteral("#,##0.##"), b.Reserviert));
    LabelBestellt->setText(rtl::FormatFloat(QStringLiteral("#,##0.##"), b.Bestellt));
}

void TFormArtikel::DispositionsartWaehlen(int art)
{
    dispositionsArt_ = art;
    comboWaehlen(DBComboBoxDispositionsart, art);
    lagerSchalter();
}

void TFormArtikel::EinkaufLagerLesen()
{
    lieferantenLesen();
    lagerSchalter();
    double menge = 0;
    vorschlaege_ = false;
    if (const auto& anzahl = ArtikelFensterDienste().BestellvorschlagMenge)
        vorschlaege_ = anzahl(transaktion_, id_, menge) == 1 && menge > 0;
}

void TFormArtikel::wiederbeschaffungPruefen()
{
    const QVariant neu = zahlWert(DBEditWiederbeschaffungsdauer);
    const double wert = neu.isValid() ? neu.toDouble() : 0;
    if (wert == wiederbeschaffung_)
        return;
    if (vorschlaege_) {
        DBEditWiederbeschaffungsdauer->setValue(wiederbeschaffung_);
        ui::showMessage({ ui::Icon::Information, QString(),
            vorschlagsMeldung(
                QStringLiteral("Aus diesem Grund kann die Wiederbeschaffungsdauer nicht verändert werden.")),
            ui::buttons(ui::Ok) });
        return;
    }
    wiederbeschaffung_ = wert;
}

bool TFormArtikel::eventFilter(QObject* o, QEvent* e)
{
    if (o == DBLookupStandardLieferant && vorschlaege_) {
        // neither the list nor the keys nor the wheel change the standard supplier then
        bool aendern = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            aendern = (k->modifiers() & Qt::AltModifier) || !k->text().trimmed().isEmpty()
                || QList<int> { Qt::Key_F4, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,
                       Qt::Key_End, Qt::Key_Space }
                       .contains(k->key());
        }
        if (e->type() == QEvent::Wheel)
            return true;
        if (aendern) {
            StandardLieferantGesperrt();
            return true;
        }
    }
    return ui::DialogBase::eventFilter(o, e);
}

bool TFormArtikel::StandardLieferantGesperrt()
{
    if (!vorschlaege_)
        return false;
    ui::showMessage({ ui::Icon::Information, QString(),
        vorschlagsMeldung(QStringLiteral("Aus diesem Grund kann der Standard-Lieferant nicht geändert werden.")),
        ui::buttons(ui::Ok) });
    return true;
}

void TFormArtikel::LieferantenZuordnen()
{
    int lieferant = DBLookupStandardLieferant->currentData().toInt();
    double preis = 0;
    const QVariant einkauf = zahlWert(DBEditEinkaufspreis);
    if (LieferantenZuordnungBearbeiten(id_, DBEditArtikelnummer->text().trimmed(), DBMemoBeschreibung->toPlainText(),
            einkauf.toDouble(), transaktion_, lieferant, !vorschlaege_, preis)
        <= 0)
        return;
    lieferantenLesen();
    if (lieferant > 0)
        comboWaehlen(DBLookupStandardLieferant, lieferant);
    DBLookupStandardLieferant->setEnabled(
        dispositionsArt_ != kDispositionStueckliste && DBLookupStandardLieferant->count() > 0);
    if (!(einkauf.toDouble() > 0))
        DBEditEinkaufspreis->setValue(preis);
}

void TFormArtikel::Lagerbewegungen()
{
    const auto& zeigen = ArtikelFensterDienste().LagerbewegungenZeigen;
    if (!zeigen)
        return;
    zeigen(id_, transaktion_);
    LagerbestandLesen();
}

void TFormArtikel::BestandErfassen()
{
    const auto& dienste = ArtikelFensterDienste();
    if (!dienste.LagerbestandEingeben || !dienste.BestandAktualisieren)
        return;
    const double alt = ArtikelBestandHolen(transaktion_, id_).Aktuell;
    double neu = alt;
    if (!dienste.LagerbestandEingeben(id_, alt, neu))
        return;
    if (dienste.BestandAktualisieren(transaktion_, id_, QStringLiteral("Einzelkorrektur"), alt, neu) >= 0)
        LagerbestandLesen();
}

// ---- Merkmale ----------------------------------------------------------------------------------

void TFormArtikel::MerkmaleFuellen()
{
    memtable::Table& t = *merkmale_;
    if (!t.active())
        t.open();
    t.emptyTable();
    for (const TArtikelMerkmal& m : ::MerkmaleLesen(transaktion_, id_)) {
        t.append();
        t.setValue(f("ID"), m.Id);
        t.setValue(f("MERKMAL"), m.Merkmal);
        t.setValue(f("WERT"), m.Wert.isEmpty() ? QVariant() : QVariant(m.Wert));
        t.post();
    }
    t.first();
}

void TFormArtikel::MerkmaleSchreiben()
{
    memtable::Table& t = *merkmale_;
    if (!t.active())
        return;
    if (t.state() != memtable::State::Browse)
        t.post();
    std::vector<TArtikelMerkmal> werte;
    for (int zeile = 0; zeile < t.rowCount(); ++zeile)
        werte.push_back(
            { t.value(zeile, t.fieldIndex(f("ID"))).toInt(), t.value(zeile, t.fieldIndex(f("MERKMAL"))).toString(),
                t.value(zeile, t.fieldIndex(f("WERT"))).toString() });
    ::MerkmaleSchreiben(transaktion_, id_, werte);
    if (PageControlArtikel->activePage() != cxGridMerkmale->parentWidget())
        t.close();
}

void TFormArtikel::MerkmaleDefinieren()
{
    MerkmaleSchreiben();
    uFormStammdatenArtikelEigenschaften::Bearbeiten(0, *transaktion_);
    MerkmaleFuellen();
}

// ---- Webshop -----------------------------------------------------------------------------------

void TFormArtikel::WebshopUmschalten(bool aktiv)
{
    DBCheckBoxWebshop->setChecked(aktiv);
    if (aktiv) {
        // the shop starts from the article's number and text
        if (DBEditWebshopNummer->text().isEmpty()) {
            DBEditWebshopNummer->setText(DBEditArtikelnummer->text().trimmed());
            DBEditWebshopNummerSonstiges->setText(DBEditWebshopNummer->text());
        }
        if (DBEditKurzbeschreibung->text().isEmpty()) {
            DBEditKurzbeschreibung->setText(DBMemoBeschreibung->toPlainText());
            wsTexteKopiert_ = true;
        }
        if (DBRichEditDetailbeschreibung->toPlainText().isEmpty()) {
            DBRichEditDetailbeschreibung->setPlainText(DBMemoBeschreibung->toPlainText());
            wsTexteKopiert_ = true;
        }
    } else {
        // the shop takes the article off at its next exchange
        wsInaktiv_ = 1;
    }
    webshopFelder(aktiv);
}

void TFormArtikel::webshopFelder(bool aktiv)
{
    for (QWidget* w : std::initializer_list<QWidget*> { DBLookupWebshopPreisliste, DBEditKurzbeschreibung,
             DBEditWebshopNummer, DBRichEditDetailbeschreibung, DBEditWebshopKategorie })
        w->setEnabled(aktiv);
}
