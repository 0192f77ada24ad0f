/*
 * Drives an outside postage program through one mark object and turns its exceptions into result
 * codes with a German message in meldung. GetStampObject makes the object on first need, using the
 * factory held by StampObjectFabrik; the setters, dialogs and print calls go through it first,
 * while DruckBeenden and the destructor act only on an object that already exists. A paid print
 * switches to print mode, checks the mark, buys the code and checks again; DruckBeenden then
 * releases the mark and leaves print mode.
 */
#include "velmaro/output/uSTAMPITVerwaltung.h"

#include <exception>

namespace output {

namespace {

const QString kAbsatz = QStringLiteral("\r\n\r\n");

QString text(const std::exception& e)
{
    return QString::fromLocal8Bit(e.what());
}

} // namespace

std::function<std::unique_ptr<IStampObject>()>& StampObjectFabrik()
{
    // The static lives inside the function, so it exists from the first call on, even one made
    // during static initialisation; it is empty until a provider assigns to the returned
    // reference.
    static std::function<std::unique_ptr<IStampObject>()> fabrik;
    return fabrik;
}

// Keeps at most three characters of the code: "ABCDE" becomes "ABC", a shorter code stays as it
// is.
TSTAMPITVerwaltung::TSTAMPITVerwaltung(const QString& anwendungsCode, quint16 nummer)
    : code_(anwendungsCode.left(3))
    , nummer_(nummer)
{
}

TSTAMPITVerwaltung::~TSTAMPITVerwaltung()
{
    if (!objekt_)
        return;
    // An exception leaving a destructor would end the program, so a failed release is swallowed
    // here.
    try {
        objekt_->Matrixcode(false, true);
    } catch (const std::exception&) {
        // the object goes anyway
    }
}

int TSTAMPITVerwaltung::GetStampObject(QString& meldung)
{
    // An existing object is reused, so repeated calls neither configure it again nor touch
    // meldung.
    if (objekt_)
        return stOk;
    try {
        if (!StampObjectFabrik())
            throw std::runtime_error("Es ist kein Frankierprogramm eingerichtet.");
        std::unique_ptr<IStampObject> o = StampObjectFabrik()();
        if (!o)
            throw std::runtime_error("Das Frankierprogramm hat kein Objekt geliefert.");
        // The local o is configured first: if one of these calls throws, objekt_ stays empty and
        // the next call starts afresh instead of using a half-configured object.
        o->Anwendung(QStringLiteral("WUX"), code_, nummer_);
        o->SetInitialisiert(true);
        objekt_ = std::move(o);
    } catch (const std::exception& e) {
        meldung = QStringLiteral("Die ActiveX-Komponente \"BSStampObjectNG\" konnte  nicht erzeugt werden:") + kAbsatz
            + text(e);
        return stFehler;
    }
    return stOk;
}

// Shared first step of both prints; on success the object stays in print mode until DruckBeenden
// or a failed Portodruck switches it back.
int TSTAMPITVerwaltung::druckmodusAn(QString& meldung)
{
    if (const int r = GetStampObject(meldung); r != stOk)
        return r;
    try {
        objekt_->SetDruckmodus(true);
    } catch (const std::exception&) {
        meldung = QStringLiteral("Unit STAMPITLogik: Der Frankiervermerk konnte für den Testdruck nicht in den Zustand "
                                 "\"druckend\" geschaltet ");
        return stFehler;
    }
    return stOk;
}

int TSTAMPITVerwaltung::Testdruck(QString& meldung)
{
    return druckmodusAn(meldung);
}

int TSTAMPITVerwaltung::Portodruck(QString& meldung)
{
    if (const int r = druckmodusAn(meldung); r != stOk)
        return r;
    int ergebnis = stOk;
    try {
        // Completeness is checked before Matrixcode(true, true), so an incomplete mark ends as
        // stHinweis without a purchase.
        if (!objekt_->Vollstaendig()) {
            meldung
                = QStringLiteral("Der Frankiervermerk ist nicht korrekt ausgefüllt.\r\nPrüfen Sie, ob in der letzten "
                                 "Adresszeile an vorderster Stelle die Postleitzahl steht und eine Versandart "
                                 "ausgewählt ist.");
            ergebnis = stHinweis;
        } else {
            objekt_->Matrixcode(true, true);
            // A purchase that returns without throwing is not enough; the mark must also be valid.
            if (!objekt_->Gueltig()) {
                meldung = QStringLiteral("STAMPIT konnte keinen gültigen Frankiervermerk erzeugen!");
                ergebnis = stFehler;
            }
        }
    } catch (const std::exception& e) {
        meldung = QStringLiteral("Abruf des Matrixcodes aus dem Internet fehlgeschlagen:") + kAbsatz + text(e);
        ergebnis = stFehler;
    }
    // After success print mode stays on for the actual printing, and the caller ends it with
    // DruckBeenden.
    if (ergebnis != stOk) {
        try {
            objekt_->SetDruckmodus(false);
        } catch (const std::exception&) {
            // the message already names the first fault
        }
    }
    return ergebnis;
}

int TSTAMPITVerwaltung::DruckBeenden(QString& meldung)
{
    if (!objekt_)
        return stOk;
    try {
        // The mark is released before print mode ends. Outside print mode both steps are skipped,
        // so a repeated call after success just returns stOk.
        if (objekt_->Druckmodus()) {
            objekt_->Matrixcode(false, true);
            objekt_->SetDruckmodus(false);
        }
    } catch (const std::exception& e) {
        meldung
            = QStringLiteral("Der Frankiervermerk konnte nicht aus dem Druckmodus zurückwechseln:") + kAbsatz + text(e);
        return stFehler;
    }
    return stOk;
}

int TSTAMPITVerwaltung::SetAdresse(const QString& adresse, QString& meldung)
{
    if (const int r = GetStampObject(meldung); r != stOk)
        return r;
    try {
        // An empty address is passed on as a single blank instead of an empty string.
        objekt_->SetAdresse(adresse.isEmpty() ? QStringLiteral(" ") : adresse);
    } catch (const std::exception& e) {
        meldung = QStringLiteral("Die Adresse des Frankiervermerks konnte nicht gesetzt werden:") + kAbsatz + text(e);
        return stFehler;
    }
    return stOk;
}

int TSTAMPITVerwaltung::SetAbsender(const QString& absender, QString& meldung)
{
    if (const int r = GetStampObject(meldung); r != stOk)
        return r;
    try {
        objekt_->SetAbsender(absender);
        // The switch follows the text: an empty sender is set and at the same time turned off.
        objekt_->SetAbsenderVerwenden(!absender.isEmpty());
    } catch (const std::exception& e) {
        meldung = QStringLiteral("Der Absender des Frankiervermerks konnte nicht gesetzt werden:") + kAbsatz + text(e);
        return stFehler;
    }
    return stOk;
}

int TSTAMPITVerwaltung::RaiseWizard(QString& meldung)
{
    if (const int r = GetStampObject(meldung); r != stOk)
        return r;
    try {
        objekt_->RichtigFrankieren();
    } catch (const std::exception& e) {
        meldung = QStringLiteral("Der Dialog \"Richtig Frankieren\" kann nicht angezeigt werden:") + kAbsatz + text(e);
        return stFehler;
    }
    return stOk;
}

int TSTAMPITVerwaltung::StartSettingsDialog(QString& meldung)
{
    if (const int r = GetStampObject(meldung); r != stOk)
        return r;
    try {
        objekt_->Einstellungen();
    } catch (const std::exception& e) {
        meldung = QStringLiteral("Der Einstellungsdialog kann nicht angezeigt werden:") + kAbsatz + text(e);
        return stFehler;
    }
    return stOk;
}

int TSTAMPITVerwaltung::SetFont(const QFont& schrift, QString& meldung)
{
    if (const int r = GetStampObject(meldung); r != stOk)
        return r;
    try {
        // Starts from the mark's present font and overwrites just the attributes below, so that
        // others, such as stretch or letter spacing, keep their values.
        QFont f = objekt_->Schrift();
        f.setFamily(schrift.family());
        f.setPointSizeF(schrift.pointSizeF());
        f.setBold(schrift.bold());
        f.setItalic(schrift.italic());
        f.setUnderline(schrift.underline());
        f.setStrikeOut(schrift.strikeOut());
        objekt_->SetSchrift(f);
    } catch (const std::exception& e) {
        meldung = QStringLiteral("Die Schriftart des Frankiervermerks konnte nicht eingestellt werden:") + kAbsatz
            + text(e);
        return stFehler;
    }
    return stOk;
}

} // namespace output
