/*
 * Lets the user maintain bank accounts, either those of one customer (mode 1) or the own ones
 * (mode 2). BankverbindungenBearbeiten constructs the form, opens the query, runs the form modally
 * and then commits or rolls back if the form owns the transaction. The edits are bound to the
 * current row through one data source. A save goes from zeileSpeichern through post() and the
 * beforePost hook to the checks, which refuse the row by throwing. Closing is decided in
 * FormCloseQuery, which saves the pending row and fixes the result that the caller reads.
 */
#include "velmaro/banking/accounts/uFormBankverbindungen.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/ActionButton.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/banking/accounts/uBankingDialoge.h"
#include "velmaro/banking/bankcodes/uFormBLZSuche.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/routines/uKontenplanDienste.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include <optional>

// The table of slots is a function-local static, created on the first call, so it can be used
// whatever the order in which other translation units are initialised. ButtonOnlineClick tests the
// slot it needs before calling it, because it may be empty.
TBankverbindungenDienste& BankverbindungenDienste()
{
    static TBankverbindungenDienste dienste;
    return dienste;
}
VELMARO_DIENSTE_VERZEICHNEN(BankverbindungenDienste)

namespace {

const QString kFehlt = QStringLiteral("Fehlende Eingaben...");

// Drops the blanks used to group digits: "100 200 30" becomes "10020030". Only the plain space is
// removed, which is also the only non-digit that nurZiffern lets through.
QString ohneLeerzeichen(const QString& s)
{
    QString t = s;
    t.remove(QLatin1Char(' '));
    return t;
}

// The name becomes the object name, the column the bound field. The parent owns the edit, so
// callers keep a plain pointer.
QLineEdit* feld(QWidget* parent, const char* name, ui::DataSource* ds, const char* spalte)
{
    auto* e = ui::make<QLineEdit>(parent, QString::fromLatin1(name));
    ui::bind(e, ds, QString::fromLatin1(spalte));
    return e;
}

// Blanks are allowed because account numbers and bank codes are often typed in groups. The row
// therefore may hold them, and code that counts or converts the digits has to call ohneLeerzeichen
// first. An empty text passes too; pruefung deals with that.
QValidator* nurZiffern(QObject* parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), parent);
}

using B = TFormBankverbindungen;

// The rows of the account's details: the caption, the edit with its column and length,
// digits only or any text, and a button beside it.
struct Detailzeile
{
    const char* beschriftung;
    // Pointer to the form's member that receives the new edit, so that one loop can fill
    // differently named members.
    QLineEdit* B::*feld;
    const char* name;
    const char* spalte;
    // The limit counts characters, blanks included: a bank code of 8 digits fits into its 12 with
    // up to 4 blanks.
    int laenge;
    bool ziffern = false;
    // Null means no button; the edit then also takes the button's column.
    QPushButton* B::*knopf = nullptr;
    const char* knopfName = nullptr;
    const char* knopfText = nullptr;
};
// The order here is the order of the rows on screen. Lengths that are repeated elsewhere have to
// stay in step: ActionNeuExecute cuts the holder to 27 characters and bankGefunden the bank name
// to 40.
constexpr Detailzeile kDetails[] = {
    { "Interne Bezeichnung:", &B::DBEditBezeichnung, "DBEditBezeichnung", "LABEL", 30 },
    { "Kontoinhaber:", &B::DBEditKontoinhaber, "DBEditKontoinhaber", "CUSTNAME", 27 },
    { "Kontonummer:", &B::DBEditKontonummer, "DBEditKontonummer", "CUSTACCNO", 20, true },
    { "Bankleitzahl:", &B::DBEditBLZ, "DBEditBLZ", "BANKCODE", 12, true, &B::ButtonBLZ, "ButtonBLZ", "BLZ..." },
    { "Bankname:", &B::DBEditBankname, "DBEditBankname", "BANKNAME", 40 },
};

// a check box storing 1 and 0
ui::BindOptions einsNull()
{
    ui::BindOptions eins;
    eins.checkedValue = 1;
    eins.uncheckedValue = 0;
    return eins;
}

// A refused save that was reported already (a question answered No, or a check that showed
// its message): the row stays in edit, nothing more is said
class ZeileAbgelehnt : public std::runtime_error
{
public:
    ZeileAbgelehnt()
        : std::runtime_error("Die Bankverbindung wurde nicht gespeichert.")
    {
    }
};

} // namespace

// Why a row may not be saved, as returned by pruefung and acted on by CheckRecord. A null pointer
// in place of this object means that the row passed.
struct TFormBankverbindungen::Ablehnung
{
    std::optional<ui::MessageRequest> meldung; // none: the user said No to a question
    // Receives the focus once the message, if there is one, has been closed.
    QWidget* feld = nullptr;
};

