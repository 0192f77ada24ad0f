#pragma once
// The dialog "Einstellungen allgemein": the settings of this workstation in the program's
// settings file (automatic login, folders, fax printer, copies per document kind, scanner,
// calendar reminder, PDF fonts, resolutions and colour depths). Every check runs before the
// first key is written; a save that cannot write keeps the dialog open.
//
// The automatic-login password is sealed in the settings file and never shown again: the
// field stays empty with "(gespeichert)" beside it, and an empty field keeps what is stored.
// A typed password is checked against the stored hash of the user in the database whose
// users the dialog lists.
#include "platform/fb/Connection.h"
#include "platform/ui/core/DialogBase.h"

#include <QStringList>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

class TFormEinstellungen : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormEinstellungen(QWidget* parent = nullptr);
    ~TFormEinstellungen() override;

    // fills the user list of the logged-in client database
    void BenutzerListeOeffnen();
    void LoadINIValues();
    // the checks in their order; false after the first failing one (message shown)
    bool PruefeEingaben();
    // writes every key; false when one could not be written
    bool Speichern();
    // the users of the client database named `datenbank` (its section of the settings file)
    void BenutzerBeiDatenbankwechselHolen(const QString& benutzer, const QString& passwort);
    // true once a save went through
    bool Ergebnis() const { return ergebnis_; }
    // the fonts the check list offers (the installed ones unless a test sets them)
    static void SchriftartenSetzen(const QStringList& namen);

    QTabWidget* Seiten = nullptr;
    QWidget *TabGrund1 = nullptr, *TabGrund2 = nullptr, *TabGrund3 = nullptr;
    // Grundeinstellungen 1
    QRadioButton *RadioButtonAnmeldungJa = nullptr, *RadioButtonAnmeldungNein = nullptr;
    QComboBox *ComboBoxStdDatenbank = nullptr, *wwDBLookupComboBenutzer = nullptr;
    QLineEdit* EditPasswort = nullptr;
    QLabel *LabelStdDatenbank = nullptr, *LabelBenutzer = nullptr, *LabelPasswort = nullptr,
           *LabelPasswortGespeichert = nullptr;
    QLineEdit *EditPfadZ = nullptr, *EditPfadV = nullptr, *EditPfadDokumente = nullptr,
              *EditPfadRechnungsarchiv = nullptr;
    QPushButton *ButtonPfadZ = nullptr, *ButtonPfadV = nullptr, *ButtonPfadDokumente = nullptr,
                *ButtonPfadRechnungsarchiv = nullptr;
    QCheckBox *CheckBoxRechnungsarchiv = nullptr, *CheckBoxLeadingZero = nullptr;
    QComboBox* ComboBoxFaxPrinter = nullptr;
    // Grundeinstellungen 2
    QLineEdit *EditAngebote = nullptr, *EditAuftragsbestaetigungen = nullptr, *EditLieferscheine = nullptr,
              *EditRechnungen = nullptr, *EditBestellungen = nullptr;
    QWidget *PanelAuftragsbestaetigungen = nullptr, *PanelLieferscheine = nullptr;
    QRadioButton *RadioButtonScannerJa = nullptr, *RadioButtonScannerNein = nullptr,
                 *RadioButtonInvertierenJa = nullptr, *RadioButtonInvertierenNein = nullptr;
    QLineEdit *EditScannerDPI_X = nullptr, *EditScannerDPI_Y = nullptr;
    QComboBox* wwDBComboBoxScannerFarbe = nullptr;
    QCheckBox* CheckBoxReminder = nullptr;
    // Grundeinstellungen 3
    QTabWidget* PDFSeiten = nullptr;
    QListWidget* RzCheckListPDFFonts = nullptr;
    std::array<QSpinBox*, 3> PDF_DPI {}; // export, mail, archive
    std::array<QComboBox*, 3> PDF_Format {};

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void seite1Aufbauen();
    void seite2Aufbauen();
    void seite3Aufbauen();
    void datenbankenZeigen(const QString& gewaehlt);
    void anmeldungUmschalten(bool ja, bool vomBenutzer);
    void benutzerVerlassen();
    void ordnerWaehlen(QLineEdit* feld, const QString& titel);
    bool fehler(QWidget* seite, QWidget* feld, const QString& text, bool leeren);
    bool passwortPruefen(const QString& login, const QString& passwort);
    bool gespeichertesPasswortGilt() const;
    void benutzerZeigen(fb::Connection& c);
    bool speichernUndMelden();

    // the dialog's own connection to another client database, only while it lists its users
    fb::Connection IB_ConnectionBenutzer;
    bool fremdeDatenbank_ = false;
    bool fragen_ = false; // ask before switching to "Ja" (set once shown)
    bool gezeigt_ = false;
    bool ergebnis_ = false;
    QString benutzerBeimBetreten_;
    bool imBenutzerfeld_ = false;
    // what the settings file held when the dialog opened
    QString gespeicherterBenutzer_, gespeicherteDatenbank_;
    bool passwortGespeichert_ = false;
    QStringList gewaehlteSchriften_;
};

// Shows the dialog; true when it was closed with a save that went through.
bool EinstellungenBearbeiten();
