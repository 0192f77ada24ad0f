/*
 * Lets the user edit the export parameters held in one row of SYS_FINACCSYSTEMS, row 1 or row 4.
 * Both Anzeigen functions run the same template: the data object reads the row into Werte,
 * FormShow copies Werte into the fields, and OK checks the fields and writes them back through
 * Schreiben in the same transaction. The base dialog owns the OK, cancel and close flow, while the
 * derived dialogs supply the fields, the rules and the columns to write. Lesen has to run before
 * the dialog opens, because saving is refused while ZeileVorhanden is false. The template confirms
 * or discards the transaction once the dialog has closed.
 */
#include "velmaro/bookkeeping/records/uFO_FibuSystemKonfiguration.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/routines/MyStringRoutines.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>

namespace {

// These are ID values in SYS_FINACCSYSTEMS and end up as SystemID; another number here makes the
// dialog read and overwrite another row.
constexpr int kDatev = 1;
constexpr int kDiamant = 4;

// the columns a dialog may write (names of the statement, never the user's)
const QStringList& erlaubteSpalten()
{
    // Lesen copies exactly these columns and Schreiben accepts no others. A new field needs its
    // column here first, otherwise Werte.value gives an empty text for it and saving throws.
    static const QStringList spalten { QStringLiteral("CONSULTANT_NO"), QStringLiteral("CONSULTANT_NAME"),
        QStringLiteral("CLIENT_NO"), QStringLiteral("ACCOUNT_LENGTH"), QStringLiteral("USERPASSWORD"),
        QStringLiteral("CODE_CUSTOMERS_INVOICES"), QStringLiteral("CODE_CUSTOMERS_CREDITNOTES"),
        QStringLiteral("CODE_CASHBOOK"), QStringLiteral("CODE_PAYMENTS") };
    return spalten;
}

} // namespace

TFO_FibuSystemKonfigurationDM::TFO_FibuSystemKonfigurationDM(fb::Transaction* transaktion, int systemId)
    : TFibuTransaktion(transaktion)
    , SystemID(systemId)
{
}

void TFO_FibuSystemKonfigurationDM::Lesen()
{
    // The caller's transaction may be running already; the read then joins it and sees its
    // uncommitted changes.
    if (!Transaktion().started())
        Transaktion().start();
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, &Transaktion());
    q.setSql(QStringLiteral("SELECT * FROM SYS_FINACCSYSTEMS WHERE (ID=:ID)"));
    q.paramByName(QStringLiteral("ID")).setInteger(SystemID);
    q.open();
    // Kept for later, because an UPDATE on a missing row would change nothing; Schreiben and both
    // dialogs refuse to save while this is false.
    ZeileVorhanden = !q.eof();
    // Emptied even when no row is found, so a repeated read leaves no old values and the dialogs
    // then start with blank fields.
    Werte.clear();
    if (ZeileVorhanden)
        for (const QString& s : erlaubteSpalten())
            Werte.insert(s, q.fieldByName(s).asString());
    q.close();
}

// Builds one UPDATE from the keys of the map, each column name serving as its parameter name too.
// CLIENT_NO and CODE_CASHBOOK give "SET CLIENT_NO=:CLIENT_NO, CODE_CASHBOOK=:CODE_CASHBOOK,
// EDITUSER=...". The map must hold at least one column, since an empty one would leave a comma
// right after SET. Nothing is committed here.
bool TFO_FibuSystemKonfigurationDM::Schreiben(const QMap<QString, QString>& spalten)
{
    if (!ZeileVorhanden)
        return false;
    QStringList zuweisungen;
    for (auto it = spalten.begin(); it != spalten.end(); ++it) {
        // Column names cannot be bound as parameters and go into the SQL text as they are, so a
        // name outside the list ends the call before a statement exists. The values are bound
        // separately below.
        if (!erlaubteSpalten().contains(it.key()))
            throw std::invalid_argument("unknown column");
        zuweisungen << it.key() + QStringLiteral("=:") + it.key();
    }
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &Transaktion());
    s.setSql(QStringLiteral("UPDATE SYS_FINACCSYSTEMS SET ") + zuweisungen.join(QStringLiteral(", "))
        + QStringLiteral(", EDITUSER=:EDITUSER, EDITDATE=:EDITDATE WHERE ID=:ID"));
    for (auto it = spalten.begin(); it != spalten.end(); ++it)
        s.paramByName(it.key()).setString(it.value());
    s.paramByName(QStringLiteral("EDITUSER")).setInteger(FibuBenutzer());
    s.paramByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
    s.paramByName(QStringLiteral("ID")).setInteger(SystemID);
    s.execute();
    // No affected row means the row has gone since Lesen read it; the caller then gets false
    // instead of an exception.
    return s.rowsAffected() == 1;
}

