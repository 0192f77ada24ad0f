/*
 * Small helpers that build the common pieces of a list frame (amount columns, action bar, text
 * buttons) and read the values it shows or prints. The amount format is taken from the global
 * Preisformat when a column is built, so a later change reaches only columns built after it. The
 * action bar hands back its row layout, to which the caller adds the buttons made here.
 */
#include "velmaro/receivables/uListenTeile.h"

#include "platform/ui/core/Tag.h"
#include "platform/ui/data/RowSource.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QAction>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace listenteile {

QString betragsformat()
{
    return Preisformat.isEmpty() ? QStringLiteral("#,##0.00") : Preisformat;
}

ui::GridColumn betragsspalte(const char* feld, const QString& caption, int breite)
{
    ui::GridColumn c = ui::gridColumn(QLatin1String(feld), caption, breite);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    c.displayFormat = betragsformat();
    return c;
}

QVariant wert(const ui::RowSource& s, int zeile, const char* feld)
{
    const int i = s.fieldIndex(QLatin1String(feld));
    return i < 0 ? QVariant() : s.value(zeile, i);
}

QToolButton* knopf(QWidget* eltern, const char* name, QAction* aktion, bool folgen)
{
    auto* b = ui::make<QToolButton>(eltern, QLatin1String(name));
    // A tool button shows the action's icon text, which Qt otherwise derives from the text without
    // its trailing dots.
    aktion->setIconText(aktion->text());
    // A tool button does not follow its action's visibility by itself; with b as context the
    // connection ends with the button.
    if (folgen)
        QObject::connect(aktion, &QAction::changed, b, [b, aktion] { b->setVisible(aktion->isVisible()); });
    b->setDefaultAction(aktion);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    // a narrow window takes the room of the bar's end, never a button's text
    b->setSizePolicy(QSizePolicy::Minimum, b->sizePolicy().verticalPolicy());
    return b;
}

TAktionsleiste aktionsleisteAnlegen(QWidget* frame)
{
    auto* spalte = new QVBoxLayout(frame);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    auto* leiste = ui::make<QWidget>(frame, QStringLiteral("PanelAktionen"));
    auto* knoepfe = new QHBoxLayout(leiste);
    knoepfe->setContentsMargins(4, 2, 4, 2);
    spalte->addWidget(leiste);
    return { spalte, leiste, knoepfe };
}

void listenkopfLesen(QString& firma, QString& mandant)
{
    // Missing company data gives an empty name, whereas DataModuleMain must exist.
    firma = Global && Global->FirmenDaten ? Global->FirmenDaten->Name : QString();
    DataModuleMain->MandantennamenFuerListenHolen(mandant);
}

} // namespace listenteile
