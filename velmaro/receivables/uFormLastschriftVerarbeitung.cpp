/*
 * Collects a list of due direct debits for one of the user's own accounts, by printed list, DTAUS
 * file, payment file for a banking program, or online through Paydrel. The chosen account sets
 * art_, from which DatenSaetzeVerteilen sorts the selected rows into liste_, ls_ and ab_ and ties
 * the run button to the matching action. A run first shows, writes or sends its rows, then books
 * them one by one through abschliessen in the shared document transaction and commits; a file
 * takes its final name after that commit. A finished run disables ActionAbbrechen, which
 * erledigt() reads as "something was carried out". Members of LastschriftDienste() can stand in
 * for dialogs, system calls and sending.
 */
#include "velmaro/receivables/uFormLastschriftVerarbeitung.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/report/data/Pipeline.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uAnwendungStarten.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/receivables/uDTAUS.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

using namespace banking;

namespace {

const QString kListe = QStringLiteral("31");
const QString kVorlage = QStringLiteral("Lastschriften.01");
constexpr int kOptionStandardkonto = 50;
// Handed to abschliessen as herkunft by the Paydrel run, where the other runs pass the ID of the
// own account.
constexpr int kHerkunftBankingEngine = -100;
// The art of a bank record: the Paydrel run writes debits with the first and paid-out credits with
// the second.
constexpr int kRecordLastschrift = 1, kRecordUeberweisung = 2;

// The literals here hold umlauts as UTF-8, so each text goes through fromUtf8; read as Latin-1,
// "ö" would turn into two characters.
QString L(const char* s)
{
    return QString::fromUtf8(s);
}

TBankingEinstellungen& bankingEinstellungen()
{
    // Stands in while no settings are loaded, so callers need no null test. It is one shared
    // object returned by non-const reference, so a change made to it would last until the program
    // ends.
    static TBankingEinstellungen leer;
    return Global && Global->BankingEinstellungen ? *Global->BankingEinstellungen : leer;
}

QString betragText(double betrag)
{
    return rtl::FormatFloat(Preisformat.isEmpty() ? QStringLiteral("#,##0.00") : Preisformat, betrag);
}

double summe(const QList<TLastschrift>& l)
{
    // Adds in rtl::Money and converts to double once at the end, because a sum of doubles drifts:
    // 0.1 + 0.2 gives 0.30000000000000004.
    rtl::Money s;
    for (const TLastschrift& x : l)
        s += rtl::Money::fromAmount(x.AMOUNT);
    return s.toDouble();
}

fb::Transaction& vorgang()
{
    // The transaction belongs to the data module and is shared with the document code, so a commit
    // or rollback here also ends whatever else is pending in it.
    return DataModuleVorgaenge->IB_TransactionVorgang;
}

void fehler(const QString& text)
{
    ui::showMessage({ ui::Icon::Error, L("Fehler..."), text, ui::buttons(ui::Ok) });
}

// the rows of a list as the printed list's pipeline
std::shared_ptr<report::RowSetPipeline> pipeline(const QList<TLastschrift>& liste)
{
    using report::FieldType;
    // The order of these fields must match the order of the values in addRow below, since a row
    // carries no names: a field added in the middle here needs its value at the same place there.
    const QList<report::FieldDef> felder { { L("TMPSELECT"), FieldType::Bool }, { L("INVID"), FieldType::Integer },
        { L("CUSTID"), FieldType::Integer }, { L("STATE"), FieldType::Integer },
        { L("EXECUTEKIND"), FieldType::Integer }, { L("DEBITKIND"), FieldType::Integer },
        { L("EXECDATE"), FieldType::Date }, { L("BANKINGDATE"), FieldType::Date },
        { L("NAME1"), FieldType::String, 50 }, { L("NAME2"), FieldType::String, 50 },
        { L("COUNTRY"), FieldType::String, 5 }, { L("ACCNAME"), FieldType::String, 27 },
        { L("ACCNO"), FieldType::String }, { L("BANKNAME"), FieldType::String, 40 },
        { L("BANKCODE"), FieldType::String, 15 }, { L("DESCRIPTION1"), FieldType::String, 28 },
        { L("DESCRIPTION2"), FieldType::String, 28 }, { L("ATTEMPNO"), FieldType::Integer },
        { L("BANKCHARGE"), FieldType::Float, 0, {}, L("#,##0.00") },
        { L("AMOUNT"), FieldType::Float, 0, {}, L("#,##0.00") }, { L("REGISTRATION_NAME"), FieldType::String, 100 },
        { L("CURRENCY"), FieldType::String, 5 } };
    auto p = std::make_shared<report::RowSetPipeline>(L("DEBITS"), felder);
    // The company name and the currency are no part of a debit; they are repeated on every row so
    // that the report can read them like any other field.
    const QString firma = Global && Global->FirmenDaten ? Global->FirmenDaten->Name : QString();
    for (const TLastschrift& l : liste)
        p->addRow({ l.TMPSELECT, l.INVID, l.CUSTID, l.STATE, l.EXECUTEKIND, l.DEBITKIND, l.EXECDATE, l.BANKINGDATE,
            l.NAME1, l.NAME2, l.COUNTRY, l.ACCNAME, l.ACCNO, l.BANKNAME, l.BANKCODE, l.DESCRIPTION1, l.DESCRIPTION2,
            l.ATTEMPNO, l.BANKCHARGE, l.AMOUNT, firma, Waehrung });
    return p;
}

// the rows of 0 or less leave the printed list and the DTAUS files: named in one box
QList<TLastschrift> ohneGutschriften(const QList<TLastschrift>& liste)
{
    // Keeps the order of the rows. The test is "above 0", so an amount of exactly 0.00 is named in
    // the box and dropped just like a credit of -12.50.
    QList<TLastschrift> bleiben;
    QStringList namen;
    for (const TLastschrift& l : liste)
        if (l.AMOUNT > 0)
            bleiben.append(l);
        else
            namen << QStringLiteral("%1 (%2)").arg(l.NAME1, betragText(l.AMOUNT));
    if (!namen.isEmpty())
        ui::showMessage({ ui::Icon::Information, L("Lastschriften..."),
            L("Beträge von 0 oder weniger können nicht eingezogen werden und bleiben offen:\n\n") + namen.join(u'\n'),
            ui::buttons(ui::Ok) });
    return bleiben;
}

// a file written beside its name and moved into place once the bookings are committed
struct Zurueckgehalten
{
    QString ziel, temp;
    // the old file stays until the new one has taken its place
    bool uebernehmen() const { return rtl::publishFile(temp, ziel) == 0; }
    // For a run that fails before its commit. The result of the removal is ignored, so calling it
    // when the temporary file was never created does no harm.
    void verwerfen() const { QFile::remove(temp); }
};

void umzugFehler(const QString& temp)
{
    // By now the bookings are committed and cannot be rolled back, so the user is told where the
    // finished file lies and can move it by hand.
    fehler(L("Die Buchungen wurden gespeichert, aber die Datei konnte nicht an ihren Platz verschoben werden.\n\n"
             "Sie liegt unter ")
        + QDir::toNativeSeparators(temp) + L("."));
}

// a number of the own account as a DTAUS file carries it: ASCII digits only, not all zero
bool gueltigeNummer(const QString& text, int mindestens, int hoechstens)
{
    // Blanks around the number are ignored, blanks inside it are not. With the limits 1 and 10,
    // "0012345678" passes, "123 456" fails at the blank and "0000" fails as all zero. Comparing
    // with '0' to '9' also refuses digits of other scripts, which QChar::isDigit would accept.
    const QString t = text.trimmed();
    if (t.size() < mindestens || t.size() > hoechstens)
        return false;
    bool nurNullen = true;
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return false;
        nurNullen = nurNullen && c == u'0';
    }
    return !nurNullen;
}

