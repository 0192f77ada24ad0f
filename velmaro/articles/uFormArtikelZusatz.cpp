// The pages "Statistik", "Sonstiges", "Merkmale" and "Webshop" of the article form: the
// figures and the category, the user fields and further fields, the property values and the
// web shop's data.
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/memtable/MemTable.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbNumberEdit.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/articles/uArtikelFensterDienste.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/articles/uArtikelStatistik.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/articles/uFormArtikelSeitenTeile.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/partners/uFormStammdatenTabellen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

using artikel_seiten::beschriftung;
using artikel_seiten::comboWaehlen;
using artikel_seiten::f;
using artikel_seiten::fehler;
using artikel_seiten::verbindung;
using artikel_seiten::zahlFeld;
using artikel_seiten::zahlWert;

// Builds the page at fixed positions and returns it without a parent, so the caller has to place
// it and thereby take it over. No article data is read here; the captions of the user fields and
// of the second and third account row stay placeholders until IndividuelleFelderLesen sets them.
QWidget* TFormArtikel::sonstigesSeite()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("TabSheetSonstiges"));
    auto* individuell = ui::make<QGroupBox>(
        seite, QStringLiteral("GroupBoxIndividuell"), QStringLiteral("Individuelle Artikelfelder"));
    individuell->setGeometry(12, 8, 420, 210);
    // The rows are 32 pixels apart: the fifth (i = 4) starts at 24 + 4 * 32 = 152 and its edit
    // ends at 176, just above the button at 180, so a sixth row needs the button moved. The object
    // names count from 1, the arrays from 0.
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
        // The service is looked up at the click, so one that is set after the page was built is
        // found too. An unset service, or one that returns false, leaves the page as it is.
        const auto& definieren = ArtikelFensterDienste().IndividuelleFelderDefinieren;
        if (definieren && definieren()) {
            // The settings are reloaded before the current page is entered again, so that the
            // entry does not work with the definitions from before the dialog.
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
            // An empty field gives an invalid value and stays empty; -1.5 becomes 0. The lambda
            // holds its own copy of the pointer, because the loop variable is gone when the signal
            // arrives.
            const QVariant v = zahlWert(e);
            if (v.isValid() && v.toDouble() < 0)
                e->setValue(0.0);
        });
    DBCheckBoxNichtRabattfaehig = ui::make<QCheckBox>(
        sonstiges, QStringLiteral("DBCheckBoxNichtRabattfaehig"), QStringLiteral("Artikel ist nicht rabattfähig"));
    DBCheckBoxNichtRabattfaehig->setGeometry(10, 88, 300, 22);
    // The parameter is read once here, while the page is built.
    DBCheckBoxNichtRabattfaehig->setVisible(Global->Anwendungsparameter->ArtikelRabattSperre());

    auto* konten = ui::make<QGroupBox>(
        seite, QStringLiteral("GroupBoxFibukonten"), QStringLiteral("Spezielle Fibu-Erlöskonten bei:"));
    konten->setGeometry(448, 8, 300, 130);
    GroupBoxFibukonten = konten;
    // The index stands for the tax rate: row 0 is 0% with its fixed caption, rows 1 and 2 are
    // MehrwertSteuerSatz1 and MehrwertSteuerSatz2. FibukontoWaehlen gets the same index, so the
    // order of the rows must stay the same in all three places.
    for (int i = 0; i < 3; ++i) {
        LabelFibukonto[size_t(i)] = ui::make<QLabel>(
            konten, QStringLiteral("LabelFibukonto%1").arg(i), i == 0 ? QStringLiteral("MwSt. 0%:") : QString());
        LabelFibukonto[size_t(i)]->setGeometry(10, 24 + i * 32, 100, 22);
        DBEditFibukonto[size_t(i)] = ui::make<QLineEdit>(konten, QStringLiteral("DBEditFibukonto%1").arg(i));
        DBEditFibukonto[size_t(i)]->setGeometry(115, 24 + i * 32, 120, 24);
        // Typing is limited to whole numbers of up to nine digits, which still fit an int. The
        // validator is a child of its edit and is deleted with it.
        DBEditFibukonto[size_t(i)]->setValidator(new QIntValidator(0, 999999999, DBEditFibukonto[size_t(i)]));
        ButtonFibukonto[size_t(i)]
            = ui::make<QPushButton>(konten, QStringLiteral("ButtonFibukonto%1").arg(i), QStringLiteral("..."));
        ButtonFibukonto[size_t(i)]->setGeometry(240, 24 + i * 32, 32, 24);
        // Here the service is checked while the page is built, not at the click: KontoWaehlen has
        // to be set earlier, or the button starts disabled.
        ButtonFibukonto[size_t(i)]->setEnabled(bool(ArtikelFensterDienste().KontoWaehlen));
        connect(ButtonFibukonto[size_t(i)], &QPushButton::clicked, this, [this, i] { FibukontoWaehlen(i); });
    }
    auto* shop = ui::make<QGroupBox>(seite, QStringLiteral("GroupBoxWebshopSonstiges"), QStringLiteral("Webshop"));
    shop->setGeometry(12, 354, 420, 64);
    GroupBoxWebshopNummer = shop;
    beschriftung(shop, QStringLiteral("Artikelnummer im Webshop:"), { 10, 26, 170, 22 });
    DBEditWebshopNummerSonstiges = ui::make<QLineEdit>(shop, QStringLiteral("DBEditWebshopNummerSonstiges"));
    DBEditWebshopNummerSonstiges->setGeometry(185, 26, 225, 24);
    // The same limit as in DBEditWebshopNummer, whose text WebshopUmschalten copies into this
    // field; change both together.
    DBEditWebshopNummerSonstiges->setMaxLength(32);
    return seite;
}

