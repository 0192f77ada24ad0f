/*
 * Lets the user pick a booking category by typing its name or choosing it from a popup with a
 * standard and an extended account tree. Aufbauen must run first: it fills both trees from the
 * database and the name list against which typed text is checked. Typing ends in Pruefen, the
 * popup in PanelSchliessen, and both pass the result to setText, which reports a change once. The
 * text in the field is the state; codes are looked up from it by name.
 */
#include "velmaro/banking/workbench/uKategorieAuswahl.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/banking/workbench/uFO_KontoAuswaehlen01.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace banking {

namespace {

constexpr int kCodeRolle = Qt::UserRole + 1; // the TKategorieDaten of a leaf: its code
// True on entries that may be chosen, false on branch headings; selection, the OK button and the
// search all test it.
constexpr int kBlattRolle = Qt::UserRole + 2;

const QString kKeine = QStringLiteral("Keine");

// titel is the heading shown in the tree, kategorie the value compared with CATEGORY, so
// "Einnahmen" lists the accounts stored as "Einnahme".
struct Zweig
{
    const char* titel;
    const char* kategorie;
};
const Zweig kZweige[]
    = { { "Einnahmen", "Einnahme" }, { "Ausgaben", "Ausgabe" }, { "Geld", "Geld" }, { "Vermögen", "Vermögen" } };

// The item has no parent yet; the tree or branch it is added to takes ownership.
QTreeWidgetItem* blatt(const QString& text, int code)
{
    auto* k = new QTreeWidgetItem(QStringList { text });
    k->setData(0, kCodeRolle, code);
    k->setData(0, kBlattRolle, true);
    return k;
}

} // namespace

TKategorieAuswahl::TKategorieAuswahl(const QString& editName, bool sonderKategorien, QWidget* parent)
    : QWidget(parent)
    , sonder_(sonderKategorien)
{
    auto* zeile = new QHBoxLayout(this);
    zeile->setContentsMargins(0, 0, 0, 0);
    zeile->setSpacing(0);
    Edit = ui::make<QLineEdit>(this, editName);
    Edit->setText(kKeine);
    ButtonPanel = ui::make<QToolButton>(this, QStringLiteral("ButtonKategoriePanel"));
    ButtonPanel->setArrowType(Qt::DownArrow);
    // Without focus on the button, a click on it leaves the cursor in Edit and does not itself set
    // off the editingFinished check.
    ButtonPanel->setFocusPolicy(Qt::NoFocus);
    zeile->addWidget(Edit, 1);
    zeile->addWidget(ButtonPanel);
    setFocusProxy(Edit);

    Panel = new QFrame(this, Qt::Popup);
    Panel->setObjectName(QStringLiteral("PanelKategorie"));
    Panel->setFrameShape(QFrame::Box);
    Panel->resize(300, 230);
    Panel->setMinimumHeight(200);
    auto* spalte = new QVBoxLayout(Panel);
    auto* auswahl = new QHBoxLayout;
    auswahl->addWidget(new QLabel(QStringLiteral("Kategorieliste:"), Panel));
    RadioStandard = ui::make<QRadioButton>(Panel, QStringLiteral("cxRadioButtonStandard"), QStringLiteral("Standard"));
    RadioErweitert
        = ui::make<QRadioButton>(Panel, QStringLiteral("cxRadioButtonErweitert"), QStringLiteral("Erweitert"));
    // Checked before toggled is connected, because that handler uses the OK button, which is
    // created further down.
    RadioStandard->setChecked(true);
    auswahl->addWidget(RadioStandard);
    auswahl->addWidget(RadioErweitert);
    auswahl->addStretch(1);
    spalte->addLayout(auswahl);
    TreeStandard = ui::make<QTreeWidget>(Panel, QStringLiteral("cxTreeViewStandard"));
    TreeErweitert = ui::make<QTreeWidget>(Panel, QStringLiteral("cxTreeViewErweitert"));
    for (QTreeWidget* b : { TreeStandard, TreeErweitert }) {
        b->setHeaderHidden(true);
        spalte->addWidget(b, 1);
        connect(b, &QTreeWidget::currentItemChanged, this, [this] { okAnpassen(); });
        // The first click of a double-click makes the item current and so updates the button; a
        // heading leaves it disabled and is not taken.
        connect(b, &QTreeWidget::itemDoubleClicked, this, [this] {
            if (ButtonKategorieOK->isEnabled())
                PanelSchliessen(true);
        });
    }
    TreeErweitert->hide();
    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch(1);
    ButtonKategorieOK = ui::make<QPushButton>(Panel, QStringLiteral("ButtonKategorieOK"), QStringLiteral("OK"));
    ButtonKategorieAbbrechen
        = ui::make<QPushButton>(Panel, QStringLiteral("ButtonKategorieAbbrechen"), QStringLiteral("Abbrechen"));
    knoepfe->addWidget(ButtonKategorieOK);
    knoepfe->addWidget(ButtonKategorieAbbrechen);
    spalte->addLayout(knoepfe);
    // One connection serves both buttons: radio buttons with the same parent exclude each other,
    // so choosing Erweitert switches Standard off and swaps the trees.
    connect(RadioStandard, &QRadioButton::toggled, this, [this](bool an) {
        TreeStandard->setVisible(an);
        TreeErweitert->setVisible(!an);
        okAnpassen();
    });
    connect(ButtonKategorieOK, &QPushButton::clicked, this, [this] { PanelSchliessen(true); });
    connect(ButtonKategorieAbbrechen, &QPushButton::clicked, this, [this] { PanelSchliessen(false); });
    connect(ButtonPanel, &QToolButton::clicked, this, [this] { PanelOeffnen(); });
    connect(Edit, &QLineEdit::editingFinished, this, [this] { Pruefen(); });
    Edit->installEventFilter(this);
    // Matches the text put into Edit above, so setting "Keine" again emits no change.
    letzter_ = kKeine;
}

