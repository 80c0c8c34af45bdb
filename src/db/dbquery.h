#pragma once

#include "columnreader.h"
#include "core/dbvalue.h"
#include "dbfield.h"
#include "dbparam.h"
#include "dbsession.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// A statement with named parameters on the session, opened into a snapshot of rows with a
// current row. The rows stay in the server's text form and are converted when read, so that
// a large snapshot costs little more than its text.
class DbQuery : public QObject {
    Q_OBJECT

public:
    using Hook = std::function<void(DbQuery &)>;
    // Decides whether execute() sends the statement; when it does not, the guard has set the
    // out parameters that say why.
    using Guard = std::function<bool(DbQuery &)>;

    explicit DbQuery(QObject *parent = nullptr);
    ~DbQuery() override;

    void setSession(DbSession *session) { m_session = session; }
    DbSession *session() const { return m_session; }

    // A statement whose right plan depends on its values, such as one that chooses between
    // whole branches by a parameter, is sent whole every time: prepared, the server would
    // settle after a few sends on one plan for all values.
    void setPlannedPerSend(bool on) { m_plannedPerSend = on; }
    bool plannedPerSend() const { return m_plannedPerSend; }

    // Closes the dataset; parameters named in the new text keep the values they had.
    void setSql(const QString &sql);
    QString sql() const { return m_sql; }

    QList<DbParam *> params() const;
    DbParam &paramByName(const QString &name); // letter case ignored; throws DbError when absent
    DbParam *findParam(const QString &name);

    void open(); // throws DbError
    // Opens on rows put together elsewhere (read earlier, merged), as open() opens on what it
    // reads: hooks, signals and the first row alike. The result must hold rows.
    void openWith(DbResult result);
    // The rows the dataset is open on; null when closed.
    const DbResult &result() const { return m_result; }
    void close();
    void execute(); // throws DbError
    bool isActive() const { return m_result != nullptr; }

    int recordCount() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }
    int recNo() const { return m_row + 1; } // 1-based; 0 when there is no row
    void setRecNo(int recNo);
    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }

    // Moves to the first row whose field equals the value exactly; a text value is compared
    // with the field's text form. False, and no move, when no row matches.
    bool locate(const QString &fieldName, const DbValue &value);

    int fieldCount() const { return int(m_fields.size()); }
    QStringList fieldNames() const;
    DbField &field(int index) { return *m_fields.at(size_t(index)); }
    DbField &fieldByName(const QString &name); // letter case ignored; throws DbError when absent
    DbField *findField(const QString &name);
    int fieldIndex(const QString &name) const;

    // A cell of the snapshot without moving the current row; null out of range.
    DbValue valueAt(int row, int column) const;
    // Reads a whole column faster than cell by cell; valid until the dataset closes or reopens.
    ColumnReader columnReader(int column) const;

    void setBeforeOpen(Hook hook) { m_beforeOpen = std::move(hook); }
    void setAfterOpen(Hook hook) { m_afterOpen = std::move(hook); }
    void setAfterScroll(Hook hook) { m_afterScroll = std::move(hook); }
    void setBeforeExecute(Hook hook) { m_beforeExecute = std::move(hook); }
    void setSendGuard(Guard guard) { m_sendGuard = std::move(guard); }

signals:
    void opened();
    void closed();
    void currentRowChanged(int row);

private:
    DbResult run();
    void takeResult(DbResult result);
    void readBackOutParams(const DbResult &result);
    void moveTo(int row);
    DbSession &checkedSession() const;

    DbSession *m_session = nullptr;
    bool m_plannedPerSend = false;
    QString m_sql;
    std::vector<std::unique_ptr<DbParam>> m_params;
    std::vector<std::unique_ptr<DbField>> m_fields;
    std::vector<int> m_typmods;
    std::vector<unsigned> m_types;
    DbResult m_result;
    int m_rowCount = 0;
    int m_row = -1;
    bool m_eof = true;
    bool m_bof = true;
    Hook m_beforeOpen;
    Hook m_afterOpen;
    Hook m_afterScroll;
    Hook m_beforeExecute;
    Guard m_sendGuard;
};
