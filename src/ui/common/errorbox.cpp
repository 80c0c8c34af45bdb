/*
 * Turns exceptions into the text the user reads, using a DbError's own message over what() decoded
 * as UTF-8, and shows it over the active window.
 */
#include "errorbox.h"

#include "db/dberror.h"
#include "platform/messagebox.h"

#include <QApplication>

QString ErrorText(const std::exception &error) {
    const auto *dbError = dynamic_cast<const DbError *>(&error);
    return dbError ? dbError->message() : QString::fromUtf8(error.what());
}

void ShowUnhandledError(const std::exception &error) {
    MessageBox::instance().show(QApplication::activeWindow(), QStringLiteral("Деривативы"), ErrorText(error));
}
