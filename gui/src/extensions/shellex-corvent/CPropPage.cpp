/*
 * Adds property sheet pages for the selected image files and fills them with what the image engine
 * reads. Initialize collects the paths, AddPages makes a page for each and gives it a
 * heap-allocated PageParameter, and CreateDialog builds the widgets. From then on the static
 * callbacks work from the page structure alone, so a page does not need the CPropPage object.
 * DialogProc hands the start message to FillImagePage, and PageCallback frees the parameter. The
 * texts come from a resource library that serves as the module's resource instance only while a
 * page is being filled.
 */
#include "gui/src/extensions/shellex-corvent/CPropPage.h"

#include "gui/src/basement/CFactory.h"
#include "gui/src/image/CImageEngine.h"
#include "gui/src/image/CImageEngineLib.h"
#include "gui/src/image/CImageInformation.h"
#include "gui/src/image/format/ImageObjects.h"
#include "gui/src/storage/storage/CStorage.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QTreeWidget>
#include <clocale>
#include <ctime>
#include <locale.h>
#include <memory>

namespace shellex {

namespace {

constexpr int kTextBuffer = 260;
constexpr size_t kTitleLimit = 25; // characters of a page title, terminator included
// The largest even number a uint16_t can hold, as the name getters take the size in that type; it
// makes room for 32767 characters.
constexpr uint32_t kNameBufferBytes = 0xFFFE;
constexpr uint64_t kMiB = 1u << 20;

// the string ids of the resource library
enum : UINT {
    kStrGroupImage = 501,
    kStrGroupContents = 502,
    kStrImagePath = 503,
    kStrFirstRow = 504,
    kStrKind2 = 512,
    kStrKind3 = 513,
    kStrKind1 = 514,
    kStrYes = 515,
    kStrNo = 516,
    kStrDiskKind1 = 517,
    kStrVolumeKind = 518,
    kStrDiskKind3 = 519,
    kStrDiskKind4 = 520,
    kStrDiskKind5 = 521,
    kStrFreeSpace = 522,
    kStrNoName = 523,
    kStrLetteredVolume = 524,
    kStrMegabytes = 525,
    kStrNoDrives = 526,
};

// the control ids of dialog 150
enum : int {
    kIdGroupImage = 1501,
    kIdGroupContents = 1502,
    kIdPathCaption = 1503,
    kIdPath = 1504,
    kIdFirstCaption = 1505,
    kIdFirstValue = 1513,
    kIdTree = 1521,
};
// Captions, values and row strings have consecutive ids, so row 7 uses controls 1512 and 1520 and
// string 511. A ninth row would run into kIdFirstValue (1513), kIdTree (1521) and kStrKind2 (512).
constexpr int kRows = 8;

// the registered names of implementations (region flags are those of the storage model)
constexpr uint16_t kVolumeRegionFlags = 0x04 | 0x02;
constexpr uint16_t kNoFreeSpaceFlags = 0x08 | 0x10 | 0x20 | 0x40;

std::u16string Text(HINSTANCE resources, UINT id)
{
    WCHAR buffer[kTextBuffer];
    LoadResourceString(resources, buffer, id, kTextBuffer);
    return buffer;
}

void SetLabelFromResource(HWND dialog, int control, HINSTANCE resources, UINT id)
{
    WCHAR buffer[kTextBuffer];
    LoadResourceString(resources, buffer, id, kTextBuffer);
    SetDlgItemTextW(dialog, control, buffer);
}

std::u16string Number(uint64_t value)
{
    return FromUtf8(std::to_string(value));
}

// Adds the closing parenthesis as well; the node formatters open it themselves. The division drops
// the rest, so 1572864 bytes give 1.
std::u16string Megabytes(HINSTANCE resources, uint64_t bytes)
{
    return Number(bytes / kMiB) + u' ' + Text(resources, kStrMegabytes) + u')';
}

// Keeps a node text within 259 characters, the room of a kTextBuffer text without its terminator;
// a longer one loses its end, parenthesis included.
std::u16string Cut(std::u16string text)
{
    if (text.size() > kTextBuffer - 1)
        text.resize(kTextBuffer - 1);
    return text;
}

std::u16string TextOfUString(const basement::CUString& s)
{
    return s.c_str() ? std::u16string(s.c_str(), s.GetLengthInChars()) : std::u16string();
}

// "%x, %X" of calendar fields, in the C locale whatever the host's locale is
std::u16string CreationTimeText(const image::ImageTimeFields& f)
{
    std::tm t {};
    t.tm_sec = f.fields[0];
    t.tm_min = f.fields[1];
    t.tm_hour = f.fields[2];
    t.tm_mday = f.fields[3];
    // std::tm counts months from 0 and years from 1900, so July 2009 becomes 6 and 109. With day 5
    // and 14:03:09 the result is "07/05/09, 14:03:09".
    t.tm_mon = f.fields[4] - 1;
    t.tm_year = f.fields[5] - 1900;
    t.tm_isdst = -1;
    char text[64] {};
    // A locale object of its own leaves the global locale of the host process untouched, which
    // setlocale would change for all threads.
    locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!c)
        return u"-";
    const size_t n = ::strftime_l(text, sizeof text, "%x, %X", &t, c);
    ::freelocale(c);
    return n ? FromUtf8(text) : std::u16string(u"-");
}

std::u16string NameOf(
    bool (image::CImageInformation::*get)(native::WCHAR*, uint16_t*) const, const image::CImageInformation& info)
{
    std::vector<native::WCHAR> buffer(kNameBufferBytes / 2, 0);
    uint16_t size = static_cast<uint16_t>(kNameBufferBytes);
    if (!(info.*get)(buffer.data(), &size))
        return {};
    return std::u16string(buffer.data());
}

// a registered implementation name that counts: a buffer with a non-zero length
bool HasName(const basement::CUString* name)
{
    return name && name->c_str() && name->GetLengthInChars() > 0;
}

struct PageParameter
{
    std::u16string path;
};

} // namespace

