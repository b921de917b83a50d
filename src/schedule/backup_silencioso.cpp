/*
 * Copies a mail profile into a new time-stamped folder without a window and tells the outcome
 * through a text log and a 0 or 1 result. The entry function finds the log path first, then hands
 * one Execucao the run: load the schedule, check source, destination and name, reserve the target
 * folder, walk the source recursively. A file or sub-folder that can't be read is counted and
 * logged and the walk goes on; a target folder that can't be created throws, which ends the run
 * and removes the partial copy. The checks must come before the reservation, because reserving
 * already writes to the disk.
 */
#include "schedule/backup_silencioso.h"

#include "backup/copy_worker.h"
#include "backup/regras_copia.h"
#include "mailstore/percurso_pastas.h"
#include "platform/file_copier.h"
#include "platform/file_identity.h"
#include "schedule/config_agendamento.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <exception>
#include <optional>
#include <stdexcept>

namespace {

// The same lock files that the window's copies leave out.
bool eh_arquivo_trava(const QString &nome) {
    // The name is lower-cased before the lookup, so an entry of the list matches only if it is
    // itself written in lower case.
    return ARQUIVOS_TRAVA_PERFIL.contains(nome.toLower());
}

// Bytes to units of 1024 * 1024 with two decimals: 1572864 gives "1.50".
QString tamanho_mb(qint64 bytes) {
    return QString::number(double(bytes) / 1048576.0, 'f', 2);
}

// Carries a failure that ends the whole copy up to executar(). The text goes in as UTF-8 through
// toStdString() and is read back with fromUtf8(), so accented paths survive.
struct ErroCopia : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The state of a single run. The counters and the visited folders are never reset, so each run
// needs a new object.
class Execucao {
public:
    Execucao(const OpcoesBackupSilencioso &o, QString log) : _o(o), _log(std::move(log)) {}

    int executar();

private:
    void log(const QString &m) { escrever_linha_log_agendado(_log, m); }
    void copiar_pasta(const QString &origem, const QString &destino, const QString &rel);
    void copiar_arquivo(const QString &origem, const QString &destino, const QString &nome);
    // The text starts with a space so that it can be put straight after a finished sentence; it is
    // empty when nothing was left out.
    QString texto_pulados() const {
        return _pulados > 0 ? QStringLiteral(" %1 link(s) or special file(s) were left out (see above).").arg(_pulados)
                            : QString();
    }

