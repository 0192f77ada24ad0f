/*
 * Builds and runs the modal dialog in which the user picks the default own account and how bank
 * transactions are put out. The default account and the own accounts' rows live in the dialog's
 * own transaction, while the other choices go into the program-wide settings object and are
 * written only in speichern(). Oeffnen() has to run before the dialog is shown, because the
 * handlers and the closing check use the option query it opens. Closing passes through
 * FormCloseQuery(), which hands saving or undoing to BearbeitungBeenden(). The flag fuellen_
 * separates list changes made by the code from choices made by the user.
 */
#include "velmaro/banking/accounts/uFormEinstellungenBanking.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/banking/accounts/uBankingDialoge.h"
#include "velmaro/banking/accounts/uFormBankverbindungen.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/data/uWindowsSystem.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// ID of the option row read by Oeffnen(). The SQL in the constructor spells out the same 50, so
// both have to change together.
constexpr int kOptionStandardKonto = 50;
// Stored as the default when the editor was left without a selected account. The list's query
// leaves out ID 0 only, so a row with ID -100 can be in the combo box and be found by this text.
const QString kKeinKonto = QStringLiteral("-100");

// Hands out the shared object itself, not a copy: an assignment through it is seen by the other
// users of Global->BankingEinstellungen at once, even before Speichern() is called.
TBankingEinstellungen& einstellungen()
{
    return *Global->BankingEinstellungen;
}