CPropPage::CPropPage(ModuleCounts& counts)
    : counts_(counts)
{
    counts_.objects.fetch_add(1);
}

CPropPage::~CPropPage()
{
    if (resourceLibrary_)
        ResourceLibrary::Release(resourceLibrary_);
    paths_.clear();
    counts_.objects.fetch_sub(1);
}

HRESULT CPropPage::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // IUnknown is reached through one fixed base, as both bases derive from it and a direct cast
    // would be ambiguous; COM also demands the same IUnknown pointer on every query.
    if (iid == IID_IUnknown || iid == IID_IShellExtInit)
        *object = static_cast<IShellExtInit*>(this);
    else if (iid == IID_IShellPropSheetExt)
        *object = static_cast<IShellPropSheetExt*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CPropPage::AddRef()
{
    return refs_.AddRef();
}

ULONG CPropPage::Release()
{
    return refs_.Release([this] { delete this; });
}

// Succeeds as soon as one path is usable, so a mixed selection still gets pages for its files: of
// 120 names with 30 folders among them, 90 paths are kept. Whether a file really is an image shows
// only in FillImagePage.
HRESULT CPropPage::Initialize(const void*, IDataObject* data, HKEY)
{
    if (!ThisModule().ResourceInstance())
        return E_ABORT;
    std::vector<std::u16string> names;
    if (FAILED(DroppedNames(data, &names)))
        return E_INVALIDARG;
    // at most kPathLimit images; names that cannot be read and folders do not count
    for (const std::u16string& name : names) {
        if (paths_.size() == static_cast<size_t>(kPathLimit))
            break;
        if (!name.empty() && !QFileInfo(QString::fromStdU16String(name)).isDir())
            paths_.push_back(name);
    }
    return paths_.empty() ? E_FAIL : S_OK;
}

