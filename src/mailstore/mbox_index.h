#pragma once
// The window thread's readers of mbox files: the same ranges and numbering as
// the module-level readers, but a file that cannot be read never raises: the
// result is empty and carries the user-facing reason. Progress is a finished
// text ending in a percentage; `bomba` (the window's event pump) runs once per
// block and may throw LimpezaCancelada, which passes through untouched.
#include "mailstore/mbox_scanner.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/mbox_tipos.h"
#include "platform/file_ops.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mailstore {

inline const QString TEXTO_SEM_MEMORIA_INDICE =
    QStringLiteral("There wasn't enough memory (RAM) on this machine to read that file.");
inline const QString TEXTO_ARQUIVO_EM_USO_INDICE =
    QStringLiteral("It wasn't possible to open that file right now -- it is probably in use/locked by Thunderbird. "
                   "Close Thunderbird completely and try again.");
inline const QString TEXTO_ERRO_INESPERADO = QStringLiteral("Unexpected error while trying to read the file: ");

struct IndiceJanela {
    std::vector<FaixaMensagem> faixas; // empty for an empty or unreadable file
    bool primeira_em_branco = false;
    platform::EstadoArquivo estado; // size and modification time when indexed
    std::optional<QString> erro;    // why the file could not be read
};

// "Reading the structure of "NAME"... N%"
QString texto_progresso_indice(const QString &caminho, qint64 lidos, qint64 total);

IndiceJanela indexar_mensagens_mbox(const QString &caminho_arquivo, qint64 tamanho_bloco = TAMANHO_BLOCO_PADRAO,
                                    const callback_progresso &progresso = {}, const BombaEventos &bomba = {});

// One numbered message of a file: its range and its header bytes.
struct MensagemPorFaixa {
    qint64 inicio = 0;
    qint64 fim = 0;
    QByteArray cabecalho;
};

// Lazy sequence over the numbered messages of a file (blank first range skipped,
// whatever its length). The index runs at the first request; an unreadable file
// gives nothing, with the reason in erro_indice(). Header read errors throw
// ErroArquivoMbox to the consumer.
class SequenciaPorFaixa {
public:
    // `ao_indexar` is told the index's outcome (the reason when the file could not be read).
    SequenciaPorFaixa(QString caminho, BombaEventos bomba,
                      std::function<void(const std::optional<QString> &)> ao_indexar = {})
        : _caminho(std::move(caminho)), _bomba(std::move(bomba)), _ao_indexar(std::move(ao_indexar)) {}
    bool proxima(MensagemPorFaixa &item);
    const std::optional<QString> &erro_indice() const { return _indice.erro; }
    const platform::EstadoArquivo &estado_indexado() const { return _indice.estado; }

private:
    QString _caminho;
    BombaEventos _bomba;
    std::function<void(const std::optional<QString> &)> _ao_indexar;
    bool _iniciado = false;
    IndiceJanela _indice;
    std::unique_ptr<QFile> _arquivo;
    size_t _proxima = 0;
};

// Number of messages of a file (0 for an empty path or a missing file). `erro`
// receives the index's reason when it could not be read.
qsizetype contar_mensagens_mbox(const QString &caminho_arquivo, const callback_progresso &progresso = {},
                                const BombaEventos &bomba = {}, std::optional<QString> *erro = nullptr);

// Messages of every file under a folder whose name does not end with one of
// SUFIXOS_IGNORADOS_ARVORE (case-sensitive). `erro` receives the outcome of the
// last file's index, as the per-file count leaves it; `falhas`, when given,
// receives every file that could not be read, with its reason, in walk order.
struct FalhaLeituraArquivo {
    QString caminho;
    QString motivo;
};
qsizetype contar_mensagens_arvore(const QString &diretorio, std::optional<QString> *erro = nullptr,
                                  QList<FalhaLeituraArquivo> *falhas = nullptr);

// Every raw message of a file as one list; on failure an empty list and the reason.
struct ListaMensagens {
    QList<QByteArray> mensagens;
    std::optional<QString> erro;
};
ListaMensagens dividir_mensagens_mbox(const QString &caminho_arquivo, qint64 tamanho_bloco = TAMANHO_BLOCO_PADRAO);

} // namespace mailstore
