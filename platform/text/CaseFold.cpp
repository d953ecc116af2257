#include "platform/text/CaseFold.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// How a range of code points folds: all by one offset, or as alternating capital/small pairs in which the
// capital is the even (EvenCapital) or the odd (OddCapital) code point of each pair.
enum class Fold : std::uint8_t { Offset, EvenCapital, OddCapital };

struct FoldRange {
    char32_t first;
    char32_t last;
    Fold kind;
    std::int16_t offset; // for Fold::Offset
};

// Sorted by code point; checked against the Unicode case-folding data (simple folds that keep the length).
constexpr FoldRange kFoldRanges[] = {
    {0x0041, 0x005A, Fold::Offset, 32},
    {0x00B5, 0x00B5, Fold::Offset, 0x03BC - 0x00B5}, // micro sign -> small mu
    {0x00C0, 0x00D6, Fold::Offset, 32},
    {0x00D8, 0x00DE, Fold::Offset, 32},
    {0x0100, 0x012F, Fold::EvenCapital, 0},
    {0x0132, 0x0137, Fold::EvenCapital, 0},
    {0x0139, 0x0148, Fold::OddCapital, 0},
    {0x014A, 0x0177, Fold::EvenCapital, 0},
    {0x0178, 0x0178, Fold::Offset, 0x00FF - 0x0178},
    {0x0179, 0x017E, Fold::OddCapital, 0},
    // Latin Extended-B: its regular pairs (Romanian, Pinyin, the Croatian digraphs)
    {0x01C4, 0x01C4, Fold::Offset, 2},
    {0x01C5, 0x01C5, Fold::Offset, 1},
    {0x01C7, 0x01C7, Fold::Offset, 2},
    {0x01C8, 0x01C8, Fold::Offset, 1},
    {0x01CA, 0x01CA, Fold::Offset, 2},
    {0x01CB, 0x01DC, Fold::OddCapital, 0},
    {0x01DE, 0x01EF, Fold::EvenCapital, 0},
    {0x01F1, 0x01F1, Fold::Offset, 2},
    {0x01F2, 0x01F5, Fold::EvenCapital, 0},
    {0x01F8, 0x021F, Fold::EvenCapital, 0},
    {0x0222, 0x0233, Fold::EvenCapital, 0},
    {0x0246, 0x024F, Fold::EvenCapital, 0},
    {0x0370, 0x0373, Fold::EvenCapital, 0},
    {0x0376, 0x0377, Fold::EvenCapital, 0},
    {0x037F, 0x037F, Fold::Offset, 0x03F3 - 0x037F},
    {0x0386, 0x0386, Fold::Offset, 0x03AC - 0x0386},
    {0x0388, 0x038A, Fold::Offset, 37},
    {0x038C, 0x038C, Fold::Offset, 64},
    {0x038E, 0x038F, Fold::Offset, 63},
    {0x0391, 0x03A1, Fold::Offset, 32},
    {0x03A3, 0x03AB, Fold::Offset, 32},
    {0x03C2, 0x03C2, Fold::Offset, 1}, // final sigma -> sigma
    {0x03CF, 0x03CF, Fold::Offset, 0x03D7 - 0x03CF},
    {0x03D0, 0x03D0, Fold::Offset, 0x03B2 - 0x03D0},
    {0x03D1, 0x03D1, Fold::Offset, 0x03B8 - 0x03D1},
    {0x03D5, 0x03D5, Fold::Offset, 0x03C6 - 0x03D5},
    {0x03D6, 0x03D6, Fold::Offset, 0x03C0 - 0x03D6},
    {0x03D8, 0x03EF, Fold::EvenCapital, 0},
    {0x03F0, 0x03F0, Fold::Offset, 0x03BA - 0x03F0},
    {0x03F1, 0x03F1, Fold::Offset, 0x03C1 - 0x03F1},
    {0x03F4, 0x03F4, Fold::Offset, 0x03B8 - 0x03F4},
    {0x03F5, 0x03F5, Fold::Offset, 0x03B5 - 0x03F5},
    {0x03F7, 0x03F7, Fold::Offset, 1},
    {0x03F9, 0x03F9, Fold::Offset, 0x03F2 - 0x03F9},
    {0x03FA, 0x03FA, Fold::Offset, 1},
    {0x03FD, 0x03FF, Fold::Offset, 0x037B - 0x03FD},
    {0x0400, 0x040F, Fold::Offset, 80},
    {0x0410, 0x042F, Fold::Offset, 32},
    {0x0460, 0x0481, Fold::EvenCapital, 0},
    {0x048A, 0x04BF, Fold::EvenCapital, 0},
    {0x04C0, 0x04C0, Fold::Offset, 0x04CF - 0x04C0},
    {0x04C1, 0x04CE, Fold::OddCapital, 0},
    {0x04D0, 0x052F, Fold::EvenCapital, 0},
};

constexpr std::array<unsigned char, 256> makeAsciiLower() {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    return t;
}
constexpr std::array<unsigned char, 256> kAsciiLower = makeAsciiLower();

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The code point of the well-formed UTF-8 sequence at byte i and its length, or 0 when the bytes there are
// malformed (overlong forms, surrogates and values past U+10FFFF included).
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    const std::size_t left = s.size() - i;
    const unsigned char b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        if (left < 2 || !isContinuation(p[1]))
            return 0;
        cp = (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (left < 3 || !isContinuation(p[1]) || !isContinuation(p[2]))
            return 0;
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F))
            return 0;
        cp = (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (left < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F))
            return 0;
        cp = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
             (p[3] & 0x3F);
        return 4;
    }
    return 0;
}