// Rebuilds one tree with one query per branch. An account of PRIORITY 1 appears with prioritaet 1
// and 2, one of PRIORITY 2 only with 2, one of 0 never. The account with the ID ausgelassen is
// left out.
void TKategorieAuswahl::baumFuellen(QTreeWidget* baum, fb::Transaction& t, int prioritaet, int ausgelassen, bool namen)
{
    baum->clear();
    baum->addTopLevelItem(blatt(kKeine, kKategorieKeine));
    if (sonder_) {
        baum->addTopLevelItem(blatt(QStringLiteral("Splittbuchung"), kKategorieSplittbuchung));
        baum->addTopLevelItem(blatt(QStringLiteral("Zahlung vom Kunden"), kKategorieKundenzahlung));
    }
    for (const Zweig& z : kZweige) {
        fb::Cursor q(t.connection(), &t);
        q.setSql(QStringLiteral(
            "SELECT ID, ACCOUNTTEXT FROM BAS_FINACC_PLAN WHERE (TERNVERSION=1) AND (BOOKINGYEAR=:BJAHR)\n"
            "AND (PRIORITY>0) AND (PRIORITY<=:PRIO) AND (CATEGORY=:KATEGORIE) AND (ID<>:FIBOKONTO) "
            "ORDER BY ACCOUNTTEXT"));
        q.paramByName(QStringLiteral("BJAHR")).setInteger(Global->Anwendungsparameter->AktuellesBuchungsjahr);
        q.paramByName(QStringLiteral("PRIO")).setInteger(prioritaet);
        q.paramByName(QStringLiteral("KATEGORIE")).setString(QString::fromUtf8(z.kategorie));
        q.paramByName(QStringLiteral("FIBOKONTO")).setInteger(ausgelassen);
        QTreeWidgetItem* zweig = nullptr;
        // Declared after q, so it is destroyed before q however the pass ends.
        fb::CloseAtEnd schliessen { &q };
        for (q.open(); !q.eof(); q.next()) {
            const int konto = q.fieldByName(QStringLiteral("ID")).asInteger();
            const QString text = q.fieldByName(QStringLiteral("ACCOUNTTEXT")).asString();
            // The heading is made at the first row, so a category without accounts leaves no empty
            // branch.
            if (!zweig) {
                zweig = new QTreeWidgetItem(QStringList { QString::fromUtf8(z.titel) });
                zweig->setData(0, kBlattRolle, false);
                baum->addTopLevelItem(zweig);
            }
            zweig->addChild(blatt(text, konto));
            if (namen)
                Namensliste.append({ text, konto });
        }
    }
    baum->expandAll();
}

// The names come from the extended tree alone: its limit of 2 includes all accounts of the
// standard tree, and collecting from both would enter those twice. The fixed entries must match
// the ones baumFuellen puts into the trees.
void TKategorieAuswahl::Aufbauen(fb::Transaction& transaktion, int ausgelassen)
{
    Namensliste.clear();
    Namensliste.append({ kKeine, kKategorieKeine });
    if (sonder_) {
        Namensliste.append({ QStringLiteral("Splittbuchung"), kKategorieSplittbuchung });
        Namensliste.append({ QStringLiteral("Zahlung vom Kunden"), kKategorieKundenzahlung });
    }
    baumFuellen(TreeStandard, transaktion, 1, ausgelassen, false);
    baumFuellen(TreeErweitert, transaktion, 2, ausgelassen, true);
}

