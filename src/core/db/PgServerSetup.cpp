#include "core/db/PgServerSetup.h"

#include "core/db/PgStore.h"
#include "core/receipts/ReceiptSeal.h"

#include <libpq-fe.h>

namespace {

// Where the extension goes when the database has none yet: a schema of its
// own, so that dropping the program's schema never takes it along.
const char* kCryptoSchema = "tallyfern_crypto";

// Returns the first field of the first row. No row gives an empty string just as an empty field
// does, so ok is what tells a failed query from an empty answer. PgFetch stores booleans as 1 or
// 0, hence the comparisons with "1" further down.
QString value(PGconn* db, const QString& sql, const SqlParams& params, QString* error, bool* ok)
{
    Query q;
    *ok = PgFetch(db, q, sql, params, error);
    return *ok && q.recordCount() > 0 ? q.asString(0, 0) : QString();
}

// A name quoted for SQL text; empty when libpq cannot quote it.
QString quoted(PGconn* db, const QString& name)
{
    const QByteArray raw = name.toUtf8();
    // The result already carries its surrounding double quotes and is allocated by libpq, so it
    // has to be released with PQfreemem.
    char* q = PQescapeIdentifier(db, raw.constData(), size_t(raw.size()));
    if (!q) return {};
    const QString out = QString::fromUtf8(q);
    PQfreemem(q);
    return out;
}

// Sends the text as it stands, so one string may hold several statements. PgExecScript would not
// do for the signing function: its splitter knows $$ but not $sig$, and would cut the body at the
// first semicolon.
bool exec(PGconn* db, const QString& sql, QString* error)
{
    return PgExec(db, sql.toUtf8().constData(), error);
}

bool currentSchema(PGconn* db, QString* schema, QString* error)
{
    bool ok = false;
    *schema = value(db, QStringLiteral("select current_schema()"), {}, error, &ok);
    // current_schema() is null when no schema on the search_path exists, which arrives here as a
    // successful query with an empty value.
    if (ok && schema->isEmpty()) {
        *error = QStringLiteral("no schema: the search_path names none that exists");
        return false;
    }
    return ok;
}

// Every statement of work in one transaction, serialised against another
// administrator (or test) setting up the same database at the same moment.
template <typename Work> bool inTransaction(PGconn* db, QString* error, Work work)
{
    // The advisory lock belongs to the transaction, so commit or rollback releases it and no
    // unlock is needed.
    if (!PgExec(db, "begin; select pg_advisory_xact_lock(hashtext('tallyfern setup'));", error)) return false;
    // work must return false when one of its statements failed: the server answers a commit of an
    // aborted transaction with a rollback, not with an error.
    const bool ok = work() && PgExec(db, "commit;", error);
    // No error pointer is passed, so the message that explains the failure is not overwritten.
    if (!ok) PgExec(db, "rollback;", nullptr);
    return ok;
}

// The schema pgcrypto lives in, made when the database has none.
bool cryptoSchema(PGconn* db, QString* schema, QString* error)
{
    const QString find = QStringLiteral("select n.nspname from pg_extension e join pg_namespace n on n.oid = "
                                        "e.extnamespace where e.extname = 'pgcrypto'");
    bool ok = false;
    *schema = value(db, find, {}, error, &ok);
    if (!ok) return false;
    // An extension exists once per database, so one installed earlier is used in whatever schema
    // it lives.
    if (!schema->isEmpty()) return true;
    if (!exec(db,
              QStringLiteral("create schema if not exists %1; create extension pgcrypto with schema %1")
                  .arg(QLatin1String(kCryptoSchema)),
              error)) {
        *error = QStringLiteral("cannot install pgcrypto (the receipt codes need it): ") + *error;
        return false;
    }
    *schema = QString::fromLatin1(kCryptoSchema);
    return true;
}

// The desk role exists and holds none of the owner's powers.
bool checkDeskRole(PGconn* db, const QString& role, QString* error)
{
    Query q;
    if (!PgFetch(db, q,
                 QStringLiteral("select r.rolsuper, pg_has_role(r.oid, current_user, 'MEMBER'), "
                                "pg_has_role(r.oid, (select nspowner from pg_namespace where nspname = "
                                "current_schema()), 'MEMBER') from pg_roles r where r.rolname = ?"),
                 {role}, error))
        return false;
    if (q.recordCount() == 0) {
        *error = QStringLiteral("role %1 does not exist; create it first (see the README: create role %1 login)")
                     .arg(role);
        return false;
    }
    // MEMBER counts indirect membership too, and a role counts as a member of itself, so naming
    // the connected owner as the desk role is refused here as well.
    if (q.asInteger(0, 0) || q.asInteger(0, 1) || q.asInteger(0, 2)) {
        *error = QStringLiteral("role %1 is a superuser or may act as the owner of the tables; the desks need a "
                                "role of their own")
                     .arg(role);
        return false;
    }
    return true;
}

} // namespace

