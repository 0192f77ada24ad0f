#pragma once
// The output of the document a page view shows: one sequence that checks the document,
// saves it, locks an invoice or purchase order as issued, prints, exports, faxes or mails it
// through ReportAusgeben, commits and archives invoices; the choice of the mail recipient
// among the partner's addresses and contacts. Attached to a frame, it fills the frame's
// DokumentAusgeben slot and takes over its "E-Mail..." action.
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class TDataModuleVorgaenge;

namespace output {

class TFrameSeitenansicht;
struct TAusgabeParameter;

class TDokumentAusgabe : public QObject
{
    Q_OBJECT
public:
    TDokumentAusgabe(TFrameSeitenansicht& frame, TDataModuleVorgaenge& engine);
    ~TDokumentAusgabe() override;

    // kind 0 print with dialog, 1 print, 2 PDF file, 3 fax, 4 e-mail (to `empfaenger`, empty:
    // the document's own address); `speichern` saves and locks the document with the output
    void DokumentAusgeben(int art, const QString& empfaenger, bool speichern);
    // the recipient menu of "E-Mail..."; with one address or none the mail goes out at once
    void ActionMailExecute();
    // an item of the recipient menu: the mail to its address
    void EMailAdresseClick(QAction* eintrag);
    // writes the archive PDF of the shown invoice when the archive is switched on
    void RechnungArchivieren();
    // document name, PDF file name and mail subject of the shown document
    void ExportUndMailBezeichnungenSetzen();

    // --- slots of the host windows --------------------------------------------------------
    // after an output the open editor (and purchase-order window) can only be left with OK
    std::function<void()> AbbrechenSperren;
    // the editor refreshes its locked state after a mail from its print-view tab
    std::function<void()> SperrStatusVerarbeiten;

private:
    bool einfaerbenGedrueckt() const;
    bool istRechnung() const;
    // the shown document was issued (LOCKED) before this output
    bool bereitsAusgegeben() const;
    void kopfNeuLesen();
    void vorlageNeuLaden();
    // the parts of DokumentAusgeben: the fax number shown, the parameters of the kind, what
    // follows an output that happened
    void faxnummerZeigen();
    void parameterSetzen(int art, TAusgabeParameter& p) const;
    void nachDerAusgabe(int art, bool ausgebend, bool speichern, bool ausgegeben);

    TFrameSeitenansicht& f_;
    TDataModuleVorgaenge& e_;
};

} // namespace output
