// The pages of the article form beside the sales prices: building them, their values when
// the article is opened and saved, entering and leaving them, the picture and the variables
// of the article text, and the quantity inputs with their template.
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/memtable/MemTable.h"
#include "platform/rtl/Rtf.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/articles/uArtikelMengenVorlagenDatei.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/articles/uFormArtikelMengenVorlagen.h"
#include "velmaro/articles/uFormArtikelSeitenTeile.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/partners/uFrameDokumente.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using artikel_seiten::beschriftung;
using artikel_seiten::comboWaehlen;
using artikel_seiten::f;
using artikel_seiten::fehler;
using artikel_seiten::feldWert;
using artikel_seiten::idSpalte;
using artikel_seiten::kBildBreite;
using artikel_seiten::kBildHoehe;
using artikel_seiten::kDispositionStueckliste;
using artikel_seiten::spalte;
using artikel_seiten::verbindung;
using artikel_seiten::zahlFeld;
using artikel_seiten::zahlWert;

// ---- building the pages ---------------------------------------------------------------------

namespace {

// The pages of the article form in their order: the title on the tab and in the form's
// caption, and the member that makes the page.
struct Seite
{
    // Serves as the tab caption and, stored as the property "seitentitel", as the page's key.
    // SeitenIndex, seiteWechseln, seiteBetreten and editionAnwenden compare it with literal
    // strings, so a title renamed here has to be renamed there too, or the checks and loading of
    // that page silently stop.
    const char* titel;
    // Called on the form itself, so a page method can store the controls it makes in the form's
    // members. It returns the finished page without a parent; the page control takes it in
    // addPage.
    QWidget* (TFormArtikel::*anlegen)();
};

// the figures of a group of the statistics page, by their key and caption
struct Statistikzeile
{
    // Used twice: with "Label" in front as the object name of the figure's label, and alone as the
    // key in LabelStatistik. It must therefore be unique over all groups.
    const char* schluessel;
    const char* titel;
};
// a group of three figures; its unit, or none for the currency
struct Statistikgruppe
{
    const char* name;
    const char* titel;
    // Top edge within the page. The groups are 110 high and start 118 apart (52, 170, 288), which
    // leaves a gap of 8; a change of the height in statistikSeite has to be followed here.
    int y;
    // Null stands for the currency, which is known at run time and so cannot be part of this
    // constexpr table.
    const char* einheit;
    Statistikzeile zeilen[3];
};
constexpr Statistikgruppe kStatistik[] = {
    { "GroupBoxVerkauf", "Verkauf", 52, "Preiseinheiten",
        { { "VerkauftLetztesJahr", "Verkauft letztes Jahr:" }, { "VerkauftDiesesJahr", "Verkauft dieses Jahr:" },
            { "VerkauftGesamt", "Verkauft gesamt:" } } },
    { "GroupBoxUmsatz", "Umsatz", 170, nullptr,
        { { "UmsatzLetztesJahr", "Umsatz letztes Jahr:" }, { "UmsatzDiesesJahr", "Umsatz dieses Jahr:" },
            { "UmsatzGesamt", "Umsatz gesamt:" } } },
    // the last group is the gross profit, hidden without the right to see it
    { "GroupBoxRohertrag", "Rohertrag", 288, nullptr,
        { { "RohertragLetztesJahr", "Rohertrag letztes Jahr:" }, { "RohertragDiesesJahr", "Rohertrag dieses Jahr:" },
            { "RohertragGesamt", "Rohertrag gesamt:" } } },
};

} // namespace

// The order of the steps matters: the page methods create the controls, the titles are then stored
// on the finished pages, and the hints dereference controls that must exist by then. The page
// signal is connected last, so nothing the control emits while pages are being added reaches
// seiteBetreten before the form is complete.
void TFormArtikel::seitenAnlegen()
{
    static constexpr Seite kSeiten[] = {
        { "Artikel", &TFormArtikel::artikelSeite },
        { "Preise", &TFormArtikel::preiseSeite },
        { "Preisbezug", &TFormArtikel::preisbezugSeite },
        { "Material", &TFormArtikel::materialSeite },
        { "Produktion", &TFormArtikel::produktionSeite },
        { "Statistik", &TFormArtikel::statistikSeite },
        { "Sonstiges", &TFormArtikel::sonstigesSeite },
        { "Dokumente", &TFormArtikel::dokumenteSeite },
        { "Einkauf/Lager", &TFormArtikel::einkaufLagerSeite },
        { "Merkmale", &TFormArtikel::merkmaleSeite },
        { "Webshop", &TFormArtikel::webshopSeite },
    };
    // The entries become tabs in table order, so index 0 is "Artikel" and index 10 is "Webshop".
    for (const Seite& s : kSeiten)
        PageControlArtikel->addPage((this->*s.anlegen)(), QString::fromUtf8(s.titel));
    // Pairs page i with entry i of kSeiten. This holds because the control has no pages before the
    // loop above; a page added earlier would shift all titles and make the loop read past the end
    // of the table.
    for (int i = 0; i < PageControlArtikel->count(); ++i)
        PageControlArtikel->page(i)->setProperty("seitentitel", QString::fromUtf8(kSeiten[i].titel));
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
    // Entering a page is handled here, after the change. Whether a page may be left at all is
    // decided before the change, in seiteWechseln.
    connect(PageControlArtikel, &ui::PageControl::changed, this, [this](int index) { seiteBetreten(index); });
    // The state for the first page; seiteBetreten sets it anew on later page changes.
    setEnterAsTab(true);
}

