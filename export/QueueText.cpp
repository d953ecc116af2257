/*
 * Converts between the fixed-size byte fields of the interface and QString. Reading goes through
 * fieldText, which finds where the text ends, and decodeText, which tries UTF-8 at each position
 * outside ASCII and falls back to a single Windows-1252 byte. Writing is UTF-8 only, so a text
 * that came in as Windows-1252 can need more bytes on its way back.
 */
#include "export/QueueText.h"

#include <cstring>

namespace taburex {
namespace {

// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined map to the C1 controls, as Windows
// itself maps them.
const char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at p (0 when there is none) and its code point.
int utf8Sequence(const unsigned char* p, std::size_t left, char32_t& code) {
    // The lead byte ranges leave out C0 and C1, which could only start overlong forms, and F5
    // upwards, which lies past U+10FFFF. The remaining length is tested before a following byte is
    // read. C3 A9 gives (3 << 6) | 0x29 = U+00E9.
    const unsigned char b = p[0];
    if (b >= 0xC2 && b <= 0xDF && left >= 2 && continuation(p[1])) {
        code = char32_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF && left >= 3 && continuation(p[1]) && continuation(p[2])) {
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F)) // overlong, or a surrogate
            return 0;
        code = char32_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4 && left >= 4 && continuation(p[1]) && continuation(p[2]) &&
        continuation(p[3])) {
        // F0 followed by less than 90 would be overlong, and F4 followed by more than 8F would
        // pass U+10FFFF.
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F))
            return 0;
        code = char32_t(((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
        return 4;
    }
    return 0;
}

} // namespace

QString decodeText(const char* bytes, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < size && p[i] < 0x80)
        ++i;
    if (i == size)
        return QString::fromLatin1(bytes, qsizetype(size));
    QString out = QString::fromLatin1(bytes, qsizetype(i));
    // Enough for any mix: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(qsizetype(size));
    while (i < size) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.append(QChar(b));
            ++i;
            continue;
        }
        char32_t code = 0;
        if (const int n = utf8Sequence(p + i, size - i, code)) {
            if (code > 0xFFFF) {
                out.append(QChar(QChar::highSurrogate(code)));
                out.append(QChar(QChar::lowSurrogate(code)));
            } else
                out.append(QChar(char16_t(code)));
            i += std::size_t(n);
            continue;
        }
        // From A0 upwards Windows-1252 and Unicode agree, so the byte is its own code point. A
        // lone E9 at the end of a text becomes U+00E9.
        out.append(QChar(b < 0xA0 ? Cp1252High[b - 0x80] : char16_t(b)));
        ++i;
    }
    return out;
}

QString fieldText(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, 0, size);
    std::size_t n = nul ? std::size_t(static_cast<const char*>(nul) - field) : size;
    // A field of nothing but spaces comes out empty, which writeWorkbook takes as not given.
    while (n > 0 && field[n - 1] == ' ')
        --n;
    return decodeText(field, n);
}

void setFixedText(char* field, std::size_t size, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::size_t n = std::size_t(utf8.size());
    if (n > size) {
        n = size;
        // The byte at n is the first one dropped; if it continues a character, that character is
        // dropped whole. Five bytes 61 62 63 C3 A9 in a field of 4 are cut to 3, and one space
        // follows.
        while (n > 0 && (static_cast<unsigned char>(utf8[qsizetype(n)]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, utf8.constData(), n);
    // No NUL is written: a text that fills the field ends at the field's last byte.
    std::memset(field + n, ' ', size - n);
}

QString withoutTrailingSpaces(const QString& text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return text.left(n);
}

} // namespace taburex
