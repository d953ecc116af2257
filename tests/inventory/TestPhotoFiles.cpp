// The photo file routines: pieces of a transfer, what an existing file or an untouched binary
// object keeps, writes that never go through a link, the refused names, the buffering option and the
// private temporary folder.

#include "inventory/PhotoFiles.h"
#include "platform/data/Field.h"
#include "platform/runtime/ThreadContext.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::BlobField;
using platform::ThreadContext;

namespace {

// The term i / 251 shifts the sequence a little further with every 251 bytes, so it does not
// simply repeat every 256. Byte 0 is 0 while byte 256 is (1792 + 1) & 0xff = 1, and byte 32768,
// the first of a second piece, is 130. A piece written twice, left out or put in the wrong place
// therefore shows when the bytes are compared.
QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// A file that cannot be opened reads as empty, just like one of zero bytes, so a test that needs a
// file to be absent asks QFile::exists instead.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly creates the file or cuts an existing one to nothing. The QFile closes on
// return, so the bytes are on file before the routine under test looks at them.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

BlobField blobOf(const QByteArray& bytes) {
    BlobField blob;
    blob = bytes;
    return blob;
}

// A context of its own for a test, ended when the object goes.
class Context {
public:
    // The tests use the context after the callback has returned, so it is held there and its
    // address kept. The callback has to run before start() returns, because operator* dereferences
    // m_ctx without a check.
    Context() {
        ThreadContext::start(
            [this](ThreadContext& c) {
                c.hold();
                m_ctx = &c;
            },
            25000);
    }
    // The release balances the hold taken in the constructor. Pending events are processed here
    // because the tests run no event loop of their own.
    ~Context() {
        m_ctx->release();
        QCoreApplication::processEvents();
    }
    ThreadContext& operator*() const { return *m_ctx; }

private:
    // Not owned: it is released in the destructor, not deleted.
    ThreadContext* m_ctx = nullptr;
};

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row of its
// _data partner. The class has no fields, so each test makes its own folder and contexts. Where
// both are locals, the folder comes first so that the context is ended before the folder is
// removed.
class TestPhotoFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transfersGoInPieces_data();
    void transfersGoInPieces();
    void eachThreadHasItsOwnFiles();
    void aSmallerBlobReplacesALargerFile();
    void anEmptyBlobLeavesTheFileAlone();
    void blankNamesDoNothing_data();
    void blankNamesDoNothing();
    void aFileThatCannotBeLoadedLeavesTheBlob_data();
    void aFileThatCannotBeLoadedLeavesTheBlob();
    void failedWritesReportTheirError();
    void writesReplaceTheEntryNeverWhatItLinksTo_data();
    void writesReplaceTheEntryNeverWhatItLinksTo();
    void blockCounts_data();
    void blockCounts();
    void tempFolderIsPrivate();
    void storedNamesStayInTheTempFolder_data();
    void storedNamesStayInTheTempFolder();
};

void TestPhotoFiles::transfersGoInPieces_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<QString>("option");
    // A piece holds 32768 bytes, and the option counts blocks of 512 bytes rounded to the nearest.
    // For 100,000 bytes that is three full pieces and a fourth of 1,696 bytes, with 195.3 blocks
    // given as 195. Both 32767 and 32769 bytes round to 64 blocks although they differ in pieces.
    QTest::newRow("100 bytes") << 100 << 1 << QStringLiteral("FILEBUFFERS=0");
    QTest::newRow("one piece less a byte") << 32767 << 1 << QStringLiteral("FILEBUFFERS=64");
    QTest::newRow("exactly one piece") << 32768 << 1 << QStringLiteral("FILEBUFFERS=64");
    QTest::newRow("one piece and a byte") << 32769 << 2 << QStringLiteral("FILEBUFFERS=64");
    QTest::newRow("100,000 bytes") << 100000 << 4 << QStringLiteral("FILEBUFFERS=195");
}

void TestPhotoFiles::transfersGoInPieces() {
    QFETCH(int, size);
    QFETCH(int, pieces);
    QFETCH(QString, option);
    testsupport::TempFolder folder;
    Context ctx;
    const QByteArray bytes = pattern(size);
    const QString path = folder.file(QStringLiteral("photo.jpg"));

    QCOMPARE(CopyBlobToFile(*ctx, blobOf(bytes), path), photofile::NoError);
    QCOMPARE(fileBytes(path), bytes);
    // The record of the last write stays readable after the copy, which is how the test sees the
    // number of pieces and the option used.
    const photofile::ByteFile* out = photofile::outFile(*ctx);
    QVERIFY(out);
    QCOMPARE(out->pieces, pieces);
    QCOMPARE(out->option, option);
    QCOMPARE(out->name, path);

    // The blob starts with other bytes so that a first piece appended to them, instead of
    // replacing them, would spoil the comparison.
    BlobField loaded = blobOf("older photograph");
    QCOMPARE(LoadFileIntoBlob(*ctx, loaded, path), photofile::NoError);
    QCOMPARE(loaded.bytes(), bytes);
    const photofile::ByteFile* in = photofile::inFile(*ctx);
    QVERIFY(in);
    QCOMPARE(in->pieces, pieces);
    QCOMPARE(in->option, option);
}