// the date placeholders of the article text and the article's picture with its own menu
void TFormArtikel::datumsVariablenUndBild(QWidget* artikel)
{
    ButtonDatumsVariablen
        = ui::make<QPushButton>(artikel, QStringLiteral("ButtonDatumsVariablen"), QStringLiteral("Datums-Variablen"));
    ButtonDatumsVariablen->setGeometry(120, 236, 130, 26);
    PopupMenuDatumsVariablen = ui::make<QMenu>(this, QStringLiteral("PopupMenuDatumsVariablen"));
    {
        // Two levels: the start month, then the duration. Both codes go into the placeholder, so
        // "nächster Monatsanfang" with "Dauer 3 Monate" inserts <SERIE_VB_MONAT_01_03>.
        QMenu* vonBis = PopupMenuDatumsVariablen->addMenu(QStringLiteral("Datum Von - Bis"));
        const std::pair<const char*, const char*> dauern[] = { { "Dauer 1 Monat", "01" }, { "Dauer 2 Monate", "02" },
            { "Dauer 3 Monate", "03" }, { "Dauer 12 Monate", "12" } };
        for (const auto& [anfang, kennung] :
            { std::pair { "aktueller Monatsanfang", "00" }, std::pair { "nächster Monatsanfang", "01" } }) {
            QMenu* m = vonBis->addMenu(QString::fromUtf8(anfang));
            for (const auto& [dauer, monate] : dauern) {
                const QString platzhalter
                    = QStringLiteral("<SERIE_VB_MONAT_%1_%2>").arg(QLatin1String(kennung), QLatin1String(monate));
                // The placeholder is captured by value, because the local string is gone long
                // before the user picks the entry.
                m->addAction(QString::fromUtf8(dauer), this, [this, platzhalter] { VariableEinfuegen(platzhalter); });
            }
        }
        // Adds a submenu with two entries that differ in the last code: 00 for the current period
        // and 01 for the next. With art "JAHRKURZ" they insert <SERIE_JAHRKURZ_00> and
        // <SERIE_JAHRKURZ_01>.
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
    // With a menu set, the button opens it on a press by itself and needs no clicked handler.
    ButtonDatumsVariablen->setMenu(PopupMenuDatumsVariablen);

    auto* bildGruppe
        = ui::make<QGroupBox>(artikel, QStringLiteral("GroupBoxBild"), QStringLiteral("Bild des Artikels"));
    bildGruppe->setGeometry(650, 8, 230, 250);
    DBImageBild = ui::make<QLabel>(bildGruppe, QStringLiteral("DBImageBild"));
    DBImageBild->setGeometry(10, 22, 210, 180);
    DBImageBild->setAlignment(Qt::AlignCenter);
    DBImageBild->setFrameShape(QFrame::StyledPanel);
    // bildZeigen scales the picture with its proportions kept; scaling by the label would stretch
    // it to the full label area and distort it.
    DBImageBild->setScaledContents(false);
    DBImageBild->setToolTip(QStringLiteral("Grafik zum Artikel"));
    ButtonBildEinfuegen
        = ui::make<QPushButton>(bildGruppe, QStringLiteral("ButtonBildEinfuegen"), QStringLiteral("Einfügen"));
    ButtonBildEinfuegen->setGeometry(10, 212, 100, 26);
    ButtonBildLoeschen
        = ui::make<QPushButton>(bildGruppe, QStringLiteral("ButtonBildLoeschen"), QStringLiteral("Löschen"));
    ButtonBildLoeschen->setGeometry(120, 212, 100, 26);
    // An empty file name means that no file was chosen, and the present picture stays. BildLaden
    // checks the file and refreshes the display itself.
    connect(ButtonBildEinfuegen, &QPushButton::clicked, this, [this] {
        const QString datei = ui::openFileName({ .caption = QStringLiteral("Bild einfügen"),
            .filters = { QStringLiteral("Bilder (*.jpg *.jpeg *.png *.bmp *.gif)") },
            .parent = this });
        if (!datei.isEmpty())
            BildLaden(datei);
    });
    connect(ButtonBildLoeschen, &QPushButton::clicked, this, [this] { BildLoeschen(); });
    // the picture's own menu: to and from the clipboard, deleted, saved as a file
    auto kopieren = [this] {
        // Decodes the stored bytes rather than taking the pixmap of the label, so the clipboard
        // gets the picture in its full size and not the reduced preview. With no picture the
        // decoding fails and the clipboard keeps its contents.
        QImage bild;
        if (bild.loadFromData(bild_))
            QApplication::clipboard()->setImage(bild);
    };
    // With this policy the label shows its own actions as the context menu, so adding them below
    // is enough and no QMenu is built.
    DBImageBild->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* ausschneiden = new QAction(QStringLiteral("Ausschneiden"), DBImageBild);
    // Copying has to come first, since BildLoeschen empties the bytes that kopieren reads.
    connect(ausschneiden, &QAction::triggered, this, [this, kopieren] {
        kopieren();
        BildLoeschen();
    });
    auto* kopie = new QAction(QStringLiteral("Kopieren"), DBImageBild);
    connect(kopie, &QAction::triggered, this, kopieren);
    auto* loeschen = new QAction(QStringLiteral("Löschen"), DBImageBild);
    connect(loeschen, &QAction::triggered, this, [this] { BildLoeschen(); });
    auto* speichern = new QAction(QStringLiteral("Speichern unter..."), DBImageBild);
    // Writes the bytes of bild_ as they are held, without encoding them again, so saving costs no
    // quality. A picture just inserted can be saved this way before the article itself is.
    connect(speichern, &QAction::triggered, this, [this] {
        if (bild_.isEmpty())
            return;
        const QString datei = ui::saveFileName({ .caption = QStringLiteral("Grafik zum Artikel"),
            .filters = { QStringLiteral("JPEG-Bild (*.jpg)") },
            .parent = this });
        QFile ziel(datei);
        // The empty name is tested first, so a cancelled dialog neither opens a file nor reports
        // an error. A failed open and a short write both end in the same message.
        if (!datei.isEmpty() && (!ziel.open(QIODevice::WriteOnly) || ziel.write(bild_) != bild_.size()))
            fehler(QStringLiteral("Fehler beim Speichern..."), ziel.errorString());
    });
    DBImageBild->addActions({ ausschneiden, kopie, loeschen, speichern });
}

// the quantity inputs A to E and the formula of the price unit
QWidget* TFormArtikel::preisbezugSeite()
{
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
    // Index i gives the letter and, one higher, the number in object names and columns: i = 2 is
    // the row "C:", DBEditBezeichnung3 and the column INPUTLABEL3. seitenOeffnen, seitenWerte and
    // VorlageLaden rely on the same mapping.
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        raster->addWidget(new QLabel(QString(QChar(u'A' + i)) + QLatin1Char(':'), felder), i, 0);
        raster->addWidget(new QLabel(QStringLiteral("Bezeichnung:"), felder), i, 1);
        DBEditBezeichnung[size_t(i)] = ui::make<QLineEdit>(felder, QStringLiteral("DBEditBezeichnung") + n);
        // The limit holds for setText as well, so a longer label from a template arrives cut to 30
        // characters.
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
    return bezug;
}

// the article's category and its sales, turnover and gross profit by year
QWidget* TFormArtikel::statistikSeite()
{
    auto* statistik = new QWidget;
    statistik->setObjectName(QStringLiteral("TabSheetStatistik"));
    beschriftung(statistik, QStringLiteral("Dieser Artikel gehört zur Kategorie:"), { 12, 14, 220, 22 });
    // Left empty here; seitenOeffnen fills it with the categories each time an article is opened.
    DBLookupKategorie = ui::make<QComboBox>(statistik, QStringLiteral("DBLookupKategorie"));
    DBLookupKategorie->setGeometry(240, 14, 240, 24);
    ButtonNeueKategorie
        = ui::make<QPushButton>(statistik, QStringLiteral("ButtonNeueKategorie"), QStringLiteral("Neue Kategorie..."));
    ButtonNeueKategorie->setGeometry(490, 14, 130, 24);
    connect(ButtonNeueKategorie, &QPushButton::clicked, this, [this] { NeueKategorie(); });
    // Read while the page is being built, so a currency set later does not change these captions.
    // An empty currency falls back to the euro sign.
    const QString waehrung = Waehrung.isEmpty() ? QStringLiteral("€") : Waehrung;
    // Declared outside the loop because its last value is needed after it.
    QGroupBox* gruppe = nullptr;
    for (const Statistikgruppe& g : kStatistik) {
        gruppe = ui::make<QGroupBox>(statistik, QLatin1String(g.name), QString::fromUtf8(g.titel));
        gruppe->setGeometry(12, g.y, 440, 110);
        const QString einheit = g.einheit ? QString::fromUtf8(g.einheit) : waehrung;
        for (int z = 0; z < 3; ++z) {
            // a figure: its caption, the figure framed and right-aligned, its unit
            const int y = 22 + z * 28;
            beschriftung(gruppe, QString::fromUtf8(g.zeilen[z].titel), { 12, y, 160, 22 });
            const QLatin1String schluessel(g.zeilen[z].schluessel);
            auto* l = ui::make<QLabel>(gruppe, QStringLiteral("Label") + schluessel);
            // Rows lie at 22, 50 and 78; the last ends at 100, just inside the group height of
            // 110. A fourth row would need a higher group and new y values in kStatistik.
            l->setGeometry(180, y, 120, 22);
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            l->setFrameShape(QFrame::StyledPanel);
            beschriftung(gruppe, einheit, { 308, y, 120, 22 });
            // The labels start without a value. The key gives access to a label later, without a
            // member for each of the nine figures.
            LabelStatistik[schluessel] = l;
        }
    }
    // Relies on the gross profit being the last entry of kStatistik. editionAnwenden hides this
    // group, so an entry appended after it would be hidden in its place.
    PanelRohertrag = gruppe;
    return statistik;
}

// the documents folder, filled when the page is first shown
QWidget* TFormArtikel::dokumenteSeite()
{
    TabSheetDokumente = new QWidget;
    TabSheetDokumente->setObjectName(QStringLiteral("TabSheetDokumente"));
    // The layout installs itself on the page and belongs to it, so the pointer is not kept. It
    // stays empty until seiteBetreten hands the page to FrameDokumenteActivateAusForms.
    new QVBoxLayout(TabSheetDokumente);
    return TabSheetDokumente;
}

// The table and its fields are created before the data source, which is constructed on the table.
// Edits in the grid change this table in memory; seitenPosten starts the writing through
// MerkmaleSchreiben, and seiteBetreten starts the filling through MerkmaleFuellen.
QWidget* TFormArtikel::merkmaleSeite()
{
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
    return merkmale;
}

// ---- opening, values and saving ---------------------------------------------------------------

void TFormArtikel::seitenOeffnen()
{
    // The query must already be open and stand on the article's row: this method reads its fields
    // but neither opens nor moves it. The lists for the combo boxes come from queries of their own
    // in the form's transaction.
    fb::Query& q = *IBOQueryBAS_ARTICLES;
    // Artikel
    bild_ = q.fieldByName(f("PHOTO")).isNull() ? QByteArray() : q.fieldByName(f("PHOTO")).asBytes();
    // The picture now equals the stored one. Without this reset, a change made to an earlier
    // article would make seitenWerte write PHOTO again for this one.
    bildGeaendert_ = false;
    bildZeigen();
    // Preisbezug
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        DBEditBezeichnung[size_t(i)]->setText(q.fieldByName(QStringLiteral("INPUTLABEL") + n).asString());
        // Only a stored 1 ticks the box, and seitenWerte writes back 1 or 0.
        DBCheckBoxEingabe[size_t(i)]->setChecked(q.fieldByName(QStringLiteral("INPUTQUESTION") + n).asInteger() == 1);
        DBEditWert[size_t(i)]->setValue(feldWert(q.fieldByName(QStringLiteral("INPUTVALUE") + n)));
    }
    DBEditFormel->setText(q.fieldByName(f("FORMULAR")).asString());
    // Material and Produktion
    stuecklisteLesen(TStuecklistenTabelle::Material);
    stuecklisteLesen(TStuecklistenTabelle::Produktion);
    // The selections are read here for the opened article and again by seiteBetreten whenever one
    // of the two pages is entered.
    auswahlLesen(TStuecklistenTabelle::Material);
    auswahlLesen(TStuecklistenTabelle::Produktion);
    // Statistik: the categories
    {
        // Clearing the box and adding its first entry both change the current index. The blocker,
        // which ends with this scope, keeps these steps from being signalled as a choice by the
        // user.
        const QSignalBlocker sperre(DBLookupKategorie);
        DBLookupKategorie->clear();
        fb::Query k(verbindung(), transaktion_);
        // Categories with a negative id are left out of the choice.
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
        // These columns are numbered 0 to 2, unlike INDIVIDUAL1 to INDIVIDUAL5 above. A null
        // account is shown as empty text and not as 0, so seitenWerte can tell the two apart and
        // write null again.
        const fb::Field konto = q.fieldByName(QStringLiteral("FINANCIALACCOUNTVAT%1").arg(i));
        DBEditFibukonto[size_t(i)]->setText(konto.isNull() ? QString() : QString::number(konto.asInteger()));
    }
    DBEditWebshopNummerSonstiges->setText(q.fieldByName(f("WS_ARTICLENO")).asString());
    // Einkauf/Lager
    {
        // Signals are blocked while the box is refilled, so the passing selections are not taken
        // for a new kind; dispositionsArt_ must still hold the article's value when it is selected
        // below.
        const QSignalBlocker sperre(DBComboBoxDispositionsart);
        DBComboBoxDispositionsart->clear();
        for (int art : { 0, 1, 2 })
            DBComboBoxDispositionsart->addItem(DispositionsArtBezeichnung(art), art);
        // The bill of materials kind is offered only when the application parameter allows it. An
        // article can already have this kind with the parameter off; seitenWerte saves
        // dispositionsArt_ and not the entry of the box, so a missing entry does not by itself
        // change the stored kind.
        if (Global->Anwendungsparameter->StuecklistenAufloesung())
            DBComboBoxDispositionsart->addItem(
                DispositionsArtBezeichnung(kDispositionStueckliste), kDispositionStueckliste);
        comboWaehlen(DBComboBoxDispositionsart, dispositionsArt_);
    }
    DBEditLagerort->setText(q.fieldByName(f("STOCK_PILE")).asString());
    DBEditMindestbestand->setValue(feldWert(q.fieldByName(f("STOCK_MINIMUM"))));
    // Kept beside the edit because seitenWerte writes this value, not the edit's, while there are
    // open purchase proposals.
    wiederbeschaffung_ = feldWert(q.fieldByName(f("REPLACEMENT_DURATION")));
    DBEditWiederbeschaffungsdauer->setValue(feldWert(q.fieldByName(f("REPLACEMENT_DURATION"))));
    DBEditEinkaufspreis->setValue(feldWert(q.fieldByName(f("PURCHASEPRICE"))));
    lieferantenLesen();
    // The stored id is remembered apart from the box. If the supplier is not in the list, nothing
    // is selected and seitenWerte writes lieferant_ back unchanged.
    lieferant_ = feldWert(q.fieldByName(f("SUPPLIERID")));
    comboWaehlen(DBLookupStandardLieferant, lieferant_);
    lagerSchalter();
    // Webshop
    {
        // As with the categories, refilling the list must not be signalled as a choice.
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
    // The detail text was just reduced from RTF to plain text. While this flag is false,
    // seitenWerte leaves both shop texts out, so merely opening and saving an article does not
    // cost the stored description its formatting.
    wsTexteKopiert_ = false;
    // Has no control in this method; it is carried along and written back by seitenWerte.
    wsInaktiv_ = q.fieldByName(f("WS_SETINACTIV")).asInteger();
    webshopFelder(DBCheckBoxWebshop->isChecked());
    // the two numbers of the shop are one field
    connect(DBEditWebshopNummer, &QLineEdit::textEdited, DBEditWebshopNummerSonstiges, &QLineEdit::setText,
        Qt::UniqueConnection);
    // textEdited comes from typing and not from setText, so the two connections do not trigger
    // each other endlessly. The unique connection keeps a further call of this method from adding
    // a second pair.
    connect(DBEditWebshopNummerSonstiges, &QLineEdit::textEdited, DBEditWebshopNummer, &QLineEdit::setText,
        Qt::UniqueConnection);
}

// Collects column names and values from the controls without writing anything to the database. The
// list varies: PHOTO is in it only after a change of the picture, the two shop texts only when
// wsTexteKopiert_ is set. A column that is not in the list is not meant to change.
void TFormArtikel::seitenWerte(TParameterListe& werte) const
{
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        werte.emplace_back(QStringLiteral("INPUTLABEL") + n, DBEditBezeichnung[size_t(i)]->text());
        werte.emplace_back(QStringLiteral("INPUTQUESTION") + n, DBCheckBoxEingabe[size_t(i)]->isChecked() ? 1 : 0);
        werte.emplace_back(QStringLiteral("INPUTVALUE") + n, zahlWert(DBEditWert[size_t(i)]));
    }
    werte.emplace_back(f("FORMULAR"), DBEditFormel->text());
    // An unchanged picture is left out. A deleted one is passed as an invalid QVariant, which
    // stands for null, so deleting differs from leaving it alone.
    if (bildGeaendert_)
        werte.emplace_back(f("PHOTO"), bild_.isEmpty() ? QVariant() : QVariant(bild_));
    werte.emplace_back(
        f("ARTCATEGORY"), DBLookupKategorie->currentData().isValid() ? DBLookupKategorie->currentData() : QVariant(0));
    for (int i = 0; i < 5; ++i)
        werte.emplace_back(QStringLiteral("INDIVIDUAL%1").arg(i + 1), DBEditIndividuell[size_t(i)]->text());
    // A negative entry becomes 0, an empty one stays empty: -2.5 gives 0.0, 1.2 stays 1.2, and an
    // invalid value is passed on as null rather than as 0.
    auto nichtNegativ = [](const ui::DbNumberEdit* e) {
        const QVariant v = zahlWert(e);
        return v.isValid() && v.toDouble() < 0 ? QVariant(0.0) : v;
    };
    werte.emplace_back(f("WEIGHT"), nichtNegativ(DBEditGewicht));
    werte.emplace_back(f("VOLUME"), nichtNegativ(DBEditVolumen));
    werte.emplace_back(f("NO_DISCOUNT"), DBCheckBoxNichtRabattfaehig->isChecked() ? 1 : 0);
    for (int i = 0; i < 3; ++i) {
        // Blanks around the number are dropped, and a field with nothing else in it is saved as
        // null, the counterpart to the empty text shown by seitenOeffnen.
        const QString konto = DBEditFibukonto[size_t(i)]->text().trimmed();
        werte.emplace_back(
            QStringLiteral("FINANCIALACCOUNTVAT%1").arg(i), konto.isEmpty() ? QVariant() : QVariant(konto.toInt()));
    }
    // Taken from the member, since the box may lack an entry for the stored kind.
    werte.emplace_back(f("STOCKKIND"), dispositionsArt_);
    werte.emplace_back(f("STOCK_PILE"), DBEditLagerort->text());
    werte.emplace_back(f("STOCK_MINIMUM"), zahlWert(DBEditMindestbestand));
    // with open purchase proposals the replacement time stays, also when its edit did not end
    const QVariant dauer = vorschlaege_ ? wiederbeschaffung_ : zahlWert(DBEditWiederbeschaffungsdauer);
    // Saved in whole days: 7.4 becomes 7 and 2.5 becomes 3. An empty value stays null and does not
    // turn into 0 days.
    werte.emplace_back(f("REPLACEMENT_DURATION"), dauer.isValid() ? QVariant(qRound(dauer.toDouble())) : QVariant());
    werte.emplace_back(f("PURCHASEPRICE"), zahlWert(DBEditEinkaufspreis));
    // a standard supplier no longer among the article's suppliers stays as it was
    werte.emplace_back(f("SUPPLIERID"),
        DBLookupStandardLieferant->currentIndex() >= 0 ? DBLookupStandardLieferant->currentData() : lieferant_);
    werte.emplace_back(f("WEBSHOP"), DBCheckBoxWebshop->isChecked() ? 1 : 0);
    werte.emplace_back(f("WS_SETINACTIV"), wsInaktiv_);
    // Reading one of the two number edits is enough, because typing in either is copied to the
    // other.
    werte.emplace_back(f("WS_ARTICLENO"), DBEditWebshopNummer->text());
    werte.emplace_back(f("WS_CATEGORIES"), DBEditWebshopKategorie->text());
    werte.emplace_back(f("WS_RATELISTID"),
        DBLookupWebshopPreisliste->currentData().isValid() ? DBLookupWebshopPreisliste->currentData() : QVariant(0));
    // Here the long description is written as plain text and replaces the stored one including its
    // formatting, hence the condition.
    if (wsTexteKopiert_) {
        werte.emplace_back(f("WS_SHORTDESCRIPTION"), DBEditKurzbeschreibung->text());
        werte.emplace_back(f("WS_LONGDESCRIPTION"), DBRichEditDetailbeschreibung->toPlainText());
    }
}

