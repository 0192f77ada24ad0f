#pragma once
// The footer of the dialogs that show the edition's footer picture.
#include "platform/ui/core/DialogBase.h"

#include <QStyle>

#include <functional>
#include <initializer_list>
#include <utility>

class QLabel;
namespace ui {
class GradientPanel;
}

// Shared by the login, database-switch, password and server dialogs: the footer's gradient
// background and picture ("RzBackgroundFrameFooter", "ImageFooter") inside PanelFrameFooter.
void FussBereichAnlegen(ui::DialogBase& form, ui::GradientPanel*& hintergrund, QLabel*& bild);
// The same footer with a button for each action, the first one the default button.
void FussBereichAnlegen(ui::DialogBase& form, ui::GradientPanel*& hintergrund, QLabel*& bild,
    std::initializer_list<std::pair<QAction*, const char*>> knoepfe);
// An action of such a footer: caption, key, the standard icon, a tooltip (empty: none) and
// what it runs.
QAction* FussAktion(ui::DialogBase& form, const QString& name, const QString& text, Qt::Key taste,
    QStyle::StandardPixmap symbol, const QString& tipp, std::function<void()> lauf);
// The footer from the edition layout: gradient from the header colours in the layout's
// direction; with ShowFooterImage the picture FileFooterImage in place of the gradient (a
// missing file leaves the gradient; a file that is no picture raises std::runtime_error).
void FussBereichGestalten(ui::GradientPanel* hintergrund, QLabel* bild);