void TestPhotoFiles::eachThreadHasItsOwnFiles() {
    testsupport::TempFolder folder;
    Context first;
    Context second;
    // Both records are null until the context makes its first transfer in that direction.
    QVERIFY(!photofile::outFile(*first));
    QVERIFY(!photofile::inFile(*first));

    QCOMPARE(CopyBlobToFile(*first, blobOf(pattern(40000)), folder.file(QStringLiteral("a.jpg"))),
             photofile::NoError);
    QVERIFY(photofile::outFile(*first));
    QVERIFY(!photofile::inFile(*first)); // made only by a load
    QVERIFY(!photofile::outFile(*second));

    QCOMPARE(CopyBlobToFile(*second, blobOf(pattern(10)), folder.file(QStringLiteral("b.jpg"))),
             photofile::NoError);
    // The second copy takes one piece. The first context must still report its own two, 40000
    // being 32768 + 7232, which a record shared between contexts could not do.
    QVERIFY(photofile::outFile(*first) != photofile::outFile(*second));
    QCOMPARE(photofile::outFile(*first)->pieces, 2);
    QCOMPARE(photofile::outFile(*second)->pieces, 1);
}

void TestPhotoFiles::aSmallerBlobReplacesALargerFile() {
    testsupport::TempFolder folder;
    Context ctx;
    const QString path = folder.file(QStringLiteral("photo.png"));
    // The old file is 70 times the size of the new one, so writing over its start without cutting
    // it would leave the size at 70000.
    QVERIFY(writeFile(path, QByteArray(70000, 'x')));
    const QByteArray bytes = pattern(1000);
    // Trailing blanks of the name are padding of a fixed-length field.
    QCOMPARE(CopyBlobToFile(*ctx, blobOf(bytes), path + QStringLiteral("    ")), photofile::NoError);
    QCOMPARE(QFileInfo(path).size(), qint64(1000));
    QCOMPARE(fileBytes(path), bytes);
}

// An empty blob counts as success, not as NothingToCopy. It neither empties a file that exists nor
// creates one that does not.
void TestPhotoFiles::anEmptyBlobLeavesTheFileAlone() {
    testsupport::TempFolder folder;
    Context ctx;
    const QString older = folder.file(QStringLiteral("older.jpg"));
    QVERIFY(writeFile(older, "an older photograph"));
    QCOMPARE(CopyBlobToFile(*ctx, BlobField(), older), photofile::NoError);
    QCOMPARE(fileBytes(older), QByteArray("an older photograph"));

    const QString missing = folder.file(QStringLiteral("missing.jpg"));
    QCOMPARE(CopyBlobToFile(*ctx, BlobField(), missing), photofile::NoError);
    QVERIFY(!QFile::exists(missing));
}

void TestPhotoFiles::blankNamesDoNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("      ");
}

// A name of blanks is treated as an empty one. Both directions return the same code, and a load
// leaves the blob as it was.
void TestPhotoFiles::blankNamesDoNothing() {
    QFETCH(QString, name);
    testsupport::TempFolder folder;
    Context ctx;
    QCOMPARE(CopyBlobToFile(*ctx, blobOf("bytes"), name), photofile::NothingToCopy);
    QVERIFY(QDir(folder.path()).isEmpty());
    BlobField blob = blobOf("kept");
    QCOMPARE(LoadFileIntoBlob(*ctx, blob, name), photofile::NothingToCopy);
    QCOMPARE(blob.bytes(), QByteArray("kept"));
}

void TestPhotoFiles::aFileThatCannotBeLoadedLeavesTheBlob_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    // The file exists and can be read, but loading its zero bytes would wipe the blob, so it gets
    // a code of its own and the blob is kept.
    QTest::newRow("zero bytes") << QStringLiteral("empty.jpg") << int(photofile::NothingToCopy);
    QTest::newRow("missing") << QStringLiteral("missing.jpg") << int(photofile::FileNotFound);
    // A load reports a missing folder as a missing file, whereas a write into one reports
    // PathNotFound, as failedWritesReportTheirError checks.
    QTest::newRow("in a missing folder")
        << QStringLiteral("nowhere/photo.jpg") << int(photofile::FileNotFound);
    QTest::newRow("a folder") << QStringLiteral("folder") << int(photofile::AccessDenied);
}