// The properties are written first, whatever the two bills of materials give. If MaterialPosten
// fails, ProduktionPosten is not called; true means that both succeeded.
bool TFormArtikel::seitenPosten()
{
    MerkmaleSchreiben();
    return MaterialPosten() && ProduktionPosten();
}

// ---- pages entered and left ----------------------------------------------------------------------

int TFormArtikel::SeitenIndex(const QString& titel) const
{
    // Searches by the stored title and not by a fixed number, so callers stay independent of the
    // order in kSeiten. The comparison is exact, including case; an unknown title gives -1.
    for (int i = 0; i < PageControlArtikel->count(); ++i)
        if (PageControlArtikel->page(i)->property("seitentitel").toString() == titel)
            return i;
    return -1;
}

// Returns false for an unknown title, for a change that seiteWechseln refuses, and when the
// control did not take the page. Through seiteWechseln a call may post prices or bills of
// materials, or save the article, before the page is shown.
bool TFormArtikel::SeiteZeigen(const QString& titel)
{
    const int i = SeitenIndex(titel);
    if (i < 0)
        return false;
    // a change by code passes the same checks as one by the user
    const int von = PageControlArtikel->activePageIndex();
    // For the page already shown the checks are skipped, so nothing is posted or saved.
    if (von != i) {
        bool erlaubt = true;
        seiteWechseln(von, i, erlaubt);
        if (!erlaubt)
            return false;
    }
    PageControlArtikel->setActivePageIndex(i);
    // Asks the control again, so true means that the page is really the active one.
    return PageControlArtikel->activePageIndex() == i;
}

