#pragma once

#include <QString>
#include <exception>

// The text of an error as the user reads it: the server's message for database errors.
QString ErrorText(const std::exception &error);

// Shows an error that no handler dealt with, the way the application reports every such
// error, and lets the program go on.
void ShowUnhandledError(const std::exception &error);
