#include "platform/rtl/IniFile.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileReplace.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <vector>

namespace rtl {

namespace {

enum class Kind { Other, Section, Key };
enum class Encoding { Cp1252, Utf8, Utf8Bom };

struct Line
{
    QString text; // the line without its line end
    Kind kind = Kind::Other;
    QString name; // section or key name without the blanks around it
};

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\v' || u == '\f';
}

QString trimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

Line parseLine(const QString& text)
{
    Line l;
    l.text = text;
    const QString t = trimBlanks(text);
    if (t.isEmpty() || t.startsWith(u';'))
        return l;
    if (t.startsWith(u'[')) {
        const qsizetype close = t.lastIndexOf(u']');
        if (close > 0) {
            l.kind = Kind::Section;
            l.name = trimBlanks(t.mid(1, close - 1));
        }
        return l;
    }
    l.kind = Kind::Key;
    const qsizetype eq = t.indexOf(u'=');
    l.name = trimBlanks(eq < 0 ? t : t.left(eq));
    return l;
}

QString rawValue(const Line& l)
{
    const qsizetype eq = l.text.indexOf(u'=');
    return eq < 0 ? QString() : l.text.mid(eq + 1);
}

std::mutex& writeMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

struct IniFile::Impl
{
    QString path;
    std::vector<Line> lines;
    Encoding encoding = Encoding::Cp1252;
    QString eol = QStringLiteral("\r\n");
    bool finalEol = true;
    bool loaded = true; // false: the file exists but could not be read

    // index of the first header of the section, or -1
    qsizetype findSection(const QString& section) const
    {
        const QString name = trimBlanks(section);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Kind::Section && sameName(lines[i].name, name))
                return qsizetype(i);
        }
        return -1;
    }
    // end (exclusive) of the section whose header is at index h
    qsizetype sectionEnd(qsizetype h) const
    {
        qsizetype i = h + 1;
        while (i < qsizetype(lines.size()) && lines[i].kind != Kind::Section)
            ++i;
        return i;
    }
    qsizetype findKey(qsizetype h, const QString& key) const
    {
        const QString name = trimBlanks(key);
        const qsizetype end = sectionEnd(h);
        for (qsizetype i = h + 1; i < end; ++i) {
            if (lines[i].kind == Kind::Key && sameName(lines[i].name, name))
                return i;
        }
        return -1;
    }
    void parse(const QByteArray& bytes)
    {
        lines.clear();
        QString text;
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            encoding = Encoding::Utf8Bom;
            text = QString::fromUtf8(bytes.mid(3));
        } else if (isValidUtf8(bytes) && std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; })) {
            encoding = Encoding::Utf8;
            text = QString::fromUtf8(bytes);
        } else {
            encoding = Encoding::Cp1252;
            text = fromCp1252(bytes);
        }
        const qsizetype firstLf = text.indexOf(u'\n');
        eol = (firstLf > 0 && text[firstLf - 1] == u'\r') || firstLf < 0 ? QStringLiteral("\r\n")
                                                                         : QStringLiteral("\n");
        finalEol = text.isEmpty() || text.endsWith(u'\n');
        QStringList parts = text.split(u'\n');
        if (finalEol)
            parts.removeLast();
        lines.reserve(parts.size());
        for (QString& p : parts) {
            if (p.endsWith(u'\r'))
                p.chop(1);
            lines.push_back(parseLine(p));
        }
    }
};

IniFile::IniFile(const QString& path)
    : d(std::make_unique<Impl>())
{
    d->path = path;
    reload();
}

IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

const QString& IniFile::path() const
{
    return d->path;
}

bool IniFile::reload()
{
    d->lines.clear();
    d->encoding = Encoding::Cp1252;
    d->eol = QStringLiteral("\r\n");
    d->finalEol = true;
    d->loaded = true;
    QFileInfo fi(d->path);
    if (!fi.exists())
        return true;
    QFile f(d->path);
    if (!fi.isFile() || !f.open(QIODevice::ReadOnly)) {
        d->loaded = false;
        return false;
    }
    d->parse(f.readAll());
    if (f.error() != QFileDevice::NoError) {
        d->lines.clear();
        d->loaded = false;
        return false;
    }
    return true;
}