// Builds the whole form but does not open the query; Oeffnen has to follow before the form is
// shown. Passing a null transaction makes the form create its own, and this choice also decides
// whether cancelling is offered. The meaning of vorgabe_ depends on the mode: it is inland for a
// customer's accounts and banking for the own ones.
TFormBankverbindungen::TFormBankverbindungen(int kundenId, const QString& inhaber, unsigned char modus,
    fb::Transaction* transaktion, bool banking, bool inland, QWidget* parent)
    : ui::DialogBase(parent)
    , kundenId_(kundenId)
    , inhaber_(inhaber)
    , modus_(modus)
    , transaktion_(transaktion)
    , eigeneTransaktion_(transaktion == nullptr)
    , vorgabe_(modus == 1 ? inland : banking)
{
    setObjectName(QStringLiteral("FormBankverbindungen"));
    setWindowTitle(QStringLiteral("Bankverbindungen..."));
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    // The own transaction collects the changes until BankverbindungenBearbeiten commits it or
    // rolls it back, hence no auto-commit. Without lock wait, a row locked by someone else raises
    // an error at once, which the form can show, instead of blocking the window.
    if (eigeneTransaktion_) {
        IB_TransactionBankverbindungen = std::make_unique<fb::Transaction>(c);
        IB_TransactionBankverbindungen->setIsolation(fb::Isolation::Concurrency);
        IB_TransactionBankverbindungen->setLockWait(false);
        IB_TransactionBankverbindungen->setAutoCommit(false);
        transaktion_ = IB_TransactionBankverbindungen.get();
    }
    IBOQueryBANKACCOUNTS = std::make_unique<fb::Query>(c, transaktion_);
    // Mode 1 lists the accounts of a single customer. The other query has no parameter and picks
    // rows by KIND, the column that vorSpeichern fills from the mode.
    if (modus_ == 1) {
        IBOQueryBANKACCOUNTS->setSql(
            QStringLiteral("SELECT * FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE CUSTID=:CUSTID ORDER BY LABEL"));
        IBOQueryBANKACCOUNTS->paramByName(QStringLiteral("CUSTID")).setInteger(kundenId_);
    } else {
        IBOQueryBANKACCOUNTS->setSql(
            QStringLiteral("SELECT * FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (KIND=2 AND ID>0) ORDER BY LABEL"));
    }
    IBOQueryBANKACCOUNTS->setRequestLive(true);
    IBOQueryBANKACCOUNTS->setUpdateTable(QStringLiteral("BAS_CUSTOMERS_BANKACCOUNTS"));
    // Links ID to its generator; ActionNeuExecute therefore sets defaults for other columns but
    // leaves ID alone.
    IBOQueryBANKACCOUNTS->setGeneratorLinks({ QStringLiteral("ID=BAS_CUSTACC_PRIMARY") });
    // Hooking the checks into the query rather than into a button means that a post() started
    // elsewhere runs through them as well.
    IBOQueryBANKACCOUNTS->beforePost = [this](fb::Query& q) { vorSpeichern(q); };
    // Set only after a successful post, so a refused row does not count as a change.
    // ActionLoeschenExecute sets the flag itself, since a deletion does not pass through here.
    IBOQueryBANKACCOUNTS->afterPost = [this](fb::Query&) { geaendert_ = true; };
    DataSourceBANKACCOUNTS = new ui::DataSource(*IBOQueryBANKACCOUNTS, this);
    ui::DataSource* ds = DataSourceBANKACCOUNTS;

    QWidget* client = clientArea();
    auto* zeile = new QHBoxLayout(client);
    Grid = ui::make<ui::DataGrid>(client, QStringLiteral("Grid"));
    Grid->setFixedWidth(210);
    GridView = Grid->addView(QStringLiteral("GridDBTableViewBankverbindungen"));
    GridView->setDataSource(ds);
    ui::GridColumn bezeichnung;
    bezeichnung.field = QStringLiteral("LABEL");
    bezeichnung.caption = QStringLiteral("Bezeichnung");
    bezeichnung.width = 190;
    bezeichnung.readOnly = true;
    GridView->setColumns({ bezeichnung });
    // Lets eventFilter catch the Delete key in the list.
    GridView->installEventFilter(this);
    zeile->addWidget(Grid);

    PanelDetails = ui::make<QWidget>(client, QStringLiteral("PanelDetails"));
    auto* spalte = new QVBoxLayout(PanelDetails);
    spalte->setContentsMargins(0, 0, 0, 0);
    // These three calls create the widgets that the rest of the constructor uses, so they have to
    // come first. Both the customer panel and the own-account panel are built in either mode; the
    // unsuitable one is hidden further down.
    spalte->addLayout(detailsAnlegen(ds));
    spalte->addWidget(kundeAnlegen(ds));
    spalte->addWidget(eigenAnlegen(ds));
    spalte->addStretch(1);
    zeile->addWidget(PanelDetails, 1);
    client->setMinimumSize(600, 330);

    using F = TFormBankverbindungen;
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionNeu, "ActionNeu", "&Neu", Qt::Key_F2, [](F& f) { f.ActionNeuExecute(); } },
        { &F::ActionLoeschen, "ActionLoeschen", "&Löschen", Qt::Key_F3, [](F& f) { f.ActionLoeschenExecute(); } },
        { &F::ActionOK, "ActionOK", "&OK", Qt::Key_F11, [](F& f) { f.ActionOKExecute(); } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "&Abbrechen", Qt::Key_F12, [](F& f) { f.ActionAbbrechenExecute(); } },
    };
    // Fills the four action members from the table. The icons and footer buttons below use these
    // pointers, so this has to run before them.
    ui::addCommands(actions(), *this, kBefehle);
    ActionNeu->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ActionLoeschen->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ActionOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    banking::FussGestalten(*this);
    addFooterButton(ActionNeu, QStringLiteral("RzBitBtnNeu"));
    addFooterButton(ActionLoeschen, QStringLiteral("RzBitBtnLoeschen"));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    ui::ActionButton* abbrechen = addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));

    // bank data completion needs the directory; the box shows and sets the flag
    const bool verzeichnis = bankcodes::VerzeichnisVorhanden();
    // Completion starts switched on only when the directory exists and the account is domestic.
    // With a directory but inland false, the box is unchecked yet enabled, so the user can still
    // switch completion on; without a directory it stays off and disabled.
    ergaenzen_ = verzeichnis && inland;
    CheckBoxBankdatenErgaenzen->setChecked(ergaenzen_);
    CheckBoxBankdatenErgaenzen->setEnabled(verzeichnis);
    connect(CheckBoxBankdatenErgaenzen, &QCheckBox::toggled, this, [this](bool an) { ergaenzen_ = an; });

    // The three booking account widgets appear together or not at all, and a missing Global or
    // missing parameters count as no.
    const bool fibu = Global && Global->Anwendungsparameter && Global->Anwendungsparameter->Fibukonten();
    LabelFibuKonto->setVisible(fibu);
    DBEditFibuKonto->setVisible(fibu);
    ButtonFibuKonto->setVisible(fibu);
    if (!eigeneTransaktion_) {
        // the caller decides about its transaction: no cancelling here
        ActionAbbrechen->setEnabled(false);
        // Hiding the button alone would not be enough, because F12 belongs to the action.
        // ActionAbbrechenExecute checks the enabled state too.
        abbrechen->hide();
    }
    PanelKunde->setVisible(modus_ == 1);
    PanelEigen->setVisible(modus_ == 2);
    // OPERATIONKIND is bound only to the control of the visible panel, so that the hidden one
    // cannot write to the same field. A customer's check box knows just two values, banking
    // software or manual, while an own account offers the full choice of three.
    if (modus_ == 1) {
        ui::BindOptions verarbeitung;
        verarbeitung.checkedValue = int(vaBankingSoftware);
        verarbeitung.uncheckedValue = int(vaManuell);
        ui::bind(wwCheckBoxVerarbeitung, ds, QStringLiteral("OPERATIONKIND"), verarbeitung);
    } else {
        ui::bind(GruppeVerarbeitungsart, RadioGroupVerarbeitungsart, ds, QStringLiteral("OPERATIONKIND"));
        ButtonOnline->setVisible(Global && Global->Anwendungsparameter && Global->Anwendungsparameter->Paydrel());
        // idClicked reports clicks by the user and not a button checked from code, so scrolling to
        // a row that already uses banking software does not bring up the warning.
        connect(GruppeVerarbeitungsart, &QButtonGroup::idClicked, this, [this](int id) {
            if (id != vaBankingSoftware || vorgabe_)
                return;
            ui::showMessage({ ui::Icon::Warning, QStringLiteral("Fehler..."),
                QStringLiteral("Diese Auswahl ist nur bei eingestellter Banking-Software möglich.\n\r\n\rEine "
                               "elektronische Verarbeitung ist per DTA möglich."),
                ui::buttons(ui::Ok) });
            // The click has already selected the forbidden kind, so the field is set to DTA to
            // replace it. If the row cannot be put into edit, it is left as it is.
            if (DataSourceBANKACCOUNTS->ensureEditing())
                IBOQueryBANKACCOUNTS->fieldByName(QStringLiteral("OPERATIONKIND")).setInteger(vaDTA);
        });
    }

    // Comes last because it connects and filters widgets that must exist by now.
    verbinden(ds);
}

