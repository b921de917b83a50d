#pragma once
// What a profile copy reports at its end.
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

// The three counts of a finished copy.
struct DadosCopia {
    qint64 bytes = 0;    // sum of the copied files' sizes, each measured on the copy
    qint64 arquivos = 0; // files copied
    qint64 pastas = 0;   // folders created below the target folder (the target itself not counted)
};

inline const QString CODIGO_CANCELADO_PELO_USUARIO = QStringLiteral("CANCELLED_BY_USER");
inline const QString MENSAGEM_SUCESSO_COPIA = QStringLiteral("Success");

struct ResultadoCopia {
    // True only when the whole tree was copied.
    bool success = false;
    // "Success", "CANCELLED_BY_USER" or a sentence for the user.
    QString message;
    // The counts; present on success and for an incomplete copy, absent after a stop or a failure.
    std::optional<DadosCopia> copied_bytes;

    // The copy itself, as the worker ran it, so the end handler needs no other state.
    QString source_dir;
    QString target_dir;
    // Whether this copy created target_dir itself: only then may a clean-up remove it.
    bool criou_pasta_destino = false;
    // Source folders that couldn't be listed (relative paths); non-empty means the copy is incomplete.
    QStringList pastas_nao_lidas;
    // Entries left out because they are not plain files or folders (links, pipes, sockets, devices).
    int itens_pulados = 0;
    // Files that could not be read for a reason other than a lock ("relative path (cause)"): the rest
    // was copied, but the copy is incomplete.
    QStringList arquivos_nao_copiados;

    bool cancelado() const { return !success && message == CODIGO_CANCELADO_PELO_USUARIO; }
    // The walk ended with folders left out: the only failure that carries the counts. A stop or a failure
    // after an unreadable folder is a stop or a failure, never an incomplete copy.
    bool incompleto() const {
        return !success && copied_bytes.has_value() &&
               (!pastas_nao_lidas.isEmpty() || !arquivos_nao_copiados.isEmpty());
    }
};

Q_DECLARE_METATYPE(ResultadoCopia)
