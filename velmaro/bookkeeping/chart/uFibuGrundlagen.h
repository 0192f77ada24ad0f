#pragma once
// What the chart's data modules and windows share: the transaction (the caller's or one of
// their own), the user and location written into the rows, and the question of the close
// box.
#include <functional>
#include <memory>
#include <tuple> // std::tie for the pair of footer actions
#include <utility>

class QAction;
class QLabel;
class QString;
class QVBoxLayout;
class QWidget;

namespace fb {
class Transaction;
}
namespace ui {
class DialogBase;
}

// The transaction of a data module: the caller's, or one of its own (concurrency) on the
// main connection, which only the data module commits or rolls back.
class TFibuTransaktion
{
public:
    explicit TFibuTransaktion(fb::Transaction* aufrufer);
    ~TFibuTransaktion();
    TFibuTransaktion(const TFibuTransaktion&) = delete;
    TFibuTransaktion& operator=(const TFibuTransaktion&) = delete;

    fb::Transaction& Transaktion() const { return *t_; }
    bool EigeneTransaktion() const { return eigene_ != nullptr; }
    // commits the own transaction (the caller's stays with the caller)
    void Bestaetigen();
    // rolls the own transaction back when it runs
    void Verwerfen();

private:
    std::unique_ptr<fb::Transaction> eigene_;
    fb::Transaction* t_;
};

// the logged-in user and the installation's location (for INSERTUSER, EDITUSER, LOCATION)
int FibuBenutzer();
int FibuStandort();

// The close box of a window that changes data: asks whether to save; "Ja" runs `speichern`
// (which closes the window when it succeeds), "Abbrechen" keeps it open. True when the
// window may close unconfirmed ("Nein").
bool FibuSchliessenOhneSpeichern(QWidget* fenster, const std::function<void()>& speichern);

// The column of a dialog's client area with its header text on top (the label
// "LabelHeader", wrapped when `umbrechen`; in *kopf when given).
QVBoxLayout* FibuKopfSpalte(QWidget* client, const QString& text, bool umbrechen = false, QLabel** kopf = nullptr);

// The footer of a bookkeeping dialog: the action okName (F11, caption okText, the default
// button "Button<okName without Action>") running `ok`, and "ActionAbbrechen" (F12) running
// `abbrechen`, with their buttons in that order. Returns both actions.
std::pair<QAction*, QAction*> FibuFussOkAbbrechen(ui::DialogBase& form, const QString& okName, const QString& okText,
    std::function<void()> ok, std::function<void()> abbrechen);
