// The status line of the Automatic Backup sub-tab, from the saved record.
#include "schedule/status_agendamento.h"

#include <QtTest>

// Table-driven check of the path from stored JSON through ConfigAgendamento::de_json to
// status_agendamento, followed by the small time and date formatters. The rows concentrate on
// damaged or partial records, because the status line has to show something sensible for these as
// well.
class TstStatusAgendamento : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linha_de_status_data() {
        QTest::addColumn<QByteArray>("json"); // "-": no record
        QTest::addColumn<QString>("texto");
        const QString off = QStringLiteral("🔴 Schedule: DEACTIVATED");
        QTest::newRow("no record") << QByteArray("-") << off;
        QTest::newRow("ativo missing") << QByteArray("{\"modo\": \"semanal\", \"dia_semana\": \"Monday\"}") << off;
        QTest::newRow("ativo false") << QByteArray("{\"ativo\": false, \"modo\": \"semanal\"}") << off;
        // Only a real JSON true activates the line; the string "yes" counts as off.
        QTest::newRow("ativo not a boolean") << QByteArray("{\"ativo\": \"yes\"}") << off;
        QTest::newRow("weekly")
            << QByteArray("{\"ativo\": true, \"modo\": \"semanal\", \"dia_semana\": \"Monday\", \"hora\": 3, "
                          "\"minuto\": 0}")
            << QStringLiteral("🟢 Schedule: ACTIVE — every Monday at 03:00.");
        QTest::newRow("every N days")
            << QByteArray(
                   "{\"ativo\": true, \"modo\": \"a_cada_n_dias\", \"intervalo_dias\": 7, \"inicio\": \"01/02/2025\", "
                   "\"hora\": 22, \"minuto\": 5}")
            << QStringLiteral("🟢 Schedule: ACTIVE — every 7 day(s), at 22:05 (starting 01/02/2025).");
        QTest::newRow("one date") << QByteArray("{\"ativo\": true, \"modo\": \"data_especifica\", \"data_especifica\": "
                                                "\"2025-03-14\", \"hora\": 9, \"minuto\": 30}")
                                  << QStringLiteral(
                                         "🟢 Schedule: ACTIVE — on 2025-03-14 at 09:30 (one time only).");
        // A missing text value is shown as "?", whereas a missing hour or minute becomes 00, as
        // the next row shows. The record still counts as active.
        QTest::newRow("one date without its date")
            << QByteArray("{\"ativo\": true, \"modo\": \"data_especifica\", \"hora\": 9, "
                          "\"minuto\": 30}")
            << QStringLiteral("🟢 Schedule: ACTIVE — on ? at 09:30 (one time only).");
        QTest::newRow("every N days, keys missing")
            << QByteArray("{\"ativo\": true, \"modo\": \"a_cada_n_dias\"}")
            << QStringLiteral("🟢 Schedule: ACTIVE — every ? day(s), at 00:00 (starting ?).");
        QTest::newRow("no mode means weekly") << QByteArray("{\"ativo\": true, \"hora\": 23, \"minuto\": 59}")
                                              << QStringLiteral("🟢 Schedule: ACTIVE — every ? at 23:59.");
        // An unknown mode falls back to weekly but keeps the stored day, so "monthly" with Sunday
        // reads as every Sunday. The absent time gives 00:00.
        QTest::newRow("unknown mode means weekly")
            << QByteArray("{\"ativo\": true, \"modo\": \"monthly\", \"dia_semana\": \"Sunday\"}")
            << QStringLiteral("🟢 Schedule: ACTIVE — every Sunday at 00:00.");
        // A numeric string is accepted as an hour ("7" gives 07) and a fraction is cut, not
        // rounded (5.9 gives 05). This row has no mode either, so it is read as weekly.
        QTest::newRow("odd time values")
            << QByteArray("{\"ativo\": true, \"dia_semana\": \"Friday\", \"hora\": \"7\", \"minuto\": 5.9}")
            << QStringLiteral("🟢 Schedule: ACTIVE — every Friday at 07:05.");
    }
    void linha_de_status() {
        QFETCH(QByteArray, json);
        QFETCH(QString, texto);
        // "-" is not parsed: it stands for the case in which there is no record at all, which
        // differs from a record that lacks its keys.
        const std::optional<ConfigAgendamento> c = json == "-" ? std::nullopt : ConfigAgendamento::de_json(json);
        const StatusAgendamento s = status_agendamento(c);
        QCOMPARE(s.texto, texto);
        // The expected flag is derived from the coloured mark at the start of the expected text,
        // so the table needs no third column. The style is then checked against that flag, which
        // ties text, flag and colour together.
        QCOMPARE(s.ativo, texto.startsWith(QStringLiteral("🟢")));
        QCOMPARE(s.estilo, s.ativo ? QStringLiteral("color: #1e8449; font-weight: bold; padding-top: 6px;")
                                   : QStringLiteral("color: #922b21; font-weight: bold; padding-top: 6px;"));
    }

    // Both parts are padded to two digits. The date is written day first (14/03/2025), unlike the
    // status line above, which repeats the stored 2025-03-14 unchanged.
    void textos_de_hora() {
        QCOMPARE(hora_minuto(3, 5), QStringLiteral("03:05"));
        QCOMPARE(hora_minuto(23, 0), QStringLiteral("23:00"));
        QCOMPARE(data_e_hora_texto(QDateTime(QDate(2025, 3, 14), QTime(9, 30))), QStringLiteral("14/03/2025 at 09:30"));
    }
};

QTEST_GUILESS_MAIN(TstStatusAgendamento)
#include "tst_status_agendamento.moc"