HRESULT CPropPage::AddPages(LPFNADDPROPSHEETPAGE add, LPARAM lParam)
{
    for (const std::u16string& path : paths_) {
        auto* parameter = new (std::nothrow) PageParameter { path };
        if (!parameter)
            return E_OUTOFMEMORY;
        WCHAR title[kTitleLimit] {};
        PROPSHEETPAGEW page;
        page.dwSize = PROPSHEETPAGE_V1_SIZE;
        page.dwFlags = PSP_USEREFPARENT | PSP_USECALLBACK;
        if (paths_.size() > 1) {
            // the file name without folder and extension
            const std::u16string name = QFileInfo(QString::fromStdU16String(path)).completeBaseName().toStdU16String();
            // The limit counts the terminator, so at most 24 characters show and a longer name is
            // shortened with dots. If that fails, the title is empty.
            if (!PathCompactPathExW(title, name.c_str(), kTitleLimit, 0))
                title[0] = 0;
            page.dwFlags |= PSP_USETITLE;
            page.pszTitle = title;
        }
        // The instance field carries the function that builds the widgets, and pszTemplate the id
        // for it; CreateDialog turns down any id but kDialogId.
        page.hInstance = &CPropPage::CreateDialog;
        page.pszTemplate = kDialogId;
        page.pfnDlgProc = &CPropPage::DialogProc;
        page.lParam = reinterpret_cast<LPARAM>(parameter);
        page.pfnCallback = &CPropPage::PageCallback;
        // With PSP_USEREFPARENT the sheet counts this up for as long as the page exists, which
        // keeps the module loaded while its static callbacks can still be called.
        page.pcRefParent = &ThisModule().counts.locks;
        HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
        if (!handle) {
            // Without a page nothing else would free the parameter; once a page exists, the
            // parameter belongs to it and PageCallback deletes it.
            delete parameter;
            // One page that cannot be created does not keep the other images from theirs; the
            // method still returns S_OK.
            continue;
        }
        if (!add(handle, lParam))
            DestroyPropertySheetPage(handle);
    }
    return S_OK;
}

HRESULT CPropPage::ReplacePage(UINT, LPFNADDPROPSHEETPAGE, LPARAM)
{
    return E_NOTIMPL;
}

// Works without a CPropPage: lParam brings either the page structure or the notification header.
// The page has nothing to store, so PSN_APPLY is simply answered with 1.
std::intptr_t CPropPage::DialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return FillImagePage(dialog, reinterpret_cast<PROPSHEETPAGEW*>(lParam));
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        return header && header->code == PSN_APPLY ? 1 : 0;
    }
    return 0;
}

UINT CPropPage::PageCallback(HWND, UINT message, PROPSHEETPAGEW* page)
{
    if (message == PSPCB_RELEASE && page) {
        delete reinterpret_cast<PageParameter*>(page->lParam);
        // Clearing the field makes a second release delete a null pointer, which does nothing.
        page->lParam = 0;
    }
    return 1;
}

// Gives name, kind and size as "NAME (KIND, SIZE UNIT)". A kind other than 1, 3, 4 or 5 leaves the
// kind text empty but keeps the comma.
std::u16string CPropPage::FormatDiskNode(HINSTANCE resources, const image::CImageDrive& drive)
{
    std::u16string name = TextOfUString(drive.GetDisplayName());
    if (name.empty())
        name = Text(resources, kStrNoName);
    UINT kindText = 0;
    switch (drive.kind) {
    case 1:
        kindText = kStrDiskKind1;
        break;
    case 3:
        kindText = kStrDiskKind3;
        break;
    case 4:
        kindText = kStrDiskKind4;
        break;
    case 5:
        kindText = kStrDiskKind5;
        break;
    default:
        break;
    }
    // A recorded size of 0 is replaced by the geometry: 1000000 sectors of 512 bytes are 512000000
    // bytes, shown as 488.
    const uint64_t bytes = drive.size ? drive.size : drive.sectorCount * drive.bytesPerSector;
    return Cut(
        name + u" (" + (kindText ? Text(resources, kindText) : std::u16string()) + u", " + Megabytes(resources, bytes));
}

std::u16string CPropPage::FormatVolumeNode(HINSTANCE resources, const image::CImageVolume* volume)
{
    std::u16string name = volume ? TextOfUString(volume->GetLabel()) : std::u16string();
    const char16_t letter = volume ? static_cast<char16_t>(volume->driveLetter) : 0;
    if (name.empty())
        name = Text(resources, letter ? kStrLetteredVolume : kStrNoName);
    if (letter) {
        // Only ASCII letters are raised: 'c' is 99 and becomes 67, so the name gains " C:".
        const char16_t upper = (letter >= u'a' && letter <= u'z') ? static_cast<char16_t>(letter - 32) : letter;
        name += std::u16string { u' ', upper, u':' };
    }
    return Cut(
        name + u" (" + Text(resources, kStrVolumeKind) + u", " + Megabytes(resources, volume ? volume->size : 0));
}

std::u16string CPropPage::FormatFreeSpaceNode(HINSTANCE resources, const image::CImageRegion& region)
{
    return Cut(Text(resources, kStrFreeSpace) + u" (" + Megabytes(resources, region.length));
}

