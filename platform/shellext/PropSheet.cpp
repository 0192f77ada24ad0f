// Property-sheet pages as Qt widgets, their dialog items, and the message box.
#include "platform/shellext/Resources.h"
#include "platform/shellext/ShellApi.h"
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace shellext {

// The sheet's own copy of a page description. psp.pszTitle points into title, so pages live on the
// heap and are passed by pointer; a copied page would still point at the title of its source.
struct PropSheetPage
{
    PROPSHEETPAGEW psp;
    std::u16string title;
    QWidget* widget = nullptr; // belongs to the sheet's tabs once made
};

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page)
{
    if (!page || page->dwSize < PROPSHEETPAGE_V1_SIZE || !page->hInstance)
        return nullptr;
    auto* p = new PropSheetPage;
    // The fields are copied one by one, and the title as text, so the caller's structure need not
    // outlive the call.
    p->psp.dwSize = page->dwSize;
    p->psp.dwFlags = page->dwFlags;
    p->psp.hInstance = page->hInstance;
    p->psp.pszTemplate = page->pszTemplate;
    p->psp.pfnDlgProc = page->pfnDlgProc;
    p->psp.lParam = page->lParam;
    p->psp.pfnCallback = page->pfnCallback;
    p->psp.pcRefParent = page->pcRefParent;
    if ((page->dwFlags & PSP_USETITLE) && page->pszTitle)
        p->title = page->pszTitle;
    p->psp.pszTitle = p->title.c_str();
    // Counts the page in the parent's reference counter; DestroyPropertySheetPage takes it back
    // under the same condition, so both tests must stay alike.
    if ((p->psp.dwFlags & PSP_USEREFPARENT) && p->psp.pcRefParent)
        ++*p->psp.pcRefParent;
    return p;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page)
{
    if (!page)
        return 0;
    // The callback runs before the count is given back and before the page is deleted, so it can
    // still read lParam from psp. It gets no window, and it is also called for pages that were
    // never shown.
    if ((page->psp.dwFlags & PSP_USECALLBACK) && page->psp.pfnCallback)
        page->psp.pfnCallback(nullptr, PSPCB_RELEASE, &page->psp);
    if ((page->psp.dwFlags & PSP_USEREFPARENT) && page->psp.pcRefParent)
        --*page->psp.pcRefParent;
    delete page;
    return 1;
}

// ---- the sheet

struct PropertySheet::Private
{
    QString caption;
    std::vector<HPROPSHEETPAGE> pages;
    std::unique_ptr<QDialog> dialog;
    QTabWidget* tabs = nullptr;
};

PropertySheet::PropertySheet(const QString& caption)
    : d(new Private)
{
    d->caption = caption;
}

PropertySheet::~PropertySheet()
{
    // The dialog goes first, and the page widgets with it, so the release callbacks of the pages
    // run when no widget is left that could use what they free.
    d->dialog.reset();
    for (HPROPSHEETPAGE page : d->pages)
        DestroyPropertySheetPage(page);
    delete d;
}

BOOL PropertySheet::AddPage(HPROPSHEETPAGE page, LPARAM lParam)
{
    // The sheet comes from lParam, in the form of the callback that shell extensions are given for
    // adding pages.
    auto* sheet = reinterpret_cast<PropertySheet*>(lParam);
    // Once the dialog exists no page is taken, since tabs are made only once in Window. On 0 the
    // page stays with the caller; on 1 the sheet owns it and destroys it.
    if (!sheet || !page || static_cast<int>(sheet->d->pages.size()) >= kMaxPages || sheet->d->dialog)
        return 0;
    sheet->d->pages.push_back(page);
    return 1;
}

int PropertySheet::PageCount() const
{
    return static_cast<int>(d->pages.size());
}

QString PropertySheet::PageTitle(int index) const
{
    // at() throws for an index out of range; a negative one turns into a huge size_t and throws
    // too.
    const PropSheetPage* page = d->pages.at(static_cast<size_t>(index));
    if (page->psp.dwFlags & PSP_USETITLE)
        return QString::fromStdU16String(page->title);
    // the dialog caption of the template
    if (page->widget)
        return page->widget->windowTitle();
    // Before the page has its widget, the template is built once without a parent just to read its
    // caption, and thrown away on return.
    std::unique_ptr<QWidget> probe(page->psp.hInstance(page->psp.pszTemplate, nullptr));
    return probe ? probe->windowTitle() : QString();
}

QWidget* PropertySheet::PageWidget(int index)
{
    Window();
    return d->pages.at(static_cast<size_t>(index))->widget;
}

