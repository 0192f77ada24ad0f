/*
 * Builds the start page's list and turns a click or activation in it into a command.
 * OnInitialUpdate makes one entry per operation of the document, the start page excepted, then the
 * mount entry and, if its program is installed, the helper entry. Each entry carries its command
 * id in Qt::UserRole; OnClick and OnActivate read it back and post it to the document, so the page
 * itself opens nothing. DrawBackground paints just the areas the list leaves free and takes their
 * size from the list's geometry, which Layout sets.
 */
#include "gui/src/app/operations/StartPageView.h"

#include "gui/src/app/operations/GuiDoc.h"
#include "gui/src/app/operations/ImageOperation.h"
#include "gui/src/app/resources/ResourceLibrary.h"
#include "gui/src/app/resources/ResourceText.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace gui {

namespace {
constexpr int kEntryHeight = 60;
constexpr int kListTop = 50;
constexpr int kListLeft = 10;
constexpr QColor kTitleColour { 49, 95, 183 };
constexpr uint32_t kStrMountDescription = 433;
constexpr uint32_t kStrHelperDescription = 434;
} // namespace

CStartPageMainWnd::CStartPageMainWnd(CGuiDoc* document, QWidget* parent)
    : CImageOperationWnd({}, QColor(Qt::white), parent)
    , document_(document)
    , list_(new CTreeCtrlEx(this))
{
    setObjectName(QStringLiteral("CStartPageMainWnd"));
    list_->setObjectName(QStringLiteral("EntryList"));
    list_->setProperty("controlId", kEntryListId);
    list_->SetItemHeight(kEntryHeight);
    list_->SetTextColour(Qt::black);
    list_->SetBackgroundColour(Qt::white);
    list_->setIconSize(QSize(48, 48));
    list_->setMinimumWidth(0);
    setFocusPolicy(Qt::StrongFocus);
    // a click runs the entry's command; moving the selection runs nothing
    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        // The centre of the item's rectangle is in viewport coordinates, as itemAt expects, so the
        // click passes the same hit test as other points.
        const QPoint pos = list_->visualItemRect(item).center();
        OnClick(pos);
    });
    connect(list_, &CTreeCtrlEx::notify, this, [this](uint32_t code) {
        if (code == kNotifyActivate)
            OnActivate();
    });
}

QTreeWidgetItem* CStartPageMainWnd::EntryAt(const QPoint& listPos) const
{
    // An item without properties counts as no entry, so a click on it runs nothing.
    QTreeWidgetItem* item = list_->itemAt(listPos);
    return item && list_->ItemProperties(item) ? item : nullptr;
}

void CStartPageMainWnd::OnClick(const QPoint& listPos)
{
    if (QTreeWidgetItem* item = EntryAt(listPos))
        if (document_)
            document_->PostFrameCommand(item->data(0, Qt::UserRole).toUInt());
}

void CStartPageMainWnd::OnActivate()
{
    // Activation works on the current item instead of a point; with an empty list that is null and
    // nothing is posted.
    QTreeWidgetItem* item = list_->currentItem();
    if (item && document_)
        document_->PostFrameCommand(item->data(0, Qt::UserRole).toUInt());
}

void CStartPageMainWnd::OnInitialUpdate()
{
    titleFont_ = font();
    titleFont_.setBold(true);
    titleFont_.setPixelSize(18);
    title_ = MakeResString(kStrStartTitle);
    // Emptying the list first keeps a repeated update from doubling the entries.
    list_->clear();
    auto addEntry = [this](uint32_t command, const QString& text, uint32_t descriptionId) {
        // Passing the list as parent both appends the item and hands over its ownership.
        auto* item = new QTreeWidgetItem(list_, QStringList { text });
        item->setData(0, Qt::UserRole, command);
        list_->SetItemProperties(item, CommandIcon(command), descriptionId);
    };
    if (document_) {
        for (const auto& model : document_->operations()) {
            if (model->PageId() == kPageStart)
                continue;
            auto* item = new QTreeWidgetItem(list_, QStringList { model->Name() });
            // The page id serves as the command id: posting it opens that page.
            item->setData(0, Qt::UserRole, model->PageId());
            list_->SetItemProperties(item, CommandIcon(model->PageId()), model->Description());
        }
    }
    addEntry(kCmdMountImage, LoadStringLine1(kCmdMountImage), kStrMountDescription);
    if (HelperProgramInstalled())
        addEntry(kCmdHelperProgram, LoadStringLine1(kCmdHelperProgram), kStrHelperDescription);
    CImageOperationWnd::OnInitialUpdate();
    Layout();
    FitWindowToEntries();
}

void CStartPageMainWnd::FitWindowToEntries()
{
    // once, when the window first opens: it grows (within the screen) until no entry's text
    // is cut or wrapped
    QWidget* top = window();
    // fitted_ is still false after this return, so a later update may try again. Once past it, the
    // single attempt is spent even if nothing has to grow.
    if (fitted_ || !top || top == this || top->isMaximized() || top->isFullScreen())
        return;
    fitted_ = true;
    const int missing = list_->ContentWidth() - list_->viewport()->width();
    if (missing <= 0)
        return;
    const QScreen* screen = top->screen();
    // With 80 pixels missing and 50 free beside the frame, the window grows by 50; a frame wider
    // than the screen gives a negative room, which becomes 0.
    const int room = screen ? screen->availableGeometry().width() - top->frameGeometry().width() : missing;
    if (const int grow = std::min(missing, std::max(0, room)); grow > 0)
        top->resize(top->width() + grow, top->height());
}

void CStartPageMainWnd::Layout()
{
    // A window of 400 × 300 gives a list of 390 × 250 at (10, 50); smaller windows stop at size 0.
    list_->setGeometry(kListLeft, kListTop, std::max(0, width() - kListLeft), std::max(0, height() - kListTop));
}

void CStartPageMainWnd::resizeEvent(QResizeEvent* e)
{
    CImageOperationWnd::resizeEvent(e);
    Layout();
}

void CStartPageMainWnd::DrawBackground(QPainter& p)
{
    const QRect list = list_->geometry();
    // the title band above the list
    const QRect band(0, 0, width(), list.top());
    p.fillRect(band, Qt::white);
    p.setFont(titleFont_);
    p.setPen(kTitleColour);
    // With the list at 50 the title's box runs from y = 10 to 40, because bottom() is one less
    // than the band's height.
    p.drawText(QRect(list.left(), band.bottom() + 1 - 40, list.width(), 30),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
    // the strip left of the list
    p.fillRect(QRect(0, list.top(), list.left(), height() - list.top()), Qt::white);
}

void CStartPageMainWnd::focusInEvent(QFocusEvent*)
{
    // The window takes the focus by click or Tab and passes it on, so keys reach the list.
    list_->setFocus();
}

CStartPageMainView::CStartPageMainView(CGuiDoc* document, QWidget* parent)
    : CImageOperationView(document, parent)
    , wnd_(new CStartPageMainWnd(document, this))
{
    setObjectName(QStringLiteral("CStartPageMainView"));
    HoldWindow(wnd_, false);
}

void CStartPageMainView::OnInitialUpdate()
{
    CImageOperationView::OnInitialUpdate();
    wnd_->InitialUpdate(kInitialUpdateHint);
}

} // namespace gui
