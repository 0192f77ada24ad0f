#pragma once
// Frame 34 "Kontenbewegungen": the statement lines of one own bank account for a chosen period
// with a running balance, the opening balance before the first line and the closing balance
// after the last; retrieving new lines online, the assignment assistant, lines entered, edited
// and deleted by hand, and selected lines assigned directly to a category or to none.
#include "platform/ui/lists/ListFrame.h"
#include "velmaro/core/mainwindow/uFrameHalter.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace fb {
class Query;
}

namespace banking {

class TFrameKontenbewegungen : public ui::ListFrame
{
    Q_OBJECT
public:
    // one own account of the chooser
    struct TKonto
    {
        int ID = 0;
        bool Aktiv = false;
        QString Bezeichnung;
        bool Online = false;
        int FibuKonto = 0;
        QString Bankname, Kontonummer, Bankleitzahl;
    };
    enum TZeitraum { kVariabel, kTag, kMonat, kJahr };

    explicit TFrameKontenbewegungen(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameKontenbewegungen() override;

    void Aktivieren(QWidget* panel);
    void Deaktivieren();

    // the chooser's accounts: every own account except the cash box, by label
    void KontenLesen();
    const TKonto& Konto() const; // the chosen one
    void KontoWaehlen(int index);
    // sets the period, reloads the lines and computes the balances
    void ZeitraumSetzen(const QDate& von, const QDate& bis);
    // a tab's fields reset and its period taken
    void ZeitraumTabWaehlen(TZeitraum tab);
    // the period of the fields of the shown tab
    void ZeitraumAusFeldern();
    void UmsaetzeLaden();
    // the opening balance before day d: the earliest opening balance reported plus every line
    // before d; empty when a query fails
    std::optional<double> AnfangsSaldoErmitteln(const QDate& d);
    void SaldenAnzeigen();
    void AktionenAnpassen();
    QList<int> GewaehlteZeilen() const;

    void UmsaetzeAbrufen();
    void ZuordnungsAssistent();
    void Bearbeiten();
    void Neu();
    void Loeschen();
    void KeineZuordnung();
    void KategorieMenusAnpassen();
    void AnsichtAnpassen();

    QDate Von, Bis;
    QDate HeuteFest; // tests: the day taken as today
    QDate Heute() const;
    std::vector<double> Saldo; // the running balance after each line, in list order
    std::optional<double> Anfangssaldo;
    QList<TKonto> Konten;
    int KontoIndex = 0;
    // the statement retrieval of the online banking: 1 when lines were stored (empty where
    // the program has no online banking)
    std::function<int()> Abruf;
    // the statements of the balances (tests make them fail)
    QString SqlAnfangssaldo, SqlSumme;

    std::unique_ptr<fb::Query> IBOQueryMOV_BANKINGPAYMENTS;
    ui::DataSource* DataSourceMOV_BANKINGPAYMENTS = nullptr;
    ui::DataGrid* cxGrid1 = nullptr;
    ui::GridView* cxGrid1DBTableViewZahlungseingaenge = nullptr;
    QComboBox* ComboBoxKonto = nullptr;
    QLabel *LabelKonto = nullptr, *LabelUntertitel = nullptr;
    QTabWidget* PageControlZeitraum = nullptr;
    QDateEdit *DateEditVon = nullptr, *DateEditBis = nullptr, *DateEditTag = nullptr;
    QComboBox* ComboBoxMonat = nullptr;
    QSpinBox *SpinEditMonatJahr = nullptr, *SpinEditJahr = nullptr;
    QLabel *LabelAnfangssaldo = nullptr, *LabelAnfangssaldoWert = nullptr, *LabelEndsaldo = nullptr,
           *LabelEndsaldoWert = nullptr;
    QMenu *PopupMenuGrid = nullptr, *PopupMenuZuordnen = nullptr;
    QList<QMenu*> Kategoriemenus; // "Einnahmen", "Ausgaben", "Geld", "Vermögen" of both menus
    QToolButton* ButtonZuordnen = nullptr;

    QAction *ActionUmsaetzeAbrufen, *ActionZuordnungsAssistent, *ActionZuordnen, *ActionKeineZuordnung,
        *ActionAnsichtEinzeilig;

protected:
    void createFrame() override;
    void AfterScroll() override { AktionenAnpassen(); }

private:
    // the parts of the frame, made in this order
    void kopfAnlegen(QVBoxLayout* layout);
    void zeitraumAnlegen(QVBoxLayout* layout);
    ui::GridView* listeAnlegen(QVBoxLayout* layout);
    void fussAnlegen(QVBoxLayout* layout);
    void menuesAnlegen(ui::GridView* v);
    void verbinden(ui::GridView* v);
    void untertitel();
    void bearbeiten(bool navigation);
    void dialogVorbereiten(class TFO_KontoUmsatzBearbeitenDM& dm);
    bool laden_ = false;
};

// the holder of the program's frame (none before its first activation; tests free it)
TFrameHalter<TFrameKontenbewegungen>& FrameKontenbewegungenHalter();
// the main window's frame switch: creates the frame on first use
bool FrameKontenbewegungenActivate(QWidget* panel, ui::FrameHost* host = nullptr);
bool FrameKontenbewegungenDeactivate();
// enters frame 34 in the main window's frame register
void KontenbewegungenFrameRegistrieren();

} // namespace banking
