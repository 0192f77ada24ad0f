/*
 * Builds two navigation widgets whose buttons mirror actions. SideBarButton copies an action's
 * state in sync and wraps its caption when it is too wide. SideBar stacks collapsible groups of
 * such buttons; sectionToggled keeps one group open unless the explorer style is on, and
 * styleButton applies the look to a button. NavigationBar instead shows one page at a time,
 * switched by selector buttons below the stack.
 */
#include "platform/ui/widgets/SideBar.h"

#include "platform/ui/widgets/CollapsibleSection.h"
#include "platform/ui/widgets/ImageList.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace ui {

SideBarButton::SideBarButton(QAction* action, const QString& caption, QWidget* parent)
    : QToolButton(parent)
    , action_(action)
    , caption_(caption)
{
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    if (action_) {
        setObjectName(action_->objectName() + QStringLiteral("Button"));
        connect(action_, &QAction::changed, this, &SideBarButton::sync);
    }
    // The click is passed on to the action; a change of its state comes back through changed and
    // sync.
    connect(this, &QToolButton::clicked, this, [this] {
        if (action_ && action_->isEnabled())
            action_->trigger();
    });
    sync();
}

void SideBarButton::sync()
{
    if (!action_)
        return;
    QString text = caption_.isEmpty() ? action_->text() : caption_;
    // A doubled ampersand means a literal one, so it is parked under a control character while the
    // mnemonic marks are removed: "Save && &Close" becomes "Save & Close".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    // text_ keeps the caption on one line, while the button's own text may hold the wrapped form.
    text_ = text;
    setIcon(action_->icon());
    beschriften();
    setToolTip(action_->toolTip());
    setEnabled(action_->isEnabled());
    setCheckable(action_->isCheckable());
    setChecked(action_->isChecked());
    setVisible(action_->isVisible());
}

void SideBarButton::resizeEvent(QResizeEvent* e)
{
    QToolButton::resizeEvent(e);
    beschriften();
}

namespace {

int zeilenBreite(const QFontMetrics& fm, const QString& text)
{
    int b = 0;
    for (const QString& zeile : text.split(QLatin1Char('\n')))
        b = std::max(b, fm.horizontalAdvance(zeile));
    return b;
}

} // namespace

// Width the button needs besides its text, such as icon and padding: a hint of 130 with a widest
// line of 90 gives 40. The text shown is subtracted from a hint made for the same text, so it may
// be wrapped or not at the moment.
int SideBarButton::rand() const
{
    return sizeHint().width() - zeilenBreite(fontMetrics(), QToolButton::text());
}

// Tries a break at each space or hyphen inside the caption and keeps the one whose wider line is
// narrowest. If "Open" measures 30 and "customer list" 80, that break counts 80 and beats "Open
// customer" with 85. A caption that no break makes narrower stays on one line.
QString SideBarButton::zweiZeilig() const
{
    const QFontMetrics fm = fontMetrics();
    QString text = text_;
    int breiteste = fm.horizontalAdvance(text_);
    // The bounds leave at least one character on both sides of a break.
    for (int i = 1; i + 1 < text_.size(); ++i) {
        const QChar c = text_.at(i);
        if (c != QLatin1Char(' ') && c != QLatin1Char('-'))
            continue;
        // a space goes, a hyphen stays at the end of the first line
        const QString links = c == QLatin1Char(' ') ? text_.left(i) : text_.left(i + 1);
        const QString rechts = text_.mid(i + 1);
        const int breite = std::max(fm.horizontalAdvance(links), fm.horizontalAdvance(rechts));
        if (breite < breiteste) {
            breiteste = breite;
            text = links + QLatin1Char('\n') + rechts;
        }
    }
    return text;
}

QSize SideBarButton::minimumSizeHint() const
{
    QSize s = QToolButton::minimumSizeHint();
    // The minimum assumes the wrapped caption even while one line is shown, so a layout may shrink
    // the button far enough for wrapping to happen.
    s.setWidth(rand() + zeilenBreite(fontMetrics(), zweiZeilig()));
    return s;
}

// Runs after a new caption and after a resize, so the text can also go back to one line. With 40
// beside the text and a caption of 100, a width of 120 wraps it and 140 does not.
void SideBarButton::beschriften()
{
    // once it has a size, also before it is shown: the layout's first size reaches a button
    // of a closed group while it is still hidden, and no later resize follows
    const bool zuBreit = testAttribute(Qt::WA_Resized) && rand() + fontMetrics().horizontalAdvance(text_) > width();
    const QString text = zuBreit ? zweiZeilig() : text_;
    if (text != QToolButton::text())
        setText(text);
}

SideBar::SideBar(QWidget* parent)
    : QWidget(parent)
    , column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(4, 4, 4, 4);
    column_->setSpacing(4);
    // The stretch stays the last item; addGroup inserts before it, which keeps the groups at the
    // top.
    column_->addStretch(1);
}

