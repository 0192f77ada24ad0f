#pragma once
// The further data of the open purchase order (number, date, clerk, planned delivery date)
// bound to the engine's header, and the dialog "Weitere Daten..." that shows the frame alone.
#include "platform/ui/core/DialogBase.h"
#include "platform/ui/core/Frame.h"

#include <memory>

class QLineEdit;
namespace fb {
class Query;
}
namespace ui {
class DataSource;
class DbDateEdit;
class LookupCombo;
} // namespace ui

class TFrameBestellungKopfDaten : public ui::Frame
{
    Q_OBJECT
public:
    explicit TFrameBestellungKopfDaten(QWidget* parent = nullptr);
    ~TFrameBestellungKopfDaten() override;

    // binds the controls to the engine's purchase-order header and opens the clerk list
    void Aktivieren();
    // posts the header when it is being edited and unbinds the controls
    void Deaktivieren();

    ui::DataSource* DataSourceKopf;
    std::unique_ptr<fb::Query> IBOQueryBAS_EMPLOYEES;
    ui::DataSource* DataSourceBAS_EMPLOYEES;
    QLineEdit* EditBestellNr;
    ui::DbDateEdit* DateEditDatum;
    ui::LookupCombo* LookupComboSachbearbeiter;
    ui::DbDateEdit* DateEditLiefertermin;
};

// "Weitere Daten...": the header frame with OK, "Abbrechen" and "Weitere Funktionen"
class TFormBestellKopfDaten : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormBestellKopfDaten(QWidget* parent = nullptr);

    TFrameBestellungKopfDaten* FrameBestellungKopfDaten1;
    QAction *ActionOK, *ActionAbbrechen, *ActionEinleitungstext, *ActionSchlusstext;
};

// the header dialog of the open purchase order: 1 saved (header posted), 0 cancelled, 255
// failed (the header's pending changes cancelled)
unsigned char BestellKopfDatenZeigen();
