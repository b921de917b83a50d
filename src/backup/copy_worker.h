#pragma once
// The profile copy of the main window: a backup, an import, or a scheduled
// backup handed to the open window. One object per copy, never restarted.
#include "backup/resultado_copia.h"
#include "base/worker_thread.h"
#include "mailstore/percurso_pastas.h"

#include <QString>
#include <QStringList>
#include <functional>

// Profile lock files, compared with the whole lower-cased name; never copied.
inline const QStringList ARQUIVOS_TRAVA_PERFIL = {QStringLiteral("parent.lock"), QStringLiteral("lock"),
                                                  QStringLiteral(".parentlock")};
// Attempts at one file before the copy gives up, and the pause between two attempts.
constexpr int LIMITE_TENTATIVAS_BLOQUEIO = 60;
constexpr int PAUSA_TENTATIVA_BLOQUEIO_MS = 1500;

bool eh_arquivo_trava_perfil(const QString &nome);

// The name the profile lock gives a copy (a backup, or an import into a destination profile).
inline const QString OPERACAO_COPIA_PERFIL = QStringLiteral("profile copy");

class CopyWorker : public WorkerThread {
    Q_OBJECT
public:
    CopyWorker(const QString &source_dir, const QString &target_dir, QObject *parent = nullptr);

    const QString source_dir;
    const QString target_dir;

    // Test seams. The pause between attempts of a locked file (1500 ms) and the
    // question "does Thunderbird run?" asked at a file's first failure.
    void set_pausa_entre_tentativas_ms(int ms) { _pausa_ms = ms; }
    void set_consulta_thunderbird(std::function<bool()> f) { _tb_rodando = std::move(f); }
    // Defaults for every worker created afterwards (the window creates its own workers).
    static void set_pausa_padrao_para_testes(int ms);
    static void set_consulta_thunderbird_padrao_para_testes(std::function<bool()> f);

    // The result the run emitted; read it only once the thread has ended (after wait()).
    ResultadoCopia resultado_final() const { return _resultado; }

Q_SIGNALS:
    void progress_signal(const QString &texto);
    void alert_tb_signal(bool thunderbird_esta_aberto, const QString &texto);
    void finished_signal(const ResultadoCopia &resultado);

protected:
    void run() override;

private:
    enum class Passo { Continua, Terminou };
    Passo copiar_pasta(const QString &origem, const QString &destino, const QString &relativo, bool raiz);
    // `relativo`: the file's path below the source, for the list of what was not copied.
    Passo copiar_arquivo(const QString &origem, const QString &destino, const QString &nome, const QString &relativo);
    // Counts travel with a finished or an incomplete copy, never after a stop or a failure.
    void terminar(bool success, const QString &message, bool com_contagem = false);

    int _pausa_ms;
    std::function<bool()> _tb_rodando;
    bool _terminou = false;
    QString _chave_destino;
    mailstore::VisitasPorIdentidade _visitas; // the folders copied in this run
    ResultadoCopia _resultado;
    DadosCopia _contagem;
};