QString PgDefaultDeskRole() { return QStringLiteral("tallyfern_desk"); }

// Opens no transaction itself; the caller provides one, with tb_Installation already in place.
bool PgPrepareReceiptSeal(PGconn* owner, QString* error)
{
    QString schema, crypto;
    if (!currentSchema(owner, &schema, error) || !cryptoSchema(owner, &crypto, error)) return false;
    bool ok = false;
    // An existing secret is kept, since a new one would change the key and with it the codes of
    // receipts already issued.
    QString secret = value(owner,
                           QStringLiteral("select Value from tb_Installation where Name = 'ReceiptSecret' and "
                                          "Value <> '' order by id limit 1"),
                           {}, error, &ok);
    // Without this check a failed query would look like a missing secret, and a second one would
    // be made.
    if (!ok) return false;
    if (secret.isEmpty()) {
        secret = NewReceiptSecret();
        if (secret.isEmpty() ||
            PgExecScript(owner, QStringLiteral("insert into tb_Installation (Name, Value) values ('ReceiptSecret', ?)"),
                         {secret}, error) < 0)
            return false;
    }
    // pgcrypto has HMAC but not the BLAKE2b that turns the secret into the key,
    // so the key is derived here and kept beside the secret, out of the desks' reach.
    const QString key = QString::fromLatin1(ReceiptSealKeyFor(secret).toHex());
    // The key is written anew on each run, so it follows the secret. The delete takes no
    // parameter, so the single value goes to the insert.
    if (key.isEmpty() ||
        PgExecScript(owner,
                     QStringLiteral("delete from tb_Installation where Name = 'ReceiptSealKey'; "
                                    "insert into tb_Installation (Name, Value) values ('ReceiptSealKey', ?)"),
                     {key}, error) < 0)
        return false;
    const QString s = quoted(owner, schema), c = quoted(owner, crypto);
    // A dollar sign in a name could close the $sig$ quoting of the function body early.
    if (s.isEmpty() || c.isEmpty() || s.contains(u'$') || c.contains(u'$')) {
        *error = QStringLiteral("unusable schema name: %1").arg(schema);
        return false;
    }
    // Runs with the owner's rights: every name qualified, and a search_path
    // that a desk's temporary objects cannot come before.
    const QString function = QStringLiteral(R"SQL(
create or replace function %1.tf_receipt_signature(receipt_no text, receipt_day text, amount text)
returns text language plpgsql stable security definer set search_path = %1, pg_temp as $sig$
declare
    k bytea;
    b bit(64);
    sig text := '';
begin
    if coalesce(receipt_no, '') = '' or receipt_day !~ '^[0-9]{8}$' or amount !~ '^-?[0-9]+[.][0-9]{2}$' then
        return null;
    end if;
    select decode(i.value, 'hex') into k from %1.tb_installation i
        where i.name = 'ReceiptSealKey' and i.value <> '' order by i.id limit 1;
    if k is null then
        return null;
    end if;
    b := ('x' || encode(substring(%2.hmac(convert_to('TF1' || chr(10) || receipt_no || chr(10) || receipt_day
                                                      || chr(10) || amount, 'UTF8'), k, 'sha256') from 1 for 8),
                        'hex'))::bit(64);
    for i in 0..11 loop
        sig := sig || substr('0123456789ABCDEFGHJKMNPQRSTVWXYZ',
                             substring(b from 5 * i + 1 for 5)::bit(5)::integer + 1, 1);
    end loop;
    return sig;
end $sig$;
revoke all on function %1.tf_receipt_signature(text, text, text) from public;
)SQL")
                                 .arg(s, c);
    // The function reads the first 8 bytes of the HMAC as 64 bits and turns 12 groups of 5 into
    // characters; the last 4 bits go unused. A group 01010 is 10, so position 11 of the alphabet,
    // "A". An amount of 120.00 is accepted, while 120 gives null. PostgreSQL lets everyone execute
    // a new function, hence the revoke in the same text.
    return exec(owner, function, error);
}

