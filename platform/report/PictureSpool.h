#pragma once
// The pictures of a document's pages, compressed, kept in a temporary file of their own instead of
// in memory: a report of thousands of photographs holds none of them while its pages are shown.
// A picture is printed at no more than DotsPerInch of its printed size (whoever draws it decodes it
// at that size at most). It is kept as the bytes of its file where these hold no more than twice
// that across and down, and otherwise as a compressed copy scaled down to it: a camera's photograph
// does not fill the file by megabytes, and a picture a little larger than its print needs is not
// decoded and compressed again while the pages are laid out. The copies are made on worker threads.
// A picture is read back when its page is drawn.
//
// Where the temporary file cannot be made or written, the pictures are kept in memory instead.

#include <QByteArray>
#include <QMutex>
#include <QSize>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QWaitCondition>
#include <vector>

namespace platform {

class PictureSpool {
public:
    PictureSpool();
    ~PictureSpool();
    PictureSpool(const PictureSpool&) = delete;
    PictureSpool& operator=(const PictureSpool&) = delete;

    // Keeps a picture of pixels (its size in pixels) printed at printed (thousandths of an inch);
    // the number by which it is read back.
    int add(const QByteArray& bytes, const QSize& pixels, const QSize& printed);
    // The bytes kept for picture number; empty for a number not given or a picture that could not be
    // kept. Waits for the picture's copy where it is still being made.
    QByteArray bytes(int number) const;
    int count() const;
    // Waits until every copy is made.
    void finish() const;
    // Forgets every picture and gives their room back.
    void clear();

    // The resolution at which pictures are printed at most, in dots per inch.
    static constexpr int DotsPerInch = 300;
    // The most pixels a picture printed at printed needs.
    static QSize mostPixels(const QSize& printed);
    // Whether a picture of pixels printed at printed is kept as its file's bytes.
    static bool keptAsGiven(const QSize& pixels, const QSize& printed);

private:
    struct Kept {
        bool ready = false;
        qint64 offset = -1; // in the file; -1 when it is in memory
        qint64 length = 0;
        QByteArray inMemory;
    };

    // Stores the bytes of picture number; called with m_mutex held.
    void keep(int number, const QByteArray& bytes);

    mutable QMutex m_mutex;        // guards everything below but the pool
    mutable QWaitCondition m_done; // a copy was made
    std::vector<Kept> m_kept;
    mutable QTemporaryFile m_file;
    bool m_fileFailed = false;
    int m_making = 0; // copies queued or being made
    QThreadPool m_pool;
};

} // namespace platform