// Without word wrap a long text would count as one line in the size hint and widen the fixed-size
// dialog.
QLabel* erklaerung(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

TFormEinstellungenBanking::TFormEinstellungenBanking(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormEinstellungenBanking"));
    setWindowTitle(QStringLiteral("Einstellungen: Banking"));
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    // Both queries run in this transaction and the own accounts' editor is handed it as well, so
    // one rollback undoes the default account and the account edits together.
    IB_TransactionBANKING = std::make_unique<fb::Transaction>(c);
    // Concurrency is Firebird's snapshot isolation: what others commit after the start stays
    // invisible here. An option row created later would be missing, hence the preparation in
    // Oeffnen().
    IB_TransactionBANKING->setIsolation(fb::Isolation::Concurrency);
    // A row locked by another station raises an error at once instead of blocking the dialog.
    IB_TransactionBANKING->setLockWait(false);
    IB_TransactionBANKING->setAutoCommit(false);
    IBOQuerySYS_OPTIONSStdKonto = std::make_unique<fb::Query>(c, IB_TransactionBANKING.get());
    IBOQuerySYS_OPTIONSStdKonto->setSql(QStringLiteral("select * from SYS_OPTIONS where ID=50"));
    // The option row is changed through edit() and post(), so this query asks for a live result;
    // the account query below is only read.
    IBOQuerySYS_OPTIONSStdKonto->setRequestLive(true);
    IBOQueryBANKACCOUNTS = std::make_unique<fb::Query>(c, IB_TransactionBANKING.get());
    IBOQueryBANKACCOUNTS->setSql(
        QStringLiteral("SELECT * FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (KIND=2) AND (ID<>0) ORDER BY LABEL"));

    QWidget* client = clientArea();
    auto* spalte = new QVBoxLayout(client);
    auto* oben = new QGridLayout;
    oben->addWidget(new QLabel(QStringLiteral("Standard-Bankverbindung:"), client), 0, 0);
    ComboBoxStandardKonto = ui::make<QComboBox>(client, QStringLiteral("ComboBoxStandardKonto"));
    oben->addWidget(ComboBoxStandardKonto, 0, 1);
    ButtonBankverbindungen = ui::make<QPushButton>(
        client, QStringLiteral("ButtonBankverbindungen"), QStringLiteral("&Bankverbindungen..."));
    oben->addWidget(ButtonBankverbindungen, 0, 2);
    oben->setColumnStretch(1, 1);
    spalte->addLayout(oben);

    auto* ausgabe = ui::make<QGroupBox>(
        client, QStringLiteral("GroupBoxAusgabe"), QStringLiteral("Ausgabe der Bank-Transaktionen"));
    auto* ausgabeSpalte = new QVBoxLayout(ausgabe);
    PageControlAusgabe = ui::make<ui::PageControl>(ausgabe, QStringLiteral("PageControlAusgabe"));
    ausgabeSpalte->addWidget(PageControlAusgabe);

    auto* seiteSoftware = ui::make<QWidget>(PageControlAusgabe, QStringLiteral("TabSheetBankingSoftware"));
    auto* s1 = new QGridLayout(seiteSoftware);
    s1->addWidget(new QLabel(QStringLiteral("Banking-Software:"), seiteSoftware), 0, 0);
    ComboBoxBankingSoftware = ui::make<QComboBox>(seiteSoftware, QStringLiteral("ComboBoxBankingSoftware"));
    // The position of an entry is the value kept in BankingSoftware: 0 none, 1 StarMoney, 2
    // windata. Reordering the entries would change the meaning of settings already saved.
    ComboBoxBankingSoftware->addItems({ QStringLiteral("(keine)"), QStringLiteral("StarMoney Professional"),
        QStringLiteral("windata professional") });
    s1->addWidget(ComboBoxBankingSoftware, 0, 1);
    s1->addWidget(erklaerung(seiteSoftware,
                      QStringLiteral("Legen Sie hier die Homebanking-Software fest, die die Transaktionen verarbeiten "
                                     "soll. Achten Sie darauf, dass der Pfad der Übergabedatei in beiden Anwendung "
                                     "einheitlich konfiguriert ist.")),
        1, 0, 1, 2);
    auto* labelVerzeichnis = new QLabel(QStringLiteral("Anwendungsverzeichnis:"), seiteSoftware);
    EditAnwendungsverzeichnis = ui::make<QLineEdit>(seiteSoftware, QStringLiteral("EditAnwendungsverzeichnis"));
    EditAnwendungsverzeichnis->setEnabled(false);
    labelVerzeichnis->hide();
    EditAnwendungsverzeichnis->hide();
    s1->addWidget(labelVerzeichnis, 2, 0);
    s1->addWidget(EditAnwendungsverzeichnis, 2, 1);
    s1->setRowStretch(3, 1);
    s1->setColumnStretch(1, 1);
    PageControlAusgabe->addPage(seiteSoftware, QStringLiteral("Banking-Software"));

    auto* seiteDta = ui::make<QWidget>(PageControlAusgabe, QStringLiteral("TabSheetDTA"));
    auto* s2 = new QGridLayout(seiteDta);
    s2->addWidget(new QLabel(QStringLiteral("Exportpfad der DTAUS-Dateien:"), seiteDta), 0, 0);
    EditDTAUSPfad = ui::make<QLineEdit>(seiteDta, QStringLiteral("EditDTAUSPfad"));
    s2->addWidget(EditDTAUSPfad, 0, 1);
    s2->addWidget(erklaerung(seiteDta,
                      QStringLiteral("Bestimmen Sie hier den Pfad für die DTAUS-Dateien. Legen Sie zusätzlich fest, ob "
                                     "ein Begleitschein gedruckt werden soll.")),
        1, 0, 1, 2);
    auto* begleitschein
        = ui::make<QGroupBox>(seiteDta, QStringLiteral("RadioGroupBegleitschein"), QStringLiteral("Begleitschein..."));
    auto* b = new QVBoxLayout(begleitschein);
    RadioButtonBegleitscheinVorschau = ui::make<QRadioButton>(begleitschein,
        QStringLiteral("RadioButtonBegleitscheinVorschau"), QStringLiteral("in der Seitenvorschau anzeigen"));
    RadioButtonBegleitscheinDrucker = ui::make<QRadioButton>(begleitschein,
        QStringLiteral("RadioButtonBegleitscheinDrucker"), QStringLiteral("direkt auf Standarddrucker ausgeben"));
    b->addWidget(RadioButtonBegleitscheinVorschau);
    b->addWidget(RadioButtonBegleitscheinDrucker);
    s2->addWidget(begleitschein, 2, 0, 1, 2);
    s2->setColumnStretch(1, 1);
    PageControlAusgabe->addPage(seiteDta, QStringLiteral("Datenträgeraustausch (DTA)"));

    // the page of manually processed accounts is kept but never shown
    auto* seiteManuell = ui::make<QWidget>(PageControlAusgabe, QStringLiteral("TabSheetManuell"));
    auto* s3 = new QVBoxLayout(seiteManuell);
    auto* manuell = new QButtonGroup(seiteManuell);
    RadioButtonManuellAnzeigen = ui::make<QRadioButton>(seiteManuell, QStringLiteral("RadioButtonManuellAnzeigen"),
        QStringLiteral("Datensätze in Seitenansicht anzeigen"));
    RadioButtonManuellKeineAktion = ui::make<QRadioButton>(
        seiteManuell, QStringLiteral("RadioButtonManuellKeineAktion"), QStringLiteral("keine Aktion"));
    manuell->addButton(RadioButtonManuellAnzeigen);
    manuell->addButton(RadioButtonManuellKeineAktion);
    s3->addWidget(RadioButtonManuellAnzeigen);
    s3->addWidget(RadioButtonManuellKeineAktion);
    // addPage() returns the index that setTabVisible() needs. The hidden page's buttons still
    // carry AktionManuell from Oeffnen() to speichern(), so they have to exist.
    PageControlAusgabe->setTabVisible(PageControlAusgabe->addPage(seiteManuell, QStringLiteral("Manuell")), false);
    PageControlAusgabe->setActivePageIndex(0);
    spalte->addWidget(ausgabe, 1);
    client->setMinimumSize(520, 300);

    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("&OK"), QKeySequence(Qt::Key_F11), [this] { ActionOKExecute(); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("&Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { ActionAbbrechenExecute(); });
    banking::FussGestalten(*this);
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
    // Taken once the pages and footer buttons exist, so that the hint covers them; a smaller hint
    // is raised to 560 by 380.
    setFixedSize(sizeHint().expandedTo(QSize(560, 380)));

    connect(ButtonBankverbindungen, &QPushButton::clicked, this, [this] { ButtonBankverbindungenClick(); });
    // Connected after the entries were added: the first item in an empty combo box becomes current
    // and emits currentIndexChanged, which would call the handler during construction.
    connect(ComboBoxBankingSoftware, &QComboBox::currentIndexChanged, this,
        [this](int i) { ComboBoxBankingSoftwareChange(i); });
    connect(ComboBoxStandardKonto, &QComboBox::currentIndexChanged, this,
        [this](int i) { ComboBoxStandardKontoChange(i); });
}

TFormEinstellungenBanking::~TFormEinstellungenBanking() = default;

// Counts the entries with a positive ID by reading the combo box, so the list has to be filled
// first. Example: entries with the IDs -100, 3 and 7 give 2.
int TFormEinstellungenBanking::eigeneKonten() const
{
    int n = 0;
    for (int i = 0; i < ComboBoxStandardKonto->count(); ++i)
        if (ComboBoxStandardKonto->itemData(i).toString().toInt() > 0)
            ++n;
    return n;
}

// Rebuilds the list and selects the stored default again. clear(), addItem() and setCurrentIndex()
// can each emit an index change; without fuellen_ the first account added would be written into
// the option row as the new default.
void TFormEinstellungenBanking::kontenFuellen()
{
    fuellen_ = true;
    ComboBoxStandardKonto->clear();
    fb::Query& q = *IBOQueryBANKACCOUNTS;
    // After the editor has run the query is already open, and the refresh brings in the rows
    // changed in the same transaction.
    if (q.active())
        q.refresh();
    else
        q.open();
    // A recNo() below 0 is treated as "no row", as in standardKontoSetzen(), so an empty table
    // adds nothing.
    for (q.first(); q.recNo() >= 0 && !q.eof(); q.next())
        ComboBoxStandardKonto->addItem(
            q.fieldByName(QStringLiteral("LABEL")).asString(), q.fieldByName(QStringLiteral("ID")).asString());
    const QString gespeichert = IBOQuerySYS_OPTIONSStdKonto->fieldByName(QStringLiteral("OPTIONVALUE")).asString();
    // IDs are held as text on both sides of the comparison. findData() gives -1 for an ID that is
    // not listed, and index -1 leaves the box without a selection.
    ComboBoxStandardKonto->setCurrentIndex(ComboBoxStandardKonto->findData(gespeichert));
    fuellen_ = false;
}

// Loads the database values and the workstation settings into the controls. Database errors are
// not caught here; BankingEinstellungenZeigen() reports them and gives up the dialog.
void TFormEinstellungenBanking::Oeffnen()
{
    // a missing option row is created with its default before the dialog's transaction
    DataModuleMain->HoleOptionsWert(kOptionStandardKonto);
    // Has to be open before kontenFuellen(), which reads OPTIONVALUE from it.
    IBOQuerySYS_OPTIONSStdKonto->open();
    kontenFuellen();
    ComboBoxStandardKonto->setEnabled(eigeneKonten() >= 1);
    TBankingEinstellungen& e = einstellungen();
    RadioButtonManuellAnzeigen->setChecked(e.AktionManuell == 1);
    RadioButtonManuellKeineAktion->setChecked(e.AktionManuell != 1);
    // Showing the stored program is not a choice by the user, so the change handler is kept out.
    // clamp() maps a value outside the list to the nearest entry, for instance -1 to 0 and 5 to 2.
    ComboBoxBankingSoftware->blockSignals(true);
    ComboBoxBankingSoftware->setCurrentIndex(std::clamp(int(e.BankingSoftware), 0, 2));
    ComboBoxBankingSoftware->blockSignals(false);
    EditAnwendungsverzeichnis->setText(e.BankingSoftwarePfad);
    EditDTAUSPfad->setText(e.DTAUSExportPfad);
    RadioButtonBegleitscheinVorschau->setChecked(e.DTAUSDruck != 1);
    RadioButtonBegleitscheinDrucker->setChecked(e.DTAUSDruck == 1);
}

// Puts the ID into the option row but does not post it. The row then stays in the edit state,
// which FormCloseQuery() and speichern() take as an unsaved change. Without a row nothing happens.
void TFormEinstellungenBanking::standardKontoSetzen(const QString& id)
{
    fb::Query& o = *IBOQuerySYS_OPTIONSStdKonto;
    if (o.recNo() < 0)
        return;
    // A second choice finds the row already in the edit state and only overwrites the value.
    if (o.state() == fb::DataSetState::Browse)
        o.edit();
    o.fieldByName(QStringLiteral("OPTIONVALUE")).setString(id);
}

void TFormEinstellungenBanking::ComboBoxStandardKontoChange(int index)
{
    // Index -1 means that nothing is selected; letting it through would replace the stored ID with
    // an empty text.
    if (fuellen_ || index < 0)
        return;
    standardKontoSetzen(ComboBoxStandardKonto->itemData(index).toString());
}

// Edits the own accounts inside this dialog's transaction, so "Abbrechen" here still undoes rows
// the editor has saved. After its OK the list is reloaded and the account selected there becomes
// the default; otherwise list and default stay as they were.
void TFormEinstellungenBanking::ButtonBankverbindungenClick()
{
    const QString firma = Global->FirmenDaten ? Global->FirmenDaten->Name : QString();
    // Domestic means that the country is exactly "D"; without a Kunde object the answer is false.
    const bool inland = Global->Kunde && Global->Kunde->Country == QLatin1String("D");
    int konto = 0;
    // Mode 2 stands for the firm's own accounts. The banking flag follows the program chosen in
    // the combo box at this moment, saved or not.
    if (uFormBankverbindungen::BankverbindungenBearbeiten(
            -100, firma, 2, IB_TransactionBANKING.get(), konto, ComboBoxBankingSoftware->currentIndex() != 0, inland)
        <= 0)
        return;
    // The editor's rows wait uncommitted in the transaction, and the option query's state does not
    // show that. Without this flag the window's close button would discard them without asking.
    geaendert_ = true;
    kontenFuellen();
    // konto is 0 when no row was selected on closing. Example: 7 gives "7", 0 gives "-100".
    const QString id = konto < 1 ? kKeinKonto : QString::number(konto);
    // The handler is kept out because the option is set explicitly below, which also works when
    // the ID is not in the list and the index becomes -1.
    fuellen_ = true;
    ComboBoxStandardKonto->setCurrentIndex(ComboBoxStandardKonto->findData(id));
    fuellen_ = false;
    standardKontoSetzen(id);
    ComboBoxStandardKonto->setEnabled(eigeneKonten() > 1);
    try {
        // Posting ends the edit state but commits nothing; from here on geaendert_ alone marks the
        // new default as unsaved.
        IBOQuerySYS_OPTIONSStdKonto->post();
    } catch (const std::exception& e) {
        banking::FehlerZeigen(QStringLiteral("Fehler..."), QString::fromUtf8(e.what()));
    }
}

// Tests for an installed program only while the saved setting is "(keine)". With a program already
// saved, a switch to the other one passes here and is checked in speichern().
void TFormEinstellungenBanking::ComboBoxBankingSoftwareChange(int index)
{
    if ((index == 1 || index == 2) && einstellungen().BankingSoftware == 0 && !TBankingEinstellungen::CheckWinData()) {
        const QString partner = Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameKurz : QString();
        ui::showMessage({ ui::Icon::Warning, QStringLiteral("Fehler..."),
            QStringLiteral("Win-Data und/oder Win-Data OPOS bzw. StarMoney konnten in der benötigten Version nicht auf "
                           "diesem System gefunden werden.\n\r\n\rNähere Informationen erhalten Sie bei Ihrem ")
                + partner + QStringLiteral("-Partner."),
            ui::buttons(ui::Ok) });
        // Calls this handler again with index 0, which fails the condition above, so it ends
        // there.
        ComboBoxBankingSoftware->setCurrentIndex(0);
    }
}

// Commits the dialog's transaction first and touches the settings object only afterwards, so a
// failed commit returns false with the workstation settings unchanged.
bool TFormEinstellungenBanking::speichern()
{
    // the default account and the own-account edits
    try {
        // The row may already be back in the browse state after ButtonBankverbindungenClick()
        // posted it; then only the commit is outstanding.
        if (IBOQuerySYS_OPTIONSStdKonto->state() != fb::DataSetState::Browse)
            IBOQuerySYS_OPTIONSStdKonto->post();
        // Has to come before the update of OPERATIONKIND below: that runs in the main transaction
        // and would collide with account rows still uncommitted here.
        IB_TransactionBANKING->commit();
    } catch (const std::exception& e) {
        banking::FehlerZeigen(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(e.what()));
        return false;
    }
    TBankingEinstellungen& e = einstellungen();
    e.AktionManuell = RadioButtonManuellAnzeigen->isChecked() ? 1 : 0;
    int wahl = ComboBoxBankingSoftware->currentIndex();
    // An unchanged choice skips the installation checks, the questions and the move of accounts to
    // DTAUS.
    if (wahl != e.BankingSoftware) {
        const QString starMoney = QStringLiteral("StarMoney Professional");
        // The name the installation check looks for; messages show "windata professional" instead.
        const QString winData = QStringLiteral("win-data");
        // Finds the replacement for a chosen program that is not installed: the other program's
        // index if it is there and the user accepts it, else 0. Example: StarMoney (1) chosen with
        // only windata present gives 2 on Yes and 0 on No.
        auto ersatz = [&](const QString& gewaehlt, const QString& gefunden, bool anderesDa, int andere) {
            if (!anderesDa) {
                ui::showMessage({ ui::Icon::Warning, QStringLiteral("keine Banking-Software gefunden..."),
                    QStringLiteral("Auf Ihrem Computer wurde keine Banking-Software gefunden!"), ui::buttons(ui::Ok) });
                return 0;
            }
            const QString frage = QStringLiteral("Sie haben \"") + gewaehlt
                + QStringLiteral("\" als Banking-Software ausgewählt,\n\rallerdings ist diese Software auf Ihrem "
                                 "Computer nicht installiert!\n\r\"")
                + gefunden
                + QStringLiteral("\" wurde auf Ihrem Computer gefunden.\n\r\n\rSoll diese Software als "
                                 "Banking-Software verwendet werden?");
            return ui::showMessage({ ui::Icon::Question, QStringLiteral("Banking-Software wählen..."), frage,
                       ui::buttons(ui::Yes, ui::No) })
                    == ui::Yes
                ? andere
                : 0;
        };
        if (wahl == 1 && !IstSoftwareInstalliert(starMoney))
            wahl = ersatz(starMoney, QStringLiteral("windata professional"), IstSoftwareInstalliert(winData), 2);
        else if (wahl == 2 && !IstSoftwareInstalliert(winData))
            wahl = ersatz(QStringLiteral("windata professional"), starMoney, IstSoftwareInstalliert(starMoney), 1);
        // Reached by choosing "(keine)" and also when the replacement above ended in 0.
        if (wahl == 0) {
            // own accounts of the outside program go to DTAUS files
            try {
                fb::Transaction& t = DataModuleMain->IB_TransactionMain();
                fb::Statement s(DataModuleMain->IB_ConnectionMain, &t);
                s.setSql(
                    QStringLiteral("select ID FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (KIND=2) and (OPERATIONKIND=2)"));
                s.execute();
                // The select comes first so that the update and its notice appear only if at least
                // one account is affected.
                if (s.hasRow()) {
                    fb::Statement u(DataModuleMain->IB_ConnectionMain, &t);
                    u.setSql(QStringLiteral(
                        "UPDATE BAS_CUSTOMERS_BANKACCOUNTS SET OPERATIONKIND=3 WHERE (KIND=2) and (OPERATIONKIND=2)"));
                    u.execute();
                    t.commit();
                    ui::showMessage({ ui::Icon::Warning, QStringLiteral("Achtung..."),
                        QStringLiteral("Eigene Konten, bei denen die Verarbeitung durch Bankings-Software definiert "
                                       "war,\n\rwurden auf die Verarbeitungsart \"Datenträgeraustausch (DTA)\" "
                                       "eingestellt."),
                        ui::buttons(ui::Ok) });
                } else if (t.started()) {
                    // The select alone may have started the transaction; this ends it although
                    // nothing was changed.
                    t.commit();
                }
            } catch (const std::exception& ex) {
                banking::FehlerZeigen(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(ex.what()));
            }
        }
        // True for StarMoney as well as for windata.
        e.SetWinData(wahl == 1 || wahl == 2);
    }
    // Takes wahl and not the combo box index, because the replacement may have changed it: with
    // StarMoney shown, 2 can be stored here.
    e.BankingSoftware = static_cast<signed char>(wahl);
    e.DTAUSExportPfad = EditDTAUSPfad->text();
    e.DTAUSDruck = RadioButtonBegleitscheinDrucker->isChecked() ? 1 : 0;
    e.Speichern();
    e.Laden();
    return true;
}

// Saves nothing itself. The saving happens in FormCloseQuery(), so OK and a Yes in the closing
// question share one path.
void TFormEinstellungenBanking::ActionOKExecute()
{
    setModalResult(mrOk);
}

void TFormEinstellungenBanking::ActionAbbrechenExecute()
{
    // Set before the modal result, because FormCloseQuery() tells "Abbrechen" from the window's
    // close button by this flag.
    abbrechen_ = true;
    setModalResult(mrAbort);
}

// Decides whether the dialog may close. Once it has agreed, beendet_ makes further calls return at
// once, so nothing is saved or rolled back twice; after a refusal the flag stays false and the
// next attempt runs through all of it again.
void TFormEinstellungenBanking::FormCloseQuery(int result, bool& canClose)
{
    if (beendet_)
        return;
    // the window's close button with a changed default account or edited own accounts asks
    // (Yes does what OK does, No counts as "Abbrechen"); with nothing changed it discards
    const bool schliessfeld = result != mrOk && !abbrechen_;
    // Two signs are needed: the row state shows a default not yet posted, geaendert_ the editor's
    // rows and a default posted after them. Changes to the workstation settings alone do not
    // count.
    const bool offen = IBOQuerySYS_OPTIONSStdKonto->state() != fb::DataSetState::Browse || geaendert_;
    bool gespeichert = false;
    const bool schliessen = BearbeitungBeenden(
        result == mrOk, abbrechen_, offen, false, [] { return int(ui::askToSaveChanges()); },
        [this] { return speichern(); },
        [this] {
            // The row edit is dropped before the transaction it belongs to is rolled back.
            IBOQuerySYS_OPTIONSStdKonto->cancel();
            if (IB_TransactionBANKING->started())
                IB_TransactionBANKING->rollback();
        },
        &gespeichert);
    if (!schliessen) {
        canClose = false;
        return;
    }
    // Leaving by the close button without saving changes counts as cancelled, which Abgebrochen()
    // passes on to BankingEinstellungenZeigen().
    if (schliessfeld && offen && !gespeichert)
        abbrechen_ = true;
    beendet_ = true;
}

namespace uFormEinstellungenBanking {

// Runs the dialog from loading to closing. A failed load is reported and also gives false, without
// the dialog having been shown.
bool BankingEinstellungenZeigen()
{
    TFormEinstellungenBanking form(ui::mainWindow());
    try {
        form.Oeffnen();
    } catch (const std::exception& e) {
        banking::FehlerZeigen(QStringLiteral("Fehler..."), QString::fromUtf8(e.what()));
        return false;
    }
    const int ergebnis = ui::execModal(form);
    // "Abbrechen" and No in the closing question leave everything as it was
    const bool abgebrochen = ergebnis == ui::DialogBase::mrAbort || form.Abgebrochen();
    form.IBOQuerySYS_OPTIONSStdKonto->close();
    form.IBOQueryBANKACCOUNTS->close();
    return !abgebrochen;
}

} // namespace uFormEinstellungenBanking
