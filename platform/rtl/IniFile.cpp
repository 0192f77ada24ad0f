#include "platform/rtl/IniFile.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileReplace.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace rtl {

namespace {

enum class Kind : std::uint8_t { Other, Section, Key };
enum class Encoding : std::uint8_t { Cp1252, Utf8, Utf8Bom };

// One line of the file without its line end. A line read from the file stays a place in the
// file's bytes and is decoded only when asked for; a line written gets a text of its own.
struct Line
{
    qsizetype at = 0; // where a read line begins in the bytes
    qsizetype size = 0; // its length in bytes
    // where the section or key name (without the blanks around it) stands in the line: in
    // bytes for a read line, in characters for a written one
    qsizetype nameAt = 0;
    std::int32_t nameLength = 0;
    std::int32_t own = -1; // index of the line's own text, or -1 for a line read from the file
    Kind kind = Kind::Other;
};

template<typename Char> bool isBlankChar(Char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// What a line is and where its name stands (relative to b), by the same rules for the
// file's bytes and for a text: a comment or blank line, "[section]" (up to its last ']'), or
// "key=value" (a line without '=' is a key without value)
template<typename Char> void classify(const Char* b, const Char* e, Line& l)
{
    const Char* const begin = b;
    while (b < e && isBlankChar(*b))
        ++b;
    while (e > b && isBlankChar(e[-1]))
        --e;
    l.kind = Kind::Other;
    if (b == e || *b == ';')
        return;
    const Char* nameBegin;
    const Char* nameEnd;
    if (*b == '[') {
        const Char* close = e;
        while (close > b && close[-1] != ']')
            --close;
        if (close - 1 <= b)
            return; // no header: a line of its own kind
        l.kind = Kind::Section;
        nameBegin = b + 1;
        nameEnd = close - 1;
    } else {
        l.kind = Kind::Key;
        nameBegin = b;
        nameEnd = std::find(b, e, Char('='));
    }
    while (nameBegin < nameEnd && isBlankChar(*nameBegin))
        ++nameBegin;
    while (nameEnd > nameBegin && isBlankChar(nameEnd[-1]))
        --nameEnd;
    l.nameAt = nameBegin - begin;
    l.nameLength = std::int32_t(nameEnd - nameBegin);
}

QStringView trimmedView(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlankChar(s[b].unicode()))
        ++b;
    while (e > b && isBlankChar(s[e - 1].unicode()))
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
        // outside the section only headers count
        const char* b = line;
        while (b < lineEnd && isBlankChar(*b))
            ++b;
        if (b == lineEnd || (*b != '[' && !inSection_))
            return true;
        Line l;
        classify(line, lineEnd, l);
        const char* const name = line + l.nameAt;
        if (l.kind == Kind::Section) {
            if (inSection_)
                return false; // the first section of the name has ended
            inSection_ = sameName(decode(enc_, name, l.nameLength), section_);
            return true;
        }
        if (l.kind != Kind::Key || !inSection_ || !sameName(decode(enc_, name, l.nameLength), key_))
            return true;
        const auto* eq = static_cast<const char*>(std::memchr(name, '=', size_t(lineEnd - name)));
        found_ = eq ? profileValue(decode(enc_, eq + 1, lineEnd - (eq + 1))) : QString();
        return false;
    }
    const std::optional<QString>& found() const { return found_; }
    bool inSection() const { return inSection_; }

private:
    Encoding enc_;
    QString section_, key_;
    bool inSection_ = false;
    std::optional<QString> found_;
};

// Calls f(begin, end) for each line of the bytes, without its line end ("\n" or "\r\n"), until
// f returns false. A last line without line end counts when complete is true, else it is left
// for the next block. Returns where the lines not handed over begin.
template<typename F> const char* eachLine(const char* p, const char* end, bool complete, F&& f)
{
    while (p < end) {
        const auto* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl && !complete)
            break;
        const char* lineEnd = nl ? nl : end;
        const char* next = nl ? nl + 1 : end;
        if (lineEnd > p && lineEnd[-1] == '\r')
            --lineEnd;
        if (!f(p, lineEnd))
            return next;
        p = next;
    }
    return p;
}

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
        bool over = false;
        const char* p = eachLine(pending.constData(), pending.constData() + pending.size(), atEnd,
            [&](const char* b, const char* e) { return !(over = !search.line(b, e)); });
        if (over || atEnd)
            return search.found();
        pending.remove(0, p - pending.constData());
    }
}