CollapsibleSection* SideBar::addGroup(const QString& name, const QString& caption)
{
    auto* s = new CollapsibleSection(caption, this);
    s->setObjectName(name);
    column_->insertWidget(column_->count() - 1, s);
    groups_.push_back(s);
    if (look_.headerStart.isValid())
        s->setHeaderGradient(look_.headerStart, look_.headerEnd.isValid() ? look_.headerEnd : look_.headerStart);
    if (look_.headerFont.isValid())
        s->setHeaderFont(look_.headerFont, look_.headerBold);
    // the Outlook style opens the first group only
    if (!explorer_ && groups_.size() > 1)
        s->setExpanded(false);
    // Connected after the first closing, since sectionToggled would answer a closing by opening
    // the group again.
    connect(s, &CollapsibleSection::expandedChanged, this, [this, s](bool open) { sectionToggled(s, open); });
    return s;
}

CollapsibleSection* SideBar::group(const QString& name) const
{
    for (CollapsibleSection* s : groups_)
        if (s->objectName() == name)
            return s;
    return nullptr;
}

SideBarButton* SideBar::addItem(const QString& groupName, QAction* action, const QString& caption)
{
    CollapsibleSection* s = group(groupName);
    if (!s)
        return nullptr;
    auto* b = new SideBarButton(action, caption, s->content());
    s->contentLayout()->addWidget(b);
    buttons_.push_back(b);
    styleButton(b);
    // a closed group does not tell its bar of a new button
    updateGeometry();
    return b;
}

// Widens the layout's minimum so that buttons inside closed groups count too. The outer margins
// come off first and go back on at the end: a button needing 120 in a group with inner margins of
// 2 and 2 makes 124, and 4 and 4 outside give 132.
QSize SideBar::minimumSizeHint() const
{
    QSize s = QWidget::minimumSizeHint();
    const QMargins aussen = column_->contentsMargins();
    int breite = s.width() - aussen.left() - aussen.right();
    for (CollapsibleSection* g : groups_) {
        // isHidden looks at the widget's own state, not at whether its parents are visible.
        if (g->isHidden())
            continue;
        breite = std::max(breite, g->header()->sizeHint().width());
        const QMargins innen = g->contentLayout()->contentsMargins();
        for (SideBarButton* b : g->content()->findChildren<SideBarButton*>(Qt::FindDirectChildrenOnly))
            if (!b->isHidden())
                breite = std::max(breite, b->minimumSizeHint().width() + innen.left() + innen.right());
    }
    s.setWidth(breite + aussen.left() + aussen.right());
    return s;
}

void SideBar::openGroup(const QString& name)
{
    CollapsibleSection* s = group(name);
    if (!s)
        return;
    s->setExpanded(true);
    // Called directly as well, because an already open group may emit no signal while others still
    // need closing, as after leaving the explorer style.
    sectionToggled(s, true);
}

QString SideBar::openGroupName() const
{
    for (CollapsibleSection* s : groups_)
        if (s->isExpanded())
            return s->objectName();
    return {};
}

void SideBar::sectionToggled(CollapsibleSection* s, bool open)
{
    if (explorer_ || opening_)
        return;
    // setExpanded below can signal back into this method; without the flag, closing another group
    // would be answered by opening it again.
    opening_ = true;
    if (open) {
        for (CollapsibleSection* o : groups_)
            if (o != s)
                o->setExpanded(false);
    } else {
        // the Outlook style always keeps the group clicked last open
        s->setExpanded(true);
    }
    opening_ = false;
}

void SideBar::setExplorerStyle(bool on)
{
    // Set first, because sectionToggled does nothing while explorer_ is true. If no group is open
    // on the way back, none is opened.
    explorer_ = on;
    if (on)
        return;
    // back to one open group: the first one open stays
    const QString offen = openGroupName();
    if (!offen.isEmpty())
        openGroup(offen);
}

void SideBar::setLargeSymbols(bool on)
{
    large_ = on;
    for (SideBarButton* b : buttons_)
        styleButton(b);
    updateGeometry();
}

void SideBar::styleButton(SideBarButton* b) const
{
    b->setToolButtonStyle(large_ ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    b->setIconSize(large_ ? QSize(32, 32) : QSize(16, 16));
    b->setMinimumHeight(large_ ? 56 : 22);
    QString css
        = QStringLiteral("QToolButton { border: none; padding: 2px; %1 }")
              .arg(look_.buttonFont.isValid() ? QStringLiteral("color: %1;").arg(look_.buttonFont.name()) : QString());
    if (look_.buttonHot.isValid())
        css += QStringLiteral(" QToolButton:hover { background: %1; }").arg(look_.buttonHot.name());
    // The pressed rule follows the hover rule; of two rules that match equally the later wins, so
    // a pressed button under the mouse takes the pressed colour.
    if (look_.buttonPressed.isValid())
        css += QStringLiteral(" QToolButton:pressed, QToolButton:checked { background: %1; }")
                   .arg(look_.buttonPressed.name());
    b->setStyleSheet(css);
}

void SideBar::setLook(const SideBarLook& look)
{
    look_ = look;
    // Greyed once here, so paintEvent does not repeat the pixel loop.
    shownPicture_ = look.greyScale ? ImageList::greyed(look.backgroundPicture) : look.backgroundPicture;
    for (CollapsibleSection* s : groups_) {
        if (look.headerStart.isValid())
            s->setHeaderGradient(look.headerStart, look.headerEnd.isValid() ? look.headerEnd : look.headerStart);
        if (look.headerFont.isValid())
            s->setHeaderFont(look.headerFont, look.headerBold);
    }
    for (SideBarButton* b : buttons_)
        styleButton(b);
    update();
}

void SideBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), look_.background.isValid() ? look_.background : palette().color(QPalette::Window));
    if (!shownPicture_.isNull())
        p.drawPixmap(rect(), shownPicture_); // stretched over the whole bar
}