// Turns kDetails into a grid of label, edit and optional button, then adds the two check boxes
// beneath. The layout is returned without an owner; the constructor hands it to the panel's
// layout.
QGridLayout* TFormBankverbindungen::detailsAnlegen(ui::DataSource* ds)
{
    auto* raster = new QGridLayout;
    int r = 0;
    for (const Detailzeile& z : kDetails) {
        QLineEdit* e = feld(PanelDetails, z.name, ds, z.spalte);
        e->setMaxLength(z.laenge);
        if (z.ziffern)
            e->setValidator(nurZiffern(e));
        // Stores the edit in the form member named by the table row, for instance DBEditBLZ for
        // the bank code; verbinden and the checks rely on it.
        this->*z.feld = e;
        QPushButton* daneben = nullptr;
        if (z.knopf)
            this->*z.knopf = daneben
                = ui::make<QPushButton>(PanelDetails, QLatin1String(z.knopfName), QString::fromUtf8(z.knopfText));
        auto* l = new QLabel(QString::fromUtf8(z.beschriftung), PanelDetails);
        l->setBuddy(e);
        raster->addWidget(l, r, 0);
        // An edit without a button spans columns 1 and 2, one with a button only column 1. The
        // bank code row is the only one of the latter kind.
        raster->addWidget(e, r, 1, 1, daneben ? 1 : 2);
        if (daneben)
            raster->addWidget(daneben, r, 2);
        ++r;
    }
    CheckBoxBankdatenErgaenzen = ui::make<QCheckBox>(
        PanelDetails, QStringLiteral("CheckBoxBankdatenErgaenzen"), QStringLiteral("Bankdaten ergänzen"));
    DBCheckBoxAktiv = ui::make<QCheckBox>(PanelDetails, QStringLiteral("DBCheckBoxAktiv"), QStringLiteral("Aktiv"));
    ui::bind(DBCheckBoxAktiv, ds, QStringLiteral("STATE"), einsNull());
    // After the loop r is one past the last detail row, so with five entries the check boxes land
    // in row 5.
    raster->addWidget(CheckBoxBankdatenErgaenzen, r, 1);
    raster->addWidget(DBCheckBoxAktiv, r, 2);
    raster->setColumnStretch(1, 1);
    return raster;
}

