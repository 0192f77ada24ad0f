#pragma once
// INI files with the rules of the Windows profile-string functions:
//  - sections in square brackets, lines "key=value"; lines starting with ';' are comments;
//  - section and key names are compared without regard to letter case and without the
//    blanks around them; the first matching section and key win;
//  - a value comes back without the blanks around it and without one pair of enclosing
//    quotes ('...' or "..."), cut to MaxValueLength characters;
//  - writing creates the file and the section when missing (not the folder), replaces the
//    value of an existing key in place and appends a new key at the end of its section;
//    everything else of the file (order, comments, blank lines, line ends) stays as it was.
// Files are Windows-1252 text; a file that is UTF-8 (with or without byte-order mark) is
// read and written back as UTF-8.
#include <QString>
#include <QStringList>
#include <memory>

namespace rtl {

class IniFile
{
public:
    static constexpr int MaxValueLength = 2047;

    // Reads the file when it exists; a missing or unreadable file gives an empty one.
    explicit IniFile(const QString& path);
    ~IniFile();
    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& path() const;
    // Reads the file again, dropping changes not saved. False when it exists but cannot be read.
    bool reload();
    // False when the last reading found the file but could not read it (as reload() answers).
    bool readable() const;
    // Writes the whole file (created when missing). False on any error.
    bool save();

    // The value by the profile rules above; def when the section or key is missing.
    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // Changes the value in memory (save() writes it). False for an empty section or key
    // name or a name that cannot be stored (line break, '=' in a key, ']' in a section).
    // Line breaks in the value become blanks so that the value stays one line.
    bool writeString(const QString& section, const QString& key, const QString& value);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    // Names as they stand in the file, in file order.
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    // Removes the section (all of its lines) or one key.
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

    // The file's text as it would be saved.
    QByteArray toBytes() const;

    // One-shot access like the profile-string functions: open, read or write one value,
    // close. read() never fails (missing file, section or key, or any error: def);
    // write() returns false on any error (for example a folder that cannot be written).
    static QString read(const QString& path, const QString& section, const QString& key, const QString& def = {});
    static bool write(const QString& path, const QString& section, const QString& key, const QString& value);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace rtl
