/*
 * Edits cash-book entries of MOV_PAYMENTS in a dialog, works out a cash book's balance at both
 * ends of a month and cancels entries by a counter-entry. Neu and Bearbeiten open one row in the
 * form's own transaction, Oeffnen copies it into the fields, and after OK Uebernehmen writes them
 * back before post and commit. The row holds a signed amount, the field shows it without sign, and
 * art_ carries the sign between them. Pruefen guards the OK and ends with the cash balance. A
 * cancellation is recognised by the group number: once a second row shares it, neither row can be
 * changed.
 */
#include "velmaro/receivables/uFormKassenbuch.h"
#include "platform/rtl/GermanFormat.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/receivables/uKassenbestand.h"
#include "velmaro/receivables/uZahlungenLoeschen.h"
#include "velmaro/receivables/uZahlungsdialogTeile.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

// The literals hold umlauts in UTF-8, which a Latin-1 conversion would garble.
QString L(const char* s)
{
    return QString::fromUtf8(s);
}

const QString Keine = QStringLiteral("Keine");

// sql must have the parameters VOR and KB and give the sum as its first column. SUM over no rows
// is NULL and counts as 0.
double summe(fb::Transaction& t, const QString& sql, const QDateTime& vor, int kassenbuch)
{
    fb::Statement s(t.connection(), &t);
    s.setSql(sql);
    s.paramByName(L("VOR")).setDateTime(vor);
    s.paramByName(L("KB")).setInteger(kassenbuch);
    s.execute();
    return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asDouble() : 0.0;
}

int eigeneKassenbuchID()
{
    return Global && Global->User ? Global->User->KassenbuchID : -100;
}

bool edition3()
{
    return Global && Global->Frontend && Global->Frontend->Edition == 3;
}

bool fibukonten()
{
    return Global && Global->Anwendungsparameter && Global->Anwendungsparameter->Fibukonten();
}

// The focus is set after the message has been closed, so the cursor ends up in the field to be
// filled.
void fehlendeDaten(const QString& text, QWidget* feld)
{
    ui::showMessage({ ui::Icon::Error, L("Fehlende Daten..."), text, ui::buttons(ui::Ok) });
    if (feld)
        feld->setFocus();
}

} // namespace

