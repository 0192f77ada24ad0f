/*
 * Runs the subcommands of halvard-shellhost, which does on the command line what a file manager
 * does with plug-ins. RunHost picks the command by the first argument. The menu, invoke,
 * properties and overlay commands map the paths to item names, ask the registry for class ids,
 * create the handlers and drive them through their shell interfaces. Results go to out and
 * messages to err; the exit code is 2 for arguments that cannot be used, otherwise 0 or 1.
 */
#include "platform/shellext/host/HostCommands.h"

#include "platform/shellext/Resources.h"
#include "platform/shellext/host/HandlerRegistry.h"
#include "platform/shellext/host/SelectionMapper.h"
#include "platform/shellext/host/XdgExport.h"

#include <QFileInfo>
#include <QTextStream>

namespace shellhost {

using namespace shellext;

namespace {

// Menu ids start at 1 while a handler counts its commands from 0, so id 1 stands for command
// offset 0.
constexpr UINT kFirstCommand = 1;
constexpr UINT kLastCommand = 0x7FFF;

QString Text(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// Keeps the order of the paths; the first name decides which handlers are asked.
std::vector<std::u16string> Selection(const QStringList& paths)
{
    std::vector<std::u16string> names;
    for (const QString& p : paths)
        names.push_back(MapSelection(p.toStdString()));
    return names;
}

// a handler of the selection initialised with it; null with the reason when it refuses
template<class Interface>
Interface* InitialisedHandler(
    const std::u16string& clsid, const IID& iid, const std::vector<std::u16string>& names, std::string* why)
{
    Interface* handler = nullptr;
    if (FAILED(CreateHandler(clsid, iid, reinterpret_cast<void**>(&handler), why)))
        return nullptr;
    IShellExtInit* init = nullptr;
    // The selection goes in through a second interface of the same object; a handler that lacks it
    // is treated as one that refuses.
    HRESULT hr = handler->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init));
    if (SUCCEEDED(hr)) {
        IDataObject* data = CreateDropDataObject(names);
        hr = init->Initialize(nullptr, data, nullptr);
        // This drops the reference CreateDropDataObject gave; a handler that needs the data after
        // Initialize has to hold its own.
        data->Release();
        init->Release();
    }
    if (FAILED(hr)) {
        *why = "the handler " + ToUtf8(clsid) + " does not take the selection: " + ResultText(hr);
        // Released here, so a null result leaves the caller nothing to clean up.
        handler->Release();
        return nullptr;
    }
    return handler;
}

int LibraryCommand(const QStringList& args, bool registering, QTextStream& out, QTextStream& err)
{
    if (args.size() != 1) {
        err << "usage: halvard-shellhost " << (registering ? "register" : "unregister") << " <library>\n";
        return 2;
    }
    std::string why;
    shellhost::Library library;
    if (!LoadLibrary(args[0].toStdString(), &library, &why)) {
        err << "halvard-shellhost: " << QString::fromStdString(why) << '\n';
        return 1;
    }
    const char* entry = registering ? "DllRegisterServer" : "DllUnregisterServer";
    // Both entry points are called through the same function type.
    auto fn = reinterpret_cast<DllRegisterServerFn>(Symbol(library, entry));
    if (!fn) {
        err << "halvard-shellhost: " << args[0] << " exports no " << entry << '\n';
        return 1;
    }
    const HRESULT hr = fn();
    out << entry << ' ' << args[0] << ": " << QString::fromStdString(ResultText(hr)) << '\n';
    // Only S_OK counts: another success code such as S_FALSE is printed but still ends with 1.
    return hr == S_OK ? 0 : 1;
}

int MenuCommand(const QStringList& paths, QTextStream& out, QTextStream& err)
{
    if (paths.isEmpty()) {
        err << "usage: halvard-shellhost menu <path>...\n";
        return 2;
    }
    const std::vector<std::u16string> names = Selection(paths);
    // The handlers come from the first path alone, yet each one is initialised with the whole
    // selection and may refuse it. A refusal is reported and the next handler is tried, so it does
    // not change the exit code.
    for (const std::u16string& clsid : HandlersOf(names.front(), HandlerKind::ContextMenu)) {
        std::string why;
        IContextMenu* menu = InitialisedHandler<IContextMenu>(clsid, IID_IContextMenu, names, &why);
        if (!menu) {
            err << "halvard-shellhost: " << QString::fromStdString(why) << '\n';
            continue;
        }
        // A fresh menu for each handler lets its items start at position 0 and keeps the class id
        // in the output right.
        Menu items;
        const HRESULT added = menu->QueryContextMenu(&items, 0, kFirstCommand, kLastCommand, CMF_NORMAL);
        for (const MenuItem& item : items.items) {
            // The zeroed buffer gives an empty last column when the handler writes no help text.
            char16_t help[260] {};
            // Id 3 is turned back into offset 2. GCS_HELPTEXTW means UTF-16 text despite the char
            // pointer, and 260 counts characters, not bytes.
            menu->GetCommandString(item.id - kFirstCommand, GCS_HELPTEXTW, nullptr, reinterpret_cast<char*>(help), 260);
            out << Text(clsid) << '\t' << Text(item.text) << '\t' << Text(help) << '\n';
        }
        (void)added;
        menu->Release();
    }
    return 0;
}

int InvokeCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() < 2) {
        err << "usage: halvard-shellhost invoke <clsid> <path>...\n";
        return 2;
    }
    const std::u16string wanted = args[0].toStdU16String();
    const std::vector<std::u16string> names = Selection(args.mid(1));
    // Parsed ids are compared instead of texts, so the spelling on the command line need not match
    // the registry's exactly.
    GUID wantedId;
    if (!GuidFromString(ToUtf8(wanted), &wantedId)) {
        err << "halvard-shellhost: no class id: " << args[0] << '\n';
        return 2;
    }
    // Only handlers registered for the first path are searched; a valid class id outside that list
    // ends at the message below the loop.
    for (const std::u16string& clsid : HandlersOf(names.front(), HandlerKind::ContextMenu)) {
        GUID id;
        if (!GuidFromString(ToUtf8(clsid), &id) || !(id == wantedId))
            continue;
        std::string why;
        IContextMenu* menu = InitialisedHandler<IContextMenu>(clsid, IID_IContextMenu, names, &why);
        if (!menu) {
            err << "halvard-shellhost: " << QString::fromStdString(why) << '\n';
            return 1;
        }
        Menu items;
        const HRESULT added = menu->QueryContextMenu(&items, 0, kFirstCommand, kLastCommand, CMF_NORMAL);
        // Stays E_FAIL when no command is offered, so that case also takes the failure exit below.
        HRESULT hr = E_FAIL;
        // A successful QueryContextMenu carries the highest command offset used plus one in its
        // low word. A result of 1 therefore means that offset 0 exists, and 0 means that nothing
        // was added.
        if (SUCCEEDED(added) && (added & 0xFFFF) > 0) {
            CMINVOKECOMMANDINFO info;
            // A verb whose high bits are 0 is read as a command offset; this one runs the
            // handler's first command.
            info.lpVerb = MAKEINTRESOURCEA(0);
            hr = menu->InvokeCommand(&info);
        } else {
            err << "halvard-shellhost: the handler offers no command for " << args[1] << '\n';
        }
        menu->Release();
        if (FAILED(hr)) {
            err << "halvard-shellhost: the command failed: " << QString::fromStdString(ResultText(hr)) << '\n';
            return 1;
        }
        out << "started\n";
        return 0;
    }
    err << "halvard-shellhost: " << args[0] << " is no handler of " << args[1] << '\n';
    return 1;
}

int OverlayCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() != 1) {
        err << "usage: halvard-shellhost overlay <path>\n";
        return 2;
    }
    const std::u16string item = MapSelection(args[0].toStdString());
    for (const std::u16string& clsid : OverlayHandlers()) {
        std::string why;
        IUnknown* object = nullptr;
        if (FAILED(CreateHandler(clsid, IID_IShellIconOverlayIdentifier, reinterpret_cast<void**>(&object), &why))) {
            err << "halvard-shellhost: " << QString::fromStdString(why) << '\n';
            continue;
        }
        // CreateHandler stored a pointer to the interface asked for, so the cast only gives it its
        // real type back.
        auto* overlay = reinterpret_cast<IShellIconOverlayIdentifier*>(object);
        // "Not a member" is usually answered with S_FALSE, which is a success code too, so the
        // test must be for S_OK itself.
        const bool member = overlay->IsMemberOf(item.c_str(), 0) == S_OK;
        if (member) {
            char16_t file[4096] {};
            int index = 0;
            DWORD flags = 0;
            // Without icon details the item is still printed, just with no second column.
            if (overlay->GetOverlayInfo(file, 4096, &index, &flags) == S_OK)
                out << Text(item) << '\t' << QString::fromStdString(IconFileOf(ToUtf8(file), index)) << '\n';
            else
                out << Text(item) << '\n';
        }
        overlay->Release();
        // The first identifier that claims the item wins and later ones are not asked. When none
        // does, the exit code is 1 with no further message.
        if (member)
            return 0;
    }
    return 1;
}

