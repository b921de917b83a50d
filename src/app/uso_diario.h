#pragma once
// Daily usage hit: every start of the window sends one GET to a public counter under a key that
// carries the local date. Fire-and-forget on a plain background thread; every failure is swallowed.
#include <QDate>
#include <QString>

// Build settings; an empty counter address disables the hit.
inline const QString URL_CONTADOR_USO = QStringLiteral(TIVORE_URL_CONTADOR_USO);
inline const QString PREFIXO_CHAVE_CONTADOR = QStringLiteral(TIVORE_PREFIXO_CHAVE_CONTADOR);

// PREFIXO_CHAVE_CONTADOR + "chk_" + the date as "%Y%m%d".
QString chave_contador_do_dia(const QDate &dia, const QString &prefixo = PREFIXO_CHAVE_CONTADOR);

// The request address: the counter address immediately followed by the day's key.
QString endereco_hit(const QDate &dia, const QString &url_base = URL_CONTADOR_USO,
                     const QString &prefixo = PREFIXO_CHAVE_CONTADOR);

// Starts the hit on a detached background thread and returns at once (nothing when the address is empty).
void _registrar_uso_diario_estatisticas();
void _registrar_uso_diario_estatisticas(const QString &url_base, const QString &prefixo, int timeout_ms = 5000);

// How many hits are still under way (the process may end without waiting for them).
int hits_em_andamento();
