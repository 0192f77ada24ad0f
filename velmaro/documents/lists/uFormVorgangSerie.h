#pragma once
// The series dialog of a recurring invoice ("Abo-Rechnung"): its base invoice, chosen from the
// invoice search or made new, the day of the month and the step in months of its invoices and
// its end; and the invoice search ("Rechnung auswählen...") that offers the invoices that are
// no part of a series. The engine's series slots are filled with the two entry points.
#include "platform/ui/core/DialogBase.h"

#include <QDate>

#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QWidget;

namespace fb {
class Query;
class Transaction;
}
namespace ui {
class DataGrid;
class DataSource;
class GridView;
}

class TFormVorgangSerie : public ui::DialogBase
{
    Q_OBJECT
public:
    // works in t: the caller's transaction or the dialog's own
    explicit TFormVorgangSerie(fb::Transaction& t, QWidget* parent = nullptr);
    ~TFormVorgangSerie() override;

    // the series row as the dialog holds it until it is saved
    struct Serie
    {
        int ID = 0; // 0: a new series
        int INVID = 0;
        int DAYOFMONTH = 1;
        int MONTHSTEP = 1;
        QDate LASTEXEC, NEXTEXEC, END_DATE;
    };
    Serie Daten;
    bool Geaendert = false;

    // loads a stored series and its base invoice
    void SerieLaden(int serieID);
    // the invoice becomes the base: day and last execution from its date
    void RechnungUebernehmen(int rechnungID);
    void NeueRechnung();
    void RechnungAuswaehlen();
    // writes the series (a changed or new one, with its next due date) and marks the base
    // invoice; nothing is committed
    void Speichern();

    QGroupBox* GroupBoxBasis = nullptr;
    QWidget *PanelRechnung = nullptr, *PanelKnoepfe = nullptr;
    QLabel *LabelRechnungsNr = nullptr, *LabelRechnungsdatum = nullptr, *LabelName = nullptr;
    QSpinBox *SpinEditTag = nullptr, *SpinEditMonate = nullptr;
    QRadioButton *RadioKeinEnddatum = nullptr, *RadioEndetAm = nullptr;
    QDateEdit* DateEditEnde = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr, *ActionNeueRechnung = nullptr,
            *ActionRechnungAuswaehlen = nullptr;

protected:
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void RechnungZeigen(int rechnungID);
    void EndeUmschalten();
    fb::Transaction& t_;
    int basisSerie_ = 0; // INVID_SERIESBASE of the base invoice as read
    bool laden_ = false;
};

// The invoice search: every invoice that is no part of a series, searched by any column.
class TFormRechnungSuche : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormRechnungSuche(fb::Transaction& t, QWidget* parent = nullptr);
    ~TFormRechnungSuche() override;

    // Enter in the search edit
    void Suchen();
    void AlleAnzeigen();
    int AktuelleID() const;

    int Ergebnis = -1000;
    std::unique_ptr<fb::Query> Rechnungen;
    ui::DataSource* DataSourceRechnungen = nullptr;
    ui::DataGrid* Grid = nullptr;
    ui::GridView* View = nullptr;
    QLineEdit* EditSuche = nullptr;
    QComboBox* ComboBoxSpalte = nullptr;
    QToolButton* ButtonAlleAnzeigen = nullptr;
    QAction *ActionUebernehmen = nullptr, *ActionAbbrechen = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Freigeben();
    bool sucheAusgefuehrt_ = true;
};

// A new series on the invoice (below 1: the dialog chooses or makes it), in t (none: its own
// transaction, committed here): the new series' ID, 0 cancelled, -1 an error.
int VorgangSerieNeu(int rechnungID, fb::Transaction* t);
// The series with this ID: 1 saved, 0 cancelled, 255 an error.
int VorgangSerieBearbeiten(int serieID, fb::Transaction* t);
// The invoice search in t: the chosen invoice's ID, -1000 when cancelled.
int RechnungAuswaehlen(fb::Transaction& t);
// fills the engine's series slots with the dialog
void VorgangSerieRegistrieren();
