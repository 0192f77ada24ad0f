/*
 * Turns a tree of registry keys into line-based text and back, and supplies the comparison of
 * names that ignores case. Writing walks the tree depth first and puts the full path of a key in
 * brackets, followed by its values, one per line. Reading takes the lines in order: a bracket line
 * selects or creates a key, and a value line belongs to the key selected last, so the order of
 * lines matters. The reader gives up with nullopt at the first line it cannot read, so callers do
 * not get half a tree.
 */
#include "platform/registry/Hive.h"

#include "platform/rtl/Endian.h"
#include "platform/rtl/Utf.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace registry {

// Works unit by unit, so a folded name keeps its length. Units above U+017F come back unchanged:
// Greek or Cyrillic names match only in the same case.
char16_t foldCase(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 32);
    // These small letters lie 32 above their capitals, so 0xE9 becomes 0xC9; 0xF7 is the division
    // sign and has no capital.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 32);
    // The capital of this letter lies outside the Latin-1 range, so the subtraction above cannot
    // reach it.
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F && (c & 1) && c != 0x131 && c != 0x149 && c != 0x17F)
        return char16_t(c - 1);
    return c;
}

// Orders by folded unit values, not by the rules of a language. It must use the same folding as
// sameName, so that names that sort as equal are also the same name.
bool NameLess::operator()(const std::u16string& a, const std::u16string& b) const
{
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) { return foldCase(x) < foldCase(y); });
}

bool sameName(const std::u16string& a, const std::u16string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return foldCase(x) == foldCase(y); });
}

// The pointer is borrowed: the tree still owns the child, and the pointer is good only while the
// child exists.
Key* Key::find(const std::u16string& childName) const
{
    auto it = subkeys.find(childName);
    return it == subkeys.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------- text form

namespace {

// The reader compares the whole first line with this text, so changing it makes files already
// written unreadable.
const char* const kHeader = "HALVARD-REGISTRY 1";

// This decides only how a value is written. The hex form can carry any type, so a type not listed
// here is still saved in full.
bool isStringType(std::uint32_t t)
{
    return t == 1 || t == 2 || t == 7;
}

// escapes one UTF-16 text for a quoted field: \0 \\ \" \n, lone surrogates and other
// control characters as \uXXXX, everything else as UTF-8
std::string escape(const std::u16string& s)
{
    std::string out;
    // Room for a backslash, 'u', four hex digits and the closing zero: 7 bytes.
    char buf[8];
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == 0) {
            out += "\\0";
        } else if (c == u'\\') {
            out += "\\\\";
        } else if (c == u'"') {
            out += "\\\"";
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
            out += buf;
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Both halves go out as one character: D83D DE00 becomes the four UTF-8 bytes of
            // U+1F600. A half on its own has no valid UTF-8 form, which is why the next branch
            // writes it as an escape.
            out += rtl::utf8FromUtf16(std::u16string_view(s).substr(i, 2));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
            out += buf;
        } else {
            rtl::appendUtf8(out, c);
        }
    }
    return out;
}

int hexDigit(char h)
{
    if (h >= '0' && h <= '9')
        return h - '0';
    if (h >= 'A' && h <= 'F')
        return h - 'A' + 10;
    if (h >= 'a' && h <= 'f')
        return h - 'a' + 10;
    return -1;
}

// reads a quoted field starting at pos (which points at the opening quote)
bool unescape(std::string_view line, size_t& pos, std::u16string& out)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    // Plain bytes are converted a stretch at a time, so a character of several bytes is not cut.
    // Quote and backslash are safe places to stop, as neither byte occurs inside a longer UTF-8
    // sequence.
    size_t run = pos; // start of the pending UTF-8 bytes
    auto flush = [&] {
        if (pos > run)
            out += rtl::utf16FromUtf8(line.substr(run, pos - run));
    };
    while (pos < line.size()) {
        char c = line[pos];
        if (c == '"') {
            flush();
            ++pos;
            return true;
        }
        if (c != '\\') {
            ++pos;
            continue;
        }
        flush();
        if (pos + 1 >= line.size())
            return false;
        char e = line[pos + 1];
        pos += 2;
        switch (e) {
        case '0':
            out += char16_t(0);
            break;
        case '\\':
            out += u'\\';
            break;
        case '"':
            out += u'"';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'u': {
            // pos already stands behind the 'u', so four more characters must fit in the line.
            if (pos + 4 > line.size())
                return false;
            unsigned v = 0;
            for (int k = 0; k < 4; ++k) {
                int d = hexDigit(line[pos + k]);
                if (d < 0)
                    return false;
                v = (v << 4) | unsigned(d);
            }
            pos += 4;
            out += char16_t(v);
            break;
        }
        default:
            return false;
        }
        // The next stretch begins behind the escape; otherwise flush would add the escape's own
        // characters to the text.
        run = pos;
    }
    // The line ended before a closing quote.
    return false;
}