QByteArray IniFile::toBytes() const
{
    QString text;
    for (size_t i = 0; i < d->lines.size(); ++i) {
        text += d->lines[i].text;
        if (i + 1 < d->lines.size() || d->finalEol)
            text += d->eol;
    }
    switch (d->encoding) {
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Cp1252:
        break;
    }
    return toCp1252(text);
}

bool IniFile::save()
{
    return replaceFileContent(d->path, toBytes());
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const qsizetype h = d->findSection(section);
    if (h < 0)
        return def;
    const qsizetype k = d->findKey(h, key);
    if (k < 0)
        return def;
    QString v = trimBlanks(rawValue(d->lines[k]));
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    if (v.size() > MaxValueLength)
        v.truncate(MaxValueLength);
    return v;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString s = trimBlanks(section);
    const QString k = trimBlanks(key);
    auto hasBreak = [](const QString& t) { return t.contains(u'\n') || t.contains(u'\r'); };
    if (s.isEmpty() || k.isEmpty() || hasBreak(s) || hasBreak(k) || s.contains(u']') || k.contains(u'=')
        || k.startsWith(u';') || k.startsWith(u'['))
        return false;
    QString v = value;
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');

    if (d->encoding == Encoding::Cp1252 && (!fitsCp1252(v) || !fitsCp1252(s) || !fitsCp1252(k)))
        d->encoding = Encoding::Utf8; // keep the text rather than lose characters

    qsizetype h = d->findSection(s);
    if (h < 0) {
        d->lines.push_back(parseLine(QLatin1Char('[') + s + QLatin1Char(']')));
        d->lines.push_back(parseLine(k + QLatin1Char('=') + v));
        d->finalEol = true;
        return true;
    }
    const qsizetype i = d->findKey(h, k);
    if (i >= 0) {
        Line& l = d->lines[i];
        l.text = l.name + QLatin1Char('=') + v;
        return true;
    }
    // after the last line of the section that is not blank
    qsizetype at = d->sectionEnd(h);
    while (at > h + 1 && trimBlanks(d->lines[at - 1].text).isEmpty())
        --at;
    if (at == qsizetype(d->lines.size()))
        d->finalEol = true;
    d->lines.insert(d->lines.begin() + at, parseLine(k + QLatin1Char('=') + v));
    return true;
}

bool IniFile::sectionExists(const QString& section) const
{
    return d->findSection(section) >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    const qsizetype h = d->findSection(section);
    return h >= 0 && d->findKey(h, key) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line& l : d->lines) {
        if (l.kind == Kind::Section
            && std::none_of(out.begin(), out.end(), [&](const QString& s) { return sameName(s, l.name); }))
            out << l.name;
    }
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    const qsizetype h = d->findSection(section);
    if (h < 0)
        return out;
    const qsizetype end = d->sectionEnd(h);
    for (qsizetype i = h + 1; i < end; ++i) {
        const Line& l = d->lines[i];
        if (l.kind == Kind::Key
            && std::none_of(out.begin(), out.end(), [&](const QString& s) { return sameName(s, l.name); }))
            out << l.name;
    }
    return out;
}

void IniFile::eraseSection(const QString& section)
{
    qsizetype h;
    while ((h = d->findSection(section)) >= 0)
        d->lines.erase(d->lines.begin() + h, d->lines.begin() + d->sectionEnd(h));
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    const qsizetype h = d->findSection(section);
    if (h < 0)
        return;
    qsizetype k;
    while ((k = d->findKey(h, key)) >= 0)
        d->lines.erase(d->lines.begin() + k);
}

QString IniFile::read(const QString& path, const QString& section, const QString& key, const QString& def)
{
    try {
        return IniFile(path).readString(section, key, def);
    } catch (...) {
        return def;
    }
}

bool IniFile::write(const QString& path, const QString& section, const QString& key, const QString& value)
{
    try {
        std::lock_guard lock(writeMutex());
        IniFile f(path);
        if (!f.d->loaded) // never overwrite a file we could not read
            return false;
        return f.writeString(section, key, value) && f.save();
    } catch (...) {
        return false;
    }
}

} // namespace rtl