    // A reference, not a copy: the options must outlive this object.
    const OpcoesBackupSilencioso &_o;
    QString _log;
    // Bytes of the files whose copy succeeded; failed files add nothing.
    qint64 _total = 0;
    int _nao_copiados = 0;
    int _pastas_ilegiveis = 0;
    int _pulados = 0;                                    // links and special files, left out on purpose
    mailstore::VisitasPorIdentidade _visitas;            // the folders copied
    // Stays empty when the identity can't be read, and the check against copying into the backup
    // is then skipped.
    std::optional<platform::IdentidadeArquivo> _id_alvo; // the backup being written
};

// Tries until the copy succeeds, fails for a reason other than a lock, or the attempts run out. It
// never throws for a failed copy: the file is counted in _nao_copiados once, however many attempts
// it took.
void Execucao::copiar_arquivo(const QString &origem, const QString &destino, const QString &nome) {
    for (int tentativa = 1; tentativa <= _o.limite_tentativas; ++tentativa) {
        const platform::ResultadoCopiaArquivo r = platform::file_copier().copiar(origem, destino);
        if (r.ok) {
            _total += r.bytes;
            return;
        }
        if (!r.bloqueado) {
            // Only a lock passes with time: any other failure is told at once.
            ++_nao_copiados;
            log(QStringLiteral("WARNING: it wasn't possible to copy '%1': %2.").arg(nome, r.erro));
            return;
        }
        // With the default options a file that stays locked holds up the run for 20 pauses of 3
        // seconds, about a minute.
        QThread::msleep(ulong(qMax(0, _o.pausa_ms)));
    }
    ++_nao_copiados;
    log(QStringLiteral("WARNING: it wasn't possible to copy '%1' (it stayed locked).").arg(nome));
}

// Copies one folder and calls itself for the sub-folders. `rel` is the path below the profile,
// used in messages; an empty one marks the root call, and rel_de never gives a child an empty one,
// so the set-up below runs once.
void Execucao::copiar_pasta(const QString &origem, const QString &destino, const QString &rel) {
    if (rel.isEmpty()) {
        // The root counts as visited from the start, so a link inside the profile that leads back
        // to it is not followed.
        _visitas.primeira_vez(origem);
        // Works only because the target has already been created by the reservation: its identity
        // is read from the disk.
        _id_alvo = platform::identidade_arquivo(destino);
    }
    // Links are followed as Thunderbird follows them: their content is copied as real files and folders.
    const mailstore::ListagemPastaPerfil lista = mailstore::listar_pasta_perfil(origem);
    if (!lista.ok) {
        // The source itself was listed before the target was made, so this is a
        // sub-folder: say that its content is missing from the copy.
        ++_pastas_ilegiveis;
        log(QStringLiteral("WARNING: it wasn't possible to read the folder '%1'; its content was not copied (%2).")
                .arg(QDir::toNativeSeparators(rel), lista.erro));
        return;
    }
    const platform::CriacaoPasta criada = platform::criar_pasta(destino);
    // Unlike an unreadable source folder, this stops everything: executar() catches it and removes
    // the partial backup.
    if (!criada.ok)
        throw ErroCopia(QStringLiteral("cannot create the folder '%1': %2")
                            .arg(QDir::toNativeSeparators(destino), criada.erro)
                            .toStdString());
    for (const QString &nome : lista.arquivos) {
        // Left out without a log line or a count, since a missing lock file is no loss to the
        // backup.
        if (eh_arquivo_trava(nome))
            continue;
        copiar_arquivo(QDir(origem).filePath(nome), QDir(destino).filePath(nome), nome);
    }
    const auto rel_de = [&](const QString &nome) { return rel.isEmpty() ? nome : rel + QLatin1Char('/') + nome; };
    for (const QString &nome : lista.pendentes) {
        // Mozilla programs on Unix make their lock as a link without a real target, so the lock
        // names are filtered here too and raise no warning.
        if (eh_arquivo_trava(nome))
            continue;
        ++_pulados;
        log(QStringLiteral("WARNING: '%1' is a link that leads nowhere; it was not copied.")
                .arg(QDir::toNativeSeparators(rel_de(nome))));
    }
    for (const QString &nome : lista.especiais) {
        ++_pulados;
        log(QStringLiteral("WARNING: '%1' is not a regular file (a pipe, socket or device); it was not copied.")
                .arg(QDir::toNativeSeparators(rel_de(nome))));
    }
    for (const QString &nome : lista.pastas) {
        // A link into the backup being written would have it copy itself until the disk is full.
        if (_id_alvo && platform::identidade_arquivo(QDir(origem).filePath(nome)) == _id_alvo) {
            ++_pulados;
            log(QStringLiteral("WARNING: '%1' leads into the backup being written; it was not copied.")
                    .arg(QDir::toNativeSeparators(rel_de(nome))));
            continue;
        }
        // A folder reached again through a link (a loop, or a second link to it) is copied once.
        if (!_visitas.primeira_vez(QDir(origem).filePath(nome))) {
            // Only logged, not added to _pulados: the content is already covered by the first
            // visit.
            log(mailstore::linha_laco_link(rel_de(nome)));
            continue;
        }
        copiar_pasta(QDir(origem).filePath(nome), QDir(destino).filePath(nome), rel_de(nome));
    }
}

int Execucao::executar() {
    log(QStringLiteral("--- Starting scheduled backup ---"));
    std::optional<ConfigAgendamento> config;
    QString erro_config;
    try {
        config = carregar_config_agendamento(&erro_config);
    } catch (...) {
        return 1;
    }
    // Checked before the empty case, so that a schedule that failed to load is not reported as one
    // that doesn't exist.
    if (!erro_config.isEmpty()) {
        log(QStringLiteral("ERROR: ") + erro_config);
        return 1;
    }
    if (!config || config->vazio()) {
        log(QStringLiteral("ERROR: no scheduling configuration found."));
        return 1;
    }
    const QString origem = config->perfil_origem();
    const QString destino_base = config->pasta_destino();
    const QString nome_base = config->nome_base();

    if (origem.isEmpty() || !QFileInfo::exists(origem)) {
        log(QStringLiteral("ERROR: source profile not found on disk: ") + origem);
        return 1;
    }
    // The trial listing comes before any folder is made, so an unreadable profile leaves no empty
    // backup behind.
    if (!QFileInfo(origem).isDir() || !platform::listar_pasta(origem).ok) {
        log(QStringLiteral("ERROR: the source profile is not a readable folder: ") + origem);
        return 1;
    }
    if (destino_base.isEmpty()) {
        log(QStringLiteral("ERROR: destination folder not configured."));
        return 1;
    }
    if (const ResultadoSimples nome = validar_nome_base_agendado(nome_base); !nome) {
        log(QStringLiteral("ERROR: the backup name of the schedule can't be used as a folder name: ") + nome_base +
            QStringLiteral(" (") + nome.erro + QLatin1Char(')'));
        return 1;
    }
    if (alvo_dentro_da_origem(origem, destino_base)) {
        // The copy would copy itself until the disk is full.
        log(QStringLiteral("ERROR: the destination folder lies inside the source profile: ") + destino_base);
        return 1;
    }

    const QDateTime momento = _o.agora ? _o.agora() : QDateTime::currentDateTime();
    // Declared outside the try so the handlers can see it. It is set only after the reservation
    // succeeded, so a non-empty value always names a folder this run created, and the clean-up
    // can't touch an earlier backup.
    QString alvo;
    try {
        const Resultado<QString> reserva = reservar_pasta_backup_agendado(destino_base, nome_base, momento);
        if (!reserva)
            throw ErroCopia(reserva.erro.toStdString());
        alvo = reserva.valor;
        copiar_pasta(origem, alvo, QString());
    } catch (const std::exception &e) {
        log(QStringLiteral("Unexpected ERROR during the scheduled backup: ") + QString::fromUtf8(e.what()));
        if (!alvo.isEmpty()) {
            QString erro;
            if (platform::remover_arvore(alvo, &erro))
                log(QStringLiteral("The incomplete backup folder was removed: '%1'.").arg(alvo));
            else
                log(QStringLiteral("The incomplete backup folder could not be removed: '%1' (%2).").arg(alvo, erro));
        }
        return 1;
    } catch (...) {
        log(QStringLiteral("Unexpected ERROR during the scheduled backup: unknown error"));
        if (!alvo.isEmpty())
            platform::remover_arvore(alvo, nullptr);
        return 1;
    }

    // Files or folders that could not be read change the closing line but not the result: the copy
    // is kept and 0 is returned. Links and special files alone still count as a success.
    if (_nao_copiados > 0 || _pastas_ilegiveis > 0) {
        QString linha =
            QStringLiteral("Scheduled backup completed WITH WARNINGS: %1 file(s) not copied.").arg(_nao_copiados);
        if (_pastas_ilegiveis > 0)
            linha += QStringLiteral(" %1 folder(s) could not be read.").arg(_pastas_ilegiveis);
        log(linha + texto_pulados() + QStringLiteral(" Total copied: %1 MB in '%2'.").arg(tamanho_mb(_total), alvo));
    } else {
        log(QStringLiteral("Scheduled backup completed successfully.") + texto_pulados() +
            QStringLiteral(" Total copied: %1 MB in '%2'.").arg(tamanho_mb(_total), alvo));
    }
    return 0;
}

} // namespace

