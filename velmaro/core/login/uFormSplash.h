#pragma once
// The splash window shown from the start of the start-up until the main window is shown:
// the splash picture and a status line that the start-up and the login write.
#include <QWidget>

class QLabel;
namespace ui {
class GradientPanel;
class Shape;
}

class TFormSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TFormSplash(QWidget* parent = nullptr);
    ~TFormSplash() override;

    QLabel* ImageSplash;
    ui::Shape* Shape1;
    ui::Shape* Shape3;
    ui::Shape* Shape4;
    ui::Shape* Shape5;
    QLabel* Panel1;
    QWidget* pnlStatus;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* LabelMeldung;

    // sets the status line and repaints it at once (no message loop runs meanwhile)
    void StatusSetzen(const QString& text);

    // the picture built into the program (used when the program folder has no Splash.jpg)
    static QPixmap EingebautesBild();

protected:
    void FormCreate();
};

// The one splash window, or nullptr.
extern TFormSplash* FormSplash;
// Creates and shows the splash window (when there is none yet).
TFormSplash* SplashErzeugen();
// Releases the splash window.
void SplashFreigeben();
// The status line of the splash window; does nothing without one.
void SplashStatus(const QString& text);