// Builds only the frame: heading, empty form layout and the two buttons. The derived constructors
// set the heading text and add their rows to formular_, so both must exist when this constructor
// ends.
TFO_FibuSystemKonfiguration01::TFO_FibuSystemKonfiguration01(TFO_FibuSystemKonfigurationDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
{
    QVBoxLayout* spalte = FibuKopfSpalte(clientArea(), {}, false, &kopf_);
    formular_ = new QFormLayout;
    spalte->addLayout(formular_);
    spalte->addStretch(1);
    std::tie(ActionOK, ActionAbbrechen) = FibuFussOkAbbrechen(
        *this, QStringLiteral("ActionOK"), QStringLiteral("OK"), [this] { ActionOKExecute(); },
        [this] {
            // Set before the modal result, because reject() asks about unsaved input as long as
            // this flag is false.
            abbrechen_ = true;
            setModalResult(mrAbort);
        });
    setEnterAsTab(true);
}

// The client area is the parent and therefore owns the field; the dialogs keep plain pointers and
// must not delete them. The caller still has to add the field to the layout.
QLineEdit* TFO_FibuSystemKonfiguration01::textFeld(const char* name, const QString& hinweis)
{
    auto* feld = new QLineEdit(clientArea());
    feld->setObjectName(QLatin1String(name));
    if (!hinweis.isEmpty())
        feld->setToolTip(hinweis);
    return feld;
}

// Checks, saves and closes in this order. A broken rule or a failed save leaves the dialog open
// with the input intact, so the user can correct it and press OK again. reject() uses the same
// path when the user closes the window and chooses to save.
void TFO_FibuSystemKonfiguration01::ActionOKExecute()
{
    const QString fehler = DatenPruefen();
    if (!fehler.isEmpty()) {
        MeldungAnzeigen(fehler);
        return;
    }
    // mrOk is set only after a successful save, because konfigurationAnzeigen takes this result as
    // the signal to confirm the transaction.
    if (DATEVEinstellungenSpeichern())
        setModalResult(mrOk);
}

// Closing by any way other than the cancel button first goes through the question about unsaved
// input, which gets ActionOKExecute as its save action. A false answer keeps the dialog open.
void TFO_FibuSystemKonfiguration01::reject()
{
    if (!abbrechen_ && !FibuSchliessenOhneSpeichern(this, [this] { ActionOKExecute(); }))
        return;
    ui::DialogBase::reject();
}

// --- DATEV ---------------------------------------------------------------------------------

TFO_DATEVKonfiguration01::TFO_DATEVKonfiguration01(TFO_FibuSystemKonfigurationDM& dm, QWidget* parent)
    : TFO_FibuSystemKonfiguration01(dm, parent)
{
    setObjectName(QStringLiteral("FO_DATEVKonfiguration01"));
    setWindowTitle(QStringLiteral("Einstellungen DATEV-Schnittstelle"));
    kopf_->setText(QStringLiteral("Stellen Sie hier die nötigen Parameter für den Fibu-Export\nim Datev-Format ein.\n\n"
                                  "Nähere Informationen erhalten Sie bei Ihrem Steuerberater."));
    RzEdit_Beraternummer = textFeld("RzEdit_Beraternummer",
        QStringLiteral(
            "Geben Sie hier die Beraternummer ein.\nSie erhalten sie von der DATEV oder\nIhrem Steuerberater."));
    formular_->addRow(QStringLiteral("Beraternummer:"), RzEdit_Beraternummer);
    RzEdit_Beratername = textFeld("RzEdit_Beratername",
        QStringLiteral(
            "Geben Sie hier den Beraternamen ein.\nSie erhalten ihn von der DATEV oder\nIhrem Steuerberater."));
    formular_->addRow(QStringLiteral("Beratername:"), RzEdit_Beratername);
    RzEdit_Mandantennummer = textFeld("RzEdit_Mandantennummer",
        QStringLiteral(
            "Geben Sie hier die Mandantennummer ein.\nSie erhalten ihn von der DATEV oder\nIhrem Steuerberater."));
    formular_->addRow(QStringLiteral("Mandantennummer:"), RzEdit_Mandantennummer);
    cxSpinEditStellenSachkonten = new QSpinBox(clientArea());
    cxSpinEditStellenSachkonten->setObjectName(QStringLiteral("cxSpinEditStellenSachkonten"));
    cxSpinEditStellenSachkonten->setRange(4, 8);
    cxSpinEditStellenSachkonten->setValue(4);
    cxSpinEditStellenSachkonten->setToolTip(QStringLiteral("Geben Sie hier die Länge der Sachkonten-\nnummern ein. "
                                                           "Nähere Angaben erhalten Sie\nvon Ihrem Steuerberater."));
    formular_->addRow(QStringLiteral("Anzahl Stellen Sachkonten:"), cxSpinEditStellenSachkonten);
    RzEdit_Passwort = textFeld("RzEdit_Passwort",
        QStringLiteral("Geben Sie hier das Passwort ein.\nNähere Angaben erhalten Sie\nvon Ihrem Steuerberater."));
    RzEdit_Passwort->setEchoMode(QLineEdit::Password);
    formular_->addRow(QStringLiteral("Passwort:"), RzEdit_Passwort);
    RzEdit_Passwort2 = textFeld("RzEdit_Passwort2", QStringLiteral("Wiederholen Sie zur Bestätigung\ndas Passwort."));
    RzEdit_Passwort2->setEchoMode(QLineEdit::Password);
    formular_->addRow(QStringLiteral("Passwort wiederholen:"), RzEdit_Passwort2);
}

void TFO_DATEVKonfiguration01::FormShow()
{
    RzEdit_Beraternummer->setText(dm_.Werte.value(QStringLiteral("CONSULTANT_NO")));
    RzEdit_Beratername->setText(dm_.Werte.value(QStringLiteral("CONSULTANT_NAME")));
    RzEdit_Mandantennummer->setText(dm_.Werte.value(QStringLiteral("CLIENT_NO")));
    int stellen = 4;
    // The default is set again after a failed conversion, so an empty or unreadable column gives 4
    // whatever alsInt leaves in its argument.
    if (!alsInt(dm_.Werte.value(QStringLiteral("ACCOUNT_LENGTH")), stellen))
        stellen = 4;
    // The spin box clamps to its range of 4 to 8: a stored 12 appears as 8, and the next OK writes
    // 8 back.
    cxSpinEditStellenSachkonten->setValue(stellen);
    // the stored password is not shown: empty fields keep it
    RzEdit_Passwort->clear();
    RzEdit_Passwort2->clear();
    // The placeholder only hints that a password exists. It is not part of text(), so untouched
    // fields still read as empty and saving takes them as "keep the password".
    if (!TFIBUExport::Kennwort(dm_.SystemID).isEmpty()) {
        RzEdit_Passwort->setPlaceholderText(QStringLiteral("(unverändert)"));
        RzEdit_Passwort2->setPlaceholderText(QStringLiteral("(unverändert)"));
    }
}

// Reports the first broken rule in the order of the fields; the others show up one by one on the
// next attempts.
QString TFO_DATEVKonfiguration01::DatenPruefen() const
{
    if (RzEdit_Beraternummer->text().isEmpty())
        return QStringLiteral("Sie müssen eine Beraternummer eingeben!");
    if (RzEdit_Beratername->text().isEmpty())
        return QStringLiteral("Sie müssen einen Beraternamen eingeben!");
    if (RzEdit_Mandantennummer->text().isEmpty())
        return QStringLiteral("Sie müssen eine Mandantennummer eingeben!");
    if (cxSpinEditStellenSachkonten->value() == 0)
        return QStringLiteral("Sie müssen die Anzahl der Stellen für Sachkonten eingeben!");
    // Two empty fields are equal and pass, which is how an unchanged password gets through.
    if (RzEdit_Passwort->text() != RzEdit_Passwort2->text())
        return QStringLiteral("Das Passwort und die Passwortwiederholung sind unterschiedlich!");
    return {};
}

// Writes the table row first and the password second. If storing the password fails, the UPDATE is
// still pending in the transaction and the dialog stays open, so a second OK repeats both steps
// and a cancel discards them.
bool TFO_DATEVKonfiguration01::DATEVEinstellungenSpeichern()
{
    if (!dm_.ZeileVorhanden)
        return false;
    try {
        const QMap<QString, QString> spalten { { QStringLiteral("CONSULTANT_NO"), RzEdit_Beraternummer->text() },
            { QStringLiteral("CONSULTANT_NAME"), RzEdit_Beratername->text() },
            { QStringLiteral("CLIENT_NO"), RzEdit_Mandantennummer->text() },
            { QStringLiteral("ACCOUNT_LENGTH"), QString::number(cxSpinEditStellenSachkonten->value()) },
            // a password of an older installation leaves the table
            { QStringLiteral("USERPASSWORD"), QString() } };
        // Comes before the password, so a row that has disappeared leaves the stored password as
        // it was.
        if (!dm_.Schreiben(spalten))
            return false;
        // Werte still holds what Lesen found, although the UPDATE above has just emptied the
        // column; this is the last chance to move an old password out of the table.
        const QString alt = dm_.Werte.value(QStringLiteral("USERPASSWORD"));
        const QString neu = RzEdit_Passwort->text();
        // A new entry wins over the old table value. With "abc" typed, "abc" is stored; with
        // nothing typed and "x" in the table, "x" is moved; with both empty KennwortSetzen is not
        // called and the present password stays. A failure is thrown so that it ends in the same
        // message as a database error.
        if ((!neu.isEmpty() || !alt.isEmpty()) && !TFIBUExport::KennwortSetzen(dm_.SystemID, neu.isEmpty() ? alt : neu))
            throw std::runtime_error("settings file");
        return true;
    } catch (const std::exception&) {
        MeldungAnzeigen(QStringLiteral("Es ist ein Fehler beim Speichern der DATEV-Einstellungen aufgetreten!"));
        return false;
    }
}

// --- DIAMANT -------------------------------------------------------------------------------

TFO_DIAMANTKonfiguration01::TFO_DIAMANTKonfiguration01(TFO_FibuSystemKonfigurationDM& dm, QWidget* parent)
    : TFO_FibuSystemKonfiguration01(dm, parent)
{
    setObjectName(QStringLiteral("FO_DIAMANTKonfiguration01"));
    setWindowTitle(QStringLiteral("Einstellungen DIAMANT-Schnittstelle"));
    kopf_->setText(QStringLiteral("Stellen Sie hier die nötigen Parameter für den Fibu-Export\nim Diamant/2-Format "
                                  "ein.\n\nNähere Informationen erhalten Sie bei Ihrem Steuerberater."));
    RzEdit_Mandantennummer = textFeld("RzEdit_Mandantennummer");
    formular_->addRow(QStringLiteral("Mandantennummer:"), RzEdit_Mandantennummer);
    RzEdit_BelegnummernkreisRechnungen = textFeld("RzEdit_BelegnummernkreisRechnungen");
    formular_->addRow(QStringLiteral("Belegnummernkreis für Ausgangsrechnungen:"), RzEdit_BelegnummernkreisRechnungen);
    RzEdit_BelegnummernkreisGutschriften = textFeld("RzEdit_BelegnummernkreisGutschriften");
    formular_->addRow(QStringLiteral("Belegnummernkreis für Gutschriften:"), RzEdit_BelegnummernkreisGutschriften);
    RzEdit_BelegnummernkreisKassenbuch = textFeld("RzEdit_BelegnummernkreisKassenbuch");
    formular_->addRow(QStringLiteral("Belegnummernkreis für das Kassenbuch:"), RzEdit_BelegnummernkreisKassenbuch);
    RzEdit_BelegnummernkreisZahlungseingaenge = textFeld("RzEdit_BelegnummernkreisZahlungseingaenge");
    formular_->addRow(
        QStringLiteral("Belegnummernkreis für Zahlungseingänge:"), RzEdit_BelegnummernkreisZahlungseingaenge);
}

void TFO_DIAMANTKonfiguration01::FormShow()
{
    // Without a row Werte is empty and each field starts blank.
    RzEdit_Mandantennummer->setText(dm_.Werte.value(QStringLiteral("CLIENT_NO")));
    RzEdit_BelegnummernkreisRechnungen->setText(dm_.Werte.value(QStringLiteral("CODE_CUSTOMERS_INVOICES")));
    RzEdit_BelegnummernkreisGutschriften->setText(dm_.Werte.value(QStringLiteral("CODE_CUSTOMERS_CREDITNOTES")));
    RzEdit_BelegnummernkreisKassenbuch->setText(dm_.Werte.value(QStringLiteral("CODE_CASHBOOK")));
    RzEdit_BelegnummernkreisZahlungseingaenge->setText(dm_.Werte.value(QStringLiteral("CODE_PAYMENTS")));
}

// All five fields are mandatory; the first empty one decides the message.
QString TFO_DIAMANTKonfiguration01::DatenPruefen() const
{
    if (RzEdit_Mandantennummer->text().isEmpty())
        return QStringLiteral("Sie müssen eine Mandantennummer eingeben!");
    if (RzEdit_BelegnummernkreisRechnungen->text().isEmpty())
        return QStringLiteral("Den Belegnummernkreis für Ausgangsrechnungen angeben!");
    if (RzEdit_BelegnummernkreisGutschriften->text().isEmpty())
        return QStringLiteral("Den Belegnummernkreis für Gutschriften angeben!");
    if (RzEdit_BelegnummernkreisKassenbuch->text().isEmpty())
        return QStringLiteral("Den Belegnummernkreis für das Kassenbuch angeben!");
    if (RzEdit_BelegnummernkreisZahlungseingaenge->text().isEmpty())
        return QStringLiteral("Den Belegnummernkreis für Zahlungseingänge angeben!");
    return {};
}

// Stores the DIAMANT fields in spite of its name, which comes from the base class. CLIENT_NO is
// also written by the DATEV dialog, but SystemID keeps the two values in separate rows.
bool TFO_DIAMANTKonfiguration01::DATEVEinstellungenSpeichern()
{
    if (!dm_.ZeileVorhanden)
        return false;
    try {
        return dm_.Schreiben({ { QStringLiteral("CLIENT_NO"), RzEdit_Mandantennummer->text() },
            { QStringLiteral("CODE_CUSTOMERS_INVOICES"), RzEdit_BelegnummernkreisRechnungen->text() },
            { QStringLiteral("CODE_CUSTOMERS_CREDITNOTES"), RzEdit_BelegnummernkreisGutschriften->text() },
            { QStringLiteral("CODE_CASHBOOK"), RzEdit_BelegnummernkreisKassenbuch->text() },
            { QStringLiteral("CODE_PAYMENTS"), RzEdit_BelegnummernkreisZahlungseingaenge->text() } });
    } catch (const std::exception&) {
        MeldungAnzeigen(QStringLiteral("Es ist ein Fehler beim Speichern der DIAMANT-Einstellungen aufgetreten!"));
        return false;
    }
}

namespace {

// Runs one dialog from reading the row to ending the transaction and returns true only after OK.
// Fenster must have a constructor taking the data object, to which it keeps a reference, so dm has
// to outlive the window.
template<class Fenster> bool konfigurationAnzeigen(fb::Transaction* transaktion, int systemId, const QString& name)
{
    std::unique_ptr<TFO_FibuSystemKonfigurationDM> dm;
    std::unique_ptr<Fenster> fenster;
    {
        // The block ends the wait cursor before the dialog opens; otherwise it would stay on
        // during the user's input.
        ui::WaitCursor sanduhr;
        dm = std::make_unique<TFO_FibuSystemKonfigurationDM>(transaktion, systemId);
        dm->Lesen();
        fenster = std::make_unique<Fenster>(*dm);
    }
    const bool ok = ui::execModal(*fenster) == ui::DialogBase::mrOk;
    fenster.reset();
    if (!ok) {
        dm->Verwerfen();
        return false;
    }
    // Without a transaction of its own the function confirms nothing and skips the reload: the
    // saved values are then still pending, and the caller decides about them.
    if (dm->EigeneTransaktion()) {
        dm->Bestaetigen();
        // The loaded export settings are refreshed only when the edited system is the one in use,
        // and only after Bestaetigen, so that the reload finds the new values.
        if (Global && Global->FIBUExport && Global->FIBUExport->AktuellesFIBUSystem.Name == name)
            Global->FIBUExport->HoleDaten();
    }
    return true;
}

} // namespace

bool uFO_DATEVKonfigurationDM::Anzeigen(fb::Transaction* transaktion)
{
    return konfigurationAnzeigen<TFO_DATEVKonfiguration01>(transaktion, kDatev, QStringLiteral("DATEV"));
}

bool uFO_DIAMANTKonfigurationDM::Anzeigen(fb::Transaction* transaktion)
{
    // The exact spelling counts, because the name is compared with AktuellesFIBUSystem.Name to
    // decide about the reload.
    return konfigurationAnzeigen<TFO_DIAMANTKonfiguration01>(transaktion, kDiamant, QStringLiteral("Diamant/2"));
}
