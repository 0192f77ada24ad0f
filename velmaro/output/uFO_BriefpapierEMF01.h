#pragma once
// The window "Briefpapier gestalten": a white page on which the user places texts, lines
// and pictures for the free letterhead, and which writes the letterhead's picture and
// definition when confirmed.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/output/uBriefkopfEntwurf.h"

#include <QWidget>

#include <functional>

class QActionGroup;
class QLineEdit;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;

namespace output {

class TFO_BriefpapierEMF01;

// The design surface: draws the page with its objects and the selection and passes
// clicks, moves and size changes to the window.
class TBriefkopfFlaeche : public QWidget
{
    Q_OBJECT
public:
    explicit TBriefkopfFlaeche(TFO_BriefpapierEMF01& form);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    TFO_BriefpapierEMF01& form_;
    enum class Ziehen { Nichts, Verschieben, Groesse } ziehen_ = Ziehen::Nichts;
    QPoint start_;
    std::vector<QRect> startRects_;
};

class TFO_BriefpapierEMF01 : public ui::DialogBase
{
    Q_OBJECT
public:
    enum class Werkzeug { Markieren, Text, Linie, Grafik };
    // the modal result of a window ended by an error
    static constexpr int kFehlerErgebnis = 255;

    explicit TFO_BriefpapierEMF01(QWidget* parent = nullptr);

    // rebuilds the surface from a definition file and scrolls to the top (throws
    // std::runtime_error when it cannot be read)
    void Laden(const QString& definitionDatei);
    // writes the picture (the same path with ".svg") and then the definition; 0 for an
    // empty path, else 1. Both go to temporary files first, so a failure (std::runtime_error)
    // leaves the previous pair as it was.
    int Speichern(const QString& definitionDatei);

    BriefkopfEntwurf& Entwurf() { return entwurf_; }
    const std::vector<int>& Auswahl() const { return auswahl_; }
    void Auswaehlen(std::vector<int> indizes);
    Werkzeug AktuellesWerkzeug() const { return werkzeug_; }
    // chooses a tool; an insertion tool chosen with Shift stays after placing an object
    void WerkzeugWaehlen(Werkzeug w, bool festhalten);
    // a click on the surface: places an object with an insertion tool, else selects
    void FlaecheKlick(const QPoint& punkt, Qt::KeyboardModifiers modifiers);
    // the menu of the selected object's kind (nullptr with no or several objects selected)
    QMenu* EigenschaftenMenue() const;
    // the context menu of the surface: the kind's menu ("Text", "Grafik", "Linie"), copy and
    // paste; false with no or several objects selected
    bool KontextMenueFuellen(QMenu& menue) const;
    // the object's size kept within its limits, then the surface redrawn
    void ObjektGeaendert(int index);
    void Neuzeichnen();

    QToolBar* ToolBar = nullptr;
    QActionGroup* Werkzeuge = nullptr;
    QAction *ActionMarkieren = nullptr, *ActionTextEinfuegen = nullptr, *ActionLinieEinfuegen = nullptr,
            *ActionGrafikEinfuegen = nullptr;
    QAction *ActionKopieren = nullptr, *ActionEinfuegen = nullptr;
    QLineEdit* EditText = nullptr;
    QToolButton* ButtonEigenschaften = nullptr;
    QMenu *MenuText = nullptr, *MenuGrafik = nullptr, *MenuLinie = nullptr;
    QAction *ActionSchriftart = nullptr, *ActionLinks = nullptr, *ActionRechts = nullptr, *ActionZentriert = nullptr;
    QAction *ActionGrafikLaden = nullptr, *ActionDehnen = nullptr, *ActionSeitenverhaeltnis = nullptr,
            *ActionAutoGroesse = nullptr, *ActionGrafikZentriert = nullptr;
    QAction *ActionFarbe = nullptr, *ActionHorizontal = nullptr, *ActionVertikal = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr;
    QScrollArea* ScrollBox = nullptr;
    // the text of the error that ended the window
    QString Fehler;
    TBriefkopfFlaeche* Flaeche = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BriefkopfObjekt* einzeln();
    void AuswahlAnzeigen();
    void Kopieren();
    void Einfuegen();
    void SchriftartWaehlen();
    void Ausrichten(Qt::Alignment a);
    void GrafikLaden();
    void GrafikSchalter(bool BriefkopfObjekt::*schalter, bool an);
    void FarbeWaehlen();
    void BildGroesseAnpassen(BriefkopfObjekt& o);

    // runs a command; an error ends the window with kFehlerErgebnis and keeps its text
    void sicher(const std::function<void()>& befehl);

    BriefkopfEntwurf entwurf_;
    std::vector<int> auswahl_;
    QAction *editAktion_ = nullptr, *knopfAktion_ = nullptr;
    Werkzeug werkzeug_ = Werkzeug::Markieren;
    bool werkzeugFest_ = false;
    QFont schrift_; // the font last chosen in the font dialog
    BriefkopfEntwurf kopie_;
};

// Shows the window on the client's letterhead definition. 1 when confirmed and both files
// were written, 0 when cancelled, 255 after an error (with its message).
int BriefPapierEMFGestalten(QWidget* parent = nullptr);

} // namespace output