void TestPhotoFiles::aFileThatCannotBeLoadedLeavesTheBlob() {
    QFETCH(QString, name);
    QFETCH(int, code);
    testsupport::TempFolder folder;
    Context ctx;
    QVERIFY(writeFile(folder.file(QStringLiteral("empty.jpg")), {}));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    BlobField blob = blobOf("the photograph before");
    QCOMPARE(LoadFileIntoBlob(*ctx, blob, folder.file(name)), code);
    QCOMPARE(blob.bytes(), QByteArray("the photograph before"));
}

void TestPhotoFiles::failedWritesReportTheirError() {
    testsupport::TempFolder folder;
    Context ctx;
    const BlobField blob = blobOf(pattern(100000));
    QCOMPARE(CopyBlobToFile(*ctx, blob, folder.file(QStringLiteral("nowhere/photo.jpg"))),
             photofile::PathNotFound);
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(CopyBlobToFile(*ctx, blob, folder.file(QStringLiteral("folder"))), photofile::AccessDenied);

    // A file that may grow no further than 40,000 bytes takes the first piece and part of the second;
    // the photograph written out before stays as it was, and nothing else is left behind.
    const QString target = folder.file(QStringLiteral("photo.jpg"));
    QVERIFY(writeFile(target, "the photograph before"));
    // Hidden entries are listed too, so that a partly written file left under a dot name would
    // show in the comparison at the end.
    const auto entriesBefore =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    struct rlimit before {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 40000;
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the routine can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The code is kept and compared only after the limit and the handler are restored. A failing
    // QCOMPARE returns from the function at once, and the limit would then hold for the tests that
    // follow.
    const std::int32_t code = CopyBlobToFile(*ctx, blob, target);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(code, photofile::FileSystemError);
    // The count includes the piece that failed: the first 32768 bytes fit, and only 7232 of the
    // second piece do before the limit of 40000.
    QCOMPARE(photofile::outFile(*ctx)->pieces, 2);
    QCOMPARE(fileBytes(target), QByteArray("the photograph before"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             entriesBefore);
}

void TestPhotoFiles::writesReplaceTheEntryNeverWhatItLinksTo_data() {
    QTest::addColumn<QString>("standing"); // what stands under the name before the write
    QTest::newRow("nothing") << "nothing";
    QTest::newRow("a file anyone may read") << "file";
    QTest::newRow("a link to another file") << "link";
    QTest::newRow("a link to nowhere") << "dangling";
    QTest::newRow("a second name of another file") << "hard link";
}

void TestPhotoFiles::writesReplaceTheEntryNeverWhatItLinksTo() {
    QFETCH(QString, standing);
    testsupport::TempFolder folder;
    Context ctx;
    const QString target = folder.file(QStringLiteral("photo.jpg"));
    const QString victim = folder.file(QStringLiteral("victim"));
    QVERIFY(writeFile(victim, "not yours"));
    if (standing == QLatin1String("file")) {
        // The old text is longer than the new bytes, so a leftover tail would show, and others may
        // read it, so a mode carried over from the old file would fail the check for 0600.
        QVERIFY(writeFile(target, "an older photograph, longer than the new one"));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    } else if (standing == QLatin1String("link")) {
        QVERIFY(QFile::link(victim, target));
    } else if (standing == QLatin1String("dangling")) {
        // The file "planted" is never made by the test. A write that followed the link would
        // create it.
        QVERIFY(QFile::link(folder.file(QStringLiteral("planted")), target));
    } else if (standing == QLatin1String("hard link")) {
        // Both names now share one file with a link count of 2. Rewriting it in place would change
        // the victim as well.
        QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(target).constData()), 0);
    }

    QCOMPARE(CopyBlobToFile(*ctx, blobOf("new bytes"), target), photofile::NoError);
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(fileBytes(target), QByteArray("new bytes"));
    struct stat info {};
    // lstat describes the entry itself where stat would follow a link. The mask 07777 drops the
    // file type and keeps the permission bits.
    QCOMPARE(::lstat(QFile::encodeName(target).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), 0600);
    // A count of 1 shows that the name now stands for a file of its own, no longer the one shared
    // with the victim.
    QCOMPARE(info.st_nlink, nlink_t(1));
    QCOMPARE(fileBytes(victim), QByteArray("not yours"));
    QVERIFY(!QFile::exists(folder.file(QStringLiteral("planted"))));
}