int PropertiesCommand(const QStringList& paths, QTextStream& err)
{
    if (paths.isEmpty()) {
        err << "usage: halvard-shellhost properties <path>...\n";
        return 2;
    }
    std::string why;
    std::unique_ptr<PropertySheet> sheet = BuildPropertySheet(paths, &why);
    if (!sheet) {
        err << "halvard-shellhost: " << QString::fromStdString(why) << '\n';
        return 1;
    }
    // The way the user closes the sheet does not affect the exit code.
    sheet->Exec();
    return 0;
}

int ExportCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.size() != 2 || args[0] != QLatin1String("--prefix") || args[1].isEmpty()) {
        err << "usage: halvard-shellhost export-desktop --prefix <folder>\n";
        return 2;
    }
    XdgFiles files;
    std::string why;
    if (!ExportDesktop(args[1].toStdString(), &files, &why)) {
        err << "halvard-shellhost: " << QString::fromStdString(why) << '\n';
        return 1;
    }
    // The list is printed only after the whole export succeeded.
    for (const std::string& f : files.written)
        out << QString::fromStdString(f) << '\n';
    return 0;
}

} // namespace

// Needs at least one path, since the first one is read unchecked; PropertiesCommand sees to that.
// Null is returned only when no handler added a page, so why can hold the reason of a refused
// handler even when a sheet comes back.
std::unique_ptr<PropertySheet> BuildPropertySheet(const QStringList& paths, std::string* why)
{
    const std::vector<std::u16string> names = Selection(paths);
    // A single path "/a/b.kzi" gives "Eigenschaften von b.kzi"; several paths share the plain
    // caption.
    const QString caption = paths.size() == 1
        ? QStringLiteral("Eigenschaften von %1").arg(QFileInfo(paths.front()).fileName())
        : QStringLiteral("Eigenschaften");
    auto sheet = std::make_unique<PropertySheet>(caption);
    for (const std::u16string& clsid : HandlersOf(names.front(), HandlerKind::PropertySheet)) {
        IShellPropSheetExt* handler = InitialisedHandler<IShellPropSheetExt>(clsid, IID_IShellPropSheetExt, names, why);
        if (!handler)
            continue;
        // The sheet travels through lParam as an integer, and AddPage turns it back into the sheet
        // that takes the page.
        handler->AddPages(&PropertySheet::AddPage, reinterpret_cast<LPARAM>(sheet.get()));
        // The handler can go before the sheet is shown: a page that still needs it holds a
        // reference through pcRefParent.
        handler->Release();
    }
    if (sheet->PageCount() == 0) {
        // The general message must not replace a handler's own reason, so the caller has to pass
        // in an empty string.
        if (why->empty())
            *why = "no property pages for " + paths.front().toStdString();
        return nullptr;
    }
    return sheet;
}

int RunHost(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    if (arguments.isEmpty()) {
        err << "usage: halvard-shellhost register|unregister|menu|invoke|properties|overlay|export-desktop ...\n";
        return 2;
    }
    const QString command = arguments.front();
    // The commands see only what follows their name, so their argument counts leave it out.
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("register"))
        return LibraryCommand(rest, true, out, err);
    if (command == QLatin1String("unregister"))
        return LibraryCommand(rest, false, out, err);
    if (command == QLatin1String("menu"))
        return MenuCommand(rest, out, err);
    if (command == QLatin1String("invoke"))
        return InvokeCommand(rest, out, err);
    if (command == QLatin1String("properties"))
        return PropertiesCommand(rest, err);
    if (command == QLatin1String("overlay"))
        return OverlayCommand(rest, out, err);
    if (command == QLatin1String("export-desktop"))
        return ExportCommand(rest, out, err);
    err << "halvard-shellhost: unknown command " << command << '\n';
    return 2;
}

} // namespace shellhost
