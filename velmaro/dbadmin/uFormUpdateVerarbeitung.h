#pragma once
// The update window: VersionPruefen checks the version of the client database, has the
// backup tool save it, runs the chain of schema steps up to the program's version,
// brings the generators up to the table maxima and has the restore tool bring the saved
// database back after a failure (the work itself is UpdateVerarbeitung's; the window
// shows its status line, progress bar and messages).
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;

namespace ui {
class GradientPanel;
class Shape;
} // namespace ui

namespace dbadmin {

// Runs the version check and the schema update on the connection of the context with
// the program's chain. True: the database is at ProgrammVersion and all work is committed.
bool VersionPruefen(UpdateKontext& kontext);
// the same with a chain of one's own (tests)
bool VersionPruefen(UpdateKontext& kontext, const UpdateKette& kette);

// stand-alone repairs (service console): run one repair in its own update window and
// commit it; true when committed
bool GeneratorsAktualisieren(UpdateKontext& kontext);
bool NextRemindDateAktualisieren(UpdateKontext& kontext);
bool LieferscheindatumAktualisieren(UpdateKontext& kontext);
bool DELDATEinRechnungspositionenAktualisieren(UpdateKontext& kontext);

class TFormUpdateVerarbeitung : public QWidget, public UpdateVerarbeitung
{
    Q_OBJECT
public:
    TFormUpdateVerarbeitung(UpdateKontext& kontext, const UpdateKette& kette, QWidget* parent = nullptr);
    ~TFormUpdateVerarbeitung() override;

    // components (object names as the form names them)
    ui::Shape* Shape1 = nullptr;
    ui::Shape* Shape3 = nullptr;
    ui::Shape* Shape4 = nullptr;
    ui::Shape* Shape5 = nullptr;
    QLabel* ImageTop = nullptr;
    QLabel* ImageLogo = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* JvSpecialProgress1 = nullptr;
    QWidget* pnlStatus = nullptr;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* LabelMeldung = nullptr;
    QLabel* JvScrollTextUpdate = nullptr;
    QTimer* Timer1 = nullptr;

    // the id of a running process with that executable name (case-insensitive), 0 for none
    static qint64 GetProcessID(const QString& name);

    // what the update shows, drawn in the window
    void StatusMeldung(const QString& text) override;
    void FortschrittSetzen(int maximum, int position, FortschrittText modus, const QString& caption = {}) override;
    void FortschrittPosition(int position) override;
    void FortschrittTextAus() override;
    int fortschrittPosition() const override;
    void LaufanzeigeStarten() override;
    void LaufanzeigeStoppen() override;
    void Pumpen() override;
    ui::Button Meldung(const ui::MessageRequest& r) override;
    bool mitFenster() const override { return true; }

    void Timer1Timer();
    void FormCreate();
    void FormShow();

protected:
    void paintEvent(QPaintEvent* e) override;
    void AnzeigeBeginn() override;
    void AnzeigeEnde() override;
    void Neuzeichnen() override;

private:
    void aufbauen();
    void layoutAnwenden();

    QTimer* scrollTimer_ = nullptr;
    QString scrollText_;
    int scrollPos_ = 0;
};

} // namespace dbadmin
