#pragma once
// Markup read item by item, as the rows of a sheet are: a tag at a time, without building a tree, from
// text at hand or from a part streamed out of its archive with only the item at hand kept in memory.

#include "platform/workbook/Package.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::workbook {

std::string_view localOf(std::string_view name);

struct Tag {
    enum Kind { Start, End, Empty, Other } kind = Other;
    std::size_t begin = 0;
    std::size_t end = 0; // one past the '>'
    std::string_view name;
    std::string_view attrs;
};

// The next markup item from pos: 1 a tag, 0 the end of the text, -1 malformed (or, in a text cut
// short, unfinished) markup. Text between tags never holds '<', and a '>' inside a quoted attribute
// value does not end its tag.
int nextTag(std::string_view s, std::size_t& pos, Tag& t);
// The raw value of an attribute in a tag's attribute text; nothing when it is absent.
std::optional<std::string_view> attrValue(std::string_view attrs, std::string_view wanted);

// Tags of a streamed part. Offsets are from the start of the part; the text from the oldest offset
// kept (keepFrom) to the last tag read stays at hand, so a whole element can be taken as text.
class MarkupReader {
public:
    // maxKept: the most text held at once (one element, or what precedes the first keepFrom).
    MarkupReader(PartStream& in, std::size_t maxKept);
    // 1 a tag, 0 the end of the part, -1 malformed markup, a damaged part or too much to hold.
    int next(Tag& t);
    // Text before offset is no longer needed.
    void keepFrom(std::size_t offset) { m_keep = std::max(m_keep, offset); }
    // Text kept, from begin to end (offsets of the part); valid until the next call to next().
    std::string_view text(std::size_t begin, std::size_t end) const {
        return std::string_view(m_buf).substr(begin - m_base, end - begin);
    }
    // The part's length, once next() has given 0.
    std::size_t end() const { return m_base + m_buf.size(); }
    // True when -1 came from the size limit rather than from the markup or the stream.
    bool overLimit() const { return m_overLimit; }

private:
    bool fill();

    PartStream& m_in;
    std::size_t m_maxKept;
    std::string m_buf;
    std::size_t m_base = 0; // the part's offset of m_buf[0]
    std::size_t m_pos = 0;  // the part's offset where the next item starts
    std::size_t m_keep = 0;
    bool m_eof = false;
    bool m_overLimit = false;
};

} // namespace platform::workbook
