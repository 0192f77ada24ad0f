// The page "Einkauf/Lager" of the article form: stock planning, stock figures, suppliers and
// purchase price, and the protection of what open purchase proposals rely on.
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/articles/uArtikelFensterDienste.h"
#include "velmaro/articles/uArtikelStatistik.h"
#include "velmaro/articles/uFormArtikel.h"
#include "velmaro/articles/uFormArtikelLieferanten.h"
#include "velmaro/articles/uFormArtikelOffeneVorgaenge.h"
#include "velmaro/articles/uFormArtikelSeitenTeile.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using artikel_seiten::beschriftung;
using artikel_seiten::comboWaehlen;
using artikel_seiten::f;
using artikel_seiten::kDispositionLager;
using artikel_seiten::kDispositionStueckliste;
using artikel_seiten::verbindung;
using artikel_seiten::vorschlagsMeldung;
using artikel_seiten::zahlFeld;
using artikel_seiten::zahlWert;

// Only builds and connects the widgets; no article data is read here. EinkaufLagerLesen later
// fills the supplier list and lagerSchalter decides what is enabled, so both rely on the pointers
// set in this method.
QWidget* TFormArtikel::einkaufLagerSeite()
{
    auto* seite = new QWidget;
    seite->setObjectName(QStringLiteral("TabSheetEinkaufLager"));
    beschriftung(seite, QStringLiteral("Bewirtschaftungsart für diesen Artikel "), { 12, 14, 230, 22 });
    DBComboBoxDispositionsart = ui::make<QComboBox>(seite, QStringLiteral("DBComboBoxDispositionsart"));
    DBComboBoxDispositionsart->setGeometry(250, 14, 220, 24);
    // QComboBox::activated fires only on a choice by the user. DispositionsartWaehlen can
    // therefore set the same combo from code without calling itself again.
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
    // editingFinished also comes when the field merely loses the focus, so
    // wiederbeschaffungPruefen first compares with the last accepted value and does nothing when
    // they are equal.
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
    // One row of the stock figures: a caption on the left and a framed, right-aligned label at the
    // same height, returned so that LagerbestandLesen can write into it.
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
    using F = TFormArtikel;
    // Each entry names the member that receives the action, then its object name, caption,
    // shortcut (0 for none) and handler. The lambdas capture nothing, which lets the table be
    // constexpr; the form comes in as the argument.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionLagerbewegungen, "ActionLagerbewegungen", "Lagerbewegungen...", 0,
            [](F& f) { f.Lagerbewegungen(); } },
        { &F::ActionOffeneAuftraege, "ActionOffeneAuftraege", "offene Aufträge...", 0,
            [](F& f) { OffeneVorgaengeZeigen(0, f.id_); } },
        { &F::ActionOffeneBestellungen, "ActionOffeneBestellungen", "offene Bestellungen...", 0,
            [](F& f) { OffeneVorgaengeZeigen(1, f.id_); } },
        { &F::ActionBestandErfassen, "ActionBestandErfassen", "Aktuellen Bestand erfassen...", 0,
            [](F& f) { f.BestandErfassen(); } },
    };
    // Has to run before the loop below, which reads the four action members.
    ui::addCommands(a, *this, kBefehle);
    int y = 24;
    // One button per action, 30 pixels apart from y = 24. The last one starts at 114 and ends at
    // 140, just inside the group box of height 150, so a fifth button would need a taller box.
    for (QAction* act :
        { ActionLagerbewegungen, ActionOffeneAuftraege, ActionOffeneBestellungen, ActionBestandErfassen }) {
        // mid(6) cuts off the word "Action": ActionLagerbewegungen gives the button name
        // ButtonLagerbewegungen.
        auto* b = ui::make<QPushButton>(lager, QStringLiteral("Button") + act->objectName().mid(6), act->text());
        b->setGeometry(500, y, 210, 26);
        connect(b, &QPushButton::clicked, act, &QAction::trigger);
        // A QPushButton does not follow the state of an action by itself. Through this connection
        // the setEnabled calls in lagerSchalter reach the buttons too.
        connect(act, &QAction::enabledChanged, b, &QWidget::setEnabled);
        y += 30;
    }
    return seite;
}

// ---- Einkauf/Lager -----------------------------------------------------------------------------