void TestPhotoFiles::blockCounts_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("blocks");
    QTest::newRow("nothing") << qint64(0) << qint64(0);
    QTest::newRow("100 bytes") << qint64(100) << qint64(0);
    QTest::newRow("255 bytes") << qint64(255) << qint64(0);
    // 767 / 512 is 1.498, just under the half, so it goes down to 1.
    QTest::newRow("767 bytes") << qint64(767) << qint64(1);
    QTest::newRow("768 bytes") << qint64(768) << qint64(2); // 1.5 blocks: the half is free, taken up
    QTest::newRow("100,000 bytes") << qint64(100000) << qint64(195);
    // The size is above 4294967296 and divides evenly by 512. Cut to 32 bits it would be 705032704
    // and give 1377017 blocks.
    QTest::newRow("beyond 32 bits") << qint64(5000000000) << qint64(9765625);
}

void TestPhotoFiles::blockCounts() {
    QFETCH(qint64, bytes);
    QFETCH(qint64, blocks);
    QCOMPARE(photofile::fileBufferBlocks(bytes), blocks);
    QCOMPARE(photofile::fileBuffersOption(bytes), QStringLiteral("FILEBUFFERS=%1").arg(blocks));
}

void TestPhotoFiles::tempFolderIsPrivate() {
    const QString temp = TempFolderPath();
    // File names are appended to this path directly, so without the closing slash they would run
    // into the folder's own name.
    QVERIFY(temp.endsWith(QLatin1Char('/')));
    QCOMPARE(temp, TempFolderPath()); // one folder for the whole program
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(temp).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(int(info.st_mode & 07777), 0700);
    QCOMPARE(info.st_uid, ::geteuid());

    // Joined with a bare name it names a file in the folder, where a photograph can be written.
    Context ctx;
    const QString file = TempFileFor(QStringLiteral("C:\\Pictures\\rifle.png"));
    QCOMPARE(file, temp + QStringLiteral("rifle.png"));
    QCOMPARE(CopyBlobToFile(*ctx, blobOf("bytes"), file), photofile::NoError);
    QCOMPARE(fileBytes(file), QByteArray("bytes"));
    // The folder serves the whole program and outlives this test, so the file is removed by hand.
    QVERIFY(QFile::remove(file));
}

void TestPhotoFiles::storedNamesStayInTheTempFolder_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("name"); // in the temporary folder; empty when refused
    QTest::newRow("bare name") << QStringLiteral("photo.jpg") << QStringLiteral("photo.jpg");
    QTest::newRow("padded") << QStringLiteral("photo.jpg      ") << QStringLiteral("photo.jpg");
    // Only the part after the last separator is kept, and both the slash and the backslash count
    // as separators.
    QTest::newRow("climbing out") << QStringLiteral("../../etc/x") << QStringLiteral("x");
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QStringLiteral("passwd");
    QTest::newRow("Windows path") << QStringLiteral("C:\\Users\\Owner\\Pictures\\rifle.png")
                                  << QStringLiteral("rifle.png");
    QTest::newRow("climbing with backslashes") << QStringLiteral("..\\..\\x.png") << QStringLiteral("x.png");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blanks") << QStringLiteral("    ") << QString();
    QTest::newRow("dot") << QStringLiteral(".") << QString();
    QTest::newRow("dot dot") << QStringLiteral("..") << QString();
    // The last part is judged after the folders are dropped, so this is refused just as ".." alone
    // is.
    QTest::newRow("ends in dot dot") << QStringLiteral("photos/..") << QString();
    QTest::newRow("ends in a separator") << QStringLiteral("photos/") << QString();
    // System calls take a NUL as the end of a name, so "x" and the rest would part there. The
    // whole name is refused, not shortened.
    QTest::newRow("NUL inside") << QStringLiteral("../x") + QChar(u'\0') + QStringLiteral(".jpg")
                                << QString();
}

void TestPhotoFiles::storedNamesStayInTheTempFolder() {
    QFETCH(QString, stored);
    QFETCH(QString, name);
    // A refused name gives an empty string, not the bare folder path. CopyBlobToFile and
    // LoadFileIntoBlob answer an empty name with NothingToCopy.
    QCOMPARE(TempFileFor(stored), name.isEmpty() ? QString() : TempFolderPath() + name);
}

// This main makes a QCoreApplication without a GUI, which is enough for the processEvents call in
// Context.
QTEST_GUILESS_MAIN(TestPhotoFiles)
#include "TestPhotoFiles.moc"