std::mutex& writeMutex()
{
    static std::mutex m;
    return m;
}

// The whole content of a file in memory of its own. Large files go into memory the system may
// give in huge pages (one page fault for 2 MiB instead of one for each 4 KiB, which is most of
// the cost of reading a large settings file).
class FileBytes
{
public:
    FileBytes() = default;
    ~FileBytes() { release(); }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // reads the file from its current position to its end; false on a read error
    bool read(int fd, qint64 sizeHint)
    {
        release();
        size_t capacity = std::max<size_t>(size_t(std::max<qint64>(sizeHint, 0)) + 1, kPage);
        if (!reserve(capacity))
            return false;
        for (;;) {
            if (size_ == capacity_ && !reserve(capacity_ * 2))
                return false;
            const ssize_t got = ::read(fd, data_ + size_, capacity_ - size_);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            size_ += size_t(got);
        }
    }
    const char* data() const { return data_ ? data_ : ""; }
    qsizetype size() const { return qsizetype(size_); }
    void release()
    {
        if (data_)
            ::munmap(data_, capacity_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

private:
    static constexpr size_t kPage = 4096;
    static constexpr size_t kHuge = size_t(2) << 20;

    bool reserve(size_t capacity)
    {
        capacity = (capacity + kPage - 1) / kPage * kPage;
        void* p = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                        : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return false;
        if (capacity >= kHuge)
            ::madvise(p, capacity, MADV_HUGEPAGE); // only advice: without huge pages it reads as well
        data_ = static_cast<char*>(p);
        capacity_ = capacity;
        return true;
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

} // namespace

struct IniFile::Impl
{
    QString path;
    // the file's bytes as read (after a byte-order mark) in the encoding they were read in;
    // the lines read from them are places in them
    FileBytes file; // the file as read
    QByteArray bytes; // the same bytes (not a copy)
    qsizetype begin = 0; // where the text begins in the bytes (after a byte-order mark)
    Encoding bytesEncoding = Encoding::Cp1252;
    std::vector<QString> owned; // the texts of the lines written
    std::vector<Line> lines;
    Encoding encoding = Encoding::Cp1252; // the encoding the file is saved in
    bool crlf = true;
    bool finalEol = true;
    bool loaded = true; // false: the file exists but could not be read
    bool indexed = true; // lines holds the lines (a file not yet changed is read from the bytes)

    void clear()
    {
        bytes.clear();
        file.release();
        begin = 0;
        indexed = true;
        owned.clear();
        lines.clear();
        bytesEncoding = encoding = Encoding::Cp1252;
        crlf = true;
        finalEol = true;
    }
    const char* bytesOf(const Line& l) const { return bytes.constData() + l.at; }
    QString decoded(const char* p, qsizetype n) const { return decode(bytesEncoding, p, n); }
    QString text(const Line& l) const { return l.own >= 0 ? owned[size_t(l.own)] : decoded(bytesOf(l), l.size); }
    QString name(const Line& l) const
    {
        return l.own >= 0 ? owned[size_t(l.own)].mid(l.nameAt, l.nameLength)
                          : decoded(bytesOf(l) + l.nameAt, l.nameLength);
    }
    // what follows the first '=' of a key line
    QString rawValue(const Line& l) const
    {
        if (l.own >= 0) {
            const QString& t = owned[size_t(l.own)];
            const qsizetype eq = t.indexOf(u'=');
            return eq < 0 ? QString() : t.mid(eq + 1);
        }
        const char* p = bytesOf(l);
        const auto* eq = static_cast<const char*>(std::memchr(p, '=', size_t(l.size)));
        return eq ? decoded(eq + 1, p + l.size - (eq + 1)) : QString();
    }
    bool blank(const Line& l) const
    {
        if (l.own >= 0)
            return trimmedView(owned[size_t(l.own)]).isEmpty();
        const char* p = bytesOf(l);
        return std::all_of(p, p + l.size, [](char c) { return isBlankChar(c); });
    }
    // a line with a text of its own (in the place of the text of a line written before)
    Line written(QString text, std::int32_t slot = -1)
    {
        Line l;
        classify(text.constData(), text.constData() + text.size(), l);
        if (slot >= 0) {
            l.own = slot;
            owned[size_t(slot)] = std::move(text);
        } else {
            l.own = std::int32_t(owned.size());
            owned.push_back(std::move(text));
        }
        return l;
    }
    // whether the line's name may be the wanted one: names of other lengths are not looked at
    // where the length counts characters (a written line, or a Windows-1252 byte per character)
    bool mayBe(const Line& l, Kind kind, const QString& wanted) const
    {
        if (l.kind != kind)
            return false;
        if ((l.own >= 0 || bytesEncoding == Encoding::Cp1252) && l.nameLength != wanted.size())
            return false;
        return sameName(name(l), wanted);
    }
    // index of the first header of the section, or -1
    qsizetype findSection(const QString& section) const
    {
        const QString wanted = trimBlanks(section);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (mayBe(lines[i], Kind::Section, wanted))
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
        const QString wanted = trimBlanks(key);
        const qsizetype end = sectionEnd(h);
        for (qsizetype i = h + 1; i < end; ++i) {
            if (mayBe(lines[i], Kind::Key, wanted))
                return i;
        }
        return -1;
    }
    // the file's bytes (read into file); its lines are found when they are first needed
    void parse()
    {
        bytes = QByteArray::fromRawData(file.data(), file.size());
        encoding = bytesEncoding = encodingOf(bytes);
        begin = encoding == Encoding::Utf8Bom ? kBom.size() : 0;
        const char* const all = bytes.constData() + begin;
        const qsizetype n = bytes.size() - begin;
        const auto* firstLf = static_cast<const char*>(std::memchr(all, '\n', size_t(n)));
        crlf = !firstLf || (firstLf > all && firstLf[-1] == '\r');
        finalEol = n == 0 || all[n - 1] == '\n';
        indexed = false;
    }
    // calls f(line) for each line read from the bytes (not yet indexed) until f returns false
    template<typename F> void eachByteLine(F&& f) const
    {
        const char* const all = bytes.constData();
        eachLine(all + begin, all + bytes.size(), true, [&](const char* b, const char* e) {
            Line l;
            l.at = b - all;
            l.size = e - b;
            classify(b, e, l);
            return f(l);
        });
    }
    // calls f(line) for each line until f returns false
    template<typename F> void eachLineOf(F&& f) const
    {
        if (!indexed) {
            eachByteLine(f);
            return;
        }
        for (const Line& l : lines) {
            if (!f(l))
                return;
        }
    }
    // the value of the key straight from the bytes (not yet indexed): the profile value, an
    // empty text for a key without '=', nullopt when missing
    std::optional<QString> search(const QString& section, const QString& key) const
    {
        KeySearch search(bytesEncoding, section, key);
        const char* p = bytes.constData() + begin;
        const char* const end = bytes.constData() + bytes.size();
        while (p < end) {
            if (!search.inSection()) {
                // outside the section only headers count: on to the next '[' that begins a line
                const auto* bracket = static_cast<const char*>(std::memchr(p, '[', size_t(end - p)));
                if (!bracket)
                    break;
                const char* lineStart = bracket;
                while (lineStart > p && lineStart[-1] != '\n' && isBlankChar(lineStart[-1]))
                    --lineStart;
                if (lineStart > p && lineStart[-1] != '\n') {
                    // a '[' inside a line: on from the next line (p stays at the start of a line)
                    const auto* nl = static_cast<const char*>(std::memchr(bracket, '\n', size_t(end - bracket)));
                    p = nl ? nl + 1 : end;
                    continue;
                }
                p = lineStart;
            }
            bool over = false;
            p = eachLine(p, end, true, [&](const char* b, const char* e) {
                over = !search.line(b, e);
                return false; // one line at a time
            });
            if (over)
                break;
        }
        return search.found();
    }
    // the lines of the bytes, before the first change
    void index()
    {
        if (indexed)
            return;
        lines.reserve(size_t(std::count(bytes.cbegin() + begin, bytes.cend(), '\n')) + 1);
        eachByteLine([this](const Line& l) {
            lines.push_back(l);
            return true;
        });
        indexed = true;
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
    d->clear();
    d->loaded = true;
    QFileInfo fi(d->path);
    if (!fi.exists())
        return true;
    QFile f(d->path);
    if (!fi.isFile() || !f.open(QIODevice::ReadOnly)) {
        d->loaded = false;
        return false;
    }
    if (!d->file.read(f.handle(), fi.size())) {
        d->clear();
        d->loaded = false;
        return false;
    }
    d->parse();
    return true;
}

QByteArray IniFile::toBytes() const
{
    if (!d->indexed)
        return QByteArray(d->bytes.constData(), d->bytes.size()); // nothing changed since it was read
    const bool utf8 = d->encoding != Encoding::Cp1252;
    // lines read from the file are copied as they are unless the file changes its encoding
    const bool sameBytes = utf8 == (d->bytesEncoding != Encoding::Cp1252);
    const QByteArrayView eol = d->crlf ? QByteArrayView("\r\n") : QByteArrayView("\n");
    QByteArray out;
    out.reserve(d->bytes.size() + (d->encoding == Encoding::Utf8Bom ? kBom.size() : 0));
    if (d->encoding == Encoding::Utf8Bom)
        out += kBom;
    for (size_t i = 0; i < d->lines.size(); ++i) {
        const Line& l = d->lines[i];
        if (l.own < 0 && sameBytes)
            out.append(d->bytesOf(l), l.size);
        else if (utf8)
            out += d->text(l).toUtf8();
        else
            out += toCp1252(d->text(l));
        if (i + 1 < d->lines.size() || d->finalEol)
            out += eol;
    }
    return out;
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
    if (!d->indexed)
        return d->search(section, key).value_or(def);
    const qsizetype h = d->findSection(section);
    if (h < 0)
        return def;
    const qsizetype k = d->findKey(h, key);
    if (k < 0)
        return def;
    return profileValue(d->rawValue(d->lines[size_t(k)]));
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

    d->index();
    if (d->encoding == Encoding::Cp1252 && (!fitsCp1252(v) || !fitsCp1252(s) || !fitsCp1252(k)))
        d->encoding = Encoding::Utf8; // keep the text rather than lose characters

    qsizetype h = d->findSection(s);
    if (h < 0) {
        d->lines.push_back(d->written(QLatin1Char('[') + s + QLatin1Char(']')));
        d->lines.push_back(d->written(k + QLatin1Char('=') + v));
        d->finalEol = true;
        return true;
    }
    const qsizetype i = d->findKey(h, k);
    if (i >= 0) {
        Line& l = d->lines[size_t(i)];
        l = d->written(d->name(l) + QLatin1Char('=') + v, l.own);
        return true;
    }
    // after the last line of the section that is not blank
    qsizetype at = d->sectionEnd(h);
    while (at > h + 1 && d->blank(d->lines[size_t(at - 1)]))
        --at;
    if (at == qsizetype(d->lines.size()))
        d->finalEol = true;
    d->lines.insert(d->lines.begin() + at, d->written(k + QLatin1Char('=') + v));
    return true;
}

bool IniFile::sectionExists(const QString& section) const
{
    const QString wanted = trimBlanks(section);
    bool found = false;
    d->eachLineOf([&](const Line& l) { return !(found = d->mayBe(l, Kind::Section, wanted)); });
    return found;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    if (!d->indexed)
        return d->search(section, key).has_value();
    const qsizetype h = d->findSection(section);
    return h >= 0 && d->findKey(h, key) >= 0;
}

namespace {

// adds the name unless a name equal to it but for letter case is there already
void addName(QStringList& out, QString name)
{
    if (std::none_of(out.begin(), out.end(), [&](const QString& s) { return sameName(s, name); }))
        out << std::move(name);
}

} // namespace

QStringList IniFile::sections() const
{
    QStringList out;
    d->eachLineOf([&](const Line& l) {
        if (l.kind == Kind::Section)
            addName(out, d->name(l));
        return true;
    });
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    // the keys of the first section of the name
    QStringList out;
    const QString wanted = trimBlanks(section);
    bool inSection = false;
    d->eachLineOf([&](const Line& l) {
        if (l.kind == Kind::Section) {
            if (inSection)
                return false;
            inSection = d->mayBe(l, Kind::Section, wanted);
        } else if (inSection && l.kind == Kind::Key) {
            addName(out, d->name(l));
        }
        return true;
    });
    return out;
}

void IniFile::eraseSection(const QString& section)
{
    d->index();
    qsizetype h;
    while ((h = d->findSection(section)) >= 0)
        d->lines.erase(d->lines.begin() + h, d->lines.begin() + d->sectionEnd(h));
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    d->index();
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
