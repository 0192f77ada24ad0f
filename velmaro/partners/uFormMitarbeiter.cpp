/*
 * Lets an administrator maintain the employee rows of BAS_EMPLOYEES: a grid selects the row,
 * linked fields edit it, and one transaction held by the dialog collects saves and deletes until
 * it closes. A post runs through vorSpeichern, which stamps the row, tests it with pruefung and
 * adds the password hash. AfterScroll brings buttons, rights and signature in line with the
 * current row after a scroll, refresh or state change. OK and Abbrechen only set the modal result;
 * FormCloseQuery then commits through bestaetigen or rolls back through verwerfen. Oeffnen has to
 * run before the dialog is shown, because it opens the query.
 */
#include "velmaro/partners/uFormMitarbeiter.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/SecretStore.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/partners/uStammdatenEditoren.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

namespace {

// The group numbers are ordered: Bearbeiten compares with "less than", so group 15 is refused
// where 20 is required. They are also the values written to USERGROUP, so changing one would
// detach the rows already stored.
constexpr int kGruppeAdministrator = 20;
constexpr int kGruppeSachbearbeiter = 15;

// The position decides the column: entry i belongs to rechtSpalte(i), so "Statistiken" at index 1
// is USERRIGHT02. Reordering the texts would give stored rights another meaning.
const char* const kRechte[6] = { "Finanzen", "Statistiken", "Sonstiges u. Einstellungen", "fremde Kalender bearbeiten",
    "Artikelstammdaten ändern", "Webbestellungen verarbeiten" };

// Turns a zero-based index into the one-based, two-digit column name: 0 gives USERRIGHT01 and 9
// gives USERRIGHT10.
QString rechtSpalte(int i)
{
    return QStringLiteral("USERRIGHT%1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

} // namespace

// Builds the query, the controls and the commands, but reads no rows yet; that is left to Oeffnen.
// The data source has to exist before the fields, as they are linked to it when they are made.
TFormMitarbeiter::TFormMitarbeiter(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormMitarbeiter"));
    setWindowTitle(QStringLiteral("Stammdaten Mitarbeiter"));
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    IB_TransactionMitarbeiter = std::make_unique<fb::Transaction>(c);
    // A snapshot: the dialog keeps seeing the database as it was when the transaction started,
    // plus its own changes. Columns altered by others later are therefore not a matter for this
    // dialog, which is why Bearbeiten widens the password column first.
    IB_TransactionMitarbeiter->setIsolation(fb::Isolation::Concurrency);
    // Saved rows stay uncommitted until OK, so that Abbrechen can still take back several saves
    // and deletes at once.
    IB_TransactionMitarbeiter->setAutoCommit(false);
    IBOQueryBAS_EMPLOYEES = std::make_unique<fb::Query>(c, IB_TransactionMitarbeiter.get());
    // The ID -100, which ActionLoeschenExecute enters in documents as "no clerk", matches neither
    // condition and so does not appear in the grid.
    IBOQueryBAS_EMPLOYEES->setSql(
        QStringLiteral("select * from BAS_EMPLOYEES where (ID > 0) or (ID=-102) order by NAME1, NAME2;"));
    IBOQueryBAS_EMPLOYEES->setRequestLive(true);
    IBOQueryBAS_EMPLOYEES->setGeneratorLinks({ QStringLiteral("ID=BAS_EMPL_PRIMARYKEY") });
    // Hooked to the post itself, so the test and the password hash also apply when a row is saved
    // on the way to another action, such as Neu or Löschen.
    IBOQueryBAS_EMPLOYEES->beforePost = [this](fb::Query& q) { vorSpeichern(q); };
    // After a post the row is no longer being edited, yet the transaction holds work that could be
    // lost. This flag makes FormCloseQuery ask in that case.
    IBOQueryBAS_EMPLOYEES->afterPost = [this](fb::Query&) { geaendert_ = true; };
    DataSourceBAS_EMPLOYEES = new ui::DataSource(*IBOQueryBAS_EMPLOYEES, this);
    ui::DataSource* ds = DataSourceBAS_EMPLOYEES;

    QWidget* client = clientArea();
    client->setMinimumSize(660, 430);
    Grid = ui::make<ui::DataGrid>(client, QStringLiteral("Grid"));
    Grid->setGeometry(8, 8, 190, 414);
    GridView = Grid->addView(QStringLiteral("GridDBTableViewMitarbeiter"));
    GridView->setDataSource(ds);
    ui::GridColumn name;
    name.field = QStringLiteral("NAME1");
    name.caption = QStringLiteral("Mitarbeiter");
    name.width = 170;
    GridView->setColumns({ name });
    EditorRasterGestalten(*GridView);
    // Routes the key presses of the grid through eventFilter, which handles the Delete key.
    GridView->installEventFilter(this);

    constexpr int lx = 210, ex = 380, ew = 142;
    PartnerFormBeschriftung(client, QStringLiteral("Nachname:"), { lx, 10, 150, 22 });
    DBEditNachname = PartnerFormFeld(client, QStringLiteral("DBEditNachname"), ds, "NAME1", { ex, 10, ew, 22 });
    PartnerFormBeschriftung(client, QStringLiteral("Vorname:"), { lx, 36, 150, 22 });
    DBEditVorname = PartnerFormFeld(client, QStringLiteral("DBEditVorname"), ds, "NAME2", { ex, 36, ew, 22 });
    PartnerFormBeschriftung(client, QStringLiteral("Anmeldename in parvelin:"), { lx, 62, 160, 22 });
    DBEditLogin = PartnerFormFeld(client, QStringLiteral("DBEditLogin"), ds, "LOGIN", { ex, 62, ew, 22 });
    PartnerFormBeschriftung(client, QStringLiteral("Kennwort:"), { lx, 88, 150, 22 });
    // No column is given, so the field stays empty instead of showing the stored hash;
    // vorSpeichern transfers its content by hand.
    EditKennwort = PartnerFormFeld(client, QStringLiteral("EditKennwort"), ds, nullptr, { ex, 88, ew, 22 });
    EditKennwort->setEchoMode(QLineEdit::Password);
    EditKennwort->setToolTip(QStringLiteral("Geben Sie hier ein neues Kennwort ein.|Ein leeres Feld lässt das "
                                            "gespeicherte Kennwort unverändert."));
    // textEdited comes from typing only, not from clear() or setText(), so emptying the field in
    // code does not count as a new password. The row is put into edit mode here because an
    // unlinked field would not do it, and without that there would be no post to store the hash.
    connect(EditKennwort, &QLineEdit::textEdited, this, [this] {
        if (DataSourceBAS_EMPLOYEES->ensureEditing())
            kennwortGetippt_ = true;
    });
    PartnerFormBeschriftung(client, QStringLiteral("Benutzergruppe:"), { lx, 114, 150, 22 });
    DBComboBoxBenutzergruppe = ui::make<QComboBox>(client, QStringLiteral("DBComboBoxBenutzergruppe"));
    DBComboBoxBenutzergruppe->setGeometry(ex, 114, ew, 22);
    DBComboBoxBenutzergruppe->addItem(QStringLiteral("Administrator"), kGruppeAdministrator);
    DBComboBoxBenutzergruppe->addItem(QStringLiteral("Sachbearbeiter"), kGruppeSachbearbeiter);
    ui::bind(DBComboBoxBenutzergruppe, ds, QStringLiteral("USERGROUP"));

    PartnerFormBeschriftung(client, QStringLiteral("Unterschrift:"), { 530, 10, 120, 22 });
    DBImageUnterschrift = ui::make<QLabel>(client, QStringLiteral("DBImageUnterschrift"));
    DBImageUnterschrift->setGeometry(530, 34, 122, 56);
    DBImageUnterschrift->setFrameShape(QFrame::Box);
    // The picture is stretched to the size of the label, whatever its own proportions are.
    DBImageUnterschrift->setScaledContents(true);

    RzGroupBoxRechte = ui::make<QGroupBox>(
        client, QStringLiteral("RzGroupBoxRechte"), QStringLiteral("Benutzer erhält Rechte für Bereiche"));
    RzGroupBoxRechte->setGeometry(lx, 146, 442, 96);
    for (int i = 0; i < 6; ++i) {
        DBCheckBoxRecht[i] = ui::make<QCheckBox>(RzGroupBoxRechte,
            QStringLiteral("DBCheckBoxRecht%1").arg(i + 1, 2, 10, QLatin1Char('0')), QString::fromUtf8(kRechte[i]));
        // Two columns, filled row by row: i = 3 gives x = 10 + 1 * 215 = 225 and y = 22 + 1 * 23 =
        // 45, i = 4 starts the third row at x = 10, y = 68.
        DBCheckBoxRecht[i]->setGeometry(10 + (i % 2) * 215, 22 + (i / 2) * 23, 210, 22);
        ui::BindOptions o;
        // The same 1 and 0 that ActionNeuExecute writes for a granted right.
        o.checkedValue = 1;
        o.uncheckedValue = 0;
        ui::bind(DBCheckBoxRecht[i], ds, rechtSpalte(i), o);
    }

    RzGroupBoxWeitereDaten
        = ui::make<QGroupBox>(client, QStringLiteral("RzGroupBoxWeitereDaten"), QStringLiteral("Weitere Daten"));
    RzGroupBoxWeitereDaten->setGeometry(lx, 250, 442, 172);
    // Besides text, object name and column, a line holds the address of the member that receives
    // the field, so the loop below can fill the members. Six lines at 24 pixels from y = 22 end at
    // 142 + 22 = 164, within the group's height of 172; a seventh needs a taller group.
    const PartnerFormZeile zeilen[] = {
        { "Telefon:", "DBEditTelefon", "PHONE", &DBEditTelefon },
        { "Fax:", "DBEditFax", "FAX", &DBEditFax },
        { "Email:", "DBEditEmail", "EMAIL", &DBEditEmail },
        { "Abteilung:", "DBEditAbteilung", "DEPARTMENT", &DBEditAbteilung },
        { "Position:", "DBEditPosition", "EMPLPOS", &DBEditPosition },
        { "Sonstige Angaben:", "DBEditSonstiges", "OTHERS", &DBEditSonstiges },
    };
    int y = 22;
    for (const PartnerFormZeile& z : zeilen) {
        PartnerFormBeschriftung(RzGroupBoxWeitereDaten, QString::fromUtf8(z.text), { 10, y, 140, 22 });
        *z.ziel
            = PartnerFormFeld(RzGroupBoxWeitereDaten, QString::fromLatin1(z.name), ds, z.spalte, { 160, y, 272, 22 });
        y += 24;
    }

    using F = TFormMitarbeiter;
    // The lambdas capture nothing and get the form as an argument, which is what allows one
    // constant table for the class. A key of 0 stands for a command without a shortcut.
    static constexpr ui::Command<F> kBefehle[] = {
        { &F::ActionNeu, "ActionNeu", "&Neu", Qt::Key_F2, [](F& f) { f.ActionNeuExecute(); } },
        { &F::ActionLoeschen, "ActionLoeschen", "&Löschen", Qt::Key_F3, [](F& f) { f.ActionLoeschenExecute(); } },
        { &F::ActionOK, "ActionOK", "&OK", Qt::Key_F11, [](F& f) { f.ActionOKExecute(); } },
        { &F::ActionAbbrechen, "ActionAbbrechen", "&Abbrechen", Qt::Key_F12, [](F& f) { f.ActionAbbrechenExecute(); } },
        { &F::ActionGrafikLaden, "ActionGrafikLaden", "Grafik laden...", 0,
            [](F& f) { f.ActionGrafikLadenExecute(); } },
        { &F::ActionGrafikLoeschen, "ActionGrafikLoeschen", "Grafik löschen", 0,
            [](F& f) { f.ActionGrafikLoeschenExecute(); } },
    };
    // Has to come before the icons, buttons and connections below, since they use the action
    // members named in the table.
    ui::addCommands(actions(), *this, kBefehle);
    ActionNeu->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    ActionLoeschen->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    ActionOK->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ActionAbbrechen->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    auto* laden
        = ui::make<QPushButton>(client, QStringLiteral("RzBitBtnGrafikLaden"), QStringLiteral("Grafik laden..."));
    laden->setGeometry(530, 94, 122, 24);
    connect(laden, &QPushButton::clicked, ActionGrafikLaden, &QAction::trigger);
    auto* loeschen
        = ui::make<QPushButton>(client, QStringLiteral("RzBitBtnGrafikLoeschen"), QStringLiteral("Grafik löschen"));
    loeschen->setGeometry(530, 120, 122, 24);
    connect(loeschen, &QPushButton::clicked, ActionGrafikLoeschen, &QAction::trigger);
    // A plain push button does not follow the state of an action it merely triggers, so the state
    // is passed on here. Otherwise it would look usable on a row without a signature.
    connect(ActionGrafikLoeschen, &QAction::enabledChanged, loeschen, &QWidget::setEnabled);

    EditorFussGestalten(*this);
    addFooterButton(ActionNeu, QStringLiteral("RzBitBtnNeu"));
    addFooterButton(ActionLoeschen, QStringLiteral("RzBitBtnLoeschen"));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));