QString caminho_log_backup_agendado() {
    return QDir(get_secure_base_dir()).filePath(QString::fromLatin1(NOME_ARQUIVO_LOG_AGENDADO));
}

void escrever_linha_log_agendado(const QString &caminho_log, const QString &mensagem) {
    if (caminho_log.isEmpty())
        return;
    try {
        (void)get_secure_base_dir(); // hidden again at every write, like every other use
    } catch (...) {
    }
    QFile f(caminho_log);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // Both values go in through a single arg() call, so a "%1" inside the message, such as in a
    // file name, is not taken for a placeholder. The file is opened without text mode, so CR LF is
    // written as it stands.
    const QString linha =
        QStringLiteral("[%1] %2\r\n")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), mensagem);
    f.write(linha.toUtf8());
    f.close();
}

// The quoted 'h' is literal text: 09:05 becomes "09h05", which avoids the colon that Windows
// forbids in names. The stamp stops at the minute, so two runs in one minute get the same name.
QString nome_pasta_backup_agendado(const QString &nome_base, const QDateTime &momento) {
    return nome_base + QLatin1Char('_') + momento.toString(QStringLiteral("dd-MM-yyyy_HH'h'mm"));
}

// The current time only fills in the stamp; its form is the same at every moment, so the verdict
// depends on the base name.
ResultadoSimples validar_nome_base_agendado(const QString &nome_base) {
    return validar_nome_nova_pasta(nome_pasta_backup_agendado(nome_base, QDateTime::currentDateTime()));
}

