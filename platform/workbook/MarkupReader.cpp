/*
 * Finds markup items by scanning for their delimiters, with no check that start and end tags
 * match. nextTag works on text at hand and moves its position forward when it finds an item or
 * reaches the end, but leaves it in place on unfinished markup. MarkupReader builds on that:
 * next() tries the buffer, lets fill() add a chunk when the item is incomplete, and tries again
 * from the same place. Offsets inside the buffer are turned into offsets of the part by adding
 * m_base.
 */
#include "platform/workbook/MarkupReader.h"

#include <cstring>

namespace platform::workbook {
namespace {

constexpr std::size_t ChunkSize = 1u << 20;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::string_view localOf(std::string_view name) {
    // The prefix is dropped: "x:row" gives "row".
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

int nextTag(std::string_view s, std::size_t& pos, Tag& t) {
    const char* base = s.data();
    const void* lt = pos < s.size() ? std::memchr(base + pos, '<', s.size() - pos) : nullptr;
    if (!lt) {
        pos = s.size();
        return 0;
    }
    const std::size_t i = std::size_t(static_cast<const char*>(lt) - base);
    t.begin = i;
    // The search starts after the opening mark, so that the mark's own characters cannot serve as
    // the terminator.
    auto skipTo = [&](std::string_view terminator, std::size_t from) {
        const std::size_t e = s.find(terminator, from);
        if (e == std::string_view::npos)
            return -1;
        t.kind = Tag::Other;
        t.end = e + terminator.size();
        pos = t.end;
        return 1;
    };
    if (i + 1 >= s.size())
        return -1;
    const char c = s[i + 1];
    if (c == '!') {
        // An opening mark cut off by the end of the text matches neither comparison; the
        // declaration scan below then finds no end and gives -1.
        if (s.compare(i, 4, "<!--") == 0)
            return skipTo("-->", i + 4);
        if (s.compare(i, 9, "<![CDATA[") == 0)
            return skipTo("]]>", i + 9);
        // A '>' inside the brackets of the subset or inside quotes does not end the declaration.
        int depth = 0; // a document type declaration, maybe with an internal subset
        char quote = 0;
        for (std::size_t j = i + 2; j < s.size(); ++j) {
            const char d = s[j];
            if (quote) {
                if (d == quote)
                    quote = 0;
            } else if (d == '"' || d == '\'')
                quote = d;
            else if (d == '[')
                ++depth;
            else if (d == ']')
                --depth;
            else if (d == '>' && depth <= 0) {
                t.kind = Tag::Other;
                t.end = j + 1;
                pos = t.end;
                return 1;
            }
        }
        return -1;
    }
    if (c == '?')
        return skipTo("?>", i + 2);
    const bool closing = c == '/';
    const std::size_t nameBegin = i + (closing ? 2 : 1);
    std::size_t j = nameBegin;
    while (j < s.size() && !isSpace(s[j]) && s[j] != '>' && s[j] != '/')
        ++j;
    // A name that runs up to the end of the text may go on in the next chunk, so it counts as
    // unfinished.
    if (j == nameBegin || j >= s.size())
        return -1;
    t.name = s.substr(nameBegin, j - nameBegin);
    const std::size_t attrBegin = j;
    char quote = 0;
    for (; j < s.size(); ++j) {
        const char d = s[j];
        if (quote) {
            if (d == quote)
                quote = 0;
        } else if (d == '"' || d == '\'')
            quote = d;
        else if (d == '>')
            break;
        else if (d == '<')
            return -1;
    }
    if (j >= s.size())
        return -1;
    t.end = j + 1;
    pos = t.end;
    if (closing) {
        t.kind = Tag::End;
        t.attrs = {};
    } else if (s[j - 1] == '/') {
        // The closing slash is left out of the attribute text.
        t.kind = Tag::Empty;
        t.attrs = s.substr(attrBegin, j - 1 - attrBegin);
    } else {
        t.kind = Tag::Start;
        t.attrs = s.substr(attrBegin, j - attrBegin);
    }
    return 1;
}

// Walks the name and value pairs from the left, so a name that appears inside another value is not
// found. Names are compared with their prefix, and entities in the value are not decoded.
std::optional<std::string_view> attrValue(std::string_view attrs, std::string_view wanted) {
    std::size_t i = 0;
    const std::size_t n = attrs.size();
    while (i < n) {
        while (i < n && isSpace(attrs[i]))
            ++i;
        const std::size_t nameBegin = i;
        while (i < n && attrs[i] != '=' && !isSpace(attrs[i]))
            ++i;
        const std::string_view name = attrs.substr(nameBegin, i - nameBegin);
        while (i < n && isSpace(attrs[i]))
            ++i;
        if (i >= n || attrs[i] != '=')
            return std::nullopt;
        ++i;
        while (i < n && isSpace(attrs[i]))
            ++i;
        if (i >= n || (attrs[i] != '"' && attrs[i] != '\''))
            return std::nullopt;
        const char quote = attrs[i++];
        const std::size_t valueBegin = i;
        while (i < n && attrs[i] != quote)
            ++i;
        if (i >= n)
            return std::nullopt;
        if (name == wanted)
            return attrs.substr(valueBegin, i - valueBegin);
        ++i;
    }
    return std::nullopt;
}

MarkupReader::MarkupReader(PartStream& in, std::size_t maxKept) : m_in(in), m_maxKept(maxKept) {}

// Drops text no longer needed, then appends one chunk. False means the stream had ended or failed,
// or the limit was reached; reaching the end just now still gives true, so that next() looks at
// the buffer once more.
bool MarkupReader::fill() {
    if (m_eof)
        return false;
    // Before the first keepFrom m_keep is 0 and nothing is dropped. The unread item is kept even
    // when m_keep lies beyond it.
    const std::size_t drop = std::min(m_keep, m_pos) - m_base;
    if (drop > 0) {
        // This moves the text, so views from earlier tags and from text() are no longer valid.
        m_buf.erase(0, drop);
        m_base += drop;
    }
    // Tested before growing, so the buffer can pass m_maxKept by less than one chunk.
    if (m_buf.size() >= m_maxKept) {
        m_overLimit = true;
        return false;
    }
    const std::size_t old = m_buf.size();
    m_buf.resize(old + ChunkSize);
    const long long n = m_in.read(m_buf.data() + old, ChunkSize);
    m_buf.resize(old + std::size_t(n > 0 ? n : 0));
    if (n < 0)
        return false;
    if (n == 0)
        m_eof = true;
    return true;
}

int MarkupReader::next(Tag& t) {
    for (;;) {
        std::size_t pos = m_pos - m_base;
        const int result = nextTag(m_buf, pos, t);
        if (result == 1) {
            // With m_base 1000, a tag found at 20 in the buffer begins at 1020 of the part.
            t.begin += m_base;
            t.end += m_base;
            m_pos = t.end;
            return 1;
        }
        if (m_eof)
            return result; // 0 at the end; an item cut short by the end is malformed
        // Skipped text is not scanned again. After -1 m_pos stays at the '<', and the item is read
        // anew with more text behind it.
        if (result == 0)
            m_pos = m_base + m_buf.size(); // text up to here holds no markup
        if (!fill())
            return -1;
    }
}

} // namespace platform::workbook