// mode 1: processing and the debit mandate of a customer
QWidget* TFormBankverbindungen::kundeAnlegen(ui::DataSource* ds)
{
    PanelKunde = ui::make<QWidget>(PanelDetails, QStringLiteral("PanelKunde"));
    auto* kunde = new QVBoxLayout(PanelKunde);
    kunde->setContentsMargins(0, 0, 0, 0);
    wwCheckBoxVerarbeitung = ui::make<QCheckBox>(PanelKunde, QStringLiteral("wwCheckBoxVerarbeitung"),
        QStringLiteral("automatische Verarbeitung (Banking-Software oder DTA)"));
    kunde->addWidget(wwCheckBoxVerarbeitung);
    GroupBoxEinzugsermaechtigung = ui::make<QGroupBox>(
        PanelKunde, QStringLiteral("GroupBoxEinzugsermaechtigung"), QStringLiteral("Einzugsermächtigung"));
    auto* einzug = new QHBoxLayout(GroupBoxEinzugsermaechtigung);
    einzug->addWidget(new QLabel(QStringLiteral("Erteilt am:"), GroupBoxEinzugsermaechtigung));
    DBEditErteiltAm = feld(GroupBoxEinzugsermaechtigung, "DBEditErteiltAm", ds, "DEBITDATE");
    einzug->addWidget(DBEditErteiltAm);
    DBCheckBoxEinzugEinmalig = ui::make<QCheckBox>(
        GroupBoxEinzugsermaechtigung, QStringLiteral("DBCheckBoxEinzugEinmalig"), QStringLiteral("Einzug einmalig"));
    ui::bind(DBCheckBoxEinzugEinmalig, ds, QStringLiteral("DEBITONCE"), einsNull());
    einzug->addWidget(DBCheckBoxEinzugEinmalig);
    kunde->addWidget(GroupBoxEinzugsermaechtigung);
    RadioGroupVerfahren
        = ui::make<QGroupBox>(PanelKunde, QStringLiteral("RadioGroupVerfahren"), QStringLiteral("Verfahren"));
    auto* verfahren = new QHBoxLayout(RadioGroupVerfahren);
    auto* gruppeVerfahren = new QButtonGroup(RadioGroupVerfahren);
    const char* const kVerfahren[] = { "Lastschrift", "Abbuchung" };
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(kVerfahren[i]), RadioGroupVerfahren);
        // Id 0 is Lastschrift and id 1 Abbuchung. New rows start with 0, and pruefung asks its
        // question when DEBITKIND is 1, so reordering the captions would change what stored values
        // mean.
        gruppeVerfahren->addButton(b, i);
        verfahren->addWidget(b);
    }
    kunde->addWidget(RadioGroupVerfahren);
    // Kept for later: the group is bound in Oeffnen, because only the open query shows whether the
    // table has the DEBITKIND column.
    gruppeVerfahren_ = gruppeVerfahren;
    return PanelKunde;
}

// mode 2: booking account, processing of debits and the online set-up of an own account
QWidget* TFormBankverbindungen::eigenAnlegen(ui::DataSource* ds)
{
    PanelEigen = ui::make<QWidget>(PanelDetails, QStringLiteral("PanelEigen"));
    auto* eigen = new QGridLayout(PanelEigen);
    eigen->setContentsMargins(0, 0, 0, 0);
    LabelFibuKonto = ui::make<QLabel>(PanelEigen, QStringLiteral("LabelFibuKonto"), QStringLiteral("FIBU-Konto:"));
    DBEditFibuKonto = feld(PanelEigen, "DBEditFibuKonto", ds, "FINANCIALACCOUNT");
    // Unlike nurZiffern, this pattern admits no blanks, since the field is read as an integer
    // without removing any.
    DBEditFibuKonto->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    ButtonFibuKonto = ui::make<QPushButton>(PanelEigen, QStringLiteral("ButtonFibuKonto"), QStringLiteral("..."));
    ButtonFibuKonto->setFixedWidth(28);
    eigen->addWidget(LabelFibuKonto, 0, 0);
    eigen->addWidget(DBEditFibuKonto, 0, 1);
    eigen->addWidget(ButtonFibuKonto, 0, 2);
    RadioGroupVerarbeitungsart = ui::make<QGroupBox>(
        PanelEigen, QStringLiteral("RadioGroupVerarbeitungsart"), QStringLiteral("Verarbeitungsart für Lastschriften"));
    auto* art = new QVBoxLayout(RadioGroupVerarbeitungsart);
    GruppeVerarbeitungsart = new QButtonGroup(RadioGroupVerarbeitungsart);
    const char* const kArten[] = { "Manuell (Ausdruck)", "Banking-Software", "Datenträgeraustausch (DTA)" };
    for (int i = 0; i < 3; ++i) {
        auto* b = ui::make<QRadioButton>(RadioGroupVerarbeitungsart,
            QStringLiteral("RadioButtonVerarbeitungsart%1").arg(i + 1), QString::fromUtf8(kArten[i]));
        // Ids run from 1 to 3. The click handler compares them with vaBankingSoftware, so the
        // order of the captions has to agree with the constants for the processing kinds.
        GruppeVerarbeitungsart->addButton(b, i + 1);
        art->addWidget(b);
    }
    eigen->addWidget(RadioGroupVerarbeitungsart, 1, 0, 1, 3);
    ButtonOnline = ui::make<QPushButton>(PanelEigen, QStringLiteral("ButtonOnline"), QStringLiteral("Online"));
    eigen->addWidget(ButtonOnline, 2, 2);
    eigen->setColumnStretch(1, 1);
    return PanelEigen;
}

// Connects the signals after all widgets have been built. textEdited is used for the two typed
// flags because it reports typing only; text set by the binding or by scrolling leaves the flags
// alone, and so starts no lookup.
void TFormBankverbindungen::verbinden(ui::DataSource* ds)
{
    connect(ButtonBLZ, &QPushButton::clicked, this, [this] { ButtonBLZClick(); });
    connect(ButtonFibuKonto, &QPushButton::clicked, this, [this] { ButtonFibuKontoClick(); });
    connect(ButtonOnline, &QPushButton::clicked, this, [this] { ButtonOnlineClick(); });
    connect(DBEditBLZ, &QLineEdit::textEdited, this, [this] { blzGetippt_ = true; });
    connect(DBEditBankname, &QLineEdit::textEdited, this, [this](const QString& t) {
        banknameGetippt_ = true;
        const QString gross = t.toUpper();
        if (gross != t) {
            // setText moves the cursor to the end, so the position is restored to let the user go
            // on typing in the middle of a name. It does not emit textEdited, so the handler does
            // not call itself.
            const int pos = DBEditBankname->cursorPosition();
            DBEditBankname->setText(gross);
            DBEditBankname->setCursorPosition(pos);
        }
    });
    DBEditBLZ->installEventFilter(this);
    DBEditBankname->installEventFilter(this);
    // A move, a refresh and a change of state all affect what is enabled, so the three signals
    // share one handler. Without stateChanged, the delete action would not notice that a new row
    // had been saved or dropped.
    connect(ds, &ui::DataSource::scrolled, this, [this] { AfterScroll(); });
    connect(ds, &ui::DataSource::refreshed, this, [this] { AfterScroll(); });
    connect(ds, &ui::DataSource::stateChanged, this, [this] { AfterScroll(); });
}