    connect(ds, &ui::DataSource::scrolled, this, [this] { AfterScroll(); });
    connect(ds, &ui::DataSource::refreshed, this, [this] { AfterScroll(); });
    connect(ds, &ui::DataSource::stateChanged, this, [this] {
        // Back in browse mode the edit was either saved or cancelled, and the typed password
        // belonged to that row alone. If text and flag were kept, the next row to be saved would
        // get the same password.
        if (IBOQueryBAS_EMPLOYEES->state() == fb::DataSetState::Browse) {
            EditKennwort->clear();
            kennwortGetippt_ = false;
        }
        AfterScroll();
    });
}

TFormMitarbeiter::~TFormMitarbeiter()
{
    // The data source is a child object and is destroyed by the QObject base class, after the
    // query member is already gone. Detaching it here keeps it from referring to a destroyed
    // query.
    DataSourceBAS_EMPLOYEES->clearDataSet();
}

// Opens the query and brings the controls in line with the first row; call it once the form is
// built and before it runs modally.
void TFormMitarbeiter::Oeffnen()
{
    IBOQueryBAS_EMPLOYEES->open();
    AfterScroll();
    // the fields count as unchanged as the dialog shows them
    ui::ChangeWatch::of(*this);
}

void TFormMitarbeiter::FormShow()
{
    GridView->setFocus();
}

