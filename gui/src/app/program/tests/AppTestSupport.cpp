/*
 * Gives a test its own program folder, registry, runtime folder and device catalog by pointing
 * environment variables into a temporary folder, and puts the old values back at destruction. The
 * constructor lays out the files, which UseStrings can later load from the home folder as the
 * program's texts. The free functions pick an output folder and send synthetic mouse clicks
 * straight to widgets.
 */
#include "gui/src/app/program/tests/AppTestSupport.h"

#include "gui/src/app/resources/ResourceLibrary.h"
#include "platform/registry/Store.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <cstdlib>

namespace halvard_test {

namespace fs = std::filesystem;

AppEnvironment::AppEnvironment(bool withStrings)
    : dir_("halvard-app")
{
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "registry");
    fs::create_directories(dir_ / "runtime");
    dir_.writeFile("catalog.ini", "; no disks\n");
    if (withStrings)
        dir_.writeFile("home/halvardrs.txt", SourceStrings());
    Set("HALVARD_HOME", home());
    Set("HALVARD_REGISTRY_DIR", registryFolder());
    Set("HALVARD_RUNTIME_DIR", runtimeFolder());
    Set("HALVARD_DEVICE_CATALOG", catalog());
    registry::Store::setPaths(registry::Paths::inFolder(registryFolder().toStdString()));
}

AppEnvironment::~AppEnvironment()
{
    // The resource module is process-wide, so it is dropped here to keep one test's texts from
    // reaching the next.
    gui::SetResourceModule(nullptr);
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void AppEnvironment::Set(const char* name, const QString& value)
{
    // Only the first call for a name records the old value; a second would otherwise save the
    // test's own value as the original. nullopt means the variable was unset, which the destructor
    // answers with unsetenv rather than an empty value.
    if (!saved_.count(name)) {
        const char* old = std::getenv(name);
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name, value.toStdString().c_str(), 1);
}

QString AppEnvironment::home() const
{
    return QString::fromStdString((dir_ / "home").string());
}

QString AppEnvironment::registryFolder() const
{
    return QString::fromStdString((dir_ / "registry").string());
}

QString AppEnvironment::runtimeFolder() const
{
    return QString::fromStdString((dir_ / "runtime").string());
}

QString AppEnvironment::catalog() const
{
    return QString::fromStdString((dir_ / "catalog.ini").string());
}

QString AppEnvironment::write(const std::string& name, const std::string& content) const
{
    return QString::fromStdString(dir_.writeFile(name, content).string());
}

std::string AppEnvironment::SourceStrings()
{
    const char* path = std::getenv("HALVARD_TEST_STRINGS");
    const fs::path p
        = path && *path ? fs::path(path) : testing_support::sourceDir() / "gui/src/app/program/halvardrs.txt";
    return testing_support::TempDir::readFile(p);
}

bool AppEnvironment::UseStrings() const
{
    std::unique_ptr<gui::CResourceModule> m;
    // On a failed read the current module stays in place.
    if (gui::CResourceModule::Read(home() + "/halvardrs.txt", &m) != 0)
        return false;
    gui::SetResourceModule(std::shared_ptr<const gui::CResourceModule>(std::move(m)));
    return true;
}

QString OutputFolder()
{
    const char* out = std::getenv("HALVARD_TEST_OUTPUT");
    const QString folder = out && *out ? QString::fromLocal8Bit(out) : QDir::temp().filePath("halvard-test-output");
    QDir().mkpath(folder);
    return folder;
}

void ClickAt(QWidget* w, const QPoint& at)
{
    const QPointF p(at);
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // A release reports no buttons held, because Qt's button state is the one after the event.
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void ClickCheckBox(QAbstractItemView& view, const QModelIndex& cell)
{
    // visualRect is in viewport coordinates, hence the click on the viewport. A cell at left 20,
    // top 40, height 20 is clicked at (25, 49).
    const QRect box = view.visualRect(cell);
    ClickAt(view.viewport(), QPoint(box.left() + 5, box.center().y()));
}

} // namespace halvard_test
