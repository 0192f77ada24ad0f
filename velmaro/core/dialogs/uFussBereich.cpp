/*
 * Builds and styles a gradient footer with an optional picture for a dialog. The two-step use is
 * fixed: FussBereichAnlegen creates background and picture label and hands them back through its
 * reference parameters, and FussBereichGestalten later fills them from the current layout. Both
 * widgets take their size from the footer's Resize events, so they are created before the form
 * gets its final size.
 */
#include "velmaro/core/dialogs/uFussBereich.h"

#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>

#include <stdexcept>

namespace {

// Falls back to a default layout while Global or its layout is missing. The default is static, so
// the returned reference stays valid after the call.
const TAnwendungslayout& aktuellesLayout()
{
    static const TAnwendungslayout standard;
    return Global && Global->Anwendungslayout ? *Global->Anwendungslayout : standard;
}

// keeps the footer's background and picture as large as the footer
class FussGroesse : public QObject
{
public:
    // The footer becomes the parent and so deletes this object; nobody has to keep the pointer.
    FussGroesse(QWidget* fuss, QWidget* a, QWidget* b)
        : QObject(fuss)
        , a_(a)
        , b_(b)
    {
        fuss->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Resize) {
            const QRect r = static_cast<QWidget*>(o)->rect();
            a_->setGeometry(r);
            b_->setGeometry(r);
        }
        // False lets the footer handle its own resize as well.
        return false;
    }

private:
    QWidget* a_;
    QWidget* b_;
};

} // namespace

void FussBereichAnlegen(ui::DialogBase& form, ui::GradientPanel*& hintergrund, QLabel*& bild)
{
    ui::GradientPanel* fuss = form.footer();
    hintergrund = ui::make<ui::GradientPanel>(fuss, QStringLiteral("RzBackgroundFrameFooter"));
    bild = ui::make<QLabel>(fuss, QStringLiteral("ImageFooter"));
    bild->setScaledContents(true);
    bild->hide();
    hintergrund->lower();
    // Lowered last, the picture lies beneath the background, and both stay behind the buttons. It
    // is therefore seen only once the background is hidden.
    bild->lower();
    new FussGroesse(fuss, hintergrund, bild);
}

void FussBereichAnlegen(ui::DialogBase& form, ui::GradientPanel*& hintergrund, QLabel*& bild,
    std::initializer_list<std::pair<QAction*, const char*>> knoepfe)
{
    FussBereichAnlegen(form, hintergrund, bild);
    bool erster = true;
    for (const auto& [aktion, name] : knoepfe) {
        form.addFooterButton(aktion, QLatin1String(name), erster);
        erster = false;
    }
}

QAction* FussAktion(ui::DialogBase& form, const QString& name, const QString& text, Qt::Key taste,
    QStyle::StandardPixmap symbol, const QString& tipp, std::function<void()> lauf)
{
    QAction* a = form.actions().add(name, text, QKeySequence(taste), std::move(lauf));
    if (!tipp.isEmpty())
        a->setToolTip(tipp);
    a->setIcon(form.style()->standardIcon(symbol));
    return a;
}

void FussBereichGestalten(ui::GradientPanel* hintergrund, QLabel* bild)
{
    const TAnwendungslayout& l = aktuellesLayout();
    const QColor start = ui::toQColor(l.Farbe_BackgroundFrameHeaderStart);
    const QColor ende = ui::toQColor(l.Farbe_BackgroundFrameHeaderEnd);
    const auto richtung = static_cast<ui::GradientDirection>(l.GradientDirection);
    hintergrund->setGradient(start, ende, richtung);
    if (auto* fuss = qobject_cast<ui::GradientPanel*>(hintergrund->parentWidget()))
        fuss->setGradient(start, ende, richtung);
    // Starts from the gradient state, so a missing picture file or the exception below leaves the
    // gradient visible.
    hintergrund->show();
    bild->hide();
    if (l.ShowFooterImage && QFileInfo::exists(l.FileFooterImage)) {
        QPixmap p;
        if (!p.load(l.FileFooterImage))
            throw std::runtime_error(
                (QStringLiteral("Die Bilddatei '") + l.FileFooterImage + QStringLiteral("' kann nicht gelesen werden."))
                    .toStdString());
        bild->setPixmap(p);
        bild->show();
        hintergrund->hide();
    }
}
