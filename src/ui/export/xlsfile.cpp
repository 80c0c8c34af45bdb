// GLib's headers name struct members after Qt's keywords: they come before any Qt header.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include "xlsfile.h"

#include "replacefile.h"

#include <QBuffer>
#include <memory>

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GsfPtr = std::unique_ptr<T, ObjectUnref>;

QString outputError(GsfOutput *output) {
    const GError *error = gsf_output_error(output);
    return error ? QString::fromUtf8(error->message) : QStringLiteral("write failed");
}

} // namespace

// The compound file is built in memory and handed to ReplaceFile: libgsf's own file output
// writes through a temporary ".gsf-save-…" file whose name, not the dealer's, its errors give.
bool XlsFile::save(const QString &path, const QByteArray &workbook, QString *error) {
    gsf_init();
    GsfPtr<GsfOutput> sink(gsf_output_memory_new());
    GsfPtr<GsfOutfile> compound(gsf_outfile_msole_new(sink.get()));
    GsfPtr<GsfOutput> stream(gsf_outfile_new_child(compound.get(), "Workbook", FALSE));
    const bool written = gsf_output_write(stream.get(), size_t(workbook.size()),
                                          reinterpret_cast<const guint8 *>(workbook.data()));
    const bool closed = gsf_output_close(stream.get()) && gsf_output_close(GSF_OUTPUT(compound.get()));
    if (!written || !closed) {
        *error = outputError(written ? GSF_OUTPUT(compound.get()) : stream.get());
        return false;
    }
    const auto *bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes),
                                              qsizetype(gsf_output_size(sink.get())));
    QBuffer source(&file);
    source.open(QIODevice::ReadOnly);
    return ReplaceFile(path, source, error);
}
