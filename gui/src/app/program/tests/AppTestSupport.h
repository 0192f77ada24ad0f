#pragma once
// The surroundings of a test of the disk-imaging program: a program folder (HALVARD_HOME)
// with a string file, registry hives, a runtime folder and an empty device catalog, all in
// one temporary folder; the previous environment comes back afterwards.
#include "testing/TempDir.h"

#include <QAbstractItemView>
#include <QString>
#include <map>
#include <optional>
#include <string>

namespace halvard_test {

class AppEnvironment
{
public:
    // with the string file of the source tree unless told otherwise
    explicit AppEnvironment(bool withStrings = true);
    ~AppEnvironment();
    AppEnvironment(const AppEnvironment&) = delete;
    AppEnvironment& operator=(const AppEnvironment&) = delete;

    const testing_support::TempDir& dir() const { return dir_; }
    QString home() const;
    QString registryFolder() const;
    QString runtimeFolder() const;
    QString catalog() const;
    // writes a file below the temporary folder and gives its path
    QString write(const std::string& name, const std::string& content) const;
    // the string file of the source tree as installed beside the program
    static std::string SourceStrings();
    // makes the program folder's string file the program's texts; false when it cannot be read
    [[nodiscard]] bool UseStrings() const;

private:
    void Set(const char* name, const QString& value);

    testing_support::TempDir dir_;
    std::map<std::string, std::optional<std::string>> saved_;
};

// where tests keep what a person should look at
QString OutputFolder();

// a left click (press and release) at a point of a widget
void ClickAt(QWidget* w, const QPoint& at);
// a click into the check box at the left end of a cell of a tree or table view
void ClickCheckBox(QAbstractItemView& view, const QModelIndex& cell);

} // namespace halvard_test