// The pixmap stays null when there is no current row, no stored picture or data that Qt cannot
// decode. Setting a null pixmap empties the label, so the signature of the previous row does not
// remain visible.
void TFormMitarbeiter::unterschriftZeigen()
{
    QPixmap p;
    const fb::Query& q = *IBOQueryBAS_EMPLOYEES;
    if (q.active() && q.recNo() >= 0) {
        const QByteArray bild = IBOQueryBAS_EMPLOYEES->fieldByName(QStringLiteral("SIGNATURE")).asBytes();
        if (!bild.isEmpty())
            p.loadFromData(bild);
    }
    DBImageUnterschrift->setPixmap(p);
}

// Derives the state of the controls from the query alone, so it may be called at any time and
// repeatedly, also with the query closed or empty.
void TFormMitarbeiter::AfterScroll()
{
    fb::Query& q = *IBOQueryBAS_EMPLOYEES;
    // A row being inserted counts as a row even if it has no record number yet.
    const bool zeile = q.active() && (q.recNo() >= 0 || q.state() == fb::DataSetState::Insert);
    const bool neu = q.state() == fb::DataSetState::Insert;
    const QString name = zeile ? q.fieldByName(QStringLiteral("NAME1")).asString() : QString();
    // A stored row without a last name cannot be deleted, a new one can be dropped while its name
    // is still empty. With NAME1 empty the action is thus enabled in insert state and disabled in
    // browse state.
    ActionLoeschen->setEnabled(zeile && (!name.isEmpty() || neu));
    ActionLoeschen->setText(neu ? QStringLiteral("&Abrechen") : QStringLiteral("&Löschen"));
    ActionGrafikLoeschen->setEnabled(zeile && !q.fieldByName(QStringLiteral("SIGNATURE")).isNull());
    unterschriftZeigen();
    // Users can neither delete themselves nor change their own group or rights, so an
    // administrator cannot lock himself out here. This has to follow the general rule above,
    // because it overrides it. A new row is excluded, as its ID need not be set yet.
    const bool eigene = zeile && !neu && q.fieldByName(QStringLiteral("ID")).asInteger() == AktuelleBenutzerID;
    if (eigene)
        ActionLoeschen->setEnabled(false);
    DBComboBoxBenutzergruppe->setEnabled(!eigene);
    RzGroupBoxRechte->setEnabled(!eigene);
}

