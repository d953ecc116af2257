#include "platform/report/PictureSpool.h"

#include "platform/image/PictureDecoder.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMutexLocker>

namespace platform {

namespace {

// The picture scaled down to fit most, compressed again: JPEG, or PNG where it is transparent.
QByteArray scaledCopy(const QByteArray& bytes, const QSize& pixels, const QSize& most) {
    const QImage image =
        decodePicture(bytes, QSize(qMin(pixels.width(), most.width()), qMin(pixels.height(), most.height())));
    if (image.isNull())
        return {};
    QByteArray copy;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::WriteOnly);
    if (image.hasAlphaChannel() || !image.save(&buffer, "JPG", 90)) {
        copy.clear();
        buffer.seek(0);
        image.save(&buffer, "PNG");
    }
    return copy;
}

} // namespace

PictureSpool::PictureSpool() {
    m_file.setFileTemplate(QDir::tempPath() + QStringLiteral("/kestrova-report-XXXXXX"));
    // More workers than this barely make the copies sooner (measured with camera photographs: 8
    // against 15 threads, 3.3 s against 3.1 s for 600), and each leaves memory with the allocator.
    m_pool.setMaxThreadCount(qMin(m_pool.maxThreadCount(), 8));
}

PictureSpool::~PictureSpool() {
    m_pool.waitForDone();
}

QSize PictureSpool::mostPixels(const QSize& printed) {
    return QSize(qMax(1, printed.width() * DotsPerInch / 1000),
                 qMax(1, printed.height() * DotsPerInch / 1000));
}

bool PictureSpool::keptAsGiven(const QSize& pixels, const QSize& printed) {
    const QSize most = mostPixels(printed);
    return pixels.width() <= 2 * most.width() && pixels.height() <= 2 * most.height();
}

int PictureSpool::add(const QByteArray& bytes, const QSize& pixels, const QSize& printed) {
    const QSize most = mostPixels(printed);
    QMutexLocker lock(&m_mutex);
    const int number = int(m_kept.size());
    m_kept.emplace_back();
    if (keptAsGiven(pixels, printed)) {
        keep(number, bytes);
        return number;
    }
    // Only a few copies wait for a worker at a time: each holds its photograph until it is made.
    const int waiting = m_pool.maxThreadCount() + 2;
    while (m_making >= waiting)
        m_done.wait(&m_mutex);
    ++m_making;
    lock.unlock();
    m_pool.start([this, number, bytes, pixels, most] {
        const QByteArray copy = scaledCopy(bytes, pixels, most);
        QMutexLocker done(&m_mutex);
        keep(number, copy);
        --m_making;
        m_done.wakeAll();
    });
    return number;
}

void PictureSpool::keep(int number, const QByteArray& bytes) {
    Kept& kept = m_kept[std::size_t(number)];
    kept.ready = true;
    kept.length = bytes.size();
    if (bytes.isEmpty())
        return;
    if (!m_fileFailed && !m_file.isOpen())
        m_fileFailed = !m_file.open();
    if (!m_fileFailed) {
        const qint64 end = m_file.size();
        if (m_file.seek(end) && m_file.write(bytes) == bytes.size()) {
            kept.offset = end;
            return;
        }
        // A full disk: this picture and the ones after it stay in memory.
        m_fileFailed = true;
    }
    kept.inMemory = bytes;
}

QByteArray PictureSpool::bytes(int number) const {
    QMutexLocker lock(&m_mutex);
    if (number < 0 || std::size_t(number) >= m_kept.size())
        return {};
    while (!m_kept[std::size_t(number)].ready)
        m_done.wait(&m_mutex);
    const Kept& kept = m_kept[std::size_t(number)];
    if (kept.offset < 0)
        return kept.inMemory;
    QByteArray read;
    if (m_file.seek(kept.offset))
        read = m_file.read(kept.length);
    return read.size() == kept.length ? read : QByteArray();
}

int PictureSpool::count() const {
    QMutexLocker lock(&m_mutex);
    return int(m_kept.size());
}

void PictureSpool::finish() const {
    QMutexLocker lock(&m_mutex);
    while (m_making > 0)
        m_done.wait(&m_mutex);
}

void PictureSpool::clear() {
    finish();
    QMutexLocker lock(&m_mutex);
    m_kept.clear();
    m_kept.shrink_to_fit();
    if (m_file.isOpen())
        m_file.resize(0);
}

} // namespace platform