TFormBankverbindungen::~TFormBankverbindungen()
{
    // The data source is a child object and is deleted by the base class, after the members and
    // thus the query are gone. Detaching it here keeps it from reaching for a destroyed query.
    DataSourceBANKACCOUNTS->clearDataSet();
}

// Opens the query and moves to the account with the given id. Errors from the database pass
// through to BankverbindungenBearbeiten, which reports them and does not show the form.
void TFormBankverbindungen::Oeffnen(int kontoId)
{
    IBOQueryBANKACCOUNTS->open();
    // DEBITKIND came with a later schema; a table without it offers no choice of procedure
    debitKind_ = IBOQueryBANKACCOUNTS->findField(QStringLiteral("DEBITKIND")).isValid();
    // Binding without this test would refer to a field that the query does not have. The flag is
    // also asked before DEBITKIND is written for a new row or read in the check.
    if (debitKind_)
        ui::bind(gruppeVerfahren_, RadioGroupVerfahren, DataSourceBANKACCOUNTS, QStringLiteral("DEBITKIND"));
    RadioGroupVerfahren->setVisible(debitKind_);
    IBOQueryBANKACCOUNTS->locate(QStringLiteral("ID"), kontoId);
    // Called directly so that the controls are right even if the search did not move the cursor.
    AfterScroll();
}

void TFormBankverbindungen::FormShow()
{
    GridView->setFocus();
}

// Brings the controls in line with the current row and state; it changes no data, so it can be
// called at any time after the query exists.
void TFormBankverbindungen::AfterScroll()
{
    fb::Query& q = *IBOQueryBANKACCOUNTS;
    const bool neu = q.state() == fb::DataSetState::Insert;
    // A row being inserted counts as a row even if it has no record number yet; otherwise its
    // details would be disabled just when they have to be filled in.
    const bool zeile = q.active() && (q.recNo() >= 0 || neu);
    PanelDetails->setEnabled(zeile);
    const bool bezeichnung = zeile && !q.fieldByName(QStringLiteral("LABEL")).asString().isEmpty();
    // A stored row can be deleted only when it has a label, whereas a new one can be dropped
    // regardless. The same action serves both purposes, and its caption follows the state.
    ActionLoeschen->setEnabled(bezeichnung || neu);
    ActionLoeschen->setText(neu ? QStringLiteral("&Abrechen") : QStringLiteral("&Löschen"));
    // Back in browse, the typing has been saved or discarded. Flags left standing would start a
    // lookup for text that belonged to an earlier edit.
    if (q.state() == fb::DataSetState::Browse) {
        blzGetippt_ = false;
        banknameGetippt_ = false;
    }
}

void TFormBankverbindungen::ActionNeuExecute()
{
    // The pending row is saved first. If that is refused or fails, no new row is added and the
    // user stays with the old one.
    if (!zeileSpeichern())
        return;
    fb::Query& q = *IBOQueryBANKACCOUNTS;
    // Counted before append(): with three rows in the list the suggested label is "Bankverbindung
    // 4".
    const int nummer = q.recordCount() + 1;
    q.append();
    q.fieldByName(QStringLiteral("STATE")).setInteger(1);
    // A new row follows the default of the mode, so for a customer inland selects banking
    // software, and for an own account the banking argument does.
    q.fieldByName(QStringLiteral("OPERATIONKIND")).setInteger(vorgabe_ ? vaBankingSoftware : vaManuell);
    q.fieldByName(QStringLiteral("LABEL")).setString(QStringLiteral("Bankverbindung %1").arg(nummer));
    q.fieldByName(QStringLiteral("DEBITONCE")).setInteger(0);
    q.fieldByName(QStringLiteral("CUSTNAME")).setString(inhaber_.left(27));
    q.fieldByName(QStringLiteral("DEBITDATE")).setDateTime(QDateTime::currentDateTime());
    if (debitKind_)
        q.fieldByName(QStringLiteral("DEBITKIND")).setInteger(0);
    q.fieldByName(QStringLiteral("ONLINE")).setInteger(0);
    AfterScroll();
    DBEditBezeichnung->setFocus();
}