// After the null check there is no early return, so a failed read reaches the clean-up in step 10
// just like a good one. It still fills the page, with dashes in the value rows and the no-drives
// text in the tree.
BOOL CPropPage::FillImagePage(HWND dialog, PROPSHEETPAGEW* page)
{
    if (!dialog || !page)
        return 0;
    const auto* parameter = reinterpret_cast<const PageParameter*>(page->lParam);
    const std::u16string path = parameter ? parameter->path : std::u16string();
    ShellExModule& module = ThisModule();

    // 1. the resource library becomes the resource instance while the page is filled
    HINSTANCE library = ResourceLibrary::Load(OwnModulePath(reinterpret_cast<const void*>(&CPropPage::FillImagePage)));
    // If the library cannot be loaded, the texts come from the instance the module already has,
    // and step 10 then has nothing to put back.
    HINSTANCE previous = library ? module.SetResourceInstance(library) : nullptr;
    HINSTANCE resources = module.ResourceInstance();

    // 2. the display names of the image kinds
    basement::ResourceDefinitionList definitions;
    const auto uText = [&](UINT id) {
        const std::u16string t = Text(resources, id);
        return basement::CUString(t.c_str(), t.size());
    };
    // The ids 2, 3 and 1 are values of information->kind, whose names step 7 looks up. The engine
    // parameter gets only the address of this list, so the list is a local that lasts until the
    // function ends.
    definitions.emplace_back(2, basement::kImageRegistryGuid, uText(kStrKind2));
    definitions.emplace_back(3, basement::kImageRegistryGuid, uText(kStrKind3));
    definitions.emplace_back(1, basement::kImageRegistryGuid, uText(kStrKind1));

    // 3. captions
    dialog->setProperty("imagePath", QString::fromStdU16String(path));
    SetLabelFromResource(dialog, kIdPathCaption, resources, kStrImagePath);
    PathSetDlgItemPathW(dialog, kIdPath, path.c_str());
    SetLabelFromResource(dialog, kIdGroupImage, resources, kStrGroupImage);
    SetLabelFromResource(dialog, kIdGroupContents, resources, kStrGroupContents);
    for (int i = 0; i < kRows; ++i)
        SetLabelFromResource(dialog, kIdFirstCaption + i, resources, kStrFirstRow + static_cast<UINT>(i));

    // 4. an empty tree
    auto* tree = qobject_cast<QTreeWidget*>(GetDlgItem(dialog, kIdTree));
    if (tree)
        tree->clear();

    // 5. the engine reads the image
    image::CImageEngineParameter engineParameter;
    engineParameter.SetResourceDefinitions(&definitions);
    auto information = std::make_unique<image::CImageInformation>();
    image::RegisterLocalEngine();
    storage::RegisterLocalStorage();
    image::CImageEngine* engine = image::CImageEngine::GetInstance(static_cast<basement::_InterfaceType>(1));
    // Zero means success here, and && keeps a null engine from being used. Step 7 relies on this:
    // read is true only when there is an engine.
    bool read = engine && engine->Initialize(&engineParameter) == 0;
    if (read)
        read = engine->GetImageInformation(2, basement::CUString(path.c_str(), path.size()), information.get()) == 0;

    std::u16string values[kRows];
    if (!read) {
        // 6. the image could not be read
        for (std::u16string& v : values)
            v = u"-";
    } else {
        // 7. the eight values
        image::ImageTimeFields time {};
        values[0] = information->GetCreationTime(&time) ? CreationTimeText(time) : std::u16string(u"-");
        values[1] = NameOf(&image::CImageInformation::GetComputerName, *information);
        values[2] = NameOf(&image::CImageInformation::GetUserName, *information);
        const basement::CUString* kind = information->kind
            ? engine->FindImplementationName(basement::kImageRegistryGuid, information->kind)
            : nullptr;
        values[3] = HasName(kind) ? TextOfUString(*kind) : std::u16string(u"-");
        values[4] = Text(resources, information->HasParentImages() ? kStrYes : kStrNo);
        // There are three answers: id 0 gives the no text, an id with a registered name the yes
        // text, and an id the engine has no name for a dash.
        const auto yesNo = [&](const basement::RegistryGuid& group, uint16_t id) {
            if (id == 0)
                return Text(resources, kStrNo);
            return HasName(engine->FindImplementationName(group, id)) ? Text(resources, kStrYes) : std::u16string(u"-");
        };
        values[5] = yesNo(basement::kCompressionRegistryGuid, information->compression);
        values[6] = yesNo(basement::kEncryptionRegistryGuid, information->encryption);
    }
    for (int i = 0; i < kRows; ++i)
        if (!(read && i == 7))
            SetDlgItemTextW(dialog, kIdFirstValue + i, values[i].c_str());
    if (read && !SetDlgItemInt(dialog, kIdFirstValue + 7, information->format, 0))
        SetDlgItemTextW(dialog, kIdFirstValue + 7, u"-");

    // 8. the tree of drives, volumes and free areas
    std::vector<image::CImageDrive*> drives;
    if (read && tree && information->GetDriveList(drives) == 0) {
        for (image::CImageDrive* drive : drives) {
            auto* item = new QTreeWidgetItem(tree, { QString::fromStdU16String(FormatDiskNode(resources, *drive)) });
            for (image::CImageRegion* region : drive->GetImageRegions()) {
                // Only the low byte decides, and the volume test goes first: 0x0A counts as a
                // volume despite its 0x08, 0x08 alone is left out, and 0x01 becomes a free area.
                const uint16_t flags = region->flags & 0xFF;
                std::u16string text;
                if (flags & kVolumeRegionFlags)
                    text = FormatVolumeNode(resources, region->GetImageVolume());
                else if (!(flags & kNoFreeSpaceFlags))
                    text = FormatFreeSpaceNode(resources, *region);
                else
                    continue;
                new QTreeWidgetItem(item, { QString::fromStdU16String(text) });
                item->setExpanded(true);
            }
        }
    }
    // 9. a tree without drives
    if (tree && tree->topLevelItemCount() == 0)
        new QTreeWidgetItem(tree, { QString::fromStdU16String(Text(resources, kStrNoDrives)) });

    // 10. the previous resource instance; the engine and the information go. The library
    // is released here: every text of the page has been loaded.
    if (library) {
        // Put back before the release, so that the module does not point to a library that is
        // already gone.
        module.SetResourceInstance(previous);
        ResourceLibrary::Release(library);
    }
    image::CImageEngine::ReleaseInstance();
    return 0;
}