QString TKategorieAuswahl::text() const
{
    return Edit->text();
}

// Compares with letzter_ and not with the field, since typing changes the field without coming
// through here. letzter_ is set before the signal, so a receiver that sets the same text again
// causes no second one.
void TKategorieAuswahl::setText(const QString& text)
{
    Edit->setText(text);
    if (text != letzter_) {
        letzter_ = text;
        emit kategorieGeaendert(text);
    }
}

// Needs the exact name, including case. With equal names the first in branch order wins; code
// stays untouched when nothing matches.
bool TKategorieAuswahl::Code(const QString& text, int& code) const
{
    for (const auto& [name, c] : Namensliste)
        if (name == text) {
            code = c;
            return true;
        }
    return false;
}

// Gives an empty string for a code not in the list.
QString TKategorieAuswahl::TextZuCode(int code) const
{
    for (const auto& [name, c] : Namensliste)
        if (c == code)
            return name;
    return {};
}

// Trims the input, so " Miete " becomes "Miete" if that name is listed; an empty field becomes
// "Keine" without a message.
void TKategorieAuswahl::Pruefen()
{
    const QString t = Edit->text().trimmed();
    int code = 0;
    if (t.isEmpty()) {
        setText(kKeine);
    } else if (!Code(t, code)) {
        // set before the message: the box takes the focus, and the check it causes must not
        // refuse the same text a second time
        Edit->setText(kKeine);
        HinweisAnzeigen(QStringLiteral("Die Kategorie ") + t + QStringLiteral(" existiert nicht!"));
        // Edit was changed directly above, past letzter_; this call reports the change unless the
        // check during the message already did.
        setText(kKeine);
    } else {
        setText(t);
    }
}

QTreeWidget* TKategorieAuswahl::SichtbarerBaum() const
{
    return RadioStandard->isChecked() ? TreeStandard : TreeErweitert;
}

// Headings are skipped, so the text "Ausgaben" does not select the branch of that name. Without a
// match the current item stays as it was.
bool TKategorieAuswahl::KnotenWaehlen(const QString& text)
{
    QTreeWidget* baum = SichtbarerBaum();
    for (QTreeWidgetItemIterator it(baum); *it; ++it)
        if ((*it)->data(0, kBlattRolle).toBool() && (*it)->text(0) == text) {
            baum->setCurrentItem(*it);
            return true;
        }
    return false;
}

void TKategorieAuswahl::PanelOeffnen()
{
    // the standard tree when it holds the text, else the extended one
    RadioStandard->setChecked(true);
    if (!KnotenWaehlen(Edit->text())) {
        // This also changes what SichtbarerBaum returns, so the second search runs in the extended
        // tree.
        RadioErweitert->setChecked(true);
        KnotenWaehlen(Edit->text());
    }
    // Needed because neither signal fires when the radio button and the current item stay the
    // same.
    okAnpassen();
    Panel->resize(qMax(300, width()), 230);
    // A popup is placed in screen coordinates, hence the mapping of the lower left corner.
    Panel->move(mapToGlobal(QPoint(0, height())));
    Panel->show();
}

// Takes the current leaf only if uebernehmen is set; otherwise the text stays. Either way the
// focus returns to the field.
void TKategorieAuswahl::PanelSchliessen(bool uebernehmen)
{
    QTreeWidgetItem* k = SichtbarerBaum()->currentItem();
    Panel->hide();
    if (uebernehmen && k && k->data(0, kBlattRolle).toBool())
        setText(k->text(0));
    Edit->setFocus();
}

void TKategorieAuswahl::okAnpassen()
{
    QTreeWidgetItem* k = SichtbarerBaum()->currentItem();
    ButtonKategorieOK->setEnabled(k && k->data(0, kBlattRolle).toBool());
}

// Alt+Down opens the panel and is consumed here; other keys go on to the field.
bool TKategorieAuswahl::eventFilter(QObject* o, QEvent* e)
{
    if (o == Edit && e->type() == QEvent::KeyPress) {
        const int taste = static_cast<QKeyEvent*>(e)->key();
        if (taste == Qt::Key_Down && (static_cast<QKeyEvent*>(e)->modifiers() & Qt::AltModifier)) {
            PanelOeffnen();
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace banking