void TFormArtikel::lieferantenLesen()
{
    // The chosen supplier is remembered before the list is emptied and selected again at the end,
    // so a reload keeps the choice as long as that supplier is still assigned.
    const QVariant gewaehlt = DBLookupStandardLieferant->currentData();
    // Clearing and refilling would otherwise report changes of the current entry that nobody made.
    const QSignalBlocker sperre(DBLookupStandardLieferant);
    DBLookupStandardLieferant->clear();
    fb::Query l(verbindung(), transaktion_);
    l.setSql(QStringLiteral("SELECT BAS_ARTICLES_SUPPLIERS.ID, BAS_ARTICLES_SUPPLIERS.SUPPLIERID, BAS_SUPPLIER.NAME1 "
                            "FROM BAS_ARTICLES_SUPPLIERS "
                            "INNER JOIN BAS_ARTICLES ON (BAS_ARTICLES_SUPPLIERS.ARTID = BAS_ARTICLES.ID) "
                            "INNER JOIN BAS_SUPPLIER ON (BAS_ARTICLES_SUPPLIERS.SUPPLIERID = BAS_SUPPLIER.ID) "
                            "WHERE BAS_ARTICLES.ID=:ARTID ORDER BY BAS_SUPPLIER.NAME1"));
    l.paramByName(f("ARTID")).setInteger(id_);
    // The supplier's ID, not the ID of the assignment, becomes the item data; LieferantenZuordnen
    // reads it back from there as the standard supplier.
    for (l.open(); !l.eof(); l.next())
        DBLookupStandardLieferant->addItem(
            l.fieldByName(f("NAME1")).asString(), l.fieldByName(f("SUPPLIERID")).asInteger());
    comboWaehlen(DBLookupStandardLieferant, gewaehlt);
}

// Brings the page in line with dispositionsArt_. Stock figures and stock actions need
// kDispositionLager, while the purchasing fields are shut only for kDispositionStueckliste. It
// counts the entries of the supplier combo, so the list has to be loaded first.
void TFormArtikel::lagerSchalter()
{
    const bool lager = dispositionsArt_ == kDispositionLager;
    const bool stueckliste = dispositionsArt_ == kDispositionStueckliste;
    GroupBoxLager->setEnabled(lager);
    const auto& dienste = ArtikelFensterDienste();
    // The windows behind these actions are callbacks that may not be set; without its callback an
    // action stays disabled even for a stock article.
    ActionLagerbewegungen->setEnabled(lager && bool(dienste.LagerbewegungenZeigen));
    ActionOffeneAuftraege->setEnabled(lager);
    ActionOffeneBestellungen->setEnabled(lager);
    ActionBestandErfassen->setEnabled(
        lager && bool(dienste.LagerbestandEingeben) && bool(dienste.BestandAktualisieren));
    ButtonLieferantenZuordnen->setEnabled(!stueckliste);
    DBEditWiederbeschaffungsdauer->setEnabled(!stueckliste);
    DBLookupStandardLieferant->setEnabled(!stueckliste && DBLookupStandardLieferant->count() > 0);
    // The figures are fetched only for stock articles; for the others the labels are emptied, so
    // that no numbers remain from the previous planning type.
    if (lager)
        LagerbestandLesen();
    else
        for (QLabel* l : { LabelLagerbestand, LabelReserviert, LabelBestellt })
            l->clear();
}

// Fetches the three figures afresh in the form's transaction, so it also shows changes made there
// that are not committed yet. The format drops empty decimals: 12.50 appears with one decimal, 12
// with none.
void TFormArtikel::LagerbestandLesen()
{
    const TArtikelBestand b = ArtikelBestandHolen(transaktion_, id_);
    LabelLagerbestand->setText(rtl::FormatFloat(QStringLiteral("#,##0.##"), b.Aktuell));
    LabelReserviert->setText(rtl::FormatFloat(QStringLiteral("#,##0.##"), b.Reserviert));
    LabelBestellt->setText(rtl::FormatFloat(QStringLiteral("#,##0.##"), b.Bestellt));
}

// The member is set before lagerSchalter runs, because that method reads dispositionsArt_ and not
// the combo.
void TFormArtikel::DispositionsartWaehlen(int art)
{
    dispositionsArt_ = art;
    comboWaehlen(DBComboBoxDispositionsart, art);
    lagerSchalter();
}

// lieferantenLesen comes first, since lagerSchalter enables the supplier combo only when it has
// entries.
void TFormArtikel::EinkaufLagerLesen()
{
    lieferantenLesen();
    lagerSchalter();
    double menge = 0;
    // Starts at false, so without the callback nothing is locked. Proposals count only when the
    // call returns 1 and reports a quantity above 0; a return of 1 with quantity 0 leaves the
    // fields open.
    vorschlaege_ = false;
    if (const auto& anzahl = ArtikelFensterDienste().BestellvorschlagMenge)
        vorschlaege_ = anzahl(transaktion_, id_, menge) == 1 && menge > 0;
}

