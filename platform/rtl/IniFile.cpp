#include "platform/rtl/IniFile.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileReplace.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace rtl {

namespace {

enum class Kind { Other, Section, Key };
enum class Encoding { Cp1252, Utf8, Utf8Bom };

struct Line
{
    QString text; // the line without its line end
    Kind kind = Kind::Other;
    // where the section or key name (without the blanks around it) stands in the text
    qsizetype nameAt = 0;
    qsizetype nameLength = 0;
    QStringView name() const { return QStringView(text).mid(nameAt, nameLength); }
};

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\v' || u == '\f';
}

QStringView trimmedView(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString trimBlanks(const QString& s)
{
    return trimmedView(s).toString();
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// one line of the file; the name is kept as a place in the text (no string of its own)
Line parseLine(QString text)
{
    Line l;
    l.text = std::move(text);
    const QStringView all(l.text);
    const QStringView t = trimmedView(all);
    if (t.isEmpty() || t.startsWith(u';'))
        return l;
    auto setName = [&](QStringView name) {
        name = trimmedView(name);
        l.nameAt = name.data() - all.data();
        l.nameLength = name.size();
    };
    if (t.startsWith(u'[')) {
        const qsizetype close = t.lastIndexOf(u']');
        if (close > 0) {
            l.kind = Kind::Section;
            setName(t.mid(1, close - 1));
        }
        return l;
    }
    l.kind = Kind::Key;
    const qsizetype eq = t.indexOf(u'=');
    setName(eq < 0 ? t : t.left(eq));
    return l;
}

QString rawValue(const Line& l)
{
    const qsizetype eq = l.text.indexOf(u'=');
    return eq < 0 ? QString() : l.text.mid(eq + 1);
}

// a value by the profile rules: without the blanks around it and one pair of enclosing
// quotes, cut to MaxValueLength characters
QString profileValue(const QString& raw)
{
    QString v = trimBlanks(raw);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    if (v.size() > IniFile::MaxValueLength)
        v.truncate(IniFile::MaxValueLength);
    return v;
}

const QByteArray kBom("\xEF\xBB\xBF");

// UTF-8 when the file says so by its byte-order mark or when it is well-formed UTF-8 with
// at least one character beyond ASCII; Windows-1252 otherwise
Encoding encodingOf(QByteArrayView bytes)
{
    if (bytes.startsWith(kBom))
        return Encoding::Utf8Bom;
    const std::string_view v(bytes.data(), size_t(bytes.size()));
    if (std::any_of(v.begin(), v.end(), [](char c) { return c & 0x80; }) && isValidUtf8(v))
        return Encoding::Utf8;
    return Encoding::Cp1252;
}

QString decode(Encoding e, const char* p, qsizetype n)
{
    return e == Encoding::Cp1252 ? fromCp1252(p, n) : QString::fromUtf8(p, n);
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The search for one key, line by line, straight on the file's bytes without building its
// lines: the first section of the name, the first key of the name in it.
class KeySearch
{
public:
    KeySearch(Encoding encoding, const QString& section, const QString& key)
        : enc_(encoding)
        , section_(trimBlanks(section))
        , key_(trimBlanks(key))
    {
    }
    // one line without its line end; false when the search is over
    bool line(const char* line, const char* lineEnd)
    {
        const char* b = line;
        const char* e = lineEnd;
        while (b < e && isBlankByte(*b))
            ++b;
        while (e > b && isBlankByte(e[-1]))
            --e;
        if (b == e || *b == ';')
            return true;
        if (*b == '[') {
            const char* close = e;
            while (close > b && close[-1] != ']')
                --close;
            if (close - 1 <= b)
                return true; // no header: a line of its own kind
            if (inSection_)
                return false; // the first section of the name has ended
            inSection_ = sameName(trimBlanks(decode(enc_, b + 1, close - 1 - (b + 1))), section_);
            return true;
        }
        if (!inSection_)
            return true;
        const auto* eq = static_cast<const char*>(std::memchr(b, '=', size_t(e - b)));
        if (!sameName(trimBlanks(decode(enc_, b, (eq ? eq : e) - b)), key_))
            return true;
        found_ = eq ? profileValue(decode(enc_, eq + 1, lineEnd - (eq + 1))) : QString();
        return false;
    }
    const std::optional<QString>& found() const { return found_; }

private:
    Encoding enc_;
    QString section_, key_;
    bool inSection_ = false;
    std::optional<QString> found_;
};

// files are read in blocks of at most this size (a large file needs no memory of its size)
constexpr qint64 kBlock = 1 << 20;

// the next block of the file: a buffer as large as what is left (at least a page, at most
// kBlock), so that reading a small settings file takes no megabyte each time
QByteArray nextBlock(QFile& f)
{
    const qint64 rest = f.size() - f.pos();
    return f.read(std::clamp<qint64>(rest + 1, 4096, kBlock));
}

// the encoding of a file by the rule of encodingOf, read block by block; nullopt when it
// cannot be read
std::optional<Encoding> encodingOfFile(QFile& f)
{
    QByteArray carry; // the start of a sequence cut by the end of a block
    bool beyondAscii = false;
    for (bool first = true;; first = false) {
        QByteArray data = nextBlock(f);
        if (f.error() != QFileDevice::NoError)
            return std::nullopt;
        if (first && data.startsWith(kBom))
            return Encoding::Utf8Bom;
        if (data.isEmpty())
            break;
        if (!carry.isEmpty())
            data.prepend(carry);
        qsizetype cut = data.size();
        for (qsizetype k = 1; k <= 3 && k <= data.size(); ++k) {
            const auto c = static_cast<unsigned char>(data[data.size() - k]);
            if (c < 0x80)
                break;
            if (c >= 0xC0) {
                const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                if (length > k)
                    cut = data.size() - k;
                break;
            }
        }
        carry = data.mid(cut);
        const std::string_view v(data.constData(), size_t(cut));
        beyondAscii = beyondAscii || std::any_of(v.begin(), v.end(), [](char c) { return c & 0x80; });
        if (!isValidUtf8(v))
            return Encoding::Cp1252;
    }
    return beyondAscii && carry.isEmpty() ? Encoding::Utf8 : Encoding::Cp1252;
}

// the value of one key of an open file, read block by block
std::optional<QString> findValue(QFile& f, const QString& section, const QString& key)
{
    const std::optional<Encoding> enc = encodingOfFile(f);
    if (!enc || !f.seek(*enc == Encoding::Utf8Bom ? kBom.size() : 0))
        return std::nullopt;
    KeySearch search(*enc, section, key);
    QByteArray pending; // an unfinished line of the block before
    for (;;) {
        QByteArray block = nextBlock(f);
        if (f.error() != QFileDevice::NoError)
            return std::nullopt;
        const bool atEnd = block.isEmpty();
        if (pending.isEmpty())
            pending = std::move(block);
        else
            pending += block;
        const char* p = pending.constData();
        const char* const end = p + pending.size();
        while (p < end) {
            const auto* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl && !atEnd)
                break;
            const char* lineEnd = nl ? nl : end;
            if (lineEnd > p && lineEnd[-1] == '\r')
                --lineEnd;
            if (!search.line(p, lineEnd))
                return search.found();
            p = nl ? nl + 1 : end;
        }
        if (atEnd)
            return search.found();
        pending.remove(0, p - pending.constData());
    }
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
    // the file's text as read; the lines read from it refer into it without copies of their
    // own (a line gets its own text when it is written), so it lives as long as they do
    QString source;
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
            if (lines[i].kind == Kind::Section && sameName(lines[i].name(), name))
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
            if (lines[i].kind == Kind::Key && sameName(lines[i].name(), name))
                return i;
        }
        return -1;
    }
    void parse(QByteArrayView bytes)
    {
        lines.clear();
        encoding = encodingOf(bytes);
        const qsizetype skip = encoding == Encoding::Utf8Bom ? kBom.size() : 0;
        source = decode(encoding, bytes.constData() + skip, bytes.size() - skip);
        const QString& text = source;
        const qsizetype firstLf = text.indexOf(u'\n');
        eol = (firstLf > 0 && text[firstLf - 1] == u'\r') || firstLf < 0 ? QStringLiteral("\r\n")
                                                                         : QStringLiteral("\n");
        finalEol = text.isEmpty() || text.endsWith(u'\n');
        const QStringView all(text);
        lines.reserve(size_t(all.count(u'\n')) + 1);
        for (qsizetype at = 0; at < all.size();) {
            qsizetype nl = all.indexOf(u'\n', at);
            if (nl < 0)
                nl = all.size();
            QStringView line = all.mid(at, nl - at);
            if (line.endsWith(u'\r'))
                line.chop(1);
            lines.push_back(parseLine(QString::fromRawData(line.data(), line.size())));
            at = nl + 1;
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
    d->source.clear();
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

bool IniFile::readable() const
{
    return d->loaded;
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
    return profileValue(rawValue(d->lines[k]));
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
        l = parseLine(l.name().toString() + QLatin1Char('=') + v);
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
            && std::none_of(out.begin(), out.end(), [&](const QString& s) { return sameName(s, l.name()); }))
            out << l.name().toString();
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
            && std::none_of(out.begin(), out.end(), [&](const QString& s) { return sameName(s, l.name()); }))
            out << l.name().toString();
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
        QFile f(path);
        if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
            return def;
        // read in blocks, not mapped: another program may rewrite the file meanwhile
        return findValue(f, section, key).value_or(def);
    } catch (...) {
        return def; // out of memory for a huge file: read() never fails
    }
}

bool IniFile::write(const QString& path, const QString& section, const QString& key, const QString& value)
{
    try {
        std::lock_guard lock(writeMutex());
        IniFile f(path);
        if (!f.readable()) // never overwrite a file we could not read
            return false;
        return f.writeString(section, key, value) && f.save();
    } catch (...) {
        return false;
    }
}

} // namespace rtl
