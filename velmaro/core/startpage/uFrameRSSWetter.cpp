/*
 * Offers a fixed table of regions in a combo box and hands the chosen region's web page to the
 * desktop's browser. The constructor stores each address as item data, and oeffnen reads it back
 * from the current item, so the table is not consulted again. Both Activate and a choice by the
 * user end in oeffnen, which goes through the opener shared with the news frame and reports a
 * failure in a message.
 */
#include "velmaro/core/startpage/uFrameRSSWetter.h"

#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/Panel.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/startpage/uFrameRSSNews.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

// The position here is the position in the combo box, and kVorgabeRegion is an index into it, so
// inserting or moving a row can change the preselected region. The array size is repeated in the
// header's declaration.
const TWetterRegion WetterRegionen[16] = {
    { "Deutschland", "https://www.wetteronline.de/wetter/deutschland" },
    { "Bundesländer", "https://www.wetteronline.de/wetter/bundeslaender" },
    { "Schleswig-Hol. / HH", "https://www.wetteronline.de/wetter/schleswig-holstein" },
    { "Mecklenburg-Vorpo.", "https://www.wetteronline.de/wetter/mecklenburg-vorpommern" },
    { "Niedersachsen / HB", "https://www.wetteronline.de/wetter/niedersachsen" },
    { "Brandenburg / Berlin", "https://www.wetteronline.de/wetter/brandenburg" },
    { "Sachsen-Anhalt", "https://www.wetteronline.de/wetter/sachsen-anhalt" },
    { "Sachsen", "https://www.wetteronline.de/wetter/sachsen" },
    { "Thüringen", "https://www.wetteronline.de/wetter/thueringen" },
    { "Nordrhein-Westfalen", "https://www.wetteronline.de/wetter/nordrhein-westfalen" },
    { "Hessen", "https://www.wetteronline.de/wetter/hessen" },
    { "Rheinland-Pf. / Saar.", "https://www.wetteronline.de/wetter/rheinland-pfalz" },
    { "Baden-Württemberg", "https://www.wetteronline.de/wetter/baden-wuerttemberg" },
    { "Bayern", "https://www.wetteronline.de/wetter/bayern" },
    { "Schweiz", "https://www.wetteronline.de/wetter/schweiz" },
    { "Österreich", "https://www.wetteronline.de/wetter/oesterreich" },
};

namespace {
constexpr int kVorgabeRegion = 1; // "Bundesländer"
}

TFrameRSSWetter::TFrameRSSWetter(QWidget* parent)
    : ui::Frame(parent)
{
    setObjectName(QStringLiteral("FrameRSSWetter1"));
    QVBoxLayout* layout = nullptr;
    QHBoxLayout* oben = FeedTitelband(this, RzPanelWetterTitel, QStringLiteral("RzPanelWetterTitel"),
        QStringLiteral("LabelWetter"), QStringLiteral("Wetter"), &layout);
    cxImageComboBoxWetter = ui::make<QComboBox>(RzPanelWetterTitel, QStringLiteral("cxImageComboBoxWetter"));
    for (const TWetterRegion& r : WetterRegionen)
        cxImageComboBoxWetter->addItem(QString::fromUtf8(r.Name), QString::fromLatin1(r.Adresse));
    // Opens no page: the handler is connected afterwards, and activated is not emitted for changes
    // made by code.
    cxImageComboBoxWetter->setCurrentIndex(kVorgabeRegion);
    connect(cxImageComboBoxWetter, &QComboBox::activated, this, [this] { cxImageComboBoxWetterPropertiesChange(); });
    oben->addWidget(cxImageComboBoxWetter);
    oben->addStretch(1);
    LabelWetterHinweis = ui::make<QLabel>(this, QStringLiteral("LabelWetterHinweis"),
        QStringLiteral("Die Wettervorhersage der gewählten Region wird in Ihrem Internet-Browser angezeigt."));
    LabelWetterHinweis->setAlignment(Qt::AlignCenter);
    layout->addWidget(LabelWetterHinweis, 1);
}

// The opener returns false both for an address that is not http or https and for a browser that
// did not start; the user gets the same message for either.
void TFrameRSSWetter::oeffnen()
{
    const QUrl url(cxImageComboBoxWetter->currentData().toString());
    if (!StartseiteUrlOeffner()(url))
        MeldungException(QStringLiteral("Bei dem Aufruf der Internetseite ist ein Fehler aufgetreten!"),
            QStringLiteral("Die Seite %1 konnte nicht im Browser geöffnet werden.").arg(url.toString()));
}

// Each activation opens the page of the current region again, even if it was opened before. The
// return value is false whether or not that worked.
bool TFrameRSSWetter::Activate()
{
    ui::WaitCursor sanduhr;
    if (Global && Global->Anwendungslayout)
        RzPanelWetterTitel->setColor(ui::toQColor(Global->Anwendungslayout->Farbe_Gridzeilen_Ungerade));
    oeffnen();
    return false;
}

bool TFrameRSSWetter::Deactivate()
{
    // the page was handed to the browser: nothing is loading here
    return false;
}

// activated also fires when the user picks the entry already selected, so the same page can be
// opened again this way.
void TFrameRSSWetter::cxImageComboBoxWetterPropertiesChange()
{
    ui::WaitCursor sanduhr;
    oeffnen();
}