// Decides on a page change before it happens, first for the page left, then for the one entered.
// When no rule applies, erlaubt is not touched, so the caller must pass it in as true, as
// SeiteZeigen does. An index below 0 gives an empty title, which matches no rule.
void TFormArtikel::seiteWechseln(int von, int zu, bool& erlaubt)
{
    const QString alt = von >= 0 ? PageControlArtikel->page(von)->property("seitentitel").toString() : QString();
    const QString neu = zu >= 0 ? PageControlArtikel->page(zu)->property("seitentitel").toString() : QString();
    // Pending input of the prices is posted before the records are checked; if posting fails, the
    // check is not made and the page stays.
    if (alt == QLatin1String("Preise"))
        erlaubt = preisePosten() && CheckRecordBAS_ARTICLES_PRICES();
    else if (alt == QLatin1String("Material"))
        erlaubt = MaterialPosten();
    else if (alt == QLatin1String("Produktion"))
        erlaubt = ProduktionPosten();
    // A refused departure must end here, or a change to "Dokumente" would still save the article.
    if (!erlaubt)
        return;
    if (neu == QLatin1String("Dokumente")) {
        // the documents belong to the saved article number
        erlaubt = ArtikelSpeichern();
        // The article has been saved by now, so cancelling could no longer take back what was
        // entered before.
        if (erlaubt)
            ActionAbbrechen->setEnabled(false);
    } else if (neu == QLatin1String("Einkauf/Lager")) {
        // Checks what stands in the controls now, not what is stored, so input not yet saved
        // counts as well.
        TArtikelPruefWerte p;
        p.Id = id_;
        p.Artikelnummer = DBEditArtikelnummer->text();
        p.Beschreibung = DBMemoBeschreibung->toPlainText();
        p.Mindestbestand = zahlWert(DBEditMindestbestand).toDouble();
        p.KritischerBestand = kritischerBestand_;
        const TArtikelPruefung pruefung = CheckRecordBAS_ARTICLES(p, true, transaktion_);
        if (!pruefung.Ok) {
            erlaubt = false;
            // The focus goes to the control at fault. For the minimum stock it is set through a
            // timer of 0 ms, that is, after the running page change has been dealt with. The cast
            // gives both branches of the conditional one pointer type, as the two edits are of
            // different classes.
            if (pruefung.Seite == QLatin1String("Artikel"))
                (pruefung.Feld == QLatin1String("ARTNO") ? static_cast<QWidget*>(DBEditArtikelnummer)
                                                         : DBMemoBeschreibung)
                    ->setFocus();
            else
                QTimer::singleShot(0, this, [this] { DBEditMindestbestand->setFocus(); });
        }
    }
}