// Checks the current row and returns null when it may be saved. Required texts come first, then
// the bank code, and the two questions last, so the user is not asked anything about a row that is
// refused anyway. The questions are shown here; refusals with a message only carry it, and
// CheckRecord displays it.
std::unique_ptr<TFormBankverbindungen::Ablehnung> TFormBankverbindungen::pruefung()
{
    fb::Query& q = *IBOQueryBANKACCOUNTS;
    auto ablehnen = [](QWidget* feld, ui::Icon icon, const QString& caption, const QString& text) {
        auto a = std::make_unique<Ablehnung>();
        a->meldung = ui::MessageRequest { icon, caption, text, ui::buttons(ui::Ok) };
        a->feld = feld;
        return a;
    };
    auto text = [&](const char* spalte) { return q.fieldByName(QString::fromLatin1(spalte)).asString(); };
    if (text("LABEL").isEmpty())
        return ablehnen(
            DBEditBezeichnung, ui::Icon::Error, kFehlt, QStringLiteral("Sie müssen eine Bezeichnung eingeben!"));
    if (text("CUSTNAME").isEmpty())
        return ablehnen(DBEditKontoinhaber, ui::Icon::Error, kFehlt,
            QStringLiteral("Sie müssen den Namen des Kontoinhabers eingeben!"));
    const QString konto = ohneLeerzeichen(text("CUSTACCNO"));
    // Tested after the blanks are gone, so an account number made only of blanks counts as
    // missing.
    if (konto.isEmpty())
        return ablehnen(
            DBEditKontonummer, ui::Icon::Error, kFehlt, QStringLiteral("Sie müssen die Kontonummer eingeben!"));
    const QString blz = ohneLeerzeichen(text("BANKCODE"));
    const int art = q.fieldByName(QStringLiteral("OPERATIONKIND")).asInteger();
    // Banking software requires exactly 8 characters without blanks: "100 200 30" passes, "100 200
    // 3" has 7 and is refused. Other processing kinds are not held to this length here. The
    // refusal points to the control with which the kind is changed in the current mode.
    if (blz.size() != 8 && art == vaBankingSoftware) {
        if (modus_ == 1)
            return ablehnen(wwCheckBoxVerarbeitung, ui::Icon::Error, kFehlt,
                QStringLiteral("Die Bankleitzahl ist für die automatische Verarbeitung nicht geeignet.\r\nDeaktivieren "
                               "Sie bitte die automatische Verarbeitung."));
        return ablehnen(RadioGroupVerarbeitungsart, ui::Icon::Error, QStringLiteral("Fehlerhafte Eingaben..."),
            QStringLiteral("Die Bankleitzahl ist nur für die manuelle Verarbeitung geeignet.\r\nStellen Sie diese ein "
                           "oder korrigieren Sie die Bankleitzahl."));
    }
    // A refusal without a message: the user has just answered No and needs only the focus.
    auto nein = [](QWidget* feld) {
        auto a = std::make_unique<Ablehnung>();
        a->feld = feld;
        return a;
    };
    // Evaluated from left to right, so the question appears only if the column exists and holds 1.
    // It is asked again each time such a row is saved.
    if (debitKind_ && q.fieldByName(QStringLiteral("DEBITKIND")).asInteger() == 1
        && ui::showMessage({ ui::Icon::Question, QStringLiteral("Achtung!!!"),
               QStringLiteral("Das Abbuchungsverfahren darf nur gewählt werden, wenn zwischen Bank und "
                              "Zahlungspflichtigem\r\nentsprechende Vereinbarungen getroffen wurden! Setzen Sie sich "
                              "hierfür mit Ihrem Kreditinstitut in Verbindung.\r\n\r\nSind diese Vereinbarungen "
                              "getroffen worden?"),
               ui::buttons(ui::Yes, ui::No) })
            != ui::Yes)
        return nein(RadioGroupVerfahren);
    // Kinds below vaBankingSoftware need no check of the account number. This relies on the
    // numeric order of the constants.
    if (art < vaBankingSoftware)
        return nullptr;
    bool zahl = false;
    const int bankleitzahl = blz.toInt(&zahl);
    // A bank code that is not a number cannot be checked, so the row is accepted as it stands.
    if (!zahl)
        return nullptr;
    bool kontoZahl = false;
    // Read as a double because account numbers can exceed an int: 9999999999 has ten digits, while
    // an int ends at 2147483647.
    const double kontonummer = konto.toDouble(&kontoZahl);
    // Only the result -4 leads to the question; with other results the row is accepted. Even then
    // the user may insist on the number, so this is a warning and not a ban.
    if (kontoZahl && PruefeBankverbindung(bankleitzahl, kontonummer) == -4
        && ui::showMessage({ ui::Icon::Question, QStringLiteral("Achtung!!!"),
               QStringLiteral("Ungültige Kontonummer!\r\nFalls es sich um ein Sonderkonto handelt, kann die "
                              "Kontonummer aber korrekt sein. \r\n\r\nSollte es sich um eine Bankverbindung außerhalb "
                              "Deutschlands handeln, deaktivieren Sie bitte die automatische Verarbeitung.\r\n\r\nSoll "
                              "die Kontonummer dennoch gespeichert werden?"),
               ui::buttons(ui::Yes, ui::No) })
            != ui::Yes)
        return nein(DBEditKontonummer);
    return nullptr;
}

// Carries out the verdict of pruefung: true when the row may be saved, otherwise the message is
// shown first and then the focus goes to the control concerned.
bool TFormBankverbindungen::CheckRecord()
{
    const auto a = pruefung();
    if (!a)
        return true;
    if (a->meldung)
        ui::showMessage(*a->meldung);
    if (a->feld)
        a->feld->setFocus();
    return false;
}

// Runs before each post, for new and changed rows alike. The columns that the user does not see
// are filled from the form's arguments and the current user, so they are right whatever the row
// held before.
void TFormBankverbindungen::vorSpeichern(fb::Query& q)
{
    q.fieldByName(QStringLiteral("CUSTID")).setInteger(kundenId_);
    q.fieldByName(QStringLiteral("KIND")).setInteger(modus_);
    q.fieldByName(QStringLiteral("LOCATION")).setInteger(DataModuleMain->LocationNummer());
    q.fieldByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
    q.fieldByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
    // Throwing is what stops the post. The dedicated type tells zeileSpeichern that the user
    // already knows the reason.
    if (!CheckRecord())
        throw ZeileAbgelehnt();
}

// True means that nothing is left unsaved, which includes the case that no row was being edited.
// On false the caller has to stay on the row, as ActionNeuExecute does.
bool TFormBankverbindungen::zeileSpeichern()
{
    fb::Query& q = *IBOQueryBANKACCOUNTS;
    if (q.state() != fb::DataSetState::Edit && q.state() != fb::DataSetState::Insert)
        return true;
    try {
        // The handler for ZeileAbgelehnt has to stand before the one for std::exception, from
        // which it is derived; the other way round, the user would get a second message about the
        // same refusal.
        return q.post();
    } catch (const ZeileAbgelehnt&) {
        // the check has said why
    } catch (const std::exception& e) {
        banking::FehlerZeigen(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(e.what()));
    }
    return false;
}