// An accepted wheel event does not travel on to the parent widget.
void SideBar::wheelEvent(QWheelEvent* e)
{
    e->accept(); // handled: the side bar does not scroll by wheel
}

NavBarCaption::NavBarCaption(QWidget* parent)
    : GradientPanel(parent)
    , label_(new QLabel(this))
{
    auto* zeile = new QVBoxLayout(this);
    zeile->setContentsMargins(8, 4, 8, 4);
    zeile->addWidget(label_);
    QFont f = label_->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    label_->setFont(f);
    setFixedHeight(30);
}

void NavBarCaption::setText(const QString& text)
{
    label_->setText(text);
}

QString NavBarCaption::text() const
{
    return label_->text();
}

void NavBarCaption::setFontColor(const QColor& c)
{
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, c);
    label_->setPalette(p);
}

QColor NavBarCaption::fontColor() const
{
    return label_->palette().color(QPalette::WindowText);
}

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent)
    , caption_(new NavBarCaption(this))
    , stack_(new QStackedWidget(this))
    , selectors_(new QVBoxLayout)
{
    caption_->setObjectName(QStringLiteral("NavBarCaption"));
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(2);
    spalte->addWidget(caption_);
    spalte->addWidget(stack_, 1);
    selectors_->setSpacing(1);
    spalte->addLayout(selectors_);
}

QWidget* NavigationBar::addPage(const QString& name, const QString& caption)
{
    auto* seite = new QWidget(stack_);
    seite->setObjectName(name);
    auto* spalte = new QVBoxLayout(seite);
    spalte->setContentsMargins(2, 2, 2, 2);
    spalte->setSpacing(1);
    spalte->addStretch(1);
    stack_->addWidget(seite);
    // The stack, captions_ and selectorButtons_ share one index per page, so they have to grow
    // together.
    captions_ << caption;

    auto* wahl = new QToolButton(this);
    wahl->setObjectName(name + QStringLiteral("Button"));
    wahl->setText(caption);
    wahl->setCheckable(true);
    wahl->setAutoRaise(true);
    wahl->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    wahl->setFixedHeight(kButtonHeight);
    selectors_->addWidget(wahl);
    selectorButtons_ << wahl;
    connect(wahl, &QToolButton::clicked, this, [this, name] { setActivePage(name); });
    // Comes last so that the first page finds its caption and selector in place.
    if (stack_->count() == 1)
        setActivePage(name);
    return seite;
}

SideBarButton* NavigationBar::addButton(const QString& pageName, QAction* action, const QString& caption)
{
    QWidget* seite = page(pageName);
    if (!seite)
        return nullptr;
    auto* b = new SideBarButton(action, caption, seite);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(24, 24));
    b->setFixedHeight(kButtonHeight);
    // The cast relies on addPage giving the page a QVBoxLayout; the button goes before its closing
    // stretch.
    auto* spalte = static_cast<QVBoxLayout*>(seite->layout());
    spalte->insertWidget(spalte->count() - 1, b);
    return b;
}

QWidget* NavigationBar::page(const QString& name) const
{
    for (int i = 0; i < stack_->count(); ++i)
        if (stack_->widget(i)->objectName() == name)
            return stack_->widget(i);
    return nullptr;
}

void NavigationBar::setActivePage(const QString& name)
{
    QWidget* seite = page(name);
    if (!seite)
        return;
    const int i = stack_->indexOf(seite);
    stack_->setCurrentIndex(i);
    caption_->setText(captions_.value(i));
    // Setting the marks anew also undoes the toggle when the selector of the active page is
    // clicked, so that one stays checked.
    for (int k = 0; k < selectorButtons_.size(); ++k)
        selectorButtons_[k]->setChecked(k == i);
}

QString NavigationBar::activePageName() const
{
    return stack_->currentWidget() ? stack_->currentWidget()->objectName() : QString();
}

void NavigationBar::wheelEvent(QWheelEvent* e)
{
    e->accept(); // handled: the bar does not scroll by wheel
}

} // namespace ui