void writeKey(std::string& out, const Key& k, const std::u16string& path, bool isRoot)
{
    static const char kHex[] = "0123456789abcdef";
    // The root has no name, so it gets its "[]" line only when it holds values. Other keys get a
    // line even without values, or empty keys would be lost.
    if (!isRoot || !k.values.empty()) {
        out += '[';
        out += rtl::utf8FromUtf16(path);
        out += "]\n";
        for (const auto& [n, v] : k.values) {
            if (v.name.empty()) {
                out += '@';
            } else {
                out += '"';
                out += escape(v.name);
                out += '"';
            }
            out += '=';
            // An odd number of bytes cannot be split into 16-bit units and goes out as hex even
            // for a string type. Type 1 with the bytes 41 00 00 00 becomes str(1):"A\0"; with 41
            // 00 42 it becomes hex(1):41,00,42.
            if (isStringType(v.type) && v.data.size() % 2 == 0) {
                std::u16string text;
                text.reserve(v.data.size() / 2);
                for (size_t i = 0; i < v.data.size(); i += 2)
                    text += char16_t(rtl::GetLe16(&v.data[i]));
                out += "str(";
                out += std::to_string(v.type);
                out += "):\"";
                out += escape(text);
                out += '"';
            } else {
                out += "hex(";
                out += std::to_string(v.type);
                out += "):";
                for (size_t i = 0; i < v.data.size(); ++i) {
                    if (i)
                        out += ',';
                    out += kHex[v.data[i] >> 4];
                    out += kHex[v.data[i] & 0xF];
                }
            }
            out += '\n';
        }
    }
    for (const auto& [n, sub] : k.subkeys) {
        std::u16string p = isRoot ? sub->name : path + u"\\" + sub->name;
        writeKey(out, *sub, p, false);
    }
}

// A line without the prefix leaves pos where it was, so the caller can try the other form at the
// same place.
bool parseType(std::string_view line, size_t& pos, std::string_view prefix, std::uint32_t& type)
{
    if (line.substr(pos, prefix.size()) != prefix)
        return false;
    pos += prefix.size();
    size_t close = line.find("):", pos);
    if (close == std::string_view::npos || close == pos)
        return false;
    std::uint64_t t = 0;
    for (size_t i = pos; i < close; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return false;
        t = t * 10 + unsigned(line[i] - '0');
        // Checked after each digit, so the 64-bit t cannot overflow: 4294967295 is accepted,
        // 4294967296 is not.
        if (t > 0xFFFFFFFFu)
            return false;
    }
    type = std::uint32_t(t);
    pos = close + 2;
    return true;
}

// the next line of text from pos (without its line break and a carriage return before it);
// false at the end of the text
bool nextLine(std::string_view text, size_t& pos, std::string_view& line)
{
    if (pos >= text.size())
        return false;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
        end = text.size();
    line = text.substr(pos, end - pos);
    // After a last line without a break this is one past the size, which the test at the top also
    // takes as the end.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

} // namespace

std::string hiveToText(const Key& root)
{
    std::string out = kHeader;
    out += '\n';
    writeKey(out, root, u"", true);
    return out;
}

std::optional<std::unique_ptr<Key>> hiveFromText(const std::string& text)
{
    auto root = std::make_unique<Key>();
    size_t at = 0;
    std::string_view line;
    if (!nextLine(text, at, line))
        return root; // an empty file is an empty hive
    if (line != kHeader)
        return std::nullopt;
    Key* current = nullptr;
    while (nextLine(text, at, line)) {
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return std::nullopt;
            std::u16string path = rtl::utf16FromUtf8(line.substr(1, line.size() - 2));
            current = root.get();
            size_t start = 0;
            // Goes down from the root and creates what is missing, so "[A\B]" alone yields both A
            // and B. For "[]" the path is empty, the loop does not run and the root itself stays
            // selected.
            while (start < path.size()) {
                size_t end = path.find(u'\\', start);
                if (end == std::u16string::npos)
                    end = path.size();
                std::u16string name = path.substr(start, end - start);
                if (name.empty())
                    return std::nullopt;
                Key* next = current->find(name);
                if (!next) {
                    auto k = std::make_unique<Key>();
                    k->name = name;
                    // The raw pointer is taken before k is moved into the map; the key object
                    // itself does not move, so the pointer stays valid.
                    next = k.get();
                    current->subkeys.emplace(std::move(name), std::move(k));
                }
                current = next;
                start = end + 1;
            }
            continue;
        }
        // A value line before the first bracket line has no key to belong to.
        if (!current)
            return std::nullopt;
        Value v;
        size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else if (!unescape(line, pos, v.name)) {
            return std::nullopt;
        }
        if (pos >= line.size() || line[pos] != '=')
            return std::nullopt;
        ++pos;
        if (parseType(line, pos, "str(", v.type)) {
            std::u16string s;
            // Anything behind the closing quote makes the line invalid.
            if (!unescape(line, pos, s) || pos != line.size())
                return std::nullopt;
            v.data.resize(s.size() * 2);
            for (size_t i = 0; i < s.size(); ++i)
                rtl::PutLe16(&v.data[2 * i], s[i]);
        } else if (parseType(line, pos, "hex(", v.type)) {
            // n bytes take 3n - 1 characters, so "41,00,42" with 8 characters reserves (8 + 1) / 3
            // = 3 bytes.
            v.data.reserve((line.size() - pos + 1) / 3);
            while (pos < line.size()) {
                if (pos + 2 > line.size())
                    return std::nullopt;
                const int high = hexDigit(line[pos]);
                const int low = hexDigit(line[pos + 1]);
                if (high < 0 || low < 0)
                    return std::nullopt;
                v.data.push_back(std::uint8_t(high << 4 | low));
                pos += 2;
                if (pos < line.size()) {
                    if (line[pos] != ',')
                        return std::nullopt;
                    ++pos;
                }
            }
        } else {
            return std::nullopt;
        }
        // the file lists the values of a key in order: each one goes at the end (a later
        // line of the same name replaces the earlier one)
        std::u16string key = v.name;
        // The end position is only a hint that makes sorted input quick; values out of order still
        // land in their right place. The key is a copy of the name because v, which keeps its own,
        // is moved.
        current->values.insert_or_assign(current->values.end(), std::move(key), std::move(v));
    }
    return root;
}

} // namespace registry