// Drops a new row without asking, since it never reached the table, and deletes a stored one after
// confirmation.
void TFormBankverbindungen::ActionLoeschenExecute()
{
    fb::Query& q = *IBOQueryBANKACCOUNTS;
    // The Delete key calls this method directly from eventFilter, past the action, so the enabled
    // state has to be tested here as well.
    if (!ActionLoeschen->isEnabled())
        return;
    if (q.state() == fb::DataSetState::Insert) {
        q.cancel();
        AfterScroll();
        GridView->setFocus();
        return;
    }
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Löschbestätigung..."),
            QStringLiteral("Möchten Sie den ausgewählten Datensatz wirklich löschen?"), ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    try {
        // Pending edits of a row about to vanish are discarded first, so that they are not saved
        // or checked.
        if (q.state() == fb::DataSetState::Edit)
            q.cancel();
        q.remove();
        geaendert_ = true;
    } catch (const std::exception& e) {
        // the row stays; the database says why (a row in use elsewhere, a lock)
        banking::FehlerZeigen(QStringLiteral("Fehler beim Löschen..."), QString::fromUtf8(e.what()));
    }
    AfterScroll();
    GridView->setFocus();
}

// Writes the bank that was found into the row. The name is cut to the 40 characters that the edit
// accepts, and both flags are cleared because code and name now come from the lookup and need no
// further one.
void TFormBankverbindungen::bankGefunden(int bankleitzahl, const QString& bankname)
{
    if (!DataSourceBANKACCOUNTS->ensureEditing())
        return;
    IBOQueryBANKACCOUNTS->fieldByName(QStringLiteral("BANKCODE")).setString(QString::number(bankleitzahl));
    IBOQueryBANKACCOUNTS->fieldByName(QStringLiteral("BANKNAME")).setString(bankname.left(40));
    blzGetippt_ = false;
    banknameGetippt_ = false;
}

// Looks up the bank when the user leaves the bank code after typing in it. Merely tabbing through
// the field does nothing.
void TFormBankverbindungen::bankleitzahlVerlassen()
{
    if (!blzGetippt_ || !ergaenzen_)
        return;
    // Cleared before the search, so that the same typing is looked up only once, whether or not a
    // bank is found.
    blzGetippt_ = false;
    bool zahl = false;
    int code = ohneLeerzeichen(DBEditBLZ->text()).toInt(&zahl);
    QString name;
    if (zahl && uFormBLZSuche::OrtBLZSuche(QString(), code, name, false) > 0)
        bankGefunden(code, name);
}

// Counterpart for the bank name, starting from the name instead of the code. It searches only
// while the bank code is empty, so that a code already entered is not replaced because somebody
// edited the name.
void TFormBankverbindungen::banknameVerlassen()
{
    if (!banknameGetippt_ || !ergaenzen_)
        return;
    banknameGetippt_ = false;
    QString name = DBEditBankname->text().trimmed();
    if (name.isEmpty() || !ohneLeerzeichen(DBEditBLZ->text()).isEmpty())
        return;
    int code = 0;
    if (uFormBLZSuche::OrtBLZSuche(QString(), code, name, false) > 0)
        bankGefunden(code, name);
}

// Starts the search with no code and no name. Unlike the lookups on leaving an edit, it does not
// ask ergaenzen_, so the button works with completion switched off.
void TFormBankverbindungen::ButtonBLZClick()
{
    int code = 0;
    QString name;
    if (uFormBLZSuche::OrtBLZSuche(QString(), code, name, false) > 0)
        bankGefunden(code, name);
}

void TFormBankverbindungen::ButtonFibuKontoClick()
{
    const int konto
        = KontoAuswaehlen(IBOQueryBANKACCOUNTS->fieldByName(QStringLiteral("FINANCIALACCOUNT")).asInteger());
    // The negative result is tested first, so that a selection without an account does not put the
    // row into edit. Zero is written like any other number.
    if (konto < 0 || !DataSourceBANKACCOUNTS->ensureEditing())
        return;
    IBOQueryBANKACCOUNTS->fieldByName(QStringLiteral("FINANCIALACCOUNT")).setInteger(konto);
}

// Hands a copy of the row to the online set-up and, if that succeeds, writes the copy back.
// Nothing is posted here: the row stays in edit and is saved and checked in the usual way.
void TFormBankverbindungen::ButtonOnlineClick()
{
    auto& einrichten = BankverbindungenDienste().KontoEinrichten;
    if (!einrichten) {
        ui::showMessage({ ui::Icon::Information, QStringLiteral("Online..."),
            QStringLiteral("Die Online-Einrichtung von Bankkonten ist in dieser Programmversion nicht integriert."),
            ui::buttons(ui::Ok) });
        return;
    }
    fb::Query& q = *IBOQueryBANKACCOUNTS;
    auto text = [&](const char* spalte) { return q.fieldByName(QString::fromLatin1(spalte)).asString(); };
    // Carries data in both directions. A value that the service leaves untouched returns to its
    // column as it was read, apart from an empty label, which is replaced by a default.
    TOnlineKonto k;
    k.ID = q.fieldByName(QStringLiteral("ID")).asInteger();
    k.Aktiv = q.fieldByName(QStringLiteral("STATE")).asInteger() == 1;
    k.Bankname = text("BANKNAME");
    k.Bezeichnung = text("LABEL").isEmpty() ? QStringLiteral("Bankverbindung1") : text("LABEL");
    k.Inhaber = text("CUSTNAME");
    k.Kontonummer = text("CUSTACCNO");
    k.Bankleitzahl = text("BANKCODE");
    k.Ergaenzen = ergaenzen_;
    k.FibuKonto = q.fieldByName(QStringLiteral("FINANCIALACCOUNT")).asInteger();
    k.Zugangsart = text("CONNECTKIND");
    k.Tage = q.fieldByName(QStringLiteral("MAXDAYSBACK")).asInteger();
    // The columns are numbered from 1, the arrays from 0: index 0 belongs to ONLINEPARAM1_NAME and
    // ONLINEPARAM1_VALUE.
    for (size_t i = 0; i < k.ParamNamen.size(); ++i) {
        k.ParamNamen[i] = text(QStringLiteral("ONLINEPARAM%1_NAME").arg(i + 1).toLatin1().constData());
        k.ParamWerte[i] = text(QStringLiteral("ONLINEPARAM%1_VALUE").arg(i + 1).toLatin1().constData());
    }
    int ergebnis = 0;
    {
        // The inner block ends the wait cursor as soon as the service returns.
        ui::WaitCursor sanduhr;
        ergebnis = einrichten(k);
    }
    if (ergebnis <= 0 || !DataSourceBANKACCOUNTS->ensureEditing())
        return;
    q.fieldByName(QStringLiteral("ONLINE")).setInteger(k.Online ? 1 : 0);
    q.fieldByName(QStringLiteral("STATE")).setInteger(k.Aktiv ? 1 : 0);
    q.fieldByName(QStringLiteral("BANKNAME")).setString(k.Bankname);
    for (size_t i = 0; i < k.ParamNamen.size(); ++i) {
        q.fieldByName(QStringLiteral("ONLINEPARAM%1_NAME").arg(i + 1)).setString(k.ParamNamen[i]);
        q.fieldByName(QStringLiteral("ONLINEPARAM%1_VALUE").arg(i + 1)).setString(k.ParamWerte[i]);
    }
    q.fieldByName(QStringLiteral("CONNECTKIND")).setString(k.Zugangsart);
    q.fieldByName(QStringLiteral("MAXDAYSBACK")).setInteger(k.Tage);
    q.fieldByName(QStringLiteral("LABEL")).setString(k.Bezeichnung);
    q.fieldByName(QStringLiteral("CUSTACCNO")).setString(k.Kontonummer);
    q.fieldByName(QStringLiteral("CUSTNAME")).setString(k.Inhaber);
    q.fieldByName(QStringLiteral("BANKCODE")).setString(k.Bankleitzahl);
    q.fieldByName(QStringLiteral("FINANCIALACCOUNT")).setInteger(k.FibuKonto);
}

