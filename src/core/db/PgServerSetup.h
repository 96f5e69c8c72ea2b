#pragma once
// The shared store's two roles. The owner of the tables (the administrator's
// role) makes and upgrades the schema through tallyfern-admin; the desks
// connect as a role of their own (default tallyfern_desk, an existing role the
// administrator made) that may read and write the working tables, only add to
// the trail (tb_ReceiptLog) and the removal record (tb_ReceiptRemoval), and
// neither read the installation's secrets (tb_Installation) nor change the
// schema. Receipt verification codes are made on the server by a function that
// runs with the owner's rights (core/receipts/ReceiptSeal.h).
//
// Each function works in the connection's current schema (search_path) and
// inside one transaction: on failure nothing of it remains.

#include <QString>

typedef struct pg_conn PGconn;

// The desks' role unless the administrator names another.
QString PgDefaultDeskRole();

// A new database: the schema, the receipt secret and the signing function,
// and the desk role's rights. Refused when the tables exist already.
bool PgInitServer(PGconn* owner, const QString& deskRole, QString* error);
// A database made by an older version: the tables added since, the signing
// function, a secret when there is none, and the desk role's rights (again:
// tables added since need them).
bool PgUpgradeServer(PGconn* owner, const QString& deskRole, QString* error);
// The receipt secret (made when there is none), the key derived from it and
// the signing function; part of the two above and of copy-to-pg.
bool PgPrepareReceiptSeal(PGconn* owner, QString* error);
// The desk role's rights in the current schema, from nothing: what an earlier
// version granted is taken back first.
bool PgGrantDeskRole(PGconn* owner, const QString& deskRole, QString* error);
