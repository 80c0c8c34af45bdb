#pragma once

#include <QString>

class QIODevice;

// Writes the rest of source to path through a temporary file beside it that takes the name only
// once every byte is on disk: a failed write leaves an earlier file of the name as it was and no
// partial file. False, with the file's complaint in error, when path could not be written.
bool ReplaceFile(const QString &path, QIODevice &source, QString *error);