constexpr int kKontonummerStellen = 10, kBankleitzahlStellen = 8;

// the own account's bank data must reach the bank as typed: a number the file cannot hold refuses
// the run, since the file, its cover sheet and the bookings would all carry a wrong account
bool eigeneBankdatenGueltig(const TEigenesKonto& konto)
{
    // Names the first number that fails; the bank code is looked at once the account number is
    // valid. Callers rely on this check before they turn both texts into numbers.
    QString falsch;
    if (!gueltigeNummer(konto.CUSTACCNO, 1, kKontonummerStellen))
        falsch = L("Die Kontonummer \"") + konto.CUSTACCNO + L("\" des Auftraggeberkontos \"") + konto.LABEL
            + L("\" ist keine gültige Kontonummer (1 bis 10 Ziffern, ohne Leer- und Trennzeichen).");
    else if (!gueltigeNummer(konto.BANKCODE, kBankleitzahlStellen, kBankleitzahlStellen))
        falsch = L("Die Bankleitzahl \"") + konto.BANKCODE + L("\" des Auftraggeberkontos \"") + konto.LABEL
            + L("\" ist keine gültige Bankleitzahl (8 Ziffern, ohne Leer- und Trennzeichen).");
    if (falsch.isEmpty())
        return true;
    fehler(falsch + L("\n\nBitte korrigieren Sie die Bankverbindung. Es wurden keine Daten exportiert."));
    return false;
}

// an older file at the place of a new one may not have reached the bank yet: it moves, under its
// own name (the name a bank's upload expects), into a folder of its own beside it, named after the
// day with the first free number ("Aufbewahrt/2026-12-17_001/DTAUS1"); the path it got, empty
// when there was none, or nullopt when it could not be moved
std::optional<QString> aelterDateiAufbewahren(const QString& pfad)
{
    const QFileInfo alt(pfad);
    if (!alt.exists())
        return QString();
    const QDir aufbewahrt(alt.absolutePath() + QStringLiteral("/Aufbewahrt"));
    const QString tag = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Looks for the first folder name of today that is not taken, up to _999; with _001 and _002
    // present the file goes to _003. If all are taken, or the folder cannot be made, the result is
    // nullopt.
    for (int n = 1; n < 1000; ++n) {
        const QString ordner = tag + QStringLiteral("_%1").arg(n, 3, 10, QChar(u'0'));
        if (aufbewahrt.exists(ordner))
            continue;
        if (!QDir().mkpath(aufbewahrt.filePath(ordner)))
            break;
        const QString neu = aufbewahrt.filePath(ordner) + u'/' + alt.fileName();
        // The folder was created a moment ago, so the old file keeps its own name without meeting
        // another one. A failed move ends the search, as the next number would not help a file
        // that cannot be moved.
        if (QFile::rename(pfad, neu))
            return neu;
        break;
    }
    return std::nullopt;
}

} // namespace

