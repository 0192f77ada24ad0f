/*
 * Derives the names of an image's segments from one another by a number in parentheses before the
 * extension: disk.img, disk(1).img, disk(2).img. The segment functions split off the extension,
 * look for the trailing parenthesis and rebuild the name around a new number or none. They work on
 * the text alone and keep no state. The remaining helpers cut and join paths at "/", and the
 * counted-string overloads convert and forward to the UTF-16 versions.
 */
#include "gui/src/image/format/SegmentNames.h"

#include "gui/src/image/format/FormatSupport.h"

namespace image {

namespace {

struct Split
{
    std::u16string stem; // text before the extension
    std::u16string extension; // "." and what follows, or empty
};

// A dot counts only behind the last slash, so "/a.b/disk" has no extension. Stem and extension
// joined always give the name back.
Split SplitExtension(const std::u16string& name)
{
    const size_t slash = name.rfind(u'/');
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
        return { name.substr(0, dot), name.substr(dot) };
    return { name, {} };
}

// Position of the "(" of a trailing "(...)" of the stem (the last "(" and ")" of the
// whole name), npos when there is none.
size_t TrailingParenthesis(const std::u16string& name, const Split& s)
{
    if (s.stem.empty() || s.stem.back() != u')')
        return std::u16string::npos;
    const size_t open = name.rfind(u'(');
    const size_t close = name.rfind(u')');
    // The search covers the whole name, so parentheses in the extension spoil the match: for
    // "x).(" open is 3 and close is 1, and no suffix is found.
    if (open == std::u16string::npos || close != s.stem.size() - 1 || open > close)
        return std::u16string::npos;
    return open;
}

// Reads like a decimal integer: optional sign, then digits until the first non-digit.
int64_t ReadNumber(const std::u16string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Stops while another digit still fits, dropping the remaining digits; this also leaves
        // room for the + 1 in GetNextPartName. Text without leading digits gives 0.
        if (v > (INT64_MAX - 9) / 10)
            break;
        v = v * 10 + (text[i] - u'0');
    }
    return negative ? -v : v;
}

std::u16string Decimal(int64_t v)
{
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

std::u16string Inner(const Split& s, size_t open)
{
    // The 2 takes off both parentheses: for "disk(12)" open is 4 and 8 - 4 - 2 = 2 characters
    // remain. open must come from TrailingParenthesis.
    return s.stem.substr(open + 1, s.stem.size() - open - 2);
}

} // namespace

// A suffix that is no number counts as 0, so "disk(old).img" is followed by "disk(1).img".
std::u16string GetNextPartName(const std::u16string& name)
{
    const Split s = SplitExtension(name);
    const size_t open = TrailingParenthesis(name, s);
    if (open == std::u16string::npos)
        return s.stem + u"(1)" + s.extension;
    return s.stem.substr(0, open) + u"(" + Decimal(ReadNumber(Inner(s, open)) + 1) + u")" + s.extension;
}

// Number 1 or less drops the suffix, so "disk(1).img" leads back to "disk.img". A name without a
// suffix comes back unchanged, which tells a caller stepping backwards that it has arrived.
std::u16string GetPreviousPartName(const std::u16string& name)
{
    const Split s = SplitExtension(name);
    const size_t open = TrailingParenthesis(name, s);
    if (open == std::u16string::npos)
        return name;
    const int64_t n = ReadNumber(Inner(s, open));
    if (n >= 2)
        return s.stem.substr(0, open) + u"(" + Decimal(n - 1) + u")" + s.extension;
    return s.stem.substr(0, open) + s.extension;
}

// -1 stands for no suffix or a negative number; a suffix without digits gives 0.
int64_t GetPartNumber(const std::u16string& name)
{
    const Split s = SplitExtension(name);
    const size_t open = TrailingParenthesis(name, s);
    if (open == std::u16string::npos)
        return -1;
    const int64_t n = ReadNumber(Inner(s, open));
    return n < 0 ? -1 : n;
}

// Removes one suffix only: "disk(1)(2).img" becomes "disk(1).img".
std::u16string GetBaseImageName(const std::u16string& name)
{
    const Split s = SplitExtension(name);
    const size_t open = TrailingParenthesis(name, s);
    if (open == std::u16string::npos)
        return name;
    return s.stem.substr(0, open) + s.extension;
}

std::u16string GetFileNamePart(const std::u16string& name)
{
    const size_t slash = name.rfind(u'/');
    return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

// Keeps the closing slash. A name without any slash is returned whole, not as an empty folder.
std::u16string GetFolderPart(const std::u16string& name)
{
    const size_t slash = name.rfind(u'/');
    return slash == std::u16string::npos ? name : name.substr(0, slash + 1);
}

// Only the last component of path is used: "/b" and "/a/x.img" give "/b/x.img". An empty folder
// yields a name directly under "/".
std::u16string JoinFolderAndFileName(const std::u16string& folder, const std::u16string& path)
{
    std::u16string out = folder;
    if (out.empty() || out.back() != u'/')
        out += u'/';
    return out + GetFileNamePart(path);
}

basement::CUString GetNextPartName(const basement::CUString& n)
{
    return ToCountedString(GetNextPartName(TextOf(n)));
}
basement::CUString GetPreviousPartName(const basement::CUString& n)
{
    return ToCountedString(GetPreviousPartName(TextOf(n)));
}
int64_t GetPartNumber(const basement::CUString& n)
{
    return GetPartNumber(TextOf(n));
}
basement::CUString GetBaseImageName(const basement::CUString& n)
{
    return ToCountedString(GetBaseImageName(TextOf(n)));
}
basement::CUString GetFileNamePart(const basement::CUString& n)
{
    return ToCountedString(GetFileNamePart(TextOf(n)));
}
basement::CUString GetFolderPart(const basement::CUString& n)
{
    return ToCountedString(GetFolderPart(TextOf(n)));
}
basement::CUString JoinFolderAndFileName(const basement::CUString& folder, const basement::CUString& path)
{
    return ToCountedString(JoinFolderAndFileName(TextOf(folder), TextOf(path)));
}

} // namespace image
