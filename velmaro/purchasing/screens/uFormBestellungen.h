#pragma once
// The purchase-order window ("Bestellungen erfassen / bearbeiten"): the live preview of the
// open purchase order, the input tab with address, header data and lines, and the tab of
// user fields and texts. It works inside the engine's document transaction, never commits
// and hands the engine a modal result: 1 save, 3 discard, 20 partial and 21 complete goods
// receipt after saving.
#include "platform/ui/core/DialogBase.h"

#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TFrameBestellungAdresseingabe;
class TFrameBestellungKopfDaten;
class TFrameBestellungPositionenBearbeiten;
namespace fb {
class Transaction;
}
namespace ui {
class DataSource;
class LinkLabel;
}

// The page view the window embeds: it loads the engine's purchase order, refreshes it after
// changes, prints it, and reports clicks on the page's data (the field's name).
class TBestellVorschau
{
public:
    virtual ~TBestellVorschau() = default;
    virtual QWidget* widget() = 0;
    virtual void BestellungAnzeigen(int id, bool bearbeitbar, const QString& modus, fb::Transaction* transaktion) = 0;
    virtual void RechnungReportAktualisieren() = 0;
    // the output action "print" (print dialog, issue and save)
    virtual void Drucken() = 0;
    std::function<void(const QString& feld)> Klick;
};

class TFormBestellungen : public ui::DialogBase
{
    Q_OBJECT
public:
    enum Ergebnis { Speichern = 1, Verwerfen = 3, Teillieferung = 20, Komplettlieferung = 21 };

    explicit TFormBestellungen(QWidget* parent = nullptr);
    ~TFormBestellungen() override;

    // runs on every tab change with the tab being entered: 0 preview, 1 input, 2 extended
    void TabSheetAktivieren(int index);
    // a click on the preview's data: the field's region decides the dialog
    void ReportKlickVerarbeiten(const QString& feld);
    // the five user fields of purchase orders: labels, enabled state
    void IndividuelleFelderAnzeigen();
    // "Anderen Textbaustein verwenden..."
    void TextbausteinWechseln();

    QTabWidget* PageControl;
    std::unique_ptr<TBestellVorschau> FrameSeitenansicht1;
    TFrameBestellungAdresseingabe* FrameBestellungAdresseingabe1;
    TFrameBestellungKopfDaten* FrameBestellungKopfDaten1;
    TFrameBestellungPositionenBearbeiten* FrameBestellungPositionenBearbeiten1;
    ui::DataSource* DataSourceKopf;
    QLabel* LabelIndividuell[5];
    QLineEdit* EditIndividuell[5];
    QPlainTextEdit *MemoEinleitungstext, *MemoSchlusstext, *MemoAnmerkungen;
    ui::LinkLabel *LinkIndividuelleFelder, *LinkTextbaustein;
    QAction *ActionDrucken, *ActionOK, *ActionAbbrechen, *ActionKomplettlieferung, *ActionTeillieferung;

    bool EingabeAktiv() const { return eingabe_; }

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
    void FormClose(int result) override;

private:
    void lieferaktionenSetzen();
    void kopfBuchen();
    void eingabeVerlassen(bool speichern);
    void positionenBeenden();
    void zeigen(); // refill the report record and refresh the preview
    bool lieferung(int ergebnis);
    QString einstellungsDatei() const;

    bool eingabe_ = false;
    bool erweitert_ = false;
    bool vorschauLaden_ = true;
    bool schliessenGeprueft_ = false;
};

namespace uFormBestellungen {
// the page view the window creates; empty: the program's page view
std::function<std::unique_ptr<TBestellVorschau>(QWidget* parent)>& VorschauErzeugen();
// the client-firm settings on the page of user fields for purchase orders: true when confirmed.
// Empty: the link does nothing.
std::function<bool()>& IndividuelleFelderDefinieren();
} // namespace uFormBestellungen

// the window of the engine's open purchase order: 1, 3, 20 or 21
int BestellungZeigen();
