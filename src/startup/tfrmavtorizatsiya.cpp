/*
 * Runs the login dialog. The name is prefilled from the settings file, or fixed by keepUser for a
 * dealer logging in again. Enter in a field or the login button checks both fields, calls the
 * server's login procedure, then the version check, then, for a nonzero token version, the driver
 * and the token serial. Only when all of these pass is the name saved, DM told of the login and
 * Authorized set. Each server call goes through a LoginCall bound to DM's connection, so DM must
 * exist before the first press.
 */
#include "tfrmavtorizatsiya.h"

#include "core/globalvars.h"
#include "core/settingsfile.h"
#include "db/dberror.h"
#include "db/tdm.h"
#include "platform/ikeyapi.h"
#include "platform/tokendrivercheck.h"
#include "startup_statements.h"
#include "ui/common/dialogparts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TfrmAvtorizatsiya *frmAvtorizatsiya = nullptr;

namespace {

// One call of a login procedure on the data module's session, made for one attempt.
class LoginCall {
public:
    // Each LoginCall builds a fresh query on DM->Conn, so DM must not be null here.
    explicit LoginCall(const QString &sql) {
        m_query.setSession(&DM->Conn);
        m_query.setSql(sql);
    }
    // The value is set as given, and the parameter is returned so the caller can adjust it
    // further.
    DbParam &in(const QString &name, const DbValue &value) {
        DbParam &param = m_query.paramByName(name);
        param.setDirection(DbParam::Direction::In);
        param.setValue(value);
        return param;
    }
    // Out parameters get only a direction and a kind; their values are read after execute().
    void out(const QString &name, DbValue::Kind kind) {
        DbParam &param = m_query.paramByName(name);
        param.setDirection(DbParam::Direction::Out);
        param.setDataType(kind);
    }
    // Callers wrap this in a catch of DbError: btLogInClick for login and version, tokenAccepted
    // for the serial.
    void execute() { m_query.execute(); }
    // Nulls read as 0 and as empty text.
    int integer(const QString &name) { return int(m_query.paramByName(name).value().toInt()); }
    QString text(const QString &name) { return m_query.paramByName(name).value().toText(); }

private:
    DbQuery m_query;
};

} // namespace

