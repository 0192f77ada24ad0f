#pragma once
// The frame every report page set builds on: the header with the title, one page per list
// (or the print area of a single-page list), each page with its filter panel (filter frames
// on the left, the sort frame on the right) and its preview, and Berichtsart, the page shown.
#include "velmaro/reports/uBerichtsRahmen.h"

#include <QFrame>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QHBoxLayout;
class QTabWidget;

namespace ui {
class GradientPanel;
}

class TBerichtsFrame : public QFrame
{
    Q_OBJECT
public:
    struct Seite
    {
        QWidget* blatt = nullptr; // the tab page or the print area
        QWidget* filter = nullptr; // the filter panel
        QHBoxLayout* filterLinks = nullptr;
        QWidget* druckbereich = nullptr; // hosts the preview
        TSeitenVorschau vorschau;
    };

    // seiten: the captions of the pages; one caption builds a single-page list
    TBerichtsFrame(const QString& titel, const QStringList& seiten, QWidget* parent);
    ~TBerichtsFrame() override;

    int Berichtsart = 1;
    QLabel* LabelTitel = nullptr;
    QTabWidget* Seiten = nullptr; // absent for a single page
    ui::GradientPanel* PanelKopf = nullptr;

    Seite& seite(int berichtsart) { return *seiten_[size_t(berichtsart - 1)]; }
    int seitenAnzahl() const { return int(seiten_.size()); }
    // puts a filter frame on the left of a page's filter panel, or the sort frame on its right
    void filterHinzufuegen(int berichtsart, QWidget* w);
    void sortierungHinzufuegen(int berichtsart, QWidget* w);

    // builds or refreshes the preview of the page shown
    void VorschauZeigen(std::shared_ptr<report::Pipeline> daten, const QString& vorlage, const QString& liste);

    // the page change: refused while FrameWechselGesperrt is set when beachteSperre
    std::function<void()> AusloesenAktualisierung;
    bool beachteSperre = true;
    // chooses a page as the user does (tab click); false when refused
    bool SeiteWaehlen(int berichtsart);

private:
    std::vector<std::unique_ptr<Seite>> seiten_;
    bool zuruecksetzen_ = false;
};

namespace fb {
class Transaction;
}

// Shows a report frame in the main panel: no frame grid, the edition layout, filling the
// panel (through its layout when it has one)
void BerichtsFrameEinsetzen(QWidget* frame, QWidget* panel);