TKassenbuchDienste& KassenbuchDienste()
{
    // One shared set of hooks for the whole program. The form asks for a hook when it is used, not
    // when the form is built, and treats an unset one as no choice: account 0 or an empty text.
    static TKassenbuchDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(KassenbuchDienste)

TKassenbuchSalden KassenbuchSaldenBerechnen(int monat, int jahr, int kassenbuchID, fb::Transaction& transaktion)
{
    // Both limits are the first instant of a month and are compared with <. For month 12 of 2024
    // they are 1 December 2024 and 1 January 2025 at 00:00, so a payment of 31 December at 23:59
    // is in the closing balance and one at midnight on 1 January is not. monat must be 1 to 12 to
    // give a valid date.
    const QDateTime anfang(QDate(jahr, monat, 1), QTime(0, 0));
    const QDateTime ende(QDate(jahr, monat, 1).addMonths(1), QTime(0, 0));
    const QString ein
        = L("select sum(AMOUNT) from MOV_PAYMENTS where (PAYDATE < :VOR) and (CASHBOOKID = :KB) and (AMOUNT > 0)");
    const QString aus
        = L("select sum(AMOUNT) from MOV_PAYMENTS where (PAYDATE < :VOR) and (CASHBOOKID = :KB) and (AMOUNT < 0)");
    TKassenbuchSalden s;
    // what came in less what went out before the day
    auto saldo = [&](const QDateTime& vor) {
        // Incomings and outgoings are summed apart, made positive and subtracted as Money: 500.00
        // in and -120.50 out give 500.00 - 120.50 = 379.50.
        return (rtl::Money::fromDouble(std::fabs(summe(transaktion, ein, vor, kassenbuchID)))
            - rtl::Money::fromDouble(std::fabs(summe(transaktion, aus, vor, kassenbuchID))))
            .rounded()
            .toDouble();
    };
    s.Anfang = saldo(anfang);
    // Summed from the first entry on, not from Anfang, so Ende less Anfang is the month's
    // movement.
    s.Ende = saldo(ende);
    return s;
}

// Builds the fields and loads employees and categories, but opens no entry: Neu and Bearbeiten do
// that. The main data module must exist, since the form works on its connection.
TFormKassenbuch::TFormKassenbuch(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(L("FormKassenbuch"));
    setWindowTitle(L("Kassenbuch"));
    fb::Connection& v = DataModuleMain->IB_ConnectionMain;
    IB_TransactionKassenbuch = std::make_unique<fb::Transaction>(v);
    IBOQueryKassenbuch = std::make_unique<fb::Query>(v, IB_TransactionKassenbuch.get());
    // One row by ID, live so that edits reach the table. Neu opens it with -1 to get an empty
    // result to append to, and the generator link supplies the new ID.
    IBOQueryKassenbuch->setSql(L("select * from MOV_PAYMENTS where ID = :ID"));
    IBOQueryKassenbuch->setRequestLive(true);
    IBOQueryKassenbuch->setKeyLinks({ L("ID") });
    IBOQueryKassenbuch->setGeneratorLinks({ L("ID=MOV_PAYM_PRIMARYKEY") });

    QWidget* c = clientArea();
    auto* g = new QGridLayout(c);
    int zeile = 0;
    // A label goes into the row zeile points at; the matching field is then placed beside it and
    // moves zeile on. A label added after its field would land one row too low.
    auto beschriftung = [&](const char* name, const char* text) {
        auto* l = ui::make<QLabel>(c, QString::fromLatin1(name), QString::fromUtf8(text));
        g->addWidget(l, zeile, 0);
        return l;
    };
    beschriftung("LabelZeitpunkt", "Eingangs- / Ausgangszeitpunkt:");
    DateTimePickerDatum = ui::make<QDateEdit>(c, L("DateTimePickerDatum"));
    DateTimePickerDatum->setDisplayFormat(L("dd.MM.yyyy"));
    DateTimePickerDatum->setCalendarPopup(true);
    DateTimePickerZeit = ui::make<QTimeEdit>(c, L("DateTimePickerZeit"));
    DateTimePickerZeit->setDisplayFormat(L("HH:mm"));
    auto* zeit = new QHBoxLayout;
    zeit->addWidget(DateTimePickerDatum);
    zeit->addWidget(DateTimePickerZeit);
    zeit->addStretch(1);
    g->addLayout(zeit, zeile++, 1);

    beschriftung("LabelBelegNr", "optionale Beleg-Nummer:");
    DBEditBelegNr = ui::make<QLineEdit>(c, L("DBEditBelegNr"));
    DBEditBelegNr->setMaxLength(50);
    g->addWidget(DBEditBelegNr, zeile++, 1);

    beschriftung("LabelMwSt", "MwSt.- Satz:");
    ComboBoxMwSt = ui::make<QComboBox>(c, L("ComboBoxMwSt"));
    zahlungsdialoge::MehrwertsteuerFuellen(*ComboBoxMwSt);
    // No rate chosen yet. The position in this list is what Uebernehmen stores as VATCODE, so
    // reordering the entries would change the meaning of stored rows.
    ComboBoxMwSt->setCurrentIndex(-1);
    g->addWidget(ComboBoxMwSt, zeile++, 1, Qt::AlignLeft);

    beschriftung("LabelBetrag", "Bruttobetrag:");
    DBEditBetrag = ui::make<QDoubleSpinBox>(c, L("DBEditBetrag"));
    DBEditBetrag->setLocale(rtl::GermanLocale());
    DBEditBetrag->setDecimals(2);
    // No negative amounts: whether money comes in or goes out is fixed by art_, and Uebernehmen
    // sets the sign.
    DBEditBetrag->setRange(0, 999999999.99);
    DBEditBetrag->setButtonSymbols(QAbstractSpinBox::NoButtons);
    DBEditBetrag->setAlignment(Qt::AlignRight);
    g->addWidget(DBEditBetrag, zeile++, 1, Qt::AlignLeft);

    LabelFibuKonto = beschriftung("LabelFibuKonto", "Fibu-Konto:");
    DBEditFibuKonto = ui::make<QSpinBox>(c, L("DBEditFibuKonto"));
    DBEditFibuKonto->setRange(0, 999999999);
    DBEditFibuKonto->setButtonSymbols(QAbstractSpinBox::NoButtons);
    ActionKonto = actions().add(L("ActionKonto"), L("Konto..."), QKeySequence(Qt::Key_F10), [this] {
        const auto& waehlen = KassenbuchDienste().KontoWaehlen;
        const int konto = waehlen ? waehlen(DBEditFibuKonto->value()) : 0;
        // A result below 1, such as the 0 of an unset hook, leaves the account in the field.
        if (konto >= 1)
            DBEditFibuKonto->setValue(konto);
    });
    auto* knopfKonto = ui::make<QPushButton>(c, L("RzButtonKonto"), ActionKonto->text());
    connect(knopfKonto, &QPushButton::clicked, ActionKonto, &QAction::trigger);
    auto* konto = new QHBoxLayout;
    konto->addWidget(DBEditFibuKonto);
    konto->addWidget(knopfKonto);
    konto->addStretch(1);
    g->addLayout(konto, zeile++, 1);

    LabelKategorie = beschriftung("LabelKategorie", "Kategorie:");
    EditKategorie = ui::make<QLineEdit>(c, L("EditKategorie"));
    // A chosen text takes the same path as a typed one, through KategorieGeaendert, which checks
    // it and sets account and VAT.
    ActionKategorie = actions().add(L("ActionKategorie"), L("Wählen..."), QKeySequence(Qt::Key_F2), [this] {
        const auto& waehlen = KassenbuchDienste().KategorieWaehlen;
        const QString text = waehlen ? waehlen(kategorieID_, 1000) : QString();
        if (!text.isEmpty()) {
            EditKategorie->setText(text);
            KategorieGeaendert();
        }
    });
    auto* knopfKategorie = ui::make<QPushButton>(c, L("RzButtonKategorie"), ActionKategorie->text());
    connect(knopfKategorie, &QPushButton::clicked, ActionKategorie, &QAction::trigger);
    // Can also run without a new category, for example on Enter; KategorieGeaendert then returns
    // early.
    connect(EditKategorie, &QLineEdit::editingFinished, this, [this] { KategorieGeaendert(); });
    auto* aufklappen = ui::make<QPushButton>(c, L("RzButtonKategorieListe"), QString::fromUtf8("\u25BE"));
    aufklappen->setFixedWidth(24);
    connect(aufklappen, &QPushButton::clicked, this, [this] { KategorieAufklappen(); });
    auto* kategorie = new QHBoxLayout;
    kategorie->setObjectName(L("LayoutKategorie"));
    kategorie->setSpacing(0);
    kategorie->addWidget(EditKategorie, 1);
    kategorie->addWidget(aufklappen);
    kategorie->addSpacing(6);
    kategorie->addWidget(knopfKategorie);
    g->addLayout(kategorie, zeile++, 1);

    beschriftung("LabelEmpfaenger", "Empfänger:");
    DBEditEmpfaenger = ui::make<QLineEdit>(c, L("DBEditEmpfaenger"));
    DBEditEmpfaenger->setMaxLength(50);
    g->addWidget(DBEditEmpfaenger, zeile++, 1);

    beschriftung("LabelSachbearbeiter", "Sachbearbeiter:");
    ComboBoxSachbearbeiter = ui::make<QComboBox>(c, L("ComboBoxSachbearbeiter"));
    g->addWidget(ComboBoxSachbearbeiter, zeile++, 1);

    beschriftung("LabelVerwendung", "Verwendung:");
    DBMemoVerwendung = ui::make<QPlainTextEdit>(c, L("DBMemoVerwendung"));
    DBMemoVerwendung->setFixedHeight(70);
    g->addWidget(DBMemoVerwendung, zeile++, 1);
    g->setColumnStretch(1, 1);

    // The dialog stays open until Pruefen accepts the entry; writing the row is left to Neu or
    // Bearbeiten after it has closed.
    ActionOK = actions().add(L("ActionOK"), L("OK"), QKeySequence(Qt::Key_F11), [this] {
        if (Pruefen())
            setModalResult(mrOk);
    });
    ActionAbbrechen = actions().add(
        L("ActionAbbrechen"), L("Abbrechen"), QKeySequence(Qt::Key_F12), [this] { setModalResult(mrAbort); });
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionOK, L("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, L("RzBitBtnAbbrechen"));

    // the employees to choose from
    {
        fb::Cursor s(v, IB_TransactionKassenbuch.get());
        // Hidden employees are missing from the list. An entry of one of them opens with no
        // selection, and Uebernehmen then leaves its employee fields alone.
        s.setSql(L("select ID, NAME1 from BAS_EMPLOYEES where HIDDEN = 0 order by NAME1"));
        for (s.open(); !s.eof(); s.next())
            ComboBoxSachbearbeiter->addItem(s.fields(1).asString(), s.fields(0).asInteger());
        s.close();
    }
    // Comes after EditKategorie has been created, since the completer is attached to it.
    KategorienLaden();
    resize(520, 440);
}

TFormKassenbuch::~TFormKassenbuch()
{
    // The query is closed before its transaction ends. Neu and Bearbeiten finish both themselves
    // on their regular paths; this ends what an exception left open.
    if (IBOQueryKassenbuch)
        IBOQueryKassenbuch->close();
    if (IB_TransactionKassenbuch && IB_TransactionKassenbuch->inTransaction())
        IB_TransactionKassenbuch->rollback();
}

bool TFormKassenbuch::kategorieSichtbar() const
{
    return edition3();
}

void TFormKassenbuch::KategorienLaden()
{
    kategorien_.clear();
    // "Keine" with 0 is present whatever the edition, because KategorieGeaendert falls back to it
    // and looks its ID up here.
    kategorien_.insert(Keine, 0);
    if (!edition3())
        return;
    // the extended set: income, expense, money and assets of the current booking year
    const int jahr = Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->AktuellesBuchungsjahr : 0;
    fb::Cursor s(DataModuleMain->IB_ConnectionMain, IB_TransactionKassenbuch.get());
    s.setSql(L("select ID, ACCOUNTTEXT, PRIORITY, CATEGORY from BAS_FINACC_PLAN where (TERNVERSION = 1) and "
               "(BOOKINGYEAR = :JAHR) and (PRIORITY > 0) and (PRIORITY <= 2) and (CATEGORY in ('Einnahme', "
               "'Ausgabe', 'Geld', 'Vermögen')) and (ID <> 1000) order by ACCOUNTTEXT"));
    s.paramByName(L("JAHR")).setInteger(jahr);
    baum_.clear();
    for (s.open(); !s.eof(); s.next()) {
        // The map serves the lookup by text and the completer; baum_ keeps the same accounts with
        // group and priority, in the order of the query, for the trees of KategorieAufklappen.
        kategorien_.insert(s.fields(1).asString(), s.fields(0).asInteger());
        baum_.append({ s.fields(1).asString(), s.fields(3).asString(), s.fields(0).asInteger(),
            s.fields(2).isNull() ? 0 : s.fields(2).asInteger() });
    }
    s.close();
    auto* vorschlag = new QCompleter(kategorien_.keys(), EditKategorie);
    vorschlag->setCaseSensitivity(Qt::CaseInsensitive);
    EditKategorie->setCompleter(vorschlag);
}

// Offers the loaded categories in two trees, of which one is visible at a time. The choice goes
// back as text through KategorieGeaendert, so a pick is handled like a typed category. Closing
// without OK changes nothing.
void TFormKassenbuch::KategorieAufklappen()
{
    ui::DialogBase auswahl(this);
    auswahl.setObjectName(L("FormKategorieAuswahl"));
    auswahl.setWindowTitle(L("Kategorie"));
    QWidget* c = auswahl.clientArea();
    auto* spalte = new QVBoxLayout(c);
    auto* knoepfe = new QHBoxLayout;
    auto* standard = ui::make<QRadioButton>(c, L("RadioButtonStandard"), L("Standard"));
    auto* erweitert = ui::make<QRadioButton>(c, L("RadioButtonErweitert"), L("Erweitert"));
    knoepfe->addWidget(standard);
    knoepfe->addWidget(erweitert);
    knoepfe->addStretch(1);
    spalte->addLayout(knoepfe);
    QTreeWidget* baeume[2] = {};
    const QString text = EditKategorie->text().trimmed();
    QTreeWidgetItem* treffer[2] = {};
    for (int satz = 0; satz < 2; ++satz) {
        auto* b = ui::make<QTreeWidget>(c, satz == 0 ? L("TreeViewStandard") : L("TreeViewErweitert"));
        b->setHeaderHidden(true);
        auto* keine = new QTreeWidgetItem(b, { Keine });
        keine->setData(0, Qt::UserRole, 0);
        if (text == Keine)
            treffer[satz] = keine;
        for (const char* gruppe : { "Einnahme", "Ausgabe", "Geld", "Vermögen" }) {
            const QString g = QString::fromUtf8(gruppe);
            QTreeWidgetItem* knoten = nullptr;
            for (const Kategorie& k : std::as_const(baum_)) {
                // satz 0, the standard tree, takes priorities up to 1, and satz 1, the extended
                // one, up to 2. An account of priority 2 is therefore found under "Erweitert"
                // alone.
                if (k.gruppe != g || k.prioritaet > satz + 1)
                    continue;
                // The heading is made with the first account that fits, so a group without
                // accounts does not appear.
                if (!knoten) {
                    knoten = new QTreeWidgetItem(b, { g == L("Geld") || g == L("Vermögen") ? g : g + L("n") });
                    // Enabled but not selectable: the heading can be opened and closed, but
                    // pruefen keeps OK disabled on it and a double click does not accept it.
                    knoten->setFlags(Qt::ItemIsEnabled);
                }
                auto* blatt = new QTreeWidgetItem(knoten, { k.text });
                blatt->setData(0, Qt::UserRole, k.id);
                if (k.text == text && !treffer[satz])
                    treffer[satz] = blatt;
            }
        }
        b->expandAll();
        spalte->addWidget(b);
        baeume[satz] = b;
    }
    QAction* ok = auswahl.actions().add(L("ActionOK"), L("OK"), QKeySequence(Qt::Key_F11),
        [&auswahl] { auswahl.setModalResult(ui::DialogBase::mrOk); });
    QAction* abbrechen = auswahl.actions().add(L("ActionAbbrechen"), L("Abbrechen"), QKeySequence(Qt::Key_F12),
        [&auswahl] { auswahl.setModalResult(ui::DialogBase::mrAbort); });
    auswahl.addFooterButton(ok, L("RzBitBtnOK"), true);
    auswahl.addFooterButton(abbrechen, L("RzBitBtnAbbrechen"));
    auto aktiv = [&]() { return baeume[erweitert->isChecked() ? 1 : 0]; };
    // OK only on a leaf
    auto pruefen = [&]() {
        QTreeWidgetItem* i = aktiv()->currentItem();
        ok->setEnabled(i && i->childCount() == 0 && i->flags().testFlag(Qt::ItemIsSelectable));
    };
    auto zeigen = [&]() {
        baeume[0]->setVisible(!erweitert->isChecked());
        baeume[1]->setVisible(erweitert->isChecked());
        pruefen();
    };
    for (QTreeWidget* b : baeume) {
        connect(b, &QTreeWidget::currentItemChanged, &auswahl, [&] { pruefen(); });
        connect(b, &QTreeWidget::itemDoubleClicked, &auswahl, [&](QTreeWidgetItem* i) {
            if (i && i->childCount() == 0 && i->flags().testFlag(Qt::ItemIsSelectable))
                auswahl.setModalResult(ui::DialogBase::mrOk);
        });
    }
    // One connection is enough: the two buttons exclude each other, so changing from one to the
    // other toggles standard either way.
    connect(standard, &QRadioButton::toggled, &auswahl, [&] { zeigen(); });
    // the field's text: first in the standard set, then in the extended one
    const int satz = treffer[0] ? 0 : treffer[1] ? 1 : 0;
    (satz == 1 ? erweitert : standard)->setChecked(true);
    if (treffer[satz])
        baeume[satz]->setCurrentItem(treffer[satz]);
    // Needed although toggled also calls it: when erweitert is the first button to be checked,
    // standard was unchecked before and stays so, no signal comes, and both trees would remain
    // visible.
    zeigen();
    auswahl.resize(320, 380);
    if (ui::execModal(auswahl) != ui::DialogBase::mrOk || !aktiv()->currentItem())
        return;
    EditKategorie->setText(aktiv()->currentItem()->text(0));
    KategorieGeaendert();
}

// Brings the text of the field to a known category and carries the consequences over to account
// and VAT. An empty field becomes "Keine"; an unknown text is reported and then becomes "Keine"
// too.
void TFormKassenbuch::KategorieGeaendert()
{
    QString text = EditKategorie->text().trimmed();
    if (text.isEmpty())
        text = Keine;
    if (!kategorien_.contains(text)) {
        ui::showMessage(
            { ui::Icon::Error, L("Fehler"), L("Die Kategorie ") + text + L(" existiert nicht!"), ui::buttons(ui::Ok) });
        text = Keine;
    }
    EditKategorie->setText(text);
    const int id = kategorien_.value(text);
    // An unchanged category ends here, so leaving the field again does not overwrite an account or
    // a VAT entry that was changed by hand.
    if (id == kategorieID_)
        return;
    kategorieID_ = id;
    // "Keine" resets the stored ID but leaves account and VAT as they are.
    if (id <= 0)
        return;
    // The category's ID is the account number itself; Uebernehmen relies on this when it writes
    // ACCOUNTNO.
    DBEditFibuKonto->setValue(id);
    // the VAT entry from the account's default rate; an account without a row this year keeps it
    const int jahr = Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->AktuellesBuchungsjahr : 0;
    fb::Statement s(DataModuleMain->IB_ConnectionMain, IB_TransactionKassenbuch.get());
    s.setSql(L("select VATDEFAULT from BAS_FINACC_PLAN where (ID = :ID) and (BOOKINGYEAR = :JAHR)"));
    s.paramByName(L("ID")).setInteger(id);
    s.paramByName(L("JAHR")).setInteger(jahr);
    s.execute();
    if (!s.hasRow())
        return;
    const double satz = s.fields(0).isNull() ? 0.0 : s.fields(0).asDouble();
    const auto* p = Global && Global->Anwendungsparameter ? Global->Anwendungsparameter.get() : nullptr;
    int eintrag = 0;
    // The rates are doubles and are compared with a margin: if the first rate is 19.0, a default
    // of 19.004 selects entry 1 and 18.9 does not. A missing default counts as 0, and a rate that
    // fits neither selects entry 0.
    if (p && std::fabs(satz - p->MehrwertSteuerSatz1) < 0.005)
        eintrag = 1;
    else if (p && std::fabs(satz - p->MehrwertSteuerSatz2) < 0.005)
        eintrag = 2;
    ComboBoxMwSt->setCurrentIndex(eintrag);
}

// Adapts the visible fields to the settings and works from what Oeffnen and Neu left in the form,
// the account number and mwstCode_, so it has to run after them.
void TFormKassenbuch::FormShow()
{
    zahlungsdialoge::FussGestalten(RzBackgroundFrameFooter, ImageFooter);
    const bool fibu = fibukonten();
    LabelFibuKonto->setVisible(fibu);
    DBEditFibuKonto->setVisible(fibu);
    findChild<QPushButton*>(L("RzButtonKonto"))->setVisible(fibu);
    ActionKonto->setEnabled(fibu);
    const bool kategorie = kategorieSichtbar();
    ActionKategorie->setEnabled(kategorie);
    LabelKategorie->setVisible(kategorie);
    EditKategorie->setVisible(kategorie);
    findChild<QPushButton*>(L("RzButtonKategorie"))->setVisible(kategorie);
    findChild<QPushButton*>(L("RzButtonKategorieListe"))->setVisible(kategorie);
    if (kategorie) {
        // The category is found backwards from the account number; an account outside the loaded
        // categories shows as "Keine". kategorieID_ is set directly, so that KategorieGeaendert
        // sees no change later and the entry keeps its own VAT code.
        const int konto = DBEditFibuKonto->value();
        const QString text = konto > 0 ? kategorien_.key(konto) : QString();
        EditKategorie->setText(text.isEmpty() ? Keine : text);
        kategorieID_ = kategorien_.value(EditKategorie->text());
    }
    // -1, for no stored code or no default, leaves the list without a selection.
    if (mwstCode_ >= 0 && mwstCode_ <= 2)
        ComboBoxMwSt->setCurrentIndex(mwstCode_);
    adjustSize();
}

// The tests of the fields come first and stop at the first gap; the balance comes last because it
// reads the database and needs a valid time and amount.
bool TFormKassenbuch::Pruefen()
{
    if (!DateTimePickerDatum->date().isValid()) {
        fehlendeDaten(L("Sie müssen das Datum eingeben!"), DateTimePickerDatum);
        return false;
    }
    // 00:00 counts as not filled in, so an entry made at exactly midnight has to be given another
    // minute.
    if (DateTimePickerZeit->time() == QTime(0, 0)) {
        fehlendeDaten(L("Sie müssen eine Uhrzeit eingeben!"), DateTimePickerZeit);
        return false;
    }
    if (rtl::Money::fromAmount(DBEditBetrag->value()).toCents() == 0) {
        fehlendeDaten(L("Sie müssen den Betrag eingeben!"), DBEditBetrag);
        return false;
    }
    if (kategorieSichtbar() && kategorieID_ <= 0) {
        fehlendeDaten(L("Sie müssen eine Kategorie angeben!"), EditKategorie);
        return false;
    }
    return KassenbestandReicht();
}

bool TFormKassenbuch::KassenbestandReicht()
{
    fb::Query& q = *IBOQueryKassenbuch;
    fb::Transaction& t = *IB_TransactionKassenbuch;
    // When an entry is changed, the cash book it is stored in counts, not the one of the current
    // user.
    const int kassenbuch
        = q.fieldByName(L("CASHBOOKID")).isNull() ? eigeneKassenbuchID() : q.fieldByName(L("CASHBOOKID")).asInteger();
    const int id = q.fieldByName(L("ID")).isNull() ? 0 : q.fieldByName(L("ID")).asInteger();
    const QDateTime zeitpunkt(DateTimePickerDatum->date(), DateTimePickerZeit->time());
    // Signed cents, as in the table: an expense of 25.50 becomes -2550.
    const qint64 betrag = rtl::Money::fromAmount(DBEditBetrag->value()).toCents() * (art_ == kaAusgabe ? -1 : 1);

    // the entry as it is stored now, when it is changed
    std::optional<TKassenbewegung> bisher;
    fb::Statement s(t.connection(), &t);
    if (id > 0) {
        // Reads the entry as it was last posted, because what was typed has not been written to
        // the row yet. Without a match bisher stays empty and the entry is treated as new.
        s.setSql(L("select PAYDATE, AMOUNT from MOV_PAYMENTS where (ID = :ID) and (CASHBOOKID = :KB)"));
        s.paramByName(L("ID")).setInteger(id);
        s.paramByName(L("KB")).setInteger(kassenbuch);
        s.execute();
        if (s.hasRow())
            bisher = TKassenbewegung { s.fields(0).asDateTime(),
                rtl::Money::fromAmount(s.fields(1).asDouble()).toCents() };
    }
    // the lowest balance from there on, once with the entry as typed, once as it was
    const QDateTime von = bisher && bisher->zeitpunkt < zeitpunkt ? bisher->zeitpunkt : zeitpunkt;
    // von is the earlier of the old and the new time. Moving an income from 10:00 to 15:00 takes
    // the money away in between, so the check must begin at 10:00 and not at the new time.
    const qint64 tiefstMit = KassenTiefststand(t, kassenbuch, von, id, { { zeitpunkt, betrag } });
    const qint64 tiefstOhne = KassenTiefststand(
        t, kassenbuch, von, id, bisher ? QList<TKassenbewegung> { *bisher } : QList<TKassenbewegung> {});
    // Refused when the low point is below zero and the entry made it worse. If the book already
    // sank to -50.00, a change that lifts the low point to -30.00 passes (-3000 >= -5000), while
    // one that lowers it to -60.00 does not. A book already in the red can thus still be
    // corrected.
    if (tiefstMit >= 0 || tiefstMit >= tiefstOhne)
        return true;
    ui::showMessage({ ui::Icon::Error, L("Kassenbestand..."),
        L("Der Kassenbestand reicht dafür nicht aus: Mit diesem Eintrag fiele der Saldo der Kasse auf ")
            + rtl::FormatFloat(L("#,##0.00"), rtl::Money::fromCents(tiefstMit).toDouble()) + u' '
            + zahlungsdialoge::Waehrung()
            + L(".\n\nEine Kasse kann nicht weniger als nichts enthalten. Bitte prüfen Sie Betrag und Zeitpunkt."),
        ui::buttons(ui::Ok) });
    DBEditBetrag->setFocus();
    return false;
}

// OK and "Abbrechen" pass without a question. Another way of closing is held back first, and the
// answer then closes the dialog through setModalResult. Cancel keeps it open, and so does Yes when
// Pruefen objects.
void TFormKassenbuch::FormCloseQuery(int result, bool& canClose)
{
    if (result == mrOk || result == mrAbort)
        return;
    canClose = false;
    const ui::Button b = ui::showMessage({ ui::Icon::Question, L("Daten wurden geändert..."),
        L("Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\r\n\rMöchten Sie diese Änderungen speichern?"),
        ui::buttons(ui::Yes, ui::No, ui::Cancel) });
    if (b == ui::Yes && Pruefen())
        setModalResult(mrOk);
    else if (b == ui::No)
        setModalResult(mrAbort);
}

// the dialog's fields into the row
void TFormKassenbuch::Uebernehmen()
{
    // The row must be in edit or insert state here; Neu and Bearbeiten see to that before the
    // dialog is shown.
    fb::Query& q = *IBOQueryKassenbuch;
    auto f = [&q](const char* name) { return q.fieldByName(QString::fromLatin1(name)); };
    f("PAYDATE").setDateTime(QDateTime(DateTimePickerDatum->date(), DateTimePickerZeit->time()));
    const rtl::Money betrag = rtl::Money::fromAmount(DBEditBetrag->value());
    f("AMOUNT").setDouble((art_ == kaAusgabe ? -betrag : betrag).toDouble());
    // Empty texts are stored as NULL and not as an empty string; the same goes for receiver and
    // notes below.
    f("DOCNO").setValue(DBEditBelegNr->text().isEmpty() ? QVariant() : QVariant(DBEditBelegNr->text()));
    f("CONTACT").setValue(DBEditEmpfaenger->text().isEmpty() ? QVariant() : QVariant(DBEditEmpfaenger->text()));
    f("NOTES").setValue(
        DBMemoVerwendung->toPlainText().isEmpty() ? QVariant() : QVariant(DBMemoVerwendung->toPlainText()));
    f("VATCODE").setValue(ComboBoxMwSt->currentIndex() < 0 ? QVariant() : QVariant(ComboBoxMwSt->currentIndex()));
    // Where categories are in use, the chosen one is the account and wins over the number field.
    // Otherwise the number counts, and 0 is stored as NULL.
    if (kategorieSichtbar() && kategorieID_ > 0)
        f("ACCOUNTNO").setInteger(kategorieID_);
    else
        f("ACCOUNTNO").setValue(DBEditFibuKonto->value() > 0 ? QVariant(DBEditFibuKonto->value()) : QVariant());
    // Without a selection the row keeps the employee it had, for example one who is hidden by now.
    if (ComboBoxSachbearbeiter->currentIndex() >= 0) {
        f("EMPLID").setInteger(ComboBoxSachbearbeiter->currentData().toInt());
        f("EMPLNAME").setString(ComboBoxSachbearbeiter->currentText());
    }
    f("EDITUSER").setInteger(Global && Global->User ? Global->User->ID : 0);
    f("EDITDATE").setDateTime(QDateTime::currentDateTime());
}

// the row's fields into the dialog
void TFormKassenbuch::Oeffnen(int id)
{
    fb::Query& q = *IBOQueryKassenbuch;
    auto f = [&q](const char* name) { return q.fieldByName(QString::fromLatin1(name)); };
    (void)id;
    // The fields come from the row the query stands on and are not looked up by id, so the caller
    // must have opened or appended that row before.
    const QDateTime zeitpunkt = f("PAYDATE").asDateTime();
    DateTimePickerDatum->setDate(zeitpunkt.date());
    // The field works in minutes, so 14:35:42 is cut to 14:35, and saving writes the time back
    // without seconds.
    DateTimePickerZeit->setTime(QTime(zeitpunkt.time().hour(), zeitpunkt.time().minute()));
    const double betrag = f("AMOUNT").isNull() ? 0.0 : f("AMOUNT").asDouble();
    // Shown without its sign; the caller has already set art_, which restores the sign on saving.
    DBEditBetrag->setValue(std::fabs(betrag));
    DBEditBelegNr->setText(f("DOCNO").asString());
    DBEditEmpfaenger->setText(f("CONTACT").asString());
    DBMemoVerwendung->setPlainText(f("NOTES").asString());
    DBEditFibuKonto->setValue(f("ACCOUNTNO").isNull() ? 0 : f("ACCOUNTNO").asInteger());
    // Kept aside instead of going into the list at once: FormShow does that, and Neu still
    // replaces the value before.
    mwstCode_ = f("VATCODE").isNull() ? -1 : f("VATCODE").asInteger();
    const int mitarbeiter = ComboBoxSachbearbeiter->findData(f("EMPLID").isNull() ? -1 : f("EMPLID").asInteger());
    ComboBoxSachbearbeiter->setCurrentIndex(mitarbeiter);
}

// Gives the new entry's ID, -1000 when the dialog was left without OK, and -1 after an error that
// has been shown. The row is appended with its defaults before the dialog opens, so Oeffnen fills
// the fields as for an existing entry, but nothing is posted until OK.
int TFormKassenbuch::Neu(TKassenbuchArt art)
{
    std::unique_ptr<TFormKassenbuch> form;
    try {
        {
            // The inner block ends the hourglass before the dialog is shown.
            ui::WaitCursor warten;
            form = std::make_unique<TFormKassenbuch>();
            form->art_ = art;
            fb::Transaction& t = *form->IB_TransactionKassenbuch;
            t.start();
            const int benutzer = Global && Global->User ? Global->User->ID : 0;
            QString name;
            {
                fb::Statement s(t.connection(), &t);
                s.setSql(L("select ID, NAME1 from BAS_EMPLOYEES where ID = :ID"));
                s.paramByName(L("ID")).setInteger(benutzer);
                s.execute();
                if (s.hasRow())
                    name = s.fields(1).asString();
            }
            fb::Query& q = *form->IBOQueryKassenbuch;
            q.paramByName(L("ID")).setInteger(-1);
            q.open();
            q.append();
            // A group of its own: while no other row shares the number, the entry counts as not
            // cancelled. The number is drawn now and stays used if the dialog is abandoned, since
            // generators do not take part in transactions.
            const int gruppe = int(DataModuleMain->IB_ConnectionMain.genId(L("MOV_PAYM_MAINPAYMENT")));
            auto f = [&q](const char* n) { return q.fieldByName(QString::fromLatin1(n)); };
            f("MAINPAYMENTID").setInteger(gruppe);
            f("LOCATION").setInteger(Global && Global->Location ? Global->Location->ID : 0);
            const auto* p = Global && Global->Anwendungsparameter ? Global->Anwendungsparameter.get() : nullptr;
            const int konto = art == kaEinnahme ? (p ? p->FibuKontoStandardKassenbucheinnahmen : 8400)
                                                : (p ? p->FibuKontoStandardKassenbuchausgaben : 4900);
            f("ACCOUNTNO").setInteger(konto);
            f("CASHBOOKID").setInteger(eigeneKassenbuchID());
            // 0 keeps the entry away from the statement lines, whose grouping and linking queries
            // take rows with an ACCOUNTNOID other than 0.
            f("ACCOUNTNOID").setInteger(0);
            f("EMPLID").setInteger(benutzer);
            f("EMPLNAME").setString(name);
            const QDateTime jetzt = QDateTime::currentDateTime();
            f("PAYDATE").setDateTime(jetzt);
            form->Oeffnen(0);
            form->DateTimePickerZeit->setTime(QTime(jetzt.time().hour(), jetzt.time().minute()));
            const QString standard
                = ReadINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, L("VATDefault")).trimmed();
            // Must follow Oeffnen, which has just set mwstCode_ from the row's VATCODE and would
            // otherwise overwrite the configured default.
            form->mwstCode_ = standard == L("VAT1") ? 1 : standard == L("VAT2") ? 2 : -1;
        }
        if (ui::execModal(*form) == mrOk) {
            fb::Query& q = *form->IBOQueryKassenbuch;
            form->Uebernehmen();
            q.post();
            // Read before the query is closed, while the posted row and its generated ID are still
            // current.
            const int id = q.fieldByName(L("ID")).asInteger();
            q.close();
            form->IB_TransactionKassenbuch->commit();
            return id;
        }
        form->IBOQueryKassenbuch->cancel();
        form->IBOQueryKassenbuch->close();
        form->IB_TransactionKassenbuch->rollback();
        return -1000;
    } catch (const std::exception& e) {
        if (form && form->IB_TransactionKassenbuch->inTransaction())
            form->IB_TransactionKassenbuch->rollback();
        ui::showMessage({ ui::Icon::Error, L("Fehler"),
            L("In der Funktion uFormKassenbuch.Neu ist ein Fehler aufgetreten\n\r\n\r(Meldung: ")
                + QString::fromUtf8(e.what()) + L(")\n\r\n\rDatensatz kann nicht erzeugt werden."),
            ui::buttons(ui::Ok) });
        return -1;
    }
}

namespace {

// the entry and what belongs to it: its group's other rows (a counter-entry) and its export
struct TEintragsstand
{
    bool gefunden = false;
    int gruppe = 0, kassenbuch = 0, rechnung = 0;
    // Signed as stored: positive came in, negative went out.
    qint64 cents = 0;
    QDateTime zeitpunkt;
    int weitere = 0; // other rows of the group: a cancelled entry, or a counter-entry
    // Above 0 the entry has been exported, and Bearbeiten then offers a cancellation instead of a
    // change.
    int exportNr = 0;
};

// Collects what decides whether an entry may still be changed. For an unknown ID gefunden stays
// false and the other fields keep their initial values.
TEintragsstand eintragsstand(fb::Transaction& t, int id)
{
    TEintragsstand e;
    fb::Statement s(t.connection(), &t);
    s.setSql(L("select MAINPAYMENTID, CASHBOOKID, INVID, AMOUNT, PAYDATE from MOV_PAYMENTS where ID = :ID"));
    s.paramByName(L("ID")).setInteger(id);
    s.execute();
    if (!s.hasRow())
        return e;
    e.gefunden = true;
    e.gruppe = s.fields(0).isNull() ? 0 : s.fields(0).asInteger();
    e.kassenbuch = s.fields(1).isNull() ? 0 : s.fields(1).asInteger();
    e.rechnung = s.fields(2).isNull() ? 0 : s.fields(2).asInteger();
    e.cents = s.fields(3).isNull() ? 0 : rtl::Money::fromAmount(s.fields(3).asDouble()).toCents();
    e.zeitpunkt = s.fields(4).asDateTime();
    s.setSql(L("select count(*) from MOV_PAYMENTS where (MAINPAYMENTID = :G) and (ID <> :ID)"));
    s.paramByName(L("G")).setInteger(e.gruppe);
    s.paramByName(L("ID")).setInteger(id);
    s.execute();
    // Without a group number the count is ignored; otherwise other rows holding 0 as their group
    // would pass for counter-entries.
    e.weitere = e.gruppe > 0 && s.hasRow() ? s.fields(0).asInteger() : 0;
    e.exportNr = ExportNummerDerZahlung(t, id);
    return e;
}

void kassenbuchHinweis(const QString& text)
{
    ui::showMessage({ ui::Icon::Information, L("Kassenbuch"), text, ui::buttons(ui::Ok) });
}

} // namespace

// Gives id once the change is saved, the counter-entry's ID when an exported entry was cancelled
// instead, 0 when nothing was changed and -1 after an error shown here. An unknown id passes the
// first block, where its numbers are 0, and ends as an error when the query turns out empty.
int TFormKassenbuch::Bearbeiten(int id)
{
    {
        // an entry the bookkeeping has, and the two rows of a cancellation, stay as they are
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        const TEintragsstand e = eintragsstand(t, id);
        // This transaction has only read and is ended before a message appears, so it does not
        // stay open while the user decides.
        t.rollback();
        if (e.weitere > 0) {
            kassenbuchHinweis(L("Dieser Eintrag ist bereits storniert oder selbst die Gegenbuchung einer Stornierung "
                                "und wird nicht mehr geändert."));
            return 0;
        }
        if (e.exportNr > 0) {
            const ui::Button b = ui::showMessage({ ui::Icon::Question, L("Bereits exportiert..."),
                BereitsExportiertText(L("Dieser Eintrag"), e.exportNr, L("geändert"))
                    + L("\n\nSoll der Eintrag jetzt durch eine Gegenbuchung von heute storniert werden? Danach "
                        "erfassen Sie ihn richtig neu."),
                ui::buttons(ui::Yes, ui::No), ui::No });
            // false, because the user has just agreed to the cancellation in the question above.
            return b == ui::Yes ? KassenbucheintragStornieren(id, false) : 0;
        }
    }
    std::unique_ptr<TFormKassenbuch> form;
    try {
        {
            ui::WaitCursor warten;
            form = std::make_unique<TFormKassenbuch>();
            form->IB_TransactionKassenbuch->start();
            fb::Query& q = *form->IBOQueryKassenbuch;
            q.paramByName(L("ID")).setInteger(id);
            q.open();
            if (q.isEmpty())
                throw std::runtime_error("Der Datensatz wurde nicht gefunden.");
            q.edit();
            const double betrag = q.fieldByName(L("AMOUNT")).isNull() ? 0.0 : q.fieldByName(L("AMOUNT")).asDouble();
            // The kind follows from the stored sign, with 0 taken as income, and cannot be
            // switched in the dialog: an expense remains an expense.
            form->art_ = betrag >= 0 ? kaEinnahme : kaAusgabe;
            form->Oeffnen(id);
        }
        if (ui::execModal(*form) == mrOk) {
            form->Uebernehmen();
            form->IBOQueryKassenbuch->post();
            form->IBOQueryKassenbuch->close();
            form->IB_TransactionKassenbuch->commit();
            return id;
        }
        form->IBOQueryKassenbuch->cancel();
        form->IBOQueryKassenbuch->close();
        form->IB_TransactionKassenbuch->rollback();
        return 0;
    } catch (const std::exception& e) {
        if (form && form->IB_TransactionKassenbuch->inTransaction())
            form->IB_TransactionKassenbuch->rollback();
        ui::showMessage({ ui::Icon::Error, L("Fehler"),
            L("In der Funktion uFormKassenbuch.Bearbeiten ist ein Fehler aufgetreten\n\r\n\r(Meldung: ")
                + QString::fromUtf8(e.what()) + L(")\n\r\n\rDatensatz kann nicht bearbeitet werden."),
            ui::buttons(ui::Ok) });
        return -1;
    }
}

// Gives the ID of the counter-entry, or 0 when there is no such cash-book entry, it already
// belongs to a cancellation, the user declined or the balance does not allow it. Errors are not
// shown here but passed on after the rollback.
int KassenbucheintragStornieren(int id, bool fragen)
{
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    // A snapshot, so that the look at the group, the balance check and the insert rest on one
    // state of the data.
    t.setIsolation(fb::Isolation::Concurrency);
    try {
        const TEintragsstand e = eintragsstand(t, id);
        if (!e.gefunden || e.kassenbuch == 0) {
            t.rollback();
            return 0;
        }
        if (e.weitere > 0) {
            kassenbuchHinweis(L("Dieser Eintrag ist bereits storniert oder selbst die Gegenbuchung einer Stornierung "
                                "und wird nicht mehr geändert."));
            t.rollback();
            return 0;
        }
        // Taken once, so that the question, the balance check and the counter-entry carry the same
        // moment.
        const QDateTime jetzt = QDateTime::currentDateTime();
        if (fragen
            && ui::showMessage({ ui::Icon::Question, L("Löschbestätigung..."),
                   L("Ein Eintrag des Kassenbuchs wird nicht gelöscht: Er bleibt stehen und wird durch eine "
                     "Gegenbuchung vom ")
                       + rtl::DateToStr(jetzt.date())
                       + L(" storniert.\n\nSoll der ausgewählte Eintrag storniert werden?"),
                   ui::buttons(ui::Yes, ui::No) })
                != ui::Yes) {
            t.rollback();
            return 0;
        }
        // Cancelling an income takes money out again: 200.00 received, 20000 in e.cents, is tested
        // as a movement of -20000 at this moment. A cancelled expense of -30.00 gives +3000.
        if (!KassenbestandReichtFuer(t, e.kassenbuch, jetzt, { { jetzt, -e.cents } }, L("die Stornierung"))) {
            t.rollback();
            return 0;
        }
        const int benutzer = Global && Global->User ? Global->User->ID : 0;
        fb::Statement s(t.connection(), &t);
        s.setSql(L("select NAME1 from BAS_EMPLOYEES where ID = :ID"));
        s.paramByName(L("ID")).setInteger(benutzer);
        s.execute();
        const QString name = s.hasRow() ? s.fields(0).asString().left(30) : QString();
        const int neu = int(t.connection().genId(L("MOV_PAYM_PRIMARYKEY")));
        // Copies the row inside the database with the amount turned round, so that both add up to
        // 0, and with the current time, user and a note. MAINPAYMENTID is copied too: by it
        // eintragsstand finds a further row for either entry, which bars both from another change.
        // The original row is not touched.
        s.setSql(L("insert into MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, EDITUSER, EDITDATE, EMPLID, EMPLNAME, "
                   "PAYDATE, INVID, CUSTID, AMOUNT, ACCOUNTNOID, CASHBOOKID, ACCOUNTNO, VATCODE, DOCNO, CONTACT, "
                   "MAINCATEGORY, SUBCATEGORY, NOTES) select :NEU, MAINPAYMENTID, LOCATION, :BENUTZER, :JETZT, "
                   ":BENUTZER, :NAME, :JETZT, INVID, CUSTID, -AMOUNT, ACCOUNTNOID, CASHBOOKID, ACCOUNTNO, VATCODE, "
                   "DOCNO, CONTACT, MAINCATEGORY, SUBCATEGORY, :NOTIZ from MOV_PAYMENTS where ID = :ID"));
        s.paramByName(L("NEU")).setInteger(neu);
        s.paramByName(L("BENUTZER")).setInteger(benutzer);
        s.paramByName(L("JETZT")).setDateTime(jetzt);
        s.paramByName(L("NAME")).setString(name);
        s.paramByName(L("NOTIZ"))
            .setString(L("Storno des Eintrags vom ") + e.zeitpunkt.toString(L("dd.MM.yyyy hh:mm")));
        s.paramByName(L("ID")).setInteger(id);
        s.execute();
        t.commit();
        return neu;
    } catch (...) {
        if (t.inTransaction())
            t.rollback();
        throw;
    }
}

// Deletes nothing but passes on to the cancellation, which asks first. The cash payment of an
// invoice is turned away before that. true means that a counter-entry was written; false covers a
// refusal as well as a declined question.
bool KassenbuchLoeschen(int id, int rechnungID, double betrag)
{
    (void)betrag;
    if (rechnungID > 0) {
        kassenbuchHinweis(L("Die Barzahlung einer Rechnung wird nicht im Kassenbuch gelöscht, sondern in den "
                            "Zahlungseingängen zurückgebucht; die Rückbuchung erscheint dann hier als Gegenbuchung."));
        return false;
    }
    return KassenbucheintragStornieren(id, true) > 0;
}