void TFormMitarbeiter::ActionNeuExecute()
{
    // A row still being edited is saved first. If that is refused, no new row is started and the
    // user stays on the rejected one.
    if (!ZeileSpeichern(*IBOQueryBAS_EMPLOYEES))
        return;
    fb::Query& q = *IBOQueryBAS_EMPLOYEES;
    q.append();
    // A new employee starts as administrator with the rights set; restricting them is left to the
    // user of the dialog.
    q.fieldByName(QStringLiteral("USERGROUP")).setInteger(kGruppeAdministrator);
    q.fieldByName(QStringLiteral("HIDDEN")).setInteger(0);
    // Ten columns are set although the dialog has check boxes for the first six only, so
    // USERRIGHT07 to USERRIGHT10 keep this 1 as far as this dialog is concerned.
    for (int i = 0; i < 10; ++i)
        q.fieldByName(rechtSpalte(i)).setInteger(1);
    AfterScroll();
    DBEditNachname->setFocus();
}

// Returns the first failure as a message and sets feld to the control to correct; nullopt means
// the row may be saved. It shows nothing itself, because CheckRecord displays the message while
// vorSpeichern hands it on in an exception.
std::optional<ui::MessageRequest> TFormMitarbeiter::pruefung(QWidget*& feld)
{
    fb::Query& q = *IBOQueryBAS_EMPLOYEES;
    const QString fehlt = QStringLiteral("Fehlende Eingaben...");
    if (q.fieldByName(QStringLiteral("NAME1")).asString().isEmpty()) {
        feld = DBEditNachname;
        return ui::MessageRequest { ui::Icon::Error, fehlt,
            QStringLiteral("Sie müssen den Nachnamen des Mitarbeiters eingeben!"), ui::buttons(ui::Ok) };
    }
    const QString login = q.fieldByName(QStringLiteral("LOGIN")).asString();
    if (login.isEmpty()) {
        feld = DBEditLogin;
        return ui::MessageRequest { ui::Icon::Error, fehlt,
            QStringLiteral("Sie müssen den Anmeldenamen des Mitarbeiters eingeben!"), ui::buttons(ui::Ok) };
    }
    // Runs in the dialog's transaction, so it also finds login names that were saved here but are
    // not committed yet. The row's own ID is left out; otherwise saving an employee with an
    // unchanged login would report a duplicate of itself.
    fb::Statement s(DataModuleMain->IB_ConnectionMain, IB_TransactionMitarbeiter.get());
    s.setSql(QStringLiteral("select ID from BAS_EMPLOYEES where (LOGIN = :LOGIN) and (ID <> :ID)"));
    s.paramByName(QStringLiteral("LOGIN")).setString(login);
    s.paramByName(QStringLiteral("ID")).setInteger(q.fieldByName(QStringLiteral("ID")).asInteger());
    s.execute();
    if (s.hasRow()) {
        feld = DBEditLogin;
        return ui::MessageRequest { ui::Icon::Error, QStringLiteral("Anmeldename bereits vorhanden..."),
            QStringLiteral("Der von Ihnen eingegeben Anmeldename ist bereits vorhanden!\r\n\r\nBitte geben Sie einen "
                           "anderen Namen ein."),
            ui::buttons(ui::Ok) };
    }
    return std::nullopt;
}