// Accepts or takes back an edited replenishment time. wiederbeschaffung_ holds the last accepted
// value, which is both the comparison and the value to return to.
void TFormArtikel::wiederbeschaffungPruefen()
{
    const QVariant neu = zahlWert(DBEditWiederbeschaffungsdauer);
    // Empty and 0 are different values here: empty against empty or 14 against 14 counts as
    // unchanged, empty against 0 as a change.
    if (neu.isValid() == wiederbeschaffung_.isValid()
        && (!neu.isValid() || neu.toDouble() == wiederbeschaffung_.toDouble()))
        return;
    if (vorschlaege_) {
        // The old value goes back before the message opens. The box takes the focus from the
        // field, and if editingFinished fires again, the comparison above finds equal values and
        // no second message appears.
        DBEditWiederbeschaffungsdauer->setValue(wiederbeschaffung_);
        ui::showMessage({ ui::Icon::Information, QString(),
            vorschlagsMeldung(
                QStringLiteral("Aus diesem Grund kann die Wiederbeschaffungsdauer nicht verändert werden.")),
            ui::buttons(ui::Ok) });
        return;
    }
    wiederbeschaffung_ = neu;
}

// Works only on the supplier combo and only while vorschlaege_ is set. Events that could change
// the choice are swallowed by returning true; everything else goes on to the base class.
bool TFormArtikel::eventFilter(QObject* o, QEvent* e)
{
    if (o == DBLookupStandardLieferant && vorschlaege_) {
        // neither the list nor the keys nor the wheel change the standard supplier then
        bool aendern = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            // Any printable character would start the combo's search, and Alt covers Alt+Down,
            // which opens the list. Space is listed separately because trimmed() leaves its text
            // empty. Tab matches none of these, so the focus can still leave the field.
            aendern = (k->modifiers() & Qt::AltModifier) || !k->text().trimmed().isEmpty()
                || QList<int> { Qt::Key_F4, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,
                       Qt::Key_End, Qt::Key_Space }
                       .contains(k->key());
        }
        // The wheel is swallowed without a message, as one turn sends many events and would bring
        // up one box after another.
        if (e->type() == QEvent::Wheel)
            return true;
        if (aendern) {
            StandardLieferantGesperrt();
            return true;
        }
    }
    return ui::DialogBase::eventFilter(o, e);
}

// Returns true when the standard supplier is locked, after telling the user why; false means that
// it may be changed and nothing was shown.
bool TFormArtikel::StandardLieferantGesperrt()
{
    if (!vorschlaege_)
        return false;
    ui::showMessage({ ui::Icon::Information, QString(),
        vorschlagsMeldung(QStringLiteral("Aus diesem Grund kann der Standard-Lieferant nicht geändert werden.")),
        ui::buttons(ui::Ok) });
    return true;
}

// Runs the assignment dialog in the form's own transaction and takes over its results. A return of
// 0 or less leaves supplier and price untouched.
void TFormArtikel::LieferantenZuordnen()
{
    int lieferant = DBLookupStandardLieferant->currentData().toInt();
    double preis = 0;
    const QVariant einkauf = zahlWert(DBEditEinkaufspreis);
    // lieferant goes in as the current standard supplier and comes back as the one to select. The
    // negated vorschlaege_ tells the dialog whether it may change that supplier at all.
    if (LieferantenZuordnungBearbeiten(id_, DBEditArtikelnummer->text().trimmed(), DBMemoBeschreibung->toPlainText(),
            einkauf.toDouble(), transaktion_, lieferant, !vorschlaege_, preis)
        <= 0)
        return;
    // Assignments may have been added or deleted, so the list is read again before the returned
    // supplier is selected; selecting first would look in the old list.
    lieferantenLesen();
    if (lieferant > 0)
        comboWaehlen(DBLookupStandardLieferant, lieferant);
    DBLookupStandardLieferant->setEnabled(
        dispositionsArt_ != kDispositionStueckliste && DBLookupStandardLieferant->count() > 0);
    // The supplier's price only fills a purchase price that is empty or not above 0. With 12.50 in
    // the field and 11.80 from the dialog, 12.50 stays.
    if (!(einkauf.toDouble() > 0))
        DBEditEinkaufspreis->setValue(preis);
}

// The figures are read again after the call, since the movements window works in the same
// transaction and may have changed the stock.
void TFormArtikel::Lagerbewegungen()
{
    const auto& zeigen = ArtikelFensterDienste().LagerbewegungenZeigen;
    if (!zeigen)
        return;
    zeigen(id_, transaktion_);
    LagerbestandLesen();
}

// Asks for a counted stock and books the correction. Both callbacks are checked before the
// question, so the user never enters a number that could not be booked.
void TFormArtikel::BestandErfassen()
{
    const auto& dienste = ArtikelFensterDienste();
    if (!dienste.LagerbestandEingeben || !dienste.BestandAktualisieren)
        return;
    // The stock is read afresh and not taken from the label, because this value is handed to
    // BestandAktualisieren as the old stock next to the new one.
    const double alt = ArtikelBestandHolen(transaktion_, id_).Aktuell;
    double neu = alt;
    if (!dienste.LagerbestandEingeben(id_, alt, neu))
        return;
    // A negative result leaves the figures as they were; from 0 upwards they are read again.
    if (dienste.BestandAktualisieren(transaktion_, id_, QStringLiteral("Einzelkorrektur"), alt, neu) >= 0)
        LagerbestandLesen();
}
