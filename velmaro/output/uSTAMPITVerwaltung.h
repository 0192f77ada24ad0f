#pragma once
// The outside postage program's mark object and the thin wrapper that turns each of its
// calls into a result code with a German message. The object comes from a factory that a
// postage provider sets up; without one no mark object exists.
#include <QFont>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QRectF;

namespace output {

// The mark object of the postage program: one method per entry of its call table.
// Every method reports a failure by throwing.
class IStampObject
{
public:
    virtual ~IStampObject() = default;
    // (true, true) buys the matrix code of a paid mark; (false, true) releases the mark
    virtual void Matrixcode(bool kaufen, bool freigeben) = 0;
    virtual void RichtigFrankieren() = 0; // the postage wizard
    virtual void Einstellungen() = 0; // the settings dialog
    virtual QFont Schrift() = 0;
    virtual void SetSchrift(const QFont& schrift) = 0;
    virtual void SetAdresse(const QString& adresse) = 0;
    virtual bool Gueltig() = 0; // a valid mark was produced
    virtual bool Vollstaendig() = 0; // address with postcode and kind of dispatch
    virtual void SetInitialisiert(bool an) = 0;
    virtual void SetAbsender(const QString& absender) = 0;
    virtual void SetAbsenderVerwenden(bool an) = 0;
    // the settings sub-object: caller kind, application code and number
    virtual void Anwendung(const QString& kennung, const QString& code, int nummer) = 0;
    virtual bool Druckmodus() = 0;
    virtual void SetDruckmodus(bool an) = 0;
    // draws the mark into rect (device pixels)
    virtual void paint(QPainter& p, const QRectF& rect) = 0;
};

// makes the mark object; empty when no postage provider is set up
std::function<std::unique_ptr<IStampObject>()>& StampObjectFabrik();

// result codes of the wrapper
enum TStampErgebnis { stOk = 0, stHinweis = 1, stFehler = 2 };

class TSTAMPITVerwaltung
{
public:
    TSTAMPITVerwaltung(const QString& anwendungsCode, quint16 nummer);
    // releases the mark ((false, true)) and the object
    ~TSTAMPITVerwaltung();
    TSTAMPITVerwaltung(const TSTAMPITVerwaltung&) = delete;
    TSTAMPITVerwaltung& operator=(const TSTAMPITVerwaltung&) = delete;

    // creates and configures the object unless it exists
    int GetStampObject(QString& meldung);
    IStampObject* Objekt() const { return objekt_.get(); }

    int Testdruck(QString& meldung);
    int Portodruck(QString& meldung);
    int DruckBeenden(QString& meldung);
    int SetAdresse(const QString& adresse, QString& meldung);
    int SetAbsender(const QString& absender, QString& meldung);
    int RaiseWizard(QString& meldung);
    int StartSettingsDialog(QString& meldung);
    int SetFont(const QFont& schrift, QString& meldung);

private:
    int druckmodusAn(QString& meldung);

    QString code_;
    quint16 nummer_;
    std::unique_ptr<IStampObject> objekt_;
};

} // namespace output
