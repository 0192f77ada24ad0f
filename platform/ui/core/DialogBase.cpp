/*
 * Leads the ways of ending a dialog through one method, and builds its client area and footer on
 * demand. done(), reject() and the two actions of addOkCancel() end in setModalResult(), which
 * asks FormCloseQuery, then calls FormClose, then lets QDialog finish. Show and activation events
 * become calls of the virtual Form methods.
 */
#include "platform/ui/core/DialogBase.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/EnterAsTab.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/widgets/ActionButton.h"
#include "platform/ui/widgets/GradientPanel.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {

DialogBase::DialogBase(QWidget* parent)
    : QDialog(parent)
    , actions_(new ActionList(this))
    , help_(new HelpBalloon(this))
{
    // A click made with this title-bar button arrives as a WhatsThis event, which HelpBalloon
    // answers.
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
}

DialogBase::~DialogBase() = default;

void DialogBase::setModalResult(int r)
{
    if (closing_)
        return;
    bool canClose = true;
    // A form refuses by setting canClose to false; the dialog then stays open and its result
    // unchanged.
    FormCloseQuery(r, canClose);
    if (!canClose)
        return;
    // Set before FormClose, so that a handler which ends the dialog once more returns at once. It
    // is cleared below so that the same dialog can be shown and closed again.
    closing_ = true;
    FormClose(r);
    // The qualified call is needed: the overridden done() would lead back here.
    QDialog::done(r);
    closing_ = false;
}

std::pair<QAction*, QAction*> DialogBase::addOkCancel(const QString& okName, const QString& okCaption,
    const QString& cancelName, const QString& cancelCaption, int cancelResult, std::function<void()> before)
{
    // Makes the handler for one result. Each handler keeps its own copy of `before`, which runs
    // even if FormCloseQuery then refuses.
    auto ending = [this, before](int result) {
        return [this, before, result] {
            if (before)
                before();
            setModalResult(result);
        };
    };
    QAction* ok = actions_->add(okName, okCaption, QKeySequence(Qt::Key_F11), ending(mrOk));
    QAction* cancel = actions_->add(cancelName, cancelCaption, QKeySequence(Qt::Key_F12), ending(cancelResult));
    ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    cancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    return { ok, cancel };
}

void DialogBase::done(int r)
{
    setModalResult(r);
}

void DialogBase::reject()
{
    // Qt's own Rejected is 0, which is mrNone here, so a cancelled dialog would look like one
    // without a result.
    setModalResult(mrCancel);
}

QWidget* DialogBase::clientArea()
{
    ensureLayout();
    return client_;
}

GradientPanel* DialogBase::footer()
{
    // This puts the client area into the layout first, so the footer comes below it even when a
    // form asks for the footer first.
    ensureLayout();
    if (!footer_) {
        footer_ = new GradientPanel(this);
        footer_->setObjectName(QStringLiteral("PanelFrameFooter"));
        footer_->setFixedHeight(44);
        auto* row = new QHBoxLayout(footer_);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(6);
        // The stretch takes the free width and pushes the buttons to the right, in the order they
        // are added.
        row->addStretch(1);
        layout_->addWidget(footer_);
    }
    return footer_;
}

ActionButton* DialogBase::addFooterButton(QAction* action, const QString& buttonName, bool isDefault)
{
    GradientPanel* panel = footer();
    auto* button = new ActionButton(action, panel);
    button->setObjectName(buttonName);
    if (isDefault) {
        button->setDefault(true);
        button->setAutoDefault(true);
    }
    panel->layout()->addWidget(button);
    return button;
}

void DialogBase::setEnterAsTab(bool on)
{
    if (on && !enterAsTab_) {
        enterAsTab_ = new EnterAsTab(this);
    } else if (!on && enterAsTab_) {
        // Deleting the filter also takes it off the application.
        delete enterAsTab_;
        enterAsTab_ = nullptr;
    }
}

bool DialogBase::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        activationHook(this, true);
        FormActivate();
    } else if (e->type() == QEvent::WindowDeactivate) {
        activationHook(this, false);
        FormDeactivate();
    }
    return QDialog::event(e);
}

void DialogBase::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, as when a minimized window is restored;
    // FormShow is kept for shows by the program.
    if (!e->spontaneous())
        FormShow();
}

void DialogBase::hideEvent(QHideEvent* e)
{
    // closing the form cancels a shown help balloon
    help_->balloon()->cancel();
    QDialog::hideEvent(e);
}

void DialogBase::ensureLayout()
{
    if (layout_)
        return;
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("ClientArea"));
    layout_->addWidget(client_, 1);
}

} // namespace ui
