/*
 * Carries the ELSTER run of one firm. The constructor keeps the firm's data, works out the federal
 * tax number and fills the head of the processing log. The transfer module and the private folder
 * are made only when asked for; EntladeDLLTeleModul releases both, at the latest from the
 * destructor. The element builders look up the form field of a column, let its format letter turn
 * the value into text and put key and length around it. Clock, settings path and transfer factory
 * come from the shared ElsterUmgebung.
 */
#include "velmaro/bookkeeping/elster/uElsterSchnittstelle.h"

#include "platform/ui/core/Message.h"
#include "velmaro/bookkeeping/elster/uUN_ElsterSteuernummernPruefung.h"

#include <QDir>
#include <QTemporaryDir>

namespace elster {

// The function-local static gives the program one environment, made on the first call. Callers get
// a reference, so what is set there holds for later calls.
TElsterUmgebung& ElsterUmgebung()
{
    static TElsterUmgebung u;
    return u;
}

TElsterSchnittstelle::TElsterSchnittstelle(TElsterFirma firma)
    : firma_(std::move(firma))
{
    const TElsterUmgebung& u = ElsterUmgebung();
    protokoll_.Anwendungsname = u.AnwendungsnameLesen ? u.AnwendungsnameLesen() : u.Anwendungsname;
    protokoll_.Programmversion = u.Programmversion;
    protokoll_.EingegebeneSteuernummer = firma_.TAXNUMBER;
    protokoll_.Finanzamt = firma_.TAXOFFICE;
    bool ok = false;
    int amt = firma_.TAXOFFICE.trimmed().toInt(&ok);
    if (!ok)
        amt = 0;
    // Without an office of at least 1000 the federal number stays empty: "0123" reads as 123 and
    // is passed over. HttpTransfer refuses to print the declaration for an empty number just as
    // for "0".
    if (amt >= 1000 && !firma_.TAXNUMBER.trimmed().isEmpty()) {
        bundessteuernummer_ = QString::number(ErzeugeElsterSteuerNummer(firma_.TAXNUMBER.trimmed(), amt));
        protokoll_.Bundessteuernummer = bundessteuernummer_;
    }
}

// Defined here because the header only declares QTemporaryDir, and the unique_ptr needs the
// complete type to delete the folder.
TElsterSchnittstelle::~TElsterSchnittstelle()
{
    EntladeDLLTeleModul();
}

void TElsterSchnittstelle::esVeranlagungsZeitraumSetzen(const QString& zeitraum)
{
    if (zeitraum.isEmpty())
        return;
    zeitraum_ = zeitraum;
    protokoll_.Veranlagungszeitraum = zeitraum;
}

bool TElsterSchnittstelle::LadeDLLTeleModul(bool versand)
{
    // A loaded module is kept whatever `versand` says, and the settings file is read only while
    // loading. A changed endpoint therefore counts only after EntladeDLLTeleModul and a new load.
    if (modul_)
        return true;
    const TElsterUmgebung& u = ElsterUmgebung();
    QString fehler;
    std::unique_ptr<Transfer> t;
    try {
        if (u.TransferErzeugen) {
            t = u.TransferErzeugen(fehler);
        } else {
            const TElsterEinstellungen e = TElsterEinstellungen::Lesen(
                u.EinstellungsDatei.isEmpty() ? TElsterEinstellungen::StandardDatei() : u.EinstellungsDatei);
            if (versand && e.Endpunkt.isEmpty()) {
                fehler = QStringLiteral("Keine Empfangsadresse für die Übertragung eingerichtet.");
            } else {
                auto http = std::make_unique<HttpTransfer>(e);
                if (u.TransferEinrichten)
                    u.TransferEinrichten(*http);
                t = std::move(http);
            }
        }
    } catch (...) {
        // An exception from the factory or the set-up hook ends like a missing transfer, in the
        // two log entries below.
        t.reset();
    }
    if (!t) {
        protokoll_.ElsterRueckgabeFehlerHinzufuegen(4, protokoll_.evpHoleEigeneRueckgabeFehlerMeldungZuFehlerNummer(4));
        protokoll_.ElsterPlausiFehlerHinzufuegen(protokoll_.evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(7, 0));
        return false;
    }
    modul_ = std::make_unique<TElsterTeleModul>(std::move(t));
    return true;
}

bool TElsterSchnittstelle::EntladeDLLTeleModul()
{
    LoescheTemporaeresVerzeichnisVoranmeldung();
    modul_.reset();
    return true;
}

QString TElsterSchnittstelle::TemporaeresVerzeichnis()
{
    if (!temp_) {
        const QString basis = ElsterUmgebung().TempBasis;
        // QTemporaryDir makes the folder with mode 0700
        temp_ = basis.isEmpty() ? std::make_unique<QTemporaryDir>()
                                : std::make_unique<QTemporaryDir>(basis + QStringLiteral("/ElsterTemp-XXXXXX"));
        // A folder that could not be made is dropped, so the next call tries again.
        if (!temp_->isValid()) {
            temp_.reset();
            return {};
        }
    }
    return temp_->path();
}

void TElsterSchnittstelle::LoescheTemporaeresVerzeichnisVoranmeldung()
{
    temp_.reset(); // removes the folder with the record file
}

qint64 TElsterSchnittstelle::ErzeugeElsterSteuerNummer(const QString& steuernummer, int finanzamt)
{
    return ErzeugeElsterSteuerNr(steuernummer, finanzamt);
}

QString TElsterSchnittstelle::HoleLandesNummerVonElsterSteuerNummer(qint64 nummer)
{
    return LandesNummer(nummer);
}

bool TElsterSchnittstelle::ErstelleBeraterKennzahlUmsatzSteuerVoranmeldung(const QString& name, QString& element) const
{
    const QString text = QStringLiteral("%1*%2").arg(Herstellernummer, 5).arg(name);
    // The length counts itself and the "09", hence the 4: "74931*Velmaro" has 13 characters and
    // gives "170974931*Velmaro".
    element = QStringLiteral("%1").arg(text.size() + 4, 2, 10, QLatin1Char('0')) + QStringLiteral("09") + text;
    return true;
}

bool TElsterSchnittstelle::ErstelleDatenTeilUmsatzSteuerVoranmeldung(
    const QString& spalte, const QVariant& wert, int jahr, QString& element) const
{
    element.clear();
    if (spalte.isEmpty())
        return false;
    TElsterVordruckFeldUStVoranmeldung feld;
    if (!zuordnungen_.HoleVordruckFeldUstVoranmeldungZuDatenbankFeldname(spalte, jahr, feld))
        return false;
    QString text;
    if (!formatierungen_.FormatiereWertUStVoranmeldung(wert, feld.Kennzeichen, text))
        return false;
    // The 2 is the length field itself: Kennzahl "83" with the text "1234" gives "08831234".
    // PruefeDatensatzUStVA steps from element to element by this number.
    element = QStringLiteral("%1").arg(feld.Kennzahl.size() + text.size() + 2, 2, 10, QLatin1Char('0')) + feld.Kennzahl
        + text;
    return true;
}

bool TElsterSchnittstelle::ErstelleDatenTeilUmsatzSteuerErklaerung(const QString& spalte, const QVariant& wert,
    const QString& spalte2, const QVariant& wert2, int jahr, QString& element) const
{
    // The name of the second column has no influence; its value goes to the formatter, where the
    // range letters use it.
    Q_UNUSED(spalte2)
    element.clear();
    if (spalte.isEmpty())
        return false;
    TElsterVordruckFeldUStErklaerung feld;
    if (!zuordnungen_.HoleVordruckFeldUStErklaerungZuDatenbankFeldname(spalte, jahr, feld))
        return false;
    QString text;
    if (!formatierungen_.FormatiereWertUStErklaerung(wert, wert2, feld.Kennzeichen, text))
        return false;
    // The length covers the value alone, unlike in the pre-return: "1234,50" is announced as
    // "007".
    element = feld.Schluessel + QStringLiteral("0100001") + QString(10, QLatin1Char(' '))
        + QStringLiteral("%1").arg(text.size(), 3, 10, QLatin1Char('0')) + text;
    return true;
}

bool TElsterSchnittstelle::DruckeTeilnahmeErklaerung(QString& fehler)
{
    fehler.clear();
    if (!LadeDLLTeleModul()) {
        // the log holds why; the caller shows a text, never an empty box
        fehler = protokoll_.evpHoleEigeneRueckgabeFehlerMeldungZuFehlerNummer(4) + QLatin1Char(' ')
            + protokoll_.evpHoleEigenePlausiFehlerMeldungZuFehlerNummer(7, 0).section(QLatin1Char('|'), 4);
        return false;
    }
    TTeilnahmeErklaerung d;
    d.Bundessteuernummer = bundessteuernummer_;
    d.Finanzamt = firma_.TAXOFFICE;
    d.Name1 = firma_.NAME1;
    d.Name2 = firma_.NAME2;
    d.Strasse = firma_.STREET;
    d.PLZ = firma_.ZIPCODE;
    d.Ort = firma_.CITY;
    d.Flag1 = true;
    // With Flag2 off, HttpTransfer leaves the sentence about the annual return out of the
    // declaration.
    d.Flag2 = false;
    d.Datum = ElsterUmgebung().Jetzt().date();
    QString text;
    if (modul_->PrintTeilnahmeerklaerung(d, text) == 0)
        return true;
    // the module's list holds one error; its text field is what the user reads
    const QString lesbar = text.count(QLatin1Char('|')) >= 4 ? text.section(QLatin1Char('|'), 4, 4) : text;
    // From "2|0|UST|0|Text|" only "Text" remains; a message with fewer than four bars is shown
    // whole.
    fehler = lesbar.isEmpty() ? QStringLiteral("Die Teilnahmeerklärung konnte nicht gedruckt werden.") : lesbar;
    return false;
}

bool TeilnahmeErklaerungAusdrucken(const TElsterFirma& firma, QWidget* parent)
{
    TElsterSchnittstelle s(firma);
    QString fehler;
    if (s.DruckeTeilnahmeErklaerung(fehler))
        return true;
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = QStringLiteral("Fehler beim Drucken...");
    r.text = fehler;
    r.parent = parent;
    ui::showMessage(r);
    return false;
}

} // namespace elster
