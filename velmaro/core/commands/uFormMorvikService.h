#pragma once
// The service console: support staff type the name of a maintenance function and run it.
#include "platform/fb/Query.h"
#include "platform/fb/Script.h"
#include "platform/fb/Transaction.h"
#include "velmaro/core/mainwindow/uFussDialog.h"

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
namespace ui {
class GradientPanel;
}

// The repairs of the schema administration and the customers' payment-terms service the
// console calls; each is filled by its subsystem. An empty slot counts as a failure.
struct TServiceDienste
{
    // every generator set to its table's maximum (committed); true when done
    std::function<bool()> GeneratorsAktualisieren;
    // the next dunning date of every open invoice from its dunning history
    std::function<bool()> NextRemindDateAktualisieren;
    // each delivery note's date from the date in its number
    std::function<bool()> LieferscheindatumAktualisieren;
    // each invoice line's delivery date from its delivery note
    std::function<bool()> DELDATEinRechnungspositionenAktualisieren;
    // the customer's payment terms from the newest invoice; throws on failure
    std::function<void(int kundenId)> ZuletztVerwendeteZahlungsartSetzen;
};
TServiceDienste& ServiceDienste();

class TFormMorvikService : public TFussDialog
{
    Q_OBJECT
public:
    explicit TFormMorvikService(QWidget* parent = nullptr);
    ~TFormMorvikService() override;

    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* RzBitBtn2;
    std::unique_ptr<fb::Transaction> IB_Transaction1;

    void Button1Click();

protected:
    void FormShow() override;

private:
    bool skript();
    void erfolg(const QString& text);
    void misserfolg();
};

// Shows the console; returns 1. Without the settings right (USERRIGHT03) it does not open
// and returns 0.
int FunktionsEingabe();

// The editor the console opens the feature-switch file with ("Editor" of "System
// Configuration" in the settings file; "xdg-open" when unset).
QString ServiceEditor();