// Every widget is a child of the dialog, so it is deleted with it. The default settings path holds
// until setSettingsPath replaces it before the first show.
TfrmAvtorizatsiya::TfrmAvtorizatsiya(QWidget *parent)
    : QDialog(parent)
    , lbUserName(new QLabel(QStringLiteral("Имя пользователя :"), this))
    , edUserName(new QLineEdit(this))
    , lbPassword(new QLabel(QStringLiteral("Пароль :"), this))
    , edPassword(new QLineEdit(this))
    , btLogIn(new QPushButton(QStringLiteral("Вход в систему"), this))
    , btCancel(new QPushButton(QStringLiteral("Закрыть"), this))
    , m_settingsPath(TSettingsFile::defaultPath()) {
    setObjectName(QStringLiteral("frmAvtorizatsiya"));
    setWindowTitle(QStringLiteral(" Авторизация"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    edUserName->setObjectName(QStringLiteral("edUserName"));
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    btLogIn->setObjectName(QStringLiteral("btLogIn"));
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // Enter in a field is handled by the fields themselves; the dialog must not press a button too.
    for (QPushButton *button : {btLogIn, btCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    QVBoxLayout *layout = DialogParts::fieldColumn(this);
    layout->addWidget(lbUserName);
    layout->addWidget(edUserName);
    layout->addSpacing(4);
    layout->addWidget(lbPassword);
    layout->addWidget(edPassword);
    DialogParts::finishFieldColumn(this, layout, DialogParts::buttonRow({btLogIn, btCancel}), 320);

    // Both fields and the button lead to the same check, so Enter in the name field also tries to
    // log in, and the check asks for the password if it is blank.
    connect(edUserName, &QLineEdit::returnPressed, this, &TfrmAvtorizatsiya::btLogInClick);
    connect(edPassword, &QLineEdit::returnPressed, this, &TfrmAvtorizatsiya::btLogInClick);
    connect(btLogIn, &QPushButton::clicked, this, &TfrmAvtorizatsiya::btLogInClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmAvtorizatsiya::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only the first show fills the fields, so a later show keeps what the user typed.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfrmAvtorizatsiya::FormShow() {
    // With a kept user the settings file is not read, and the name cannot be edited.
    if (!m_keptUser.isEmpty()) {
        edUserName->setText(m_keptUser);
        edUserName->setReadOnly(true);
        edPassword->setFocus();
        return;
    }
    // The stored name is shown untrimmed; btLogInClick trims it before use.
    edUserName->setText(TSettingsFile(m_settingsPath).value(TSettingsFile::Key::AuthorizationLogin));
    if (!edUserName->text().isEmpty()) {
        edPassword->setFocus();
    } else {
        // With no remembered name the password starts empty too.
        edPassword->clear();
        edUserName->setFocus();
    }
}

void TfrmAvtorizatsiya::btLogInClick() {
    // Names or passwords that are empty or only spaces are refused before any server call.
    if (edUserName->text().trimmed().isEmpty()) {
        DialogParts::say(this, QStringLiteral("Введите имя пользователя!!!"));
        edUserName->setFocus();
        return;
    }
    if (edPassword->text().trimmed().isEmpty()) {
        DialogParts::say(this, QStringLiteral("Введите пароль пользователя!!!"));
        edPassword->setFocus();
        return;
    }
    try {
        // Order matters: the version is checked only after a successful login, and the token check
        // needs the m_tokenVersion and AppUser.us_cod that login has just filled.
        if (!login() || !versionAccepted())
            return;
    } catch (const DbError &) {
        // The server could not run the call; the attempt ends without a text of the terminal's own.
        return;
    }
    // A token version of 0, which is also what a null reads as, means no token, and the check is
    // skipped.
    if (m_tokenVersion != 0 && !tokenAccepted())
        return;

    TSettingsFile settings(m_settingsPath);
    // The name is saved only after every check has passed, so a failed attempt leaves the
    // remembered name as it was. A failed write refuses the login even though the server accepted
    // it.
    if (!settings.setValue(TSettingsFile::Key::AuthorizationLogin, edUserName->text().trimmed())) {
        DialogParts::say(this, QStringLiteral("Не удалось записать файл настроек ") + settings.path());
        return;
    }
    // Authorized is what ShowLoginDialog reads after exec, and this is the only place it turns
    // true.
    DM->DealerLoggedIn();
    Authorized = true;
    accept();
}

bool TfrmAvtorizatsiya::login() {
    // Both inputs are trimmed, matching the checks in btLogInClick.
    LoginCall call(StartupSql::PL_AvtorSql);
    call.in(QStringLiteral("P_USERNAME"), DbValue::fromText(edUserName->text().trimmed()));
    call.in(QStringLiteral("P_PASSWORD"), DbValue::fromText(edPassword->text().trimmed()));
    call.out(QStringLiteral("P_USERCODE"), DbValue::Kind::Integer);
    call.out(QStringLiteral("P_BANKCODE"), DbValue::Kind::Integer);
    call.out(QStringLiteral("P_NAME"), DbValue::Kind::Text);
    call.out(QStringLiteral("P_SOST"), DbValue::Kind::Text);
    call.out(QStringLiteral("P_TOKEN_VER"), DbValue::Kind::Integer);
    call.out(QStringLiteral("P_ERRCODE"), DbValue::Kind::Integer);
    call.out(QStringLiteral("P_ERRMESS"), DbValue::Kind::Text);
    call.execute();

    // Every out value is read before the error code is tested, with nulls read as 0 or as empty
    // text.
    const int errorCode = call.integer(QStringLiteral("P_ERRCODE"));
    const QString errorText = call.text(QStringLiteral("P_ERRMESS"));
    // What the server returned is kept even when it then refuses the login.
    AppUser.us_cod = call.integer(QStringLiteral("P_USERCODE"));
    AppUser.us_ccl = call.integer(QStringLiteral("P_BANKCODE"));
    AppUser.ln_sname = call.text(QStringLiteral("P_NAME"));
    AppUser.tb_sost = call.text(QStringLiteral("P_SOST"));
    // Overwritten on each attempt, so btLogInClick always decides on the latest login's value.
    m_tokenVersion = call.integer(QStringLiteral("P_TOKEN_VER"));
    // The server's message is shown as it is; a nonzero code fails the attempt even when the
    // message is empty.
    if (errorCode != 0) {
        DialogParts::say(this, errorText);
        return false;
    }
    return true;
}

bool TfrmAvtorizatsiya::versionAccepted() {
    LoginCall call(StartupSql::PL_VersionSql);
    // AppVersion is what the server compares. A nonzero error code refuses this terminal and shows
    // the server's text.
    call.in(QStringLiteral("P_APP_VER"), DbValue::fromInt(AppVersion));
    call.out(QStringLiteral("P_ERRCODE"), DbValue::Kind::Integer);
    call.out(QStringLiteral("P_ERRMESS"), DbValue::Kind::Text);
    call.execute();
    if (call.integer(QStringLiteral("P_ERRCODE")) != 0) {
        DialogParts::say(this, call.text(QStringLiteral("P_ERRMESS")));
        return false;
    }
    return true;
}

bool TfrmAvtorizatsiya::tokenAccepted() {
    // The driver is checked before the server is asked, so a workstation without it never looks up
    // the serial.
    if (!TokenDriverCheck::instance().isInstalled()) {
        DialogParts::say(this, QStringLiteral("Не установлен драйвер устройства(iKEY1000)"));
        return false;
    }
    QString registered;
    // A failed lookup does not reach the caller as an exception. It leaves the serial empty, and
    // the comparison below refuses an empty serial.
    try {
        LoginCall call(StartupSql::PL_TOKEN_SNSql);
        call.in(QStringLiteral("P_USERCODE"), DbValue::fromInt(AppUser.us_cod));
        call.out(QStringLiteral("P_TOKEN_SERIAL_NUMBER"), DbValue::Kind::Text);
        call.execute();
        registered = call.text(QStringLiteral("P_TOKEN_SERIAL_NUMBER"));
    } catch (const DbError &) {
        registered.clear();
    }
    // An empty serial comes from a broken token library or a failed lookup; it never matches.
    const QString plugged = GetTokenSerialText();
    // The comparison is exact and case-sensitive: a plugged "ab12" against a registered "AB12" is
    // refused.
    if (plugged.isEmpty() || plugged != registered) {
        DialogParts::say(this, QStringLiteral("Ваш пользователь зарегистрирован с другим токеном"));
        return false;
    }
    return true;
}