TLastschriftDienste& LastschriftDienste()
{
    // One instance for the whole program, created on first use. A member that is set applies to
    // every later dialog until it is changed again.
    static TLastschriftDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(LastschriftDienste,
    { QStringLiteral("AnwendungStartenUndWarten"), QStringLiteral("empty: the program is started and waited for") },
    { QStringLiteral("RechnungDrucken"), QStringLiteral("empty: the engine prints the invoice") },
    { QStringLiteral("Wechselmedium"), QStringLiteral("empty: the system facts of the drive") },
    { QStringLiteral("Schreibgeschuetzt"), QStringLiteral("empty: the system facts of the drive") },
    { QStringLiteral("LaufwerkInfo"), QStringLiteral("empty: the system facts of the drive") })

TFormLastschriftVerarbeitung::TFormLastschriftVerarbeitung(const QList<TLastschrift>& faellige, QWidget* parent)
    : ui::DialogBase(parent)
    , faellige_(faellige)
{
    setObjectName(L("FormLastschriftVerarbeitung"));
    setWindowTitle(L("Lastschrift-Verarbeitung"));
    ui::ActionList& a = actions();
    ActionSeitenansicht = a.add(L("ActionSeitenansicht"), L("Seitenvorschau..."), {}, [this] { listeDrucken(); });
    ActionBanking = a.add(L("ActionBanking"), L("Ausführen..."), {}, [this] { bankingAusfuehren(); });
    ActionDTAUS = a.add(L("ActionDTAUS"), L("Ausführen..."), {}, [this] { dtausAusfuehren(); });
    ActionPaydrel = a.add(L("ActionPaydrel"), L("Ausführen..."), {}, [this] { paydrelAusfuehren(); });
    ActionEinstellungenBanking = a.add(L("ActionEinstellungenBanking"), L("Banking-Einstellungen..."), {}, [this] {
        const auto& zeigen = LastschriftDienste().BankingEinstellungenZeigen;
        if (!zeigen || !zeigen())
            return;
        // a fresh view of the accounts the settings changed
        if (vorgang().inTransaction())
            vorgang().commit();
        // kontenLesen keeps the combo box silent and goes back to the default account, so
        // KontoGewechselt is called by hand to give the rows the kind of that account and to sort
        // them anew.
        kontenLesen();
        KontoGewechselt(ComboBoxKonto->currentIndex());
    });
    ActionOK = a.add(L("ActionOK"), L("OK"), {}, [this] { setModalResult(ui::Ok); });
    // The enabled state of this action doubles as the marker that erledigt() reads. Disabling it
    // for any other reason would make reject() close the dialog with OK without asking.
    ActionAbbrechen = a.add(L("ActionAbbrechen"), L("Abbrechen"), {}, [this] { setModalResult(ui::Abort); });

    QWidget* c = clientArea();
    auto* v = new QVBoxLayout(c);
    auto* kopf = new QHBoxLayout;
    kopf->addWidget(ui::make<QLabel>(c, L("LabelKonto"), L("Auftraggeber Konto:")));
    ComboBoxKonto = ui::make<QComboBox>(c, L("ComboBoxKonto"));
    ComboBoxKonto->setMinimumWidth(220);
    kopf->addWidget(ComboBoxKonto, 1);
    v->addLayout(kopf);

    GroupBoxListe = ui::make<QGroupBox>(c, L("GroupBoxListe"), L("Ausdruck Liste"));
    auto* gl = new QGridLayout(GroupBoxListe);
    LabelListeAnzahl = ui::make<QLabel>(GroupBoxListe, L("LabelListeAnzahl"));
    LabelListeSumme = ui::make<QLabel>(GroupBoxListe, L("LabelListeSumme"));
    ButtonListe = ui::make<QPushButton>(GroupBoxListe, L("ButtonListe"), ActionSeitenansicht->text());
    connect(ButtonListe, &QPushButton::clicked, ActionSeitenansicht, &QAction::trigger);
    gl->addWidget(LabelListeAnzahl, 0, 0);
    gl->addWidget(LabelListeSumme, 0, 1);
    gl->addWidget(ButtonListe, 0, 2, Qt::AlignRight);
    v->addWidget(GroupBoxListe);

    GroupBoxElektronisch = ui::make<QGroupBox>(c, L("GroupBoxElektronisch"));
    auto* ge = new QGridLayout(GroupBoxElektronisch);
    ge->addWidget(ui::make<QLabel>(GroupBoxElektronisch, L("LabelLastschriften"), L("Lastschriften:")), 0, 0);
    LabelLSAnzahl = ui::make<QLabel>(GroupBoxElektronisch, L("LabelLSAnzahl"));
    LabelLSSumme = ui::make<QLabel>(GroupBoxElektronisch, L("LabelLSSumme"));
    ge->addWidget(LabelLSAnzahl, 0, 1);
    ge->addWidget(LabelLSSumme, 0, 2);
    ge->addWidget(ui::make<QLabel>(GroupBoxElektronisch, L("LabelAbbuchungen"), L("Abbuchungen:")), 1, 0);
    LabelABAnzahl = ui::make<QLabel>(GroupBoxElektronisch, L("LabelABAnzahl"));
    LabelABSumme = ui::make<QLabel>(GroupBoxElektronisch, L("LabelABSumme"));
    ge->addWidget(LabelABAnzahl, 1, 1);
    ge->addWidget(LabelABSumme, 1, 2);
    CheckBoxStarten = ui::make<QCheckBox>(GroupBoxElektronisch, L("CheckBoxStarten"));
    ge->addWidget(CheckBoxStarten, 2, 0, 1, 2);
    // Not connected here, unlike ButtonListe: ausfuehrenBinden ties it to one of the three run
    // actions whenever the rows are sorted.
    ButtonAusfuehren = ui::make<QPushButton>(GroupBoxElektronisch, L("ButtonAusfuehren"), L("Ausführen..."));
    ge->addWidget(ButtonAusfuehren, 2, 2, Qt::AlignRight);
    v->addWidget(GroupBoxElektronisch);
    v->addStretch(1);

    addFooterButton(ActionEinstellungenBanking, L("ButtonEinstellungen"));
    addFooterButton(ActionOK, L("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, L("ButtonAbbrechen"));

    // the input help of F1
    ComboBoxKonto->setToolTip(L("Das eigene Konto, auf das die Lastschriften eingezogen werden.|Seine "
                                "Verarbeitungsart bestimmt, wie die Lastschriften ausgeführt werden."));
    ButtonListe->setToolTip(L("Zeigt die Liste der Lastschriften, die ausgedruckt werden, und bucht sie auf "
                              "Wunsch als bezahlt."));
    ButtonAusfuehren->setToolTip(L("Führt die elektronischen Lastschriften und Abbuchungen aus und bucht die "
                                   "Zahlungen."));
    CheckBoxStarten->setToolTip(L("Startet nach dem Export das Banking-Programm."));

    // the pending work of the document transaction ends here
    if (vorgang().inTransaction())
        vorgang().commit();
    // The accounts must be read before the rows are sorted, since sorting needs art_. The rows
    // keep the EXECUTEKIND they came with at this point; it is overwritten when KontoGewechselt
    // runs.
    kontenLesen();
    connect(ComboBoxKonto, &QComboBox::currentIndexChanged, this, [this](int i) { KontoGewechselt(i); });
    DatenSaetzeVerteilen();
}

TFormLastschriftVerarbeitung::~TFormLastschriftVerarbeitung() = default;

void TFormLastschriftVerarbeitung::kontenLesen()
{
    // Clearing, filling and selecting all emit currentIndexChanged. Without the blocker a call
    // after the constructor would run KontoGewechselt on a half-filled box and overwrite the kind
    // of the rows.
    const QSignalBlocker ruhe(ComboBoxKonto);
    // The box is filled in the order of konten_, so a box index is also an index into konten_;
    // Konto() and KontoGewechselt depend on that.
    konten_ = EigeneKonten(vorgang());
    ComboBoxKonto->clear();
    for (const TEigenesKonto& k : konten_)
        ComboBoxKonto->addItem(k.LABEL, k.ID);
    ComboBoxKonto->setEnabled(konten_.size() > 1);
    if (konten_.isEmpty()) {
        art_ = evDruck;
        return;
    }
    // the default own account of option 50, else the first
    int index = 0;
    // toInt gives 0 for a text that is no number, so without ok an unset option could select an
    // account whose ID is 0.
    bool ok = false;
    const int standard = DataModuleMain->HoleOptionsWert(kOptionStandardkonto).toInt(&ok);
    if (ok && ComboBoxKonto->findData(standard) >= 0)
        index = ComboBoxKonto->findData(standard);
    ComboBoxKonto->setCurrentIndex(index);
    art_ = konten_.at(index).OPERATIONKIND;
}

const TEigenesKonto* TFormLastschriftVerarbeitung::Konto() const
{
    // Null when there is no account or none is selected. The pointer leads into konten_ and must
    // not be kept across kontenLesen, which replaces that list.
    const int i = ComboBoxKonto->currentIndex();
    return i >= 0 && i < konten_.size() ? &konten_.at(i) : nullptr;
}

void TFormLastschriftVerarbeitung::KontoGewechselt(int index)
{
    art_ = index >= 0 && index < konten_.size() ? konten_.at(index).OPERATIONKIND : evDruck;
    // Rows that are not selected and rows marked afNichtMoeglich keep their kind, so changing the
    // account cannot make an impossible debit run electronically.
    for (TLastschrift& l : faellige_)
        if (l.TMPSELECT && l.EXECUTEKIND != afNichtMoeglich)
            l.EXECUTEKIND = art_;
    DatenSaetzeVerteilen();
}

void TFormLastschriftVerarbeitung::DatenSaetzeVerteilen()
{
    // The three lists are rebuilt from faellige_ each time, so the method can be called as often
    // as needed without doubling rows.
    liste_.clear();
    ls_.clear();
    ab_.clear();
    for (const TLastschrift& l : faellige_) {
        if (!l.TMPSELECT)
            continue;
        // A row goes on the printed list if its own kind is below afElektronisch or the account's
        // kind is below evBankingSoftware. Both must be electronic for it to reach ab_ or ls_,
        // where DEBITKIND decides between the two.
        if (l.EXECUTEKIND < afElektronisch || art_ < evBankingSoftware)
            liste_.append(l);
        else if (l.DEBITKIND == eaAbbuchung)
            ab_.append(l);
        else
            ls_.append(l);
    }
    auto anzahl = [](const QList<TLastschrift>& l) { return L("Anzahl: ") + QString::number(l.size()); };
    auto summeText = [](const QList<TLastschrift>& l) { return L("Summe: ") + betragText(summe(l)); };
    GroupBoxListe->setVisible(!liste_.isEmpty());
    LabelListeAnzahl->setText(anzahl(liste_));
    LabelListeSumme->setText(summeText(liste_));

    const bool elektronisch = !ls_.isEmpty() || !ab_.isEmpty();
    GroupBoxElektronisch->setVisible(elektronisch);
    // Cleared first so that a tick left from a banking account does not survive a change to an
    // account of another kind; the banking case below sets it again.
    CheckBoxStarten->setChecked(false);
    // Falls back when the account wants a banking program but none is set up. The test for
    // electronic rows keeps the message away when there is nothing to export.
    if (elektronisch && art_ == evBankingSoftware && !bankingEinstellungen().BankingSoftware) {
        fehler(L("Die Verarbeitung des gewählten Auftraggeberkontos wurde auf \"Banking-Software\" eingestellt, "
                 "obwohl in den Banking-Einstellungen keine Software definiert ist!\n\n"
                 "Die Daten werden als DTAUS bereitgestellt."));
        // Changes art_ alone: konten_ and the rows stay as they are, so the rows just sorted
        // remain in ls_ and ab_ and the switch below offers them as DTAUS. Choosing the account
        // again brings the message again.
        art_ = evDTAUS;
    }
    switch (art_) {
    case evBankingSoftware:
        GroupBoxElektronisch->setTitle(L("Verarbeitung ") + bankingEinstellungen().BankingSoftwareName);
        ausfuehrenBinden(ActionBanking);
        CheckBoxStarten->setVisible(true);
        CheckBoxStarten->setChecked(true);
        CheckBoxStarten->setText(bankingEinstellungen().BankingSoftwareName + L(" starten"));
        break;
    case evBankingEngine:
        GroupBoxElektronisch->setTitle(L("Versand per Paydrel"));
        ausfuehrenBinden(ActionPaydrel);
        CheckBoxStarten->setVisible(false);
        break;
    default:
        GroupBoxElektronisch->setTitle(L("Datenträgeraustausch (DTA)"));
        ausfuehrenBinden(ActionDTAUS);
        CheckBoxStarten->setVisible(false);
        break;
    }
    LabelLSAnzahl->setText(anzahl(ls_));
    LabelLSSumme->setText(summeText(ls_));
    LabelABAnzahl->setText(anzahl(ab_));
    LabelABSumme->setText(summeText(ab_));
    adjustSize();
}

void TFormLastschriftVerarbeitung::ausfuehrenBinden(QAction* a)
{
    // Drops the connection of the previous call. Without this each change of account would add one
    // more, and a single click would start several runs and book the debits more than once.
    ButtonAusfuehren->disconnect();
    connect(ButtonAusfuehren, &QPushButton::clicked, a, &QAction::trigger);
    // At most one run action is enabled, and none once something was carried out, so a change of
    // account after a run does not offer the electronic rows again.
    for (QAction* x : { ActionBanking, ActionDTAUS, ActionPaydrel })
        x->setEnabled(x == a && !erledigt());
    ButtonAusfuehren->setEnabled(a->isEnabled());
}

bool TFormLastschriftVerarbeitung::erledigt() const
{
    return !ActionAbbrechen->isEnabled();
}

bool TFormLastschriftVerarbeitung::druckenFragen() const
{
    return ui::showMessage({ ui::Icon::Question, L("Rechnungsausdruck..."),
               L("Sollen die entsprechenden Rechnungen ausgedruckt werden?"), ui::buttons(ui::Yes, ui::No) })
        == ui::Yes;
}

// Finishes one debit within the shared transaction and leaves the commit to the caller. Order
// matters: the bank record comes first, because its number goes into the incoming payment. A
// failure is shown and does not stop the caller's loop, so the other rows are still booked.
void TFormLastschriftVerarbeitung::abschliessen(TLastschrift& l, int jobID, int herkunft, bool drucken, int art)
{
    fb::Transaction& t = vorgang();
    l.STATE = lsAusgefuehrt;
    const int konto = Konto() ? Konto()->ID : 0;
    // The printed list passes job 0 and gets no bank record; the payment is then booked with
    // record 0.
    const int record = jobID > 0 ? BankingRecordAnlegen(jobID, l, konto, t, art) : 0;
    const unsigned char ok = DataModuleVorgaenge->Versteckt_RechnungAufBezahltSetzen(
        l.INVID, herkunft, 0, 0, 0, record, 0, &t, l.BANKCHARGE, 0, 0);
    // Only 1 counts as booked. Printing hangs on the else, so an invoice whose payment could not
    // be entered is not printed.
    if (ok != 1)
        ui::showMessage({ ui::Icon::Error, L("Fehler..."),
            L("Bei Lastschrift für ") + l.NAME1
                + L(" konnte kein Zahlungseingang erzeugt werden! Erstellen Sie diesen bitte manuell!"),
            ui::buttons(ui::Ok) });
    else if (drucken) {
        const auto& druck = LastschriftDienste().RechnungDrucken;
        // Both branches of the conditional must have the same type, hence the cast to void of the
        // second call's result.
        druck ? druck(l.INVID) : void(RechnungDrucken(l.INVID, false, false, false));
    }
    // Runs even after a failed booking, since it concerns the bank details of the customer and not
    // the payment. A result below 0 is an error.
    if (EinmaligenEinzugPruefen(l.ACCNO, l.BANKCODE, l.CUSTID, 0, t) < 0)
        ui::showMessage({ ui::Icon::Error, L("Fehler..."),
            L("Bei Lastschrift für ") + l.NAME1
                + L(" konnte die Bankverbindung nicht auf einmaligen Einzug geprüft werden! Prüfen Sie diese bitte "
                    "manuell!"),
            ui::buttons(ui::Ok) });
}

void TFormLastschriftVerarbeitung::listeDrucken()
{
    const QList<TLastschrift> liste = ohneGutschriften(liste_);
    if (liste.isEmpty())
        return;
    if (const auto& anzeigen = LastschriftDienste().ListeAnzeigen)
        anzeigen(report::PipelineSet { pipeline(liste) }, kVorlage, kListe);
    if (ui::showMessage({ ui::Icon::Question, L("Zahlungen melden..."),
            L("Sollen die entsprechenden Rechnungen auf bezahlt gesetzt werden?"), ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    const bool drucken = druckenFragen();
    const int herkunft = Konto() ? Konto()->ID : 0;
    // Created after both questions, so the wait cursor covers the booking and not the time the
    // user takes to answer.
    const ui::WaitCursor sanduhr;
    // each row on its own: what was booked before an error stays booked
    for (TLastschrift l : liste) {
        abschliessen(l, 0, herkunft, drucken);
        vorgang().commit();
    }
    // Locks the list so that a second click cannot book the same rows again; switching off
    // ActionAbbrechen also marks the dialog as done. The buttons of the electronic group are not
    // touched here.
    ActionSeitenansicht->setEnabled(false);
    ButtonListe->setEnabled(false);
    ActionAbbrechen->setEnabled(false);
}

void TFormLastschriftVerarbeitung::dtausAusfuehren()
{
    TDiskDaten d;
    const QString ordner = QDir::cleanPath(bankingEinstellungen().DTAUSExportPfad);
    const auto& wechsel = LastschriftDienste().Wechselmedium;
    // The hook decides when it is set, otherwise the system is asked about the drive.
    // DTAUSFileErzeugen repeats the test for the folder it is given.
    const bool wechselmedium = wechsel ? wechsel(ordner) : TWindowsSystem::IsDriveRemovable(ordner);
    // Both batches use the file name DTAUS1, so on a fixed drive two subfolders keep them apart.
    // On a removable medium both go to its top folder, and since DTAUSFileErzeugen insists on an
    // empty medium, the second batch needs another one.
    const QString ls = wechselmedium ? ordner + L("/DTAUS1") : ordner + L("/Lastschriften/DTAUS1");
    const QString ab = wechselmedium ? ordner + L("/DTAUS1") : ordner + L("/Abbuchungen/DTAUS1");
    dtausOrdner_ = wechselmedium ? ordner : QString();
    // 0 for an empty batch is no failure and lets the other batch go on; a negative result of the
    // first stops the run before the second is tried.
    int r = DTAUSFileErzeugen(ls_, ls, true, 1);
    if (r >= 0)
        r = DTAUSFileErzeugen(ab_, ab, true, 2);
    if (r >= 0) {
        for (QAction* a : { ActionDTAUS, ActionAbbrechen })
            a->setEnabled(false);
        ButtonAusfuehren->setEnabled(false);
    }
}

// Gives 1 once the bookings are committed, 0 when no row is left or the user cancels at the
// medium, -2 when an older file sits in a folder that is not writable, and -1 for other errors.
// The file is built under a temporary name, then the rows are booked and committed, then an older
// file is put aside and the new one takes its place.
int TFormLastschriftVerarbeitung::DTAUSFileErzeugen(
    const QList<TLastschrift>& alle, const QString& pfad, bool fehlerZeigen, int art)
{
    const QList<TLastschrift> liste = alle.isEmpty() ? alle : ohneGutschriften(alle);
    if (liste.isEmpty())
        return 0;
    const TEigenesKonto* konto = Konto();
    if (!konto || !eigeneBankdatenGueltig(*konto))
        return -1;
    const QFileInfo ziel(pfad);
    // a removable medium must be there, writable and empty
    const TLastschriftDienste& dienste = LastschriftDienste();
    const QString laufwerk = ziel.absolutePath();
    const bool wechselmedium
        = dienste.Wechselmedium ? dienste.Wechselmedium(laufwerk) : TWindowsSystem::IsDriveRemovable(laufwerk);
    if (wechselmedium) {
        const QString einlegen = L("Bitte legen Sie einen leeren, formatierten Datenträger in Laufwerk ")
            + QDir::toNativeSeparators(laufwerk) + L(" ein.");
        if (ui::showMessage({ ui::Icon::Information, L("DTAUS-Export..."), einlegen, ui::buttons(ui::Ok, ui::Cancel) })
            != ui::Ok)
            return 0;
        TDiskDaten d;
        auto info = [&] {
            return dienste.LaufwerkInfo ? dienste.LaufwerkInfo(laufwerk, d) : TWindowsSystem::GetLWInfo(laufwerk, d);
        };
        // Each Retry reads the drive again. info() also fills d, so its sizes are used after this
        // loop has ended with success.
        while (info() < 0)
            if (ui::showMessage({ ui::Icon::Warning, L("Laufwerks-Fehler..."),
                    L("Laufwerk ist nicht bereit.\n\n") + einlegen, ui::buttons(ui::Retry, ui::Cancel) })
                != ui::Retry)
                return 0;
        auto geschuetzt = [&] {
            return dienste.Schreibgeschuetzt ? dienste.Schreibgeschuetzt(laufwerk)
                                             : TWindowsSystem::IsDriveReadOnly(laufwerk);
        };
        while (geschuetzt())
            if (ui::showMessage({ ui::Icon::Warning, L("Laufwerks-Fehler..."),
                    L("Der Datenträger im Laufwerk ist schreibgeschützt.\n\nBitte entfernen Sie den Schreibschutz des "
                      "Datenträgers."),
                    ui::buttons(ui::Retry, ui::Cancel) })
                != ui::Retry)
                return 0;
        // Empty means that the free space equals the full size; a single file on the medium makes
        // the two differ and ends the export before anything is written or booked.
        if (d.Free != d.Size) {
            ui::showMessage({ ui::Icon::Error, L("Laufwerks-Fehler..."),
                L("Der Datenträger ist nicht leer.\n\n") + einlegen, ui::buttons(ui::Ok) });
            return 0;
        }
    }
    // the folder; an older file there stays until the new one is ready to take its place
    QDir().mkpath(ziel.absolutePath());
    // Looks at the folder and not at the file, because the old file is moved away rather than
    // overwritten, and a move needs the right to write in the folder.
    if (ziel.exists() && !QFileInfo(ziel.absolutePath()).isWritable()) {
        if (fehlerZeigen)
            fehler(L("Die Datei ") + QDir::toNativeSeparators(pfad)
                + L(" konnte nicht überschrieben werden!\n\nEs wurden keinen Daten exportiert."));
        return -2;
    }
    fb::Transaction& t = vorgang();
    try {
        TDTAUS dtaus;
        dtaus.Dateiname = ziel.fileName();
        dtaus.Ausgabepfad = ziel.absolutePath() + u'/';
        // Keeps the finished file under its temporary name until DateiUebernehmen, so a run that
        // fails before the commit leaves the older file in place.
        dtaus.Zurueckhalten = true;
        dtaus.Diskettennummer = GeneratorWert("DTAUS_JOB_NR", t);
        dtaus.Name_Diskettenabsender = konto->CUSTNAME;
        // Eight digits fit an int, as 99999999 is below 2147483647. The account number may have
        // ten, and 9999999999 does not fit, so it is converted with toLongLong.
        dtaus.BLZ_Kreditinstitut = konto->BANKCODE.toInt();
        dtaus.Kontonummer_Diskettenabsender = konto->CUSTACCNO.toLongLong();
        dtaus.Diskettenerstellungsdatum = QDate::currentDate();
        // art 2 is what dtausAusfuehren passes for ab_; one key holds for the whole file, so the
        // two kinds of debit cannot share one.
        const QString schluessel = art == 2 ? L("04000") : L("05000");
        for (const TLastschrift& l : liste) {
            const QString betrag = rtl::Money::fromAmount(l.AMOUNT).toGerman(2, false);
            dtaus.ZahlungsverkehrsDaten.Hinzufuegen({}, {}, l.BANKCODE, l.ACCNO, {}, schluessel, {}, {}, betrag, {},
                l.ACCNAME, {}, l.DESCRIPTION1, {}, l.DESCRIPTION2, {});
        }
        // The rollback comes before the message, so the shared transaction does not stay open
        // while the box waits for the user. No row has been booked yet at this point.
        if (dtaus.Daten_Verarbeiten(bankingEinstellungen().DTAUSDruck <= 0) != 1) {
            t.rollback();
            if (!dtaus.Fehlermeldung.isEmpty())
                fehler(dtaus.Fehlermeldung + L("\n\nEs wurden keine Daten exportiert."));
            return -1;
        }
        // the bookings; the file reaches its name only once they are committed
        const int job = GeneratorWert("MOV_BANKREC_JOBID", t);
        const bool drucken = druckenFragen();
        // The loop copies each row because abschliessen sets STATE on the one it gets; the list
        // itself stays unchanged.
        for (TLastschrift l : liste)
            abschliessen(l, job, konto->ID, drucken);
        // One commit after the last row, unlike the printed list, which commits row by row: an
        // exception before this line rolls back the bookings of the whole file.
        t.commit();
        // The older file must be out of the way before the new one takes its name. If it cannot be
        // moved, the || skips DateiUebernehmen, so the old file is not replaced and the new one
        // stays under its temporary name.
        const std::optional<QString> aufbewahrt = aelterDateiAufbewahren(pfad);
        if (!aufbewahrt || !dtaus.DateiUebernehmen()) {
            const QString temp = dtaus.DTAUSTemporaer();
            dtaus.Zurueckhalten = false; // the held file stays for the user
            umzugFehler(temp);
        } else if (!aufbewahrt->isEmpty())
            ui::showMessage({ ui::Icon::Information, L("DTAUS-Export..."),
                L("Die vorherige Datei ") + QDir::toNativeSeparators(pfad)
                    + L(" wurde nicht überschrieben, falls sie der Bank noch nicht übergeben wurde. Sie liegt nun "
                        "unter ")
                    + QDir::toNativeSeparators(*aufbewahrt) + L("."),
                ui::buttons(ui::Ok) });
        // Also 1 when the file could not be moved: the bookings are committed, and a negative
        // result would leave the action enabled and allow the same debits to be booked again.
        return 1;
    } catch (const std::exception&) {
        // The exception may come after the commit, when there is no transaction left to roll back.
        if (t.inTransaction())
            t.rollback();
        return -1;
    }
}

void TFormLastschriftVerarbeitung::bankingAusfuehren()
{
    TBankingEinstellungen& b = bankingEinstellungen();
    if (!b.WinData()) {
        fehler(L("Fehler: ") + b.BankingSoftwareName + L(" konnte nicht initialisiert werden."));
        return;
    }
    const int mandant = AktuelleDatenbankNummer;
    // The two batches go to files of their own, with the number of the current database as part of
    // the call; the second is tried if the first did not fail.
    int r = BankingExportFileErzeugen(ls_, ZahlungsdateiPfad(b.DateiLastschriften, mandant));
    if (r >= 0)
        r = BankingExportFileErzeugen(ab_, ZahlungsdateiPfad(b.DateiAbbuchungen, mandant));
    if (r < 0)
        return;
    if (CheckBoxStarten->isChecked()) {
        const auto& starten = LastschriftDienste().AnwendungStartenUndWarten;
        // A program that cannot be started is reported and nothing more: the files are written and
        // the bookings committed, so the buttons below must be locked all the same.
        try {
            starten ? starten(b.Software_EXE) : void(StarteAnwendungUndWarte(b.Software_EXE));
        } catch (const std::exception& e) {
            fehler(QString::fromUtf8(e.what()));
        }
    } else
        ui::showMessage({ ui::Icon::Information, L("Export..."),
            L("Die Daten wurden exportiert. Zur weiteren Verarbeitung starten Sie ") + b.BankingSoftwareName,
            ui::buttons(ui::Ok) });
    for (QAction* a : { ActionBanking, ActionAbbrechen })
        a->setEnabled(false);
    ButtonAusfuehren->setEnabled(false);
    CheckBoxStarten->setEnabled(false);
}

// Appends the rows to the payment file by writing a full new copy beside it, books and commits
// them, then swaps the copy in. Gives 1 after the commit even if the swap fails, 0 for an empty
// list and -1 when nothing was booked because the account is missing or the old file cannot be
// read.
int TFormLastschriftVerarbeitung::BankingExportFileErzeugen(const QList<TLastschrift>& liste, const QString& pfad)
{
    if (liste.isEmpty())
        return 0;
    const TEigenesKonto* konto = Konto();
    if (!konto)
        return -1;
    fb::Transaction& t = vorgang();
    Zurueckgehalten datei { pfad, pfad + L(".tmp") };
    try {
        // the older lines stay: the file collects debits until the banking program takes it
        QDir().mkpath(QFileInfo(pfad).absolutePath());
        QStringList zeilen;
        QFile alt(pfad);
        if (alt.exists()) {
            // An old file that cannot be read ends the run here. Going on would replace it with
            // one that lacks the debits still waiting in it.
            if (!alt.open(QIODevice::ReadOnly))
                return -1;
            // The file ends with a line break, so splitting leaves an empty last part. Skipping it
            // keeps "A\r\nB\r\n" at two lines; otherwise each export would add a blank line before
            // its new rows. The heading is added for a new file alone, as an old one brings its
            // own.
            zeilen = QString::fromLatin1(alt.readAll()).split(L("\r\n"), Qt::SkipEmptyParts);
            alt.close();
        } else
            zeilen << kZahlungsdateiKopf;
        for (const TLastschrift& l : liste)
            zeilen << ZahlungsdateiZeile(*konto, l, Waehrung);
        const QByteArray text = (zeilen.join(L("\r\n")) + L("\r\n")).toLatin1();
        {
            // A failed open or a short write throws before the first booking. The block closes the
            // file before it is moved, since Windows refuses to rename a file that is still open.
            QFile neu(datei.temp);
            if (!neu.open(QIODevice::WriteOnly | QIODevice::Truncate) || neu.write(text) != text.size())
                throw std::runtime_error("Die Zahlungsdatei kann nicht geschrieben werden.");
        }
        const int job = GeneratorWert("MOV_BANKREC_JOBID", t);
        const bool drucken = druckenFragen();
        for (TLastschrift l : liste)
            abschliessen(l, job, konto->ID, drucken);
        t.commit();
        // After the commit the temporary file is the one place holding the new lines together with
        // the old, so it is kept and named to the user instead of being discarded. The log copy is
        // skipped in that case.
        if (!datei.uebernehmen()) {
            umzugFehler(datei.temp);
            return 1;
        }
        // the log copy of the whole file
        const QString logs = QDir(ProgrammPfad).filePath(L("Logs/Banking/Exports"));
        QDir().mkpath(logs);
        // The time in front keeps the copies apart and in order: an export on 17 December 2026 at
        // 14:30:05 starts with 20261217_143005_.
        QFile kopie(QDir(logs).filePath(
            QDateTime::currentDateTime().toString(L("yyyyMMdd_HHmmss")) + u'_' + QFileInfo(pfad).fileName()));
        // A copy that cannot be written is passed over in silence, since the payment file is
        // already in place and booked.
        if (kopie.open(QIODevice::WriteOnly | QIODevice::Truncate))
            kopie.write(text);
        return 1;
    } catch (const std::exception&) {
        if (t.inTransaction())
            t.rollback();
        // Removes the temporary copy; the payment file with its older lines was not touched, so
        // the next export finds it as before.
        datei.verwerfen();
        return -1;
    }
}

void TFormLastschriftVerarbeitung::paydrelAusfuehren()
{
    int r = BankingPaydrelSenden(ls_, 1);
    if (r >= 0)
        r = BankingPaydrelSenden(ab_, 2);
    if (r >= 0) {
        for (QAction* a : { ActionPaydrel, ActionAbbrechen })
            a->setEnabled(false);
        ButtonAusfuehren->setEnabled(false);
    }
}

// Sends the rows as up to two batches, debits and transfers, and books the rows of those that were
// accepted. Unlike the DTAUS run it does not drop rows of 0 or less.
int TFormLastschriftVerarbeitung::BankingPaydrelSenden(const QList<TLastschrift>& liste, int art)
{
    fb::Transaction& t = vorgang();
    const TEigenesKonto* k = Konto();
    // Nothing can be sent, so pending work in the shared transaction is rolled back. An empty list
    // counts as 0, which lets paydrelAusfuehren go on to the other batch; a missing account is an
    // error.
    if (liste.isEmpty() || !k) {
        if (t.inTransaction())
            t.rollback();
        return liste.isEmpty() ? 0 : -1;
    }
    TBankverbindung konto;
    konto.ID = k->ID;
    konto.Bezeichnung = k->LABEL;
    konto.Inhaber = k->CUSTNAME;
    konto.Kontonummer = k->CUSTACCNO;
    konto.BLZ = k->BANKCODE;
    konto.Bankname = k->BANKNAME;
    TOnlineParams parameter;
    for (int i = 0; i < kOnlineParamAnzahl; ++i) {
        parameter[size_t(i)].ParamName = k->ONLINEPARAM_NAME[i];
        parameter[size_t(i)].DefaultValue = k->ONLINEPARAM_VALUE[i];
    }
    // debits of the amount; a credit is paid out as a transfer
    TZahlungen einzuege, ueberweisungen;
    einzuege.Art = art == 2 ? 3 : 2;
    ueberweisungen.Art = 1;
    // These follow the two payment batches row by row. The batches hold just what is sent, while
    // booking needs the whole debit with its invoice and customer.
    QList<TLastschrift> positiv, negativ;
    for (const TLastschrift& l : liste) {
        TZahlung z;
        z.Name = l.ACCNAME;
        z.BLZ = l.BANKCODE;
        z.KontoNummer = l.ACCNO;
        z.Zweck[0] = l.DESCRIPTION1.left(kZeilenLaenge);
        z.Zweck[1] = l.DESCRIPTION2.left(kZeilenLaenge);
        // The sign picks the batch and the amount sent is never negative: -25.00 becomes a
        // transfer of 25.00, while 25.00 becomes a debit of 25.00.
        z.Betrag = l.AMOUNT > 0 ? l.AMOUNT : -l.AMOUNT;
        (l.AMOUNT > 0 ? einzuege : ueberweisungen).Zahlungen.append(z);
        (l.AMOUNT > 0 ? positiv : negativ).append(l);
    }
    const auto& senden = LastschriftDienste().ZahlungenSenden;
    try {
        // each batch on its own: exactly the rows of an accepted batch are finished
        int jobLS = 0, jobUE = 0;
        // The job number doubles as the sign that the batch was accepted: it is drawn after senden
        // returns 1 and stays 0 when the batch is empty, refused, or no sending hook is set.
        if (!einzuege.Zahlungen.isEmpty() && senden && senden(konto, parameter, k->CONNECTKIND, einzuege) == 1)
            jobLS = GeneratorWert("MOV_BANKREC_JOBID", t);
        if (!ueberweisungen.Zahlungen.isEmpty() && senden
            && senden(konto, parameter, k->CONNECTKIND, ueberweisungen) == 1)
            jobUE = GeneratorWert("MOV_BANKREC_JOBID", t);
        if (jobLS == 0 && jobUE == 0) {
            if (t.inTransaction())
                t.rollback();
            return -1;
        }
        // Asked after the sending, so the question does not appear when no batch was accepted.
        const bool drucken = druckenFragen();
        if (jobLS)
            for (TLastschrift l : positiv)
                abschliessen(l, jobLS, kHerkunftBankingEngine, drucken, kRecordLastschrift);
        if (jobUE)
            for (TLastschrift l : negativ)
                abschliessen(l, jobUE, kHerkunftBankingEngine, drucken, kRecordUeberweisung);
        t.commit();
        // A batch counts as done when it was empty or got a job number. If one of two was refused,
        // the accepted one is committed all the same and the result is -1.
        const bool alle = (einzuege.Zahlungen.isEmpty() || jobLS) && (ueberweisungen.Zahlungen.isEmpty() || jobUE);
        return alle ? 1 : -1;
    } catch (const std::exception&) {
        if (t.inTransaction())
            t.rollback();
        return -1;
    }
}

void TFormLastschriftVerarbeitung::reject()
{
    // something was carried out: closing means OK
    if (erledigt()) {
        setModalResult(ui::Ok);
        return;
    }
    // Yes closes with OK and No with Abort, while Cancel sets no result and leaves the dialog
    // open. Neither answer books anything; bookings come from the run actions.
    const ui::Button b = ui::showMessage({ ui::Icon::Question, L("Daten wurden geändert..."),
        L("Sie haben Änderungen an den aktuellen Daten vorgenommen.\n\nMöchten Sie diese Änderungen speichern?"),
        ui::buttons(ui::Yes, ui::No, ui::Cancel) });
    if (b != ui::Cancel)
        setModalResult(b == ui::Yes ? ui::Ok : ui::Abort);
}

// Gives 1 when the dialog ended with OK, which includes closing it after a run, and 0 otherwise.
// So 1 does not prove that every debit was carried out: the OK button works without a run too.
int LastschriftenVerarbeiten(const QList<TLastschrift>& faellige)
{
    // Declared outside the block so that the wait cursor covers building the dialog and reading
    // the accounts, and is gone before the dialog waits for the user.
    std::unique_ptr<TFormLastschriftVerarbeitung> f;
    {
        const ui::WaitCursor sanduhr;
        f = std::make_unique<TFormLastschriftVerarbeitung>(faellige);
    }
    const int r = ui::execModal(*f);
    return r == ui::Ok ? 1 : 0;
}
