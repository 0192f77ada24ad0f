#pragma once
// The direct-debit run "Lastschrift-Verarbeitung": the ticked debits of the frame go to the
// own account chosen and are carried out as a printed list, as DTAUS files, as lines of the
// payment file of the outside banking program or through the banking engine. Every debit
// carried out gets its banking record (electronic paths), its payment booked on the invoice
// and, for a customer account that allows one collection only, that account deactivated.
#include "platform/banking/Protocol.h"
#include "platform/ui/core/DialogBase.h"
#include "velmaro/core/data/uWindowsSystem.h"
#include "velmaro/receivables/uLastschriften.h"

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
namespace fb {
class Transaction;
}
namespace report {
class PipelineSet;
}

// what the run calls of other subsystems and of the system; empty: the built-in behaviour
struct TLastschriftDienste
{
    // the printed list by its number and default template, in the list preview
    std::function<void(const report::PipelineSet& daten, const QString& vorlage, const QString& liste)> ListeAnzeigen;
    // the banking settings dialog: true when it was confirmed
    std::function<bool()> BankingEinstellungenZeigen;
    // a batch to the banking engine (the user's vault is opened by the banking subsystem):
    // 1 accepted, 0 nothing sent, 255 failed (the banking subsystem shows the reason)
    std::function<std::uint8_t(const banking::TBankverbindung& konto, const banking::TOnlineParams& parameter,
        const QString& zugangsArt, const banking::TZahlungen& zahlungen)>
        ZahlungenSenden;
    // starts the outside banking program and waits until it has ended
    std::function<void(const QString& programm)> AnwendungStartenUndWarten;
    // prints an invoice with its options off
    std::function<void(int rechnungID)> RechnungDrucken;
    // the drive of the DTAUS folder: removable, write-protected, its facts (1, -1 no disk)
    std::function<bool(const QString& ordner)> Wechselmedium;
    std::function<bool(const QString& ordner)> Schreibgeschuetzt;
    std::function<short(const QString& ordner, TDiskDaten& daten)> LaufwerkInfo;
};
TLastschriftDienste& LastschriftDienste();

class TFormLastschriftVerarbeitung : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormLastschriftVerarbeitung(const QList<TLastschrift>& faellige, QWidget* parent = nullptr);
    ~TFormLastschriftVerarbeitung() override;

    // distributes the ticked debits to the printed list and the two electronic batches and
    // lays the dialog out by the processing kind
    void DatenSaetzeVerteilen();
    // the own account of the combo changed: its kind goes into the ticked debits
    void KontoGewechselt(int index);

    // one DTAUS file of a batch (kind 1 "Lastschrift", 2 "Abbuchung"): 1 done, 0 nothing done
    // or cancelled, -1 failed, -2 the old file cannot be replaced
    int DTAUSFileErzeugen(const QList<TLastschrift>& liste, const QString& pfad, bool fehlerZeigen, int art);
    // one payment file of the outside banking program: 1 done, 0 nothing to do, -1 failed
    int BankingExportFileErzeugen(const QList<TLastschrift>& liste, const QString& pfad);
    // one hand-over to the banking engine (kind 1 "Lastschrift", 2 "Abbuchung"): 1 done,
    // 0 nothing to do, -1 failed or refused
    int BankingPaydrelSenden(const QList<TLastschrift>& liste, int art);

    int Verarbeitungsart() const { return art_; }
    const TEigenesKonto* Konto() const;
    const QList<TLastschrift>& Liste() const { return liste_; }
    const QList<TLastschrift>& Lastschriften() const { return ls_; }
    const QList<TLastschrift>& Abbuchungen() const { return ab_; }

    QComboBox* ComboBoxKonto = nullptr;
    QGroupBox *GroupBoxListe = nullptr, *GroupBoxElektronisch = nullptr;
    QLabel *LabelListeAnzahl = nullptr, *LabelListeSumme = nullptr, *LabelLSAnzahl = nullptr, *LabelLSSumme = nullptr,
           *LabelABAnzahl = nullptr, *LabelABSumme = nullptr;
    QCheckBox* CheckBoxStarten = nullptr;
    QPushButton *ButtonListe = nullptr, *ButtonAusfuehren = nullptr;
    QAction *ActionSeitenansicht, *ActionBanking, *ActionDTAUS, *ActionPaydrel, *ActionEinstellungenBanking, *ActionOK,
        *ActionAbbrechen;

    // the close button: OK once something was carried out, else the question
    void reject() override;

private:
    void kontenLesen();
    void artSetzen(int art);
    void ausfuehrenBinden(QAction* a);
    void listeDrucken();
    void dtausAusfuehren();
    void bankingAusfuehren();
    void paydrelAusfuehren();
    // asks whether the invoices are printed
    bool druckenFragen() const;
    // finishes one debit: banking record (job above 0), payment booked, one-collection account
    void abschliessen(TLastschrift& l, int jobID, int herkunft, bool drucken, int art = 1);
    bool erledigt() const;

    QList<TLastschrift> faellige_, liste_, ls_, ab_;
    QList<TEigenesKonto> konten_;
    int art_ = evDruck;
    QString dtausOrdner_;
};

// The run on the frame's due list: 1 when the dialog was closed with OK, 0 otherwise.
int LastschriftenVerarbeiten(const QList<TLastschrift>& faellige);