// Runs after the change and reads the data of the entered page, so figures and lists that are
// costly or may have changed meanwhile are fetched on entry and not all at opening.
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
    // The copy action is shared by the two pages, so its state must follow the selection in the
    // grid of the page just entered. On other pages it is left as it was.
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
        // The call stands on the left on purpose: it has to run on every entry, and with the
        // operands swapped it would be skipped once the flag is true. The flag stays true after
        // one success.
        dokumenteGezeigt_ = FrameDokumenteActivateAusForms(TabSheetDokumente, ordner_) || dokumenteGezeigt_;
    } else if (titel == QLatin1String("Einkauf/Lager")) {
        EinkaufLagerLesen();
    } else if (titel == QLatin1String("Merkmale")) {
        MerkmaleFuellen();
    }
}

// Needs the pages to exist, since it looks them up by title and uses their controls. Hiding a tab
// does not remove its page: seitenOeffnen still fills the hidden controls and seitenWerte still
// writes their values, so the data behind them is kept.
void TFormArtikel::editionAnwenden()
{
    const bool partner = Global->Frontend && Global->Frontend->Edition == 3;
    const bool merkmale = Global->Anwendungsparameter->ArtikelMerkmale();
    // The shop page needs both parameters: the shop itself and the upkeep of its articles.
    const bool webshop = Global->Anwendungsparameter->Webshop() && Global->Anwendungsparameter->WebshopArtikelPflege();
    auto sichtbar = [this](const char* titel, bool an) {
        // A title that is not found is passed over, so no tab is touched by mistake.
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
    // Depends on the parameter alone, not on the edition as the lines above.
    GroupBoxFibukonten->setVisible(Global->Anwendungsparameter->Fibukonten());
}

// ---- Artikel -----------------------------------------------------------------------------------

bool TFormArtikel::BildLaden(const QString& datei)
{
    QImageReader leser(datei);
    // Taken from the file's header without decoding the pixels. The size is invalid when the file
    // cannot be read or its format does not tell it.
    const QSize groesse = leser.size();
    if (!groesse.isValid() || !leser.canRead()) {
        ui::showMessage({ ui::Icon::Information, QString(),
            QStringLiteral("Die Datei \"%1\" enthält kein lesbares Bild.").arg(datei), ui::buttons(ui::Ok) });
        return false;
    }
    // the size is checked before the picture is decoded
    if (groesse.width() > kBildBreite || groesse.height() > kBildHoehe) {
        // A picture exactly at the limit is accepted. The message names the limits as fixed text,
        // so it has to be changed together with kBildBreite and kBildHoehe.
        ui::showMessage({ ui::Icon::Information, QString(),
            QStringLiteral("Das Bild darf max. 500 x 400 Pixel groß sein!"), ui::buttons(ui::Ok) });
        return false;
    }
    const QImage bild = leser.read();
    // A file can have a sound header and damaged pixel data, so decoding may fail although the
    // tests above passed.
    if (bild.isNull()) {
        ui::showMessage({ ui::Icon::Information, QString(),
            QStringLiteral("Die Datei \"%1\" enthält kein lesbares Bild.").arg(datei), ui::buttons(ui::Ok) });
        return false;
    }
    // stored as JPEG, as every picture of the articles
    QByteArray jpeg;
    // The buffer writes directly into jpeg. The picture is converted to RGB32 first because JPEG
    // has no transparency.
    QBuffer puffer(&jpeg);
    puffer.open(QIODevice::WriteOnly);
    if (!bild.convertToFormat(QImage::Format_RGB32).save(&puffer, "JPEG", 90))
        return false;
    // Assigned only after the encoding has succeeded, so the returns above leave the former
    // picture and its flag as they were.
    bild_ = jpeg;
    bildGeaendert_ = true;
    bildZeigen();
    return true;
}

// Deletes the picture in memory only. The flag makes seitenWerte pass null for PHOTO, so the
// stored picture goes when the article is saved.
void TFormArtikel::BildLoeschen()
{
    bild_.clear();
    bildGeaendert_ = true;
    bildZeigen();
}

void TFormArtikel::bildZeigen()
{
    QImage bild;
    // Fits the picture into the label less 4 pixels each way: 210 x 180 leaves 206 x 176, so a
    // picture of 500 x 400 is shown at about 206 x 164. Smaller ones are enlarged in the same way.
    // bild_ itself is not altered.
    if (!bild_.isEmpty() && bild.loadFromData(bild_)) {
        DBImageBild->setPixmap(QPixmap::fromImage(
            bild.scaled(DBImageBild->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        // Reached with no picture and also with bytes that cannot be decoded; both show the same
        // text.
        DBImageBild->setPixmap({});
        DBImageBild->setText(QStringLiteral("kein Bild gespeichert"));
    }
}

void TFormArtikel::VariableEinfuegen(const QString& platzhalter)
{
    // The focus moves to the text so that the user can type on after the placeholder. The
    // insertion happens at the cursor and replaces a selection, if there is one.
    DBMemoBeschreibung->setFocus();
    DBMemoBeschreibung->insertPlainText(platzhalter);
}

// ---- Preisbezug --------------------------------------------------------------------------------

void TFormArtikel::VorlageLaden()
{
    TTreeData v;
    // Without a chosen template the inputs stay as they are.
    if (ArtikelMengenVorlagenHolen(v, VorlagenDatei) <= 0)
        return;
    // Brings the members A to E into the order of the control arrays, so index 0 is A and index 4
    // is E.
    const QString bez[] = { v.BezA, v.BezB, v.BezC, v.BezD, v.BezE };
    const bool eingabe[] = { v.EingabeA, v.EingabeB, v.EingabeC, v.EingabeD, v.EingabeE };
    const double wert[] = { v.WertA, v.WertB, v.WertC, v.WertD, v.WertE };
    for (size_t i = 0; i < 5; ++i) {
        // All five rows and the formula are replaced, also by empty labels, so nothing of the
        // former inputs is mixed with the template. Only the controls change here; the values
        // reach the article through seitenWerte.
        DBEditBezeichnung[i]->setText(bez[i]);
        DBCheckBoxEingabe[i]->setChecked(eingabe[i]);
        DBEditWert[i]->setValue(wert[i]);
    }
    DBEditFormel->setText(v.Formel);
}
