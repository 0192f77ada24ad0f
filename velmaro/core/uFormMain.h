#pragma once
// The main window of the business program, as far as it is built yet: the header with the
// application name, the empty central panel and the status bar with the client database
// and the logged-in user.
#include <QMainWindow>

class QLabel;
class QStatusBar;
namespace ui {
class GradientPanel;
}

class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    ui::GradientPanel* PanelTop;
    QLabel* ImageTop;
    QLabel* LabelKopf;
    QWidget* PanelMain;
    QStatusBar* StatusBar1;
    QLabel* StatusBar1Panel0; // " Mandant: " + client name
    QLabel* StatusBar1Panel1; // "Angemeldet: " + the user's display name

protected:
    void FormCreate();
    void FormShow();
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

// The one main window, or nullptr.
extern TFormMain* FormMain;
// Set when the creation of the main window failed; the program entry then ends the program.
extern bool HauptfensterStartFehler;
