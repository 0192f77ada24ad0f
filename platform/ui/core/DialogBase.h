#pragma once
// Base of every modal form: modal result with close query, named actions, the
// footer with its action buttons, input help (F1), Enter as Tab, activation hook.
//
// A form builds its components in its constructor and connects its handlers
// there; it calls FormCreate() itself at the end of its constructor when it has one.
#include "platform/ui/core/ActionList.h"

#include <QDialog>

#include <functional>
#include <utility>

class QVBoxLayout;

namespace ui {

class ActionButton;
class EnterAsTab;
class GradientPanel;
class HelpBalloon;

class DialogBase : public QDialog
{
    Q_OBJECT
public:
    // The system's results beyond the dialog's own.
    enum Result { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

    explicit DialogBase(QWidget* parent = nullptr);
    ~DialogBase() override;

    // Ends the dialog with `result` unless FormCloseQuery refuses.
    void setModalResult(int result);
    int modalResult() const { return result(); }

    ActionList& actions() { return *actions_; }
    // The actions okName (F11) and cancelName (F12) with their captions and the standard
    // icons: they end the dialog with mrOk and cancelResult, running before first.
    std::pair<QAction*, QAction*> addOkCancel(const QString& okName, const QString& okCaption,
        const QString& cancelName, const QString& cancelCaption, int cancelResult, std::function<void()> before = {});

    // The area above the footer for the form's components (created on first use
    // together with the dialog's layout; a form that lays itself out does not call it).
    QWidget* clientArea();
    // The footer "PanelFrameFooter" (created on first use, below the client area).
    GradientPanel* footer();
    // Adds a button for `action` to the right end of the footer.
    ActionButton* addFooterButton(QAction* action, const QString& buttonName, bool isDefault = false);

    void setEnterAsTab(bool on);
    HelpBalloon* helpBalloon() const { return help_; }

    void done(int result) override;
    void reject() override; // close button and Escape: cancel (2)

protected:
    virtual void FormCreate() { }
    virtual void FormShow() { }
    virtual void FormActivate() { }
    virtual void FormDeactivate() { }
    virtual void FormCloseQuery(int result, bool& canClose)
    {
        (void)result;
        (void)canClose;
    }
    virtual void FormClose(int result) { (void)result; }

    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void ensureLayout();

    ActionList* actions_;
    HelpBalloon* help_;
    EnterAsTab* enterAsTab_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* client_ = nullptr;
    GradientPanel* footer_ = nullptr;
    bool closing_ = false;
};

} // namespace ui
