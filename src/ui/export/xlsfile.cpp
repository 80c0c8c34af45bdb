// GLib's headers name struct members after Qt's keywords: they come before any Qt header.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include "xlsfile.h"

#include <QFile>
#include <memory>

namespace {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GsfPtr = std::unique_ptr<T, ObjectUnref>;

QString takeError(GError *error) {
    const QString text = error ? QString::fromUtf8(error->message) : QString();
    if (error)
        g_error_free(error);
    return text;
}

QString outputError(GsfOutput *output) {
    const GError *error = gsf_output_error(output);
    return error ? QString::fromUtf8(error->message) : QStringLiteral("write failed");
}

} // namespace

bool XlsFile::save(const QString &path, const QByteArray &workbook, QString *error) {
    gsf_init();
    GError *openError = nullptr;
    GsfPtr<GsfOutput> sink(gsf_output_stdio_new(QFile::encodeName(path).constData(), &openError));
    if (!sink) {
        *error = takeError(openError);
        return false;
    }
    GsfPtr<GsfOutfile> compound(gsf_outfile_msole_new(sink.get()));
    GsfPtr<GsfOutput> stream(gsf_outfile_new_child(compound.get(), "Workbook", FALSE));
    const bool written = gsf_output_write(stream.get(), size_t(workbook.size()),
                                          reinterpret_cast<const guint8 *>(workbook.data()));
    if (!written)
        *error = outputError(stream.get());
    const bool streamClosed = gsf_output_close(stream.get());
    const bool compoundClosed = gsf_output_close(GSF_OUTPUT(compound.get()));
    const bool sinkClosed = gsf_output_is_closed(sink.get()) || gsf_output_close(sink.get());
    if (written && !(streamClosed && compoundClosed && sinkClosed))
        *error = outputError(sink.get());
    return written && streamClosed && compoundClosed && sinkClosed;
}
