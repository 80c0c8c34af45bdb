#pragma once

#include <QString>

// Shows the connection dialog; true when DM exists and its session is connected.
bool ShowConnectionDialog(const QString &settingsPath);
// Shows the login dialog; true when AppUser holds the logged-in user.
bool ShowLoginDialog(const QString &settingsPath);

// From now on, when the exchange refuses to bind a new session to the dealer (the resume
// token died with the trading day), the login dialog comes up again for the same dealer, and
// the terminal goes on where it was once it is accepted.
void OfferLoginAgain(const QString &settingsPath);

// Connection, login, then the main window and the hidden calculator until the main window
// closes. The application object must exist. The result is the exit code: 0 on every path.
int RunTerminal(const QString &settingsPath);