// The test with its message on screen, for bestaetigen; afterwards the focus is on the field to
// correct.
bool TFormMitarbeiter::CheckRecord()
{
    QWidget* feld = nullptr;
    if (const auto meldung = pruefung(feld)) {
        ui::showMessage(*meldung);
        if (feld)
            feld->setFocus();
        return false;
    }
    return true;
}

// Runs before the row is written. Throwing leaves the post before it happens, so a row that fails
// pruefung stays in edit mode with its input, and the message travels in the exception to whoever
// asked for the save.
void TFormMitarbeiter::vorSpeichern(fb::Query& q)
{
    AenderungsStempelSetzen(q);
    QWidget* feld = nullptr;
    if (auto meldung = pruefung(feld)) {
        if (feld)
            feld->setFocus();
        throw TSpeichernAbgelehnt(std::move(*meldung));
    }
    // only the hash of a typed password is stored; an untouched field keeps the stored one
    if (kennwortGetippt_)
        q.fieldByName(QStringLiteral("PASSWD")).setString(rtl::hashPassword(EditKennwort->text().toUtf8()));
}

// Tells whether login is the user entered for the automatic login, and in aktiv whether that login
// is switched on. aktiv is written only when the names match, so the caller has to initialise it.
// Upper and lower case are ignored.
bool TFormMitarbeiter::IstUserImAutologin(const QString& login, bool& aktiv)
{
    try {
        const QString ini = ProgrammEinstellungsDatei();
        const QString benutzer = ReadINI(ini, QStringLiteral("Autologin"), QStringLiteral("Username"));
        if (benutzer.isEmpty() || benutzer.compare(login, Qt::CaseInsensitive) != 0)
            return false;
        // The automatic login is on when the login window is switched off: "FALSE" or "false" sets
        // aktiv to true, while "true" or a missing entry sets it to false.
        aktiv = ReadINI(ini, QStringLiteral("Login Settings"), QStringLiteral("ShowLogin"))
                    .compare(QLatin1String("FALSE"), Qt::CaseInsensitive)
            == 0;
        return true;
    } catch (...) {
        // an unreadable settings file names no automatic login
        return false;
    }
}