// Builds the web shop page without a parent, as sonstigesSeite does. The fields are created
// enabled; webshopFelder switches them with the check box.
QWidget* TFormArtikel::webshopSeite()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("TabSheetWebshop"));
    DBCheckBoxWebshop
        = ui::make<QCheckBox>(seite, QStringLiteral("DBCheckBoxWebshop"), QStringLiteral("Artikel im Webshop aktiv"));
    DBCheckBoxWebshop->setGeometry(12, 12, 300, 22);
    // clicked comes from the user only, while toggled would also follow setChecked;
    // WebshopUmschalten can therefore set the box itself without being called again.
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
    // Read-only stops typing but not setText, so WebshopUmschalten can still fill the field from
    // the article's text.
    DBEditKurzbeschreibung->setReadOnly(true);
    beschriftung(seite, QStringLiteral("Detailbeschreibung:"), { 12, 140, 150, 22 });
    DBRichEditDetailbeschreibung = ui::make<QTextEdit>(seite, QStringLiteral("DBRichEditDetailbeschreibung"));
    DBRichEditDetailbeschreibung->setGeometry(170, 140, 575, 200);
    DBRichEditDetailbeschreibung->setReadOnly(true);
    return seite;
}

// ---- Statistik ---------------------------------------------------------------------------------

void TFormArtikel::StatistikLesen()
{
    const ui::WaitCursor sanduhr;
    TArtikelStatistik s;
    try {
        // When this throws, s keeps the values it was created with. The labels are then filled
        // from those after the message, so they do not go on showing the figures of an earlier
        // reading.
        s = ArtikelStatistikHolen(id_, ProgrammStartJahr());
    } catch (const std::exception& e) {
        fehler(QStringLiteral("Fehler..."), QString::fromUtf8(e.what()));
    }
    // Each name is also the key of its label in LabelStatistik. The label found is used without a
    // check, so a name added here needs a label stored under exactly the same key.
    const std::pair<const char*, double> figuren[] = { { "VerkauftLetztesJahr", s.VerkauftLetztesJahr },
        { "VerkauftDiesesJahr", s.VerkauftDiesesJahr }, { "VerkauftGesamt", s.VerkauftGesamt },
        { "UmsatzLetztesJahr", s.UmsatzLetztesJahr }, { "UmsatzDiesesJahr", s.UmsatzDiesesJahr },
        { "UmsatzGesamt", s.UmsatzGesamt }, { "RohertragLetztesJahr", s.RohertragLetztesJahr },
        { "RohertragDiesesJahr", s.RohertragDiesesJahr }, { "RohertragGesamt", s.RohertragGesamt } };
    for (const auto& [name, wert] : figuren)
        LabelStatistik[QLatin1String(name)]->setText(rtl::FormatFloat(QStringLiteral("#,##0.00"), wert));
}

