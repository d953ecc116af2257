#pragma once
// Texts of the export interface's fields. Bytes are read as UTF-8, and a byte that does not start a
// valid UTF-8 sequence as Windows-1252 (the code page of older callers); texts written back are UTF-8.

#include <QString>
#include <cstddef>

namespace taburex {

QString decodeText(const char* bytes, std::size_t size);
// A field of `size` bytes: up to its first NUL, trailing spaces removed.
QString fieldText(const char* field, std::size_t size);
// Fills a fixed text field: the UTF-8 bytes of text, cut on a character boundary, padded with spaces.
void setFixedText(char* field, std::size_t size, const QString& text);
QString withoutTrailingSpaces(const QString& text);

} // namespace taburex