void TFormMitarbeiter::ActionLoeschenExecute()
{
    fb::Query& q = *IBOQueryBAS_EMPLOYEES;
    // The action is disabled for the user's own row and for rows without a name; this holds the
    // same rule for direct calls.
    if (!ActionLoeschen->isEnabled())
        return;
    // A new row is not in the database yet, so dropping it needs neither a question nor a delete
    // statement.
    if (q.state() == fb::DataSetState::Insert) {
        q.cancel();
        AfterScroll();
        return;
    }
    bool aktiv = false;
    // Determined before the delete, while the row can still supply its LOGIN; the result is used
    // for the question and again after the delete.
    const bool autologin = IstUserImAutologin(q.fieldByName(QStringLiteral("LOGIN")).asString(), aktiv) && aktiv;
    QString frage;
    if (autologin)
        frage = QStringLiteral("Dieser Benutzer ist als Benutzer für die Autoanmeldung am Programm angegeben.\r\nBeim "
                               "Löschen wird die Autoanmeldung deaktiviert, damit Sie sich dennoch am Programm "
                               "anmelden können.\r\n\r\n");
    frage += QStringLiteral("Möchten Sie den ausgewählten Benutzer wirklich löschen?");
    if (!FrageJaNein(QStringLiteral("Löschbestätigung..."), frage))
        return;
    // Ends a pending edit before the row is deleted by statements that bypass the query. If the
    // save is refused, nothing is deleted.
    if (!ZeileSpeichern(q))
        return;
    const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
    try {
        // the clerk of the documents goes back to none together with the delete, in the
        // dialog's transaction: Abbrechen undoes both
        ZeileMitVerweisenLoeschen(IB_TransactionMitarbeiter.get(), QStringLiteral("BAS_EMPLOYEES"), id,
            { QStringLiteral("update MOV_ORDERS set EMPLID = -100 where EMPLID = :ID"),
                QStringLiteral("update MOV_DELIVERIES set EMPLID = -100 where EMPLID = :ID"),
                QStringLiteral("update MOV_INVOICES set EMPLID = -100 where EMPLID = :ID"),
                QStringLiteral("update MOV_LETTERS set EMPLID = -100 where EMPLID = :ID") });
        // The delete does not pass through a post, so afterPost cannot set the flag. It is set
        // before the refresh so that an error there still leaves the delete known to
        // FormCloseQuery.
        geaendert_ = true;
        // The query still holds the deleted row until it is read again.
        q.refresh();
    } catch (const std::exception& e) {
        FehlerZeigen(QStringLiteral("Fehler beim Löschen..."), QString::fromUtf8(e.what()));
        return;
    }
    // Reached only after a successful delete. The login window is switched on again, because the
    // program could not log in automatically with a user who no longer exists.
    if (autologin)
        WriteINI(ProgrammEinstellungsDatei(), QStringLiteral("Login Settings"), QStringLiteral("ShowLogin"),
            QStringLiteral("true"));
    AfterScroll();
    GridView->setFocus();
}