std::size_t encodedLength(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void encode(char32_t c, std::size_t n, char* out) {
    switch (n) {
    case 1:
        out[0] = static_cast<char>(c);
        break;
    case 2:
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    case 3:
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    default:
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
        break;
    }
}

bool isWordCodePoint(char32_t c) {
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c < 0xC0) // Latin-1 punctuation and signs, but for the three letters among them
        return c == 0xAA || c == 0xB5 || c == 0xBA;
    if (c == 0xD7 || c == 0xF7) // multiplication and division signs
        return false;
    if (c < 0x370) // Latin letters, IPA, modifier letters, combining marks
        return true;
    if (c < 0x400) // Greek, apart from its punctuation and tonos marks
        return !(c == 0x375 || c == 0x37E || c == 0x384 || c == 0x385 || c == 0x387 || c == 0x3F6);
    if (c < 0x530) // Cyrillic, apart from the thousands sign
        return c != 0x482;
    // Beyond the folded scripts: the punctuation and symbol blocks separate words, everything else is taken
    // as a letter.
    if (c >= 0x2000 && c <= 0x2BFF)
        return false;
    if (c >= 0x3000 && c <= 0x303F)
        return false;
    if (c >= 0xFE30 && c <= 0xFE6F)
        return false;
    if (c >= 0xFF00 && c <= 0xFF0F)
        return false;
    if (c >= 0x1F000 && c <= 0x1FAFF)
        return false;
    return true;
}

} // namespace

char32_t foldCodePoint(char32_t c) {
    if (c < 0x80)
        return kAsciiLower[c];
    if (c > kFoldRanges[std::size(kFoldRanges) - 1].last)
        return c;
    // Few ranges, all in the two-byte area: a linear walk is as quick as a search here.
    for (const FoldRange& r : kFoldRanges) {
        if (c < r.first)
            return c;
        if (c > r.last)
            continue;
        switch (r.kind) {
        case Fold::Offset:
            return static_cast<char32_t>(static_cast<std::int32_t>(c) + r.offset);
        case Fold::EvenCapital:
            return (c & 1) == 0 ? c + 1 : c;
        case Fold::OddCapital:
            return (c & 1) == 1 ? c + 1 : c;
        }
    }
    return c;
}

namespace casefold {

std::size_t foldAt(std::string_view s, std::size_t i, char out[4]) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        out[0] = static_cast<char>(kAsciiLower[b]);
        return 1;
    }
    char32_t cp = 0;
    const std::size_t n = decode(s, i, cp);
    if (n == 0) {
        out[0] = s[i];
        return 1;
    }
    const char32_t folded = foldCodePoint(cp);
    if (folded != cp && encodedLength(folded) == n)
        encode(folded, n, out);
    else
        std::memcpy(out, s.data() + i, n);
    return n;
}

bool wordCharAt(std::string_view s, std::size_t i) {
    if (i >= s.size())
        return false;
    char32_t cp = 0;
    return decode(s, i, cp) != 0 && isWordCodePoint(cp);
}

bool wordCharBefore(std::string_view s, std::size_t i) {
    if (i == 0 || i > s.size())
        return false;
    // The character that ends at i starts at most three bytes earlier; a byte that no well-formed
    // sequence ending at i covers is a malformed character of its own.
    for (std::size_t len = 1; len <= 4 && len <= i; ++len) {
        const std::size_t start = i - len;
        const auto b = static_cast<unsigned char>(s[start]);
        if (len > 1 && b < 0x80)
            break;
        if (isContinuation(b))
            continue;
        char32_t cp = 0;
        const std::size_t n = decode(s, start, cp);
        return n == len && isWordCodePoint(cp);
    }
    return false;
}

bool charBoundary(std::string_view s, std::size_t i) {
    if (i == 0 || i >= s.size() || !isContinuation(static_cast<unsigned char>(s[i])))
        return true;
    for (std::size_t back = 1; back <= 3 && back <= i; ++back) {
        const std::size_t start = i - back;
        if (isContinuation(static_cast<unsigned char>(s[start])))
            continue;
        char32_t cp = 0;
        return start + decode(s, start, cp) <= i; // a sequence from start that covers i holds i inside it
    }
    return true; // a stray continuation byte: a character of its own
}

bool wellFormed(std::string_view s) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = decode(s, i, cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

} // namespace casefold

std::string foldForSearch(std::string_view text) {
    std::string out(text.size(), '\0');
    const char* src = text.data();
    char* dst = out.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: a byte in 'A'..'Z' gets its 0x20 bit set. Item texts are mostly
        // ASCII, and this keeps folding a large list well under the cost of reading it.
        if (i + 8 <= n) {
            std::uint64_t x;
            std::memcpy(&x, src + i, 8);
            if ((x & 0x8080808080808080ULL) == 0) {
                const std::uint64_t aboveA = x + 0x3F3F3F3F3F3F3F3FULL; // bit 7 set when byte >= 'A'
                const std::uint64_t aboveZ = x + 0x2525252525252525ULL; // bit 7 set when byte > 'Z'
                const std::uint64_t upper = (aboveA & ~aboveZ) & 0x8080808080808080ULL;
                x |= upper >> 2;
                std::memcpy(dst + i, &x, 8);
                i += 8;
                continue;
            }
        }
        const auto b = static_cast<unsigned char>(src[i]);
        if (b < 0x80) {
            dst[i] = static_cast<char>(kAsciiLower[b]);
            ++i;
            continue;
        }
        char buf[4];
        const std::size_t len = casefold::foldAt(text, i, buf);
        std::memcpy(dst + i, buf, len);
        i += len;
    }
    return out;
}

} // namespace platform