// Opens the editor for the categories and rebuilds the list afterwards. The steps before it run
// from left to right, and the first one that returns false ends the method with the editor
// unopened and the list untouched.
void TFormArtikel::NeueKategorie()
{
    // what was entered is written first, as the editor works in the same transaction
    if (!preisePosten() || !CheckRecordBAS_ARTICLES_PRICES() || !MaterialPosten() || !ProduktionPosten())
        return;
    if (!ArtikelSpeichern())
        return;
    // The article has been saved by now, so cancelling is switched off even if the editor then
    // changes nothing.
    ActionAbbrechen->setEnabled(false);
    // Kept before clear() drops the entries with their data. It serves twice: as the category the
    // editor starts with (0 when nothing is chosen) and as the entry to select again at the end.
    const QVariant gewaehlt = DBLookupKategorie->currentData();
    uFormStammdatenArtikelkategorien::Bearbeiten(gewaehlt.toInt(), *transaktion_);
    // Clearing and refilling changes the current entry several times; unblocked, each change would
    // reach the slots like a choice by the user. The block lasts to the end of the method and so
    // covers comboWaehlen too.
    const QSignalBlocker sperre(DBLookupKategorie);
    DBLookupKategorie->clear();
    // The query runs in the window's own transaction, which the editor used as well, so categories
    // it has just written appear before they are committed. Negative IDs are left out of the list.
    fb::Query k(verbindung(), transaktion_);
    k.setSql(QStringLiteral("select ID, LABEL from SUP_ARTCATEGORIES WHERE ID>=0 order by LABEL"));
    for (k.open(); !k.eof(); k.next())
        DBLookupKategorie->addItem(k.fieldByName(f("LABEL")).asString(), k.fieldByName(f("ID")).asInteger());
    comboWaehlen(DBLookupKategorie, gewaehlt);
}

// ---- Sonstiges ---------------------------------------------------------------------------------

void TFormArtikel::IndividuelleFelderLesen()
{
    // The five edits belong to the user fields 6 to 10: index 0 asks for field 6, index 4 for
    // field 10.
    for (int i = 0; i < 5; ++i) {
        QString name;
        bool verwendet = false;
        DataModuleMain->HoleIndividuellesFeld(i + 6, name, verwendet);
        QLineEdit* e = DBEditIndividuell[size_t(i)];
        LabelIndividuell[size_t(i)]->setText(verwendet ? name + QLatin1Char(':') : QStringLiteral("(inaktiv)"));
        e->setEnabled(verwendet);
        // Both colours come from the form's palette, not from the edit's own. An edit greyed
        // earlier thus gets its normal background back when its field comes into use.
        QPalette farben = e->palette();
        farben.setColor(
            QPalette::Base, verwendet ? palette().color(QPalette::Base) : palette().color(QPalette::Window));
        e->setPalette(farben);
    }
    auto satz = [](double s) {
        return QStringLiteral("MwSt. ") + rtl::FormatFloat(QStringLiteral("0.00%"), s) + QLatin1Char(':');
    };
    // Row 0 is left out, as its caption for 0% is fixed when the page is built.
    LabelFibukonto[1]->setText(satz(MehrwertSteuerSatz1));
    LabelFibukonto[2]->setText(satz(MehrwertSteuerSatz2));
}

// Lets the user pick the account for one tax rate; satz is the row index 0 to 2 and is not
// checked.
void TFormArtikel::FibukontoWaehlen(int satz)
{
    const auto& waehlen = ArtikelFensterDienste().KontoWaehlen;
    if (!waehlen)
        return;
    // The service works on a copy of the text. The edit takes it over only for a result of 1 or
    // more, so any other result leaves the account as it was.
    QString konto = DBEditFibukonto[size_t(satz)]->text();
    if (waehlen(konto) >= 1)
        DBEditFibukonto[size_t(satz)]->setText(konto);
}

