#pragma once
// Letter-case folding for text search: every character is replaced by a lower-case form of the same UTF-8
// length, so a folded text lines up byte for byte (and character for character) with its original.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The folded form of one code point: ASCII, Latin-1 Supplement, Latin Extended-A, the paired letters of
// Latin Extended-B, Greek and Coptic, Cyrillic and Cyrillic Supplement fold to their simple lower-case
// (case-folded) forms; everything else is left as it is. A fold that would change the character's UTF-8
// length is left out (capital I with dot above and the long s keep their own forms), because the fast search
// relies on the folded text keeping every byte offset of its original.
char32_t foldCodePoint(char32_t c);

// The whole text folded. Malformed UTF-8 bytes are kept as they are: each stands for itself.
std::string foldForSearch(std::string_view text);

namespace casefold {

// Folds the character that starts at byte i of s (a malformed byte counts as a character of its own),
// writes its folded bytes to out and returns its length in bytes (1 to 4).
std::size_t foldAt(std::string_view s, std::size_t i, char out[4]);

// Whether the character that starts at byte i, or the one that ends just before byte i, is a letter or a
// digit (what a whole-word match must not touch). Past either end of s there is no word character.
bool wordCharAt(std::string_view s, std::size_t i);
bool wordCharBefore(std::string_view s, std::size_t i);

// Whether byte i of s starts a character (or is the end of s): false only inside a well-formed sequence.
bool charBoundary(std::string_view s, std::size_t i);

// Whether s is well-formed UTF-8 throughout.
bool wellFormed(std::string_view s);

} // namespace casefold
} // namespace platform
