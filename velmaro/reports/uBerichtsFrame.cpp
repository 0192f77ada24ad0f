/*
 * Builds the common frame of the report pages and controls which page is current. The constructor
 * creates one Seite per caption; filters and preview are then addressed by a page number that
 * starts at 1, while tabs count from 0. A tab click runs through SeiteWaehlen, which sets
 * Berichtsart and then calls AusloesenAktualisierung; VorschauZeigen puts its preview on the page
 * Berichtsart names.
 */
#include "velmaro/reports/uBerichtsFrame.h"

#include "platform/ui/core/TColor.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

TBerichtsFrame::TBerichtsFrame(const QString& titel, const QStringList& seiten, QWidget* parent)
    : QFrame(parent)
{
    auto* haupt = new QVBoxLayout(this);
    haupt->setContentsMargins(0, 0, 0, 0);
    haupt->setSpacing(0);
    PanelKopf = new ui::GradientPanel(this);
    PanelKopf->setObjectName(QStringLiteral("PanelKopf"));
    // the header takes the edition layout's gradient and caption colour
    TAnwendungslayout standard;
    // Without a loaded layout the defaults in the local object apply. The reference may point to
    // that local, so it must not be used after the constructor ends.
    const TAnwendungslayout& layout = Global && Global->Anwendungslayout ? *Global->Anwendungslayout : standard;
    PanelKopf->setGradient(ui::toQColor(layout.Farbe_BackgroundFrameHeaderStart),
        ui::toQColor(layout.Farbe_BackgroundFrameHeaderEnd), ui::GradientDirection(int(layout.GradientDirection)));
    PanelKopf->setFixedHeight(36);
    auto* kopf = new QHBoxLayout(PanelKopf);
    kopf->setContentsMargins(10, 4, 10, 4);
    LabelTitel = new QLabel(titel, PanelKopf);
    LabelTitel->setObjectName(QStringLiteral("LabelTitel"));
    QFont f = LabelTitel->font();
    f.setPointSize(14);
    f.setBold(true);
    LabelTitel->setFont(f);
    LabelTitel->setStyleSheet(QStringLiteral("color: %1;").arg(ui::toQColor(layout.Farbe_FontFrameCaption).name()));
    kopf->addWidget(LabelTitel);
    haupt->addWidget(PanelKopf);

    auto seiteBauen = [this, &layout](QWidget* blatt) {
        auto s = std::make_unique<Seite>();
        s->blatt = blatt;
        auto* l = new QVBoxLayout(blatt);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        s->filter = new QFrame(blatt);
        s->filter->setObjectName(QStringLiteral("RzPanelSuche"));
        s->filter->setAutoFillBackground(true);
        QPalette pal = s->filter->palette();
        pal.setColor(QPalette::Window, ui::toQColor(layout.Farbe_Panels));
        s->filter->setPalette(pal);
        auto* fl = new QHBoxLayout(s->filter);
        fl->setContentsMargins(4, 4, 4, 4);
        s->filterLinks = fl;
        // The stretch separates the two sides: filters are inserted before it, the sort frame is
        // added after it.
        fl->addStretch(1);
        l->addWidget(s->filter);
        s->druckbereich = new QWidget(blatt);
        s->druckbereich->setObjectName(QStringLiteral("PanelDruckbereich"));
        l->addWidget(s->druckbereich, 1);
        seiten_.push_back(std::move(s));
    };
    if (seiten.size() <= 1) {
        auto* blatt = new QWidget(this);
        haupt->addWidget(blatt, 1);
        seiteBauen(blatt);
    } else {
        Seiten = new QTabWidget(this);
        for (const QString& c : seiten) {
            auto* blatt = new QWidget(Seiten);
            Seiten->addTab(blatt, c);
            seiteBauen(blatt);
        }
        // The signal is connected only after the tabs exist, so the first tab becoming current
        // triggers no data read.
        haupt->addWidget(Seiten, 1);
        // a page change is refused while a preview is being built: the tab goes back
        connect(Seiten, &QTabWidget::currentChanged, this, [this](int i) {
            // The flag ignores signals that SeiteWaehlen causes itself by setting the tab; an
            // index of -1 means that no tab is current.
            if (!zuruecksetzen_ && i >= 0)
                SeiteWaehlen(i + 1);
        });
    }
}

TBerichtsFrame::~TBerichtsFrame()
{
    // the previews go before the pages that hold them
    seiten_.clear();
}

void TBerichtsFrame::filterHinzufuegen(int berichtsart, QWidget* w)
{
    Seite& s = seite(berichtsart);
    // The last position is the stretch only until a sort frame follows it, so a page's filters
    // must be added before its sort frame.
    s.filterLinks->insertWidget(s.filterLinks->count() - 1, w);
}

void TBerichtsFrame::sortierungHinzufuegen(int berichtsart, QWidget* w)
{
    seite(berichtsart).filterLinks->addWidget(w);
}

void TBerichtsFrame::VorschauZeigen(
    std::shared_ptr<report::Pipeline> daten, const QString& vorlage, const QString& liste)
{
    Seite& s = seite(Berichtsart);
    s.vorschau.zeigen(std::move(daten), vorlage, liste, s.druckbereich);
}

// A single-page frame has no tabs and gets false for every number. Choosing the page already shown
// returns true without reading its data again.
bool TBerichtsFrame::SeiteWaehlen(int berichtsart)
{
    if (!Seiten || berichtsart < 1 || berichtsart > seitenAnzahl())
        return false;
    if (berichtsart == Berichtsart)
        return true;
    zuruecksetzen_ = true;
    if (beachteSperre && FrameWechselGesperrt) {
        // If page 1 is shown and the third tab is clicked, the tab has already changed to index 2;
        // this returns it to index 0 and Berichtsart stays 1.
        Seiten->setCurrentIndex(Berichtsart - 1);
        zuruecksetzen_ = false;
        return false;
    }
    // Berichtsart must be set before the refresh is called, because VorschauZeigen uses it to find
    // the page.
    Berichtsart = berichtsart;
    // After a click the tab is already there; a call from code needs this to move it.
    Seiten->setCurrentIndex(berichtsart - 1);
    zuruecksetzen_ = false;
    if (AusloesenAktualisierung)
        AusloesenAktualisierung();
    return true;
}

void BerichtsFrameEinsetzen(QWidget* frame, QWidget* panel)
{
    // report frames have no grid
    AktuellesFrameGrid = nullptr;
    AktuellesFrameDataSet = nullptr;
    if (FormMain)
        ContainerAktionBeiFocuswechsel(FormMain, true);
    if (panel) {
        // An existing layout of the panel is kept, since a widget can have only one.
        if (!panel->layout()) {
            auto* l = new QVBoxLayout(panel);
            l->setContentsMargins(0, 0, 0, 0);
        }
        panel->layout()->addWidget(frame);
    }
    frame->show();
}