void TFormMitarbeiter::ActionGrafikLadenExecute()
{
    ui::FileRequest r;
    r.caption = QStringLiteral("Unterschrift laden");
    r.filters = QStringList { QStringLiteral("Bitmaps (*.bmp)") };
    r.defaultSuffix = QStringLiteral("bmp");
    r.parent = this;
    const QString datei = ui::openFileName(r);
    if (datei.isEmpty())
        return;
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly)) {
        FehlerZeigen(QStringLiteral("Grafik laden..."), f.errorString());
        return;
    }
    const QByteArray bild = f.readAll();
    // Comes after reading the file, so a cancelled file choice or an unreadable file does not put
    // the row into edit mode.
    if (!DataSourceBAS_EMPLOYEES->ensureEditing())
        return;
    IBOQueryBAS_EMPLOYEES->fieldByName(QStringLiteral("SIGNATURE")).setBytes(bild);
    // The signature is shown in a label, not in an input field, so the change is reported by hand;
    // the question on closing depends on it.
    ui::ChangeWatch::of(*this).markChanged();
    ActionGrafikLoeschen->setEnabled(true);
    unterschriftZeigen();
}

void TFormMitarbeiter::ActionGrafikLoeschenExecute()
{
    if (!FrageJaNein(
            QStringLiteral("Löschbestätigung..."), QStringLiteral("Soll die Unterschrift wirklich gelöscht werden?")))
        return;
    if (!DataSourceBAS_EMPLOYEES->ensureEditing())
        return;
    // Sets the column to NULL rather than to empty bytes, which is what AfterScroll looks at when
    // it enables the delete command.
    IBOQueryBAS_EMPLOYEES->fieldByName(QStringLiteral("SIGNATURE")).clear();
    ui::ChangeWatch::of(*this).markChanged();
    ActionGrafikLoeschen->setEnabled(false);
    unterschriftZeigen();
}