// The controls are children of the dialog, which deletes them with itself. Their object names are
// the decimal ids, "1521" for the tree, and have to match the ids FillImagePage uses.
QWidget* CPropPage::CreateDialog(int templateId, QWidget* parent)
{
    if (templateId != kDialogId)
        return nullptr;
    auto* dialog = new QWidget(parent);
    dialog->setObjectName(QString::number(kDialogId));
    dialog->setWindowTitle(QStringLiteral("Kelvo Kastervol"));
    // dialog units of the template's 8-point font
    const QFontMetrics metrics(dialog->font());
    // Four horizontal units make an average character width and eight vertical ones a character
    // height. With characters of 7 by 16 pixels, rect(17, 36, 69, 8) becomes 30, 72, 121, 16.
    const double unitX = metrics.averageCharWidth() / 4.0;
    const double unitY = metrics.height() / 8.0;
    const auto rect = [&](int x, int y, int w, int h) {
        return QRect(qRound(x * unitX), qRound(y * unitY), qRound(w * unitX), qRound(h * unitY));
    };
    const auto label = [&](int id, QRect r) {
        auto* l = new QLabel(dialog);
        l->setObjectName(QString::number(id));
        l->setGeometry(r);
        return l;
    };
    const auto group = [&](int id, QRect r) {
        auto* g = new QGroupBox(dialog);
        g->setObjectName(QString::number(id));
        g->setGeometry(r);
        // The group box is a sibling of the labels and the tree, not their parent, so it goes to
        // the bottom of the stack where it cannot cover them.
        g->lower();
        return g;
    };
    dialog->setFixedSize(rect(0, 0, 253, 254).size());
    label(kIdPathCaption, rect(7, 7, 62, 8));
    label(kIdPath, rect(73, 7, 173, 8));
    group(kIdGroupImage, rect(7, 24, 239, 111));
    for (int i = 0; i < kRows; ++i) {
        label(kIdFirstCaption + i, rect(17, 36 + 12 * i, 69, 8));
        label(kIdFirstValue + i, rect(91, 36 + 12 * i, 146, 8));
    }
    group(kIdGroupContents, rect(7, 138, 239, 109));
    auto* tree = new QTreeWidget(dialog);
    tree->setObjectName(QString::number(kIdTree));
    tree->setGeometry(rect(13, 150, 226, 90));
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setFrameShape(QFrame::StyledPanel);
    tree->setFocusPolicy(Qt::StrongFocus);
    return dialog;
}

} // namespace shellex