QString nome_livre_pasta_backup_agendado(const QString &pasta_destino, const QString &nome_base,
                                         const QDateTime &momento) {
    const QString nome = nome_pasta_backup_agendado(nome_base, momento);
    const QDir dir(pasta_destino);
    QString caminho;
    for (int n = 1; n <= 1000; ++n) {
        caminho = QDir::toNativeSeparators(dir.filePath(n == 1 ? nome : nome + QStringLiteral("_%1").arg(n)));
        const QFileInfo info(caminho);
        // exists() follows links and is false for one whose target is gone, so the link test is
        // needed to see that the name is taken.
        if (!info.exists() && !info.isSymLink())
            break;
    }
    return caminho;
}

Resultado<QString> reservar_pasta_backup_agendado(const QString &pasta_destino, const QString &nome_base,
                                                  const QDateTime &momento) {
    const platform::CriacaoPasta base = platform::criar_pasta(pasta_destino);
    if (!base.ok)
        return Resultado<QString>::falha(QStringLiteral("cannot create the folder '%1': %2")
                                             .arg(QDir::toNativeSeparators(pasta_destino), base.erro));
    const QString nome = nome_pasta_backup_agendado(nome_base, momento);
    const QDir dir(pasta_destino);
    for (int n = 1; n <= 1000; ++n) {
        const QString candidato = n == 1 ? nome : nome + QStringLiteral("_%1").arg(n);
        const QString caminho = QDir::toNativeSeparators(dir.filePath(candidato));
        // mkdir fails on a name that exists, so testing and claiming are one step: if two runs try
        // the same name, one gets it and the other moves on to "_2".
        if (dir.mkdir(candidato))
            return Resultado<QString>::sucesso(caminho);
        // Nothing has this name, so the failure was not a clash and another number would not help.
        if (!QFileInfo::exists(caminho))
            return Resultado<QString>::falha(QStringLiteral("cannot create the folder '%1'").arg(caminho));
    }
    return Resultado<QString>::falha(QStringLiteral("no free name for the backup folder '%1' in '%2'")
                                         .arg(nome, QDir::toNativeSeparators(pasta_destino)));
}

int executar_backup_agendado(const OpcoesBackupSilencioso &opcoes) {
    QString log;
    try {
        // Found outside the second try because its handler needs the path to log the error.
        log = caminho_log_backup_agendado();
    } catch (...) {
        return 1; // no data folder: not even the start line can be written
    }
    try {
        Execucao e(opcoes, log);
        return e.executar();
    } catch (...) {
        escrever_linha_log_agendado(log, QStringLiteral("Unexpected ERROR during the scheduled backup: unknown error"));
        return 1;
    }
}