// Only asks to close; the pending row is saved in FormCloseQuery, which can still keep the form
// open.
void TFormBankverbindungen::ActionOKExecute()
{
    setModalResult(mrOk);
}

void TFormBankverbindungen::ActionAbbrechenExecute()
{
    if (!ActionAbbrechen->isEnabled())
        return;
    // Tells FormCloseQuery that cancelling was chosen on purpose, as opposed to the window's close
    // button.
    abbrechen_ = true;
    setModalResult(mrCancel);
}

// Decides whether the form may close, saving or discarding the pending row through the callbacks
// it passes on. The question about changes can arise only with an own transaction, because with a
// foreign one the caller decides what becomes of the rows already posted.
void TFormBankverbindungen::FormCloseQuery(int result, bool& canClose)
{
    // Once the decision has been made, a further close request must not save or ask again.
    if (beendet_)
        return;
    // the window's close button saves unless the own transaction holds changes: then it asks
    bool gespeichert = false;
    const bool schliessen = BearbeitungBeenden(
        result == mrOk, abbrechen_, eigeneTransaktion_ && geaendert_, true, [] { return int(ui::askToSaveChanges()); },
        [this] { return zeileSpeichern(); }, [this] { IBOQueryBANKACCOUNTS->cancel(); }, &gespeichert);
    // Reset even when the form stays open, so that the next attempt to close is not taken for a
    // cancel.
    abbrechen_ = false;
    if (!schliessen) {
        canClose = false;
        return;
    }
    beendet_ = true;
    // Read by BankverbindungenBearbeiten after the form has closed; 1 is the value that leads to a
    // commit.
    ergebnis_ = gespeichert ? 1 : 0;
}

bool TFormBankverbindungen::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::FocusOut && (o == DBEditBLZ || o == DBEditBankname)) {
        // what was typed reaches the row before it is looked up
        if (auto* link = ui::FieldLink::of(static_cast<QWidget*>(o)))
            link->write();
        if (o == DBEditBLZ)
            bankleitzahlVerlassen();
        else
            banknameVerlassen();
    }
    // Returning true consumes the key, so the grid does not handle it a second time.
    if (o == GridView && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        ActionLoeschenExecute();
        return true;
    }
    return ui::DialogBase::eventFilter(o, e);
}

namespace uFormBankverbindungen {

// Runs the whole dialog and returns 1 when the work was kept, otherwise 0. On 1, kontoId is the id
// of the row the cursor stands on, or 0 if there is none; on 0 it is set to 0. A transaction
// passed in by the caller is neither committed nor rolled back here.
short BankverbindungenBearbeiten(int kundenId, const QString& inhaber, unsigned char modus,
    fb::Transaction* transaktion, int& kontoId, bool banking, bool inland)
{
    TFormBankverbindungen form(kundenId, inhaber, modus, transaktion, banking, inland, ui::mainWindow());
    try {
        form.Oeffnen(kontoId);
    } catch (const std::exception& e) {
        banking::FehlerZeigen(QStringLiteral("Fehler..."), QString::fromUtf8(e.what()));
        kontoId = 0;
        return 0;
    }
    ui::execModal(form);
    fb::Query& q = *form.IBOQueryBANKACCOUNTS;
    short ergebnis = form.Ergebnis();
    if (ergebnis == 1) {
        // Read while the query is still open on the chosen row, before the commit.
        kontoId = q.active() && q.recNo() >= 0 ? q.fieldByName(QStringLiteral("ID")).asInteger() : 0;
        if (form.IB_TransactionBankverbindungen) {
            try {
                form.IB_TransactionBankverbindungen->commit();
            } catch (const std::exception& e) {
                banking::FehlerZeigen(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(e.what()));
                // A failed commit counts as not saved, so the block below clears the id and rolls
                // back.
                ergebnis = 0;
            }
        }
    }
    if (ergebnis != 1) {
        kontoId = 0;
        // The pointer is null when the caller supplied the transaction, and an own one that never
        // started has nothing to roll back.
        if (form.IB_TransactionBankverbindungen && form.IB_TransactionBankverbindungen->started())
            form.IB_TransactionBankverbindungen->rollback();
    }
    q.close();
    return ergebnis;
}

} // namespace uFormBankverbindungen