QWidget* PropertySheet::Window()
{
    if (d->dialog)
        return d->dialog.get();
    // Set before the pages are built: a page callback that calls Window again gets this dialog
    // instead of a second one, and AddPage refuses, so the vector does not change under the loop.
    d->dialog = std::make_unique<QDialog>();
    d->dialog->setObjectName(QStringLiteral("PropertySheet"));
    d->dialog->setWindowTitle(d->caption);
    auto* layout = new QVBoxLayout(d->dialog.get());
    d->tabs = new QTabWidget(d->dialog.get());
    layout->addWidget(d->tabs);
    for (size_t i = 0; i < d->pages.size(); ++i) {
        PropSheetPage* page = d->pages[i];
        const QString title = PageTitle(static_cast<int>(i));
        page->widget = page->psp.hInstance(page->psp.pszTemplate, d->tabs);
        // A page whose template yields no widget gets no tab but keeps its place in pages, so tab
        // numbers and page numbers can differ from here on.
        if (!page->widget)
            continue;
        d->tabs->addTab(page->widget, title);
        // The creation callback comes before WM_INITDIALOG, so what it prepares is there when the
        // dialog procedure starts. Both receive the sheet's copy of the description, through which
        // the page finds its lParam.
        if ((page->psp.dwFlags & PSP_USECALLBACK) && page->psp.pfnCallback)
            page->psp.pfnCallback(page->widget, PSPCB_CREATE, &page->psp);
        if (page->psp.pfnDlgProc)
            page->psp.pfnDlgProc(page->widget, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&page->psp));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d->dialog.get());
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, d->dialog.get(), [this] {
        if (Apply())
            d->dialog->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, d->dialog.get(), &QDialog::reject);
    return d->dialog.get();
}

int PropertySheet::Exec()
{
    // The cast holds because Window returns the QDialog kept in d->dialog.
    auto* dialog = static_cast<QDialog*>(Window());
    return ui::execModal(*dialog);
}

bool PropertySheet::Apply()
{
    // Builds the dialog if need be, so that pages have their widgets before they are notified.
    Window();
    bool all = true;
    for (PropSheetPage* page : d->pages) {
        if (!page->widget || !page->psp.pfnDlgProc)
            continue;
        NMHDR header;
        header.hwndFrom = page->widget;
        header.code = PSN_APPLY;
        // a page that answers FALSE did not take the notification; nothing is refused then
        page->psp.pfnDlgProc(page->widget, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    }
    return all;
}

// ---- dialog items

QWidget* GetDlgItem(HWND dialog, int id)
{
    // Items are found by object name, which must be the id in decimal: id 1001 finds the widget
    // named "1001".
    return dialog ? dialog->findChild<QWidget*>(QString::number(id)) : nullptr;
}

BOOL SetDlgItemTextW(HWND dialog, int id, const WCHAR* text)
{
    auto* widget = GetDlgItem(dialog, id);
    const QString t = QString::fromStdU16String(TextOf(text));
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(t);
        return 1;
    }
    if (widget) {
        widget->setProperty("title", t); // group boxes
        return 1;
    }
    return 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // The same bits read two ways: 0xFFFFFFFF gives "-1" when signed and "4294967295" otherwise.
    const QString text = isSigned ? QString::number(static_cast<int>(value)) : QString::number(value);
    return SetDlgItemTextW(dialog, id, text.toStdU16String().c_str());
}

BOOL PathSetDlgItemPathW(HWND dialog, int id, const WCHAR* path)
{
    auto* label = qobject_cast<QLabel*>(GetDlgItem(dialog, id));
    if (!label)
        return 0;
    const QString full = QString::fromStdU16String(TextOf(path));
    // Shortened in the middle to the width the label has at this moment; the tooltip keeps the
    // whole path.
    label->setText(QFontMetrics(label->font()).elidedText(full, Qt::ElideMiddle, label->width()));
    label->setToolTip(full);
    return 1;
}

// Shortens a path to at most max characters, the terminator included. For example,
// "C:\folder\sub\name.txt" with max 16 leaves room for 15: the tail "\name.txt" takes 9 and the
// dots 3, so 3 remain for the head and the result is "C:\...\name.txt".
BOOL PathCompactPathExW(WCHAR* out, const WCHAR* path, UINT max, DWORD)
{
    if (!out || !path || max == 0)
        return 0;
    const std::u16string text(path);
    if (text.size() + 1 <= max)
        return CopyText(text, out, max);
    const size_t room = max - 1;
    const std::u16string dots = u"...";
    // With no room for anything beside the dots, as many dots as fit are the result: max 3 gives
    // "..".
    if (room <= dots.size()) {
        CopyText(dots.substr(0, room), out, max);
        return 1;
    }
    // keep the name after the last separator behind "...", else cut and end with "..."
    const size_t slash = text.find_last_of(u"/\\");
    if (slash != std::u16string::npos && text.size() - slash + dots.size() <= room) {
        const std::u16string tail = text.substr(slash);
        const std::u16string head = text.substr(0, room - dots.size() - tail.size());
        return CopyText(head + dots + tail, out, max);
    }
    // The name alone does not fit behind the dots, so the folders are dropped and its beginning is
    // kept: "longname.txt" with max 8 becomes "long...".
    const std::u16string name = slash == std::u16string::npos ? text : text.substr(slash + 1);
    return CopyText(name.substr(0, room - dots.size()) + dots, out, max);
}

namespace {
// The window layer lives once in the process, in this library, and the file manager that
// loads it makes its own application object: the boxes reach its screen from the load on.
[[maybe_unused]] const bool bildschirmEingerichtet = (ui::installScreenPresenters(), true);
} // namespace

int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type)
{
    ui::MessageRequest r;
    r.icon = (type & MB_ICONERROR) ? ui::Icon::Error : ui::Icon::None;
    r.caption = QString::fromStdU16String(TextOf(caption));
    r.text = QString::fromStdU16String(TextOf(text));
    r.parent = owner;
    ui::showMessage(r);
    return 1;
}

} // namespace shellext
