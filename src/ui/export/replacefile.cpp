#include "replacefile.h"

#include <QDir>
#include <QSaveFile>

namespace {

constexpr qint64 ChunkSize = 256 * 1024;

QString writeError(const QString &path, const QString &reason) {
    return QStringLiteral("Не удалось записать файл %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

// QFileDevice takes a short write, as at the end of a full disk, for no error: the rest is
// written until the device says why it stopped.
bool writeAll(QSaveFile &file, const QByteArray &bytes) {
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

bool ReplaceFile(const QString &path, QIODevice &source, QString *error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = writeError(path, file.errorString());
        return false;
    }
    // Leaving without commit drops the temporary and keeps the earlier file.
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(ChunkSize);
        if (chunk.isEmpty()) {
            *error = writeError(path, source.errorString());
            return false;
        }
        if (!writeAll(file, chunk)) {
            *error = writeError(path, file.errorString());
            return false;
        }
    }
    // The commit itself lets a failed flush of the last buffered bytes pass: flush first.
    if (!file.flush() || !file.commit()) {
        *error = writeError(path, file.errorString());
        return false;
    }
    return true;
}