bool PgGrantDeskRole(PGconn* owner, const QString& deskRole, QString* error)
{
    QString schema;
    if (!currentSchema(owner, &schema, error) || !checkDeskRole(owner, deskRole, error)) return false;
    const QString s = quoted(owner, schema), r = quoted(owner, deskRole);
    if (s.isEmpty() || r.isEmpty()) {
        *error = QStringLiteral("unusable name: %1 / %2").arg(schema, deskRole);
        return false;
    }
    // Identity columns draw their keys without rights on the sequences, so the
    // desks get none; the trail, the removal record, the refunds' links and
    // the daily closings only grow; the secrets and the schema version are the
    // owner's.
    const QString grants = QStringLiteral(
        "revoke all on all tables in schema %1 from %2; "
        "revoke all on all sequences in schema %1 from %2; "
        "revoke all on all functions in schema %1 from %2; "
        "revoke create on schema %1 from %2; "
        "grant usage on schema %1 to %2; "
        "grant select, insert, update, delete on all tables in schema %1 to %2; "
        "revoke update, delete on %1.tb_receiptlog, %1.tb_receiptremoval from %2; "
        "revoke update, delete on %1.tb_refund, %1.tb_refunddetail, %1.tb_dailyclosing, "
        "%1.tb_dailyclosingline from %2; "
        "revoke all on %1.tb_installation from %2; "
        "revoke insert, update, delete on %1.tf_schema_version from %2; "
        "grant execute on function %1.tf_receipt_signature(text, text, text) to %2;")
                               .arg(s, r);
    if (!exec(owner, grants, error)) return false;
    // Older servers let everyone create in the public schema.
    bool ok = false;
    const auto canCreate = [&] {
        return value(owner, QStringLiteral("select has_schema_privilege(?, current_schema(), 'CREATE')"), {deskRole},
                     error, &ok) == u"1";
    };
    if (canCreate() && ok) {
        if (!exec(owner, QStringLiteral("revoke create on schema %1 from public").arg(s), error)) return false;
        if (canCreate() && ok) {
            *error = QStringLiteral("role %1 may still create tables in schema %2 (through another role it belongs "
                                    "to); take that right away first")
                         .arg(deskRole, schema);
            return false;
        }
    }
    return ok;
}

bool PgInitServer(PGconn* owner, const QString& deskRole, QString* error)
{
    return inTransaction(owner, error, [&] {
        bool ok = false;
        // Asked once the lock is held, so a second run that had to wait sees the first one's
        // tables. to_regclass gives null for a missing table, where selecting from it would abort
        // the transaction.
        const QString exists = value(owner, QStringLiteral("select to_regclass('tb_receiptmain') is not null"), {},
                                     error, &ok);
        if (ok && exists == u"1") {
            *error = QStringLiteral("the database holds the tables already (tallyfern-admin upgrade-db --pg brings "
                                    "them up to date)");
            return false;
        }
        // PgCreateSchema notices the open transaction and sends no begin or commit of its own, so
        // a failure in a later step still undoes the tables.
        return ok && checkDeskRole(owner, deskRole, error) && PgCreateSchema(owner, error) &&
               PgPrepareReceiptSeal(owner, error) && PgGrantDeskRole(owner, deskRole, error);
    });
}

bool PgUpgradeServer(PGconn* owner, const QString& deskRole, QString* error)
{
    return inTransaction(owner, error, [&] {
        bool ok = false;
        const QString exists = value(owner, QStringLiteral("select to_regclass('tb_receiptmain') is not null"), {},
                                     error, &ok);
        // ok is tested first so that a failed query keeps its own message instead of being
        // reported as missing tables.
        if (ok && exists != u"1") {
            *error = QStringLiteral("the database holds no tables yet (tallyfern-admin init-db --pg makes them)");
            return false;
        }
        // PgUpgradeSchema returns at once when the version is current, and otherwise works under a
        // savepoint. The seal and the rights are renewed either way, so running this again also
        // repairs changed grants.
        return ok && checkDeskRole(owner, deskRole, error) && PgUpgradeSchema(owner, error) &&
               PgPrepareReceiptSeal(owner, error) && PgGrantDeskRole(owner, deskRole, error);
    });
}
