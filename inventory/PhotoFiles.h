#pragma once
// Moves a photograph's bytes between the binary object of a table row and a file, in pieces through
// a buffer of the calling thread, and names the folder in which photographs are put for a while.
// The routines show no message: they return an error code.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace platform {
class BlobField;
class ThreadContext;
} // namespace platform

// The error codes of the photo file routines.
namespace photofile {
constexpr std::int32_t NoError = 0;
constexpr std::int32_t FileNotFound = 2;
constexpr std::int32_t PathNotFound = 3;
constexpr std::int32_t TooManyOpenFiles = 4;
constexpr std::int32_t AccessDenied = 5;
// A blank file name, or an empty file to load: nothing was done.
constexpr std::int32_t NothingToCopy = 36;
// Any other failure of the file system (a disk full, a read that came short).
constexpr std::int32_t FileSystemError = 90;

// Every transfer goes through the thread's buffer in pieces of at most this many bytes.
constexpr std::int32_t PieceSize = 32768;

// A thread's byte file: the name it was last given, its buffer, and what its last transfer did.
// The thread makes its OUTFILE and its INFILE the first time it copies that way; they go with it.
struct ByteFile {
    QString name;
    QByteArray BUFFER;
    // The buffering option last sent before a transfer ("FILEBUFFERS=195"). No driver of ours
    // buffers by it; it is kept so that it can be seen.
    QString option;
    // How many pieces the last transfer moved.
    int pieces = 0;
};

// The thread's OUTFILE or INFILE, or nullptr while that thread has not used it.
const ByteFile* outFile(platform::ThreadContext& ctx);
const ByteFile* inFile(platform::ThreadContext& ctx);

// The number of 512-byte blocks that bytes fill, to the nearest whole block: 195 for 100,000 bytes,
// 0 below 256 bytes.
std::int64_t fileBufferBlocks(std::int64_t bytes);
// "FILEBUFFERS=" followed by that count.
QString fileBuffersOption(std::int64_t bytes);
} // namespace photofile

// Writes the bytes of blob to the file, replacing it: a new file of mode 0600 takes the name, so a
// link standing there is replaced, never followed, and a write that fails leaves the file as it was.
// A blank name returns 36; an empty blob returns 0 and leaves any file of that name as it is.
// Trailing blanks of the name do not count.
std::int32_t CopyBlobToFile(platform::ThreadContext& ctx, const platform::BlobField& blob,
                            const QString& fileName);

// Reads the file into blob. A blank name or an empty file returns 36 and a file that cannot be
// opened its error, with blob untouched; a read that fails leaves blob at the file's size with the
// pieces read before. The row is not written: the caller writes it.
std::int32_t LoadFileIntoBlob(platform::ThreadContext& ctx, platform::BlobField& blob,
                              const QString& fileName);

// The program's private temporary folder (mode 0700, removed when the program ends) with its closing
// separator, or an empty text when it could not be made.
QString TempFolderPath();

// The file in the temporary folder under which a stored photograph's file name is written: the
// name is cut to its last component, so that a stored name can never reach outside the folder.
// Empty when nothing usable is left of the name ("", "." and "..") or there is no temporary folder.
QString TempFileFor(const QString& storedName);