// ---- Merkmale ----------------------------------------------------------------------------------

void TFormArtikel::MerkmaleFuellen()
{
    // The table may be closed, since MerkmaleSchreiben closes it when another page is showing; it
    // is opened before it is emptied.
    memtable::Table& t = *merkmale_;
    if (!t.active())
        t.open();
    // Rows not yet written are lost here, so whoever wants to keep them calls MerkmaleSchreiben
    // first, as MerkmaleDefinieren does.
    t.emptyTable();
    for (const TArtikelMerkmal& m : ::MerkmaleLesen(transaktion_, id_)) {
        t.append();
        t.setValue(f("ID"), m.Id);
        t.setValue(f("MERKMAL"), m.Merkmal);
        // An empty value is held as null in the table; MerkmaleSchreiben turns it back into an
        // empty string through toString().
        t.setValue(f("WERT"), m.Wert.isEmpty() ? QVariant() : QVariant(m.Wert));
        t.post();
    }
    t.first();
}

// Writes all rows of the table, changed or not, for the current article. A closed table means that
// nothing is loaded, and the method returns without touching the stored values.
void TFormArtikel::MerkmaleSchreiben()
{
    memtable::Table& t = *merkmale_;
    if (!t.active())
        return;
    // A row still being edited or inserted is posted first, so that the loop below reads what was
    // typed last.
    if (t.state() != memtable::State::Browse)
        t.post();
    std::vector<TArtikelMerkmal> werte;
    for (int zeile = 0; zeile < t.rowCount(); ++zeile)
        werte.push_back(
            { t.value(zeile, t.fieldIndex(f("ID"))).toInt(), t.value(zeile, t.fieldIndex(f("MERKMAL"))).toString(),
                t.value(zeile, t.fieldIndex(f("WERT"))).toString() });
    ::MerkmaleSchreiben(transaktion_, id_, werte);
    // The table stays open only while the page with the grid is showing. Once it is closed,
    // further calls return at the top until MerkmaleFuellen loads it again.
    if (PageControlArtikel->activePage() != cxGridMerkmale->parentWidget())
        t.close();
}

// The values go into the transaction before the editor opens, because MerkmaleFuellen empties the
// table afterwards and reads everything anew; without that step, entries not yet written would
// vanish.
void TFormArtikel::MerkmaleDefinieren()
{
    MerkmaleSchreiben();
    uFormStammdatenArtikelEigenschaften::Bearbeiten(0, *transaktion_);
    MerkmaleFuellen();
}

// ---- Webshop -----------------------------------------------------------------------------------

void TFormArtikel::WebshopUmschalten(bool aktiv)
{
    // After a click the box already has this state; the line matters when the method is called
    // from code.
    DBCheckBoxWebshop->setChecked(aktiv);
    if (aktiv) {
        // the shop starts from the article's number and text
        if (DBEditWebshopNummer->text().isEmpty()) {
            // The second field is filled from the first, not from the article number, so both hold
            // the same text even when the limit cuts it: a number of 40 characters becomes the
            // same 32 in both.
            DBEditWebshopNummer->setText(DBEditArtikelnummer->text().trimmed());
            DBEditWebshopNummerSonstiges->setText(DBEditWebshopNummer->text());
        }
        // Only an empty text is filled, so switching off and on again keeps a text that is already
        // there. wsTexteKopiert_ records that at least one of the two texts was copied.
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

// Switches the fields of the web shop page. The check box is not among them, as it has to stay
// usable to switch the article on again.
void TFormArtikel::webshopFelder(bool aktiv)
{
    for (QWidget* w : std::initializer_list<QWidget*> { DBLookupWebshopPreisliste, DBEditKurzbeschreibung,
             DBEditWebshopNummer, DBRichEditDetailbeschreibung, DBEditWebshopKategorie })
        w->setEnabled(aktiv);
}