// Saves nothing itself: closing with mrOk leads to FormCloseQuery, which can still refuse and keep
// the dialog open.
void TFormMitarbeiter::ActionOKExecute()
{
    setModalResult(mrOk);
}

void TFormMitarbeiter::ActionAbbrechenExecute()
{
    setModalResult(mrCancel);
}

// Saves the current row and commits the whole session. False means that the user has been told the
// reason and the dialog has to stay open.
bool TFormMitarbeiter::bestaetigen()
{
    fb::Query& q = *IBOQueryBAS_EMPLOYEES;
    // a row being edited is checked; stored rows were checked when they were saved
    const bool bearbeitet = q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
    if (bearbeitet && !CheckRecord())
        return false;
    // Posting runs pruefung once more through vorSpeichern; the check above comes first so that
    // its message and focus are dealt with before a post is tried.
    if (!ZeileSpeichern(q))
        return false;
    try {
        // Without a started transaction there is nothing to commit, and OK simply closes.
        if (IB_TransactionMitarbeiter->started())
            IB_TransactionMitarbeiter->commit();
    } catch (const std::exception& e) {
        FehlerZeigen(QStringLiteral("Fehler beim Speichern..."), QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Drops the row being edited first and then rolls back, which also undoes the rows saved and
// deleted earlier in this dialog.
void TFormMitarbeiter::verwerfen()
{
    IBOQueryBAS_EMPLOYEES->cancel();
    if (IB_TransactionMitarbeiter->started())
        IB_TransactionMitarbeiter->rollback();
}

void TFormMitarbeiter::FormCloseQuery(int result, bool& canClose)
{
    // Once the work is committed or rolled back, a further close request passes at once, without a
    // second question or commit.
    if (beendet_)
        return;
    bool ok = result == mrOk;
    if (!ok) {
        // "Abbrechen", Escape or the close box: the question exactly when something was typed,
        // saved or deleted in the dialog
        switch (ui::closeChoice(geaendert_ || ui::ChangeWatch::of(*this).changed())) {
        case ui::CloseChoice::Save:
            // Choosing to save in the question takes the same path as OK, including its checks, so
            // the dialog can still stay open.
            ok = true;
            break;
        case ui::CloseChoice::Discard:
            break;
        case ui::CloseChoice::Stay:
            canClose = false;
            return;
        }
    }
    if (ok) {
        if (!bestaetigen()) {
            canClose = false;
            return;
        }
    } else {
        verwerfen();
    }
    beendet_ = true;
}

// The Delete key in the grid works like the delete command. It is consumed even when the command
// is disabled, so the grid does not get to handle it in its own way.
bool TFormMitarbeiter::eventFilter(QObject* o, QEvent* e)
{
    if (o == GridView && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        if (ActionLoeschen->isEnabled())
            ActionLoeschenExecute();
        return true;
    }
    return ui::DialogBase::eventFilter(o, e);
}

namespace uFormMitarbeiter {
// Runs the editor modally and returns the given id unchanged, whether the user saved, cancelled or
// was refused.
int Bearbeiten(int id)
{
    // the menu offers the editor to administrators only; the editor checks it as well
    if (AktuelleBenutzerGruppe < kGruppeAdministrator) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Keine Berechtigung..."),
            QStringLiteral("Nur Benutzer der Gruppe \"Administrator\" dürfen die Mitarbeiter bearbeiten."),
            ui::buttons(ui::Ok) });
        return id;
    }
    // widened before the dialog's transaction starts, so that it sees the new format
    TDataModuleMain::KennwortSpalteVerbreitern(DataModuleMain->IB_ConnectionMain);
    TFormMitarbeiter form;
    form.Oeffnen();
    ui::execModal(form);
    return id;
}
}
